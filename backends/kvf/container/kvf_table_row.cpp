#include "backends/kvf/container/kvf_table_row.h"

#include <cstring>

#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"

namespace QORV {
namespace OMRA {
namespace KVF {

namespace {

[[noreturn]] void ThrowMalformed() {
    throw COMRAContentException(OmraError::ReadingIncomplete, __FILE__, __LINE__, "reading incomplete");
}

// A check that `length` bytes from `offset` lie within `size`, written so it cannot wrap.
void Require(uint64_t offset, uint64_t length, uint64_t size) {
    if (offset > size || length > size - offset) ThrowMalformed();
}

}  // namespace

void ParseQuickInfoEntry(const uint8_t* data, uint64_t available, KvfQuickInfoRecord& record) {
    Require(0, sizeof(KvfQuickInfoEntry), available);
    KvfQuickInfoEntry fixed;
    std::memcpy(&fixed, data, sizeof fixed);
    const uint64_t entryLength = fixed.entryLength;
    Require(0, entryLength, available);
    Require(0, sizeof(KvfQuickInfoEntry), entryLength);

    const uint64_t count = fixed.arrayCount;
    record.values.resize(count);
    if (count != 0) {
        if (fixed.arrayOffset == 0) ThrowMalformed();  // values announced without an array
        Require(fixed.arrayOffset, count * sizeof(float), entryLength);
        std::memcpy(record.values.data(), data + fixed.arrayOffset, count * sizeof(float));
    }
    record.blob.clear();
    if (fixed.blobOffset != 0) {
        Require(fixed.blobOffset, 0, entryLength);
        record.blob.assign(data + fixed.blobOffset, data + entryLength);
    }
    record.fixed = fixed;
}

void ParseTableRow(const CONTAINER::CCRCBufferAccess& payload, KvfTableRow& row) {
    const uint8_t* data = payload.GetData();
    const uint64_t size = payload.GetSize();
    Require(0, sizeof(KvfTableRowHead), size);
    KvfTableRowHead head;
    std::memcpy(&head, data, sizeof head);
    const uint64_t rowLength = head.rowLength;
    Require(0, rowLength, size);
    Require(0, sizeof head, rowLength);
    Require(head.entryOffset, 0, rowLength);
    if (head.entryOffset < sizeof head) ThrowMalformed();
    ParseQuickInfoEntry(data + head.entryOffset, rowLength - head.entryOffset, row.entry);

    row.subEntries.resize(head.subEntryCount);
    uint64_t position = head.firstSubEntryOffset;
    for (KvfSubEntry& subEntry : row.subEntries) {
        Require(position, sizeof(KvfSubEntryHead), rowLength);
        std::memcpy(&subEntry.head, data + position, sizeof subEntry.head);
        const uint64_t length = subEntry.head.length;
        if (length < sizeof(KvfSubEntryHead)) ThrowMalformed();  // would never advance
        Require(position, length, rowLength);
        subEntry.payload.assign(data + position + sizeof(KvfSubEntryHead), data + position + length);
        position += length;
    }
    row.head = head;
}

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
