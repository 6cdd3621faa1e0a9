/*
 * Builds the FTMS transformator whose frequency is linear in the reciprocal of the mass and writes
 * it in two forms, a binary block and a text. The conversions come from the FTMSTransformator
 * base; the code here adds the checks on the held constants that each form needs. Both writers
 * read the constants at the time of the call and append to the caller's buffer.
 */
#include "calibration-core/src/transformation/ftms/calibration_transformator_ftms04.h"

#include <memory>
#include <stdexcept>

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_ftms04.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_serialization_constants.h"
#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace calibration {
namespace Transformation {

CalibrationTransformatorFTMS04::CalibrationTransformatorFTMS04(ICalibrationConstantsFunctionalPtr functional,
                                                               ICalibrationConstantsPhysicalPtr physical)
    : FTMSTransformator(std::move(functional), std::move(physical)) {}

CalibrationTransformatorFTMS04::CalibrationTransformatorFTMS04(const CalibrationTransformatorFTMS04& other) =
    default;

void CalibrationTransformatorFTMS04::SerializeToBlob(std::vector<unsigned char>& blob) const {
    // Checked before AppendBlock, so constants of another kind leave the blob untouched; missing
    // constants also give a null cast and end here.
    if (!std::dynamic_pointer_cast<ICalibrationConstantsFunctionalFTMS04>(HeldFunctionalConstants())) {
        QORV_THROW_WITH_TRACE(std::runtime_error(
            "CalibrationTransformatorFTMS04::SerializeToBlob: expected functional constants to "
            "be of type ICalibrationConstantsFunctionalFTMS04. Dynamic cast failed."));
    }
    AppendBlock(blob);
}

void CalibrationTransformatorFTMS04::SerializeDataToString(std::string& text) const {
    // Both calls are made for their exceptions alone: constants that are not FTMS ones are
    // reported as such before the casts below test whether they can be written as text.
    RequireFTMSFunctional("SerializeDataToString");
    RequireFTMSPhysical("SerializeDataToString");
    const auto functional =
        std::dynamic_pointer_cast<ICalibrationSerializationConstants>(HeldFunctionalConstants());
    const auto physical =
        std::dynamic_pointer_cast<ICalibrationSerializationConstants>(HeldPhysicalConstants());
    if (!functional || !physical) {
        QORV_THROW_WITH_TRACE(std::invalid_argument(
            "CalibrationTransformatorFTMS04::SerializeDataToString: the constants cannot be written."));
    }
    // Built apart from the caller's string, so a Serialize that throws adds nothing to it.
    std::string copy = kSerializationPrefix;
    copy += " ";
    functional->Serialize(copy);
    physical->Serialize(copy);
    text += copy;
    text += copy;
    text += " ";
}

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
