#include "calibration-core/src/transformation/tof_family_common.h"

#include <memory>
#include <stdexcept>

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_temperature_compensation.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_serialization_constants.h"
#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace calibration {
namespace Transformation {

bool IsTemperatureCompensated(const ICalibrationConstantsFunctionalPtr& functional) {
    return std::dynamic_pointer_cast<ICalibrationConstantsFunctionalTemperatureCompensation>(functional) !=
           nullptr;
}

void AppendTofFamilyData(const char* className, const std::string& prefix,
                         const ICalibrationConstantsPhysicalPtr& physical,
                         const ICalibrationConstantsFunctionalPtr& functional, std::string& text) {
    const auto physicalText = std::dynamic_pointer_cast<ICalibrationSerializationConstants>(physical);
    const auto functionalText = std::dynamic_pointer_cast<ICalibrationSerializationConstants>(functional);
    if (!physicalText || !functionalText) {
        QORV_THROW_WITH_TRACE(std::invalid_argument(
            std::string(className) + "::SerializeDataToString: the constants cannot be written."));
    }
    for (int copy = 0; copy < 2; ++copy) {
        text += prefix;
        text += " ";
        physicalText->Serialize(text);
        functionalText->Serialize(text);
    }
    text += " ";
}

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
