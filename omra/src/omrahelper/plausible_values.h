#pragma once
// Bounds on values read from an analysis that every reader holds them to.

#include <cstdint>

namespace QORV {
namespace OMRA {

/// The least m/z there can be: below it the writers print an m/z as 0 (8 decimals).
inline constexpr double kLeastMz = 5e-9;

/// A day in seconds: a time beyond it is beyond reason for one analysis.
inline constexpr double kDayInSeconds = 86400.0;

/// The same day in microseconds.
inline constexpr uint64_t kDayInMicroseconds = static_cast<uint64_t>(kDayInSeconds) * 1000000u;

}  // namespace OMRA
}  // namespace QORV
