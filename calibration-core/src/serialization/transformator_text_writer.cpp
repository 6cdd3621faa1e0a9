#include "calibration-core/src/serialization/transformator_text_writer.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>

#include "calibration-core/src/constants/constants_text.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_serialization_constants.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_serialization_transformators.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_bounds_checker.h"
#include "calibration-core/src/serialization/polynomial_text.h"
#include "calibration-core/src/utilities/calibration_utilities.h"
#include "calibration-core/src/utilities/index_rounding.h"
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

}  // namespace

void SerializeTransformatorTemplate(ICalibrationTransformatorConstPtr transformer, std::string& s) {
    // Both the transformator and the one whose data follow the head must be serializable.
    if (!std::dynamic_pointer_cast<const ICalibrationSerializationTransformators>(transformer)) {
        RefuseUnserializable();
    }
    std::string text = "V3.0CCalibrator ";
    text += FormatInteger(transformer->GetCalibrationStrategy());
    text += " 1 ";
    text += FormatInteger(RoundToIndex(transformer->GetIndexOffset()));
    text += " ";
    if (const auto bounds =
            std::dynamic_pointer_cast<const ICalibrationTransformatorIndexBoundsChecker>(transformer)) {
        // The bounds rounded; an infinite or NaN bound gives the smallest 32-bit integer.
        text += "1 ";
        text += FormatInteger(RoundToIndex(bounds->GetLowerBound()));
        text += " ";
        text += FormatInteger(RoundToIndex(bounds->GetUpperBound()));
    } else {
        // No index bounds checker: flag 0 and the widest bounds.
        text += "0 ";
        text += FormatInteger(std::numeric_limits<std::int32_t>::min());
        text += " ";
        text += FormatInteger(std::numeric_limits<std::int32_t>::max());
    }
    text += " ";
    // An HPC layer anywhere in the chain writes its section, and the data that follow are those of
    // the transformator it decorates; otherwise the empty section and the transformator's own data.
    ICalibrationTransformatorConstPtr dataSource = transformer;
    const auto hpc = Utilities::CreateCalibrationUtilities()->GetHPCTransformator(transformer);
    const auto polynomial = hpc ? hpc->GetPolynomial() : nullptr;
    if (polynomial) {
        AppendHPCSection(text, *polynomial, hpc->GetUse());
        dataSource = hpc->GetDecoratedTransformator();
    } else {
        text += kNoHpcSection;
    }
    const auto serialization =
        std::dynamic_pointer_cast<const ICalibrationSerializationTransformators>(dataSource);
    if (!serialization) {
        RefuseUnserializable();
    }
    std::string data;
    serialization->SerializeDataToString(data);
    text += data;
    s = std::move(text);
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
    if (!physical || !functional) {
        QORV_THROW_WITH_TRACE(std::invalid_argument(
            "qorv::calibration::Transformation::SerializePraefixAndConstants( qorv::calibration::"
            "ICalibrationTransformatorPtr transformer, std::ostringstream &  os ):\n" +
            std::string(12, '\t') + "transformator does not hold valid physical and functional constants"));
    }
    std::string text = serialization->GetSerializationPrefix();
    text += " ";
    physical->Serialize(text);
    functional->Serialize(text);
    os << text;
}

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
