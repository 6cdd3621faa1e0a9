/*
 * Narrows a container size to the 32-bit count written to a stream, refusing anything above
 * 0x7FFFFFFF before the cast.
 */
#include "omra/src/omrageneric/record_io.h"

#include <stdexcept>

namespace QORV {
namespace OMRA {
namespace detail {

uint32_t CountToWrite(std::size_t size) {
    if (size > 0x7FFFFFFFu) throw std::length_error("a stored collection holds at most 2^31 - 1 elements");
    return static_cast<uint32_t>(size);
}

}  // namespace detail
}  // namespace OMRA
}  // namespace QORV
