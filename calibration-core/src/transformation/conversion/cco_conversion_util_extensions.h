#pragma once
// Filling the temperature-correction blocks that follow a temperature-compensated TOF calibration
// inside a blob.

#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator.h"
#include "calibration-core/src/legacycalibration/serialization/calib_extension_blocks.h"

namespace qorv {
namespace calibration {
namespace CCOConversionUtil {

/// The compensation mode and the temperature list of the transformator's temperature-compensated
/// functional constants; other constants raise std::invalid_argument.
void MapCCO2KVF(nrxlegacy::CALIBRATION::TofTempCorrCalibrationExtensionBlock& constantsKVF,
                ICalibrationTransformatorConstPtr transformer);
/// The flag byte (1 for compensation modes 1 and 3), the compensation mode, the temperature list
/// and the correction-factor list; other constants raise std::invalid_argument.
void MapCCO2KVF(nrxlegacy::CALIBRATION::TofTempCorrCalibrationRefExtensionBlock& constantsKVF,
                ICalibrationTransformatorConstPtr transformer);

}  // namespace CCOConversionUtil
}  // namespace calibration
}  // namespace qorv
