#include "calibration-core/src/transformation/policies/raw_mass_policies.h"

#include <memory>
#include <stdexcept>
#include <string>

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_computation.h"
#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace calibration {
namespace Transformation {

void RMLinear<NoSquareRoot>::UpdateFunctionalConstants(ICalibrationConstantsFunctionalPtr constants) {
    const auto linear =
        std::dynamic_pointer_cast<ICalibrationConstantsFunctionalComputationLinear>(constants);
    if (!linear) {
        QORV_THROW_WITH_TRACE(std::invalid_argument(
            "qorv::calibration::Transformation::RMLinear::UpdateFunctionalConstants(const "
            "ICalibrationConstantsFunctionalPtr funConsts):\n" +
            std::string(13, '\t') +
            "funConsts is not of type ICalibrationConstantsFunctionalComputationLinear."));
    }
    m_c0 = linear->GetConstantCoefficient();
    m_c1 = linear->GetLinearCoefficient();
}

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
