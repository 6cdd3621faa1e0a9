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

constexpr uint32_t kFixedLength = sizeof(KvfAnonymousBlockHead);
// Room reserved for the blocks of one GetAll.
constexpr std::size_t kReservedBlocks = 200;

std::string UpperText(std::string text) {
    ToUpper(text);
    return text;
}

}  // namespace

void CAnonymousDataImpl::Parse(CONTAINER::CCRCBufferAccess& payload) {
    const uint64_t start = payload.Tell();
    // The frame's payload is in memory: the block is checked against it through one view. Offsets
    // and size come from the file: the data must lie behind the fixed part and inside both the
    // block and the frame that carries it.
    const RecordView frame(payload.GetData(), payload.GetSize(), "anonymous data block", ThrowKvfRecordFault);
    const RecordView block =
        DeclaredRecord(frame.From(start), RT_ANONYMOUS_DATA, kFixedLength, start + kFixedLength);
    const auto head = block.Load<KvfAnonymousBlockHead>(0);
    if (head.dataOffset < kFixedLength) block.Fail(head.dataOffset, 0);
    const RecordView data = block.From(head.dataOffset);
    const uint8_t* first = data.Bytes(0, data.size());
    std::vector<uint8_t> bytes(first, first + data.size());
    payload.Seek(start + head.size);
    m_head = head;
    m_data.swap(bytes);
}

void CAnonymousDataImpl::GetGuid(CGuid& guid) const { guid = CGuid::FromBytes(m_head.typeGuid); }

bool CAnonymousDataImpl::Deserialize(ISerializableData& target) const {
    if (m_data.empty()) return false;
    GVL::GENERIC::IHeapBinary in(m_data.data(), static_cast<uint32_t>(m_data.size()));
    target.Deserialize(in);
    return true;
}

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

bool CAnalysisReadExtensionImpl::ReadMore(AnonymousDataList& blocks) {
    return Translated([&] {
        if (blocks.empty()) return false;
        CGuid type;
        blocks.front().second->GetGuid(type);
        return ReadMatching(blocks, type.ToString());
    });
}

bool CAnalysisReadExtensionImpl::ReadMatching(AnonymousDataList& blocks, const std::string& typeGuid) {
    const std::string wanted = UpperText(typeGuid);
    while (!m_file.AtFileEnd()) {
        auto block = std::make_shared<CAnonymousDataImpl>();
        if (m_file.ReadFramed([&](CONTAINER::CCRCBufferAccess& payload) { block->Parse(payload); }) !=
            kFrameRead)
            break;
        CGuid type;
        block->GetGuid(type);
        if (UpperText(type.ToString()) == wanted) blocks.emplace_back(block->GetKey(), std::move(block));
    }
    return !blocks.empty();
}

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
