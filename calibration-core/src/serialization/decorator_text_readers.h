#pragma once
// Readers of the family sections of the decorating calibrations in a calibration text: PSD
// (strategy 6), Vorm (7) and Vorm2 (10). Each section embeds a complete TOF section and then the
// values of the polynomial that corrects it. The dispatch by strategy reaches them.

#include <sstream>

#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_factory.h"

namespace qorv {
namespace calibration {
namespace Transformation {

/// Reads a PSD section from the stream's position and builds the transformator through `factory`.
ICalibrationTransformatorPtr DeserializeFromStringPSD(std::istringstream& in,
                                                      const ICalibrationTransformatorFactory& factory);

/// Reads a Vorm section from the stream's position and builds the transformator.
ICalibrationTransformatorPtr DeserializeFromStringVorm(std::istringstream& in,
                                                       const ICalibrationTransformatorFactory& factory);

/// Reads a Vorm2 section from the stream's position and builds the transformator.
ICalibrationTransformatorPtr DeserializeFromStringVorm2(std::istringstream& in,
                                                        const ICalibrationTransformatorFactory& factory);

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
