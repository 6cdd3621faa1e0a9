/*
 * Implements the Linear constants on top of a base class that holds the two coefficients; only the
 * mode is stored here. Comparison, printing and text output read the coefficients through the
 * getters, and reading text stores them through the setters, so the base stays the single place
 * where they live.
 */
#include "calibration-core/src/constants/calibration_constants_functional_linear.h"

#include <memory>

#include "calibration-core/src/constants/constants_text.h"

namespace qorv {
namespace calibration {
namespace Constants {

CalibrationConstantsFunctionalLinear::CalibrationConstantsFunctionalLinear() : LinearFunctionalConstants() {}

CalibrationConstantsFunctionalLinear::CalibrationConstantsFunctionalLinear(double c0, double c1)
    : LinearFunctionalConstants(c0, c1) {}

// Copies the coefficients and the mode, so later changes to the clone do not reach this object.
ICloneablePtr CalibrationConstantsFunctionalLinear::Clone() const {
    return std::make_shared<CalibrationConstantsFunctionalLinear>(*this);
}

double CalibrationConstantsFunctionalLinear::GetC0() const { return GetConstantCoefficient(); }

void CalibrationConstantsFunctionalLinear::SetC0(const double& value) { SetConstantCoefficient(value); }

double CalibrationConstantsFunctionalLinear::GetC1() const { return GetLinearCoefficient(); }

void CalibrationConstantsFunctionalLinear::SetC1(const double& value) { SetLinearCoefficient(value); }

int CalibrationConstantsFunctionalLinear::GetCalibMode() const { return m_calibMode; }

void CalibrationConstantsFunctionalLinear::SetCalibMode(const int& mode) { m_calibMode = mode; }

// A null pointer or constants of another family fail the cast and compare as unequal.
bool CalibrationConstantsFunctionalLinear::IsEqual(ICalibrationConstantsFunctionalPtr other) const {
    const auto that = std::dynamic_pointer_cast<ICalibrationConstantsFunctionalLinear>(other);
    if (!that) {
        return false;
    }
    return AreEqualWithinTolerance(GetC0(), that->GetC0()) &&
           AreEqualWithinTolerance(GetC1(), that->GetC1()) && GetCalibMode() == that->GetCalibMode();
}

CalibrationStrategy CalibrationConstantsFunctionalLinear::GetCalibrationStrategy() const {
    return Strategy::Linear;
}

void CalibrationConstantsFunctionalLinear::AssimilateIndexOffset(double /*indexOffset*/) {}

std::string CalibrationConstantsFunctionalLinear::ToString() const {
    return "\tCalibrationConstantsFunctionalLinear[ c0 = " + PrintReal(GetC0()) +
           ", c1 = " + PrintReal(GetC1()) + ", calibMode = " + FormatInteger(GetCalibMode()) + "] \n";
}

// The order must match Deserialize. Since the mode is left out, an object with mode 3 read back
// into a default one has mode -1, and IsEqual returns false.
void CalibrationConstantsFunctionalLinear::Serialize(std::string& text) const {
    AppendReal(text, GetC0());
    AppendReal(text, GetC1());
}

// Takes the text by value, so the caller's string is untouched, and returns what follows the two
// values.
std::string CalibrationConstantsFunctionalLinear::Deserialize(std::string text) {
    ConstantsTextReader reader(text, "CalibrationConstantsFunctionalLinear::Deserialize");
    SetC0(reader.ReadReal("c0"));
    SetC1(reader.ReadReal("c1"));
    return reader.RestOfLine();
}

}  // namespace Constants
}  // namespace calibration
}  // namespace qorv
