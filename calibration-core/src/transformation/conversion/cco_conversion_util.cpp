#include "calibration-core/src/transformation/conversion/cco_conversion_util.h"

#include <memory>
#include <stdexcept>

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_linear.h"
#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace calibration {
namespace CCOConversionUtil {

void MapCCO2KVF(nrxlegacy::CALIBRATION::LINEARCalibrationBlock& constantsKVF,
                ICalibrationTransformatorConstPtr transformer) {
    const auto linear = transformer ? std::dynamic_pointer_cast<ICalibrationConstantsFunctionalLinear>(
                                          transformer->GetFunctionalConstants())
                                    : nullptr;
    if (!linear) {
        QORV_THROW_WITH_TRACE(std::invalid_argument(
            "qorv::calibration::CCOConversionUtil::MapCCO2KVF(LINEARCalibrationBlock& constantsKVF, "
            "ICalibrationTransformatorConstPtr transformer): transformer->GetFunctionalConstants() is not a "
            "linear "
            "transformator"));
    }
    constantsKVF.c0 = linear->GetC0();
    constantsKVF.c1 = linear->GetC1();
}

}  // namespace CCOConversionUtil
}  // namespace calibration
}  // namespace qorv
