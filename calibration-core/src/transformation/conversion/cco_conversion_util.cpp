/*
 * Converts calibration transformators to the legacy calibration blocks and back. The MapCCO2KVF
 * overloads take the functional and physical constants or the polynomial of a transformator, check
 * their kind by dynamic casts and fill the block type that selects the overload;
 * SerializeTOFToBlob and SerializeTOF2ToBlob choose that type and write its bytes to a blob. The
 * MapKVF2CCO overloads go the other way, building constants from a block and passing them to a
 * factory or a creation helper. No state is shared between calls, and input that does not fit is
 * refused with an exception.
 */
#include "calibration-core/src/transformation/conversion/cco_conversion_util.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "calibration-core/src/constants/calibration_constants_creation.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_ftms04.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_ftms1356.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_linear.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_ondrexa.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_temperature_compensation.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_tof1.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_tof2.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_physical_ftms.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_physical_ondrexa.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_physical_tof.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_polynomial_vorm1.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_polynomial_vorm2.h"
#include "calibration-core/src/legacycalibration/serialization/calib_blob_write_access.h"
#include "calibration-core/src/transformation/boundscheckers/calibration_transformator_bounds_checkers.h"
#include "calibration-core/src/transformation/calibration_polynomial_simple.h"
#include "calibration-core/src/transformation/calibration_polynomial_vorm1.h"
#include "calibration-core/src/transformation/calibration_transformator_linear.h"
#include "calibration-core/src/transformation/factory/calibration_transformator_factory.h"
#include "calibration-core/src/transformation/hpc/calibration_polynomial_hpc.h"
#include "calibration-core/src/transformation/hpc/calibration_transformator_hpc.h"
#include "calibration-core/src/transformation/modeinfo/measurement_mode_info.h"
#include "calibration-core/src/transformation/psd/calibration_polynomial_psd_fast.h"
#include "calibration-core/src/transformation/vorm/calibration_polynomial_vorm2.h"
#include "calibration-core/src/transformation/vorm/calibration_transformator_vorm1.h"
#include "calibration-core/src/transformation/vorm/calibration_transformator_vorm2.h"
#include "calibration-core/src/utilities/calibration_console.h"
#include "calibration-core/src/utilities/index_rounding.h"
#include "foundation/diagnostics/throw_with_trace.h"
#include "foundation/logger/src/lib/logger.h"

