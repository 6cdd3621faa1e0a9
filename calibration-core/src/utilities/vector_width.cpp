// The widest vector width of the batch loops that this processor offers.

#include "calibration-core/src/utilities/transformation_functors.h"

namespace qorv {
namespace calibration {
namespace Functors {
namespace detail {

VectorWidth OfferedVectorWidth() noexcept {
    // The processor's features include the operating system's support for the wider registers.
    static const VectorWidth offered = [] {
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512f")) {
            return VectorWidth::kAvx512;
        }
        if (__builtin_cpu_supports("avx2")) {
            return VectorWidth::kAvx2;
        }
        return VectorWidth::kSse2;
    }();
    return offered;
}

}  // namespace detail
}  // namespace Functors
}  // namespace calibration
}  // namespace qorv
