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

// The precursor values the entry holds, as its array offset, its count and the end of its array
// (its blob offset, or its length without a blob) lay them out as written: values are read only
// where two of the three agree on them, never from spare bytes behind the counted values; what
// contradicts the layout goes to `damage`. The values, when any, lie at the end of the fixed part.
uint64_t CheckedArrayCount(const KvfQuickInfoEntry& fixed, const RecordView& entry, std::string& damage) {
    using qorv::sys::formatHex;
    using qorv::sys::formatInteger;
    const uint64_t length = entry.size();
    const uint64_t a = fixed.arrayOffset;
    const uint64_t b = fixed.blobOffset;
    const uint64_t c = fixed.arrayCount;
    const bool blob = b != 0 && b >= kFixedPart && b <= length;
    const uint64_t end = blob ? b : length;
    // The texts are built only for a damage: this runs for every entry of the list.
    const auto count = [&] { return "its precursor count " + formatInteger(c); };
    const auto array = [&] { return "its array offset " + formatHex(a); };
    const auto bound = [&] {
        return blob ? "its blob offset " + formatHex(b) : "its length " + formatHex(length);
    };
    const auto read = [](uint64_t n) {
        return n == 0 ? std::string("no precursor value is read")
                      : (n == 1 ? "it is read" : "the " + Values(n) + " are read");
    };
    if (b != 0 && !blob && damage.empty()) {
        damage = "its blob offset " + formatHex(b) + " lies " +
                 (b > length ? "past its length " + formatHex(length)
                             : "inside its " + formatInteger(kFixedPart) + "-byte fixed part") +
                 "; it has no blob";
    }
    const std::string blobTold = damage;
    const auto tell = [&](const std::string& text) {
        damage = blobTold.empty() ? text : blobTold + "; " + text;
    };
    const uint64_t room = end - kFixedPart;
    if (a == kFixedPart) {
        if (c * sizeof(float) == room) return c;
        if (c == 0) {
            // The offset says there is an array, the count none: the array's end decides.
            if (room == 0 || room % sizeof(float) != 0 || room / sizeof(float) > UINT8_MAX) {
                tell(count() + " contradicts " + array() +
                     ", which an entry without values does not have, and " + bound() +
                     "; no precursor value is read");
                return 0;
            }
            const uint64_t n = room / sizeof(float);
            tell(count() + " contradicts " + array() + " and " + bound() + ", between which " + Values(n) +
                 (n == 1 ? " lies; it is read" : " lie; they are read"));
            return n;
        }
        if (room == 0 && blob && c * sizeof(float) <= length - kFixedPart) {
            // A blob offset on the array offset: the array offset and the count agree on values
            // there, the blob offset alone says there are none; the blob follows them.
            tell("its blob offset " + formatHex(b) + " contradicts " + array() + " and " + count() +
                 ", which put " + Values(c) + " there; " + read(c) + ", its blob behind " +
                 (c == 1 ? "it" : "them"));
            return c;
        }
        if (c * sizeof(float) > room) {
            // Only the values the room holds are vouched for by both.
            const uint64_t n = room / sizeof(float);
            tell(count() + " contradicts " + array() + " and " + bound() + ", which leave " +
                 formatHex(room) + " bytes for its values; " +
                 (n == 0 ? read(0) : "the " + Values(n) + " that fit " + (n == 1 ? "is" : "are") + " read"));
            return n;
        }
        // Room behind the counted values: spare bytes, never values. Zero bytes at the end of an
        // entry without a blob are room the writer left; anything else is told.
        if (!blob) {
            // A blob offset that lies outside the entry is told already; the bytes are its blob's.
            if (b != 0) return c;
            const uint64_t spareBytes = room - c * sizeof(float);
            const uint8_t* spare = entry.Bytes(kFixedPart + c * sizeof(float), spareBytes);
            if (std::all_of(spare, spare + spareBytes, [](uint8_t x) { return x == 0; })) return c;
        }
        tell(count() + " contradicts " + array() + " and " + bound() + ", which leave " + formatHex(room) +
             " bytes for its values; the " + Values(c) + " it counts " + (c == 1 ? "is" : "are") +
             " read, the bytes behind them are not");
        return c;
    }
    if (a == 0 && c == 0) return 0;
    // The array offset departs from where the values are written: the count and the array's end
    // may still agree on them.
    if (c != 0 && c * sizeof(float) == room) {
        tell(array() + " contradicts " + count() + " and " + bound() + ", which put its values at " +
             formatHex(kFixedPart) + "; " + read(c));
        return c;
    }
    if (c == 0 && room == 0) {
        tell(array() + " contradicts " + count() + " and " + bound() + ", which leave no room for a value");
        return 0;
    }
    tell(array() + " contradicts " + count() + " and " + bound() +
         ", and where its values lie cannot be told; " + read(0));
    return 0;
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
        count = CheckedArrayCount(fixed, entry, *damage);
        fixed.arrayOffset = count == 0 ? 0 : static_cast<uint16_t>(kFixedPart);
        if (fixed.blobOffset > entryLength || (fixed.blobOffset != 0 && fixed.blobOffset < kFixedPart))
            fixed.blobOffset = 0;
        // A blob offset inside the values read: the blob begins behind them.
        if (fixed.blobOffset != 0 && fixed.blobOffset < kFixedPart + count * sizeof(float))
            fixed.blobOffset = static_cast<uint16_t>(kFixedPart + count * sizeof(float));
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
