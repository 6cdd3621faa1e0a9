#pragma once
// What the TOF and TOF2 transformators share beyond the template: the choice of legacy block type
// and the data part of their text form.

#include <cstdint>
#include <string>

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_physical.h"

namespace qorv {
namespace calibration {
namespace Transformation {

/// True when the functional constants offer the temperature-compensation view.
bool IsTemperatureCompensated(const ICalibrationConstantsFunctionalPtr& functional);

/// Appends prefix, blank, physical text, functional text, twice, then one blank. Constants without
/// the serialization view raise std::invalid_argument naming `className`.
void AppendTofFamilyData(const char* className, const std::string& prefix,
                         const ICalibrationConstantsPhysicalPtr& physical,
                         const ICalibrationConstantsFunctionalPtr& functional, std::string& text);

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
