#pragma once
// Physical constants of the time-of-flight families: the flight time of sample 0 (time delay) and
// the time between samples (time base).

#include <string>

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_physical_linear.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_physical_tof.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_serialization_constants.h"

namespace qorv {
namespace calibration {
namespace Constants {

class CalibrationConstantsPhysicalTOF : public virtual ICalibrationConstantsPhysicalTOF,
                                        public virtual ICalibrationConstantsPhysicalLinear,
                                        public virtual ICalibrationSerializationConstants,
                                        public virtual ICalibrationDeserializationConstants {
public:
    /// Time delay 0, time base 1.
    CalibrationConstantsPhysicalTOF() = default;
    CalibrationConstantsPhysicalTOF(double timeDelay, double timeBase);
    CalibrationConstantsPhysicalTOF(const CalibrationConstantsPhysicalTOF&) = default;

    ICloneablePtr Clone() const override;

    double GetTimeDelay() const override;
    void SetTimeDelay(const double& value) override;
    double GetTimeBase() const override;
    void SetTimeBase(const double& value) override;

    /// The time delay.
    double GetA0() const override;
    /// The time base.
    double GetA1() const override;

    /// Compares time delay, then time base, with the tolerance through the TOF physical interface.
    bool IsEqual(ICalibrationConstantsPhysicalPtr other) const override;
    /// Snaps the time delay onto the sampling grid next to the raw time `first`; the second value is
    /// not used and the time base is unchanged.
    void AdjustPhysicalConstants(double first, double second) override;
    /// time delay = time base * indexOffset + time delay.
    void AssimilateIndexOffset(double indexOffset) override;
    std::string ToString() const override;

    /// Appends time delay and time base.
    void Serialize(std::string& text) const override;
    /// Reads time delay and time base.
    std::string Deserialize(std::string text) override;

private:
    double m_timeDelay = 0.0;
    double m_timeBase = 1.0;
};

}  // namespace Constants
}  // namespace calibration
}  // namespace qorv
