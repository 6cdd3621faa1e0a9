#pragma once
// The TOF transformators: flight time = c0 + sgnsqrt(1e12 / c1 * m), and + c2 * m for the quadratic
// class, from the TOF functional and physical constants (plain or temperature-compensated).

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_physical.h"
#include "calibration-core/src/transformation/policies/raw_mass_policies.h"
#include "calibration-core/src/transformation/tof_family_common.h"

namespace qorv {
namespace calibration {
namespace Transformation {

/// The TOF transformator of degree 1: raw = t0 + sgnsqrt(k1 * m).
class CalibrationTransformatorTOFLinear final
    : public TofFamilyTransformator<CalibrationTransformatorTOFLinear, RMLinear<SquareRoot>,
                                    TofFamilyKind::Tof, 1> {
public:
    static constexpr const char* kClassName = "CalibrationTransformatorTOFLinear";

    /// Functional constants are set before physical ones; constants of the wrong kind make the
    /// constructor fail.
    CalibrationTransformatorTOFLinear(ICalibrationConstantsFunctionalPtr functional,
                                      ICalibrationConstantsPhysicalPtr physical);
    /// Rebuilds the caches from clones of the source's constants, offset and key.
    CalibrationTransformatorTOFLinear(const CalibrationTransformatorTOFLinear& other);
    CalibrationTransformatorTOFLinear& operator=(const CalibrationTransformatorTOFLinear&) = delete;
};

/// The TOF transformator of degree 2: raw = k2 * m + sgnsqrt(k1 * m) + t0.
class CalibrationTransformatorTOFQuadratic final
    : public TofFamilyTransformator<CalibrationTransformatorTOFQuadratic, RMQuadratic<SquareRoot>,
                                    TofFamilyKind::Tof, 2> {
public:
    static constexpr const char* kClassName = "CalibrationTransformatorTOFQuadratic";

    /// Functional constants are set before physical ones; constants of the wrong kind make the
    /// constructor fail.
    CalibrationTransformatorTOFQuadratic(ICalibrationConstantsFunctionalPtr functional,
                                         ICalibrationConstantsPhysicalPtr physical);
    /// Rebuilds the caches from clones of the source's constants, offset and key.
    CalibrationTransformatorTOFQuadratic(const CalibrationTransformatorTOFQuadratic& other);
    CalibrationTransformatorTOFQuadratic& operator=(const CalibrationTransformatorTOFQuadratic&) = delete;
};

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
