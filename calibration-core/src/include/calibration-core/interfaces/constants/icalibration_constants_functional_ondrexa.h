/*
 * Declares the abstract access to the three Ondrexa coefficients, joined with the role-based
 * quadratic interface so that one object serves both callers that know the family and formula code
 * that does not.
 */
#pragma once
// Functional constants of the Ondrexa (ion trap) family: c0, c1, c2.

#include <memory>

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_computation.h"

namespace qorv {
namespace calibration {

// Both bases inherit ICloneable virtually, so an implementation holds a single ICloneable part.
class ICalibrationConstantsFunctionalOndrexa
    : public virtual ICalibrationConstantsFunctional,
      public virtual ICalibrationConstantsFunctionalComputationQuadratic {
public:
    virtual double GetC0() const = 0;
    virtual void SetC0(const double& value) = 0;
    virtual double GetC1() const = 0;
    virtual void SetC1(const double& value) = 0;
    virtual double GetC2() const = 0;
    virtual void SetC2(const double& value) = 0;
};
using ICalibrationConstantsFunctionalOndrexaPtr = std::shared_ptr<ICalibrationConstantsFunctionalOndrexa>;

}  // namespace calibration
}  // namespace qorv
