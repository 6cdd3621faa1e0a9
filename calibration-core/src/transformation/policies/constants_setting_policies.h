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

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
