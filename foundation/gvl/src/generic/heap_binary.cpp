/*
 * Implements the in-memory streams: a writer that owns and grows a byte vector, and readers that
 * walk bytes owned elsewhere through a cursor. The write position may lie inside the bytes, so one
 * write can overwrite, extend or do both. A reader keeps the raw pointer it got at construction,
 * so calls that may reallocate the writer's vector, such as doWrite, Resize, Reserve or Clear,
 * must not happen while a reader is in use.
 */
#include "foundation/gvl/src/generic/heap_binary.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "foundation/gvl/src/generic/gvl_exception.h"

namespace QORV {
namespace GVL {
namespace GENERIC {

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
        // A moved-from vector is only guaranteed to be valid, not empty after assignment, so it is
        // cleared to match the zero write position.
        other.m_bytes.clear();
        other.m_writePos = 0;
    }
    return *this;
}

void OHeapBinary::doWrite(const uint8_t* source, uint32_t count) {
    if (count == 0) return;
    // Added in 64 bits so the sum cannot wrap: position 4294967290 plus 10 gives 4294967300 and is
    // refused, where 32 bits would give 4.
    const uint64_t end = uint64_t{m_writePos} + count;
    if (end > 0xFFFFFFFFu) throw std::length_error("OHeapBinary: a heap buffer cannot hold 4 GiB or more");
    // Grows only: 4 bytes written at position 8 of a 10-byte buffer make it 12 bytes, while at
    // position 2 the size stays 10.
    if (end > m_bytes.size()) m_bytes.resize(static_cast<std::size_t>(end));
    std::memcpy(m_bytes.data() + m_writePos, source, count);
    m_writePos = static_cast<uint32_t>(end);
}

void OHeapBinary::doSetWritePos(int32_t origin, int64_t offset) {
    uint64_t target = 0;
    switch (ComputeSeekTarget(origin, offset, m_writePos, m_bytes.size(), target)) {
        case SeekOutcome::Moved:
            m_writePos = static_cast<uint32_t>(target);
            break;
        case SeekOutcome::UnknownOrigin:
            break;
        case SeekOutcome::OutOfRange:
            throw CGvlSuppException(GvlError::PositionOutOfBounds, GVL_SOURCE_LOCATION);
    }
}

void OHeapBinary::Clear() noexcept {
    // Swapping with an empty temporary frees the memory; clear() alone would keep the capacity.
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
    // With capacity 1000, Reserve(1001) asks for 10192, so a run of small requests reallocates
    // rarely; Reserve(20000) asks for exactly 20000.
    const std::size_t grown = 2 * capacity + 8192;
    m_bytes.reserve(grown > n ? grown : n);
}

uint8_t* OHeapBinary::GetData() {
    if (m_bytes.empty()) throw CGvlSuppException(GvlError::BinaryDataInaccessible, GVL_SOURCE_LOCATION);
    return m_bytes.data();
}

const uint8_t* OHeapBinary::GetData() const {
    if (m_bytes.empty()) throw CGvlSuppException(GvlError::BinaryDataInaccessible, GVL_SOURCE_LOCATION);
    return m_bytes.data();
}

// ---- IHeapBinary ---------------------------------------------------------------------------

void IHeapBinary::ThrowOutOfBounds(uint64_t count) const {
    char detail[128];
    if (count <= 0xFFFFFFFFu) {
        // The counts are printed as the 32-bit signed numbers printf's %d makes of them.
        std::snprintf(detail, sizeof detail, "Trying to read %d bytes from buffer of size %d at offset %d",
                      static_cast<int>(static_cast<uint32_t>(count)), static_cast<int>(m_cursor.Size()),
                      static_cast<int>(m_cursor.Position()));
    } else {
        // Counts this large can only come from doRequire, whose count is 64 bits wide; doRead
        // takes 32.
        std::snprintf(detail, sizeof detail, "Trying to read %llu bytes from buffer of size %d at offset %d",
                      static_cast<unsigned long long>(count), static_cast<int>(m_cursor.Size()),
                      static_cast<int>(m_cursor.Position()));
    }
    throw CGvlReadPastEnd(GVL_SOURCE_LOCATION, detail);
}

void IHeapBinary::doSetReadPos(int32_t origin, int64_t offset) {
    if (m_cursor.Seek(origin, offset) == SeekOutcome::OutOfRange) {
        throw CGvlSuppException(GvlError::PositionOutOfBounds, GVL_SOURCE_LOCATION);
    }
}

// ---- CBinaryReader -------------------------------------------------------------------------

void CBinaryReader::doRead(uint8_t* destination, uint32_t count) {
    // Tested before the count is looked at, so even a read of zero bytes throws on an empty
    // buffer, whereas doRequire(0) passes.
    if (destination == nullptr || m_cursor.Data() == nullptr)
        throw CGvlSuppException(GvlError::NullPointer, GVL_SOURCE_LOCATION);
    IHeapBinary::doRead(destination, count);
}

uint32_t CBinaryReader::doReadSome(uint8_t* destination, uint32_t count) {
    if (destination == nullptr || m_cursor.Data() == nullptr) return 0;
    return IHeapBinary::doReadSome(destination, count);
}

bool CBinaryReader::doRequire(uint64_t count) {
    if (count != 0 && m_cursor.Data() == nullptr)
        throw CGvlSuppException(GvlError::NullPointer, GVL_SOURCE_LOCATION);
    return IHeapBinary::doRequire(count);
}

}  // namespace GENERIC
}  // namespace GVL
}  // namespace QORV
