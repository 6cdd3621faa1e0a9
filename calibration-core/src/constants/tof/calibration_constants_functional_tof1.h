#pragma once
// Functional constants of the time-of-flight family: c0, c1, c2 of the flight-time formula and a
// calibration mode. The formula's linear coefficient is 1e12 / c1.

#include <string>

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_tof1.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_serialization_constants.h"

namespace qorv {
namespace calibration {
namespace Constants {

class CalibrationConstantsFunctionalTOF1 : public virtual ICalibrationConstantsFunctionalTOF1,
                                           public virtual ICalibrationSerializationConstants,
                                           public virtual ICalibrationDeserializationConstants {
public:
    /// c0 = 0, c1 = 1e12 (a linear coefficient of 1), c2 = 0, mode -1.
    CalibrationConstantsFunctionalTOF1();
    /// Mode -1.
    CalibrationConstantsFunctionalTOF1(double c0, double c1, double c2);
    CalibrationConstantsFunctionalTOF1(double c0, double c1, double c2, int calibMode);
    CalibrationConstantsFunctionalTOF1(const CalibrationConstantsFunctionalTOF1&) = default;

    ICloneablePtr Clone() const override;

    double GetC0() const override;
    void SetC0(const double& value) override;
    double GetC1() const override;
    void SetC1(const double& value) override;
    double GetC2() const override;
    void SetC2(const double& value) override;

    int GetCalibMode() const override;
    void SetCalibMode(const int& mode) override;
    /// Compares c0, c1, c2 with the tolerance, then the mode exactly, through the TOF1 interface.
    bool IsEqual(ICalibrationConstantsFunctionalPtr other) const override;
    CalibrationStrategy GetCalibrationStrategy() const override;
    /// No effect.
    void AssimilateIndexOffset(double indexOffset) override;
    std::string ToString() const override;

    /// c0.
    double GetConstantCoefficient() const override;
    void SetConstantCoefficient(const double& value) override;
    /// 1e12 / c1; setting v stores c1 = 1e12 / v.
    double GetLinearCoefficient() const override;
    void SetLinearCoefficient(const double& value) override;
    /// c2.
    double GetQuadraticCoefficient() const override;
    void SetQuadraticCoefficient(const double& value) override;
    /// false.
    bool GetQuadraticFlag() const override;
    /// 1e12 / (c1 * c1).
    double GetSquaredCoefficient() const override;

    /// Appends c0, c1, c2 and the mode.
    void Serialize(std::string& text) const override;
    /// Reads c0, c1, c2 and the mode (a real truncated toward zero).
    std::string Deserialize(std::string text) override;

private:
    double m_c0;
    double m_c1;
    double m_c2;
    int m_calibMode;
};

}  // namespace Constants
}  // namespace calibration
}  // namespace qorv
