#pragma once
// The numbers by which a calibration names its family.

#include <cstdint>

namespace qorv {
namespace calibration {

/// Family number of a calibration: returned by functional constants and transformators, and the
/// family id of the calibration text form.
using CalibrationStrategy = std::int32_t;

namespace Strategy {
constexpr CalibrationStrategy TOF = 1;
constexpr CalibrationStrategy Ondrexa = 2;
constexpr CalibrationStrategy FTMS = 3;
constexpr CalibrationStrategy Linear = 4;
constexpr CalibrationStrategy Undefined = 5;
constexpr CalibrationStrategy PSD = 6;
constexpr CalibrationStrategy Vorm = 7;
constexpr CalibrationStrategy TOFTemperatureCompensation = 9;
constexpr CalibrationStrategy Vorm2 = 10;
constexpr CalibrationStrategy TOF2 = 12;
constexpr CalibrationStrategy TOF2TemperatureCompensation = 13;
}  // namespace Strategy

}  // namespace calibration
}  // namespace qorv
