/*
 * Reads the PSD, Vorm and Vorm2 family sections, whose calibrations are built on top of a TOF
 * calibration. Each of the three readers checks its prefix, lets a TOF reader consume the embedded
 * TOF section from the same stream, and then reads its own values in a fixed order. Nothing in the
 * text names a value, so values that are no longer used must still be read to keep the stream in
 * step. Only after the section has been read are the polynomial and the transformator created, and
 * the stream is left where the section ended.
 */
#include "calibration-core/src/serialization/decorator_text_readers.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "calibration-core/src/constants/calibration_constants_creation.h"
#include "calibration-core/src/serialization/calibration_text_family_readers.h"
#include "calibration-core/src/serialization/calibration_text_tokens.h"
#include "calibration-core/src/serialization/polynomial_text.h"
#include "calibration-core/src/transformation/calibration_polynomial_vorm1.h"
#include "calibration-core/src/transformation/psd/calibration_polynomial_psd_fast.h"
#include "calibration-core/src/transformation/vorm/calibration_polynomial_vorm2.h"
#include "calibration-core/src/transformation/vorm/calibration_transformator_vorm1.h"
#include "calibration-core/src/transformation/vorm/calibration_transformator_vorm2.h"
#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace calibration {
namespace Transformation {

namespace {

using FailureKind = CalibrationTextTokens::FailureKind;

constexpr const char* kPsdContext = "CalibrationTransformatorFactorySerialization::DeserializeFromStringPSD";
constexpr const char* kPsdPrefixV1 = "V1.0CPSDCalibrationConstants";
constexpr const char* kPsdPrefixV2 = "V2.0CPSDCalibrationConstants";
constexpr const char* kPsdPrefixV3 = "V3.0CPSDCalibrationConstants";
// Both types are recognised when reading, but only the fast one leads to a calibration.
constexpr int kPsdTypeClassic = 1;
constexpr int kPsdTypeFast = 2;

constexpr const char* kVormContext =
    "qorv::calibration::CalibrationTransformatorFactorySerialization::DeserializeFromStringVorm";
constexpr const char* kVormPrefixV1 = "V1.0CVORMCalibrationConstants";
constexpr const char* kVormPrefixV2 = "V2.0CVORMCalibrationConstants";
constexpr const char* kVormPrefixV21 = "V2.1CVORMCalibrationConstants";
constexpr const char* kVormPrefixV3 = "V3.0CVORMCalibrationConstants";
// Shared tail of the Vorm messages; the reader puts its context and, for values, the stretch being
// read in front of it.
constexpr const char* kNewerSoftware =
    "Invalid calibration string, ignoring. Was data written with newer software?";

constexpr const char* kVorm2Prefix = "V1.0CVorm2CalibrationConstants";
// Used for a wrong Vorm2 prefix, a negative polynomial count and unreadable values alike, so the
// message alone does not tell which of them happened.
constexpr const char* kVorm2Failure =
    "CalibrationTransformatorFactorySerialization::DeserializeFromStringVorm2: Invalid calibration string, "
    "ignoring. Was data written with newer software?";

// Raises std::invalid_argument, unlike the default errors of the token reader, which are
// std::runtime_error. Callers of the PSD reader can therefore meet both types.
[[noreturn]] void RefusePsd(const std::string& detail) {
    QORV_THROW_WITH_TRACE(std::invalid_argument(std::string(kPsdContext) + ": " + detail));
}

}  // namespace

// The three versions share the values from the PSD type to the OCP list and differ only in what
// follows. Version 1 adds an integer, a flag and an integer. Version 2 adds an integer, a list,
// two reals, a flag and an integer. Version 3 adds nothing.
ICalibrationTransformatorPtr DeserializeFromStringPSD(std::istringstream& in,
                                                      const ICalibrationTransformatorFactory& factory) {
    CalibrationTextTokens tokens(in, kPsdContext);
    const std::string prefix = tokens.ReadToken();
    if (!IsOneOf(prefix, {kPsdPrefixV1, kPsdPrefixV2, kPsdPrefixV3})) {
        RefusePsd(
            std::string("Calibration deserialization failed: invalid calibration constants prefix string: "
                        "Expected '") +
            kPsdPrefixV1 + "', '" + kPsdPrefixV2 + "', or '" + kPsdPrefixV3 + "', but found " + prefix +
            "' instead.");
    }
    // The token reader holds no text of its own, so the TOF reader can take over the stream here
    // and the tokens below continue right after the TOF section.
    const ICalibrationTransformatorPtr tof = DeserializeFromStringTOF(in, factory);

    // The type is only judged once the section has been read to its end. A classic section that is
    // cut short therefore reports the unreadable value and not the unsupported mode.
    const std::int32_t psdType = tokens.ReadInt("the PSD type");
    const double uRefFull = tokens.ReadReal("URefFull");
    const double uSegment = tokens.ReadReal("USegment");
    const double parentMass = tokens.ReadReal("the parent mass");
    const double calibrationMass = tokens.ReadReal("the calibration mass");
    const double minArg = tokens.ReadReal("minArg");
    const double maxArg = tokens.ReadReal("maxArg");
    // The computed coefficients and an empty list precede the two lists the polynomial is built from.
    tokens.ReadVector("the PSD polynomial coefficients");
    tokens.ReadVector("the unused PSD list");
    const std::vector<double> spc = tokens.ReadVector("the SPC coefficients");
    const std::vector<double> ocp = tokens.ReadVector("the OCP coefficients");

    // Older sections carry values that are no longer used; they must still be readable.
    if (prefix == kPsdPrefixV1) {
        // From here on unreadable values raise std::invalid_argument with this text; up to this
        // point the default std::runtime_error applies.
        tokens.SetFailureMessage(std::string(kPsdContext) +
                                     ": Unexpected calibration extension block, ignoring. Was data written "
                                     "with newer software?",
                                 FailureKind::InvalidArgument);
        tokens.ReadInt("the extension block");
    }
    // For version 1 this replaces the message set just above, so a bad extension integer and a bad
    // closing value are reported differently.
    if (prefix != kPsdPrefixV3) {
        tokens.SetFailureMessage(std::string(kPsdContext) +
                                     ": Invalid calibration string, ignoring. Was data written with newer "
                                     "software? Expected an int value here...",
                                 FailureKind::InvalidArgument);
        if (prefix == kPsdPrefixV2) {
            tokens.ReadInt("the extension integer");
            tokens.ReadVector("the extension list");
            tokens.ReadReal("the first extension real");
            tokens.ReadReal("the second extension real");
        }
        tokens.ReadFlag("the closing flag");
        tokens.ReadInt("the closing integer");
    }

    if (psdType == kPsdTypeClassic) {
        RefusePsd("psd classic mode is no longer supported.");
    }
    if (psdType != kPsdTypeFast) {
        RefusePsd("Invalid calibration serialization: Unknown psd type.");
    }
    const auto polynomial = std::make_shared<CalibrationPolynomialPSDFAST>(
        spc, ocp, uRefFull, uSegment, parentMass, calibrationMass, minArg, maxArg);
    // Only the constants of the embedded TOF calibration are passed on. The transformator that
    // carried them is dropped when this method returns.
    return factory.createDecoratedTransformator(tof->GetFunctionalConstants(), tof->GetPhysicalConstants(),
                                                polynomial);
}

// The prefix decides two things: whether an ignore flag stands after the index range (2.1 and
// 3.0), and which unused values close the section (1.0, 2.0 and 2.1). The values in between have
// the same order in all four versions.
ICalibrationTransformatorPtr DeserializeFromStringVorm(std::istringstream& in,
                                                       const ICalibrationTransformatorFactory& factory) {
    CalibrationTextTokens tokens(in, kVormContext);
    const std::string prefix = tokens.ReadToken();
    if (!IsOneOf(prefix, {kVormPrefixV1, kVormPrefixV2, kVormPrefixV21, kVormPrefixV3})) {
        QORV_THROW_WITH_TRACE(
            std::runtime_error(std::string(kVormContext) + ": " + kNewerSoftware +
                               " Details: Version ID was not one of 'V1.0CVORMCalibrationConstants', "
                               "'V2.0CVORMCalibrationConstants', 'V2.1CVORMCalibrationConstants', "
                               "'V3.0CVORMCalibrationConstants'. "));
    }
    const ICalibrationTransformatorPtr tof = DeserializeFromStringTOF(in, factory);

    // Set after the TOF section, so errors raised in there keep their own text. The message covers
    // everything up to the calibration mode, so a bad index range is also reported as "While
    // reading calibMode".
    tokens.SetFailureMessage(std::string(kVormContext) + ": While reading calibMode: " + kNewerSoftware);
    tokens.ReadInt("the unused leading integer");
    const std::int32_t indexRangeMin = tokens.ReadInt("the lower end of the index range");
    const std::int32_t indexRangeMax = tokens.ReadInt("the upper end of the index range");
    // Version 2.0 and older have no ignore flag: the next token is already the first real.
    const bool withFlag = prefix == kVormPrefixV21 || prefix == kVormPrefixV3;
    // The order of the operands matters: the flag may be read only when the version has one. For a
    // 2.0 section, reading first would consume the lower time range, and every later value would
    // be taken from the wrong place. Without the flag the bounds are not ignored.
    const bool ignoreIndexBounds = withFlag && tokens.ReadFlag("the ignore flag");
    const double timeRangeMin = tokens.ReadReal("the lower end of the calibration time range");
    const double timeRangeMax = tokens.ReadReal("the upper end of the calibration time range");
    const double vormTime = tokens.ReadReal("the Vorm time");
    const double correctionTime = tokens.ReadReal("the correction time");
    const double calibrationParentMass = tokens.ReadReal("the calibration parent mass");
    const double parentMass = tokens.ReadReal("the parent mass");
    const std::vector<double> vormCoefficients = tokens.ReadVector("the Vorm coefficients");
    tokens.ReadVector("the unused list");
    tokens.ReadInt("the first unused integer");
    tokens.ReadInt("the second unused integer");
    const std::int32_t calibMode = tokens.ReadInt("the calibration mode");

    // Version 3.0 ends with the calibration mode. The older ones go on with values that are read
    // and dropped: four lists and an integer for 1.0, or an integer, a list and two reals for 2.0
    // and 2.1, then a flag and an integer for all of them.
    if (prefix != kVormPrefixV3) {
        tokens.SetFailureMessage(std::string(kVormContext) + ": While reading iDummy: " + kNewerSoftware);
        if (prefix == kVormPrefixV1) {
            for (int i = 0; i < 4; ++i) {
                tokens.ReadVector("an unused list");
            }
            tokens.ReadInt("an unused integer");
        } else {
            tokens.ReadInt("an unused integer");
            tokens.ReadVector("an unused list");
            tokens.ReadReal("an unused real");
            tokens.ReadReal("an unused real");
        }
        // The value is dropped, but it still has to be "0" or "1"; any other token rejects the
        // whole section.
        tokens.ReadFlag("the closing flag");
        tokens.ReadInt("the closing integer");
    }

    const ICalibrationPolynomialVorm1Ptr polynomial = CreateCalibrationPolynomialVorm1();
    polynomial->SetVormCoefficients(vormCoefficients);
    polynomial->SetCalibrationParentMass(calibrationParentMass);
    polynomial->SetCalibTimeRangeMin(timeRangeMin);
    polynomial->SetCalibTimeRangeMax(timeRangeMax);
    polynomial->SetParentMass(parentMass);
    polynomial->SetVormTime(vormTime);
    polynomial->SetIndexRangeMin(indexRangeMin);
    polynomial->SetIndexRangeMax(indexRangeMax);
    polynomial->SetIgnoreIndexBounds(ignoreIndexBounds);
    polynomial->SetCorrectionTime(correctionTime);
    // The Vorm transformator is built around the complete TOF transformator, whereas the PSD
    // reader passes on only its constants.
    const ICalibrationTransformatorPtr result = CreateCalibrationTransformatorVorm1(polynomial, tof);
    // This mode comes from the Vorm section itself, not from the embedded TOF section.
    result->SetCalibMode(calibMode);
    return result;
}

// Reads a TOF section of six values: time delay, time base, c0, c1, c2 and the calibration mode.
// All three accepted prefixes lead to the same layout. The token reader created here is separate
// from the caller's, so the caller's failure message does not carry over and is set again below.
ICalibrationTransformatorPtr DeserializeFromStringTOFModifiedStream(
    std::istringstream& in, const ICalibrationTransformatorFactory& factory) {
    CalibrationTextTokens tokens(in, "DeserializeFromStringTOFModifiedStream");
    const std::string prefix = tokens.ReadToken();
    if (!IsOneOf(prefix, {"V1.0CTOFCalibrationConstants", "V2.0CTOFCalibrationConstants",
                          "V3.0CTOFCalibrationConstants"})) {
        QORV_THROW_WITH_TRACE(std::runtime_error(
            "CalibrationTransformatorFactorySerialization::DeserializeFromStringTOFModifiedStream: "
            "Calibration deserialization failed: invalid calibration constants prefix string"));
    }
    // Only a Vorm2 section embeds this form, so its values fail with that section's message.
    tokens.SetFailureMessage(kVorm2Failure);
    const auto physical = Constants::CreateCalibrationConstantsPhysicalTOF();
    physical->SetTimeDelay(tokens.ReadReal("the time delay"));
    physical->SetTimeBase(tokens.ReadReal("the time base"));
    const auto functional = Constants::CreateCalibrationConstantsFunctionalTOF1();
    functional->SetC0(tokens.ReadReal("c0"));
    functional->SetC1(tokens.ReadReal("c1"));
    functional->SetC2(tokens.ReadReal("c2"));
    // The mode is read as a real and cut to an integer, so both "1" and "1.0" give 1.
    functional->SetCalibMode(tokens.ReadTruncatedInt("the calibration mode"));
    return factory.createTransformator(functional, physical);
}

// Order of the section: prefix, TOF part, counted parent polynomials, global polynomial, VC0 list,
// modes and times, two prepared polynomials, index range with its flag, two unused integers and
// the calibration mode. The simple polynomials are read straight from the stream, so the failure
// message set on the token reader does not apply to their errors.
ICalibrationTransformatorPtr DeserializeFromStringVorm2(std::istringstream& in,
                                                        const ICalibrationTransformatorFactory& factory) {
    CalibrationTextTokens tokens(in, "DeserializeFromStringVorm2");
    tokens.SetFailureMessage(kVorm2Failure);
    // A text that has already ended yields an empty token, which differs from the prefix and is
    // refused here as well.
    if (tokens.ReadToken() != kVorm2Prefix) {
        QORV_THROW_WITH_TRACE(std::runtime_error(kVorm2Failure));
    }
    const ICalibrationTransformatorPtr tof = DeserializeFromStringTOFModifiedStream(in, factory);

    const std::int32_t count = tokens.ReadInt("the number of parent polynomials");
    // A negative count would skip the loop below, and the first parent would then be read as the
    // global polynomial. Zero is accepted and gives an empty parent list.
    if (count < 0) {
        QORV_THROW_WITH_TRACE(std::runtime_error(kVorm2Failure));
    }
    // No room is reserved for the stated count: a count larger than the text runs out of
    // polynomials to read first.
    std::vector<ICalibrationPolynomialSimplePtr> parents;
    // With a count of 2, the first two polynomials become parents and the third is read below as
    // the global one. A wrong count therefore shifts everything that follows.
    for (std::int32_t i = 0; i < count; ++i) {
        parents.push_back(DeserializePolynomialSimple(in));
    }
    const ICalibrationPolynomialSimplePtr global = DeserializePolynomialSimple(in);
    const std::vector<double> vc0 = tokens.ReadVector("the VC0 coefficients");
    const std::int32_t interpolationMode = tokens.ReadInt("the interpolation mode");
    // Read only to move the stream on to the Vorm time.
    tokens.ReadInt("the unused integer");
    const double vormTime = tokens.ReadReal("the Vorm time");
    const double correctionTime = tokens.ReadReal("the correction time");
    const double measuredParentMass = tokens.ReadReal("the measured parent mass");
    // The prepared polynomials the writer adds; the transformator derives them again.
    DeserializePolynomialSimple(in);
    DeserializePolynomialSimple(in);
    const std::int32_t indexRangeMin = tokens.ReadInt("the lower end of the index range");
    const std::int32_t indexRangeMax = tokens.ReadInt("the upper end of the index range");
    // Unlike in the Vorm section, the flag is not tied to a version here and must be present.
    const bool ignoreIndexBounds = tokens.ReadFlag("the ignore flag");
    tokens.ReadInt("the first unused integer");
    tokens.ReadInt("the second unused integer");
    const std::int32_t calibMode = tokens.ReadInt("the calibration mode");

    // The polynomial is filled completely before the transformator is created from it. The two
    // prepared polynomials and the three unused integers do not enter it.
    const ICalibrationPolynomialVorm2Ptr polynomial = CreateCalibrationPolynomialVorm2();
    polynomial->SetParentPolynomials(parents);
    polynomial->SetGlobalPolynomial(global);
    polynomial->SetVC0Coefficients(vc0);
    polynomial->SetInterpolationMode(interpolationMode);
    polynomial->SetVormTime(vormTime);
    polynomial->SetCorrectionTime(correctionTime);
    polynomial->SetMeasuredParentMass(measuredParentMass);
    polynomial->SetIndexRangeMin(indexRangeMin);
    polynomial->SetIndexRangeMax(indexRangeMax);
    polynomial->SetIgnoreIndexBounds(ignoreIndexBounds);
    const ICalibrationTransformatorPtr result = CreateCalibrationTransformatorVorm2(polynomial, tof);
    // As in the Vorm reader, the mode applied last is the one that closes this section; the mode
    // inside the TOF part was set on that part's own constants.
    result->SetCalibMode(calibMode);
    return result;
}

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
