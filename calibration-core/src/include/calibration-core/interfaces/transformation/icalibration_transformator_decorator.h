#pragma once
// A transformator that wraps another one and forwards to it (HPC, PSD, the raw and index bounds
// checkers). Decorators may be stacked; the calibration mode lives at the end of the chain.

#include <memory>

#include "calibration-core/src/include/calibration-core/interfaces/icloneable.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator.h"

namespace qorv {
namespace calibration {

class ICalibrationTransformatorDecorator;
using ICalibrationTransformatorDecoratorPtr = std::shared_ptr<ICalibrationTransformatorDecorator>;
using ICalibrationTransformatorDecoratorConstPtr = std::shared_ptr<const ICalibrationTransformatorDecorator>;

class ICalibrationTransformatorDecorator : public virtual ICloneable {
public:
    /// The wrapped transformator (each decorator says whether it hands out the held one or a clone).
    virtual ICalibrationTransformatorPtr GetDecoratedTransformator() const = 0;
    virtual void SetDecoratedTransformator(const ICalibrationTransformatorPtr& transformator) = 0;
    /// The calibration mode of the innermost transformator, reached through nested decorators.
    virtual int GetDecoratedCalibMode() const = 0;
    /// Sets the calibration mode of the innermost transformator, through nested decorators.
    virtual void SetDecoratedCalibMode(int mode) = 0;

protected:
    ICalibrationTransformatorDecorator() = default;
    ICalibrationTransformatorDecorator(const ICalibrationTransformatorDecorator&) = default;
    ICalibrationTransformatorDecorator& operator=(const ICalibrationTransformatorDecorator&) = default;
};

}  // namespace calibration
}  // namespace qorv
