#pragma once
// Filling legacy calibration blocks from a transformator's constants.

#include <vector>

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_physical.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_ftms.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_hpc.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_psd.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_vorm.h"
#include "calibration-core/src/legacycalibration/serialization/legacy_calibration_blocks.h"

namespace qorv {
namespace calibration {
namespace CCOConversionUtil {

/// c0 and c1 of the Linear functional constants; other constants raise std::invalid_argument.
void MapCCO2KVF(nrxlegacy::CALIBRATION::LINEARCalibrationBlock& constantsKVF,
                ICalibrationTransformatorConstPtr transformer);

/// c0, c1, c2 of the Ondrexa functional constants, begin raw mass and measurements per raw mass of
/// the Ondrexa physical constants; other constants raise std::invalid_argument.
void MapCCO2KVF(nrxlegacy::CALIBRATION::ION_TRAP_CAL_PARAM& constantsKVF,
                ICalibrationTransformatorConstPtr transformer);

/// The calibration mode and raw mode of the transformator, the coefficients of its FTMS04 (modes 0
/// and 4) or FTMS1356 (modes 1 and 5) functional constants and the axis of its FTMS physical
/// constants. A mode outside 0..6 or constants of another kind raise std::invalid_argument; modes 2,
/// 3 and 6, which no reader accepts, std::runtime_error.
void MapCCO2KVF(nrxlegacy::CALIBRATION::FTMSCalibrationBlock& constantsKVF,
                ICalibrationTransformatorFTMSConstPtr transformer);

// The TOF and TOF2 blocks: delay and time base from the TOF physical constants, the coefficients
// from the TOF1 or TOF2 functional constants, the key from the measurement-mode info (polarity,
// acquisition, MS/MS level, scan), the compensation-mode code 1 for modes 1 and 3, 0 for mode 2,
// 255 otherwise. Constants of another kind, a missing key, or a compensated reference without
// temperatures or correction factors raise std::invalid_argument.
void MapCCO2KVF(nrxlegacy::CALIBRATION::TOF_CAL_PARAM& constantsKVF,
                ICalibrationTransformatorConstPtr transformer);
void MapCCO2KVF(nrxlegacy::CALIBRATION::TOFCalibrationRefBlock& constantsKVF,
                ICalibrationTransformatorConstPtr transformer);
void MapCCO2KVF(nrxlegacy::CALIBRATION::TOFCORRCalibrationBlock& constantsKVF,
                ICalibrationTransformatorConstPtr transformer);
void MapCCO2KVF(nrxlegacy::CALIBRATION::TOFCORRCalibrationRefBlock& constantsKVF,
                ICalibrationTransformatorConstPtr transformer);
void MapCCO2KVF(nrxlegacy::CALIBRATION::TOF2CalibrationBlock& constantsKVF,
                ICalibrationTransformatorConstPtr transformer);
void MapCCO2KVF(nrxlegacy::CALIBRATION::TOF2CalibrationRefBlock& constantsKVF,
                ICalibrationTransformatorConstPtr transformer);
/// The temperature list goes in whole (the type 10 block stores the mode itself, not its code).
void MapCCO2KVF(nrxlegacy::CALIBRATION::Tof2TempCorrCalibrationBlock& constantsKVF,
                ICalibrationTransformatorConstPtr transformer);
void MapCCO2KVF(nrxlegacy::CALIBRATION::Tof2TempCorrCalibrationRefBlock& constantsKVF,
                ICalibrationTransformatorConstPtr transformer);

/// c0, c2, the mass range and the coefficients of the HPC transformator's polynomial and its use
/// flag. More coefficients than the block's u16 count can describe raise std::invalid_argument.
void MapCCO2KVF(nrxlegacy::CALIBRATION::HPCCalibrationBlock& constantsKVF,
                ICalibrationTransformatorHPCConstPtr transformer);

/// The Vorm block: the TOF part from the transformator's physical constants (c0 to c2 written as 0,
/// 1, 0), then the Vorm1 polynomial's values and Vorm coefficients. A transformator without TOF
/// physical constants or without a Vorm1 polynomial raises std::invalid_argument.
void MapCCO2KVF(nrxlegacy::CALIBRATION::VORMCalibrationBlock& constantsKVF,
                ICalibrationTransformatorVormConstPtr transformer);

/// The Vorm2 block: the TOF part from the transformator's physical constants (c0 to c2 written as 0,
/// 1, 0), the Vorm2 polynomial's values, the transformator's calibration mode, the global and
/// prototype records and the VC0 values. A transformator without TOF physical constants or without
/// a Vorm2 polynomial, or a list too long for the block's counts, raises std::invalid_argument.
void MapCCO2KVF(nrxlegacy::CALIBRATION::VORM2CalibrationBlock& constantsKVF,
                ICalibrationTransformatorVormConstPtr transformer);
/// The TOF part from the PSD transformator's constants, and from its fast PSD polynomial the SPC
/// and OCP lists, URefFull, USegment, parent and calibration mass, minArg and maxArg (truncated
/// toward zero; NaN or beyond the 32-bit range gives -2147483648) and mode 2; the first list stays
/// empty. The classic mode 1, any other mode than 2, or a list too long for the block raise
/// std::invalid_argument.
void MapCCO2KVF(nrxlegacy::CALIBRATION::PSDCalibrationBlock& constantsKVF,
                ICalibrationTransformatorPSDConstPtr transformer);

/// The TOF part of a block from bare TOF physical constants: c0 = 0, c1 = 1, c2 = 0.
void MapTOFPhysicalConstants2KVF(ICalibrationConstantsPhysicalPtr physical,
                                 nrxlegacy::CALIBRATION::TOF_CAL_PARAM& constantsKVF);

/// Appends the TOF block that the transformator's key and compensation call for (types 1 to 4).
void SerializeTOFToBlob(ICalibrationTransformatorConstPtr transformer, std::vector<unsigned char>& blob);
/// Appends the TOF2 block that the transformator's key and compensation call for (types 9 to 12).
void SerializeTOF2ToBlob(ICalibrationTransformatorConstPtr transformer, std::vector<unsigned char>& blob);

}  // namespace CCOConversionUtil
}  // namespace calibration
}  // namespace qorv
