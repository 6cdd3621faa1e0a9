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

// True when [offset, offset + count) lies inside the first `limit` bytes, the record's declared size.
bool Holds(uint64_t limit, uint64_t offset, uint64_t count) {
    return offset <= limit && count <= limit - offset;
}

template <class T>
T LoadValue(const std::vector<uint8_t>& record, uint64_t offset) {
    T value{};
    std::memcpy(&value, record.data() + offset, sizeof(T));
    return value;
}

}  // namespace

CInstrumentInfoImpl::CInstrumentInfoImpl() : m_identifier(MakeKvfIdentifier(RT_INSTRUMENT_INFO)) {}

void CInstrumentInfoImpl::Load(const std::vector<uint8_t>& record) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!Holds(record.size(), 0, kHeaderSize)) ThrowReadingIncomplete(__FILE__, __LINE__);
    const auto head = LoadValue<KvfRecordHead>(record, 0);
    CheckResourceType(head, RT_INSTRUMENT_INFO, sizeof(head));
    // Offsets address the record's declared size only, and the bytes given must cover it.
    if (head.size < kHeaderSize || head.size > record.size()) ThrowReadingIncomplete(__FILE__, __LINE__);
    const uint64_t limit = head.size;
    const uint32_t listOffset = LoadValue<uint32_t>(record, 28);
    const uint16_t blockCount = LoadValue<uint16_t>(record, 38);
    std::array<std::string, 3> texts;
    for (std::size_t t = 0; t < texts.size(); ++t) {
        const uint32_t offset = LoadValue<uint32_t>(record, 16 + 4 * t);
        const uint16_t length = LoadValue<uint16_t>(record, 32 + 2 * t);
        if (offset == 0 || length == 0) continue;
        if (!Holds(limit, offset, length)) ThrowReadingIncomplete(__FILE__, __LINE__);
        texts[t].assign(reinterpret_cast<const char*>(record.data() + offset), length);
        while (!texts[t].empty() && texts[t].back() == '\0') texts[t].pop_back();
    }
    std::vector<BinaryBlock> blocks;
    // Without blocks the list offset is never used, so it is not checked either.
    if (blockCount != 0)
        ParseSizedEntries(record, limit, listOffset, blockCount, blocks,
                          [](const uint8_t* header, const uint8_t* data, uint32_t dataLength) {
                              BinaryBlock block;
                              std::memcpy(block.header.data(), header, block.header.size());
                              block.data.assign(data, data + dataLength);
                              return block;
                          });
    m_size = head.size;
    m_identifier = LoadValue<uint32_t>(record, 4);
    m_firstNumber = LoadValue<int32_t>(record, 8);
    m_secondNumber = LoadValue<int32_t>(record, 12);
    m_texts = std::move(texts);
    m_blocks = std::move(blocks);
}

void CInstrumentInfoImpl::Load(CFileAccessLOWSTDIO& file) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Load(ReadWholeRecord(file, RT_INSTRUMENT_INFO));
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
