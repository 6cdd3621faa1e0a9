/*
 * Lets readers reject an oversized request before consuming anything, provided the stream knows
 * its remaining length.
 */
#include "foundation/binaryio/src/lib/binary_stream.h"

#include <boost/throw_exception.hpp>

#include "foundation/binaryio/src/lib/stream_error.h"

namespace qorv {
namespace binaryio {

bool IBinaryBase::doRequire(uint64_t count) {
    const std::optional<uint64_t> remaining = doGetRemaining();
    if (!remaining) return false;
    // Exactly the remaining amount passes: with 8 bytes left, 8 succeeds and 9 throws.
    if (count > *remaining) {
        BOOST_THROW_EXCEPTION(
            BinaryFailure("Not enough bytes left in the stream", stream_error::out_of_bounds));
    }
    return true;
}

}  // namespace binaryio
}  // namespace qorv
