/*
 * Copies the delay and interval of the linear axis out of the physical constants, so that the
 * inline index conversions in the header work on two plain numbers.
 */
#include "calibration-core/src/transformation/policies/raw_index_policies.h"

#include <memory>
#include <stdexcept>
#include <string>

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_physical_linear.h"
#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace calibration {
namespace Transformation {

void RILinear::UpdatePhysicalConstants(ICalibrationConstantsPhysicalPtr constants) {
    // An empty pointer gives an empty view as well and takes the same error path.
    const auto linear = std::dynamic_pointer_cast<ICalibrationConstantsPhysicalLinear>(constants);
    if (!linear) {
        QORV_THROW_WITH_TRACE(std::invalid_argument(
            "qorv::calibration::Transformation::RILinear::UpdatePhysicalConstants(const "
            "ICalibrationConstantsPhysicalPtr funConsts):\n" +
            std::string(13, '\t') + "funConsts is not of type ICalibrationConstantsPhysicalLinearPtr."));
    }
    // With A0 = 10 and A1 = 0.5, index 4 at offset 0 becomes 4 * 0.5 + 10 = 12, and (12 - 10) /
    // 0.5 leads back to 4.
    m_delay = linear->GetA0();
    m_interval = linear->GetA1();
}

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
