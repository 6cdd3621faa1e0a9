#pragma once
// Functional constants of the quadratic FTMS formula (icr modes 1, 3, 5 and 6).

#include <memory>

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_computation.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_ftms.h"

namespace qorv {
namespace calibration {

class ICalibrationConstantsFunctionalFTMS1356
    : public virtual ICalibrationConstantsFunctionalFTMS,
      public virtual ICalibrationConstantsFunctionalComputationQuadratic {
public:
    virtual double GetAlpha() const = 0;
    virtual void SetAlpha(const double& value) = 0;
    virtual double GetBeta() const = 0;
    virtual void SetBeta(const double& value) = 0;
    virtual double GetFreqHigh() const = 0;
    virtual void SetFreqHigh(const double& value) = 0;
    /// Stores the quadratic flag that GetQuadraticFlag answers.
    virtual void SetQuadraticFlag(bool flag) = 0;
};
using ICalibrationConstantsFunctionalFTMS1356Ptr = std::shared_ptr<ICalibrationConstantsFunctionalFTMS1356>;

}  // namespace calibration
}  // namespace qorv
