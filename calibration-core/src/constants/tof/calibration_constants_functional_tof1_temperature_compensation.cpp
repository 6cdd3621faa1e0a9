#include "calibration-core/src/constants/tof/calibration_constants_functional_tof1_temperature_compensation.h"

#include <memory>
#include <stdexcept>
#include <utility>

#include "calibration-core/src/constants/constants_text.h"
#include "calibration-core/src/constants/temperature_compensation_text.h"
#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace calibration {
namespace Constants {

CalibrationConstantsFunctionalTOF1TemperatureCompensation::CalibrationConstantsFunctionalTOF1TemperatureCompensation(
    double c0, double c1, double c2, const std::vector<double>& temperatures,
    const std::vector<double>& correctionFactors, int compensationMode)
    : inner_(std::make_shared<CalibrationConstantsFunctionalTOF1>(c0, c1, c2)),
      m_measTemp(temperatures),
      correctionFactors_(correctionFactors),
      compensationMode_(compensationMode) {}

CalibrationConstantsFunctionalTOF1TemperatureCompensation::CalibrationConstantsFunctionalTOF1TemperatureCompensation(
    double c0, double c1, double c2, const std::vector<double>& temperatures, int compensationMode)
    : CalibrationConstantsFunctionalTOF1TemperatureCompensation(c0, c1, c2, temperatures, std::vector<double>(),
                                                                compensationMode) {}

CalibrationConstantsFunctionalTOF1TemperatureCompensation::CalibrationConstantsFunctionalTOF1TemperatureCompensation(
    const CalibrationConstantsFunctionalTOF1TemperatureCompensation& other)
    : inner_(CloneShared(other.inner_)),
      m_measTemp(other.m_measTemp),
      correctionFactors_(other.correctionFactors_),
      compensationMode_(other.compensationMode_) {}

ICloneablePtr CalibrationConstantsFunctionalTOF1TemperatureCompensation::Clone() const {
    return std::make_shared<CalibrationConstantsFunctionalTOF1TemperatureCompensation>(*this);
}

double CalibrationConstantsFunctionalTOF1TemperatureCompensation::GetC0() const { return inner_->GetC0(); }

void CalibrationConstantsFunctionalTOF1TemperatureCompensation::SetC0(const double& value) { inner_->SetC0(value); }

double CalibrationConstantsFunctionalTOF1TemperatureCompensation::GetC1() const { return inner_->GetC1(); }

void CalibrationConstantsFunctionalTOF1TemperatureCompensation::SetC1(const double& value) { inner_->SetC1(value); }

double CalibrationConstantsFunctionalTOF1TemperatureCompensation::GetC2() const { return inner_->GetC2(); }

void CalibrationConstantsFunctionalTOF1TemperatureCompensation::SetC2(const double& value) { inner_->SetC2(value); }

int CalibrationConstantsFunctionalTOF1TemperatureCompensation::GetCalibMode() const {
    return inner_->GetCalibMode();
}

void CalibrationConstantsFunctionalTOF1TemperatureCompensation::SetCalibMode(const int& mode) {
    inner_->SetCalibMode(mode);
}

bool CalibrationConstantsFunctionalTOF1TemperatureCompensation::IsEqual(
    ICalibrationConstantsFunctionalPtr other) const {
    const auto that = std::dynamic_pointer_cast<ICalibrationConstantsFunctionalTemperatureCompensation>(other);
    if (!that) {
        return false;
    }
    return GetCompensationMode() == that->GetCompensationMode() && inner_->IsEqual(other) &&
           m_measTemp == that->GetTemperatures();
}

CalibrationStrategy CalibrationConstantsFunctionalTOF1TemperatureCompensation::GetCalibrationStrategy() const {
    return Strategy::TOFTemperatureCompensation;
}

void CalibrationConstantsFunctionalTOF1TemperatureCompensation::AssimilateIndexOffset(double /*indexOffset*/) {}

std::string CalibrationConstantsFunctionalTOF1TemperatureCompensation::ToString() const {
    return inner_->ToString() +
           "\tCalibrationConstantsFunctionalTOF1TemperatureCompensation[ compensation mode = " +
           FormatInteger(compensationMode_) + ", temperatures: (" + PrintValueList(m_measTemp) +
           "), correction factors: (" + PrintValueList(correctionFactors_) + ")] \n";
}

double CalibrationConstantsFunctionalTOF1TemperatureCompensation::GetConstantCoefficient() const {
    return inner_->GetConstantCoefficient();
}

void CalibrationConstantsFunctionalTOF1TemperatureCompensation::SetConstantCoefficient(const double& value) {
    inner_->SetConstantCoefficient(value);
}

double CalibrationConstantsFunctionalTOF1TemperatureCompensation::GetLinearCoefficient() const {
    return inner_->GetLinearCoefficient();
}

void CalibrationConstantsFunctionalTOF1TemperatureCompensation::SetLinearCoefficient(const double& value) {
    inner_->SetLinearCoefficient(value);
}

double CalibrationConstantsFunctionalTOF1TemperatureCompensation::GetQuadraticCoefficient() const {
    return inner_->GetQuadraticCoefficient();
}

void CalibrationConstantsFunctionalTOF1TemperatureCompensation::SetQuadraticCoefficient(const double& value) {
    inner_->SetQuadraticCoefficient(value);
}

bool CalibrationConstantsFunctionalTOF1TemperatureCompensation::GetQuadraticFlag() const {
    return inner_->GetQuadraticFlag();
}

double CalibrationConstantsFunctionalTOF1TemperatureCompensation::GetSquaredCoefficient() const {
    return inner_->GetSquaredCoefficient();
}

std::vector<double> CalibrationConstantsFunctionalTOF1TemperatureCompensation::GetTemperatures() const {
    return m_measTemp;
}

void CalibrationConstantsFunctionalTOF1TemperatureCompensation::SetTemperatures(
    const std::vector<double>& temperatures) {
    m_measTemp = temperatures;
    compensationMode_ = TEMPERATURE_COMPENSATION_TEMPERATURES_SET;
}

std::vector<double> CalibrationConstantsFunctionalTOF1TemperatureCompensation::GetCorrectionFactors() const {
    return correctionFactors_;
}

void CalibrationConstantsFunctionalTOF1TemperatureCompensation::SetCorrectionFactors(
    const std::vector<double>& factors) {
    correctionFactors_ = factors;
}

bool CalibrationConstantsFunctionalTOF1TemperatureCompensation::IsCompensated() const {
    return IsCompensatedMode(compensationMode_);
}

int CalibrationConstantsFunctionalTOF1TemperatureCompensation::GetCompensationMode() const {
    return compensationMode_;
}

void CalibrationConstantsFunctionalTOF1TemperatureCompensation::SetCompensationMode(int mode) {
    compensationMode_ = mode;
}

void CalibrationConstantsFunctionalTOF1TemperatureCompensation::AdaptToReference(
    ICalibrationConstantsFunctionalTemperatureCompensationPtr referenceConstants,
    std::vector<double> referenceTemperatures, std::vector<double> temperatureFactors) {
    const auto reference = std::dynamic_pointer_cast<ICalibrationConstantsFunctionalTOF1>(referenceConstants);
    if (!reference) {
        QORV_THROW_WITH_TRACE(std::invalid_argument(
            "qorv::calibration::Transformation::CalibrationConstantsFunctionalTOF1TemperatureCompensation::"
            "AdaptToReference: referenceConstants is not of type ICalibrationConstantsFunctionalTOF1"));
    }
    const std::size_t count = m_measTemp.size();
    if (count == 0) {
        QORV_THROW_WITH_TRACE(std::runtime_error(
            "CalibrationConstantsFunctionalTOF1TemperatureCompensation::AdaptToReference: empty temperatures "
            "vector"));
    }
    compensationMode_ = count == 1 ? TEMPERATURE_COMPENSATION_SINGLE : TEMPERATURE_COMPENSATION_MULTIPLE;
    if (referenceTemperatures.size() != count || temperatureFactors.size() != count) {
        return;
    }
    const double factor = TemperatureRescalingFactor(m_measTemp, referenceTemperatures, temperatureFactors);
    // All three are read before any is stored: the reference may be this very object.
    const double constant = reference->GetConstantCoefficient();
    const double linear = reference->GetLinearCoefficient();
    const double quadratic = reference->GetQuadraticCoefficient();
    SetConstantCoefficient(constant);
    SetLinearCoefficient(linear / factor);
    SetQuadraticCoefficient(quadratic / factor);
}

void CalibrationConstantsFunctionalTOF1TemperatureCompensation::Serialize(std::string& text) const {
    inner_->Serialize(text);
    AppendCompensationText(text, compensationMode_, m_measTemp, correctionFactors_, *this);
}

std::string CalibrationConstantsFunctionalTOF1TemperatureCompensation::Deserialize(std::string text) {
    const std::string rest = inner_->Deserialize(std::move(text));
    return ReadCompensationText(rest, "CalibrationConstantsFunctionalTOF1TemperatureCompensation::Deserialize",
                                compensationMode_, m_measTemp, correctionFactors_);
}

}  // namespace Constants
}  // namespace calibration
}  // namespace qorv
