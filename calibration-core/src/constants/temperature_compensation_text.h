#pragma once
// What the temperature-compensated TOF1 and TOF2 constants share: the rescaling factor of an
// adaptation and the compensation part of their text and printed forms.

#include <string>
#include <vector>

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_computation.h"

namespace qorv {
namespace calibration {
namespace Constants {

/// True for the compensated modes 1 and 3.
bool IsCompensatedMode(int compensationMode);

/// f = s / 1e6 + 1 with s = sum over i of (reference[i] - measured[i]) * factors[i], summed in index
/// order. The three vectors must have the same length.
double TemperatureRescalingFactor(const std::vector<double>& measured, const std::vector<double>& reference,
                                  const std::vector<double>& factors);

/// Appends the compensation part that follows the coefficients in the text form: the mode, a
/// vector of as many zeros as there are measured temperatures, the measured temperatures, the
/// correction factors, the constant, linear and quadratic coefficients as `coefficients` answers
/// them, and 1 or 0 for a compensated mode.
void AppendCompensationText(std::string& text, int compensationMode, const std::vector<double>& measured,
                            const std::vector<double>& factors,
                            const ICalibrationConstantsFunctionalComputationQuadratic& coefficients);

/// Reads the compensation mode and the three vectors of that part from the front of `text` (the
/// first vector is skipped) and returns the rest of the line. Each value is stored as soon as it is
/// read, so values read before an error stay stored. The coefficients and the compensated flag
/// that follow are left in the returned rest: the object's own coefficients and mode hold them.
std::string ReadCompensationText(const std::string& text, const char* context, int& compensationMode,
                                 std::vector<double>& measured, std::vector<double>& factors);

/// The values with six significant digits, separated by ", ".
std::string PrintValueList(const std::vector<double>& values);

}  // namespace Constants
}  // namespace calibration
}  // namespace qorv
