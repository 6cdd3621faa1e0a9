/*
 * Implements TOF2 constants that also carry measured temperatures, correction factors and a
 * compensation mode. Values come in through a constructor, the setters or Deserialize, and
 * AdaptToReference then replaces the coefficients with those of a reference calibration, rescaled
 * for the temperature difference. Measured temperatures must be present before that call. The mode
 * records how far this has gone: storing temperatures resets it, adapting moves it on. Equality,
 * printing and the text form each handle the TOF2 part through the base class first and then add
 * the compensation part.
 */
#include "calibration-core/src/constants/tof2/calibration_constants_functional_tof2_temperature_compensation.h"

#include <memory>
#include <stdexcept>
#include <utility>

#include "calibration-core/src/constants/constants_text.h"
#include "calibration-core/src/constants/temperature_compensation_text.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_tof1.h"
#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace calibration {
namespace Constants {

CalibrationConstantsFunctionalTOF2TemperatureCompensation::
    CalibrationConstantsFunctionalTOF2TemperatureCompensation() = default;

// Copies both vectors without comparing their lengths, and takes the mode unchecked.
CalibrationConstantsFunctionalTOF2TemperatureCompensation::
    CalibrationConstantsFunctionalTOF2TemperatureCompensation(double c0, double c1, double c2, double c3,
                                                              double c4,
                                                              const std::vector<double>& temperatures,
                                                              const std::vector<double>& correctionFactors,
                                                              int compensationMode)
    : CalibrationConstantsFunctionalTOF2(c0, c1, c2, c3, c4),
      m_measTemp(temperatures),
      m_correctionFactors(correctionFactors),
      m_compensationMode(compensationMode) {}

CalibrationConstantsFunctionalTOF2TemperatureCompensation::
    CalibrationConstantsFunctionalTOF2TemperatureCompensation(double c0, double c1, double c2, double c3,
                                                              double c4,
                                                              const std::vector<double>& temperatures,
                                                              int compensationMode)
    : CalibrationConstantsFunctionalTOF2TemperatureCompensation(c0, c1, c2, c3, c4, temperatures,
                                                                std::vector<double>(), compensationMode) {}

// The copy constructor duplicates the vectors too, so later changes to the clone leave this object
// alone.
ICloneablePtr CalibrationConstantsFunctionalTOF2TemperatureCompensation::Clone() const {
    return std::make_shared<CalibrationConstantsFunctionalTOF2TemperatureCompensation>(*this);
}

// A null pointer fails the cast just as a foreign type does, so both give false. A NaN in either
// vector makes the result false even when an object is compared with itself.
bool CalibrationConstantsFunctionalTOF2TemperatureCompensation::IsEqual(
    ICalibrationConstantsFunctionalPtr other) const {
    const auto that =
        std::dynamic_pointer_cast<CalibrationConstantsFunctionalTOF2TemperatureCompensation>(other);
    if (!that) {
        return false;
    }
    return CalibrationConstantsFunctionalTOF2::IsEqual(other) &&
           m_compensationMode == that->m_compensationMode && m_measTemp == that->m_measTemp &&
           m_correctionFactors == that->m_correctionFactors;
}

// Returns 13 where the plain TOF2 family has 12, so the two can be told apart by number alone.
CalibrationStrategy CalibrationConstantsFunctionalTOF2TemperatureCompensation::GetCalibrationStrategy()
    const {
    return Strategy::TOF2TemperatureCompensation;
}

std::string CalibrationConstantsFunctionalTOF2TemperatureCompensation::ToString() const {
    return CalibrationConstantsFunctionalTOF2::ToString() +
           "\tCalibrationConstantsFunctionalTOF2TemperatureCompensation[ compensation mode = " +
           FormatInteger(m_compensationMode) + " temperatures: (" + PrintValueList(m_measTemp) +
           "), correction factors: (" + PrintValueList(m_correctionFactors) + ")] \n";
}

std::vector<double> CalibrationConstantsFunctionalTOF2TemperatureCompensation::GetTemperatures() const {
    return m_measTemp;
}

// New temperatures make an earlier adaptation stale, so the mode goes back to 2. The coefficients
// are not restored: they keep their rescaled values until AdaptToReference or a setter replaces
// them.
void CalibrationConstantsFunctionalTOF2TemperatureCompensation::SetTemperatures(
    const std::vector<double>& temperatures) {
    m_measTemp = temperatures;
    m_compensationMode = TEMPERATURE_COMPENSATION_TEMPERATURES_SET;
}

std::vector<double> CalibrationConstantsFunctionalTOF2TemperatureCompensation::GetCorrectionFactors() const {
    return m_correctionFactors;
}

void CalibrationConstantsFunctionalTOF2TemperatureCompensation::SetCorrectionFactors(
    const std::vector<double>& factors) {
    m_correctionFactors = factors;
}

bool CalibrationConstantsFunctionalTOF2TemperatureCompensation::IsCompensated() const {
    return IsCompensatedMode(m_compensationMode);
}

int CalibrationConstantsFunctionalTOF2TemperatureCompensation::GetCompensationMode() const {
    return m_compensationMode;
}

// No range check: a value such as 7 is stored as it is and stays until SetTemperatures,
// AdaptToReference, Deserialize or another call here replaces it.
void CalibrationConstantsFunctionalTOF2TemperatureCompensation::SetCompensationMode(int mode) {
    m_compensationMode = mode;
}

void CalibrationConstantsFunctionalTOF2TemperatureCompensation::AdaptToReference(
    ICalibrationConstantsFunctionalTemperatureCompensationPtr referenceConstants,
    std::vector<double> referenceTemperatures, std::vector<double> temperatureFactors) {
    // Read before anything is stored: the reference may be this very object.
    double constant = 0.0;
    double linear = 0.0;
    double quadratic = 0.0;
    double cubic = 0.0;
    double shift = 0.0;
    // TOF2 is tried first so that a reference offering both interfaces keeps its cubic term and
    // shift.
    if (const auto tof2 =
            std::dynamic_pointer_cast<ICalibrationConstantsFunctionalTOF2>(referenceConstants)) {
        constant = tof2->GetConstantCoefficient();
        linear = tof2->GetLinearCoefficient();
        quadratic = tof2->GetQuadraticCoefficient();
        cubic = tof2->GetCubicCoefficient();
        shift = tof2->GetShift();
    } else if (const auto tof1 =
                   std::dynamic_pointer_cast<ICalibrationConstantsFunctionalTOF1>(referenceConstants)) {
        // The cubic term and the shift stay at 0.0 here, and the setters below still write them,
        // so values this object held before are cleared.
        constant = tof1->GetConstantCoefficient();
        linear = tof1->GetLinearCoefficient();
        quadratic = tof1->GetQuadraticCoefficient();
    } else {
        // A null reference also ends here, since both casts yield null. Nothing in this object has
        // changed yet.
        QORV_THROW_WITH_TRACE(std::invalid_argument(
            "qorv::calibration::Transformation::CalibrationConstantsFunctionalTOF2TemperatureCompensation::"
            "AdaptToReference:  is not of type ICalibrationConstantsFunctionalTOF1"));
    }

    const std::size_t count = m_measTemp.size();
    if (count == 0) {
        QORV_THROW_WITH_TRACE(
            std::runtime_error("CalibrationConstantsFunctionalTOF2TemperatureCompensation::AdaptToReference: "
                               "Temperature vector is "
                               "empty."));
    }
    // Zero is ruled out above, so anything other than 1 means several temperatures: a count of 1
    // gives mode 1, a count of 4 gives mode 3.
    m_compensationMode = count == 1 ? TEMPERATURE_COMPENSATION_SINGLE : TEMPERATURE_COMPENSATION_MULTIPLE;
    if (referenceTemperatures.size() != count || temperatureFactors.size() != count) {
        QORV_THROW_WITH_TRACE(std::runtime_error(
            "CalibrationConstantsFunctionalTOF2TemperatureCompensation::AdaptToReference: Parameter vectors "
            "have "
            "inappropriate size: " +
            std::string(11, '\t') + " m_measTemp.size() = " +
            FormatInteger(static_cast<std::int64_t>(count)) + ", referenceTemperatures.size() = " +
            FormatInteger(static_cast<std::int64_t>(referenceTemperatures.size())) +
            ", temperatureFactors.size() = " +
            FormatInteger(static_cast<std::int64_t>(temperatureFactors.size()))));
    }

    // By the formula stated in the interface, one measured temperature of 25, a reference of 27
    // and a factor of 50 give 1 + (27 - 25) * 50 / 1e6 = 1.0001.
    const double factor = TemperatureRescalingFactor(m_measTemp, referenceTemperatures, temperatureFactors);
    SetConstantCoefficient(constant);
    // The divisions start from the reference's coefficients, not this object's, so repeating the
    // call with an unchanged separate reference does not compound the rescaling. The stored
    // correction factors are neither used nor updated.
    SetLinearCoefficient(linear / factor);
    SetQuadraticCoefficient(quadratic / factor);
    SetCubicCoefficient(cubic / factor);
    SetShift(shift);
}

// The order must match Deserialize, which lets the base class read its part first.
void CalibrationConstantsFunctionalTOF2TemperatureCompensation::Serialize(std::string& text) const {
    CalibrationConstantsFunctionalTOF2::Serialize(text);
    AppendCompensationText(text, m_compensationMode, m_measTemp, m_correctionFactors, *this);
}

std::string CalibrationConstantsFunctionalTOF2TemperatureCompensation::Deserialize(std::string text) {
    // The base class consumes the TOF2 values and hands back the remainder, where the compensation
    // part begins.
    const std::string rest = CalibrationConstantsFunctionalTOF2::Deserialize(std::move(text));
    return ReadCompensationText(rest,
                                "CalibrationConstantsFunctionalTOF2TemperatureCompensation::Deserialize",
                                m_compensationMode, m_measTemp, m_correctionFactors);
}

}  // namespace Constants
}  // namespace calibration
}  // namespace qorv
