/*
 * Keeps one set of TOF1 coefficients together with the temperatures they were measured at, and can
 * rebuild those coefficients from a reference. Coefficient and calibration-mode calls pass
 * straight to the inner object, while the temperatures, correction factors and compensation mode
 * are held here. AdaptToReference joins the two sides: it derives a factor from measured and
 * reference temperatures and writes the scaled reference coefficients into the inner object. It
 * needs measured temperatures first, from a constructor, SetTemperatures or Deserialize. Both
 * SetTemperatures and AdaptToReference overwrite the compensation mode, so the order of calls
 * decides which mode remains.
 */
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

// The lengths of the two vectors are not compared here, and the mode is not derived from the
// number of temperatures; AdaptToReference does that later.
CalibrationConstantsFunctionalTOF1TemperatureCompensation::
    CalibrationConstantsFunctionalTOF1TemperatureCompensation(double c0, double c1, double c2,
                                                              const std::vector<double>& temperatures,
                                                              const std::vector<double>& correctionFactors,
                                                              int compensationMode)
    : m_inner(std::make_shared<CalibrationConstantsFunctionalTOF1>(c0, c1, c2)),
      m_measTemp(temperatures),
      m_correctionFactors(correctionFactors),
      m_compensationMode(compensationMode) {}

CalibrationConstantsFunctionalTOF1TemperatureCompensation::
    CalibrationConstantsFunctionalTOF1TemperatureCompensation(double c0, double c1, double c2,
                                                              const std::vector<double>& temperatures,
                                                              int compensationMode)
    : CalibrationConstantsFunctionalTOF1TemperatureCompensation(c0, c1, c2, temperatures,
                                                                std::vector<double>(), compensationMode) {}

// The inner object is held by shared_ptr, so copying the pointer alone would let a SetC0 on the
// copy change the source too. Cloning it keeps the two independent; the vectors copy by value
// anyway.
CalibrationConstantsFunctionalTOF1TemperatureCompensation::
    CalibrationConstantsFunctionalTOF1TemperatureCompensation(
        const CalibrationConstantsFunctionalTOF1TemperatureCompensation& other)
    : m_inner(CloneShared(other.m_inner)),
      m_measTemp(other.m_measTemp),
      m_correctionFactors(other.m_correctionFactors),
      m_compensationMode(other.m_compensationMode) {}

// Goes through the copy constructor above, which is what gives the clone its own inner constants.
ICloneablePtr CalibrationConstantsFunctionalTOF1TemperatureCompensation::Clone() const {
    return std::make_shared<CalibrationConstantsFunctionalTOF1TemperatureCompensation>(*this);
}

double CalibrationConstantsFunctionalTOF1TemperatureCompensation::GetC0() const { return m_inner->GetC0(); }

void CalibrationConstantsFunctionalTOF1TemperatureCompensation::SetC0(const double& value) {
    m_inner->SetC0(value);
}

double CalibrationConstantsFunctionalTOF1TemperatureCompensation::GetC1() const { return m_inner->GetC1(); }

// Writes the same stored value as SetLinearCoefficient, in inverse form: c1 = 5e11 reads back as a
// linear coefficient of 2.
void CalibrationConstantsFunctionalTOF1TemperatureCompensation::SetC1(const double& value) {
    m_inner->SetC1(value);
}

double CalibrationConstantsFunctionalTOF1TemperatureCompensation::GetC2() const { return m_inner->GetC2(); }

void CalibrationConstantsFunctionalTOF1TemperatureCompensation::SetC2(const double& value) {
    m_inner->SetC2(value);
}

int CalibrationConstantsFunctionalTOF1TemperatureCompensation::GetCalibMode() const {
    return m_inner->GetCalibMode();
}

// This is the inner constants' calibration mode, independent of the compensation mode kept in this
// class.
void CalibrationConstantsFunctionalTOF1TemperatureCompensation::SetCalibMode(const int& mode) {
    m_inner->SetCalibMode(mode);
}

// The coefficients are compared by the inner object with its tolerance, but the temperatures with
// vector equality, so a different order or a tiny rounding difference makes two sets unequal.
bool CalibrationConstantsFunctionalTOF1TemperatureCompensation::IsEqual(
    ICalibrationConstantsFunctionalPtr other) const {
    const auto that =
        std::dynamic_pointer_cast<ICalibrationConstantsFunctionalTemperatureCompensation>(other);
    // A null pointer ends here as well, and so does a plain TOF1 object, which lacks the
    // compensation interface.
    if (!that) {
        return false;
    }
    // The inner object receives `other` itself, not its inner part; this works because this class
    // also offers the TOF1 interface and forwards its getters.
    return GetCompensationMode() == that->GetCompensationMode() && m_inner->IsEqual(other) &&
           m_measTemp == that->GetTemperatures();
}

CalibrationStrategy CalibrationConstantsFunctionalTOF1TemperatureCompensation::GetCalibrationStrategy()
    const {
    return Strategy::TOFTemperatureCompensation;
}

void CalibrationConstantsFunctionalTOF1TemperatureCompensation::AssimilateIndexOffset(
    double /*indexOffset*/) {}

std::string CalibrationConstantsFunctionalTOF1TemperatureCompensation::ToString() const {
    return m_inner->ToString() +
           "\tCalibrationConstantsFunctionalTOF1TemperatureCompensation[ compensation mode = " +
           FormatInteger(m_compensationMode) + ", temperatures: (" + PrintValueList(m_measTemp) +
           "), correction factors: (" + PrintValueList(m_correctionFactors) + ")] \n";
}

