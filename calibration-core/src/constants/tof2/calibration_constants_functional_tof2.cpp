/*
 * Holds the five TOF2 coefficients and a calibration mode, and offers them in two ways: as c0 to
 * c3 plus shift, and as coefficients of the flight-time formula. Both work on the same members, so
 * a write through one shows in the other; only the linear and squared coefficients are computed
 * from c1 instead of being stored. Comparison, printing and serialization go through the virtual
 * getters, so an override in a derived class affects them, whereas the formula accessors read the
 * members directly.
 */
#include "calibration-core/src/constants/tof2/calibration_constants_functional_tof2.h"

#include <memory>

#include "calibration-core/src/constants/constants_text.h"

namespace qorv {
namespace calibration {
namespace Constants {

namespace {
// The flight-time formula's linear coefficient is this value divided by c1.
constexpr double kLinearScale = 1.0e12;
}  // namespace

// c1 cannot start at 0 like the others, because the linear coefficient divides by it.
CalibrationConstantsFunctionalTOF2::CalibrationConstantsFunctionalTOF2()
    : CalibrationConstantsFunctionalTOF2(0.0, kLinearScale / 1.0, 0.0, 0.0, 0.0) {}

CalibrationConstantsFunctionalTOF2::CalibrationConstantsFunctionalTOF2(double c0, double c1, double c2,
                                                                       double c3, double c4)
    : m_c0(c0), m_c1(c1), m_c2(c2), m_c3(c3), m_c4(c4), m_calibMode(-1) {}

// Creates exactly this type, so a derived class needs its own Clone to keep its additional
// members.
ICloneablePtr CalibrationConstantsFunctionalTOF2::Clone() const {
    return std::make_shared<CalibrationConstantsFunctionalTOF2>(*this);
}

double CalibrationConstantsFunctionalTOF2::GetC0() const { return m_c0; }

void CalibrationConstantsFunctionalTOF2::SetC0(const double& value) { m_c0 = value; }

double CalibrationConstantsFunctionalTOF2::GetC1() const { return m_c1; }

void CalibrationConstantsFunctionalTOF2::SetC1(const double& value) { m_c1 = value; }

double CalibrationConstantsFunctionalTOF2::GetC2() const { return m_c2; }

void CalibrationConstantsFunctionalTOF2::SetC2(const double& value) { m_c2 = value; }

double CalibrationConstantsFunctionalTOF2::GetC3() const { return m_c3; }

void CalibrationConstantsFunctionalTOF2::SetC3(const double& value) { m_c3 = value; }

double CalibrationConstantsFunctionalTOF2::GetShift() const { return m_c4; }

void CalibrationConstantsFunctionalTOF2::SetShift(const double& value) { m_c4 = value; }

int CalibrationConstantsFunctionalTOF2::GetCalibMode() const { return m_calibMode; }

void CalibrationConstantsFunctionalTOF2::SetCalibMode(const int& mode) { m_calibMode = mode; }

// Any object offering the TOF2 interface can match, including a derived one, whose additional data
// is not looked at. Null or another family gives false.
bool CalibrationConstantsFunctionalTOF2::IsEqual(ICalibrationConstantsFunctionalPtr other) const {
    const auto that = std::dynamic_pointer_cast<ICalibrationConstantsFunctionalTOF2>(other);
    if (!that) {
        return false;
    }
    return AreEqualWithinTolerance(GetC0(), that->GetC0()) &&
           AreEqualWithinTolerance(GetC1(), that->GetC1()) &&
           AreEqualWithinTolerance(GetC2(), that->GetC2()) &&
           AreEqualWithinTolerance(GetC3(), that->GetC3()) &&
           AreEqualWithinTolerance(GetShift(), that->GetShift()) && GetCalibMode() == that->GetCalibMode();
}

CalibrationStrategy CalibrationConstantsFunctionalTOF2::GetCalibrationStrategy() const {
    return Strategy::TOF2;
}

// An index shift moves the flight time of sample 0, which the physical constants hold as time
// delay; these coefficients do not depend on sample numbers.
void CalibrationConstantsFunctionalTOF2::AssimilateIndexOffset(double /*indexOffset*/) {}

std::string CalibrationConstantsFunctionalTOF2::ToString() const {
    return "\tCalibrationConstantsFunctionalTOF2[ c0 = " + PrintReal(GetC0()) +
           ", c1 = " + PrintReal(GetC1()) + ", c2 = " + PrintReal(GetC2()) + ", c3 = " + PrintReal(GetC3()) +
           ", c4 = " + PrintReal(GetShift()) + ", calibMode = " + FormatInteger(GetCalibMode()) + "] \n";
}

double CalibrationConstantsFunctionalTOF2::GetConstantCoefficient() const { return m_c0; }

void CalibrationConstantsFunctionalTOF2::SetConstantCoefficient(const double& value) { m_c0 = value; }

double CalibrationConstantsFunctionalTOF2::GetLinearCoefficient() const { return kLinearScale / m_c1; }

// Setting 4 stores c1 = 2.5e11, which reads back as 4. Setting 0 makes c1 infinite, which reads
// back as 0.
void CalibrationConstantsFunctionalTOF2::SetLinearCoefficient(const double& value) {
    m_c1 = kLinearScale / value;
}

double CalibrationConstantsFunctionalTOF2::GetQuadraticCoefficient() const { return m_c2; }

void CalibrationConstantsFunctionalTOF2::SetQuadraticCoefficient(const double& value) { m_c2 = value; }

// Fixed, even when c2 is not zero.
bool CalibrationConstantsFunctionalTOF2::GetQuadraticFlag() const { return false; }

// This is not the square of the linear coefficient: c1 = 1e6 gives 1 here, while the linear
// coefficient is 1e6.
double CalibrationConstantsFunctionalTOF2::GetSquaredCoefficient() const {
    return kLinearScale / (m_c1 * m_c1);
}

double CalibrationConstantsFunctionalTOF2::GetCubicCoefficient() const { return m_c3; }

void CalibrationConstantsFunctionalTOF2::SetCubicCoefficient(const double& value) { m_c3 = value; }

// The values are identified by position alone, so this order and the one in Deserialize must
// change together.
void CalibrationConstantsFunctionalTOF2::Serialize(std::string& text) const {
    AppendReal(text, GetC0());
    AppendReal(text, GetC1());
    AppendReal(text, GetC2());
    AppendReal(text, GetC3());
    AppendReal(text, GetShift());
    AppendInteger(text, GetCalibMode());
}

// Each value is stored as soon as it is read, so an exception midway leaves the earlier ones
// replaced.
std::string CalibrationConstantsFunctionalTOF2::Deserialize(std::string text) {
    ConstantsTextReader reader(text, "CalibrationConstantsFunctionalTOF2::Deserialize");
    SetC0(reader.ReadReal("c0"));
    SetC1(reader.ReadReal("c1"));
    SetC2(reader.ReadReal("c2"));
    SetC3(reader.ReadReal("c3"));
    SetShift(reader.ReadReal("c4"));
    // Truncation toward zero turns 2.9 into 2 and -1.7 into -1.
    m_calibMode = reader.ReadTruncatedInteger("the calibration mode");
    // Handing back the unread text lets a caller continue with data that follows these six values.
    return reader.RestOfLine();
}

}  // namespace Constants
}  // namespace calibration
}  // namespace qorv
