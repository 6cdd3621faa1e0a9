#pragma once
// Physical constants of the Linear family: the raw axis raw = a0 + a1 * index.
//
// a1 is always 1 and a0 changes only through AdjustPhysicalConstants and AssimilateIndexOffset; the
// text form carries neither value.

#include <string>

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_physical_linear.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_serialization_constants.h"

namespace qorv {
namespace calibration {
namespace Constants {

class CalibrationConstantsPhysicalLinear : public virtual ICalibrationConstantsPhysicalLinear,
                                           public virtual ICalibrationSerializationConstants,
                                           public virtual ICalibrationDeserializationConstants {
public:
    /// a0 = 0, a1 = 1.
    CalibrationConstantsPhysicalLinear() = default;
    CalibrationConstantsPhysicalLinear(const CalibrationConstantsPhysicalLinear&) = default;

    ICloneablePtr Clone() const override;

    double GetA0() const override;
    double GetA1() const override;

    /// Compares a0 and a1 with the tolerance through the linear physical interface, so any physical
    /// constants offering that interface can compare equal.
    bool IsEqual(ICalibrationConstantsPhysicalPtr other) const override;
    /// a0 = first, or 0 when first is negative; the second value is not used.
    void AdjustPhysicalConstants(double first, double second) override;
    /// a0 = a1 * indexOffset + a0.
    void AssimilateIndexOffset(double indexOffset) override;
    std::string ToString() const override;

    /// Appends nothing.
    void Serialize(std::string& text) const override;
    /// Reads nothing and returns its argument.
    std::string Deserialize(std::string text) override;

private:
    double m_a0 = 0.0;
    double m_a1 = 1.0;
};

}  // namespace Constants
}  // namespace calibration
}  // namespace qorv
