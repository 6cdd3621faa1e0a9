/*
 * Raises the two cloning errors with distinct types: std::invalid_argument blames the pointer
 * passed in, std::runtime_error the cloned class.
 */
#include "calibration-core/src/include/calibration-core/interfaces/icloneable.h"

#include <stdexcept>

#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace calibration {
namespace detail {

void ThrowCloneOfEmptyPointer() {
    QORV_THROW_WITH_TRACE(std::invalid_argument("CloneShared: the object to clone is empty."));
}

// Catching std::invalid_argument does not cover this case, as std::runtime_error is unrelated to
// it.
void ThrowCloneOfWrongType() {
    QORV_THROW_WITH_TRACE(
        std::runtime_error("Error while cloning an object. It is not of type ICloneable. This means there's "
                           "an error in an object's Clone() implementation."));
}

}  // namespace detail
}  // namespace calibration
}  // namespace qorv
