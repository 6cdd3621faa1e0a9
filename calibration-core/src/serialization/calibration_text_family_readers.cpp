/*
 * Turns the family section of a calibration text into a transformator. Each reader puts a token
 * reader on the caller's stream, checks the prefix, fills a functional and a physical constants
 * object and hands both to a creator. Outside the TOF reader the constants objects parse the text
 * themselves: ReadConstantsText gives one object the text and returns what it leaves, so the order
 * of these calls is the order of the values in the text. The FTMS reader goes over its line twice,
 * because a value in the middle of it decides which constants class has to read it.
 */
#include "calibration-core/src/serialization/calibration_text_family_readers.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "calibration-core/src/constants/calibration_constants_creation.h"
#include "calibration-core/src/constants/constants_text.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_serialization_constants.h"
#include "calibration-core/src/serialization/calibration_text_tokens.h"
#include "calibration-core/src/transformation/factory/calibration_transformator_factory.h"
#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace calibration {
namespace Transformation {

namespace {

// Accepted on its own by the TOF2 reader, and as the second token, behind kTof2TempCompPrefix, by
// the temperature-compensated one.
constexpr const char* kTof2Prefix = "V1.0CTOF2CalibrationConstants";
constexpr const char* kTof2TempCompPrefix = "V1.0CTOF2TemperatureCompensatedCalibrationConstants";

// Lets `constants` read its values from the front of `text`; returns what it leaves.
template <class Constants>
std::string ReadConstantsText(const std::shared_ptr<Constants>& constants, std::string text) {
    // The cast yields a second pointer to the same object, so the values read end up in the
    // constants the caller already holds and later passes to a creator.
    const auto reader = std::dynamic_pointer_cast<ICalibrationDeserializationConstants>(constants);
    if (!reader) {
        // Every constants class of the calibration library reads its own text.
        QORV_THROW_WITH_TRACE(std::logic_error("calibration text: constants without a text reader"));
    }
    // The returned remainder is the only record of how far the reading got; the next constants
    // object must be given this string and not the original line.
    return reader->Deserialize(std::move(text));
}

// The rest of the line behind a TOF2 prefix: TOF physical constants, then `functional`.
ICalibrationTransformatorPtr ReadTof2Constants(CalibrationTextTokens& tokens,
                                               const ICalibrationConstantsFunctionalPtr& functional,
                                               const ICalibrationTransformatorFactory& factory) {
    // Physical constants stand first in TOF2 text, while Ondrexa and FTMS text starts with the
    // functional ones. The functional object must therefore see only what this one leaves.
    const auto physical = Constants::CreateCalibrationConstantsPhysicalTOF();
    const std::string rest = ReadConstantsText(physical, tokens.ReadRestOfLine());
    // Fills the caller's object in place, so the class chosen by the caller decides how the values
    // are read. The remainder is dropped here, which ends the section.
    ReadConstantsText(functional, rest);
    return factory.createTransformator(functional, physical);
}

}  // namespace

// Takes its values token by token and never asks for the rest of the line, which leaves the stream
// right behind the calibration mode for a caller that has more to read.
ICalibrationTransformatorPtr DeserializeFromStringTOF(std::istringstream& in,
                                                      const ICalibrationTransformatorFactory& factory) {
    CalibrationTextTokens tokens(in, "DeserializeFromStringTOF");
    const std::string prefix = tokens.ReadToken();
    if (!IsOneOf(prefix, {"V1.0CTOFCalibrationConstants", "V2.0CTOFCalibrationConstants",
                          "V3.0CTOFCalibrationConstants"})) {
        QORV_THROW_WITH_TRACE(std::runtime_error(
            "CalibrationTransformatorFactorySerialization::DeserializeFromStringTOF: Calibration "
            "deserialization failed: invalid calibration constants prefix string. Expected one of "
            "'V1.0CTOFCalibrationConstants', 'V2.0CTOFCalibrationConstants', "
            "'V3.0CTOFCalibrationConstants', but read '" +
            prefix + "'."));
    }
    // The six reads are separate statements because their order is the text format, and C++ does
    // not fix the order in which function arguments are evaluated. For example "0.5 1 2 3 4 7"
    // gives timeDelay 0.5, timeBase 1, c0 2, c1 3, c2 4 and calibMode 7.
    const double timeDelay = tokens.ReadReal("the time delay");
    const double timeBase = tokens.ReadReal("the time base");
    const double c0 = tokens.ReadReal("c0");
    const double c1 = tokens.ReadReal("c1");
    const double c2 = tokens.ReadReal("c2");
    // The mode is only stored in the functional constants; it selects no class here, unlike the
    // FTMS mode.
    const std::int32_t calibMode = tokens.ReadInt("the calibration mode");
    // The creator wants the functional constants first, although the physical values (time delay
    // and time base) come first in the text.
    return factory.createTransformator(
        Constants::CreateCalibrationConstantsFunctionalTOF1(c0, c1, c2, calibMode),
        Constants::CreateCalibrationConstantsPhysicalTOF(timeDelay, timeBase));
}

ICalibrationTransformatorPtr DeserializeFromStringOndrexa(std::istringstream& in,
                                                          const ICalibrationTransformatorFactory& factory) {
    CalibrationTextTokens tokens(in, "DeserializeFromStringOndrexa");
    const std::string prefix = tokens.ReadToken();
    if (!IsOneOf(prefix, {"V1.0COndrexaCalibrationConstants", "V2.0COndrexaCalibrationConstants",
                          "V3.0COndrexaCalibrationConstants"})) {
        QORV_THROW_WITH_TRACE(std::runtime_error(
            "qorv::calibration::CalibrationTransformatorFactorySerialization::DeserializeFromStringOndrexa: "
            "Calibration deserialization failed: invalid calibration constants prefix string. Expected one "
            "of 'V1.0COndrexaCalibrationConstants','V2.0COndrexaCalibrationConstants',"
            "'V3.0COndrexaCalibrationConstants', but read '" +
            prefix + "'."));
    }
    // Both objects start without values from the text. In the nested call below the inner read has
    // to finish first, since its result is the text the outer one reads.
    const auto functional = Constants::CreateCalibrationConstantsFunctionalOndrexa();
    const auto physical = Constants::CreateCalibrationConstantsPhysicalOndrexa();
    // The functional constants come first here; the mode token behind the physical ones is not read.
    ReadConstantsText(physical, ReadConstantsText(functional, tokens.ReadRestOfLine()));
    return factory.createTransformator(functional, physical);
}

// Finds the mode with a trial scan, then reads the same line again from its start with the
// constants class that belongs to the mode. The transformators come from creator functions called
// directly; the factory parameter only keeps the signature equal to that of the other readers.
ICalibrationTransformatorPtr DeserializeFromStringFTMS(std::istringstream& in,
                                                       const ICalibrationTransformatorFactory& /*factory*/) {
    static const std::string kContext =
        "CalibrationTransformatorFactorySerialization::DeserializeFromStringFTMS";
    CalibrationTextTokens tokens(in, kContext);
    const std::string prefix = tokens.ReadToken();
    if (!IsOneOf(prefix, {"V1.0CICRCalibrationConstants", "V2.0CICRCalibrationConstants",
                          "V3.0CICRCalibrationConstants"})) {
        // std::invalid_argument derives from std::logic_error, so a handler for std::runtime_error
        // catches the mode errors further down but not this one.
        QORV_THROW_WITH_TRACE(std::invalid_argument(
            kContext +
            ": Calibration deserialization failed: invalid calibration constants prefix string. Expected "
            "'V1.0CICRCalibrationConstants', 'V2.0CICRCalibrationConstants', or  "
            "'V3.0CICRCalibrationConstants', but found '" +
            prefix + "'."));
    }
    // Kept as an unchanged string because it is parsed twice, while the stream has already moved
    // past it.
    const std::string rest = tokens.ReadRestOfLine();
    // The FTMS calibration mode is the sixth value: behind the functional constants' four values
    // and the physical constants' point count.
    std::int32_t mode = 0;
    {
        // With "1 2 3 0 128 5" the loop passes over 1, 2, 3, 0 and 128, and the integer read
        // behind it gives mode 5, hence the FTMS15 branch. The scan has its own scope, as nothing
        // but the mode is needed from it.
        Constants::ConstantsTextReader scan(rest, kContext);
        for (const char* what :
             {"alpha", "beta", "freq high", "the quadratic flag", "the number of points"}) {
            // The results are discarded and only the position counts, which is why the flag and
            // the point count can be read as reals too. The names in the list serve the reader's
            // messages; their number, five, is what places the scan before the mode.
            scan.ReadReal(what);
        }
        mode = scan.ReadInteger("the FTMS calibration mode");
    }
    // Both supported branches use the same physical class, so the object is created ahead of the
    // choice.
    const auto physical = Constants::CreateCalibrationConstantsPhysicalFTMS();
    switch (mode) {
        case 0:
        case 4: {
            // Reading starts again at the first value: the functional constants take theirs from
            // the full line and the physical ones continue with the remainder.
            const auto functional = Constants::CreateCalibrationConstantsFunctionalFTMS04();
            ReadConstantsText(physical, ReadConstantsText(functional, rest));
            return CreateCalibrationTransformatorFTMS04(functional, physical);
        }
        case 1:
        case 5: {
            // Despite the digits in the class name, only modes 1 and 5 get here; 3 and 6 are
            // refused below.
            const auto functional = Constants::CreateCalibrationConstantsFunctionalFTMS1356();
            ReadConstantsText(physical, ReadConstantsText(functional, rest));
            return CreateCalibrationTransformatorFTMS15(functional, physical);
        }
        // The remaining cases end in a throw, so they need no break, and the function needs no
        // return behind the switch.
        case 2:
            QORV_THROW_WITH_TRACE(std::runtime_error(kContext + ": mode 2 not supported."));
        case 3:
        case 6:
            QORV_THROW_WITH_TRACE(std::runtime_error(kContext + ": mode 3 or 6 not supported."));
        default:
            QORV_THROW_WITH_TRACE(std::runtime_error(
                kContext + ": unknown FTMS operation mode: " + Constants::FormatInteger(mode)));
    }
}

// Like the FTMS reader, this one calls its creator function directly and leaves the factory aside.
ICalibrationTransformatorPtr DeserializeFromStringLinear(
    std::istringstream& in, const ICalibrationTransformatorFactory& /*factory*/) {
    CalibrationTextTokens tokens(in, "DeserializeFromStringLinear");
    const std::string prefix = tokens.ReadToken();
    if (!IsOneOf(prefix, {"V1.0CLinearCalibrationConstants", "V2.0CLinearCalibrationConstants",
                          "V3.0CLinearCalibrationConstants"})) {
        QORV_THROW_WITH_TRACE(std::runtime_error(
            "qorv::calibration::CalibrationTransformatorFactorySerialization::DeserializeFromStringLinear: "
            "Calibration deserialization failed: invalid calibration constants prefix string: Expected one "
            "of 'V1.0CLinearCalibrationConstants', 'V2.0CLinearCalibrationConstants', "
            "'V3.0CLinearCalibrationConstants', but read '" +
            prefix + "'."));
    }
    // The physical constants (a0 = 0, a1 = 1) take no tokens; the "-1" behind c0 and c1 is not read.
    const auto physical = Constants::CreateCalibrationConstantsPhysicalLinear();
    const auto functional = Constants::CreateCalibrationConstantsFunctionalLinear();
    // The physical object still goes first and passes the line on. From "2 0.5 -1" it takes
    // nothing, the functional object takes c0 = 2 and c1 = 0.5, and "-1" remains in the dropped
    // remainder.
    ReadConstantsText(functional, ReadConstantsText(physical, tokens.ReadRestOfLine()));
    return CreateCalibrationTransformatorLinear(functional, physical);
}

// Accepts one exact prefix and leaves everything behind it to ReadTof2Constants, which it shares
// with the temperature-compensated reader.
ICalibrationTransformatorPtr DeserializeFromStringTOF2(std::istringstream& in,
                                                       const ICalibrationTransformatorFactory& factory) {
    CalibrationTextTokens tokens(in, "DeserializeFromStringTOF2");
    const std::string prefix = tokens.ReadToken();
    if (prefix != kTof2Prefix) {
        QORV_THROW_WITH_TRACE(std::invalid_argument(
            "CalibrationTransformatorFactorySerialization::DeserializeFromStringTOF2: Calibration "
            "deserialization failed: invalid calibration constants prefix string (expected "
            "'V1.0CTOF2CalibrationConstants', but read " +
            prefix + ")"));
    }
    return ReadTof2Constants(tokens, Constants::CreateCalibrationConstantsFunctionalTOF2(), factory);
}

// Expects two prefix tokens in a fixed order. A plain TOF2 section fails at the first token, so
// the two kinds of section cannot be taken for each other.
ICalibrationTransformatorPtr DeserializeFromStringTOF2TempComp(
    std::istringstream& in, const ICalibrationTransformatorFactory& factory) {
    CalibrationTextTokens tokens(in, "DeserializeFromStringTOF2TempComp");
    static const std::string kMessage =
        "CalibrationTransformatorFactorySerialization::DeserializeFromStringTOF2TempComp: Calibration "
        "deserialization failed: invalid calibration constants prefix string (expected '";
    const std::string first = tokens.ReadToken();
    if (first != kTof2TempCompPrefix) {
        QORV_THROW_WITH_TRACE(
            std::invalid_argument(kMessage + kTof2TempCompPrefix + "', but read " + first + ")"));
    }
    // Read only after the first token was accepted, so the message names the prefix that really
    // failed. This token must be consumed before the constants are read, or it would stand in
    // front of the physical values.
    const std::string second = tokens.ReadToken();
    if (second != kTof2Prefix) {
        QORV_THROW_WITH_TRACE(std::invalid_argument(kMessage + kTof2Prefix + "', but read " + second + ")"));
    }
    // From here on the path is that of plain TOF2; only the functional object differs, and its own
    // text reader determines which values it takes from the remainder.
    return ReadTof2Constants(
        tokens, Constants::CreateCalibrationConstantsFunctionalTOF2TemperatureCompensation(), factory);
}

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
