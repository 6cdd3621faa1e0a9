#pragma once
// Formula constants of a calibration: the coefficients that turn a raw value into m/z.

#include <memory>
#include <string>

#include "calibration-core/src/include/calibration-core/interfaces/constants/calibration_strategy.h"
#include "calibration-core/src/include/calibration-core/interfaces/icloneable.h"

namespace qorv {
namespace calibration {

class ICalibrationConstantsFunctional;
using ICalibrationConstantsFunctionalPtr = std::shared_ptr<ICalibrationConstantsFunctional>;

class ICalibrationConstantsFunctional : public virtual ICloneable {
public:
    /// Calibration mode; -1 when none was given.
    virtual int GetCalibMode() const = 0;
    virtual void SetCalibMode(const int& mode) = 0;
    /// Compares `other` through this object's family interface; false when it lacks that interface.
    virtual bool IsEqual(ICalibrationConstantsFunctionalPtr other) const = 0;
    virtual CalibrationStrategy GetCalibrationStrategy() const = 0;
    virtual void AssimilateIndexOffset(double indexOffset) = 0;
    /// Printed form: a tab, the class name, "[ ", the items, "] " and a newline.
    virtual std::string ToString() const = 0;
};

}  // namespace calibration
}  // namespace qorv
