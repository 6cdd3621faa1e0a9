#include "backends/kvf/container/kvf_table_row.h"

#include <algorithm>
#include <cstdint>

#include "backends/kvf/container/kvf_block_io.h"
#include "foundation/sysutils/src/lib/number_text.h"

namespace QORV {
namespace OMRA {
namespace KVF {

namespace {

constexpr uint64_t kFixedPart = sizeof(KvfQuickInfoEntry);

std::string Values(uint64_t n) { return qorv::sys::formatInteger(n) + (n == 1 ? " value" : " values"); }

// The precursor values the entry holds by its offsets, its count checked against them; what
// contradicts them goes to `damage`.
uint64_t CheckedArrayCount(const KvfQuickInfoEntry& fixed, uint64_t length, std::string& damage) {
    using qorv::sys::formatHex;
    using qorv::sys::formatInteger;
    const uint64_t a = fixed.arrayOffset;
    const uint64_t b = fixed.blobOffset;
    const uint64_t c = fixed.arrayCount;
    // The texts are built only for a damage: this runs for every entry of the list.
    const auto count = [&] { return "its precursor count " + formatInteger(c); };
    if (a == 0) {
        if (c != 0) damage = count() + " has no array offset; no precursor value is read";
        return 0;
    }
    const auto array = [&] { return "its array offset " + formatHex(a); };
    if (a < kFixedPart) {
        damage = array() + " lies inside its " + formatInteger(kFixedPart) +
                 "-byte fixed part; no precursor value is read";
        return 0;
    }
    if (a > length) {
        damage = array() + " lies past its length " + formatHex(length) + "; no precursor value is read";
        return 0;
    }
    if (b != 0 && (b < a || b > length)) {
        // The blob cannot begin there: the count says where the array ends.
        const uint64_t n = std::min(c, (length - a) / sizeof(float));
        damage =
            "its blob offset " + formatHex(b) + " lies " +
            (b > length ? "past its length " + formatHex(length) : "before its array at " + formatHex(a)) +
            "; " +
            (n == c ? "its " + Values(n)
                    : "the " + Values(n) + " its length holds of its " + formatInteger(c)) +
            (n == 1 ? " is read" : " are read");
        return n;
    }
    // As written the array runs from its offset to the blob, or to the entry's end.
    const uint64_t end = b != 0 ? b : length;
    const uint64_t room = end - a;
    if (c * sizeof(float) == room) return c;
    const std::string bound = b != 0 ? "its blob offset " + formatHex(b) : "its length " + formatHex(length);
    if (room % sizeof(float) != 0 || room / sizeof(float) > UINT8_MAX) {
        const uint64_t n = std::min(c, room / sizeof(float));
        damage = count() + " contradicts " + array() + " and " + bound + ", which leave " + formatHex(room) +
                 " bytes for its values; the " + Values(n) + " that fit " + (n == 1 ? "is" : "are") + " read";
        return n;
    }
    const uint64_t n = room / sizeof(float);
    if (n == 0) {
        damage = count() + " contradicts " + array() + " and " + bound +
                 ", which leave no room for a value; no precursor value is read";
        return 0;
    }
    damage = count() + " contradicts " + array() + " and " + bound + ", between which " + Values(n) +
             (n == 1 ? " lies; it is read" : " lie; they are read");
    return n;
}

}  // namespace

bool QuickInfoEntryLaidOut(const RecordView& view, uint64_t offset, bool withLength) {
    if (!view.Holds(offset, kFixedPart)) return false;
    const auto fixed = view.Load<KvfQuickInfoEntry>(offset);
    const uint64_t array = uint64_t{fixed.arrayCount} * sizeof(float);
    if (fixed.arrayOffset != (array != 0 ? kFixedPart : 0)) return false;
    if (fixed.blobOffset != 0 && fixed.blobOffset != kFixedPart + array) return false;
    if (!withLength) return true;
    const uint64_t length = fixed.entryLength;
    if (length < kFixedPart + array || !view.Holds(offset, length)) return false;
    return fixed.blobOffset != 0 || length == kFixedPart + array;
}

void ParseQuickInfoEntry(const RecordView& view, KvfQuickInfoRecord& record, std::string* damage,
                         uint64_t length) {
    auto fixed = view.Load<KvfQuickInfoEntry>(0);
    const uint64_t entryLength = length != 0 ? length : fixed.entryLength;
    if (entryLength < sizeof(KvfQuickInfoEntry)) view.Fail(0, sizeof(KvfQuickInfoEntry));
    const RecordView entry = view.Sub(0, entryLength);

    uint64_t count = fixed.arrayCount;
    if (damage != nullptr) {
        count = CheckedArrayCount(fixed, entryLength, *damage);
        if (count == 0) fixed.arrayOffset = 0;
        if (fixed.blobOffset > entryLength) fixed.blobOffset = 0;
        fixed.arrayCount = static_cast<uint8_t>(count);
    }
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
    if (damage != nullptr) fixed.entryLength = static_cast<uint16_t>(entryLength);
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
