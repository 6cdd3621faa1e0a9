/*
 * Turns a spectrum-type code into its compatibility texts by a linear search of a constant table,
 * whose first matching row fills the caller's map; a code without a row ends in an exception.
 */
#include "backends/voxen/writer/voxen_compatibility_collection.h"

#include "backends/voxen/frontend/voxen_vocabulary.h"
#include "omra/src/omrabase/omra_exception.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

namespace {

struct CompatibilityRow {
    int code;
    const char* spType;
    const char* dataType;
    const char* fastOn;  ///< null: not set
};

constexpr CompatibilityRow kRows[] = {
    {1, "0", "0", "NO"},    {2, "0", "0", "NO"},    {4, "3", "1", "YES"},
    {5, "1", "1", nullptr}, {6, "2", "2", nullptr},
};

}  // namespace

CVoxenCompatibilityCollection::CVoxenCompatibilityCollection(int spectrumTypeCode, bool linear)
    : m_spectrumTypeCode(spectrumTypeCode), m_linear(linear) {}

void CVoxenCompatibilityCollection::GetCollection(std::map<std::string, std::string>& collection) const {
    // Cleared before the search, so the map is left empty when an unknown code throws.
    collection.clear();
    for (const CompatibilityRow& row : kRows) {
        if (row.code != m_spectrumTypeCode) continue;
        collection[kKeySpType] = row.spType;
        collection[kKeyDataTyp] = row.dataType;
        // A null text leaves the key out of the map: code 5 yields three entries, code 4 four.
        if (row.fastOn != nullptr) collection[kKeyFastOn] = row.fastOn;
        collection[kKeyDtaType] = m_linear ? "1" : "0";
        return;
    }
    throw COMRABaseException(OmraError::VoxenSpectrumTypeNotWritable, __FILE__, __LINE__,
                             "CVoxenCompatibilityCollection::GetCollection");
}

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
