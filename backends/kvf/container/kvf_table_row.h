#pragma once
// A quick-information entry with its value array and blob, and a row of the quick-information
// table file, parsed from a frame's payload with every offset and length checked against the
// bytes the payload holds.

#include <cstdint>
#include <string>
#include <vector>

#include "backends/kvf/container/kvf_record_format.h"
#include "foundation/gvl/src/generic/record_view.h"
#include "omra/src/omracontainer/crc_buffer_access.h"

namespace QORV {
namespace OMRA {
namespace KVF {

/// An entry: its fixed part, the array (precursor m/z values as 32-bit floats) and the blob.
struct KvfQuickInfoRecord {
    KvfQuickInfoEntry fixed = MakeDefaultQuickInfoEntry();
    std::vector<float> values;
    std::vector<uint8_t> blob;
};

/// A sub-entry of a table row: its head and the serialized object that follows it.
struct KvfSubEntry {
    KvfSubEntryHead head{};
    std::vector<uint8_t> payload;
};

/// A row of analysis.kvf_xtr.
struct KvfTableRow {
    KvfTableRowHead head{};
    KvfQuickInfoRecord entry;
    std::vector<KvfSubEntry> subEntries;
};

using GVL::GENERIC::RecordView;

/// Parses the entry at the start of `view` (its entry length within the view) into `record`,
/// reusing its vectors. Throws COMRAContentException 100 "reading incomplete" when an offset or
/// length reaches beyond the entry or the view.
///
/// With `damage`, the precursor values are those its array offset and its blob offset (or its
/// length, without a blob) lay out, as written: a count or offset that contradicts them is
/// described there and what they hold is read, never bytes of the blob or the fixed part; the
/// entry is taken as `length` bytes long when that is given (not 0).
void ParseQuickInfoEntry(const RecordView& view, KvfQuickInfoRecord& record, std::string* damage = nullptr,
                         uint64_t length = 0);

/// Whether the entry at `offset` of `view` is laid out as written: its array offset is 60
/// exactly when it has values, its blob (if any) follows the array, and (with `withLength`) its
/// length is that of its fixed part and array when it has no blob, and holds them when it has.
bool QuickInfoEntryLaidOut(const RecordView& view, uint64_t offset, bool withLength = true);

/// Parses a table row from the whole of `payload` into `row`, reusing its vectors (a long table
/// is read without allocating per row once they have grown). Throws COMRAContentException 100
/// for a row whose lengths or offsets do not fit the payload.
void ParseTableRow(const CONTAINER::CCRCBufferAccess& payload, KvfTableRow& row);

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
