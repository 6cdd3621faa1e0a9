#pragma once
// Temperature-compensated functional constants of the second time-of-flight family: TOF2 functional
// constants (c0 to c4 and the calibration mode) plus the measured temperatures, correction factors
// and a compensation mode.

#include <string>
#include <vector>

#include "calibration-core/src/constants/tof2/calibration_constants_functional_tof2.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_temperature_compensation.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_serialization_constants.h"

namespace qorv {
namespace calibration {
namespace Constants {

class CalibrationConstantsFunctionalTOF2TemperatureCompensation
    : public CalibrationConstantsFunctionalTOF2,
      public virtual ICalibrationConstantsFunctionalTemperatureCompensation,
      public virtual ICalibrationSerializationConstants,
      public virtual ICalibrationDeserializationConstants {
public:
    /// TOF2 defaults, no temperatures or correction factors, compensation mode 2.
    CalibrationConstantsFunctionalTOF2TemperatureCompensation();
    /// The TOF2 part as its five-value constructor builds it (mode -1); the vectors and the
    /// compensation mode are stored as given.
    CalibrationConstantsFunctionalTOF2TemperatureCompensation(double c0, double c1, double c2, double c3,
                                                              double c4,
                                                              const std::vector<double>& temperatures,
                                                              const std::vector<double>& correctionFactors,
                                                              int compensationMode);
    /// No correction factors.
    CalibrationConstantsFunctionalTOF2TemperatureCompensation(double c0, double c1, double c2, double c3,
                                                              double c4,
                                                              const std::vector<double>& temperatures,
                                                              int compensationMode);
    CalibrationConstantsFunctionalTOF2TemperatureCompensation(
        const CalibrationConstantsFunctionalTOF2TemperatureCompensation&) = default;

    ICloneablePtr Clone() const override;

    /// Only an object of this very class can be equal: the TOF2 values compared as the TOF2 class
    /// does, then the compensation mode, and the measured temperatures and correction factors
    /// element by element exactly.
    bool IsEqual(ICalibrationConstantsFunctionalPtr other) const override;
    /// 13.
    CalibrationStrategy GetCalibrationStrategy() const override;
    std::string ToString() const override;

    std::vector<double> GetTemperatures() const override;
    void SetTemperatures(const std::vector<double>& temperatures) override;
    std::vector<double> GetCorrectionFactors() const override;
    void SetCorrectionFactors(const std::vector<double>& factors) override;
    bool IsCompensated() const override;
    int GetCompensationMode() const override;
    void SetCompensationMode(int mode) override;
    /// The reference must offer the TOF2 interface (all five coefficients are taken) or the TOF1
    /// interface (c3 and the shift taken as 0); otherwise std::invalid_argument. This object must
    /// hold measured temperatures, and both vectors as many values as there are measured
    /// temperatures (std::runtime_error otherwise; the mode is then already set). The constant
    /// coefficient and the shift are taken as they are, the linear, quadratic and cubic
    /// coefficients divided by the rescaling factor.
    void AdaptToReference(ICalibrationConstantsFunctionalTemperatureCompensationPtr referenceConstants,
                          std::vector<double> referenceTemperatures,
                          std::vector<double> temperatureFactors) override;

    /// The TOF2 text, then the compensation part.
    void Serialize(std::string& text) const override;
    /// Reads the TOF2 values, the compensation mode and the vectors; returns the rest of the line,
    /// which still holds the coefficients and the compensated flag written after the vectors.
    std::string Deserialize(std::string text) override;

private:
    std::vector<double> m_measTemp;
    std::vector<double> m_correctionFactors;
    int m_compensationMode = TEMPERATURE_COMPENSATION_TEMPERATURES_SET;
};

}  // namespace Constants
}  // namespace calibration
}  // namespace qorv
