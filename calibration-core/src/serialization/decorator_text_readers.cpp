#include "calibration-core/src/serialization/decorator_text_readers.h"

#include <stdexcept>

#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace calibration {
namespace Transformation {

ICalibrationTransformatorPtr DeserializeFromStringPSD(std::istringstream& /*in*/,
                                                      const ICalibrationTransformatorFactory& /*factory*/) {
    QORV_THROW_WITH_TRACE(std::logic_error("DeserializeFromStringPSD: the PSD text form not available yet"));
}

ICalibrationTransformatorPtr DeserializeFromStringVorm(std::istringstream& /*in*/,
                                                       const ICalibrationTransformatorFactory& /*factory*/) {
    QORV_THROW_WITH_TRACE(
        std::logic_error("DeserializeFromStringVorm: the Vorm text form not available yet"));
}

ICalibrationTransformatorPtr DeserializeFromStringVorm2(std::istringstream& /*in*/,
                                                        const ICalibrationTransformatorFactory& /*factory*/) {
    QORV_THROW_WITH_TRACE(
        std::logic_error("DeserializeFromStringVorm2: the Vorm2 text form not available yet"));
}

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
