#include "backends/kvf/container/kvf_analysis_read_extension.h"

#include <cstring>

#include "backends/kvf/container/kvf_block_io.h"
#include "backends/kvf/container/kvf_file_helper.h"
#include "backends/kvf/container/kvf_record_format.h"
#include "foundation/gvl/src/generic/heap_binary.h"
#include "omra/src/omrabase/omra_log.h"
#include "omra/src/omrahelper/text_helper.h"

namespace QORV {
namespace OMRA {
namespace KVF {

namespace {

using GVL::GENERIC::CGuid;

// Room reserved for the blocks of one GetAll.
constexpr std::size_t kReservedBlocks = 200;

std::string UpperText(std::string text) {
    ToUpper(text);
    return text;
}

}  // namespace

CAnalysisReadExtensionImpl::CAnalysisReadExtensionImpl(const std::string& folder)
    : m_file(KvfSideFileKind::kGeneric) {
    m_file.Open(folder, kExtensionFileName);
}

bool CAnalysisReadExtensionImpl::IsBeingAcquired() const { return IsPathBeingAcquired(m_file.GetPath()); }

void CAnalysisReadExtensionImpl::GetContainerGuid(std::string& text) const {
    text = m_file.GetGuid().ToString();
}

bool CAnalysisReadExtensionImpl::GetAll(AnonymousDataList& blocks, const std::string& typeGuid) {
    return Translated([&] {
        m_file.SeekToFirstRecord();
        blocks.clear();
        blocks.reserve(kReservedBlocks);
        return ReadMatching(blocks, typeGuid);
    });
}

bool CAnalysisReadExtensionImpl::GetAll(AnonymousDataList& blocks, const std::string& typeGuid,
                                        std::vector<AnonymousDataDamage>& damage) {
    return Translated([&] {
        m_file.SeekToFirstRecord();
        blocks.clear();
        blocks.reserve(kReservedBlocks);
        damage.clear();
        return ReadMatching(blocks, typeGuid, &damage);
    });
}

bool CAnalysisReadExtensionImpl::ReadMore(AnonymousDataList& blocks) {
    return Translated([&] {
        if (blocks.empty()) return false;
        CGuid type;
        blocks.front().second->GetGuid(type);
        return ReadMatching(blocks, type.ToString());
    });
}

bool CAnalysisReadExtensionImpl::ReadMatching(AnonymousDataList& blocks, const std::string& typeGuid,
                                              std::vector<AnonymousDataDamage>* damage) {
    const std::string wanted = UpperText(typeGuid);
    while (!m_file.AtFileEnd()) {
        auto block = std::make_shared<CAnonymousDataImpl>();
        // Each block carries its own key and type, so a damaged one is skipped and the rest read.
        const KvfListFrame frame =
            m_file.ReadListFrame([&](CONTAINER::CCRCBufferAccess& payload) { block->Parse(payload); },
                                 "anonymous data block frame", true);
        if (frame == KvfListFrame::kEnd) break;
        if (frame != KvfListFrame::kRead) {
            const bool skipped = frame == KvfListFrame::kSkipped;
            const std::string text = m_file.GetFileName() + ": " + m_file.GetListDamage();
            if (damage != nullptr) {
                damage->push_back({text, skipped, blocks.size()});
            } else if (m_toldDamage.insert(m_file.GetListDamageOffset()).second) {
                ReportDamage(text +
                             (skipped ? "; the block is skipped" : "; the blocks behind it are not read"));
            }
            if (!skipped) break;
            continue;
        }
        CGuid type;
        block->GetGuid(type);
        if (UpperText(type.ToString()) == wanted) blocks.emplace_back(block->GetKey(), std::move(block));
    }
    return !blocks.empty();
}

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
