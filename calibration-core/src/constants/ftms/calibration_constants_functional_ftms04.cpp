/*
 * Keeps the two coefficients of an FTMS formula in a linear holder and presents them as beta and
 * freq high. Beta changes sign on the way in and again on the way out, so callers see the sign
 * they gave while the holder has the opposite one. The text form is shared with the formula that
 * has alpha and a flag, and it carries no modes. Deserialize therefore takes both modes from the
 * physical values that come next on the line.
 */
#include "calibration-core/src/constants/ftms/calibration_constants_functional_ftms04.h"

#include <memory>
#include <stdexcept>

#include "calibration-core/src/constants/constants_text.h"
#include "calibration-core/src/constants/ftms/ftms_physical_modes.h"
#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace calibration {
namespace Constants {

CalibrationConstantsFunctionalFTMS04::CalibrationConstantsFunctionalFTMS04() : LinearFunctionalConstants() {}

CalibrationConstantsFunctionalFTMS04::CalibrationConstantsFunctionalFTMS04(double beta, double freqHigh)
    : CalibrationConstantsFunctionalFTMS04(beta, freqHigh, 0) {}

// LinearFunctionalConstants is a virtual base, so the most derived class constructs it. A class
// derived from this one must pass -beta and freqHigh to it itself, because the initializer here is
// then skipped.
CalibrationConstantsFunctionalFTMS04::CalibrationConstantsFunctionalFTMS04(double beta, double freqHigh,
                                                                           int calibMode)
    : LinearFunctionalConstants(-beta, freqHigh), m_calibMode(calibMode) {}

ICloneablePtr CalibrationConstantsFunctionalFTMS04::Clone() const {
    return std::make_shared<CalibrationConstantsFunctionalFTMS04>(*this);
}

double CalibrationConstantsFunctionalFTMS04::GetBeta() const { return -GetConstantCoefficient(); }

void CalibrationConstantsFunctionalFTMS04::SetBeta(const double& value) { SetConstantCoefficient(-value); }

double CalibrationConstantsFunctionalFTMS04::GetFreqHigh() const { return GetLinearCoefficient(); }

void CalibrationConstantsFunctionalFTMS04::SetFreqHigh(const double& value) { SetLinearCoefficient(value); }

int CalibrationConstantsFunctionalFTMS04::GetFtmsRawMode() const { return m_ftmsRawMode; }

void CalibrationConstantsFunctionalFTMS04::SetFtmsRawMode(const int& mode) { m_ftmsRawMode = mode; }

bool CalibrationConstantsFunctionalFTMS04::IsAlternateLegacyType() const { return false; }

int CalibrationConstantsFunctionalFTMS04::GetCalibMode() const { return m_calibMode; }

void CalibrationConstantsFunctionalFTMS04::SetCalibMode(const int& mode) {
    // The check comes before the assignment, so a refused mode leaves the old one in place.
    // Deserialize relies on this check for modes found in a text.
    if (mode != 0 && mode != 4) {
        QORV_THROW_WITH_TRACE(std::invalid_argument(
            "CalibrationConstantsFunctionalFTMS04::SetCalibMode: Invalid FTMS mode: 0 or 4 are possible"));
    }
    m_calibMode = mode;
}

bool CalibrationConstantsFunctionalFTMS04::IsEqual(ICalibrationConstantsFunctionalPtr other) const {
    const auto that = std::dynamic_pointer_cast<ICalibrationConstantsFunctionalFTMS04>(other);
    if (!that) {
        return false;
    }
    // Beta can be negative zero, which still equals zero under the tolerance test. The modes are
    // integers and need an exact match.
    return AreEqualWithinTolerance(GetBeta(), that->GetBeta()) &&
           AreEqualWithinTolerance(GetFreqHigh(), that->GetFreqHigh()) &&
           GetCalibMode() == that->GetCalibMode() && GetFtmsRawMode() == that->GetFtmsRawMode();
}

CalibrationStrategy CalibrationConstantsFunctionalFTMS04::GetCalibrationStrategy() const {
    return Strategy::FTMS;
}

void CalibrationConstantsFunctionalFTMS04::AssimilateIndexOffset(double /*indexOffset*/) {
    SetFtmsRawMode(0);
}

std::string CalibrationConstantsFunctionalFTMS04::ToString() const {
    return "\tCalibrationConstantsFunctionalFTMS04[ \n\t\tbeta = " + PrintReal(GetBeta()) +
           ", freq high = " + PrintReal(GetFreqHigh()) + ", calib mode = " + FormatInteger(GetCalibMode()) +
           ", ftms raw mode = " + FormatInteger(GetFtmsRawMode()) + "\n\t] \n";
}

void CalibrationConstantsFunctionalFTMS04::Serialize(std::string& text) const {
    // The text of both FTMS formulas has alpha and the quadratic flag; this formula has neither.
    AppendReal(text, 0.0);
    // Goes through the getter so that the text holds beta, not the negated c0. A default object
    // writes "0 -0 1 0 ".
    AppendReal(text, GetBeta());
    AppendReal(text, GetFreqHigh());
    AppendInteger(text, 0);
}

std::string CalibrationConstantsFunctionalFTMS04::Deserialize(std::string text) {
    static const char* const kContext = "CalibrationConstantsFunctionalFTMS04::Deserialize";
    ConstantsTextReader reader(text, kContext);
    // The value is dropped, but it must still be a readable number, and reading it moves the
    // reader on to beta.
    reader.ReadReal("alpha");
    SetBeta(reader.ReadReal("beta"));
    SetFreqHigh(reader.ReadReal("freq high"));
    reader.ReadInteger("the quadratic flag");
    // Ends at the newline, so later lines are not returned. The modes are looked up in this
    // remainder, which the caller also gets back to read the physical constants from.
    std::string rest = reader.RestOfLine();
    const FtmsModes modes = ReadModesOfPhysicalText(rest, kContext);
    // Beta and freq high are already replaced here, so a mode other than 0 or 4 raises the error
    // with the new coefficients in place and the old modes kept.
    SetCalibMode(modes.calibMode);
    SetFtmsRawMode(modes.ftmsRawMode);
    return rest;
}

}  // namespace Constants
}  // namespace calibration
}  // namespace qorv
