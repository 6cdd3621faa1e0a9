/*
 * Implements the Ondrexa constants over a quadratic base class that holds the three coefficients,
 * with the calibration mode kept separately in this class. The getters and setters translate
 * between c0, c1, c2 and the base's constant, linear and quadratic coefficients, and the other
 * methods go through them. Serialize and Deserialize form a pair that must agree on the order of
 * values.
 */
#include "calibration-core/src/constants/calibration_constants_functional_ondrexa.h"

#include <memory>

#include "calibration-core/src/constants/constants_text.h"

namespace qorv {
namespace calibration {
namespace Constants {

CalibrationConstantsFunctionalOndrexa::CalibrationConstantsFunctionalOndrexa()
    : QuadraticFunctionalConstants() {}

// Sets c2 to 0.0, so the quadratic term vanishes and two coefficients describe a straight line.
CalibrationConstantsFunctionalOndrexa::CalibrationConstantsFunctionalOndrexa(double c0, double c1)
    : QuadraticFunctionalConstants(c0, c1, 0.0) {}

CalibrationConstantsFunctionalOndrexa::CalibrationConstantsFunctionalOndrexa(double c0, double c1, double c2)
    : QuadraticFunctionalConstants(c0, c1, c2) {}

ICloneablePtr CalibrationConstantsFunctionalOndrexa::Clone() const {
    return std::make_shared<CalibrationConstantsFunctionalOndrexa>(*this);
}

double CalibrationConstantsFunctionalOndrexa::GetC0() const { return GetConstantCoefficient(); }

void CalibrationConstantsFunctionalOndrexa::SetC0(const double& value) { SetConstantCoefficient(value); }

double CalibrationConstantsFunctionalOndrexa::GetC1() const { return GetLinearCoefficient(); }

void CalibrationConstantsFunctionalOndrexa::SetC1(const double& value) { SetLinearCoefficient(value); }

double CalibrationConstantsFunctionalOndrexa::GetC2() const { return GetQuadraticCoefficient(); }

void CalibrationConstantsFunctionalOndrexa::SetC2(const double& value) { SetQuadraticCoefficient(value); }

int CalibrationConstantsFunctionalOndrexa::GetCalibMode() const { return m_calibMode; }

void CalibrationConstantsFunctionalOndrexa::SetCalibMode(const int& mode) { m_calibMode = mode; }

// A null pointer or another family gives false. Values that differ only by rounding are unequal,
// such as 0.1 + 0.2 against 0.3, and a NaN coefficient makes an object unequal even to itself.
bool CalibrationConstantsFunctionalOndrexa::IsEqual(ICalibrationConstantsFunctionalPtr other) const {
    const auto that = std::dynamic_pointer_cast<ICalibrationConstantsFunctionalOndrexa>(other);
    if (!that) {
        return false;
    }
    // Exact comparison: the Ondrexa coefficients are not compared with the tolerance.
    return GetC0() == that->GetC0() && GetC1() == that->GetC1() && GetC2() == that->GetC2() &&
           GetCalibMode() == that->GetCalibMode();
}

CalibrationStrategy CalibrationConstantsFunctionalOndrexa::GetCalibrationStrategy() const {
    return Strategy::Ondrexa;
}

// The offset is ignored and the coefficients stay as they are.
void CalibrationConstantsFunctionalOndrexa::AssimilateIndexOffset(double /*indexOffset*/) {}

std::string CalibrationConstantsFunctionalOndrexa::ToString() const {
    return "\tCalibrationConstantsFunctionalOndrexa[ c0 = " + PrintReal(GetC0()) +
           ", c1 = " + PrintReal(GetC1()) + ", c2 = " + PrintReal(GetC2()) +
           ", calibMode = " + FormatInteger(GetCalibMode()) + "] \n";
}

// Writes no mode, although ToString shows it. Code that needs the mode after reading must carry it
// separately.
void CalibrationConstantsFunctionalOndrexa::Serialize(std::string& text) const {
    AppendReal(text, GetC0());
    AppendReal(text, GetC1());
    AppendReal(text, GetC2());
}

// Reads in the order Serialize writes. The mode of this object keeps the value it had before the
// call.
std::string CalibrationConstantsFunctionalOndrexa::Deserialize(std::string text) {
    ConstantsTextReader reader(text, "CalibrationConstantsFunctionalOndrexa::Deserialize");
    SetC0(reader.ReadReal("c0"));
    SetC1(reader.ReadReal("c1"));
    SetC2(reader.ReadReal("c2"));
    return reader.RestOfLine();
}

}  // namespace Constants
}  // namespace calibration
}  // namespace qorv
