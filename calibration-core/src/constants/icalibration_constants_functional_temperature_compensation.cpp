/*
 * Turns a plain integer into a temperature compensation mode and refuses values that match none of
 * the listed enumerators.
 */
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_temperature_compensation.h"

#include <stdexcept>
#include <string>

#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace calibration {

ENUM_TEMPERATURE_COMPENSATION_MODE
ICalibrationConstantsFunctionalTemperatureCompensation::compensationModeFromInt(int mode) {
    switch (mode) {
        case TEMPERATURE_COMPENSATION_NONE:
        case TEMPERATURE_COMPENSATION_SINGLE:
        case TEMPERATURE_COMPENSATION_TEMPERATURES_SET:
        case TEMPERATURE_COMPENSATION_MULTIPLE:
            // The cast is reached only for a listed enumerator, so callers never receive an
            // unnamed mode. A new mode must be added to the cases above, or it ends in the error
            // below.
            return static_cast<ENUM_TEMPERATURE_COMPENSATION_MODE>(mode);
        default:
            QORV_THROW_WITH_TRACE(std::runtime_error(
                "ICalibrationConstantsFunctionalTemperatureCompensation::compensationModeFromInt: No such "
                "compensation mode: " +
                std::to_string(mode)));
    }
}

}  // namespace calibration
}  // namespace qorv
