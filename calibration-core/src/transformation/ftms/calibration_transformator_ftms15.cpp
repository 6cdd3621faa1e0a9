/*
 * Builds the FTMS transformator whose frequency is quadratic in the reciprocal of the mass and
 * writes it as a binary block or as text. The block comes wholly from the base's AppendBlock,
 * while the text is put together here value by value from the held functional and physical
 * constants. The text writer checks both sets of constants before it appends anything.
 */
#include "calibration-core/src/transformation/ftms/calibration_transformator_ftms15.h"

#include <memory>
#include <stdexcept>

#include "calibration-core/src/constants/constants_text.h"
#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace calibration {
namespace Transformation {

CalibrationTransformatorFTMS15::CalibrationTransformatorFTMS15(ICalibrationConstantsFunctionalPtr functional,
                                                               ICalibrationConstantsPhysicalPtr physical)
    : FTMSTransformator(std::move(functional), std::move(physical)) {}

CalibrationTransformatorFTMS15::CalibrationTransformatorFTMS15(const CalibrationTransformatorFTMS15& other) =
    default;

void CalibrationTransformatorFTMS15::SerializeToBlob(std::vector<unsigned char>& blob) const {
    AppendBlock(blob);
}

void CalibrationTransformatorFTMS15::SerializeDataToString(std::string& text) const {
    RequireFTMSFunctional("SerializeDataToString");
    const auto& physical = RequireFTMSPhysical("SerializeDataToString");
    // The base check admits any FTMS functional constants, but the values below are read through
    // the FTMS1356 interface, hence this second, narrower cast.
    const auto functional =
        std::dynamic_pointer_cast<ICalibrationConstantsFunctionalFTMS1356>(HeldFunctionalConstants());
    if (!functional) {
        QORV_THROW_WITH_TRACE(std::invalid_argument(
            "CalibrationTransformatorFTMS15::SerializeDataToString: the transformator holds no FTMS1356 "
            "functional constants."));
    }
    std::string copy = kSerializationPrefix;
    copy += " ";
    Constants::AppendReal(copy, functional->GetAlpha());
    Constants::AppendReal(copy, functional->GetBeta());
    Constants::AppendReal(copy, functional->GetFreqHigh());
    Constants::AppendInteger(copy, functional->GetQuadraticFlag() ? 1 : 0);
    // The point count comes from the physical constants yet stands between functional values, so
    // the two sets cannot simply be written one after the other.
    Constants::AppendInteger(copy, physical.GetSize());
    Constants::AppendInteger(copy, functional->GetCalibMode());
    Constants::AppendInteger(copy, functional->GetFtmsRawMode());
    Constants::AppendReal(copy, physical.GetFreqLow());
    Constants::AppendReal(copy, physical.GetFreqWidth());
    text += copy;
    text += copy;
    text += " ";
}

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
