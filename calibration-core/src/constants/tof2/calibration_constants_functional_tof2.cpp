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

CalibrationConstantsFunctionalTOF2::CalibrationConstantsFunctionalTOF2()
    : CalibrationConstantsFunctionalTOF2(0.0, kLinearScale / 1.0, 0.0, 0.0, 0.0) {}

CalibrationConstantsFunctionalTOF2::CalibrationConstantsFunctionalTOF2(double c0, double c1, double c2,
                                                                       double c3, double c4)
    : c0_(c0), c1_(c1), c2_(c2), c3_(c3), c4_(c4), calibMode_(-1) {}

ICloneablePtr CalibrationConstantsFunctionalTOF2::Clone() const {
    return std::make_shared<CalibrationConstantsFunctionalTOF2>(*this);
}

double CalibrationConstantsFunctionalTOF2::GetC0() const { return c0_; }

void CalibrationConstantsFunctionalTOF2::SetC0(const double& value) { c0_ = value; }

double CalibrationConstantsFunctionalTOF2::GetC1() const { return c1_; }

void CalibrationConstantsFunctionalTOF2::SetC1(const double& value) { c1_ = value; }

double CalibrationConstantsFunctionalTOF2::GetC2() const { return c2_; }

void CalibrationConstantsFunctionalTOF2::SetC2(const double& value) { c2_ = value; }

double CalibrationConstantsFunctionalTOF2::GetC3() const { return c3_; }

void CalibrationConstantsFunctionalTOF2::SetC3(const double& value) { c3_ = value; }

double CalibrationConstantsFunctionalTOF2::GetShift() const { return c4_; }

void CalibrationConstantsFunctionalTOF2::SetShift(const double& value) { c4_ = value; }

int CalibrationConstantsFunctionalTOF2::GetCalibMode() const { return calibMode_; }

void CalibrationConstantsFunctionalTOF2::SetCalibMode(const int& mode) { calibMode_ = mode; }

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

void CalibrationConstantsFunctionalTOF2::AssimilateIndexOffset(double /*indexOffset*/) {}

std::string CalibrationConstantsFunctionalTOF2::ToString() const {
    return "\tCalibrationConstantsFunctionalTOF2[ c0 = " + PrintReal(GetC0()) +
           ", c1 = " + PrintReal(GetC1()) + ", c2 = " + PrintReal(GetC2()) + ", c3 = " + PrintReal(GetC3()) +
           ", c4 = " + PrintReal(GetShift()) + ", calibMode = " + FormatInteger(GetCalibMode()) + "] \n";
}

double CalibrationConstantsFunctionalTOF2::GetConstantCoefficient() const { return c0_; }

void CalibrationConstantsFunctionalTOF2::SetConstantCoefficient(const double& value) { c0_ = value; }

double CalibrationConstantsFunctionalTOF2::GetLinearCoefficient() const { return kLinearScale / c1_; }

void CalibrationConstantsFunctionalTOF2::SetLinearCoefficient(const double& value) {
    c1_ = kLinearScale / value;
}

double CalibrationConstantsFunctionalTOF2::GetQuadraticCoefficient() const { return c2_; }

void CalibrationConstantsFunctionalTOF2::SetQuadraticCoefficient(const double& value) { c2_ = value; }

bool CalibrationConstantsFunctionalTOF2::GetQuadraticFlag() const { return false; }

double CalibrationConstantsFunctionalTOF2::GetSquaredCoefficient() const {
    return kLinearScale / (c1_ * c1_);
}

double CalibrationConstantsFunctionalTOF2::GetCubicCoefficient() const { return c3_; }

void CalibrationConstantsFunctionalTOF2::SetCubicCoefficient(const double& value) { c3_ = value; }

void CalibrationConstantsFunctionalTOF2::Serialize(std::string& text) const {
    AppendReal(text, GetC0());
    AppendReal(text, GetC1());
    AppendReal(text, GetC2());
    AppendReal(text, GetC3());
    AppendReal(text, GetShift());
    AppendInteger(text, GetCalibMode());
}

std::string CalibrationConstantsFunctionalTOF2::Deserialize(std::string text) {
    ConstantsTextReader reader(text, "CalibrationConstantsFunctionalTOF2::Deserialize");
    SetC0(reader.ReadReal("c0"));
    SetC1(reader.ReadReal("c1"));
    SetC2(reader.ReadReal("c2"));
    SetC3(reader.ReadReal("c3"));
    SetShift(reader.ReadReal("c4"));
    calibMode_ = reader.ReadTruncatedInteger("the calibration mode");
    return reader.RestOfLine();
}

}  // namespace Constants
}  // namespace calibration
}  // namespace qorv
