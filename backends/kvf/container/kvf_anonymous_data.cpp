#include "backends/kvf/container/kvf_anonymous_data.h"

#include "backends/kvf/container/kvf_block_io.h"
#include "backends/kvf/container/kvf_byte_sink.h"
#include "backends/kvf/container/kvf_record_format.h"
#include "foundation/gvl/src/generic/heap_binary.h"
#include "foundation/gvl/src/generic/record_writer.h"

namespace QORV {
namespace OMRA {
namespace KVF {

namespace {

using GVL::GENERIC::CGuid;

constexpr uint32_t kFixedLength = sizeof(KvfAnonymousBlockHead);

}  // namespace

uint64_t CAnonymousDataImpl::Parse(const RecordView& record, uint64_t typeCheckOffset) {
    // Offsets and size come from the file: the data must lie behind the fixed part and inside
    // both the block and the bytes that carry it.
    const RecordView block = DeclaredRecord(record, RT_ANONYMOUS_DATA, kFixedLength, typeCheckOffset);
    const auto head = block.Load<KvfAnonymousBlockHead>(0);
    if (head.dataOffset < kFixedLength) block.Fail(head.dataOffset, 0);
    const RecordView data = block.From(head.dataOffset);
    const uint8_t* first = data.Bytes(0, data.size());
    std::vector<uint8_t> bytes(first, first + data.size());
    m_head = head;
    m_data.swap(bytes);
    return block.size();
}

void CAnonymousDataImpl::Parse(CONTAINER::CCRCBufferAccess& payload) {
    const uint64_t start = payload.Tell();
    // The frame's payload is in memory: the block is checked against it through one view.
    const RecordView frame(payload.GetData(), payload.GetSize(), "anonymous data block", ThrowKvfRecordFault);
    const uint64_t size = Parse(frame.From(start), start + kFixedLength);
    payload.Seek(start + size);
}

void CAnonymousDataImpl::GetGuid(CGuid& guid) const { guid = CGuid::FromBytes(m_head.typeGuid); }

bool CAnonymousDataImpl::Deserialize(ISerializableData& target) const {
    if (m_data.empty()) return false;
    GVL::GENERIC::IHeapBinary in(m_data.data(), static_cast<uint32_t>(m_data.size()));
    target.Deserialize(in);
    return true;
}

std::vector<uint8_t> MakeAnonymousDataRecord(const CGuid& type, uint32_t key,
                                             const std::vector<uint8_t>& data) {
    const uint32_t size = CheckedSize32(uint64_t{kFixedLength} + data.size());
    std::vector<uint8_t> record(size);
    GVL::GENERIC::RecordWriter(record.data(), record.size(), "anonymous data block",
                               GVL::GENERIC::ThrowRecordLayoutFault)
        .Put(size)
        .Put(MakeKvfIdentifier(RT_ANONYMOUS_DATA))
        .Put(kFixedLength)
        .Put(key)
        .Put(type.ToBytes())
        .Put(uint32_t{0})
        .PutBytes(data.data(), data.size());
    return record;
}

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