namespace qorv {
namespace calibration {
namespace CCOConversionUtil {

namespace {

// Marked noreturn so that callers can go on after a failed check without a return of their own:
// the code behind a Refuse call may count on the condition it tested.
[[noreturn]] void Refuse(const std::string& text) { QORV_THROW_WITH_TRACE(std::invalid_argument(text)); }

/// `pointer` seen as a T; std::invalid_argument with `text` when it is empty or not a T.
template <class T, class U>
std::shared_ptr<T> RequireConstants(const std::shared_ptr<U>& pointer, const std::string& text) {
    // The cast pointer shares ownership with the source, so the constants stay alive while the
    // caller reads them. An empty source gives an empty result and therefore ends in the same
    // refusal as a wrong type.
    auto cast = std::dynamic_pointer_cast<T>(pointer);
    if (!cast) {
        Refuse(text);
    }
    return cast;
}

}  // namespace

// A missing transformator is turned into an empty constants pointer, so it is refused with the
// same text as constants of another family. Nothing is written to the block before that check.
void MapCCO2KVF(nrxlegacy::CALIBRATION::LINEARCalibrationBlock& constantsKVF,
                ICalibrationTransformatorConstPtr transformer) {
    const auto linear = RequireConstants<ICalibrationConstantsFunctionalLinear>(
        transformer ? transformer->GetFunctionalConstants() : nullptr,
        "qorv::calibration::CCOConversionUtil::MapCCO2KVF(LINEARCalibrationBlock& constantsKVF, "
        "ICalibrationTransformatorConstPtr transformer): transformer->GetFunctionalConstants() is not a "
        "linear "
        "transformator");
    constantsKVF.c0 = linear->GetC0();
    constantsKVF.c1 = linear->GetC1();
}

// Checks the transformator, then its mode, then the kinds of its constants, and fills a local
// block that is assigned to constantsKVF in the last step. A call that throws therefore leaves the
// caller's block as it was.
void MapCCO2KVF(nrxlegacy::CALIBRATION::FTMSCalibrationBlock& constantsKVF,
                ICalibrationTransformatorFTMSConstPtr transformer) {
    const char* const notFtms =
        "CCOConversionUtil::MapCCO2KVF(FTMSCalibrationBlock& constantsKVF, ICalibrationTransformatorFTMSPtr "
        "transformer: not an FTMS transformator";
    if (!transformer) {
        Refuse(notFtms);
    }
    const std::int32_t mode = transformer->GetCalibMode();
    // The cast to unsigned turns negative modes into large numbers, so one comparison checks both
    // ends of the range: -1 becomes 4294967295 and is refused like 7.
    if (static_cast<std::uint32_t>(mode) > 6u) {
        QORV_THROW_WITH_TRACE(
            std::invalid_argument("MapCCO2KVF: Invalid FTMS Mode: 0, 1, 2, 3, 4, 5 and 6 are possible, got " +
                                  std::to_string(mode)));
    }
    if (mode == 2) {
        QORV_THROW_WITH_TRACE(std::runtime_error("MapCCO2KVF: CalibMode 2 not implemented [QX]."));
    }
    // Modes 3 and 6 have no reading of their block: writing one would store a calibration that
    // cannot be read back.
    if (mode == 3 || mode == 6) {
        QORV_THROW_WITH_TRACE(std::runtime_error("MapCCO2KVF: CalibMode 3 and 6 not implemented [QX]."));
    }
    // From here on the mode can only be 0, 1, 4 or 5, because the checks above have thrown for the
    // others.
    const auto physical =
        RequireConstants<ICalibrationConstantsPhysicalFTMS>(transformer->GetPhysicalConstants(), notFtms);
    const auto functional = transformer->GetFunctionalConstants();
    nrxlegacy::CALIBRATION::FTMSCalibrationBlock block;
    block.calibMode = mode;
    block.ftmsRawMode = transformer->GetFTMSRawMode();
    // Modes 0 and 4 have neither alpha nor a quadratic flag in their constants, so those two
    // fields keep the defaults of the new block. Modes 1 and 5 fill them in the other branch.
    if (mode == 0 || mode == 4) {
        const auto ftms04 = RequireConstants<ICalibrationConstantsFunctionalFTMS04>(functional, notFtms);
        block.beta = ftms04->GetBeta();
        block.freqHigh = ftms04->GetFreqHigh();
    } else {
        const auto ftms1356 = RequireConstants<ICalibrationConstantsFunctionalFTMS1356>(functional, notFtms);
        block.alpha = ftms1356->GetAlpha();
        block.beta = ftms1356->GetBeta();
        block.freqHigh = ftms1356->GetFreqHigh();
        // The flag is stored as a number. The reading side takes any non-zero value as true, so a
        // block read with flag 7 is written back with flag 1.
        block.flag = ftms1356->GetQuadraticFlag() ? 1 : 0;
    }
    block.size = physical->GetSize();
    block.freqLow = physical->GetFreqLow();
    block.freqWidth = physical->GetFreqWidth();
    constantsKVF = block;
}

// Both sets of constants are cast before the first assignment, so a refusal leaves constantsKVF
// unchanged.
void MapCCO2KVF(nrxlegacy::CALIBRATION::ION_TRAP_CAL_PARAM& constantsKVF,
                ICalibrationTransformatorConstPtr transformer) {
    const auto functional = RequireConstants<ICalibrationConstantsFunctionalOndrexa>(
        transformer ? transformer->GetFunctionalConstants() : nullptr,
        "CCOConversionUtil::MapCCO2KVF: transformer->GetFunctionalConstants() is not an Ondrexa "
        "transformator");
    // The transformator can be dereferenced without another test: with an empty one the first
    // check has already thrown.
    const auto physical = RequireConstants<ICalibrationConstantsPhysicalOndrexa>(
        transformer->GetPhysicalConstants(),
        "CCOConversionUtil::MapCCO2KVF: transformer->GetPhysicalConstants() is not an Ondrexa "
        "transformator");
    constantsKVF.c0 = functional->GetC0();
    constantsKVF.c1 = functional->GetC1();
    constantsKVF.c2 = functional->GetC2();
    constantsKVF.beginRawMass = physical->GetBeginRawMass();
    constantsKVF.measurementsPerRawMass = physical->GetMeasurementsPerRawMass();
}

namespace {

namespace legacy = nrxlegacy::CALIBRATION;

// The long failure texts separate their parts by runs of blanks.
const std::string kBlankRun(61, ' ');

// Builds the message from the block type's name and the failed check, with a blank run of 61
// characters before each of them.
std::string LongText(const char* block, const char* check) {
    return "qorv::calibration::CCOConversionUtil::MapCCO2KVF(" + kBlankRun + block +
           "& constantsKVF, ICalibrationTransformatorConstPtr transformer )" + kBlankRun + check;
}

// Narrows the compensation mode to the code of the legacy blocks and is the counterpart of
// CompensationModeOfCode. Single and multiple compensation share code 1, and code 1 is read back
// as single.
std::int32_t CompensationModeCode(int mode) {
    if (mode == TEMPERATURE_COMPENSATION_SINGLE || mode == TEMPERATURE_COMPENSATION_MULTIPLE) {
        return 1;
    }
    // Modes other than the three named ones become 255, which CompensationModeOfCode reads as no
    // compensation through its default case.
    return mode == TEMPERATURE_COMPENSATION_TEMPERATURES_SET ? 0 : 255;
}

// Copies the mode info into the key field by field, by name, so the different orders of the two
// types do not matter here. The info must not be empty; the callers check that first and refuse
// with a text of their own.
legacy::MeasurementModeKey KeyOf(const IMeasurementModeInfoPtr& info) {
    legacy::MeasurementModeKey key;
    key.polarity = info->GetPolarity();
    key.acquisitionMode = info->GetAcquisitionMode();
    key.msmsLevel = info->GetMSMSLevel();
    key.scanMode = info->GetScanMode();
    return key;
}

// Gives the temperature-compensation view of the functional constants, or refuses with a text that
// names the block. The transformator is dereferenced at once, so callers run RequireTransformer
// before this.
ICalibrationConstantsFunctionalTemperatureCompensationPtr Compensation(
    const ICalibrationTransformatorConstPtr& transformer, const char* block) {
    const auto constants = RequireConstants<ICalibrationConstantsFunctionalTemperatureCompensation>(
        transformer->GetFunctionalConstants(),
        LongText(block,
                 "transformer->GetFunctionalConstants() is not of type "
                 "ICalibrationConstantsFunctionalTemperatureCompensation") +
            kBlankRun + "(not a temperature compensated transformator)");
    return constants;
}

// The u16 counts of the block cannot describe a longer list.
void CheckListLength(const std::vector<double>& values, const char* what) {
    // The longest list accepted has 65535 entries; one of 65536 would wrap to a count of 0 in 16
    // bits and is refused instead.
    if (values.size() > std::numeric_limits<std::uint16_t>::max()) {
        Refuse(std::string("qorv::calibration::CCOConversionUtil::MapCCO2KVF: too many ") + what +
               " for a legacy block.");
    }
}

// Used by the overloads that dereference the transformator directly, before they ask it for its
// mode info or its constants.
void RequireTransformer(const ICalibrationTransformatorConstPtr& transformer) {
    if (!transformer) {
        Refuse("qorv::calibration::CCOConversionUtil::MapCCO2KVF: no transformator.");
    }
}

// Shared by the four TOF2 blocks, which all contain this part. The caller passes the text for
// wrong physical constants because that text differs between blocks. Both casts come before the
// first assignment, so a refusal leaves this part unchanged.
void MapTOF2Part(legacy::TOF2CalibrationBlock& block, const ICalibrationTransformatorConstPtr& transformer,
                 const std::string& physicalText) {
    RequireTransformer(transformer);
    const auto physical =
        RequireConstants<ICalibrationConstantsPhysicalTOF>(transformer->GetPhysicalConstants(), physicalText);
    const auto functional = RequireConstants<ICalibrationConstantsFunctionalTOF2>(
        transformer->GetFunctionalConstants(),
        "qorv::calibration::CCOConversionUtil::MapCCO2KVF: transformer->GetFunctionalConstants() is not "
        "of type "
        "ICalibrationConstantsFunctionalTOF2.");
    block.timeDelay = physical->GetTimeDelay();
    block.timeBase = physical->GetTimeBase();
    block.c0 = functional->GetC0();
    block.c1 = functional->GetC1();
    block.c2 = functional->GetC2();
    block.c3 = functional->GetC3();
    // The mass shift of the functional constants is the fifth coefficient of the block.
    // Tof2Transformator passes c4 back as the last coefficient.
    block.c4 = functional->GetShift();
}

const char* const kTOF2PhysicalText =
    "qorv::calibration::CCOConversionUtil::MapCCO2KVF(TOF2CalibrationBlock& constantsKVF, "
    "ICalibrationTransformatorConstPtr transformer): transformer->GetPhysicalConstants() is not of type "
    "ICalibrationConstantsPhysicalTOF";

// The Block argument alone decides which MapCCO2KVF overload runs, and with it which checks apply
// and which layout is written.
template <class Block>
void AppendBlock(const ICalibrationTransformatorConstPtr& transformer, std::vector<unsigned char>& blob) {
    Block block;
    MapCCO2KVF(block, transformer);
    // The block is local and is turned into bytes before the blob is opened for writing. A mapping
    // that throws therefore leaves the blob as it was.
    const auto bytes = block.ToBytes();
    legacy::CalibBlobWriteAccess access(blob);
    legacy::CalibratorUtil::WriteAndThrow(access, bytes.data(), bytes.size());
}

}  // namespace

// Fills the TOF part of the Vorm blocks from physical constants alone; the functional constants of
// the transformator are not carried over.
void MapTOFPhysicalConstants2KVF(ICalibrationConstantsPhysicalPtr physical,
                                 legacy::TOF_CAL_PARAM& constantsKVF) {
    const auto tof = RequireConstants<ICalibrationConstantsPhysicalTOF>(
        physical, "Physical constants not of type ICalibrationConstantsPhysicalTOF.");
    constantsKVF.timeDelay = tof->GetTimeDelay();
    constantsKVF.timeBase = tof->GetTimeBase();
    // These are fixed values, not measured ones. c1 is a divisor in the TOF formula c0 + sqrt(1e12
    // / c1 * m), so it is 1 and not 0. Read back, they give a plain 1e6 * sqrt(m): mass 4 has the
    // flight time 2e6.
    constantsKVF.c0 = 0.0;
    constantsKVF.c1 = 1.0;
    constantsKVF.c2 = 0.0;
}

// The polynomial's kind, the length of its coefficient list and the physical constants are all
// checked before the first field is assigned, so a refusal leaves constantsKVF unchanged.
void MapCCO2KVF(legacy::VORMCalibrationBlock& constantsKVF,
                ICalibrationTransformatorVormConstPtr transformer) {
    const auto polynomial = RequireConstants<ICalibrationPolynomialVorm1>(
        transformer ? transformer->GetPolynomial() : nullptr,
        "qorv::calibration::CCOConversionUtil::MapCCO2KVF(VORMCalibrationBlock& constantsKVF, "
        "ICalibrationTransformatorVormConstPtr transformer): transformer->GetPolynomial() is not of type "
        "ICalibrationPolynomialVorm1.");
    auto coefficients = polynomial->GetVormCoefficients();
    CheckListLength(coefficients, "Vorm coefficients");
    MapTOFPhysicalConstants2KVF(transformer->GetPhysicalConstants(), constantsKVF.tof);
    constantsKVF.calibrationParentMass = polynomial->GetCalibrationParentMass();
    constantsKVF.calibTimeRangeMin = polynomial->GetCalibTimeRangeMin();
    constantsKVF.calibTimeRangeMax = polynomial->GetCalibTimeRangeMax();
    constantsKVF.parentMass = polynomial->GetParentMass();
    constantsKVF.vormTime = polynomial->GetVormTime();
    constantsKVF.correctionTime = polynomial->GetCorrectionTime();
    constantsKVF.indexRangeMin = polynomial->GetIndexRangeMin();
    constantsKVF.indexRangeMax = polynomial->GetIndexRangeMax();
    constantsKVF.ignoreIndexBounds = polynomial->GetIgnoreIndexBounds();
    // The list was fetched into a local for the length check, so it can be moved into the block
    // without a second copy.
    constantsKVF.vormCoefficients = std::move(coefficients);
}

namespace {
// Turns one simple polynomial into its record in the block. It serves both the global polynomial
// and each parent polynomial.
legacy::VORM2PolynomialBlock PolynomialRecord(const ICalibrationPolynomialSimplePtr& polynomial) {
    legacy::VORM2PolynomialBlock record;
    // A missing polynomial is allowed and gives a default record. It still takes its place in the
    // list, so the other parent polynomials keep their positions.
    if (!polynomial) {
        return record;
    }
    record.coefficients = polynomial->GetCoefficients();
    CheckListLength(record.coefficients, "polynomial coefficients");
    record.parentMass = polynomial->GetParentMass();
    record.argRangeMin = polynomial->GetArgRangeMin();
    record.argRangeMax = polynomial->GetArgRangeMax();
    return record;
}
}  // namespace

// Works like the overload for the first Vorm block, with the addition of one global polynomial and
// a list of parent polynomials, each stored as its own record.
void MapCCO2KVF(legacy::VORM2CalibrationBlock& constantsKVF,
                ICalibrationTransformatorVormConstPtr transformer) {
    const auto polynomial = RequireConstants<ICalibrationPolynomialVorm2>(
        transformer ? transformer->GetPolynomial() : nullptr,
        "qorv::calibration::CCOConversionUtil::MapCCO2KVF(VORM2CalibrationBlock& constantsKVF, "
        "ICalibrationTransformatorVormConstPtr transformer): transformer->GetPolynomial() is not of type "
        "ICalibrationPolynomialVorm2.");
    const auto& prototypes = polynomial->GetParentPolynomials();
    // The number of parent polynomials has the same 16-bit limit as the coefficient lists. It is
    // tested here because CheckListLength takes lists of doubles only.
    if (prototypes.size() > std::numeric_limits<std::uint16_t>::max()) {
        Refuse(
            "qorv::calibration::CCOConversionUtil::MapCCO2KVF: too many parent polynomials for a legacy "
            "block.");
    }
    auto vc0 = polynomial->GetVC0Coefficients();
    CheckListLength(vc0, "VC0 coefficients");
    MapTOFPhysicalConstants2KVF(transformer->GetPhysicalConstants(), constantsKVF.tof);
    constantsKVF.measuredParentMass = polynomial->GetMeasuredParentMass();
    constantsKVF.vormTime = polynomial->GetVormTime();
    constantsKVF.correctionTime = polynomial->GetCorrectionTime();
    constantsKVF.interpolationMode = polynomial->GetInterpolationMode();
    constantsKVF.calibMode = transformer->GetCalibMode();
    constantsKVF.indexRangeMin = polynomial->GetIndexRangeMin();
    constantsKVF.indexRangeMax = polynomial->GetIndexRangeMax();
    constantsKVF.ignoreIndexBounds = polynomial->GetIgnoreIndexBounds();
    constantsKVF.globalPolynomial = PolynomialRecord(polynomial->GetGlobalPolynomial());
    // The caller may pass a block that has been used before; without the clear, the new records
    // would be added behind the old ones.
    constantsKVF.parentPolynomials.clear();
    for (const auto& prototype : prototypes) {
        constantsKVF.parentPolynomials.push_back(PolynomialRecord(prototype));
    }
    constantsKVF.vc0Coefficients = std::move(vc0);
}

// Fills the plain TOF block, and also serves as the TOF part of the keyed, temperature-compensated
// and PSD blocks. Those overloads call it with their inner block, so its checks hold for them too.
void MapCCO2KVF(legacy::TOF_CAL_PARAM& constantsKVF, ICalibrationTransformatorConstPtr transformer) {
    RequireTransformer(transformer);
    const auto physical = RequireConstants<ICalibrationConstantsPhysicalTOF>(
        transformer->GetPhysicalConstants(),
        "qorv::calibration::CCOConversionUtil::MapCCO2KVF: transformer-GetPhysicalConstants() is not of "
        "type "
        "ICalibrationConstantsPhysicalTOF.");
    const auto functional = RequireConstants<ICalibrationConstantsFunctionalTOF1>(
        transformer->GetFunctionalConstants(),
        "qorv::calibration::CCOConversionUtil::MapCCO2KVF: transformer->GetFunctionalConstants() is not "
        "of type "
        "ICalibrationConstantsFunctionalTOF1Ptr.");
    constantsKVF.timeDelay = physical->GetTimeDelay();
    constantsKVF.timeBase = physical->GetTimeBase();
    constantsKVF.c0 = functional->GetC0();
    constantsKVF.c1 = functional->GetC1();
    constantsKVF.c2 = functional->GetC2();
}

// The keyed form of the TOF block: it needs a measurement mode info on the transformator and
// leaves the constants to the plain overload.
void MapCCO2KVF(legacy::TOFCalibrationRefBlock& constantsKVF, ICalibrationTransformatorConstPtr transformer) {
    RequireTransformer(transformer);
    const auto info = transformer->GetMeasurementModeInfo();
    if (!info) {
        Refuse(LongText("TOFCalibrationRefBlock", "reference measurement mode info missing"));
    }
    constantsKVF.key = KeyOf(info);
    // The inner block's type selects the plain TOF overload, so this is not a recursive call.
    MapCCO2KVF(constantsKVF.tof, transformer);
}

// The functional constants have to offer two views at once: the temperature compensation checked
// here and the TOF1 coefficients checked by the plain overload.
void MapCCO2KVF(legacy::TOFCORRCalibrationBlock& constantsKVF,
                ICalibrationTransformatorConstPtr transformer) {
    RequireTransformer(transformer);
    const auto compensation = Compensation(transformer, "TOFCORRCalibrationBlock");
    MapCCO2KVF(constantsKVF.tof, transformer);
    const auto temperatures = compensation->GetTemperatures();
    // The block has room for one temperature, so only the first of the list is stored. An empty
    // list is stored as 0.0, whereas the keyed block below refuses it.
    constantsKVF.temperature = temperatures.empty() ? 0.0 : temperatures.front();
    constantsKVF.compensationModeCode = CompensationModeCode(compensation->GetCompensationMode());
}

// Checks the mode info, the compensation view and both lists before it writes anything. Unlike the
// block without a key, this one also stores a correction factor.
void MapCCO2KVF(legacy::TOFCORRCalibrationRefBlock& constantsKVF,
                ICalibrationTransformatorConstPtr transformer) {
    RequireTransformer(transformer);
    const auto info = transformer->GetMeasurementModeInfo();
    if (!info) {
        Refuse(LongText("TOFCORRCalibrationRefBlock", "reference measurement mode info missing"));
    }
    const auto compensation = Compensation(transformer, "TOFCORRCalibrationRefBlock");
    const auto temperatures = compensation->GetTemperatures();
    // front() on an empty vector is undefined behaviour, so both lists must be known to have an
    // entry before the first elements are read below.
    if (temperatures.empty()) {
        Refuse("Invalid reference calibrator: no temperatures");
    }
    const auto factors = compensation->GetCorrectionFactors();
    if (factors.empty()) {
        Refuse("Invalid reference calibrator: no correction factors");
    }
    constantsKVF.key = KeyOf(info);
    MapCCO2KVF(constantsKVF.tof, transformer);
    constantsKVF.compensationModeCode = CompensationModeCode(compensation->GetCompensationMode());
    constantsKVF.temperature = temperatures.front();
    constantsKVF.correctionFactor = factors.front();
}

// The block is the shared TOF2 part itself, so the helper does all the work, including the check
// for a missing transformator.
void MapCCO2KVF(legacy::TOF2CalibrationBlock& constantsKVF, ICalibrationTransformatorConstPtr transformer) {
    MapTOF2Part(constantsKVF, transformer, kTOF2PhysicalText);
}

void MapCCO2KVF(legacy::TOF2CalibrationRefBlock& constantsKVF,
                ICalibrationTransformatorConstPtr transformer) {
    RequireTransformer(transformer);
    const char* const head =
        "CCOConversionUtil::MapCCO2KVF(TOF2CalibrationRefBlock& constantsKVF, "
        "ICalibrationTransformatorConstPtr "
        "transformer): ";
    // The mode info is checked before the constants, so a transformator that lacks both is
    // reported for its missing mode info.
    const auto info = transformer->GetMeasurementModeInfo();
    if (!info) {
        Refuse(std::string(head) + "reference measurement mode info missing");
    }
    constantsKVF.key = KeyOf(info);
    MapTOF2Part(
        constantsKVF.tof2, transformer,
        std::string(head) +
            "not a TOF calibrator (dynamic cast of physConsts to ICalibrationConstantsPhysicalTOF failed).");
}

// Stores the whole temperature list, while the TOF1 counterpart keeps only its first entry.
// Correction factors have no field here; they belong to the keyed block.
void MapCCO2KVF(legacy::Tof2TempCorrCalibrationBlock& constantsKVF,
                ICalibrationTransformatorConstPtr transformer) {
    RequireTransformer(transformer);
    const auto compensation = Compensation(transformer, "Tof2TempCorrCalibrationBlock");
    MapTOF2Part(constantsKVF.tof2, transformer, kTOF2PhysicalText);
    // This block takes the mode as its plain number and not as the 0, 1 or 255 code of the keyed
    // block. Its reader accordingly uses compensationModeFromInt and not CompensationModeOfCode,
    // and the two must not be mixed.
    constantsKVF.compensationMode = compensation->GetCompensationMode();
    constantsKVF.temperatures = compensation->GetTemperatures();
    CheckListLength(constantsKVF.temperatures, "temperatures");
}

// Stores the key, the TOF2 part and both complete lists. The temperatures and the correction
// factors are checked for length one by one; their lengths are not compared with each other.
void MapCCO2KVF(legacy::Tof2TempCorrCalibrationRefBlock& constantsKVF,
                ICalibrationTransformatorConstPtr transformer) {
    RequireTransformer(transformer);
    const std::string head =
        "CCOConversionUtil::MapCCO2KVF(Tof2TempCorrCalibrationRefBlock& constantsKVF, "
        "ICalibrationTransformatorConstPtr transformer): ";
    const auto info = transformer->GetMeasurementModeInfo();
    if (!info) {
        Refuse(head + "reference measurement mode info missing");
    }
    const auto compensation = RequireConstants<ICalibrationConstantsFunctionalTemperatureCompensation>(
        transformer->GetFunctionalConstants(), head + "not a temperature compensated transformer");
    constantsKVF.key = KeyOf(info);
    MapTOF2Part(constantsKVF.tof2, transformer, kTOF2PhysicalText);
    // The keyed blocks use the short code, so multiple compensation is stored as 1 here, the same
    // as single compensation.
    constantsKVF.compensationModeCode = CompensationModeCode(compensation->GetCompensationMode());
    constantsKVF.temperatures = compensation->GetTemperatures();
    constantsKVF.correctionFactors = compensation->GetCorrectionFactors();
    CheckListLength(constantsKVF.temperatures, "temperatures");
    CheckListLength(constantsKVF.correctionFactors, "correction factors");
}

// Accepts only the SPC/OCP mode with a fast PSD polynomial. The block is built locally and moved
// to the caller in the last step, so a refusal on the way leaves constantsKVF unchanged.
void MapCCO2KVF(legacy::PSDCalibrationBlock& constantsKVF, ICalibrationTransformatorPSDConstPtr transformer) {
    if (!transformer) {
        Refuse("qorv::calibration::CCOConversionUtil::MapCCO2KVF: no transformator.");
    }
    const char* const invalidMode =
        "CCOConversionUtil::MapCCO2KVF: Invalid PSD Mode: psd fast - MODE_SPCOCP (2) is valid";
    const int mode = transformer->GetPSDMode();
    // The classic mode is tested before the general check so that it gets a message of its own.
    if (mode == kPsdModeClassic) {
        Refuse("CCOConversionUtil::MapCCO2KVF: psd classic mode is not supported.");
    }
    if (mode != kPsdModeSpcOcp) {
        Refuse(invalidMode);
    }
    // The mode alone does not prove the polynomial's type. A transformator that reports the
    // SPC/OCP mode but holds another polynomial, or none, is refused with the same text as a wrong
    // mode.
    const auto fast =
        RequireConstants<ICalibrationPolynomialPSDFAST>(transformer->GetPolynomial(), invalidMode);
    legacy::PSDCalibrationBlock block;
    // The PSD transformator is used here as a plain one: its own constants must be TOF physical
    // and TOF1 functional constants.
    MapCCO2KVF(block.tof, transformer);
    block.spcCoefficients = fast->GetSPCCoefficients();
    block.ocpCoefficients = fast->GetOCPCoefficients();
    CheckListLength(block.spcCoefficients, "SPC coefficients");
    CheckListLength(block.ocpCoefficients, "OCP coefficients");
    block.uRefFull = fast->GetURefFull();
    block.uSegment = fast->GetUSegment();
    block.parentMass = fast->GetParentMass();
    block.calibrationMass = fast->GetCalibrationMass();
    // The block keeps the ends of the argument range as indices, while the polynomial has them as
    // doubles. The reader converts them back to double, so a fraction in either end is not
    // restored.
    block.minArg = TruncateToIndex(fast->GetArgRangeMin());
    block.maxArg = TruncateToIndex(fast->GetArgRangeMax());
    block.psdMode = kPsdModeSpcOcp;
    constantsKVF = std::move(block);
}

// Chooses one of four blocks from two questions: is there a measurement mode info, and are the
// functional constants temperature-compensated? A compensated transformator without a mode info,
// for example, is written as a TOFCORRCalibrationBlock.
void SerializeTOFToBlob(ICalibrationTransformatorConstPtr transformer, std::vector<unsigned char>& blob) {
    RequireTransformer(transformer);
    const bool withMode = transformer->GetMeasurementModeInfo() != nullptr;
    const bool compensated =
        std::dynamic_pointer_cast<ICalibrationConstantsFunctionalTemperatureCompensation>(
            transformer->GetFunctionalConstants()) != nullptr;
    // The two answers match what the chosen overloads demand: the keyed blocks refuse a missing
    // mode info and the compensated ones refuse constants without that view.
    if (compensated) {
        withMode ? AppendBlock<legacy::TOFCORRCalibrationRefBlock>(transformer, blob)
                 : AppendBlock<legacy::TOFCORRCalibrationBlock>(transformer, blob);
    } else {
        withMode ? AppendBlock<legacy::TOFCalibrationRefBlock>(transformer, blob)
                 : AppendBlock<legacy::TOF_CAL_PARAM>(transformer, blob);
    }
}

// Makes the same choice as SerializeTOFToBlob among the four TOF2 blocks. The constants themselves
// are checked later, in MapTOF2Part, when the block is filled.
void SerializeTOF2ToBlob(ICalibrationTransformatorConstPtr transformer, std::vector<unsigned char>& blob) {
    RequireTransformer(transformer);
    const bool withMode = transformer->GetMeasurementModeInfo() != nullptr;
    const bool compensated =
        std::dynamic_pointer_cast<ICalibrationConstantsFunctionalTemperatureCompensation>(
            transformer->GetFunctionalConstants()) != nullptr;
    if (compensated) {
        withMode ? AppendBlock<legacy::Tof2TempCorrCalibrationRefBlock>(transformer, blob)
                 : AppendBlock<legacy::Tof2TempCorrCalibrationBlock>(transformer, blob);
    } else {
        withMode ? AppendBlock<legacy::TOF2CalibrationRefBlock>(transformer, blob)
                 : AppendBlock<legacy::TOF2CalibrationBlock>(transformer, blob);
    }
}

// The data comes from the polynomial, except for the use setting, which belongs to the
// transformator. The reader sets it separately for the same reason.
void MapCCO2KVF(nrxlegacy::CALIBRATION::HPCCalibrationBlock& constantsKVF,
                ICalibrationTransformatorHPCConstPtr transformer) {
    // A missing transformator and one without a polynomial both end up as an empty pointer and are
    // refused together.
    const auto polynomial = transformer ? transformer->GetPolynomial() : nullptr;
    if (!polynomial) {
        Refuse(
            "qorv::calibration::CCOConversionUtil::MapCCO2KVF(HPCCalibrationBlock& constantsKVF, "
            "ICalibrationTransformatorHPCConstPtr transformer): no HPC transformator with a polynomial.");
    }
    // Fetched and checked before any field is assigned, so a list that is too long leaves the
    // block unchanged.
    std::vector<double> coefficients = polynomial->GetCoefficients();
    CheckListLength(coefficients, "HPC coefficients");
    constantsKVF.c0 = polynomial->GetC0();
    constantsKVF.c2 = polynomial->GetC2();
    constantsKVF.minMass = polynomial->GetMinMass();
    constantsKVF.maxMass = polynomial->GetMaxMass();
    constantsKVF.use = transformer->GetUse();
    constantsKVF.coefficients = std::move(coefficients);
}

}  // namespace CCOConversionUtil
}  // namespace calibration
}  // namespace qorv

