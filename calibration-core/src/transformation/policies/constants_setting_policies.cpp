/*
 * Carries the FTMS raw mode and calibration mode from the functional constants over to the
 * physical ones, changing the physical object in place.
 */
#include "calibration-core/src/transformation/policies/constants_setting_policies.h"

#include <memory>
#include <stdexcept>

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_ftms.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_physical_ftms.h"
#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace calibration {
namespace Transformation {

void ConstantsSettingAdjustForFTMS::AdjustConstants(const ICalibrationConstantsFunctionalPtr& functional,
                                                    const ICalibrationConstantsPhysicalPtr& physical) const {
    // This must precede the casts: casting an empty pointer also yields an empty one, so a missing
    // set would raise the exception instead of being skipped.
    if (!physical || !functional) {
        return;
    }
    const auto ftmsFunctional = std::dynamic_pointer_cast<ICalibrationConstantsFunctionalFTMS>(functional);
    const auto ftmsPhysical = std::dynamic_pointer_cast<ICalibrationConstantsPhysicalFTMS>(physical);
    if (!ftmsFunctional || !ftmsPhysical) {
        QORV_THROW_WITH_TRACE(
            std::invalid_argument("qorv::calibration::Transformation::ConstantsSettingAdjustForFTMS::"
                                  "AdjustConstants: expected FTMS functional and physical constants."));
    }
    // Both casts have succeeded by now, so a set of the wrong type throws before either mode of
    // the physical constants is changed.
    ftmsPhysical->SetFtmsRawMode(ftmsFunctional->GetFtmsRawMode());
    ftmsPhysical->SetCalibMode(ftmsFunctional->GetCalibMode());
}

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
