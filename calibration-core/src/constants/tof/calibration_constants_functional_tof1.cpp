/*
 * Holds the constants c0, c1 and c2 and a calibration mode, and presents them in two forms. GetC1
 * and SetC1 work on c1 as stored, while the linear coefficient of the computation interface is
 * 1e12 divided by c1. Both forms share the same fields, so a change through one shows at once in
 * the other. Comparison and text use the stored form.
 */
#include "calibration-core/src/constants/tof/calibration_constants_functional_tof1.h"

#include <memory>

#include "calibration-core/src/constants/constants_text.h"

namespace qorv {
namespace calibration {
namespace Constants {

namespace {
// The flight-time formula's linear coefficient is this value divided by c1.
constexpr double kLinearScale = 1.0e12;
}  // namespace

// The default c1 of 1e12 makes the linear coefficient exactly 1. With c0 and c2 at 0 and the mode
// at -1, this is the neutral starting state.
CalibrationConstantsFunctionalTOF1::CalibrationConstantsFunctionalTOF1()
    : CalibrationConstantsFunctionalTOF1(0.0, kLinearScale / 1.0, 0.0, -1) {}

CalibrationConstantsFunctionalTOF1::CalibrationConstantsFunctionalTOF1(double c0, double c1, double c2)
    : CalibrationConstantsFunctionalTOF1(c0, c1, c2, -1) {}

CalibrationConstantsFunctionalTOF1::CalibrationConstantsFunctionalTOF1(double c0, double c1, double c2,
                                                                       int calibMode)
    : m_c0(c0), m_c1(c1), m_c2(c2), m_calibMode(calibMode) {}

ICloneablePtr CalibrationConstantsFunctionalTOF1::Clone() const {
    return std::make_shared<CalibrationConstantsFunctionalTOF1>(*this);
}

double CalibrationConstantsFunctionalTOF1::GetC0() const { return m_c0; }

void CalibrationConstantsFunctionalTOF1::SetC0(const double& value) { m_c0 = value; }

double CalibrationConstantsFunctionalTOF1::GetC1() const { return m_c1; }

void CalibrationConstantsFunctionalTOF1::SetC1(const double& value) { m_c1 = value; }

double CalibrationConstantsFunctionalTOF1::GetC2() const { return m_c2; }

void CalibrationConstantsFunctionalTOF1::SetC2(const double& value) { m_c2 = value; }

int CalibrationConstantsFunctionalTOF1::GetCalibMode() const { return m_calibMode; }

void CalibrationConstantsFunctionalTOF1::SetCalibMode(const int& mode) { m_calibMode = mode; }

bool CalibrationConstantsFunctionalTOF1::IsEqual(ICalibrationConstantsFunctionalPtr other) const {
    // Null and constants that lack the TOF1 interface both end up as a null pointer here and
    // compare as unequal.
    const auto that = std::dynamic_pointer_cast<ICalibrationConstantsFunctionalTOF1>(other);
    if (!that) {
        return false;
    }
    return AreEqualWithinTolerance(GetC0(), that->GetC0()) &&
           AreEqualWithinTolerance(GetC1(), that->GetC1()) &&
           AreEqualWithinTolerance(GetC2(), that->GetC2()) && GetCalibMode() == that->GetCalibMode();
}

CalibrationStrategy CalibrationConstantsFunctionalTOF1::GetCalibrationStrategy() const {
    return Strategy::TOF;
}

// Leaves the constants as they are, so an index shift has no effect on this object.
void CalibrationConstantsFunctionalTOF1::AssimilateIndexOffset(double /*indexOffset*/) {}

std::string CalibrationConstantsFunctionalTOF1::ToString() const {
    return "\tCalibrationConstantsFunctionalTOF1[ c0 = " + PrintReal(GetC0()) +
           ", c1 = " + PrintReal(GetC1()) + ", c2 = " + PrintReal(GetC2()) +
           ", calibMode = " + FormatInteger(GetCalibMode()) +
           " (corresponding to a1 = " + PrintReal(kLinearScale / GetC1()) + ")] \n";
}

double CalibrationConstantsFunctionalTOF1::GetConstantCoefficient() const { return m_c0; }

void CalibrationConstantsFunctionalTOF1::SetConstantCoefficient(const double& value) { m_c0 = value; }

// Computed from c1 on each call: a c1 of 2e12 gives 0.5. The division is not guarded against a c1
// of 0.
double CalibrationConstantsFunctionalTOF1::GetLinearCoefficient() const { return kLinearScale / m_c1; }

void CalibrationConstantsFunctionalTOF1::SetLinearCoefficient(const double& value) {
    // The inverse of GetLinearCoefficient: setting 0.5 stores a c1 of 2e12, which reads back as
    // 0.5. GetC1 then returns the 2e12, not the value passed in.
    m_c1 = kLinearScale / value;
}

double CalibrationConstantsFunctionalTOF1::GetQuadraticCoefficient() const { return m_c2; }

void CalibrationConstantsFunctionalTOF1::SetQuadraticCoefficient(const double& value) { m_c2 = value; }

// False whatever c2 holds, so a nonzero quadratic coefficient does not switch the flag on.
bool CalibrationConstantsFunctionalTOF1::GetQuadraticFlag() const { return false; }

double CalibrationConstantsFunctionalTOF1::GetSquaredCoefficient() const {
    return kLinearScale / (m_c1 * m_c1);
}

void CalibrationConstantsFunctionalTOF1::Serialize(std::string& text) const {
    AppendReal(text, GetC0());
    // Writes c1 itself, not the linear coefficient, and Deserialize puts it back through SetC1, so
    // no conversion takes place on either side.
    AppendReal(text, GetC1());
    AppendReal(text, GetC2());
    AppendInteger(text, GetCalibMode());
}

std::string CalibrationConstantsFunctionalTOF1::Deserialize(std::string text) {
    ConstantsTextReader reader(text, "CalibrationConstantsFunctionalTOF1::Deserialize");
    // Each value is stored as soon as it is read. If a later one raises an error, the earlier ones
    // have already replaced the old constants.
    SetC0(reader.ReadReal("c0"));
    SetC1(reader.ReadReal("c1"));
    SetC2(reader.ReadReal("c2"));
    m_calibMode = reader.ReadTruncatedInteger("the calibration mode");
    // What follows the four values is handed back for the next reader of the line.
    return reader.RestOfLine();
}

}  // namespace Constants
}  // namespace calibration
}  // namespace qorv
