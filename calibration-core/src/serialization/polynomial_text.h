#pragma once
// The text of a simple calibration polynomial inside a calibration text:
// "V1.0CCalibPolynomial ", the coefficients in the vector text form, then the parent mass and the
// two ends of the argument range, each real with 18 significant digits and followed by one blank.

#include <ostream>
#include <sstream>
#include <string>

#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_polynomial_hpc.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_polynomial_simple.h"

namespace qorv {
namespace calibration {
namespace Transformation {

/// The version token that opens the simple polynomial text.
constexpr const char* kCalibPolynomialHeader = "V1.0CCalibPolynomial";

/// Writes the simple polynomial text of `polynomial` to `stream`. The text is the same whatever the
/// stream's flags and locale are, and the stream is left as it was. An empty pointer raises
/// std::invalid_argument and writes nothing.
void SerializePolynomialSimple(ICalibrationPolynomialSimpleConstPtr polynomial, std::ostream& stream);

/// Appends the simple polynomial text of `polynomial` to `text`.
void AppendPolynomialSimple(std::string& text, const ICalibrationPolynomialSimple& polynomial);

/// Reads a simple polynomial text from the stream's position and leaves the stream behind it. A
/// version token other than "V1.0CCalibPolynomial", or a list or value that is missing or cannot
/// be read, raises std::invalid_argument.
ICalibrationPolynomialSimplePtr DeserializePolynomialSimple(std::istringstream& in);

/// Appends the HPC data section of a calibration text: " V1.0CHPCData ", " Order " and the
/// coefficient count minus one as an unsigned 32-bit number (4294967295 for none, 1 for a single
/// coefficient, since order 0 reads as no correction), " vCoeff " and
/// the coefficients in the vector text form, " c2 ", " c0 ", " minMass ", " maxMass " with their
/// values (18 significant digits), " bUse " and the flag as 0 or 1, " endCHPCData ".
void AppendHPCSection(std::string& text, const ICalibrationPolynomialHPC& polynomial, bool use);

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
