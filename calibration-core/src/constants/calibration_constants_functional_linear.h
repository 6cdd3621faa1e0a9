#pragma once
// Functional constants of the Linear family (mass = c0 + c1 * raw) and a calibration mode.

#include <string>

#include "calibration-core/src/constants/linear_functional_constants.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_linear.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_serialization_constants.h"

namespace qorv {
namespace calibration {
namespace Constants {

class CalibrationConstantsFunctionalLinear : public virtual ICalibrationConstantsFunctionalLinear,
                                             public virtual ICalibrationSerializationConstants,
                                             public virtual ICalibrationDeserializationConstants,
                                             public virtual LinearFunctionalConstants {
public:
    /// c0 = 0, c1 = 1 (the identity), mode -1.
    CalibrationConstantsFunctionalLinear();
    /// Mode -1.
    CalibrationConstantsFunctionalLinear(double c0, double c1);
    CalibrationConstantsFunctionalLinear(const CalibrationConstantsFunctionalLinear&) = default;

    ICloneablePtr Clone() const override;

    double GetC0() const override;
    void SetC0(const double& value) override;
    double GetC1() const override;
    void SetC1(const double& value) override;

    int GetCalibMode() const override;
    void SetCalibMode(const int& mode) override;
    /// Compares c0 and c1 with the tolerance, then the mode exactly, through the Linear interface.
    bool IsEqual(ICalibrationConstantsFunctionalPtr other) const override;
    CalibrationStrategy GetCalibrationStrategy() const override;
    /// No effect.
    void AssimilateIndexOffset(double indexOffset) override;
    std::string ToString() const override;

    /// Appends c0 and c1; the mode is not written.
    void Serialize(std::string& text) const override;
    /// Reads c0 and c1; the mode is not read.
    std::string Deserialize(std::string text) override;

private:
    int m_calibMode = -1;
};

}  // namespace Constants
}  // namespace calibration
}  // namespace qorv
