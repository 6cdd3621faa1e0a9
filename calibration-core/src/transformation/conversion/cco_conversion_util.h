#pragma once
// Filling legacy calibration blocks from a transformator's constants.

#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator.h"
#include "calibration-core/src/legacycalibration/serialization/legacy_calibration_blocks.h"

namespace qorv {
namespace calibration {
namespace CCOConversionUtil {

/// c0 and c1 of the Linear functional constants; other constants raise std::invalid_argument.
void MapCCO2KVF(nrxlegacy::CALIBRATION::LINEARCalibrationBlock& constantsKVF,
                ICalibrationTransformatorConstPtr transformer);

}  // namespace CCOConversionUtil
}  // namespace calibration
}  // namespace qorv
