#pragma once
// Element conversions of stored spectrum values into the type a caller asks for: integers keep
// their low bits, reals are rounded, and reals become integers truncated toward zero.
//
// A plain cast of a real outside the target's range is undefined, so that conversion saturates
// instead: values beyond the range give the target's lowest or highest value, NaN gives 0.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace QORV {
namespace OMRA {
namespace KVF {

/// `value` truncated toward zero, saturated to the range of the 32-bit integer type `To`.
template <class To>
To SaturatingTruncate(double value) noexcept {
    static_assert(std::is_integral_v<To> && sizeof(To) <= 4, "exact limits need a 32-bit target");
    // Both limits are exact doubles: one beyond each end of the target's range.
    constexpr double kAbove = static_cast<double>(std::numeric_limits<To>::max()) + 1.0;
    constexpr double kBelow = static_cast<double>(std::numeric_limits<To>::min()) - 1.0;
    if (std::isnan(value)) return To(0);
    if (value >= kAbove) return std::numeric_limits<To>::max();
    if (value <= kBelow) return std::numeric_limits<To>::min();
    return static_cast<To>(value);
}

/// One stored element as `To`.
template <class To, class From>
To ConvertElement(From value) noexcept {
    if constexpr (std::is_same_v<To, From>) {
        return value;
    } else if constexpr (std::is_floating_point_v<To>) {
        if constexpr (std::is_same_v<From, int64_t> && std::is_same_v<To, float>) {
            // Through double, so a 64-bit integer is rounded the way a double holds it.
            return static_cast<float>(static_cast<double>(value));
        } else {
            return static_cast<To>(value);
        }
    } else if constexpr (std::is_floating_point_v<From>) {
        return SaturatingTruncate<To>(static_cast<double>(value));
    } else {
        // Integer to integer: the low bits of the two's-complement form.
        return static_cast<To>(value);
    }
}

/// Converts `count` elements from `source` into `target` (resized to `count`): one loop,
/// no allocation beyond the target's.
template <class To, class From, class Vector>
void ConvertElements(const From* source, std::size_t count, Vector& target) {
    target.resize(count);
    To* out = target.data();
    for (std::size_t i = 0; i < count; ++i) out[i] = ConvertElement<To>(source[i]);
}

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