// ---------------------------------------------------------------------------------------------
// Blocks to transformators.

namespace qorv {
namespace calibration {
namespace CCOConversionUtil {

namespace {

namespace legacy = nrxlegacy::CALIBRATION;

// Called before a factory is dereferenced. The overloads that make their own factory or use none
// do not call it, so they accept an empty pointer.
void RequireFactory(const ICalibrationTransformatorFactoryPtr& factory) {
    if (!factory) {
        QORV_THROW_WITH_TRACE(
            std::invalid_argument("CCOConversionUtil::MapKVF2CCO: no transformator factory given."));
    }
}

// A factory of its own for the blocks that do not use the caller's.
ICalibrationTransformatorFactoryPtr NewFactory() {
    auto factory = calibration::CreateCalibrationTransformatorFactory();
    // The result is tested here, so callers can use it directly in a call chain.
    if (!factory) {
        QORV_THROW_WITH_TRACE(std::invalid_argument("failed to create factory for transformator object"));
    }
    return factory;
}

// The mode codes of blocks 2, 3 and 12: 0 means temperatures set, 1 compensated, anything else none.
int CompensationModeOfCode(std::int32_t code) {
    // Code 1 gives single compensation even where the writer started from multiple, because the
    // code does not tell them apart. The writer's 255 falls into the default case.
    switch (code) {
        case 0:
            return TEMPERATURE_COMPENSATION_TEMPERATURES_SET;
        case 1:
            return TEMPERATURE_COMPENSATION_SINGLE;
        default:
            return TEMPERATURE_COMPENSATION_NONE;
    }
}

// The key lists the MS/MS level before the scan mode; the mode info takes them the other way round.
void SetKey(const ICalibrationTransformatorPtr& transformator, const legacy::MeasurementModeKey& key) {
    // The info is attached after creation, since the factory gets only the two sets of constants.
    // The transformator must not be empty.
    transformator->SetMeasurementModeInfo(
        CreateMeasurementModeInfo(key.acquisitionMode, key.polarity, key.scanMode, key.msmsLevel));
}

ICalibrationConstantsPhysicalTOFPtr TofPhysical(double timeDelay, double timeBase) {
    return Constants::CreateCalibrationConstantsPhysicalTOF(timeDelay, timeBase);
}

// Builds a TOF transformator from the five numbers of the block. The plain, keyed, Vorm and PSD
// readers all start here, so they all need a factory from the caller.
ICalibrationTransformatorPtr TofTransformator(const legacy::TOF_CAL_PARAM& tof,
                                              const ICalibrationTransformatorFactoryPtr& factory) {
    RequireFactory(factory);
    return factory->createTransformator(
        Constants::CreateCalibrationConstantsFunctionalTOF1(tof.c0, tof.c1, tof.c2),
        TofPhysical(tof.timeDelay, tof.timeBase));
}

// Does for the TOF2 blocks what TofTransformator does for the TOF ones, with c4 passed on as the
// last of the five coefficients.
ICalibrationTransformatorPtr Tof2Transformator(const legacy::TOF2CalibrationBlock& tof2,
                                               const ICalibrationTransformatorFactoryPtr& factory) {
    RequireFactory(factory);
    return factory->createTransformator(
        Constants::CreateCalibrationConstantsFunctionalTOF2(tof2.c0, tof2.c1, tof2.c2, tof2.c3, tof2.c4),
        TofPhysical(tof2.timeDelay, tof2.timeBase));
}

// Counterpart of PolynomialRecord. It calls the creation helper for a default record as well, so
// the mark of a missing polynomial is not turned back into an empty pointer here.
ICalibrationPolynomialSimplePtr SimpleOfRecord(const legacy::VORM2PolynomialBlock& record) {
    return CreateCalibrationPolynomialSimple(record.coefficients, record.parentMass, record.argRangeMin,
                                             record.argRangeMax);
}

}  // namespace

ICalibrationTransformatorPtr MapKVF2CCO(const legacy::TOF_CAL_PARAM& constantsKVF,
                                        ICalibrationTransformatorFactoryPtr transformerFactory) {
    return TofTransformator(constantsKVF, transformerFactory);
}

// Reads the constants like the plain block and then attaches the key, which is what makes
// SerializeTOFToBlob choose the keyed block again.
ICalibrationTransformatorPtr MapKVF2CCO(const legacy::TOFCalibrationRefBlock& constantsKVF,
                                        ICalibrationTransformatorFactoryPtr transformerFactory) {
    auto transformator = TofTransformator(constantsKVF.tof, transformerFactory);
    SetKey(transformator, constantsKVF.key);
    return transformator;
}

// Goes to the caller's factory directly and not through TofTransformator, because the functional
// constants are the temperature-compensated kind.
ICalibrationTransformatorPtr MapKVF2CCO(const legacy::TOFCORRCalibrationBlock& constantsKVF,
                                        ICalibrationTransformatorFactoryPtr transformerFactory) {
    RequireFactory(transformerFactory);
    const auto& tof = constantsKVF.tof;
    // The single temperature of the block becomes a list with one entry, the form in which the
    // constants take it.
    auto functional = Constants::CreateCalibrationConstantsFunctionalTOF1TemperatureCompensation(
        tof.c0, tof.c1, tof.c2, {constantsKVF.temperature},
        CompensationModeOfCode(constantsKVF.compensationModeCode));
    return transformerFactory->createTransformator(std::move(functional),
                                                   TofPhysical(tof.timeDelay, tof.timeBase));
}

// The caller's factory is ignored and may be empty; the transformator comes from a new factory.
// This overload passes a correction factor next to the temperature, each as a list with one entry.
ICalibrationTransformatorPtr MapKVF2CCO(const legacy::TOFCORRCalibrationRefBlock& constantsKVF,
                                        ICalibrationTransformatorFactoryPtr /*transformerFactory*/) {
    const auto& tof = constantsKVF.tof;
    auto functional = Constants::CreateCalibrationConstantsFunctionalTOF1TemperatureCompensation(
        tof.c0, tof.c1, tof.c2, {constantsKVF.temperature}, {constantsKVF.correctionFactor},
        CompensationModeOfCode(constantsKVF.compensationModeCode));
    auto transformator =
        NewFactory()->createTransformator(std::move(functional), TofPhysical(tof.timeDelay, tof.timeBase));
    // The key goes on last, once the transformator exists. The writer for this block refuses a
    // transformator without a mode info, so the result could not be stored as the same block if
    // this step were dropped.
    SetKey(transformator, constantsKVF.key);
    return transformator;
}

ICalibrationTransformatorPtr MapKVF2CCO(const legacy::TOF2CalibrationBlock& constantsKVF,
                                        ICalibrationTransformatorFactoryPtr transformerFactory) {
    return Tof2Transformator(constantsKVF, transformerFactory);
}

// The keyed form of the TOF2 block: the inner block is read as usual and the key is added
// afterwards.
ICalibrationTransformatorPtr MapKVF2CCO(const legacy::TOF2CalibrationRefBlock& constantsKVF,
                                        ICalibrationTransformatorFactoryPtr transformerFactory) {
    auto transformator = Tof2Transformator(constantsKVF.tof2, transformerFactory);
    SetKey(transformator, constantsKVF.key);
    return transformator;
}

ICalibrationTransformatorPtr MapKVF2CCO(const legacy::Tof2TempCorrCalibrationBlock& constantsKVF,
                                        ICalibrationTransformatorFactoryPtr /*transformerFactory*/) {
    const auto& tof2 = constantsKVF.tof2;
    // The number in this block is the compensation mode itself and not the short code, so it goes
    // through the conversion of the constants interface.
    const int mode = ICalibrationConstantsFunctionalTemperatureCompensation::compensationModeFromInt(
        constantsKVF.compensationMode);
    auto functional = Constants::CreateCalibrationConstantsFunctionalTOF2TemperatureCompensation(
        tof2.c0, tof2.c1, tof2.c2, tof2.c3, tof2.c4, constantsKVF.temperatures, mode);
    return NewFactory()->createTransformator(std::move(functional),
                                             TofPhysical(tof2.timeDelay, tof2.timeBase));
}

// Hands over both lists whole, in the order temperatures, then correction factors. Both are lists
// of doubles, so the compiler would not notice if they were exchanged. The caller's factory is not
// used.
ICalibrationTransformatorPtr MapKVF2CCO(const legacy::Tof2TempCorrCalibrationRefBlock& constantsKVF,
                                        ICalibrationTransformatorFactoryPtr /*transformerFactory*/) {
    const auto& tof2 = constantsKVF.tof2;
    auto functional = Constants::CreateCalibrationConstantsFunctionalTOF2TemperatureCompensation(
        tof2.c0, tof2.c1, tof2.c2, tof2.c3, tof2.c4, constantsKVF.temperatures,
        constantsKVF.correctionFactors, CompensationModeOfCode(constantsKVF.compensationModeCode));
    auto transformator =
        NewFactory()->createTransformator(std::move(functional), TofPhysical(tof2.timeDelay, tof2.timeBase));
    SetKey(transformator, constantsKVF.key);
    return transformator;
}

// Creates the physical constants, lets the mode choose the kind of functional constants, and fills
// in the values common to all modes afterwards. Modes 2, 3 and 6 end in an exception, as they do
// in the writing overload.
ICalibrationTransformatorPtr MapKVF2CCO(const legacy::FTMSCalibrationBlock& constantsKVF,
                                        ICalibrationTransformatorFactoryPtr transformerFactory) {
    RequireFactory(transformerFactory);
    const logging::Logger logger =
        logging::Logger::getLogger("qorv.calibration_core.CCOConversionUtil.MapKVF2CCO");
    const auto physical = Constants::CreateCalibrationConstantsPhysicalFTMS();
    if (!physical) {
        QORV_THROW_WITH_TRACE(std::invalid_argument(
            "CCOConversionUtil::MapKVF2CCO( const FTMSCalibrationBlock& constantsKVF, "
            "ICalibrationTransformatorFactoryPtr transformerFactory ): failed to create physConsts object"));
    }
    const std::int32_t mode = constantsKVF.calibMode;
    logging::LogStream(logger, logging::Level::TRACE)
        << "Mapping FTMS calibration constants CalibMode " << mode;
    // Compared unsigned, so that negative modes are out of range too.
    if (static_cast<std::uint32_t>(mode) > 6u) {
        QORV_THROW_WITH_TRACE(std::invalid_argument(
            "Invalid FTMS Mode: 0, 1, 2, 3, 4, 5 and 6 are possible, got " + std::to_string(mode)));
    }
    // Declared with the common FTMS type because the two branches create different kinds; the
    // setters behind the switch need only this type.
    ICalibrationConstantsFunctionalFTMSPtr functional;
    switch (mode) {
        case 0:
        case 4:
            // Modes 0 and 4 use the same constants, and the mode is not passed here. It is
            // SetCalibMode behind the switch that keeps the two apart.
            functional = Constants::CreateCalibrationConstantsFunctionalFTMS04(constantsKVF.beta,
                                                                               constantsKVF.freqHigh);
            break;
        case 1:
        case 5: {
            auto ftms1356 = Constants::CreateCalibrationConstantsFunctionalFTMS1356(
                constantsKVF.alpha, constantsKVF.beta, constantsKVF.freqHigh, mode);
            // Set while the pointer still has its specific type, before it is moved into the
            // common one.
            ftms1356->SetQuadraticFlag(constantsKVF.flag != 0);
            functional = std::move(ftms1356);
            break;
        }
        case 2:
            QORV_THROW_WITH_TRACE(std::runtime_error("MapKVF2CCO: CalibMode 2 not implemented [QX]."));
        // Only 3 and 6 can arrive here, since the range check and the cases above have dealt with
        // the other values.
        default:
            QORV_THROW_WITH_TRACE(std::runtime_error("MapKVF2CCO: CalibMode 3 and 6 not implemented [QX]."));
    }
    physical->SetSize(constantsKVF.size);
    physical->SetFreqLow(constantsKVF.freqLow);
    physical->SetFreqWidth(constantsKVF.freqWidth);
    // Every case that leaves the switch has set functional, as the other cases throw, so it can be
    // dereferenced here.
    functional->SetCalibMode(mode);
    functional->SetFtmsRawMode(constantsKVF.ftmsRawMode);
    return transformerFactory->createTransformator(std::move(functional), physical);
}

// Unlike the TOF constants, these are created empty and filled through setters. Both objects are
// complete before the factory sees them, and the two pointers are moved because they are not
// needed afterwards.
ICalibrationTransformatorPtr MapKVF2CCO(const legacy::ION_TRAP_CAL_PARAM& constantsKVF,
                                        ICalibrationTransformatorFactoryPtr transformerFactory) {
    RequireFactory(transformerFactory);
    auto functional = Constants::CreateCalibrationConstantsFunctionalOndrexa();
    functional->SetC0(constantsKVF.c0);
    functional->SetC1(constantsKVF.c1);
    functional->SetC2(constantsKVF.c2);
    auto physical = Constants::CreateCalibrationConstantsPhysicalOndrexa();
    physical->SetBeginRawMass(constantsKVF.beginRawMass);
    physical->SetMeasurementsPerRawMass(constantsKVF.measurementsPerRawMass);
    return transformerFactory->createTransformator(std::move(functional), std::move(physical));
}

// Needs no factory, so the one passed in may be empty. The block holds nothing but c0 and c1; the
// physical constants are therefore created without any values from it.
ICalibrationTransformatorPtr MapKVF2CCO(const legacy::LINEARCalibrationBlock& constantsKVF,
                                        ICalibrationTransformatorFactoryPtr /*transformerFactory*/) {
    auto functional = Constants::CreateCalibrationConstantsFunctionalLinear();
    functional->SetC0(constantsKVF.c0);
    functional->SetC1(constantsKVF.c1);
    return CCOConversionUtil::CreateCalibrationTransformatorLinear(
        std::move(functional), Constants::CreateCalibrationConstantsPhysicalLinear());
}

// Builds the result from two parts: a TOF transformator from the inner block and a polynomial from
// the remaining fields. The TOF part comes first, so a missing factory is reported before any
// polynomial is made.
ICalibrationTransformatorPtr MapKVF2CCO(const legacy::VORMCalibrationBlock& constantsKVF,
                                        ICalibrationTransformatorFactoryPtr transformerFactory) {
    auto tof = TofTransformator(constantsKVF.tof, transformerFactory);
    auto polynomial = CreateCalibrationPolynomialVorm1();
    // The setters mirror the assignments in the writing overload; a field added to one side has to
    // be added to the other.
    polynomial->SetVormCoefficients(constantsKVF.vormCoefficients);
    polynomial->SetCalibrationParentMass(constantsKVF.calibrationParentMass);
    polynomial->SetCalibTimeRangeMin(constantsKVF.calibTimeRangeMin);
    polynomial->SetCalibTimeRangeMax(constantsKVF.calibTimeRangeMax);
    polynomial->SetParentMass(constantsKVF.parentMass);
    polynomial->SetVormTime(constantsKVF.vormTime);
    polynomial->SetCorrectionTime(constantsKVF.correctionTime);
    polynomial->SetIndexRangeMin(constantsKVF.indexRangeMin);
    polynomial->SetIndexRangeMax(constantsKVF.indexRangeMax);
    polynomial->SetIgnoreIndexBounds(constantsKVF.ignoreIndexBounds);
    return CCOConversionUtil::CreateCalibrationTransformatorVorm1(std::move(polynomial), std::move(tof));
}

// Follows the pattern of the first Vorm block, with a TOF transformator plus a polynomial, and
// rebuilds the parent polynomials one by one from their records.
ICalibrationTransformatorPtr MapKVF2CCO(const legacy::VORM2CalibrationBlock& constantsKVF,
                                        ICalibrationTransformatorFactoryPtr transformerFactory) {
    auto tof = TofTransformator(constantsKVF.tof, transformerFactory);
    auto polynomial = CreateCalibrationPolynomialVorm2();
    polynomial->SetMeasuredParentMass(constantsKVF.measuredParentMass);
    polynomial->SetVormTime(constantsKVF.vormTime);
    polynomial->SetCorrectionTime(constantsKVF.correctionTime);
    polynomial->SetInterpolationMode(constantsKVF.interpolationMode);
    polynomial->SetIndexRangeMin(constantsKVF.indexRangeMin);
    polynomial->SetIndexRangeMax(constantsKVF.indexRangeMax);
    polynomial->SetIgnoreIndexBounds(constantsKVF.ignoreIndexBounds);
    std::vector<ICalibrationPolynomialSimplePtr> parents;
    parents.reserve(constantsKVF.parentPolynomials.size());
    // The order of the records is kept, so each parent polynomial has the same position as in the
    // block.
    for (const auto& record : constantsKVF.parentPolynomials) {
        parents.push_back(SimpleOfRecord(record));
    }
    polynomial->SetParentPolynomials(parents);
    polynomial->SetGlobalPolynomial(SimpleOfRecord(constantsKVF.globalPolynomial));
    polynomial->SetVC0Coefficients(constantsKVF.vc0Coefficients);
    return CCOConversionUtil::CreateCalibrationTransformatorVorm2(std::move(polynomial), std::move(tof));
}

// Combines a TOF transformator with the correction polynomial that the mode calls for. Mode 2
// creates the fast polynomial, mode 1 is refused, and other modes only print a warning.
ICalibrationTransformatorPtr MapKVF2CCO(const legacy::PSDCalibrationBlock& constantsKVF,
                                        ICalibrationTransformatorFactoryPtr transformerFactory) {
    auto tof = TofTransformator(constantsKVF.tof, transformerFactory);
    // Starts out empty and stays so for the modes of the default case. The PSD creation helper is
    // then called with an empty polynomial.
    ICalibrationPolynomialPSDPtr polynomial;
    switch (constantsKVF.psdMode) {
        case 1:
            QORV_THROW_WITH_TRACE(std::runtime_error(
                "CCOConversionUtil::MapKVF2CCO: classic psd mode (mode 1) is not supported any more."));
        case 2:
            // The list of arguments is long and mostly made of doubles, so the compiler would not
            // notice two that are exchanged. The indices minArg and maxArg are widened to the
            // doubles that the polynomial takes.
            polynomial = CreateCalibrationPolynomialPSDFAST(
                constantsKVF.spcCoefficients, constantsKVF.ocpCoefficients, constantsKVF.uRefFull,
                constantsKVF.uSegment, constantsKVF.parentMass, constantsKVF.calibrationMass,
                static_cast<double>(constantsKVF.minArg), static_cast<double>(constantsKVF.maxArg));
            break;
        default:
            // Mode 0 and every mode this system does not know (3 and above, negative ones) carry no
            // usable correction: say so instead of passing over it in silence.
            WriteCalibrationConsoleLine(kUnknownPsdModeWarning);
            break;
    }
    return CCOConversionUtil::CreateCalibrationTransformatorPSD(std::move(polynomial), std::move(tof));
}

// Needs neither constants nor a factory: the transformator is made from the polynomial alone.
ICalibrationTransformatorPtr MapKVF2CCO(const legacy::HPCCalibrationBlock& constantsKVF,
                                        ICalibrationTransformatorFactoryPtr /*transformerFactory*/) {
    auto polynomial = calibration::CreateCalibrationPolynomialHPC(constantsKVF.coefficients, constantsKVF.c0,
                                                                  constantsKVF.c2, constantsKVF.minMass,
                                                                  constantsKVF.maxMass);
    auto transformator = calibration::CreateCalibrationTransformatorHPC(std::move(polynomial));
    // The creation function's result is cast to its HPC view to reach SetUse. Both pointers refer
    // to the same object, so the setting also holds for the one returned. An empty result is
    // refused here as well.
    const auto hpc = RequireConstants<ICalibrationTransformatorHPC>(
        transformator,
        "CCOConversionUtil::MapKVF2CCO(const HPCCalibrationBlock& constantsKVF, ...): failed to create "
        "the HPC transformator.");
    hpc->SetUse(constantsKVF.use);
    return transformator;
}

// ---------------------------------------------------------------------------------------------
// Creation helpers.

ICalibrationPolynomialVorm1Ptr CreateCalibrationPolynomialVorm1() {
    // The calibration qualifier is needed here. This function has the same name as the one it
    // calls, so without the qualifier it would call itself without end. The same holds for the
    // other forwarding helpers below.
    return calibration::CreateCalibrationPolynomialVorm1();
}

ICalibrationPolynomialVorm2Ptr CreateCalibrationPolynomialVorm2() {
    return calibration::CreateCalibrationPolynomialVorm2();
}

ICalibrationPolynomialSimplePtr CreateCalibrationPolynomialSimple() {
    // Makes an empty polynomial; the overload below takes the coefficients and the argument range
    // at once.
    return calibration::CreateCalibrationPolynomialSimple();
}

ICalibrationPolynomialSimplePtr CreateCalibrationPolynomialSimple(const std::vector<double>& coefficients,
                                                                  double parentMass, double argRangeMin,
                                                                  double argRangeMax) {
    return calibration::CreateCalibrationPolynomialSimple(coefficients, parentMass, argRangeMin, argRangeMax);
}

// Creates the implementation class directly and returns it as its interface pointer, so callers do
// not depend on the class.
ICalibrationPolynomialPSDFASTPtr CreateCalibrationPolynomialPSDFAST(
    const std::vector<double>& spcCoefficients, const std::vector<double>& ocpCoefficients, double uRefFull,
    double uSegment, double parentMass, double calibrationMass, double minArg, double maxArg) {
    return std::make_shared<Transformation::CalibrationPolynomialPSDFAST>(
        spcCoefficients, ocpCoefficients, uRefFull, uSegment, parentMass, calibrationMass, minArg, maxArg);
}

ICalibrationTransformatorPtr CreateCalibrationTransformatorVorm1(ICalibrationPolynomialVorm1Ptr polynomial,
                                                                 ICalibrationTransformatorPtr transformator) {
    return calibration::CreateCalibrationTransformatorVorm1(polynomial, transformator);
}

ICalibrationTransformatorPtr CreateCalibrationTransformatorVorm2(ICalibrationPolynomialVorm2Ptr polynomial,
                                                                 ICalibrationTransformatorPtr transformator) {
    return calibration::CreateCalibrationTransformatorVorm2(polynomial, transformator);
}

ICalibrationTransformatorPtr CreateCalibrationTransformatorFTMS04(
    ICalibrationConstantsFunctionalPtr functional, ICalibrationConstantsPhysicalPtr physical) {
    return calibration::CreateCalibrationTransformatorFTMS04(std::move(functional), std::move(physical));
}

ICalibrationTransformatorPtr CreateCalibrationTransformatorFTMS15(
    ICalibrationConstantsFunctionalPtr functional, ICalibrationConstantsPhysicalPtr physical) {
    return calibration::CreateCalibrationTransformatorFTMS15(std::move(functional), std::move(physical));
}

ICalibrationTransformatorPtr CreateCalibrationTransformatorPSD(ICalibrationPolynomialPSDPtr polynomial,
                                                               ICalibrationTransformatorPtr transformator) {
    // The order changes here: this helper takes the polynomial first, while the function it calls
    // takes the transformator first.
    return calibration::CreateCalibrationTransformatorPSD(std::move(transformator), std::move(polynomial));
}

ICalibrationTransformatorPtr CreateCalibrationTransformatorLinear(
    ICalibrationConstantsFunctionalPtr functional, ICalibrationConstantsPhysicalPtr physical) {
    return calibration::CreateCalibrationTransformatorLinear(std::move(functional), std::move(physical));
}

// Creates a linear transformator without constants, whereas the overload above is given both sets.
ICalibrationTransformatorPtr CreateCalibrationTransformatorLinear() {
    return std::make_shared<Transformation::CalibrationTransformatorLinear>();
}

ICalibrationTransformatorIndexBoundsCheckerPtr CreateCalibrationTransformatorIndexBoundsChecker() {
    return std::make_shared<Transformation::CalibrationTransformatorIndexBoundsChecker>();
}

// All four arguments are bytes, so two exchanged ones compile without a warning. The order is
// acquisition mode, polarity, scan mode, MS/MS level, which is not the order of the legacy key.
IMeasurementModeInfoPtr CreateMeasurementModeInfo(std::uint8_t acquisitionMode, std::uint8_t polarity,
                                                  std::uint8_t scanMode, std::uint8_t msmsLevel) {
    return std::make_shared<Transformation::MeasurementModeInfo>(acquisitionMode, polarity, scanMode,
                                                                 msmsLevel);
}

// Leaves all four values to the defaults of the mode info class.
IMeasurementModeInfoPtr CreateMeasurementModeInfo() {
    return std::make_shared<Transformation::MeasurementModeInfo>();
}

}  // namespace CCOConversionUtil
}  // namespace calibration
}  // namespace qorv
