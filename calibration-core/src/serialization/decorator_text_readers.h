#pragma once
// Readers of the family sections of the decorating calibrations in a calibration text: PSD
// (strategy 6), Vorm (7) and Vorm2 (10). Each section embeds a complete TOF section and then the
// values of the polynomial that corrects it. The dispatch by strategy reaches them.
//
// Each reader checks its prefix before it reads anything else, reads the values of the section's
// version and stops there: the writer's second copy that follows is left unread. A value that is
// missing or unreadable is an error at once, with the section's own message where the section
// has one for that stretch of values.

#include <sstream>

#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_factory.h"

namespace qorv {
namespace calibration {
namespace Transformation {

/// Prefix "V1.0CPSDCalibrationConstants" (or V2.0, V3.0), a TOF section, the PSD type, the six
/// reals of the fast PSD polynomial (URefFull, USegment, parent mass, calibration mass, minArg,
/// maxArg), two unused lists, the SPC and the OCP list; versions 1.0 and 2.0 carry further unused
/// values. Only PSD type 2 is built, by `factory.createDecoratedTransformator`. A prefix not
/// accepted, a PSD type other than 2 and unreadable values of the older versions raise
/// std::invalid_argument with the section's texts; an unreadable value of tokens every version
/// holds raises the text reader's std::runtime_error, the embedded TOF section its own errors.
ICalibrationTransformatorPtr DeserializeFromStringPSD(std::istringstream& in,
                                                      const ICalibrationTransformatorFactory& factory);

/// Prefix "V1.0CVORMCalibrationConstants" (or V2.0, V2.1, V3.0), a TOF section, the index range,
/// the ignore flag (versions 2.1 and 3.0), six reals, the Vorm coefficients and the unused values
/// of the version; builds a Vorm1 transformator over the TOF transformator. Failures raise
/// std::runtime_error.
ICalibrationTransformatorPtr DeserializeFromStringVorm(std::istringstream& in,
                                                       const ICalibrationTransformatorFactory& factory);

/// Prefix "V1.0CVorm2CalibrationConstants" only, the TOF section of
/// DeserializeFromStringTOFModifiedStream, the parent polynomials, the global polynomial, the VC0
/// coefficients and the Vorm2 values; builds a Vorm2 transformator and sets the calibration mode
/// read last. Failures raise std::runtime_error, except those inside a simple polynomial
/// (DeserializePolynomialSimple's std::invalid_argument).
ICalibrationTransformatorPtr DeserializeFromStringVorm2(std::istringstream& in,
                                                        const ICalibrationTransformatorFactory& factory);

/// The TOF section embedded in a Vorm2 section: a TOF prefix (V1.0, V2.0 or V3.0), two physical
/// reals and four functional ones, the fourth the calibration mode truncated toward zero ("3.9"
/// gives 3); built by `factory.createTransformator`. A prefix not accepted raises
/// std::runtime_error with its own text; an unreadable value the Vorm2 section's message.
ICalibrationTransformatorPtr DeserializeFromStringTOFModifiedStream(
    std::istringstream& in, const ICalibrationTransformatorFactory& factory);

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
