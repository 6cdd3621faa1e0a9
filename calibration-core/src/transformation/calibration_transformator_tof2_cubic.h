#pragma once
// The TOF2 transformator of degree 3: flight time P(u) = ((k3 * u + k2) * u + r) * u + t0 with
// u = sgnsqrt(m + c4), from the TOF2 functional constants (plain or temperature-compensated) and
// the TOF physical constants. Its inverse is the closed-form quadratic root refined by fixed steps;
// exactRawToMass solves the cubic exactly for the ends of the usable mass range.

#include <string>
#include <utility>

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_tof2.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_physical.h"
#include "calibration-core/src/transformation/policies/raw_mass_policies.h"
#include "calibration-core/src/transformation/tof_family_common.h"
#include "foundation/logger/src/lib/logger.h"

namespace qorv {
namespace calibration {
namespace Transformation {

class CalibrationTransformatorTOF2Cubic final
    : public TofFamilyTransformator<CalibrationTransformatorTOF2Cubic, RMShift<RMCubic<SquareRoot>>,
                                    TofFamilyKind::Tof2, 3> {
public:
    static constexpr const char* kClassName = "CalibrationTransformatorTOF2Cubic";

    /// Functional constants are set before physical ones; constants of the wrong kind make the
    /// constructor fail.
    CalibrationTransformatorTOF2Cubic(ICalibrationConstantsFunctionalPtr functional,
                                      ICalibrationConstantsPhysicalPtr physical);
    /// Rebuilds the caches from clones of the source's constants, offset and key.
    CalibrationTransformatorTOF2Cubic(const CalibrationTransformatorTOF2Cubic& other);
    CalibrationTransformatorTOF2Cubic& operator=(const CalibrationTransformatorTOF2Cubic&) = delete;

    /// The mass range around massInside on which RawToMass inverts MassToRaw within
    /// acceptableError: the intersection of the cubic's and its quadratic part's monotonic ranges,
    /// its ends solved exactly, shrunk by one mass unit at each end, and (for a non-zero
    /// acceptableError) narrowed to where the round-trip error reaches acceptableError. A range
    /// whose time ranges do not overlap is (0, 0). std::runtime_error when the round trip at
    /// massInside already misses by more than acceptableError.
    std::pair<double, double> usableMassRange(double massInside, double acceptableError) const override;

    // The steps of the range search. They need TOF2 functional constants and raise
    // std::invalid_argument naming the operation for others.

    /// The mass of flight time `time` from the exact (real, non-negative) roots of the cubic in
    /// sqrt(m + c4): the first, by increasing root, within [massLow, massHigh]; without one (round
    /// off at a range end) massLow or massHigh, whichever end's time is nearer. std::runtime_error
    /// when the polynomial has an order below 2 or its roots cannot be found.
    double exactRawToMass(double time, double massLow, double massHigh) const;
    /// monotonicMassRange(massInside) intersected with the monotonic range of the quadratic part
    /// (c3 left out); an empty intersection collapses onto its low end.
    std::pair<double, double> getUsableMonotonicMassRange(double massInside) const;
    /// The flight times of the ends of massRange by MassToRaw and by quadraticMassToRaw,
    /// intersected.
    std::pair<double, double> getUsableMonotonicTimeRange(const std::pair<double, double>& massRange) const;
    /// (c2 * v + sqrt(1e12 / c1)) * v + c0 with v = sqrt(mass + c4): the flight time without c3.
    double quadraticMassToRaw(double mass) const;
    /// c0, c1, c2, c3 and c4 with 20 significant digits, separated by blanks.
    std::string constantsToString() const;
    /// "[ low / high ]", six significant digits.
    static std::string rangeToString(const std::pair<double, double>& range);

private:
    const ICalibrationConstantsFunctionalTOF2& RequireTof2(const char* operation) const;

    logging::Logger m_logger;
};

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
