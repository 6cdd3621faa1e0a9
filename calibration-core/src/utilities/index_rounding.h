#pragma once
// Rounding of fractional indices and bounds to 32-bit integers: add 0.5 and truncate toward zero
// (2.5 -> 3, 2.4999 -> 2, -0.7 -> 0, -1.6 -> -1), as the stored forms and the index conversions
// have always rounded. A value whose truncation does not fit in 32 bits, or NaN, gives
// -2147483648 instead of reaching the undefined double-to-int conversion.

#include <cstdint>
#include <limits>

namespace qorv {
namespace calibration {

inline std::int32_t RoundToIndex(double value) noexcept {
    const double shifted = value + 0.5;
    // Truncation toward zero fits exactly when -2^31 - 1 < shifted < 2^31; false for NaN.
    if (shifted > -2147483649.0 && shifted < 2147483648.0) {
        return static_cast<std::int32_t>(shifted);
    }
    return std::numeric_limits<std::int32_t>::min();
}

/// Truncation toward zero (2.9 -> 2, -2.9 -> -2) into a 32-bit field; NaN or a value whose
/// truncation does not fit gives -2147483648, as RoundToIndex does.
inline std::int32_t TruncateToIndex(double value) noexcept {
    if (value > -2147483649.0 && value < 2147483648.0) {
        return static_cast<std::int32_t>(value);
    }
    return std::numeric_limits<std::int32_t>::min();
}

}  // namespace calibration
}  // namespace qorv
