#include "foundation/gvl/src/generic/heap_binary.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "foundation/gvl/src/generic/gvl_exception.h"

namespace QORV {
namespace GVL {
namespace GENERIC {

namespace detail {

bool ComputeHeapPosition(int32_t origin, int64_t offset, uint64_t current, uint64_t size, uint64_t& result) {
    // Sizes are at most 32 bits, so these sums cannot overflow 64-bit integers.
    const int64_t signedSize = static_cast<int64_t>(size);
    int64_t target = 0;
    switch (origin) {
        case SeekBegin:
            target = offset;
            break;
        case SeekCurrent:
            if (offset > signedSize || offset < -signedSize) throw CGvlSuppException(24, GVL_SOURCE_LOCATION);
            target = static_cast<int64_t>(current) + offset;
            break;
        case SeekEnd:
            if (offset < 0) throw CGvlSuppException(24, GVL_SOURCE_LOCATION);
            target = signedSize - offset;
            break;
        default:
            return false;
    }
    if (target < 0 || target > signedSize) throw CGvlSuppException(24, GVL_SOURCE_LOCATION);
    result = static_cast<uint64_t>(target);
    return true;
}

}  // namespace detail

// ---- OHeapBinary ---------------------------------------------------------------------------

OHeapBinary& OHeapBinary::operator=(const OHeapBinary& other) {
    if (this != &other) {
        FormatFlags = other.FormatFlags;
        m_bytes = other.m_bytes;
        m_writePos = other.m_writePos;
    }
    return *this;
}

OHeapBinary& OHeapBinary::operator=(OHeapBinary&& other) noexcept {
    if (this != &other) {
        FormatFlags = other.FormatFlags;
        m_bytes = std::move(other.m_bytes);
        m_writePos = other.m_writePos;
        other.m_bytes.clear();
        other.m_writePos = 0;
    }
    return *this;
}

void OHeapBinary::doWrite(const uint8_t* source, uint32_t count) {
    if (count == 0) return;
    const uint64_t end = uint64_t{m_writePos} + count;
    if (end > 0xFFFFFFFFu) throw std::length_error("OHeapBinary: a heap buffer cannot hold 4 GiB or more");
    if (end > m_bytes.size()) m_bytes.resize(static_cast<std::size_t>(end));
    std::memcpy(m_bytes.data() + m_writePos, source, count);
    m_writePos = static_cast<uint32_t>(end);
}

void OHeapBinary::doSetWritePos(int32_t origin, int64_t offset) {
    uint64_t target = 0;
    if (detail::ComputeHeapPosition(origin, offset, m_writePos, m_bytes.size(), target)) {
        m_writePos = static_cast<uint32_t>(target);
    }
}

void OHeapBinary::Clear() noexcept {
    std::vector<uint8_t>().swap(m_bytes);
    m_writePos = 0;
}

void OHeapBinary::Resize(uint32_t n) {
    m_bytes.resize(n);
    if (m_writePos > n) m_writePos = n;
}

void OHeapBinary::Reserve(uint32_t n) {
    const std::size_t capacity = m_bytes.capacity();
    if (capacity >= n) return;
    const std::size_t grown = 2 * capacity + 8192;
    m_bytes.reserve(grown > n ? grown : n);
}

uint8_t* OHeapBinary::GetData() {
    if (m_bytes.empty()) throw CGvlSuppException(20, GVL_SOURCE_LOCATION);
    return m_bytes.data();
}

const uint8_t* OHeapBinary::GetData() const {
    if (m_bytes.empty()) throw CGvlSuppException(20, GVL_SOURCE_LOCATION);
    return m_bytes.data();
}

// ---- IHeapBinary ---------------------------------------------------------------------------

void IHeapBinary::ThrowOutOfBounds(uint64_t count) const {
    char detail[128];
    if (count <= 0xFFFFFFFFu) {
        // The counts are printed as the 32-bit signed numbers printf's %d makes of them.
        std::snprintf(detail, sizeof detail, "Trying to read %d bytes from buffer of size %d at offset %d",
                      static_cast<int>(static_cast<uint32_t>(count)), static_cast<int>(m_size),
                      static_cast<int>(m_position));
    } else {
        std::snprintf(detail, sizeof detail, "Trying to read %llu bytes from buffer of size %d at offset %d",
                      static_cast<unsigned long long>(count), static_cast<int>(m_size),
                      static_cast<int>(m_position));
    }
    throw CGvlSuppException(21, GVL_SOURCE_LOCATION, detail);
}

void IHeapBinary::doRead(uint8_t* destination, uint32_t count) {
    if (count == 0) return;
    if (count > m_size - m_position) ThrowOutOfBounds(count);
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

void IHeapBinary::doSetReadPos(int32_t origin, int64_t offset) {
    uint64_t target = 0;
    if (detail::ComputeHeapPosition(origin, offset, m_position, m_size, target)) {
        m_position = static_cast<uint32_t>(target);
    }
}

bool IHeapBinary::doRequire(uint64_t count) {
    if (count > uint64_t{m_size} - m_position) ThrowOutOfBounds(count);
    return true;
}

// ---- CBinaryReader -------------------------------------------------------------------------

void CBinaryReader::doRead(uint8_t* destination, uint32_t count) {
    if (destination == nullptr || m_data == nullptr) throw CGvlSuppException(2, GVL_SOURCE_LOCATION);
    IHeapBinary::doRead(destination, count);
}

uint32_t CBinaryReader::doReadSome(uint8_t* destination, uint32_t count) {
    if (destination == nullptr || m_data == nullptr) return 0;
    return IHeapBinary::doReadSome(destination, count);
}

bool CBinaryReader::doRequire(uint64_t count) {
    if (count != 0 && m_data == nullptr) throw CGvlSuppException(2, GVL_SOURCE_LOCATION);
    return IHeapBinary::doRequire(count);
}

}  // namespace GENERIC
}  // namespace GVL
}  // namespace QORV
