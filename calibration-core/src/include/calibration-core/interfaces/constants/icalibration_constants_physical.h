#pragma once
// Acquisition-axis constants of a calibration: how the raw value follows the point index.

#include <memory>
#include <string>

#include "calibration-core/src/include/calibration-core/interfaces/icloneable.h"

namespace qorv {
namespace calibration {

class ICalibrationConstantsPhysical;
using ICalibrationConstantsPhysicalPtr = std::shared_ptr<ICalibrationConstantsPhysical>;

class ICalibrationConstantsPhysical : public virtual ICloneable {
public:
    /// Compares `other` through this object's family interface; false when it lacks that interface.
    virtual bool IsEqual(ICalibrationConstantsPhysicalPtr other) const = 0;
    /// Moves the raw value of index 0 to (about) `first`, in the way of the family.
    virtual void AdjustPhysicalConstants(double first, double second) = 0;
    /// Shifts the raw axis so that the old index `indexOffset` becomes index 0.
    virtual void AssimilateIndexOffset(double indexOffset) = 0;
    virtual std::string ToString() const = 0;
};

}  // namespace calibration
}  // namespace qorv
