/*
 * Keeps the three coefficients of the quadratic FTMS formula in a quadratic holder, together with
 * a flag for the quadratic term, a calibration mode and a raw mode. The constructor derives the
 * flag from the calibration mode, but afterwards the two are set independently. Serialize writes
 * the coefficients and the flag without the modes. Deserialize restores the flag from its own
 * field and takes both modes from the physical values that follow on the line.
 */
#include "calibration-core/src/constants/ftms/calibration_constants_functional_ftms1356.h"

#include <memory>
#include <stdexcept>

#include "calibration-core/src/constants/constants_text.h"
#include "calibration-core/src/constants/ftms/ftms_physical_modes.h"
#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace calibration {
namespace Constants {

namespace {

// The constructor and SetCalibMode share this test, so both accept the same modes. Modes 0 and 4
// belong to the two-coefficient formula and are refused.
bool IsQuadraticFormulaMode(int mode) { return mode == 1 || mode == 3 || mode == 5 || mode == 6; }

// The icr modes whose calibration uses the quadratic term.
bool UsesQuadraticTerm(int mode) { return mode == 3 || mode == 6; }

// Checks the mode before the object is built, so that a refused mode makes no object.
int CheckedConstructorMode(int mode) {
    if (!IsQuadraticFormulaMode(mode)) {
        QORV_THROW_WITH_TRACE(std::invalid_argument(
            "CalibrationConstantsFunctionalFTMS1356 c'tor: Invalid FTMS Mode: 1, 3, 5 and 6 are valid"));
    }
    return mode;
}

}  // namespace

CalibrationConstantsFunctionalFTMS1356::CalibrationConstantsFunctionalFTMS1356()
    : QuadraticFunctionalConstants() {
    // Sets the flag outright, so a default object has the quadratic term off whatever the holder's
    // own constructor chose.
    QuadraticFunctionalConstants::SetQuadraticFlag(false);
}

// The holder takes its coefficients in the order constant, linear, quadratic, hence beta,
// freqHigh, alpha. Beta is stored with its own sign here, unlike in the FTMS04 class. Swapping
// arguments would still compile, since all three are doubles.
CalibrationConstantsFunctionalFTMS1356::CalibrationConstantsFunctionalFTMS1356(double alpha, double beta,
                                                                               double freqHigh, int calibMode)
    : QuadraticFunctionalConstants(beta, freqHigh, alpha), m_calibMode(CheckedConstructorMode(calibMode)) {
    // Mode 3 or 6 turns the flag on, while 1 or 5 turns it off. Alpha is stored in either case, so
    // a nonzero alpha can sit beside a false flag.
    QuadraticFunctionalConstants::SetQuadraticFlag(UsesQuadraticTerm(calibMode));
}

ICloneablePtr CalibrationConstantsFunctionalFTMS1356::Clone() const {
    return std::make_shared<CalibrationConstantsFunctionalFTMS1356>(*this);
}

double CalibrationConstantsFunctionalFTMS1356::GetAlpha() const { return GetQuadraticCoefficient(); }

void CalibrationConstantsFunctionalFTMS1356::SetAlpha(const double& value) { SetQuadraticCoefficient(value); }

double CalibrationConstantsFunctionalFTMS1356::GetBeta() const { return GetConstantCoefficient(); }

void CalibrationConstantsFunctionalFTMS1356::SetBeta(const double& value) { SetConstantCoefficient(value); }

double CalibrationConstantsFunctionalFTMS1356::GetFreqHigh() const { return GetLinearCoefficient(); }

void CalibrationConstantsFunctionalFTMS1356::SetFreqHigh(const double& value) { SetLinearCoefficient(value); }

void CalibrationConstantsFunctionalFTMS1356::SetQuadraticFlag(bool flag) {
    QuadraticFunctionalConstants::SetQuadraticFlag(flag);
}

int CalibrationConstantsFunctionalFTMS1356::GetFtmsRawMode() const { return m_ftmsRawMode; }

void CalibrationConstantsFunctionalFTMS1356::SetFtmsRawMode(const int& mode) { m_ftmsRawMode = mode; }

bool CalibrationConstantsFunctionalFTMS1356::IsAlternateLegacyType() const { return false; }

int CalibrationConstantsFunctionalFTMS1356::GetCalibMode() const { return m_calibMode; }

void CalibrationConstantsFunctionalFTMS1356::SetCalibMode(const int& mode) {
    if (!IsQuadraticFormulaMode(mode)) {
        QORV_THROW_WITH_TRACE(
            std::invalid_argument("CalibrationConstantsFunctionalFTMS1356::SetCalibMode: Invalid FTMS Mode: "
                                  "1, 3, 5 and 6 are valid"));
    }
    // The flag is not touched: going from mode 1 to mode 3 keeps it false until SetQuadraticFlag
    // is called.
    m_calibMode = mode;
}

bool CalibrationConstantsFunctionalFTMS1356::IsEqual(ICalibrationConstantsFunctionalPtr other) const {
    const auto that = std::dynamic_pointer_cast<ICalibrationConstantsFunctionalFTMS1356>(other);
    if (!that) {
        return false;
    }
    // The flag is compared as well as the mode because the two can differ independently. Objects
    // with equal coefficients and modes are still unequal when their flags differ.
    return AreEqualWithinTolerance(GetAlpha(), that->GetAlpha()) &&
           AreEqualWithinTolerance(GetBeta(), that->GetBeta()) &&
           AreEqualWithinTolerance(GetFreqHigh(), that->GetFreqHigh()) &&
           GetFtmsRawMode() == that->GetFtmsRawMode() && GetCalibMode() == that->GetCalibMode() &&
           GetQuadraticFlag() == that->GetQuadraticFlag();
}

CalibrationStrategy CalibrationConstantsFunctionalFTMS1356::GetCalibrationStrategy() const {
    return Strategy::FTMS;
}

void CalibrationConstantsFunctionalFTMS1356::AssimilateIndexOffset(double /*indexOffset*/) {
    // Only the raw mode is reset; the coefficients, the flag and the calibration mode do not
    // depend on the offset here.
    SetFtmsRawMode(0);
}

std::string CalibrationConstantsFunctionalFTMS1356::ToString() const {
    // The printed form leaves out the quadratic flag, so two unequal objects can print the same
    // text.
    return "\tCalibrationConstantsFunctionalFTMS1356[ \n\t\talpha = " + PrintReal(GetAlpha()) +
           ", beta = " + PrintReal(GetBeta()) + ", freq high = " + PrintReal(GetFreqHigh()) +
           ", calib mode = " + FormatInteger(GetCalibMode()) +
           ", ftms raw mode = " + FormatInteger(GetFtmsRawMode()) + "\n\t] \n";
}

void CalibrationConstantsFunctionalFTMS1356::Serialize(std::string& text) const {
    // Full precision like every other constants text, so a stored calibration survives rewriting.
    AppendReal(text, GetAlpha());
    AppendReal(text, GetBeta());
    AppendReal(text, GetFreqHigh());
    // Written as 1 or 0 because Deserialize reads an integer here and compares it with 1.
    AppendInteger(text, GetQuadraticFlag() ? 1 : 0);
}

std::string CalibrationConstantsFunctionalFTMS1356::Deserialize(std::string text) {
    static const char* const kContext = "CalibrationConstantsFunctionalFTMS1356::Deserialize";
    ConstantsTextReader reader(text, kContext);
    SetAlpha(reader.ReadReal("alpha"));
    SetBeta(reader.ReadReal("beta"));
    SetFreqHigh(reader.ReadReal("freq high"));
    // Only the value 1 turns the flag on; 0, 2 or -1 turn it off without an error. A line starting
    // "0.5 2 1000 1 " gives alpha 0.5, beta 2, freq high 1000 and a true flag.
    SetQuadraticFlag(reader.ReadInteger("the quadratic flag") == 1);
    std::string rest = reader.RestOfLine();
    const FtmsModes modes = ReadModesOfPhysicalText(rest, kContext);
    // Runs after the coefficients and the flag are stored, so a refused mode raises the error with
    // those already replaced. It leaves the flag as read from the text, even where the constructor
    // would have derived another value from the mode.
    SetCalibMode(modes.calibMode);
    SetFtmsRawMode(modes.ftmsRawMode);
    return rest;
}

}  // namespace Constants
}  // namespace calibration
}  // namespace qorv
