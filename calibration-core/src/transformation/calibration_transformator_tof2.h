#pragma once
// The TOF2 transformators of degree 1 and 2: the TOF formulas over the shifted mass m + c4, from the
// TOF2 functional constants (plain or temperature-compensated) and the TOF physical constants.

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_physical.h"
#include "calibration-core/src/transformation/policies/raw_mass_policies.h"
#include "calibration-core/src/transformation/tof_family_common.h"

namespace qorv {
namespace calibration {
namespace Transformation {

/// The TOF2 transformator of degree 1: raw = t0 + sgnsqrt(k1 * (m + m0)).
class CalibrationTransformatorTOF2Linear final
    : public TofFamilyTransformator<CalibrationTransformatorTOF2Linear, RMShift<RMLinear<SquareRoot>>,
                                    TofFamilyKind::Tof2, 1> {
public:
    static constexpr const char* kClassName = "CalibrationTransformatorTOF2Linear";

    /// Functional constants are set before physical ones; constants of the wrong kind make the
    /// constructor fail.
    CalibrationTransformatorTOF2Linear(ICalibrationConstantsFunctionalPtr functional,
                                       ICalibrationConstantsPhysicalPtr physical);
    /// Rebuilds the caches from clones of the source's constants, offset and key.
    CalibrationTransformatorTOF2Linear(const CalibrationTransformatorTOF2Linear& other);
    CalibrationTransformatorTOF2Linear& operator=(const CalibrationTransformatorTOF2Linear&) = delete;
};

/// The TOF2 transformator of degree 2: raw = k2 * (m + m0) + sgnsqrt(k1 * (m + m0)) + t0.
class CalibrationTransformatorTOF2Quadratic final
    : public TofFamilyTransformator<CalibrationTransformatorTOF2Quadratic, RMShift<RMQuadratic<SquareRoot>>,
                                    TofFamilyKind::Tof2, 2> {
public:
    static constexpr const char* kClassName = "CalibrationTransformatorTOF2Quadratic";

    /// Functional constants are set before physical ones; constants of the wrong kind make the
    /// constructor fail.
    CalibrationTransformatorTOF2Quadratic(ICalibrationConstantsFunctionalPtr functional,
                                          ICalibrationConstantsPhysicalPtr physical);
    /// Rebuilds the caches from clones of the source's constants, offset and key.
    CalibrationTransformatorTOF2Quadratic(const CalibrationTransformatorTOF2Quadratic& other);
    CalibrationTransformatorTOF2Quadratic& operator=(const CalibrationTransformatorTOF2Quadratic&) = delete;
};

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
