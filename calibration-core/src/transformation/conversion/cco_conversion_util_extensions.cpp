/*
 * Fills the two temperature-correction extension blocks from the functional constants of a
 * transformator. Both overloads take the same path: they get the constants as
 * temperature-compensated ones, copy the lists out, check the list lengths and only then write to
 * the block. A refusal, raised as std::invalid_argument, therefore leaves the block as the caller
 * passed it.
 */
#include "calibration-core/src/transformation/conversion/cco_conversion_util_extensions.h"

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_temperature_compensation.h"
#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace calibration {
namespace CCOConversionUtil {

namespace {

namespace legacy = nrxlegacy::CALIBRATION;

// The long failure texts separate their parts by runs of blanks.
const std::string kBlankRun(61, ' ');

// The result is never null, so the callers use it without a test. A null transformator ends in the
// same refusal as constants of another kind; `block` serves only the error text.
ICalibrationConstantsFunctionalTemperatureCompensationPtr Compensation(
    const ICalibrationTransformatorConstPtr& transformer, const char* block) {
    const auto constants =
        transformer ? std::dynamic_pointer_cast<ICalibrationConstantsFunctionalTemperatureCompensation>(
                          transformer->GetFunctionalConstants())
                    : nullptr;
    if (!constants) {
        QORV_THROW_WITH_TRACE(std::invalid_argument(
            "qorv::calibration::CCOConversionUtil::MapCCO2KVF(" + kBlankRun + block +
            "& constantsKVF, ICalibrationTransformatorConstPtr transformer )" + kBlankRun +
            "transformer->GetFunctionalConstants() is not of type "
            "ICalibrationConstantsFunctionalTemperatureCompensation" +
            kBlankRun + "(not a temperature compensated transformator)"));
    }
    return constants;
}

// The u16 counts of the block cannot describe a longer list.
void CheckListLength(const std::vector<double>& values, const char* what) {
    // A list of 65535 values still passes; 65536 raises, since that count would wrap to 0 in
    // sixteen bits.
    if (values.size() > std::numeric_limits<std::uint16_t>::max()) {
        QORV_THROW_WITH_TRACE(
            std::invalid_argument(std::string("qorv::calibration::CCOConversionUtil::MapCCO2KVF: too many ") +
                                  what + " for a legacy block."));
    }
}

}  // namespace

void MapCCO2KVF(legacy::TofTempCorrCalibrationExtensionBlock& constantsKVF,
                ICalibrationTransformatorConstPtr transformer) {
    const auto compensation = Compensation(transformer, "TofTempCorrCalibrationExtensionBlock");
    std::vector<double> temperatures = compensation->GetTemperatures();
    CheckListLength(temperatures, "temperatures");
    constantsKVF.compensationMode = compensation->GetCompensationMode();
    constantsKVF.values = std::move(temperatures);
}

void MapCCO2KVF(legacy::TofTempCorrCalibrationRefExtensionBlock& constantsKVF,
                ICalibrationTransformatorConstPtr transformer) {
    const auto compensation = Compensation(transformer, "TofTempCorrCalibrationRefExtensionBlock");
    std::vector<double> temperatures = compensation->GetTemperatures();
    std::vector<double> factors = compensation->GetCorrectionFactors();
    // Both lists are checked before the first assignment, so that a factor list that is too long
    // cannot leave new temperatures beside old factors.
    CheckListLength(temperatures, "temperatures");
    CheckListLength(factors, "correction factors");
    const int mode = compensation->GetCompensationMode();
    // The flag only condenses the mode, which is stored in full beside it. The lists are written
    // whatever the flag says.
    constantsKVF.compensated =
        mode == TEMPERATURE_COMPENSATION_SINGLE || mode == TEMPERATURE_COMPENSATION_MULTIPLE ? 1 : 0;
    constantsKVF.compensationMode = mode;
    constantsKVF.temperatures = std::move(temperatures);
    constantsKVF.correctionFactors = std::move(factors);
}

}  // namespace CCOConversionUtil
}  // namespace calibration
}  // namespace qorv
