/*
 * Two interfaces share the same accessors but stay distinct types, so ICalibrationUtilities can
 * look for the raw layer and the index layer of a decorator chain separately.
 */
#pragma once
// Decorators that keep one quantity of the wrapped transformator inside a closed interval: raw
// values (flight times, frequencies) or indices. The bounds are plain doubles in any order.

#include <memory>

#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_decorator.h"

namespace qorv {
namespace calibration {

// Does not derive from ICalibrationTransformator, so a pointer to this interface needs a dynamic
// cast before it can convert anything.
class ICalibrationTransformatorRawBoundsChecker : public virtual ICalibrationTransformatorDecorator {
public:
    virtual double GetLowerBound() const = 0;
    // The bounds change one at a time: going from 10..20 to 30..40, this call leaves 30 and 20
    // until SetUpperBound follows, so a lower bound above the upper one must be accepted.
    virtual void SetLowerBound(const double& bound) = 0;
    virtual double GetUpperBound() const = 0;
    virtual void SetUpperBound(const double& bound) = 0;

protected:
    ICalibrationTransformatorRawBoundsChecker() = default;
    ICalibrationTransformatorRawBoundsChecker(const ICalibrationTransformatorRawBoundsChecker&) = default;
    ICalibrationTransformatorRawBoundsChecker& operator=(const ICalibrationTransformatorRawBoundsChecker&) =
        default;
};
using ICalibrationTransformatorRawBoundsCheckerPtr =
    std::shared_ptr<ICalibrationTransformatorRawBoundsChecker>;

class ICalibrationTransformatorIndexBoundsChecker : public virtual ICalibrationTransformatorDecorator {
public:
    virtual double GetLowerBound() const = 0;
    // A bound may be fractional; the int form of ICalibrationUtilities::GetIndexBounds truncates
    // it, so 99.7 reads back as 99.
    virtual void SetLowerBound(const double& bound) = 0;
    virtual double GetUpperBound() const = 0;
    virtual void SetUpperBound(const double& bound) = 0;

protected:
    ICalibrationTransformatorIndexBoundsChecker() = default;
    ICalibrationTransformatorIndexBoundsChecker(const ICalibrationTransformatorIndexBoundsChecker&) = default;
    ICalibrationTransformatorIndexBoundsChecker& operator=(
        const ICalibrationTransformatorIndexBoundsChecker&) = default;
};
using ICalibrationTransformatorIndexBoundsCheckerPtr =
    std::shared_ptr<ICalibrationTransformatorIndexBoundsChecker>;

}  // namespace calibration
}  // namespace qorv
