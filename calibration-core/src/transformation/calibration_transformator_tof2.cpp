/*
 * Constructs the linear and quadratic TOF2 transformators by handing their constants on to the
 * shared TofFamilyTransformator base; the mass shift comes in through the RMShift policy named in
 * the class declarations.
 */
#include "calibration-core/src/transformation/calibration_transformator_tof2.h"

#include <utility>

namespace qorv {
namespace calibration {
namespace Transformation {

CalibrationTransformatorTOF2Linear::CalibrationTransformatorTOF2Linear(
    ICalibrationConstantsFunctionalPtr functional, ICalibrationConstantsPhysicalPtr physical)
    : TofFamilyTransformator(std::move(functional), std::move(physical)) {}

// The class declares no data member, so the base's copy constructor does all the copying.
CalibrationTransformatorTOF2Linear::CalibrationTransformatorTOF2Linear(
    const CalibrationTransformatorTOF2Linear& other) = default;

CalibrationTransformatorTOF2Quadratic::CalibrationTransformatorTOF2Quadratic(
    ICalibrationConstantsFunctionalPtr functional, ICalibrationConstantsPhysicalPtr physical)
    : TofFamilyTransformator(std::move(functional), std::move(physical)) {}

CalibrationTransformatorTOF2Quadratic::CalibrationTransformatorTOF2Quadratic(
    const CalibrationTransformatorTOF2Quadratic& other) = default;

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
