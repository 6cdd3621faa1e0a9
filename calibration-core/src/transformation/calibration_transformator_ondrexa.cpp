/*
 * Gives the linear and quadratic Ondrexa transformators one common implementation for printing,
 * the legacy byte block and the text form. The template bodies are defined here and explicitly
 * instantiated for the two pairings of mass policy and degree. The concrete classes add
 * constructors that forward to this template, and the Concrete parameter supplies the class name
 * used in error messages.
 */
#include "calibration-core/src/transformation/calibration_transformator_ondrexa.h"

#include <memory>
#include <stdexcept>

#include "calibration-core/src/constants/constants_text.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_ondrexa.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_physical_ondrexa.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_serialization_constants.h"
#include "calibration-core/src/legacycalibration/serialization/calib_blob_write_access.h"
#include "calibration-core/src/legacycalibration/serialization/legacy_calibration_blocks.h"
#include "calibration-core/src/transformation/conversion/cco_conversion_util.h"
#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace calibration {
namespace Transformation {

template <class Concrete, class RawMass, int Degree>
std::string OndrexaTransformator<Concrete, RawMass, Degree>::ToString() const {
    // The base depends on the template parameters, so Describe is found only through this->, and
    // the word template is needed for the following < to open an argument list.
    return this
        ->template Describe<ICalibrationConstantsFunctionalOndrexa, ICalibrationConstantsPhysicalOndrexa>(
            this->GetSerializationPrefix(), "] \n");
}

template <class Concrete, class RawMass, int Degree>
void OndrexaTransformator<Concrete, RawMass, Degree>::SerializeToBlob(
    std::vector<unsigned char>& blob) const {
    nrxlegacy::CALIBRATION::ION_TRAP_CAL_PARAM block;
    // Mapping comes before ToBytes, which turns the filled block into bytes. The object must be
    // owned by a shared pointer, as shared_from_this throws otherwise.
    CCOConversionUtil::MapCCO2KVF(block, this->shared_from_this());
    const auto bytes = block.ToBytes();
    nrxlegacy::CALIBRATION::CalibBlobWriteAccess access(blob);
    nrxlegacy::CALIBRATION::CalibratorUtil::WriteAndThrow(access, bytes.data(), bytes.size());
}

template <class Concrete, class RawMass, int Degree>
std::uint16_t OndrexaTransformator<Concrete, RawMass, Degree>::GetLegacyCalibrationType() const {
    // The number is the same for degree 1 and degree 2, so it does not tell a linear calibration
    // from a quadratic one.
    return nrxlegacy::CALIBRATION::kLegacyTypeIonTrap;
}

template <class Concrete, class RawMass, int Degree>
void OndrexaTransformator<Concrete, RawMass, Degree>::SerializeDataToString(std::string& text) const {
    // The reference is kept because the calibration mode is read from it below, whereas the
    // physical constants are only required here and written through their text interface.
    const auto& functional = this->RequireFunctional("SerializeDataToString");
    this->RequirePhysical("SerializeDataToString");
    const auto functionalText =
        std::dynamic_pointer_cast<ICalibrationSerializationConstants>(this->HeldFunctionalConstants());
    const auto physicalText =
        std::dynamic_pointer_cast<ICalibrationSerializationConstants>(this->HeldPhysicalConstants());
    // Both casts are tested before anything is appended, so a failure leaves the caller's text as
    // it was.
    if (!functionalText || !physicalText) {
        QORV_THROW_WITH_TRACE(std::invalid_argument(
            std::string(Concrete::kClassName) + "::SerializeDataToString: the constants cannot be written."));
    }
    const std::string prefix = this->GetSerializationPrefix();
    // The whole record is written twice, ending in one space and then in two. Within it the order
    // is prefix, functional constants, physical constants, mode. Nothing is inserted between the
    // last three, so any separator there has to come from the Serialize calls.
    for (const char* tail : {" ", "  "}) {
        text += prefix;
        text += " ";
        functionalText->Serialize(text);
        physicalText->Serialize(text);
        text += Constants::FormatInteger(functional.GetCalibMode());
        text += tail;
    }
}

// The member bodies are visible only in this source file, so other code links against these two
// instantiations. A further pairing of policy and degree needs its own line here, with arguments
// that match the base of its concrete class.
template class OndrexaTransformator<CalibrationTransformatorOndrexaLinear, RMInverse<RMLinear<NoSquareRoot>>,
                                    1>;
template class OndrexaTransformator<CalibrationTransformatorOndrexaQuadratic,
                                    RMInverse<RMQuadratic<NoSquareRoot>>, 2>;

CalibrationTransformatorOndrexaLinear::CalibrationTransformatorOndrexaLinear(
    ICalibrationConstantsFunctionalPtr functional, ICalibrationConstantsPhysicalPtr physical)
    : OndrexaTransformator(std::move(functional), std::move(physical)) {}

CalibrationTransformatorOndrexaLinear::CalibrationTransformatorOndrexaLinear(
    const CalibrationTransformatorOndrexaLinear& other) = default;

// The body equals that of the linear class; the quadratic policy and degree 2 come from the base
// instantiation alone.
CalibrationTransformatorOndrexaQuadratic::CalibrationTransformatorOndrexaQuadratic(
    ICalibrationConstantsFunctionalPtr functional, ICalibrationConstantsPhysicalPtr physical)
    : OndrexaTransformator(std::move(functional), std::move(physical)) {}

CalibrationTransformatorOndrexaQuadratic::CalibrationTransformatorOndrexaQuadratic(
    const CalibrationTransformatorOndrexaQuadratic& other) = default;

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
