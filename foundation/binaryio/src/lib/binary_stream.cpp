#include "foundation/binaryio/src/lib/binary_stream.h"

#include <boost/throw_exception.hpp>

#include "foundation/binaryio/src/lib/stream_error.h"

namespace qorv {
namespace binaryio {

std::optional<uint64_t> IBinaryBase::doGetRemaining() { return std::nullopt; }

bool IBinaryBase::doRequire(uint64_t count) {
    const std::optional<uint64_t> remaining = doGetRemaining();
    if (!remaining) return false;
    if (count > *remaining) {
        BOOST_THROW_EXCEPTION(
            BinaryFailure("Not enough bytes left in the stream", stream_error::out_of_bounds));
    }
    return true;
}

namespace detail {

void readBytes(IBinaryBase& in, uint8_t* destination, uint64_t count) {
    constexpr uint64_t maxPiece = 0x40000000u;  // doRead takes a 32-bit count
    while (count > 0) {
        const uint32_t n = static_cast<uint32_t>(count < maxPiece ? count : maxPiece);
        in.doRead(destination, n);
        destination += n;
        count -= n;
    }
}

}  // namespace detail

void readByteString(IBinaryBase& in, uint32_t count, std::string& target) {
    std::string bytes;
    if (in.doRequire(count)) {
        bytes.resize(count);
        detail::readBytes(in, reinterpret_cast<uint8_t*>(bytes.data()), count);
    } else {
        for (uint32_t done = 0; done < count;) {
            const uint32_t n =
                count - done < detail::kUncheckedPieceBytes ? count - done : detail::kUncheckedPieceBytes;
            bytes.resize(std::size_t{done} + n);
            in.doRead(reinterpret_cast<uint8_t*>(bytes.data() + done), n);
            done += n;
        }
    }
    target.swap(bytes);
}

}  // namespace binaryio
}  // namespace qorv
