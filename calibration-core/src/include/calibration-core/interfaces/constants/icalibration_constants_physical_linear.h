#pragma once
// The linear raw axis raw = a0 + a1 * index that the raw-index policies read.

#include <memory>

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_physical.h"

namespace qorv {
namespace calibration {

class ICalibrationConstantsPhysicalLinear : public virtual ICalibrationConstantsPhysical {
public:
    /// Raw value of index 0.
    virtual double GetA0() const = 0;
    /// Raw step per index.
    virtual double GetA1() const = 0;
};
using ICalibrationConstantsPhysicalLinearPtr = std::shared_ptr<ICalibrationConstantsPhysicalLinear>;

}  // namespace calibration
}  // namespace qorv
