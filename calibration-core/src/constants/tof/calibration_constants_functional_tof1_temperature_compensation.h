#pragma once
// Temperature-compensated functional constants of the time-of-flight family: a TOF1 functional
// constants object (c0, c1, c2 and the calibration mode, to which every TOF1 and computation
// operation is forwarded), the measured temperatures, correction factors and a compensation mode.

#include <memory>
#include <string>
#include <vector>

#include "calibration-core/src/constants/tof/calibration_constants_functional_tof1.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_temperature_compensation.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_tof1.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_serialization_constants.h"

namespace qorv {
namespace calibration {
namespace Constants {

class CalibrationConstantsFunctionalTOF1TemperatureCompensation
    : public virtual ICalibrationConstantsFunctionalTemperatureCompensation,
      public virtual ICalibrationConstantsFunctionalTOF1,
      public virtual ICalibrationSerializationConstants,
      public virtual ICalibrationDeserializationConstants {
public:
    /// The inner TOF1 constants get c0, c1, c2 and mode -1; the vectors and the compensation mode are
    /// stored as given.
    CalibrationConstantsFunctionalTOF1TemperatureCompensation(double c0, double c1, double c2,
                                                              const std::vector<double>& temperatures,
                                                              const std::vector<double>& correctionFactors,
                                                              int compensationMode);
    /// No correction factors.
    CalibrationConstantsFunctionalTOF1TemperatureCompensation(double c0, double c1, double c2,
                                                              const std::vector<double>& temperatures,
                                                              int compensationMode);
    /// Deep copy: the copy gets its own inner TOF1 constants.
    CalibrationConstantsFunctionalTOF1TemperatureCompensation(
        const CalibrationConstantsFunctionalTOF1TemperatureCompensation& other);
    /// Not assignable: a member-wise assignment would share the inner constants.
    CalibrationConstantsFunctionalTOF1TemperatureCompensation& operator=(
        const CalibrationConstantsFunctionalTOF1TemperatureCompensation&) = delete;

    ICloneablePtr Clone() const override;

    double GetC0() const override;
    void SetC0(const double& value) override;
    double GetC1() const override;
    void SetC1(const double& value) override;
    double GetC2() const override;
    void SetC2(const double& value) override;

    int GetCalibMode() const override;
    void SetCalibMode(const int& mode) override;
    /// `other` must offer the temperature-compensation interface, have the same compensation mode,
    /// compare equal to the inner TOF1 constants and have exactly the same measured temperatures.
    /// Correction factors are not compared.
    bool IsEqual(ICalibrationConstantsFunctionalPtr other) const override;
    /// 9.
    CalibrationStrategy GetCalibrationStrategy() const override;
    /// No effect.
    void AssimilateIndexOffset(double indexOffset) override;
    std::string ToString() const override;

    double GetConstantCoefficient() const override;
    void SetConstantCoefficient(const double& value) override;
    double GetLinearCoefficient() const override;
    void SetLinearCoefficient(const double& value) override;
    double GetQuadraticCoefficient() const override;
    void SetQuadraticCoefficient(const double& value) override;
    bool GetQuadraticFlag() const override;
    double GetSquaredCoefficient() const override;

    std::vector<double> GetTemperatures() const override;
    void SetTemperatures(const std::vector<double>& temperatures) override;
    std::vector<double> GetCorrectionFactors() const override;
    void SetCorrectionFactors(const std::vector<double>& factors) override;
    bool IsCompensated() const override;
    int GetCompensationMode() const override;
    void SetCompensationMode(int mode) override;
    /// The reference must offer the TOF1 interface (std::invalid_argument otherwise) and this object
    /// must hold measured temperatures (std::runtime_error otherwise). When both vectors have as many
    /// values as there are measured temperatures, c0 becomes the reference's constant coefficient
    /// and its linear and quadratic coefficients are divided by the rescaling factor; other lengths
    /// leave the coefficients as they are, without an error.
    void AdaptToReference(ICalibrationConstantsFunctionalTemperatureCompensationPtr referenceConstants,
                          std::vector<double> referenceTemperatures,
                          std::vector<double> temperatureFactors) override;

    /// The inner constants' text, then the compensation part.
    void Serialize(std::string& text) const override;
    /// Reads the inner constants, the compensation mode and the vectors; returns the rest of the line,
    /// which still holds the coefficients and the compensated flag written after the vectors.
    std::string Deserialize(std::string text) override;

private:
    /// Never empty; a copy clones it.
    std::shared_ptr<CalibrationConstantsFunctionalTOF1> m_inner;
    std::vector<double> m_measTemp;
    std::vector<double> m_correctionFactors;
    int m_compensationMode;
};

}  // namespace Constants
}  // namespace calibration
}  // namespace qorv
