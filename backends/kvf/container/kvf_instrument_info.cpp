/*
 * Converts the instrument information between its stored record and the texts, numbers and blocks
 * held in memory. Loading from a file reads the whole record and hands it to the parser, which
 * follows the offsets in the head. Writing goes the other way: it sizes the record first, then
 * lays out the texts and blocks one after another behind the head. Both directions hold the same
 * mutex, which is recursive because one Load calls the other.
 */
#include "backends/kvf/container/kvf_instrument_info.h"

#include <cstring>

#include "backends/kvf/container/kvf_block_io.h"
#include "backends/kvf/container/kvf_byte_sink.h"
#include "backends/kvf/container/kvf_record_format.h"
#include "backends/kvf/container/kvf_visitor.h"

namespace QORV {
namespace OMRA {
namespace KVF {

namespace {

// Size, identifier and two numbers fill bytes 0 to 15, three text offsets 16 to 27, the list
// offset 28 to 31, three text lengths 32 to 37 and the block count 38 to 39.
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
    // Members change only from here on, after the parsing that can throw, so a bad record leaves
    // the earlier contents in place.
    m_size = static_cast<uint32_t>(view.size());
    m_identifier = view.Load<uint32_t>(4);
    m_firstNumber = view.Load<int32_t>(8);
    m_secondNumber = view.Load<int32_t>(12);
    m_texts = std::move(texts);
    m_blocks = std::move(blocks);
}

void CInstrumentInfoImpl::Load(CFileAccessLOWSTDIO& file) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Taken before reading moves the position, so that the base is the record's start.
    const uint64_t start = file.Tell();
    Load(ReadWholeRecord(file, RT_INSTRUMENT_INFO), start);
}

void CInstrumentInfoImpl::SetAll(const InstrumentInfoRecord& record) {
    m_firstNumber = record.firstNumber;
    m_secondNumber = record.secondNumber;
    // The order is shifted: the record's first string becomes the third text.
    m_texts[0] = record.secondString;
    m_texts[1] = record.thirdString;
    m_texts[2] = record.firstString;
}

namespace {

// A text's size field: its length with the NUL, 0 for an empty text.
uint16_t TextSize(const std::string& text) {
    // The longest text that fits has 65534 bytes, as the NUL takes one more; the sum is formed in
    // 64 bits so it cannot wrap before the check.
    return text.empty() ? 0 : CheckedSize16(uint64_t{text.size()} + 1);
}

uint16_t BlockLength(const BinaryBlock& block) {
    return CheckedSize16(uint64_t{block.header.size()} + block.data.size());
}

}  // namespace

uint64_t CInstrumentInfoImpl::GetRecordSize() const {
    uint64_t size = kHeaderSize;
    for (const std::string& text : m_texts) size += TextSize(text);
    // Called only for its exception; the count itself adds nothing to the size.
    CheckedSize16(m_blocks.size());
    for (const BinaryBlock& block : m_blocks) size += BlockLength(block);
    return size;
}

void CInstrumentInfoImpl::Write(CByteSink& sink) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const uint32_t size = CheckedSize32(GetRecordSize());
    CHeadBytes<kHeaderSize> head;
    head.Put(size).Put(m_identifier).Put(m_firstNumber).Put(m_secondNumber);
    // Offsets run on from the head. Texts "ab", "" and "xyz" take 3, 0 and 4 bytes, giving offsets
    // 40, 0 and 43, with the blocks at 47.
    uint32_t next = kHeaderSize;
    for (const std::string& text : m_texts) {
        head.Put(text.empty() ? uint32_t{0} : next);
        next += TextSize(text);
    }
    head.Put(m_blocks.empty() ? uint32_t{0} : next);
    for (const std::string& text : m_texts) head.Put(TextSize(text));
    head.Put(static_cast<uint16_t>(m_blocks.size())).WriteTo(sink);
    for (const std::string& text : m_texts)
        if (!text.empty()) sink.Write(text.c_str(), TextSize(text));
    for (BinaryBlock& block : m_blocks) {
        const uint16_t length = BlockLength(block);
        const uint16_t headLength = static_cast<uint16_t>(block.header.size());
        // Changes the held block too: its first four header bytes are refreshed, the other twenty
        // stay as they were.
        std::memcpy(block.header.data(), &length, sizeof length);
        std::memcpy(block.header.data() + 2, &headLength, sizeof headLength);
        sink.Write(block.header.data(), headLength);
        if (!block.data.empty()) sink.Write(block.data.data(), static_cast<uint32_t>(block.data.size()));
    }
}

void CInstrumentInfoImpl::Accept(CVisitor& visitor) { visitor.VisitInstrumentInfo(*this); }

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
