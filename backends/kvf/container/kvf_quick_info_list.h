#pragma once
// The quick-information list of a finished analysis.kvf as the writer gathers it in memory, and
// its stored form: the 20-byte head {size, identifier 0xBFA00008, offset of the first entry
// (20), instrument type code, time-stamp base, entry count}, then the entries one after another.
// Each entry is its 60-byte fixed part, its 32-bit values and its blob; the fixed part's length,
// array offset, blob offset and value count are set from the values and the blob.

#include <cstdint>
#include <vector>

#include "backends/kvf/container/kvf_record_format.h"
#include "backends/kvf/container/kvf_table_row.h"

namespace QORV {
namespace OMRA {
namespace KVF {

struct KvfQuickInfoList {
    /// Only the instrument type and the time-stamp base are kept here; size and count are set
    /// when the list is stored.
    KvfQuickInfoListHead head{0, MakeKvfIdentifier(RT_QUICK_INFO_HEADER), sizeof(KvfQuickInfoListHead), 0, 0,
                              0};
    std::vector<KvfQuickInfoRecord> entries;
};

/// Appends the stored form of `entry` to `out`. Throws COMRAContentException 101 "writing
/// incomplete" for more than 255 values or an entry longer than its 16-bit length can say.
void AppendQuickInfoEntryBytes(const KvfQuickInfoRecord& entry, std::vector<uint8_t>& out);

/// The whole list record. Throws as AppendQuickInfoEntryBytes, and 101 for a record too long
/// for its 32-bit size.
std::vector<uint8_t> QuickInfoListBytes(const KvfQuickInfoList& list);

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
