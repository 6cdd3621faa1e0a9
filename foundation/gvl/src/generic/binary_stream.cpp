#include "foundation/gvl/src/generic/binary_stream.h"

#include "foundation/gvl/src/generic/gvl_exception.h"

namespace QORV {
namespace GVL {
namespace GENERIC {

std::optional<uint64_t> IBinaryBase::doGetRemaining() { return std::nullopt; }

bool IBinaryBase::doRequire(uint64_t count) {
    const std::optional<uint64_t> remaining = doGetRemaining();
    if (!remaining) return false;
    if (count > *remaining) throw CGvlSuppException(21, GVL_SOURCE_LOCATION);
    return true;
}

namespace detail {

void ReadBytes(IBinaryBase& in, uint8_t* destination, uint64_t count) {
    while (count > 0) {
        const uint32_t n = static_cast<uint32_t>(count < kMaxPieceBytes ? count : kMaxPieceBytes);
        in.doRead(destination, n);
        destination += n;
        count -= n;
    }
}

void WriteBytes(OBinaryBase& out, const uint8_t* source, uint64_t count) {
    while (count > 0) {
        const uint32_t n = static_cast<uint32_t>(count < kMaxPieceBytes ? count : kMaxPieceBytes);
        out.doWrite(source, n);
        source += n;
        count -= n;
    }
}

}  // namespace detail

namespace {

template <class Container>
void ReadBytesInto(IBinaryBase& in, uint32_t count, Container& target) {
    Container bytes;
    if (in.doRequire(count)) {
        bytes.resize(count);
        detail::ReadBytes(in, reinterpret_cast<uint8_t*>(bytes.data()), count);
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

}  // namespace

void ReadByteString(IBinaryBase& in, uint32_t count, std::string& target) {
    ReadBytesInto(in, count, target);
}

void ReadByteVector(IBinaryBase& in, uint32_t count, std::vector<uint8_t>& target) {
    ReadBytesInto(in, count, target);
}

}  // namespace GENERIC
}  // namespace GVL
}  // namespace QORV
