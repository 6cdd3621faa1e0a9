#pragma once
// Functional constants of the Ondrexa (ion trap) family: the linear or quadratic formula between raw
// mass and m/z (c0, c1, c2 in the quadratic holder) and a calibration mode.

#include <string>

#include "calibration-core/src/constants/quadratic_functional_constants.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_ondrexa.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_serialization_constants.h"

namespace qorv {
namespace calibration {
namespace Constants {

class CalibrationConstantsFunctionalOndrexa : public virtual ICalibrationConstantsFunctionalOndrexa,
                                              public virtual ICalibrationSerializationConstants,
                                              public virtual ICalibrationDeserializationConstants,
                                              public virtual QuadraticFunctionalConstants {
public:
    /// c0 = 0, c1 = 1, c2 = 0, flag true, mode -1.
    CalibrationConstantsFunctionalOndrexa();
    /// c2 = 0, flag true, mode -1.
    CalibrationConstantsFunctionalOndrexa(double c0, double c1);
    /// Flag true, mode -1.
    CalibrationConstantsFunctionalOndrexa(double c0, double c1, double c2);
    CalibrationConstantsFunctionalOndrexa(const CalibrationConstantsFunctionalOndrexa&) = default;

    ICloneablePtr Clone() const override;

    double GetC0() const override;
    void SetC0(const double& value) override;
    double GetC1() const override;
    void SetC1(const double& value) override;
    double GetC2() const override;
    void SetC2(const double& value) override;

    int GetCalibMode() const override;
    void SetCalibMode(const int& mode) override;
    /// Compares c0, c1, c2 exactly (no tolerance), then the mode, through the Ondrexa interface.
    bool IsEqual(ICalibrationConstantsFunctionalPtr other) const override;
    CalibrationStrategy GetCalibrationStrategy() const override;
    /// No effect.
    void AssimilateIndexOffset(double indexOffset) override;
    std::string ToString() const override;

    /// Appends c0, c1, c2; the mode is not written.
    void Serialize(std::string& text) const override;
    /// Reads c0, c1, c2; the mode is not read.
    std::string Deserialize(std::string text) override;

private:
    int m_calibMode = -1;
};

}  // namespace Constants
}  // namespace calibration
}  // namespace qorv
