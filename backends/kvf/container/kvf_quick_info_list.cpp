/*
 * Serialises a quick-information list into one contiguous byte record. QuickInfoListBytes leaves
 * room for the head, has AppendQuickInfoEntryBytes add each entry in list order, then writes the
 * finished head into that room. Lengths, offsets and counts are derived from the data, so whatever
 * the caller left in those fields is overwritten.
 */
#include "backends/kvf/container/kvf_quick_info_list.h"

#include <cstring>
#include <limits>

#include "foundation/gvl/src/generic/record_writer.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"

namespace QORV {
namespace OMRA {
namespace KVF {

namespace {

constexpr uint64_t kFixedLength = sizeof(KvfQuickInfoEntry);

[[noreturn]] void ThrowTooLong() {
    throw COMRAContentException(OmraError::WritingIncomplete, __FILE__, __LINE__, "writing incomplete");
}

}  // namespace

void AppendQuickInfoEntryBytes(const KvfQuickInfoRecord& entry, std::vector<uint8_t>& out) {
    if (entry.values.size() > std::numeric_limits<uint8_t>::max()) ThrowTooLong();
    const uint64_t arrayBytes = sizeof(float) * entry.values.size();
    const uint64_t length = kFixedLength + arrayBytes + entry.blob.size();
    // Both offsets below are at most this length, so the check also keeps their 16-bit casts
    // lossless. It runs before the first append, so a rejected entry leaves the output untouched.
    if (length > std::numeric_limits<uint16_t>::max()) ThrowTooLong();

    KvfQuickInfoEntry fixed = entry.fixed;
    fixed.entryLength = static_cast<uint16_t>(length);
    // Offsets count from the entry's start, and 0 marks an absent part. Three values and a 5-byte
    // blob give array offset 60, blob offset 72 and length 77.
    fixed.arrayOffset = entry.values.empty() ? 0 : static_cast<uint16_t>(kFixedLength);
    fixed.blobOffset = entry.blob.empty() ? 0 : static_cast<uint16_t>(kFixedLength + arrayBytes);
    fixed.arrayCount = static_cast<uint8_t>(entry.values.size());
    GVL::GENERIC::AppendRecord(out, fixed);
    if (!entry.values.empty()) GVL::GENERIC::AppendBytes(out, entry.values.data(), arrayBytes);
    if (!entry.blob.empty()) GVL::GENERIC::AppendBytes(out, entry.blob.data(), entry.blob.size());
}

std::vector<uint8_t> QuickInfoListBytes(const KvfQuickInfoList& list) {
    std::vector<uint8_t> out(sizeof(KvfQuickInfoListHead));
    for (const KvfQuickInfoRecord& entry : list.entries) AppendQuickInfoEntryBytes(entry, out);
    if (out.size() > std::numeric_limits<uint32_t>::max() ||
        list.entries.size() > std::numeric_limits<uint32_t>::max())
        ThrowTooLong();
    KvfQuickInfoListHead head = list.head;
    head.size = static_cast<uint32_t>(out.size());
    head.identifier = MakeKvfIdentifier(RT_QUICK_INFO_HEADER);
    head.firstEntryOffset = sizeof(KvfQuickInfoListHead);
    head.entryCount = static_cast<uint32_t>(list.entries.size());
    // Overwrites the zeroed bytes reserved at the start, as the total size is known only now.
    std::memcpy(out.data(), &head, sizeof head);
    return out;
}

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
