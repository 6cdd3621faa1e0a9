#pragma once
// Constants-setting policies: a hook that runs whenever a template transformator stores new
// constants, before the formula caches are recomputed. It may change the constants through the
// pointers (they are the transformator's own clones) and must accept empty pointers.

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_physical.h"

namespace qorv {
namespace calibration {
namespace Transformation {

struct ConstantsSettingNoAction {
    void AdjustConstants(ICalibrationConstantsFunctionalPtr, ICalibrationConstantsPhysicalPtr) const {}
};

/// Carries the FTMS raw mode and the calibration mode of the functional constants into the
/// physical constants, whose axis depends on both. Nothing happens while either is empty;
/// constants that are not FTMS ones raise std::invalid_argument before anything changes.
struct ConstantsSettingAdjustForFTMS {
    void AdjustConstants(const ICalibrationConstantsFunctionalPtr& functional,
                         const ICalibrationConstantsPhysicalPtr& physical) const;
};

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
