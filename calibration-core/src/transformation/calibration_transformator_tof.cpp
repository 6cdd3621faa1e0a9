/*
 * Constructs the linear and quadratic TOF transformators by handing their functional and physical
 * constants on to the shared TofFamilyTransformator base, which does the rest of the work.
 */
#include "calibration-core/src/transformation/calibration_transformator_tof.h"

#include <utility>

namespace qorv {
namespace calibration {
namespace Transformation {

CalibrationTransformatorTOFLinear::CalibrationTransformatorTOFLinear(
    ICalibrationConstantsFunctionalPtr functional, ICalibrationConstantsPhysicalPtr physical)
    : TofFamilyTransformator(std::move(functional), std::move(physical)) {}

// Copying is the base's copy constructor alone, because the class declares no data member of its
// own.
CalibrationTransformatorTOFLinear::CalibrationTransformatorTOFLinear(
    const CalibrationTransformatorTOFLinear& other) = default;

CalibrationTransformatorTOFQuadratic::CalibrationTransformatorTOFQuadratic(
    ICalibrationConstantsFunctionalPtr functional, ICalibrationConstantsPhysicalPtr physical)
    : TofFamilyTransformator(std::move(functional), std::move(physical)) {}

CalibrationTransformatorTOFQuadratic::CalibrationTransformatorTOFQuadratic(
    const CalibrationTransformatorTOFQuadratic& other) = default;

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