double CalibrationConstantsFunctionalTOF1TemperatureCompensation::GetConstantCoefficient() const {
    return m_inner->GetConstantCoefficient();
}

void CalibrationConstantsFunctionalTOF1TemperatureCompensation::SetConstantCoefficient(const double& value) {
    m_inner->SetConstantCoefficient(value);
}

double CalibrationConstantsFunctionalTOF1TemperatureCompensation::GetLinearCoefficient() const {
    return m_inner->GetLinearCoefficient();
}

void CalibrationConstantsFunctionalTOF1TemperatureCompensation::SetLinearCoefficient(const double& value) {
    m_inner->SetLinearCoefficient(value);
}

double CalibrationConstantsFunctionalTOF1TemperatureCompensation::GetQuadraticCoefficient() const {
    return m_inner->GetQuadraticCoefficient();
}

void CalibrationConstantsFunctionalTOF1TemperatureCompensation::SetQuadraticCoefficient(const double& value) {
    m_inner->SetQuadraticCoefficient(value);
}

bool CalibrationConstantsFunctionalTOF1TemperatureCompensation::GetQuadraticFlag() const {
    return m_inner->GetQuadraticFlag();
}

double CalibrationConstantsFunctionalTOF1TemperatureCompensation::GetSquaredCoefficient() const {
    return m_inner->GetSquaredCoefficient();
}

std::vector<double> CalibrationConstantsFunctionalTOF1TemperatureCompensation::GetTemperatures() const {
    return m_measTemp;
}

// Replaces whatever mode was set before, so a caller that wants another mode must call
// SetCompensationMode afterwards. The coefficients and correction factors stay as they were.
void CalibrationConstantsFunctionalTOF1TemperatureCompensation::SetTemperatures(
    const std::vector<double>& temperatures) {
    m_measTemp = temperatures;
    m_compensationMode = TEMPERATURE_COMPENSATION_TEMPERATURES_SET;
}

std::vector<double> CalibrationConstantsFunctionalTOF1TemperatureCompensation::GetCorrectionFactors() const {
    return m_correctionFactors;
}

// Unlike SetTemperatures, this leaves the compensation mode alone.
void CalibrationConstantsFunctionalTOF1TemperatureCompensation::SetCorrectionFactors(
    const std::vector<double>& factors) {
    m_correctionFactors = factors;
}

// Decided by the mode alone; the contents of the vectors play no part.
bool CalibrationConstantsFunctionalTOF1TemperatureCompensation::IsCompensated() const {
    return IsCompensatedMode(m_compensationMode);
}

int CalibrationConstantsFunctionalTOF1TemperatureCompensation::GetCompensationMode() const {
    return m_compensationMode;
}

void CalibrationConstantsFunctionalTOF1TemperatureCompensation::SetCompensationMode(int mode) {
    m_compensationMode = mode;
}

// Both exceptions are thrown before any member changes. The measured temperatures, the correction
// factors and the inner calibration mode are not altered, and the reference's calibration mode is
// not taken over.
void CalibrationConstantsFunctionalTOF1TemperatureCompensation::AdaptToReference(
    ICalibrationConstantsFunctionalTemperatureCompensationPtr referenceConstants,
    std::vector<double> referenceTemperatures, std::vector<double> temperatureFactors) {
    // The parameter's interface does not give access to the coefficients used below, hence the
    // cast; a null reference also ends in the exception.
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
    // Set before the length check, so the mode changes even when the coefficients are then left
    // alone. One temperature gives the single mode, two or more the multiple mode.
    m_compensationMode = count == 1 ? TEMPERATURE_COMPENSATION_SINGLE : TEMPERATURE_COMPENSATION_MULTIPLE;
    // The rescaling needs one reference temperature and one factor for each measured temperature:
    // with 3 measured values, vectors of 3 and 2 stop here.
    if (referenceTemperatures.size() != count || temperatureFactors.size() != count) {
        return;
    }
    const double factor = TemperatureRescalingFactor(m_measTemp, referenceTemperatures, temperatureFactors);
    // All three are read before any is stored: the reference may be this very object.
    const double constant = reference->GetConstantCoefficient();
    const double linear = reference->GetLinearCoefficient();
    const double quadratic = reference->GetQuadraticCoefficient();
    SetConstantCoefficient(constant);
    // Dividing the linear coefficient multiplies c1, because c1 is stored as its inverse: a
    // reference c1 of 1e12 is a linear coefficient of 1, a factor of 2 makes it 0.5, and the
    // stored c1 becomes 2e12. The constant coefficient above is taken over unscaled.
    SetLinearCoefficient(linear / factor);
    SetQuadraticCoefficient(quadratic / factor);
}

// The inner part must come first, since Deserialize lets the inner object consume the start of the
// text and reads the compensation part from what is left.
void CalibrationConstantsFunctionalTOF1TemperatureCompensation::Serialize(std::string& text) const {
    m_inner->Serialize(text);
    AppendCompensationText(text, m_compensationMode, m_measTemp, m_correctionFactors, *this);
}

// The inner constants are replaced before the compensation part is read, so an exception from the
// second step leaves them already changed.
std::string CalibrationConstantsFunctionalTOF1TemperatureCompensation::Deserialize(std::string text) {
    const std::string rest = m_inner->Deserialize(std::move(text));
    return ReadCompensationText(rest,
                                "CalibrationConstantsFunctionalTOF1TemperatureCompensation::Deserialize",
                                m_compensationMode, m_measTemp, m_correctionFactors);
}

}  // namespace Constants
}  // namespace calibration
}  // namespace qorv
