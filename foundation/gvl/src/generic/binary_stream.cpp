/*
 * Supplies the defaults for input streams that cannot tell what remains, and the byte movers
 * behind the array templates: reads go to the shared reading helpers, writes are split into pieces
 * here.
 */
#include "foundation/gvl/src/generic/binary_stream.h"

#include "foundation/gvl/src/generic/gvl_exception.h"

namespace QORV {
namespace GVL {
namespace GENERIC {

// A stream that overrides only this gets a working doRequire too, since that asks here.
std::optional<uint64_t> IBinaryBase::doGetRemaining() { return std::nullopt; }

bool IBinaryBase::doRequire(uint64_t count) {
    const std::optional<uint64_t> remaining = doGetRemaining();
    if (!remaining) return false;
    if (count > *remaining) throw CGvlReadPastEnd(GVL_SOURCE_LOCATION);
    return true;
}

void IBinaryBase::doRefuseStoredSize(uint64_t /*size*/) { reading::ThrowStoredSizeOverflow(); }

namespace detail {

void ReadBytes(IBinaryBase& in, uint8_t* destination, uint64_t count) {
    reading::ReadPieces(in, destination, count);
}

// A count of 0 makes no doWrite call; if a later piece throws, the earlier ones have already been
// handed over.
void WriteBytes(OBinaryBase& out, const uint8_t* source, uint64_t count) {
    while (count > 0) {
        // The comparison runs in 64 bits before narrowing; casting first would turn a count of
        // exactly 4 GiB into 0.
        const uint32_t n = static_cast<uint32_t>(count < kMaxPieceBytes ? count : kMaxPieceBytes);
        out.doWrite(source, n);
        source += n;
        count -= n;
    }
}

}  // namespace detail

void ReadByteString(IBinaryBase& in, uint32_t count, std::string& target) {
    reading::ReadCountedInto(in, count, target);
}

void ReadByteVector(IBinaryBase& in, uint32_t count, std::vector<uint8_t>& target) {
    reading::ReadCountedInto(in, count, target);
}

}  // namespace GENERIC
}  // namespace GVL
}  // namespace QORV
