// The text operations of the serialization factory: the calibration text form
// ("V3.0CCalibrator ...") written by each transformator and read back with this factory's
// transformator factory.

#include <memory>
#include <stdexcept>

#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_serialization_transformators.h"
#include "calibration-core/src/serialization/calibration_text_reader.h"
#include "calibration-core/src/serialization/calibration_transformator_factory_serialization.h"
#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace calibration {
namespace Transformation {

void CalibrationTransformatorFactorySerialization::SerializeToString(
    ICalibrationTransformatorPtr transformator, std::string& text) const {
    const auto serialization =
        std::dynamic_pointer_cast<ICalibrationSerializationTransformators>(transformator);
    if (!serialization) {
        QORV_THROW_WITH_TRACE(std::invalid_argument(
            "qorv::calibration::Transformation::CalibrationTransformatorFactorySerialization::"
            "SerializeToString("
            "ICalibrationTransformatorPtr transformer, std::string& str): transformer is not of type "
            "ICalibrationSerializationTransformators"));
    }
    // The transformator's own operation writes the whole text of itself, head included.
    serialization->SerializeToString(text);
}

ICalibrationTransformatorPtr CalibrationTransformatorFactorySerialization::DeserializeFromString(
    const std::string& text) const {
    return DeserializeCalibrationText(text, *m_transformatorFactory);
}

int CalibrationTransformatorFactorySerialization::GetStringVersionNumberOfStringPrefix(
    const std::string& text) const {
    return Transformation::GetStringVersionNumberOfStringPrefix(text);
}

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
