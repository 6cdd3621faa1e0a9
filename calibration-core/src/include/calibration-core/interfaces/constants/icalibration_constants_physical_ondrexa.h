#pragma once
// Physical constants of the Ondrexa family: a raw-mass axis sampled at a fixed rate.

#include <memory>

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_physical.h"

namespace qorv {
namespace calibration {

class ICalibrationConstantsPhysicalOndrexa : public virtual ICalibrationConstantsPhysical {
public:
    /// Raw mass of index 0 multiplied by the measurements per raw mass.
    virtual double GetBeginRawMass() const = 0;
    virtual void SetBeginRawMass(const double& value) = 0;
    virtual double GetMeasurementsPerRawMass() const = 0;
    virtual void SetMeasurementsPerRawMass(const double& value) = 0;
};
using ICalibrationConstantsPhysicalOndrexaPtr = std::shared_ptr<ICalibrationConstantsPhysicalOndrexa>;

}  // namespace calibration
}  // namespace qorv
