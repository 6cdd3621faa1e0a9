/*
 * Implements a raw axis whose start can move while its step stays fixed. Both moving methods write
 * only a0, one replacing it and the other shifting it, and clones, comparisons and printed text
 * then reflect the moved start.
 */
#include "calibration-core/src/constants/calibration_constants_physical_linear.h"

#include <memory>

#include "calibration-core/src/constants/constants_text.h"

namespace qorv {
namespace calibration {
namespace Constants {

ICloneablePtr CalibrationConstantsPhysicalLinear::Clone() const {
    return std::make_shared<CalibrationConstantsPhysicalLinear>(*this);
}

double CalibrationConstantsPhysicalLinear::GetA0() const { return m_a0; }

double CalibrationConstantsPhysicalLinear::GetA1() const { return m_a1; }

bool CalibrationConstantsPhysicalLinear::IsEqual(ICalibrationConstantsPhysicalPtr other) const {
    const auto that = std::dynamic_pointer_cast<ICalibrationConstantsPhysicalLinear>(other);
    if (!that) {
        return false;
    }
    return AreEqualWithinTolerance(GetA0(), that->GetA0()) && AreEqualWithinTolerance(GetA1(), that->GetA1());
}

void CalibrationConstantsPhysicalLinear::AdjustPhysicalConstants(double first, double /*second*/) {
    // A NaN is not negative and is stored as it is.
    m_a0 = first < 0.0 ? 0.0 : first;
}

void CalibrationConstantsPhysicalLinear::AssimilateIndexOffset(double indexOffset) {
    // Index 0 takes the raw value that index indexOffset had: a0 = 2 with offset 5 gives 7.
    // Negative results are kept here, unlike in AdjustPhysicalConstants.
    m_a0 = m_a1 * indexOffset + m_a0;
}

std::string CalibrationConstantsPhysicalLinear::ToString() const {
    return "\tCalibrationConstantsPhysicalLinear[ a0 = " + PrintReal(GetA0()) +
           ", a1 = " + PrintReal(GetA1()) + "] \n";
}

void CalibrationConstantsPhysicalLinear::Serialize(std::string& /*text*/) const {}

// Serialize wrote nothing, so the whole text is handed back untouched for whoever reads next.
std::string CalibrationConstantsPhysicalLinear::Deserialize(std::string text) { return text; }

}  // namespace Constants
}  // namespace calibration
}  // namespace qorv
