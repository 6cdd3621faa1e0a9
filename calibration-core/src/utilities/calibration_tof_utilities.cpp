/*
 * Reads and replaces the main TOF constants of a transformator and converts between two reciprocal
 * forms of a constant. Each getter and setter first obtains the functional constants through
 * RequireConstants, which turns every unusable case into one exception with a text specific to
 * that overload. Getters then copy the values into the caller's variables. Setters change the
 * obtained object and hand it back to the transformator, since changing it alone would have no
 * effect there.
 */
#include "calibration-core/src/utilities/calibration_tof_utilities.h"

#include <memory>
#include <stdexcept>

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_tof1.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_tof2.h"
#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace calibration {
namespace Utilities {

namespace {

// Numerator of both conversions. As they are the same reciprocal, each undoes the other up to
// rounding: 2.0e6 becomes 5.0e5, and 5.0e5 becomes 2.0e6 again.
constexpr double kReciprocalScale = 1.0e12;

// The texts callers and stored logs know, tabs and line feed included.
constexpr const char* kGetTof1Message =
    "qorv::calibration::CalibrationTOFUtilities::GetMainCalibConstants( \t\t\t\t\t"
    "ICalibrationTransformatorPtr transformer, double & c0, double & c1, double & c2)\n"
    ": calibration transformer is not of type ICalibrationConstantsFunctionalTOF1Ptr";
constexpr const char* kGetTof2Message =
    "qorv::calibration::CalibrationTOFUtilities::GetMainCalibConstants(\t\t\t\t\t\t\t\t\t\t\t\t"
    "ICalibrationTransformatorPtr transformer, double & c0, double & c1, double & c2, double & c3, "
    "double & dm)\n"
    ": \t\t\t\t\t\t\t\t\t\t\t\tcalibration transformer is not of type "
    "ICalibrationConstantsFunctionalTOF2Ptr.";
constexpr const char* kSetTof1Message =
    "qorv::calibration::CalibrationTOFUtilities::SetMainCalibConstants(ICalibrationTransformatorPtr "
    "transformer, double c0, double c1, double c2)\n"
    ": calibration transformer not of type ICalibrationConstantsFunctionalTOF1Ptr.";
constexpr const char* kSetTof2Message =
    "qorv::calibration::CalibrationTOFUtilities::SetMainCalibConstants(ICalibrationTransformatorPtr "
    "transformer, double c0, double c1, double c2, double c3, double dm)\n"
    ": calibration transformer not of type ICalibrationConstantsFunctionalTOF2Ptr.";

/// The functional constants of `transformer` (a copy) viewed as `View`; std::invalid_argument with
/// `message` when they are of another family, when there are none or when `transformer` is empty.
template <class View>
std::shared_ptr<View> RequireConstants(const ICalibrationTransformatorPtr& transformer, const char* message) {
    // Stays empty for an empty transformer, for missing constants and for a failed cast alike, so
    // the single check below covers all three.
    std::shared_ptr<View> constants;
    if (transformer) {
        constants = std::dynamic_pointer_cast<View>(transformer->GetFunctionalConstants());
    }
    if (!constants) {
        QORV_THROW_WITH_TRACE(std::invalid_argument(message));
    }
    return constants;
}

}  // namespace

ICloneablePtr CalibrationTOFUtilities::Clone() const {
    return std::make_shared<CalibrationTOFUtilities>(*this);
}

// An x of 0 does not throw: in IEEE arithmetic the quotient becomes an infinity.
double CalibrationTOFUtilities::ConvertA1ToC1(double x) const { return kReciprocalScale / x; }

double CalibrationTOFUtilities::ConvertC1ToA1(double x) const { return kReciprocalScale / x; }

void CalibrationTOFUtilities::GetMainCalibConstants(ICalibrationTransformatorPtr transformer, double& c0,
                                                    double& c1, double& c2, double& c3, double& dm) const {
    // Fetched before the first output is assigned, so a transformer of the wrong kind raises while
    // the caller's variables still hold their old values.
    const auto constants =
        RequireConstants<ICalibrationConstantsFunctionalTOF2>(transformer, kGetTof2Message);
    c0 = constants->GetC0();
    c1 = constants->GetC1();
    c2 = constants->GetC2();
    c3 = constants->GetC3();
    // The fifth value, dm, is what the constants object calls its shift.
    dm = constants->GetShift();
}

// The overload is picked by the number of outputs, not by the transformer: three select the TOF1
// view, five the TOF2 view. A caller has to know the family beforehand or handle
// std::invalid_argument.
void CalibrationTOFUtilities::GetMainCalibConstants(ICalibrationTransformatorPtr transformer, double& c0,
                                                    double& c1, double& c2) const {
    const auto constants =
        RequireConstants<ICalibrationConstantsFunctionalTOF1>(transformer, kGetTof1Message);
    c0 = constants->GetC0();
    c1 = constants->GetC1();
    c2 = constants->GetC2();
}

// The transformator hands out copies of its constants: the changed copy goes back through
// SetFunctionalConstants, which recomputes the transformator's caches (and refuses, changing
// nothing, constants it cannot use).
void CalibrationTOFUtilities::SetMainCalibConstants(ICalibrationTransformatorPtr transformer, double c0,
                                                    double c1, double c2, double c3, double dm) const {
    // Starting from the transformator's present constants, rather than a new object, keeps
    // whatever else they hold beyond the five values set here.
    const auto constants =
        RequireConstants<ICalibrationConstantsFunctionalTOF2>(transformer, kSetTof2Message);
    constants->SetC0(c0);
    constants->SetC1(c1);
    constants->SetC2(c2);
    constants->SetC3(c3);
    constants->SetShift(dm);
    // Called once, after all five values are in place, so the transformator never sees a mixture
    // of old and new constants. RequireConstants has already refused an empty transformer, so the
    // pointer can be used directly.
    transformer->SetFunctionalConstants(constants);
}

void CalibrationTOFUtilities::SetMainCalibConstants(ICalibrationTransformatorPtr transformer, double c0,
                                                    double c1, double c2) const {
    const auto constants =
        RequireConstants<ICalibrationConstantsFunctionalTOF1>(transformer, kSetTof1Message);
    constants->SetC0(c0);
    constants->SetC1(c1);
    constants->SetC2(c2);
    // As with TOF2, this one call makes the three changes take effect together.
    transformer->SetFunctionalConstants(constants);
}

ICalibrationTOFUtilitiesPtr CreateCalibrationTOFUtilities() {
    return std::make_shared<CalibrationTOFUtilities>();
}

}  // namespace Utilities
}  // namespace calibration
}  // namespace qorv
