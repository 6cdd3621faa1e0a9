#include "calibration-core/src/constants/tof/calibration_constants_physical_tof.h"

#include <cmath>
#include <memory>

#include "calibration-core/src/constants/constants_text.h"

namespace qorv {
namespace calibration {
namespace Constants {

namespace {
// Slack of the grid snap: a point this close above or below the target still counts as reaching it.
constexpr double kSnapSlack = 1.0e-8;
}  // namespace

CalibrationConstantsPhysicalTOF::CalibrationConstantsPhysicalTOF(double timeDelay, double timeBase)
    : m_timeDelay(timeDelay), m_timeBase(timeBase) {}

ICloneablePtr CalibrationConstantsPhysicalTOF::Clone() const {
    return std::make_shared<CalibrationConstantsPhysicalTOF>(*this);
}

double CalibrationConstantsPhysicalTOF::GetTimeDelay() const { return m_timeDelay; }

void CalibrationConstantsPhysicalTOF::SetTimeDelay(const double& value) { m_timeDelay = value; }

double CalibrationConstantsPhysicalTOF::GetTimeBase() const { return m_timeBase; }

void CalibrationConstantsPhysicalTOF::SetTimeBase(const double& value) { m_timeBase = value; }

double CalibrationConstantsPhysicalTOF::GetA0() const { return m_timeDelay; }

double CalibrationConstantsPhysicalTOF::GetA1() const { return m_timeBase; }

bool CalibrationConstantsPhysicalTOF::IsEqual(ICalibrationConstantsPhysicalPtr other) const {
    const auto that = std::dynamic_pointer_cast<ICalibrationConstantsPhysicalTOF>(other);
    if (!that) {
        return false;
    }
    return AreEqualWithinTolerance(GetTimeDelay(), that->GetTimeDelay()) &&
           AreEqualWithinTolerance(GetTimeBase(), that->GetTimeBase());
}

void CalibrationConstantsPhysicalTOF::AdjustPhysicalConstants(double first, double /*second*/) {
    const double delay = GetTimeDelay();
    const double base = GetTimeBase();
    // Whole steps from the old delay towards `first`, truncated toward zero. Truncating in double
    // gives the same step count as a 32-bit integer wherever that can hold it, and stays defined
    // for quotients it cannot (a zero time base gives an infinite or NaN delay).
    const double steps = std::trunc((first - delay) / base);
    double point = steps * base + delay;
    // Truncation made the step count one too small.
    if (first - kSnapSlack > point + base) {
        point = point + base;
    }
    // The point lies above `first` (it was below the old delay and truncated toward it).
    if (point > first + kSnapSlack) {
        point = point - base;
    }
    SetTimeDelay(point);
}

void CalibrationConstantsPhysicalTOF::AssimilateIndexOffset(double indexOffset) {
    m_timeDelay = m_timeBase * indexOffset + m_timeDelay;
}

std::string CalibrationConstantsPhysicalTOF::ToString() const {
    return "\tCalibrationConstantsPhysicalTOF[ time delay = " + PrintReal(GetTimeDelay()) +
           ", time base = " + PrintReal(GetTimeBase()) + "] \n";
}

void CalibrationConstantsPhysicalTOF::Serialize(std::string& text) const {
    AppendReal(text, GetTimeDelay());
    AppendReal(text, GetTimeBase());
}

std::string CalibrationConstantsPhysicalTOF::Deserialize(std::string text) {
    ConstantsTextReader reader(text, "CalibrationConstantsPhysicalTOF::Deserialize");
    SetTimeDelay(reader.ReadReal("the time delay"));
    SetTimeBase(reader.ReadReal("the time base"));
    return reader.RestOfLine();
}

}  // namespace Constants
}  // namespace calibration
}  // namespace qorv
