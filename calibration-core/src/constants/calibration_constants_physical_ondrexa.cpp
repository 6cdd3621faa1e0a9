/*
 * Holds a sampled raw-mass axis as a begin value and a rate, and derives the linear form raw = a0
 * + a1 * index from them on demand. The begin value is counted in index steps, not in raw-mass
 * units, so moving the axis by whole indices is plain addition. Both moving methods change only
 * the begin value, and a0 follows at the next call because it is not stored.
 */
#include "calibration-core/src/constants/calibration_constants_physical_ondrexa.h"

#include <memory>

#include "calibration-core/src/constants/constants_text.h"

namespace qorv {
namespace calibration {
namespace Constants {

CalibrationConstantsPhysicalOndrexa::CalibrationConstantsPhysicalOndrexa(double beginRawMass,
                                                                         double measurementsPerRawMass)
    : m_beginRawMass(beginRawMass), m_measurementsPerRawMass(measurementsPerRawMass) {}

ICloneablePtr CalibrationConstantsPhysicalOndrexa::Clone() const {
    return std::make_shared<CalibrationConstantsPhysicalOndrexa>(*this);
}

double CalibrationConstantsPhysicalOndrexa::GetBeginRawMass() const { return m_beginRawMass; }

void CalibrationConstantsPhysicalOndrexa::SetBeginRawMass(const double& value) { m_beginRawMass = value; }

double CalibrationConstantsPhysicalOndrexa::GetMeasurementsPerRawMass() const {
    return m_measurementsPerRawMass;
}

void CalibrationConstantsPhysicalOndrexa::SetMeasurementsPerRawMass(const double& value) {
    m_measurementsPerRawMass = value;
}

double CalibrationConstantsPhysicalOndrexa::GetA0() const {
    // Nothing checks the rate, so it must be nonzero for a0 and a1 to be finite. Begin 50 at rate
    // 10 gives a0 = 5 and a1 = 0.1.
    return m_beginRawMass / m_measurementsPerRawMass;
}

double CalibrationConstantsPhysicalOndrexa::GetA1() const { return 1.0 / m_measurementsPerRawMass; }

bool CalibrationConstantsPhysicalOndrexa::IsEqual(ICalibrationConstantsPhysicalPtr other) const {
    // The cast also gives null for a null argument, so comparing with nothing answers false.
    const auto that = std::dynamic_pointer_cast<ICalibrationConstantsPhysicalOndrexa>(other);
    if (!that) {
        return false;
    }
    return AreEqualWithinTolerance(GetMeasurementsPerRawMass(), that->GetMeasurementsPerRawMass()) &&
           AreEqualWithinTolerance(GetBeginRawMass(), that->GetBeginRawMass());
}

void CalibrationConstantsPhysicalOndrexa::AdjustPhysicalConstants(double first, double /*second*/) {
    const double rate = GetMeasurementsPerRawMass();
    const double begin = GetBeginRawMass();
    // The begin raw mass that puts index 0 at `first`, computed as the change added to the old value:
    // the transformators move their axis in the same order of operations, so both agree bit for bit.
    double moved = (rate * first - begin) + begin;
    // Rounding left index 0 more than a whole step below `first`, or above it: correct by one step.
    if (first > (moved + 1.0) / rate) {
        moved = moved + 1.0;
    }
    // Tests the value after the possible raise above. With a positive rate, index 0 should end at
    // or just below `first`. For rate 10, begin 50 and first 7, moved is 70, neither correction
    // applies, and a0 becomes 7.
    if (moved / rate > first) {
        moved = moved - 1.0;
    }
    SetBeginRawMass(moved);
}

void CalibrationConstantsPhysicalOndrexa::AssimilateIndexOffset(double indexOffset) {
    // No division by the rate is needed: begin 50 at rate 10 with offset 5 gives 55, so a0 goes
    // from 5 to 5.5, which is five steps of 0.1.
    m_beginRawMass = m_beginRawMass + indexOffset;
}

std::string CalibrationConstantsPhysicalOndrexa::ToString() const {
    return "\tCalibrationConstantsPhysicalOndrexa[ measurements per raw mass = " +
           PrintReal(GetMeasurementsPerRawMass()) + ", begin raw mass = " + PrintReal(GetBeginRawMass()) +
           "] \n";
}

void CalibrationConstantsPhysicalOndrexa::Serialize(std::string& text) const {
    AppendReal(text, GetBeginRawMass());
    AppendReal(text, GetMeasurementsPerRawMass());
}

std::string CalibrationConstantsPhysicalOndrexa::Deserialize(std::string text) {
    ConstantsTextReader reader(text, "CalibrationConstantsPhysicalOndrexa::Deserialize");
    // The read order must match Serialize. Each value is stored as soon as it is read, so an error
    // on the rate leaves the begin value already replaced.
    SetBeginRawMass(reader.ReadReal("the begin raw mass"));
    SetMeasurementsPerRawMass(reader.ReadReal("the measurements per raw mass"));
    return reader.RestOfLine();
}

}  // namespace Constants
}  // namespace calibration
}  // namespace qorv
