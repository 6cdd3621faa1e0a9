#pragma once
// Functional constants of the second time-of-flight family: c0, c1, c2 as in TOF1 (the formula's
// linear coefficient is 1e12 / c1), a third-order coefficient c3, a mass shift c4 and a calibration
// mode. The temperature-compensated TOF2 constants derive from this class.

#include <string>

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_tof2.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_serialization_constants.h"

namespace qorv {
namespace calibration {
namespace Constants {

class CalibrationConstantsFunctionalTOF2 : public virtual ICalibrationConstantsFunctionalTOF2,
                                           public virtual ICalibrationSerializationConstants,
                                           public virtual ICalibrationDeserializationConstants {
public:
    /// c0 = 0, c1 = 1e12 (a linear coefficient of 1), c2 = c3 = c4 = 0, mode -1.
    CalibrationConstantsFunctionalTOF2();
    /// Mode -1.
    CalibrationConstantsFunctionalTOF2(double c0, double c1, double c2, double c3, double c4);
    CalibrationConstantsFunctionalTOF2(const CalibrationConstantsFunctionalTOF2&) = default;

    ICloneablePtr Clone() const override;

    double GetC0() const override;
    void SetC0(const double& value) override;
    double GetC1() const override;
    void SetC1(const double& value) override;
    double GetC2() const override;
    void SetC2(const double& value) override;
    double GetC3() const override;
    void SetC3(const double& value) override;
    /// c4, the mass shift.
    double GetShift() const override;
    void SetShift(const double& value) override;

    int GetCalibMode() const override;
    void SetCalibMode(const int& mode) override;
    /// Compares c0 to c3 and the shift with the tolerance, then the mode exactly, through the TOF2
    /// interface.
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
    /// c3.
    double GetCubicCoefficient() const override;
    void SetCubicCoefficient(const double& value) override;

    /// Appends c0, c1, c2, c3, c4 and the mode.
    void Serialize(std::string& text) const override;
    /// Reads c0 to c3, c4 and the mode (a real truncated toward zero).
    std::string Deserialize(std::string text) override;

private:
    double m_c0 = 0.0;
    double m_c1 = 1.0e12;
    double m_c2 = 0.0;
    double m_c3 = 0.0;
    double m_c4 = 0.0;
    int m_calibMode = -1;
};

}  // namespace Constants
}  // namespace calibration
}  // namespace qorv
