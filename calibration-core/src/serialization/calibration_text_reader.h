#pragma once
// Reading the text form of a calibration: the head ("V1.0CCalibrator", "V2.0CCalibrator" or
// "V3.0CCalibrator", strategy, kind, and from version 2 the index offset and bounds), the HPC
// section (version 3), and the family section that the strategy selects. The result is layered,
// from outside in: index bounds checker (when the bounds flag is 1), HPC transformator (when the
// section holds a correction), family transformator.
//
// Every failure is an exception with the throw location and a stack trace; nothing is returned
// half built. A number that is missing or cannot be read is an error at once.

#include <sstream>
#include <string>

#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_polynomial_hpc.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_factory.h"

namespace qorv {
namespace calibration {
namespace Transformation {

/// 1, 2 or 3 for the whole tokens "V1.0CCalibrator", "V2.0CCalibrator", "V3.0CCalibrator";
/// anything else raises std::runtime_error.
int GetStringVersionNumberOfStringPrefix(const std::string& token);

/// Reads the whole calibration text; the transformators are built through `factory`.
ICalibrationTransformatorPtr DeserializeCalibrationText(const std::string& text,
                                                        const ICalibrationTransformatorFactory& factory);

/// Reads the family section of calibration strategy `strategy` from the stream's position: 1 TOF,
/// 2 Ondrexa, 3 FTMS, 4 Linear, 6 PSD, 7 Vorm, 10 Vorm2, 12 TOF2, 13 TOF2 with temperature
/// compensation. Any other strategy raises std::runtime_error.
ICalibrationTransformatorPtr DeserializeFromString(std::istringstream& in, int strategy,
                                                   const ICalibrationTransformatorFactory& factory);

/// Reads the HPC section from the stream's position: the polynomial, or empty when the order is 0
/// (no correction); `use` receives the section's use flag. A wrong opening or closing token raises
/// std::runtime_error.
ICalibrationPolynomialHPCPtr DeserializeFromStringHPC(std::istringstream& in, bool& use);

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
