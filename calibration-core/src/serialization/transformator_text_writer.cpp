/*
 * Turns a calibration transformator into its one-line text: a head, an HPC section, then the data
 * of one layer of the decorator chain. SerializeTransformatorTemplate drives the sequence and
 * hands over the result once all parts have succeeded. The HPC step also decides which layer
 * supplies the data, so it has to run before the data step; that layer then writes its data
 * through a virtual call. SerializePraefixAndConstants is a separate helper that writes a prefix
 * and both sets of constants. Objects that lack a needed interface are refused with
 * std::invalid_argument.
 */
#include "calibration-core/src/serialization/transformator_text_writer.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <locale>
#include <memory>
#include <stdexcept>
#include <utility>

#include "calibration-core/src/constants/constants_text.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/calibration_strategy.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_serialization_constants.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_serialization_transformators.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_bounds_checker.h"
#include "calibration-core/src/serialization/polynomial_text.h"
#include "calibration-core/src/utilities/calibration_utilities.h"
#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace calibration {
namespace Transformation {

using Constants::FormatInteger;

namespace {

[[noreturn]] void RefuseUnserializable() {
    QORV_THROW_WITH_TRACE(std::invalid_argument(
        "qorv::calibration::Transformation::SerializeTransformatorTemplate( ICalibrationTransformatorPtr "
        "transformer, std::string & s )\nTransformer does not offer serialization interface."));
}

// An index offset or bound plus 0.5, truncated toward zero; beyond the 32-bit range the nearest
// limit, so the conversion is never undefined. NaN has no integer to stand for it.
std::int32_t RoundForText(double value, const char* what) {
    // Has to come first: NaN fails both range comparisons below and would reach the cast, which is
    // undefined for it.
    if (std::isnan(value)) {
        QORV_THROW_WITH_TRACE(std::invalid_argument(
            std::string("qorv::calibration::Transformation::SerializeCalibratorHeader: the ") + what +
            " is not a number and cannot be written."));
    }
    const double shifted = value + 0.5;
    // The limits are tested on the shifted value: 2147483647.5 becomes 2147483648.0 and is capped,
    // while -2147483648.9 becomes -2147483648.4, passes both tests and truncates to the lowest
    // 32-bit value.
    if (shifted >= 2147483648.0) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (shifted <= -2147483649.0) {
        return std::numeric_limits<std::int32_t>::min();
    }
    // 12.7 gives 13.2 and so 13; -12.7 gives -12.2 and so -12, because the cast drops the fraction
    // toward zero.
    return static_cast<std::int32_t>(shifted);
}

}  // namespace

void SerializeCalibratorHeader(const ICalibrationTransformatorConstPtr& transformer, std::ostringstream& os) {
    std::string text = "V3.0CCalibrator ";
    text += FormatInteger(transformer->GetCalibrationStrategy());
    text += " 1 ";
    text += FormatInteger(RoundForText(transformer->GetIndexOffset(), "index offset"));
    text += " ";
    // Only the outermost object is asked for index bounds. Without an HPC layer, a raw checker
    // around an index checker gets flag 0 here, and the bounds appear in the nested text that the
    // raw checker supplies as its data.
    if (const auto bounds =
            std::dynamic_pointer_cast<const ICalibrationTransformatorIndexBoundsChecker>(transformer)) {
        text += "1 ";
        text += FormatInteger(RoundForText(bounds->GetLowerBound(), "lower index bound"));
        text += " ";
        text += FormatInteger(RoundForText(bounds->GetUpperBound(), "upper index bound"));
    } else {
        // No index bounds checker: flag 0 and the widest bounds.
        text += "0 ";
        text += FormatInteger(std::numeric_limits<std::int32_t>::min());
        text += " ";
        text += FormatInteger(std::numeric_limits<std::int32_t>::max());
    }
    text += " ";
    os << text;
}

ICalibrationTransformatorConstPtr SerializeHPCData(const ICalibrationTransformatorConstPtr& transformer,
                                                   std::ostringstream& os) {
    // An HPC layer anywhere in the chain writes its section, and the data that follow are those of
    // the transformator it decorates; otherwise the empty section and the transformator's own data.
    const auto hpc = Utilities::CreateCalibrationUtilities()->GetHPCTransformator(transformer);
    // An HPC layer without a polynomial is treated like no layer: the empty section is written and
    // the data come from transformer itself.
    const auto polynomial = hpc ? hpc->GetPolynomial() : nullptr;
    if (!polynomial) {
        os << kNoHpcSection;
        return transformer;
    }
    std::string text;
    AppendHPCSection(text, *polynomial, hpc->GetUse());
    os << text;
    // The data continue below the HPC layer, whose coefficients are already in the section just
    // written.
    return hpc->GetDecoratedTransformator();
}

void SerializeTransformatorTemplate(ICalibrationTransformatorConstPtr transformer, std::string& s) {
    // Both the transformator and the one whose data follow the head must be serializable.
    if (!std::dynamic_pointer_cast<const ICalibrationSerializationTransformators>(transformer)) {
        // A null transformer also casts to null and ends here, so the dereferences below are
        // reached with an object.
        RefuseUnserializable();
    }
    // The text form has no reader for a TOF calibration with temperature compensation: writing one
    // would give a text that reads back as an error.
    if (transformer->GetCalibrationStrategy() == Strategy::TOFTemperatureCompensation) {
        QORV_THROW_WITH_TRACE(std::invalid_argument(
            "qorv::calibration::Transformation::SerializeTransformatorTemplate: a TOF calibration with "
            "temperature compensation (strategy 9) has no text form; its blob form carries it."));
    }
    std::ostringstream os;
    os.imbue(std::locale::classic());
    SerializeCalibratorHeader(transformer, os);
    // This can be another object than transformer, so the interface check above does not cover it
    // and is repeated.
    const ICalibrationTransformatorConstPtr dataSource = SerializeHPCData(transformer, os);
    const auto serialization =
        std::dynamic_pointer_cast<const ICalibrationSerializationTransformators>(dataSource);
    if (!serialization) {
        RefuseUnserializable();
    }
    std::string data;
    serialization->SerializeDataToString(data);
    os << data;
    // Assigned last, so an exception from an earlier step leaves the caller's string as it was.
    s = os.str();
}

void SerializePraefixAndConstants(ICalibrationTransformatorConstPtr transformer, std::ostringstream& os) {
    const auto serialization =
        std::dynamic_pointer_cast<const ICalibrationSerializationTransformators>(transformer);
    if (!serialization) {
        QORV_THROW_WITH_TRACE(std::invalid_argument(
            "qorv::calibration::Transformation::SerializePraefixAndConstants(ICalibrationTransformatorPtr "
            "transformer, std::ostringstream &  os):\n" +
            std::string(12, '\t') +
            "transformator does not offer ICalibrationSerializationTransformatorsPtr"));
    }
    const auto physical =
        std::dynamic_pointer_cast<ICalibrationSerializationConstants>(transformer->GetPhysicalConstants());
    const auto functional =
        std::dynamic_pointer_cast<ICalibrationSerializationConstants>(transformer->GetFunctionalConstants());
    // Both sets are checked before anything is written, so a refusal leaves os untouched.
    if (!physical || !functional) {
        QORV_THROW_WITH_TRACE(std::invalid_argument(
            "qorv::calibration::Transformation::SerializePraefixAndConstants( qorv::calibration::"
            "ICalibrationTransformatorPtr transformer, std::ostringstream &  os ):\n" +
            std::string(12, '\t') + "transformator does not hold valid physical and functional constants"));
    }
    std::string text = serialization->GetSerializationPrefix();
    text += " ";
    // Both calls extend the string that already holds the prefix, so an implementation of
    // Serialize must append and not replace.
    physical->Serialize(text);
    functional->Serialize(text);
    os << text;
}

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
