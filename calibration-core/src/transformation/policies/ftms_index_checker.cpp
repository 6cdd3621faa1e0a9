/*
 * Reads the point count that bounds the FTMS index clamp; both checks precede the single
 * assignment, so a refused update keeps the previous bound.
 */
#include "calibration-core/src/transformation/policies/ftms_index_checker.h"

#include <memory>
#include <stdexcept>
#include <string>

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_physical_ftms.h"
#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace calibration {
namespace Transformation {

void FTMSIndexChecker::UpdatePhysicalConstants(const ICalibrationConstantsPhysicalPtr& constants) {
    // An empty pointer also casts to an empty result, so it is refused like constants of another
    // type.
    const auto ftms = std::dynamic_pointer_cast<ICalibrationConstantsPhysicalFTMS>(constants);
    if (!ftms) {
        QORV_THROW_WITH_TRACE(std::logic_error(
            "qorv::calibration::Transformation::FTMSIndexChecker::UpdatePhysicalConstants("
            "ICalibrationConstantsPhysicalPtr physConsts): This function can only be used with "
            "ICalibrationConstantsPhysicalFTMSPtr objects."));
    }
    const int size = ftms->GetSize();
    // With N = 0, Clamp would turn index 3 into -1 and then 0, and ClampInteger would turn that 0
    // back into -1.
    if (size < 2) {
        QORV_THROW_WITH_TRACE(std::invalid_argument(
            "qorv::calibration::Transformation::FTMSIndexChecker::UpdatePhysicalConstants: the FTMS "
            "physical constants need at least two points, got " +
            std::to_string(size) + "."));
    }
    // Kept as a double because Clamp compares it with fractional indices and its initial value is
    // infinity.
    m_size = static_cast<double>(size);
}

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
