// Reading a calibration blob.

#include <stdexcept>

#include "calibration-core/src/serialization/calibration_transformator_factory_serialization.h"

namespace qorv {
namespace calibration {
namespace Transformation {

ICalibrationTransformatorPtr CalibrationTransformatorFactorySerialization::DeserializeFromBlob(
    const std::vector<unsigned char>&) const {
    throw std::logic_error(
        "CalibrationTransformatorFactorySerialization::DeserializeFromBlob: the blob reader is not available "
        "yet");
}

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
