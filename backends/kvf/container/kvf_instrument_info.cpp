#include "backends/kvf/container/kvf_instrument_info.h"

#include <cstring>

#include "backends/kvf/container/kvf_block_io.h"
#include "backends/kvf/container/kvf_record_format.h"
#include "backends/kvf/container/kvf_visitor.h"

namespace QORV {
namespace OMRA {
namespace KVF {

namespace {

constexpr uint32_t kHeaderSize = 40;

}  // namespace

CInstrumentInfoImpl::CInstrumentInfoImpl() : m_identifier(MakeKvfIdentifier(RT_INSTRUMENT_INFO)) {}

void CInstrumentInfoImpl::Load(const std::vector<uint8_t>& record, uint64_t base) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Offsets address the record's declared size only, and the bytes given must cover it.
    const RecordView view = DeclaredRecord(ViewOf(record, "instrument info", base), RT_INSTRUMENT_INFO,
                                           kHeaderSize, sizeof(KvfRecordHead));
    const uint32_t listOffset = view.Load<uint32_t>(28);
    const uint16_t blockCount = view.Load<uint16_t>(38);
    std::array<std::string, 3> texts;
    for (std::size_t t = 0; t < texts.size(); ++t) {
        const uint32_t offset = view.Load<uint32_t>(16 + 4 * t);
        const uint16_t length = view.Load<uint16_t>(32 + 2 * t);
        if (offset == 0 || length == 0) continue;
        texts[t] = view.Text(offset, length);
    }
    std::vector<BinaryBlock> blocks;
    // Without blocks the list offset is never used, so it is not checked either.
    if (blockCount != 0)
        ParseSizedEntries(view, listOffset, blockCount, blocks,
                          [](const uint8_t* header, const uint8_t* data, uint32_t dataLength) {
                              BinaryBlock block;
                              std::memcpy(block.header.data(), header, block.header.size());
                              block.data.assign(data, data + dataLength);
                              return block;
                          });
    m_size = static_cast<uint32_t>(view.size());
    m_identifier = view.Load<uint32_t>(4);
    m_firstNumber = view.Load<int32_t>(8);
    m_secondNumber = view.Load<int32_t>(12);
    m_texts = std::move(texts);
    m_blocks = std::move(blocks);
}

void CInstrumentInfoImpl::Load(CFileAccessLOWSTDIO& file) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const uint64_t start = file.Tell();
    Load(ReadWholeRecord(file, RT_INSTRUMENT_INFO), start);
}

void CInstrumentInfoImpl::SetAll(const InstrumentInfoRecord& record) {
    m_firstNumber = record.firstNumber;
    m_secondNumber = record.secondNumber;
    m_texts[0] = record.secondString;
    m_texts[1] = record.thirdString;
    m_texts[2] = record.firstString;
}

void CInstrumentInfoImpl::Accept(CVisitor& visitor) { visitor.VisitInstrumentInfo(*this); }

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
