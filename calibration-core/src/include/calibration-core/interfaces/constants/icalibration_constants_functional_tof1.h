/*
 * Joins read and write access to three constants with the quadratic computation interface, so one
 * object offers both.
 */
#pragma once
// Functional constants of the time-of-flight family: c0, c1, c2 of the flight-time formula.

#include <memory>

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_computation.h"

namespace qorv {
namespace calibration {

// Virtual bases leave an implementation that inherits them along several paths with a single
// subobject of each.
class ICalibrationConstantsFunctionalTOF1
    : public virtual ICalibrationConstantsFunctional,
      public virtual ICalibrationConstantsFunctionalComputationQuadratic {
public:
    virtual double GetC0() const = 0;
    virtual void SetC0(const double& value) = 0;
    // The formula's linear coefficient is 1e12 / c1, not c1 itself: c1 = 4e6 gives 250000.
    virtual double GetC1() const = 0;
    virtual void SetC1(const double& value) = 0;
    virtual double GetC2() const = 0;
    virtual void SetC2(const double& value) = 0;
};
using ICalibrationConstantsFunctionalTOF1Ptr = std::shared_ptr<ICalibrationConstantsFunctionalTOF1>;

}  // namespace calibration
}  // namespace qorv
