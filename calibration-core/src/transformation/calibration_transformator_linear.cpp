/*
 * Ties the linear functional and physical constants to the common Transformator base and writes
 * them out as a legacy byte block or as text. The conversion arithmetic comes from the policy
 * classes given as template arguments of the base, so none of it appears here. The constructors
 * pass the constants to the base, and the writers reach them again through it.
 */
#include "calibration-core/src/transformation/calibration_transformator_linear.h"

#include <memory>
#include <stdexcept>

#include "calibration-core/src/constants/calibration_constants_creation.h"
#include "calibration-core/src/constants/constants_text.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_linear.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_physical_linear.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_serialization_constants.h"
#include "calibration-core/src/legacycalibration/serialization/calib_blob_write_access.h"
#include "calibration-core/src/legacycalibration/serialization/legacy_calibration_blocks.h"
#include "calibration-core/src/transformation/conversion/cco_conversion_util.h"
#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace calibration {
namespace Transformation {

namespace {
constexpr std::int32_t kDegree = 1;
}  // namespace

// Delegates to the two-argument constructor, so default constants take the same route into the
// base as supplied ones.
CalibrationTransformatorLinear::CalibrationTransformatorLinear()
    : CalibrationTransformatorLinear(Constants::CreateCalibrationConstantsFunctionalLinear(),
                                     Constants::CreateCalibrationConstantsPhysicalLinear()) {}

CalibrationTransformatorLinear::CalibrationTransformatorLinear(ICalibrationConstantsFunctionalPtr functional,
                                                               ICalibrationConstantsPhysicalPtr physical)
    : Transformator(std::move(functional), std::move(physical)), TransformatorFunctionalDegree(kDegree) {}

// This class has no data members of its own, so the copying is done by the base class copy
// constructors.
CalibrationTransformatorLinear::CalibrationTransformatorLinear(const CalibrationTransformatorLinear& other) =
    default;

std::string CalibrationTransformatorLinear::ToString() const {
    return Describe<ICalibrationConstantsFunctionalLinear, ICalibrationConstantsPhysicalLinear>(
        GetSerializationPrefix());
}

void CalibrationTransformatorLinear::SerializeToBlob(std::vector<unsigned char>& blob) const {
    nrxlegacy::CALIBRATION::LINEARCalibrationBlock block;
    // The block has to be filled before ToBytes is called. shared_from_this needs an object owned
    // by a shared pointer and throws std::bad_weak_ptr for one on the stack.
    CCOConversionUtil::MapCCO2KVF(block, shared_from_this());
    const auto bytes = block.ToBytes();
    nrxlegacy::CALIBRATION::CalibBlobWriteAccess access(blob);
    nrxlegacy::CALIBRATION::CalibratorUtil::WriteAndThrow(access, bytes.data(), bytes.size());
}

std::uint16_t CalibrationTransformatorLinear::GetLegacyCalibrationType() const {
    return nrxlegacy::CALIBRATION::kLegacyTypeLinear;
}

void CalibrationTransformatorLinear::SerializeDataToString(std::string& text) const {
    RequireFunctional("SerializeDataToString");
    const auto functional =
        std::dynamic_pointer_cast<ICalibrationSerializationConstants>(HeldFunctionalConstants());
    // The cast gives null when the held constants do not offer the text interface. The throw comes
    // before the first append, so the caller's text keeps its old content.
    if (!functional) {
        QORV_THROW_WITH_TRACE(
            std::invalid_argument("CalibrationTransformatorLinear::SerializeDataToString: the functional "
                                  "constants cannot be written."));
    }
    // Both passes write the same record and differ only in the spaces after -1: one the first
    // time, two the second. Those spaces are part of the output, so merging the two tails would
    // change the text.
    for (const char* tail : {"-1 ", "-1  "}) {
        text += kSerializationPrefix;
        text += " ";
        functional->Serialize(text);
        text += tail;
    }
}

ICalibrationTransformatorPtr MakeDefaultLinearTransformator() {
    // Being owned by a shared pointer from the start, the object can be passed to SerializeToBlob
    // directly.
    return std::make_shared<CalibrationTransformatorLinear>();
}

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
