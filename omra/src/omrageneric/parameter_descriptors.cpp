/*
 * Hands out fixed initial values by index and reads peak attributes by name. Each table is a
 * constant static inside its getter, so the returned references stay valid after the call. The
 * getters pass their index through CheckIndex before touching the table, and a bad index ends in
 * an exception.
 */
#include "omra/src/omrageneric/parameter_descriptors.h"

#include <array>

#include "omra/src/omrabase/omra_exception.h"

namespace QORV {
namespace OMRA {

namespace {

// The source name and line that the initialisation-value error reports, fixed so that logs
// keep naming the same place.
const char* const kDescriptorSource = "omradef/parameterdescriptors";
constexpr int32_t kDescriptorLine = 24;

/// Raises the invalid-index error unless 0 <= index < entries; both numbers are printed as
/// signed 32-bit integers.
void CheckIndex(int64_t index, int32_t entries) {
    // The 64-bit parameter takes signed and unsigned indexes without changing them: -1 fails the
    // first test, and 4294967295 fails the second but is printed as -1.
    if (index >= 0 && index < entries) {
        return;
    }
    throw COMRAInvalidIndexException(
        OmraError::InvalidIndex, kDescriptorSource, kDescriptorLine,
        "invalid index for initialization value: " + std::to_string(static_cast<int32_t>(index)) +
            " , maximum number of entries : " + std::to_string(entries));
}

}  // namespace

// Indexes 0 to 3 give 0, 4 to 6 give 255 and 7 gives -1; 8 throws.
const int32_t& GetInt32InitializationValue(uint32_t index) {
    static const std::array<int32_t, 8> values{0, 0, 0, 0, 255, 255, 255, -1};
    CheckIndex(index, static_cast<int32_t>(values.size()));
    return values[index];
}

const float& GetReal32InitializationValue(uint32_t index) {
    static const std::array<float, 4> values{-1.0f, -1.0f, -1.0f, -1.0f};
    CheckIndex(index, static_cast<int32_t>(values.size()));
    return values[index];
}

const std::pair<float, float>& GetReal32PairInitializationValue(int32_t index) {
    static const std::array<std::pair<float, float>, 1> values{{{-1.0f, -1.0f}}};
    CheckIndex(index, static_cast<int32_t>(values.size()));
    return values[static_cast<std::size_t>(index)];
}

const std::vector<float>& GetVectorInitializationValue(int32_t index) {
    // The single element is an empty vector, so only index 0 is valid.
    static const std::array<std::vector<float>, 1> values{};
    CheckIndex(index, static_cast<int32_t>(values.size()));
    return values[static_cast<std::size_t>(index)];
}

void GetAttributeNames(const PeakAttributes& attributes, std::vector<std::string>& names) {
    names.clear();
    names.reserve(attributes.size());
    for (const auto& attribute : attributes) {
        names.push_back(attribute.first);
    }
}

// A missing name gives 0.0, the same as a stored zero; GetAttributeNames tells the two apart.
double GetAttributeValue(const PeakAttributes& attributes, const std::string& name) {
    const auto found = attributes.find(name);
    return found != attributes.end() ? found->second : 0.0;
}

}  // namespace OMRA
}  // namespace QORV
