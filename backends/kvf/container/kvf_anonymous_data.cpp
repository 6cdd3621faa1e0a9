#include "backends/kvf/container/kvf_anonymous_data.h"

#include <algorithm>
#include <cstring>

#include "backends/kvf/container/kvf_block_io.h"
#include "backends/kvf/container/kvf_byte_sink.h"
#include "backends/kvf/container/kvf_record_format.h"
#include "foundation/gvl/src/generic/heap_binary.h"

namespace QORV {
namespace OMRA {
namespace KVF {

namespace {

using GVL::GENERIC::CGuid;

constexpr uint32_t kFixedLength = sizeof(KvfAnonymousBlockHead);

}  // namespace

CAnonymousDataImpl::CAnonymousDataImpl(const CGuid& type, uint32_t key, std::vector<uint8_t> data)
    : m_data(std::move(data)) {
    m_head.identifier = MakeKvfIdentifier(RT_ANONYMOUS_DATA);
    m_head.dataOffset = kFixedLength;
    m_head.key = key;
    const auto bytes = type.ToBytes();
    std::copy(bytes.begin(), bytes.end(), m_head.typeGuid);
}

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

void CAnonymousDataImpl::Write(CByteSink& sink) const {
    KvfAnonymousBlockHead head = m_head;
    head.size = CheckedSize32(GetRecordSize());
    sink.Put(head);
    // A block read from a file may keep bytes between its fixed part and its data: they are
    // written as zeros, so the data stays at its offset.
    static constexpr uint8_t kZeros[64] = {};
    for (uint64_t gap = head.dataOffset - uint64_t{kFixedLength}; gap != 0;) {
        const auto n = static_cast<uint32_t>(std::min<uint64_t>(gap, sizeof kZeros));
        sink.Write(kZeros, n);
        gap -= n;
    }
    if (!m_data.empty()) sink.Write(m_data.data(), static_cast<uint32_t>(m_data.size()));
}

void CAnonymousDataImpl::GetGuid(CGuid& guid) const { guid = CGuid::FromBytes(m_head.typeGuid); }

bool CAnonymousDataImpl::Deserialize(ISerializableData& target) const {
    if (m_data.empty()) return false;
    GVL::GENERIC::IHeapBinary in(m_data.data(), static_cast<uint32_t>(m_data.size()));
    target.Deserialize(in);
    return true;
}

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
