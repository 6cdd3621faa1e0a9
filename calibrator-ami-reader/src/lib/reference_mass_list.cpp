#include "calibrator-ami-reader/src/lib/reference_mass_list.h"

#include "calibrator-ami-reader/src/lib/ac_exception.h"
#include "calibrator-ami-reader/src/lib/calibrator_helper.h"
#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace io {

using namespace ami;

namespace {

// Text, f64 and 4-byte integer: the smallest stored entry (an empty "std_string_ascii" text).
constexpr uint64_t kEntryMinBytes = 8 + 8 + 4;

}  // namespace

void CReferenceMassList::ExtractFromBlob(IBinaryBase& in) {
    static const MagicNumber tag("CReferenceMassList");
    ReadTypeTag(in, tag);
    const VersionNumber version = ReadVersion(in);
    if (!IsOneOf(version, {{0, 1}, {1, 0}})) QORV_THROW_WITH_TRACE(CACException("Wrong file format", "", 0));
    std::string firstText = ReadString(in);
    std::string secondText = ReadString(in);
    // A plain count, not a "CArray": checked against what remains before the list is sized.
    const uint32_t count = ReadU32(in);
    in.doRequire(count * kEntryMinBytes);
    std::vector<Entry> entries;
    for (uint32_t i = 0; i < count; ++i) {
        Entry& entry = entries.emplace_back();
        entry.name = ReadString(in);
        entry.mass = ReadF64(in);
        entry.value = ReadI32(in);
        if (version == VersionNumber(1, 0)) entry.comment = ReadString(in);
    }
    m_firstText = std::move(firstText);
    m_secondText = std::move(secondText);
    m_entries = std::move(entries);
}

}  // namespace io
}  // namespace qorv
