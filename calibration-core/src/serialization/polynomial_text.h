#pragma once
// The text of a simple calibration polynomial inside a calibration text:
// "V1.0CCalibPolynomial ", the coefficients in the vector text form, then the parent mass and the
// two ends of the argument range, each real with 18 significant digits and followed by one blank.

#include <ostream>
#include <string>

#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_polynomial_hpc.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_polynomial_simple.h"

namespace qorv {
namespace calibration {
namespace Transformation {

/// The version token that opens the simple polynomial text.
constexpr const char* kCalibPolynomialHeader = "V1.0CCalibPolynomial";

/// Writes the simple polynomial text of `polynomial` to `stream` (which SerializeVector leaves at
/// precision 18). An empty pointer raises std::invalid_argument.
void SerializePolynomialSimple(ICalibrationPolynomialSimpleConstPtr polynomial, std::ostream& stream);

/// Appends the HPC data section of a calibration text: " V1.0CHPCData ", " Order " and the
/// coefficient count minus one as an unsigned 32-bit number (4294967295 for none, 1 for a single
/// coefficient, since order 0 reads as no correction), " vCoeff " and
/// the coefficients in the vector text form, " c2 ", " c0 ", " minMass ", " maxMass " with their
/// values (18 significant digits), " bUse " and the flag as 0 or 1, " endCHPCData ".
void AppendHPCSection(std::string& text, const ICalibrationPolynomialHPC& polynomial, bool use);

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
