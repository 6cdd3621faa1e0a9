#pragma once
// Conversions between legacy calibration blocks and transformators: `MapKVF2CCO` builds the
// transformator a block describes, `MapCCO2KVF` fills a block from a transformator's constants;
// and the small creation helpers that the blob and text readers use.

#include <cstdint>
#include <vector>

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_physical.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_polynomial_psd.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_polynomial_simple.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_polynomial_vorm1.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_polynomial_vorm2.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_bounds_checker.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_factory.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_ftms.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_hpc.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_psd.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_vorm.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/imeasurement_mode_info.h"
#include "calibration-core/src/legacycalibration/serialization/legacy_calibration_blocks.h"

namespace qorv {
namespace calibration {
namespace CCOConversionUtil {

// Blocks to transformators. Each builds the constants of the block's family from its fields and
// lets `transformerFactory` (or, where said, a new factory or a direct creator) build the
// transformator. Reference blocks also set their measurement-mode key on the result. Failures of
// the constants and of the factory pass through; nothing is caught.

/// Type 1: a TOF transformator from `transformerFactory`.
ICalibrationTransformatorPtr MapKVF2CCO(const nrxlegacy::CALIBRATION::TOF_CAL_PARAM& constantsKVF,
                                        ICalibrationTransformatorFactoryPtr transformerFactory);
/// Type 4: the same, with the block's key.
ICalibrationTransformatorPtr MapKVF2CCO(const nrxlegacy::CALIBRATION::TOFCalibrationRefBlock& constantsKVF,
                                        ICalibrationTransformatorFactoryPtr transformerFactory);
/// Type 3: a TOF transformator with temperature-compensated constants (one temperature; the mode
/// code 0 gives mode 2, 1 mode 1, anything else mode 0), from `transformerFactory`.
ICalibrationTransformatorPtr MapKVF2CCO(const nrxlegacy::CALIBRATION::TOFCORRCalibrationBlock& constantsKVF,
                                        ICalibrationTransformatorFactoryPtr transformerFactory);
/// Type 2: as type 3 with one correction factor too, from a new factory, then the key.
ICalibrationTransformatorPtr MapKVF2CCO(
    const nrxlegacy::CALIBRATION::TOFCORRCalibrationRefBlock& constantsKVF,
    ICalibrationTransformatorFactoryPtr transformerFactory);
/// Type 9: a TOF2 transformator from `transformerFactory`.
ICalibrationTransformatorPtr MapKVF2CCO(const nrxlegacy::CALIBRATION::TOF2CalibrationBlock& constantsKVF,
                                        ICalibrationTransformatorFactoryPtr transformerFactory);
/// Type 11: the same, with the block's key.
ICalibrationTransformatorPtr MapKVF2CCO(const nrxlegacy::CALIBRATION::TOF2CalibrationRefBlock& constantsKVF,
                                        ICalibrationTransformatorFactoryPtr transformerFactory);
/// Type 10: a TOF2 transformator with temperature-compensated constants, from a new factory. The
/// block stores the compensation mode itself; a value outside 0..3 raises std::runtime_error.
ICalibrationTransformatorPtr MapKVF2CCO(
    const nrxlegacy::CALIBRATION::Tof2TempCorrCalibrationBlock& constantsKVF,
    ICalibrationTransformatorFactoryPtr transformerFactory);
/// Type 12: temperatures and correction factors, the mode code as for type 3, from a new factory,
/// then the key.
ICalibrationTransformatorPtr MapKVF2CCO(
    const nrxlegacy::CALIBRATION::Tof2TempCorrCalibrationRefBlock& constantsKVF,
    ICalibrationTransformatorFactoryPtr transformerFactory);
/// Type 257: modes 0 and 4 build FTMS04 constants, 1 and 5 FTMS1356 constants with the flag of
/// byte 28; mode 2, 3 and 6 raise std::runtime_error, any other mode std::invalid_argument.
ICalibrationTransformatorPtr MapKVF2CCO(const nrxlegacy::CALIBRATION::FTMSCalibrationBlock& constantsKVF,
                                        ICalibrationTransformatorFactoryPtr transformerFactory);
/// Type 4097: an Ondrexa (ion trap) transformator from `transformerFactory`.
ICalibrationTransformatorPtr MapKVF2CCO(const nrxlegacy::CALIBRATION::ION_TRAP_CAL_PARAM& constantsKVF,
                                        ICalibrationTransformatorFactoryPtr transformerFactory);
/// Type 4098: a Linear transformator (the factory is not used).
ICalibrationTransformatorPtr MapKVF2CCO(const nrxlegacy::CALIBRATION::LINEARCalibrationBlock& constantsKVF,
                                        ICalibrationTransformatorFactoryPtr transformerFactory);
/// Type 7: a Vorm transformator over the TOF transformator of the first 40 bytes.
ICalibrationTransformatorPtr MapKVF2CCO(const nrxlegacy::CALIBRATION::VORMCalibrationBlock& constantsKVF,
                                        ICalibrationTransformatorFactoryPtr transformerFactory);
/// Type 8: a Vorm2 transformator over the TOF transformator of the first 40 bytes; the block's
/// calibration mode is not read.
ICalibrationTransformatorPtr MapKVF2CCO(const nrxlegacy::CALIBRATION::VORM2CalibrationBlock& constantsKVF,
                                        ICalibrationTransformatorFactoryPtr transformerFactory);
/// Type 6: a PSD transformator over the TOF transformator of the first 40 bytes. PSD mode 2 gives
/// the fast polynomial; mode 1 (classic) raises std::runtime_error; any other mode leaves the
/// polynomial empty and writes a warning line to the calibration console.
ICalibrationTransformatorPtr MapKVF2CCO(const nrxlegacy::CALIBRATION::PSDCalibrationBlock& constantsKVF,
                                        ICalibrationTransformatorFactoryPtr transformerFactory);
/// The HPC decorator of a blob's HPC block, over a placeholder (a default Linear transformator)
/// that the blob reader replaces with the main transformator.
ICalibrationTransformatorPtr MapKVF2CCO(const nrxlegacy::CALIBRATION::HPCCalibrationBlock& constantsKVF,
                                        ICalibrationTransformatorFactoryPtr transformerFactory);

/// The line written for a PSD block whose mode is neither classic nor fast.
constexpr const char* kUnknownPsdModeWarning = "warning: CCOConversionUtil::MapKVF2CCO: unknown psd mode.";

// Creation helpers.

ICalibrationPolynomialVorm1Ptr CreateCalibrationPolynomialVorm1();
ICalibrationPolynomialVorm2Ptr CreateCalibrationPolynomialVorm2();
ICalibrationPolynomialSimplePtr CreateCalibrationPolynomialSimple();
ICalibrationPolynomialSimplePtr CreateCalibrationPolynomialSimple(const std::vector<double>& coefficients,
                                                                  double parentMass, double argRangeMin,
                                                                  double argRangeMax);
/// SPC and OCP lists of different lengths raise std::invalid_argument.
ICalibrationPolynomialPSDFASTPtr CreateCalibrationPolynomialPSDFAST(
    const std::vector<double>& spcCoefficients, const std::vector<double>& ocpCoefficients, double uRefFull,
    double uSegment, double parentMass, double calibrationMass, double minArg, double maxArg);
ICalibrationTransformatorPtr CreateCalibrationTransformatorVorm1(ICalibrationPolynomialVorm1Ptr polynomial,
                                                                 ICalibrationTransformatorPtr transformator);
ICalibrationTransformatorPtr CreateCalibrationTransformatorVorm2(ICalibrationPolynomialVorm2Ptr polynomial,
                                                                 ICalibrationTransformatorPtr transformator);
ICalibrationTransformatorPtr CreateCalibrationTransformatorFTMS04(
    ICalibrationConstantsFunctionalPtr functional, ICalibrationConstantsPhysicalPtr physical);
ICalibrationTransformatorPtr CreateCalibrationTransformatorFTMS15(
    ICalibrationConstantsFunctionalPtr functional, ICalibrationConstantsPhysicalPtr physical);
/// The polynomial may be empty.
ICalibrationTransformatorPtr CreateCalibrationTransformatorPSD(ICalibrationPolynomialPSDPtr polynomial,
                                                               ICalibrationTransformatorPtr transformator);
ICalibrationTransformatorPtr CreateCalibrationTransformatorLinear(
    ICalibrationConstantsFunctionalPtr functional, ICalibrationConstantsPhysicalPtr physical);
/// A Linear transformator with default constants.
ICalibrationTransformatorPtr CreateCalibrationTransformatorLinear();
/// An index bounds checker with bounds 0 and no decorated transformator.
ICalibrationTransformatorIndexBoundsCheckerPtr CreateCalibrationTransformatorIndexBoundsChecker();
IMeasurementModeInfoPtr CreateMeasurementModeInfo(std::uint8_t acquisitionMode, std::uint8_t polarity,
                                                  std::uint8_t scanMode, std::uint8_t msmsLevel);
/// All four values 0.
IMeasurementModeInfoPtr CreateMeasurementModeInfo();

// Transformators to blocks.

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
