#pragma once
// Physical constants of the time-of-flight families: the flight-time axis.

#include <memory>

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_physical.h"

namespace qorv {
namespace calibration {

class ICalibrationConstantsPhysicalTOF : public virtual ICalibrationConstantsPhysical {
public:
    /// Flight time of the sample with index 0.
    virtual double GetTimeDelay() const = 0;
    virtual void SetTimeDelay(const double& value) = 0;
    /// Flight time between two neighbouring samples.
    virtual double GetTimeBase() const = 0;
    virtual void SetTimeBase(const double& value) = 0;
};
using ICalibrationConstantsPhysicalTOFPtr = std::shared_ptr<ICalibrationConstantsPhysicalTOF>;

}  // namespace calibration
}  // namespace qorv
