#include "foundation/binaryio/src/lib/heap_binary.h"

#include <boost/format.hpp>
#include <boost/throw_exception.hpp>
#include <cstring>

#include "foundation/binaryio/src/lib/stream_error.h"

namespace qorv {
namespace binaryio {

void IHeapBinary::throwOutOfBounds(uint64_t count) const {
    BOOST_THROW_EXCEPTION(BinaryFailure(
        boost::str(boost::format("Trying to read %1% bytes from buffer of size %2% at offset %3%") % count %
                   m_size % m_position),
        stream_error::out_of_bounds));
}

void IHeapBinary::doRead(uint8_t* destination, uint32_t count) {
    if (count == 0) return;
    if (count > m_size - m_position) throwOutOfBounds(count);
    std::memcpy(destination, m_data + m_position, count);
    m_position += count;
}

uint32_t IHeapBinary::doReadSome(uint8_t* destination, uint32_t count) {
    if (count == 0) return 0;
    const uint32_t left = m_size - m_position;
    const uint32_t n = count < left ? count : left;
    if (n != 0) std::memcpy(destination, m_data + m_position, n);
    m_position += n;
    return n;
}

void IHeapBinary::doSkip(uint32_t count) {
    const uint32_t left = m_size - m_position;
    m_position = (count == kSkipToEnd || count >= left) ? m_size : m_position + count;
}

void IHeapBinary::doSetReadPos(origin::type from, int64_t offset) {
    // Sizes are 32-bit, so these sums cannot overflow 64 bits once the offset is bounded.
    const int64_t size = m_size;
    int64_t target = 0;
    bool inRange = true;
    switch (from) {
        case origin::begin:
            target = offset;
            break;
        case origin::current:
            inRange = offset <= size && offset >= -size;
            target = int64_t{m_position} + (inRange ? offset : 0);
            break;
        case origin::end:
            inRange = offset >= 0;
            target = size - (inRange ? offset : 0);
            break;
        default:
            return;
    }
    if (!inRange || target < 0 || target > size) {
        BOOST_THROW_EXCEPTION(BinaryFailure("Read position", stream_error::out_of_bounds));
    }
    m_position = static_cast<uint32_t>(target);
}

bool IHeapBinary::doRequire(uint64_t count) {
    if (count > uint64_t{m_size} - m_position) throwOutOfBounds(count);
    return true;
}

}  // namespace binaryio
}  // namespace qorv
