#pragma once
// Functional constants of the Linear family: mass = c0 + c1 * raw.

#include <memory>

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional.h"

namespace qorv {
namespace calibration {

class ICalibrationConstantsFunctionalLinear : public virtual ICalibrationConstantsFunctional {
public:
    virtual double GetC0() const = 0;
    virtual void SetC0(const double& value) = 0;
    virtual double GetC1() const = 0;
    virtual void SetC1(const double& value) = 0;
};
using ICalibrationConstantsFunctionalLinearPtr = std::shared_ptr<ICalibrationConstantsFunctionalLinear>;

}  // namespace calibration
}  // namespace qorv
