// The text operations of the serialization factory. The text form of calibrations is not read or
// written here yet; each operation says so instead of giving a wrong result.

#include <stdexcept>

#include "calibration-core/src/serialization/calibration_transformator_factory_serialization.h"

namespace qorv {
namespace calibration {
namespace Transformation {

void CalibrationTransformatorFactorySerialization::SerializeToString(ICalibrationTransformatorPtr,
                                                                     std::string&) const {
    throw std::logic_error(
        "CalibrationTransformatorFactorySerialization::SerializeToString: the calibration text form is not "
        "available yet");
}

ICalibrationTransformatorPtr CalibrationTransformatorFactorySerialization::DeserializeFromString(
    const std::string&) const {
    throw std::logic_error(
        "CalibrationTransformatorFactorySerialization::DeserializeFromString: the calibration text form is "
        "not available yet");
}

int CalibrationTransformatorFactorySerialization::GetStringVersionNumberOfStringPrefix(
    const std::string&) const {
    throw std::logic_error(
        "CalibrationTransformatorFactorySerialization::GetStringVersionNumberOfStringPrefix: the calibration "
        "text form is not available yet");
}

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
