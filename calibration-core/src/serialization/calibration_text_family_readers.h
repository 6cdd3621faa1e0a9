#pragma once
// Readers of the family sections of a calibration text: TOF, Ondrexa, FTMS, Linear, TOF2 and
// temperature-compensated TOF2. Each reads its prefix token(s) from the stream's position and
// refuses a prefix it does not accept before reading anything else; then it reads the constants
// and builds the transformator. What follows the values a reader takes (the writer's second copy
// of the section) is left unread.
//
// The TOF reader reads its values from the stream itself, so a section that embeds a TOF section
// (PSD, Vorm) continues behind it. The other readers take the rest of the line after their prefix
// and hand it to the constants' own text readers.

#include <sstream>

#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_factory.h"

namespace qorv {
namespace calibration {
namespace Transformation {

/// Prefix "V1.0CTOFCalibrationConstants" (or V2.0, V3.0); two reals (time delay, time base), three
/// reals (c0, c1, c2) and the calibration mode; built by `factory.createTransformator`. A prefix
/// not accepted or a value that cannot be read raises std::runtime_error.
ICalibrationTransformatorPtr DeserializeFromStringTOF(std::istringstream& in,
                                                      const ICalibrationTransformatorFactory& factory);

/// Prefix "V1.0COndrexaCalibrationConstants" (or V2.0, V3.0); then the functional and the
/// physical constants' text. A prefix not accepted raises std::runtime_error.
ICalibrationTransformatorPtr DeserializeFromStringOndrexa(std::istringstream& in,
                                                          const ICalibrationTransformatorFactory& factory);

/// Prefix "V1.0CICRCalibrationConstants" (or V2.0, V3.0); the FTMS calibration mode (the sixth
/// value) chooses FTMS04 (modes 0 and 4) or FTMS15 (1 and 5) constants; modes 2, 3 and 6 and
/// unknown modes raise std::runtime_error, a prefix not accepted std::invalid_argument.
ICalibrationTransformatorPtr DeserializeFromStringFTMS(std::istringstream& in,
                                                       const ICalibrationTransformatorFactory& factory);

/// Prefix "V1.0CLinearCalibrationConstants" (or V2.0, V3.0); then c0 and c1. A prefix not accepted
/// raises std::runtime_error.
ICalibrationTransformatorPtr DeserializeFromStringLinear(std::istringstream& in,
                                                         const ICalibrationTransformatorFactory& factory);

/// Prefix "V1.0CTOF2CalibrationConstants" only; then the TOF physical and the TOF2 functional
/// constants' text. A prefix not accepted raises std::invalid_argument.
ICalibrationTransformatorPtr DeserializeFromStringTOF2(std::istringstream& in,
                                                       const ICalibrationTransformatorFactory& factory);

/// The two prefixes "V1.0CTOF2TemperatureCompensatedCalibrationConstants" and
/// "V1.0CTOF2CalibrationConstants"; then the TOF physical and the temperature-compensated TOF2
/// functional constants' text. A prefix not accepted raises std::invalid_argument.
ICalibrationTransformatorPtr DeserializeFromStringTOF2TempComp(
    std::istringstream& in, const ICalibrationTransformatorFactory& factory);

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
