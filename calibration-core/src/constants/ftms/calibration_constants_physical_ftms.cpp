/*
 * Derives a linear frequency axis from a stored range, point count and pair of modes. GetA0 and
 * GetA1 compute the intercept and the step on each call, so a changed field takes effect at once
 * and no derived value can go stale. The number of points is checked when it is set, the icr mode
 * only when the axis is computed or shifted. AssimilateIndexOffset expresses an index shift as a
 * new freq low, so the shift needs no field of its own.
 */
#include "calibration-core/src/constants/ftms/calibration_constants_physical_ftms.h"

#include <memory>
#include <stdexcept>

#include "calibration-core/src/constants/constants_text.h"
#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace calibration {
namespace Constants {

namespace {

// Raw mode in which freq low is not applied to the axis.
constexpr int kRawModeWithoutFreqLow = 1;
// The identity axis: frequency = index.
constexpr int kIdentityMode = 2;

// Modes whose last index lands on freq low (the step divides the width by size - 1); the other
// known modes except the identity divide it by size.
bool EndsOnFreqLow(int mode) { return mode == 0 || mode == 1 || mode == 3; }

std::string UnknownModeText(const char* operation, int mode) {
    return std::string("CalibrationConstantsPhysicalFTMS::") + operation +
           "(): invalid calibration constants: icr mode unknown. Expected 0..6, but got " +
           FormatInteger(mode);
}

}  // namespace

ICloneablePtr CalibrationConstantsPhysicalFTMS::Clone() const {
    return std::make_shared<CalibrationConstantsPhysicalFTMS>(*this);
}

int CalibrationConstantsPhysicalFTMS::GetCalibMode() const { return m_calibMode; }

// Stores any integer. A mode outside 0 to 6 is reported only later, when GetA0, GetA1, ToString or
// AssimilateIndexOffset needs the axis.
void CalibrationConstantsPhysicalFTMS::SetCalibMode(const int& mode) { m_calibMode = mode; }

int CalibrationConstantsPhysicalFTMS::GetFtmsRawMode() const { return m_ftmsRawMode; }

void CalibrationConstantsPhysicalFTMS::SetFtmsRawMode(const int& mode) { m_ftmsRawMode = mode; }

double CalibrationConstantsPhysicalFTMS::GetFreqLow() const { return m_freqLow; }

void CalibrationConstantsPhysicalFTMS::SetFreqLow(const double& value) { m_freqLow = value; }

double CalibrationConstantsPhysicalFTMS::GetFreqWidth() const { return m_freqWidth; }

void CalibrationConstantsPhysicalFTMS::SetFreqWidth(const double& value) { m_freqWidth = value; }

int CalibrationConstantsPhysicalFTMS::GetSize() const { return m_size; }

void CalibrationConstantsPhysicalFTMS::SetSize(const int& size) {
    if (size < kMinimumSize) {
        QORV_THROW_WITH_TRACE(std::invalid_argument(
            "CalibrationConstantsPhysicalFTMS::SetSize(): invalid calibration constants: an FTMS axis needs "
            "at least 2 points, but got " +
            FormatInteger(size)));
    }
    m_size = size;
}

// GetA0 and AssimilateIndexOffset both take freq low from here, so they agree on the raw mode.
// GetFreqLow still returns the stored value in raw mode 1.
double CalibrationConstantsPhysicalFTMS::AppliedFreqLow() const {
    return GetFtmsRawMode() == kRawModeWithoutFreqLow ? 0.0 : GetFreqLow();
}

bool CalibrationConstantsPhysicalFTMS::HasKnownMode() const { return m_calibMode >= 0 && m_calibMode <= 6; }

double CalibrationConstantsPhysicalFTMS::GetA0() const {
    if (!HasKnownMode()) {
        QORV_THROW_WITH_TRACE(std::invalid_argument(UnknownModeText("GetA0", m_calibMode)));
    }
    if (m_calibMode == kIdentityMode) {
        return 0.0;
    }
    // With freq low 100 and freq width 900, index 0 lies at 1000, or at 900 in raw mode 1.
    return GetFreqWidth() + AppliedFreqLow();
}

double CalibrationConstantsPhysicalFTMS::GetA1() const {
    if (!HasKnownMode()) {
        QORV_THROW_WITH_TRACE(std::invalid_argument(UnknownModeText("GetA1", m_calibMode)));
    }
    if (m_calibMode == kIdentityMode) {
        return 1.0;
    }
    const double n = static_cast<double>(GetSize());
    // With freq width 900, freq low 100 and 10 points, mode 0 steps by -100, so index 9 lands on
    // 100. Mode 4 steps by -90 and index 9 lands on 190. Once SetSize has accepted a size, both
    // divisors are at least 1.
    if (EndsOnFreqLow(m_calibMode)) {
        return -GetFreqWidth() / (n - 1.0);
    }
    return -GetFreqWidth() / n;
}

bool CalibrationConstantsPhysicalFTMS::IsEqual(ICalibrationConstantsPhysicalPtr other) const {
    const auto that = std::dynamic_pointer_cast<ICalibrationConstantsPhysicalFTMS>(other);
    // The cast gives null both for a null argument and for constants of another family, and either
    // compares as unequal.
    if (!that) {
        return false;
    }
    return AreEqualWithinTolerance(GetFreqLow(), that->GetFreqLow()) &&
           AreEqualWithinTolerance(GetFreqWidth(), that->GetFreqWidth()) && GetSize() == that->GetSize() &&
           GetCalibMode() == that->GetCalibMode() && GetFtmsRawMode() == that->GetFtmsRawMode();
}

// The order of the two limits does not matter: (900, 100) and (100, 900) both store 100. Freq
// width stays as it is, so the whole axis moves with freq low.
void CalibrationConstantsPhysicalFTMS::AdjustPhysicalConstants(double first, double second) {
    SetFreqLow(first > second ? second : first);
}

void CalibrationConstantsPhysicalFTMS::AssimilateIndexOffset(double indexOffset) {
    const double width = GetFreqWidth();
    const double low = AppliedFreqLow();
    const double n = static_cast<double>(GetSize());
    if (!HasKnownMode()) {
        QORV_THROW_WITH_TRACE(std::invalid_argument(UnknownModeText("AssimilateIndexOffset", m_calibMode)));
    }
    // The identity axis does not depend on freq low, so there is nowhere to fold the offset in.
    // Only the applied freq low is stored, which is 0 in raw mode 1.
    if (m_calibMode == kIdentityMode) {
        SetFreqLow(low);
        return;
    }
    const double divisor = EndsOnFreqLow(m_calibMode) ? n - 1.0 : n;
    // Adds a1 * indexOffset to freq low, and so to a0, while the step stays the same. With freq
    // low 100, width 900, 10 points, mode 0 and offset 2, freq low becomes -100 and a0 drops from
    // 1000 to 800, the old frequency of index 2.
    SetFreqLow(low - width * indexOffset / divisor);
    // Freq low now carries the shift, and raw mode 1 would leave it out of a0 again.
    SetFtmsRawMode(0);
}

std::string CalibrationConstantsPhysicalFTMS::ToString() const {
    // The step first: for an unknown mode it is the step's error that is raised.
    const double a1 = GetA1();
    const double a0 = GetA0();
    return "\tCalibrationConstantsPhysicalFTMS[ \n\t\tfreq low = " + PrintReal(GetFreqLow()) +
           ", freq width = " + PrintReal(GetFreqWidth()) + ", size = " + FormatInteger(GetSize()) +
           "\n\t\tcalib mode = " + FormatInteger(GetCalibMode()) +
           ", ftms raw mode = " + FormatInteger(GetFtmsRawMode()) + "\n\t\ta0 = " + PrintReal(a0) +
           ", a1 = " + PrintReal(a1) + "\n\t] \n";
}

// Deserialize reads the values in this same order. The three integers must stay in front, because
// ReadModesOfPhysicalText picks the two modes out by position.
void CalibrationConstantsPhysicalFTMS::Serialize(std::string& text) const {
    AppendInteger(text, GetSize());
    AppendInteger(text, GetCalibMode());
    AppendInteger(text, GetFtmsRawMode());
    AppendReal(text, GetFreqLow());
    AppendReal(text, GetFreqWidth());
}

std::string CalibrationConstantsPhysicalFTMS::Deserialize(std::string text) {
    ConstantsTextReader reader(text, "CalibrationConstantsPhysicalFTMS::Deserialize");
    const int size = reader.ReadInteger("the number of points");
    const int calibMode = reader.ReadInteger("the icr mode");
    const int ftmsRawMode = reader.ReadInteger("the ftms raw mode");
    const double freqLow = reader.ReadReal("freq low");
    const double freqWidth = reader.ReadReal("freq width");
    // SetSize checks the number of points before anything is stored.
    SetSize(size);
    SetCalibMode(calibMode);
    SetFtmsRawMode(ftmsRawMode);
    SetFreqLow(freqLow);
    SetFreqWidth(freqWidth);
    return reader.RestOfLine();
}

}  // namespace Constants
}  // namespace calibration
}  // namespace qorv
