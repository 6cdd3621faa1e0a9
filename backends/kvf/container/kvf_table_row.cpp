#include "backends/kvf/container/kvf_table_row.h"

#include "backends/kvf/container/kvf_block_io.h"

namespace QORV {
namespace OMRA {
namespace KVF {

void ParseQuickInfoEntry(const RecordView& view, KvfQuickInfoRecord& record) {
    const auto fixed = view.Load<KvfQuickInfoEntry>(0);
    const uint64_t entryLength = fixed.entryLength;
    if (entryLength < sizeof(KvfQuickInfoEntry)) view.Fail(0, sizeof(KvfQuickInfoEntry));
    const RecordView entry = view.Sub(0, entryLength);

    const uint64_t count = fixed.arrayCount;
    if (count != 0) {
        if (fixed.arrayOffset == 0)
            entry.Fail(0, count * sizeof(float));  // values announced without an array
        entry.Require(fixed.arrayOffset, count * sizeof(float));
    }
    record.values.resize(count);
    if (count != 0) entry.Copy(fixed.arrayOffset, record.values.data(), count * sizeof(float));
    record.blob.clear();
    if (fixed.blobOffset != 0) {
        entry.Require(fixed.blobOffset, 0);
        const uint64_t blobLength = entryLength - fixed.blobOffset;
        const uint8_t* blob = entry.Bytes(fixed.blobOffset, blobLength);
        record.blob.assign(blob, blob + blobLength);
    }
    record.fixed = fixed;
}

void ParseTableRow(const CONTAINER::CCRCBufferAccess& payload, KvfTableRow& row) {
    const RecordView whole(payload.GetData(), payload.GetSize(), "table row", ThrowKvfRecordFault);
    const auto head = whole.Load<KvfTableRowHead>(0);
    const uint64_t rowLength = head.rowLength;
    if (rowLength < sizeof head) whole.Fail(0, sizeof head);
    const RecordView view = whole.Sub(0, rowLength);
    if (head.entryOffset < sizeof head) view.Fail(head.entryOffset, sizeof head);
    ParseQuickInfoEntry(view.From(head.entryOffset, "quick-information entry"), row.entry);

    row.subEntries.resize(head.subEntryCount);
    uint64_t position = head.firstSubEntryOffset;
    for (KvfSubEntry& subEntry : row.subEntries) {
        subEntry.head = view.Load<KvfSubEntryHead>(position);
        const uint64_t length = subEntry.head.length;
        if (length < sizeof(KvfSubEntryHead))
            view.Fail(position, sizeof(KvfSubEntryHead));  // would never advance
        const uint8_t* bytes = view.Bytes(position, length);
        subEntry.payload.assign(bytes + sizeof(KvfSubEntryHead), bytes + length);
        position += length;
    }
    row.head = head;
}

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
