#pragma once
// A quick-information entry with its value array and blob, and a row of the quick-information
// table file, parsed from a frame's payload with every offset and length checked against the
// bytes the payload holds.

#include <cstdint>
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
void ParseQuickInfoEntry(const RecordView& view, KvfQuickInfoRecord& record);

/// Parses a table row from the whole of `payload` into `row`, reusing its vectors (a long table
/// is read without allocating per row once they have grown). Throws COMRAContentException 100
/// for a row whose lengths or offsets do not fit the payload.
void ParseTableRow(const CONTAINER::CCRCBufferAccess& payload, KvfTableRow& row);

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
