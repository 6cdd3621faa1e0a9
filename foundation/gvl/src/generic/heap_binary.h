#pragma once
// In-memory streams: OHeapBinary writes into a growable byte vector that it owns; IHeapBinary
// reads bytes that someone else owns (an OHeapBinary's, or any pointer and size);
// CBinaryReader is the IHeapBinary over a byte buffer that refuses to read an empty one.
//
// Positions are 32-bit. Positioning (origin, offset): begin -> offset; current -> position
// plus offset; end -> size minus offset (the offset counts backwards from the end). A result
// outside 0..size raises GVL code 24 and leaves the position; an unknown origin does nothing.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "foundation/gvl/src/generic/binary_stream.h"
#include "foundation/gvl/src/generic/byte_cursor.h"

namespace QORV {
namespace GVL {
namespace GENERIC {

/// Writer into a growable byte vector it owns. Derived byte buffers (CBinary, container blocks)
/// reach the bytes and the write position through the protected members.
class OHeapBinary : public ORanAccessBinary {
public:
    OHeapBinary() = default;
    /// Copies the bytes and the write position; FormatFlags starts at its default.
    OHeapBinary(const OHeapBinary& other)
        : BinaryBase(), m_bytes(other.m_bytes), m_writePos(other.m_writePos) {}
    OHeapBinary(OHeapBinary&& other) noexcept
        : BinaryBase(), m_bytes(std::move(other.m_bytes)), m_writePos(other.m_writePos) {
        other.m_writePos = 0;
    }
    /// Copies FormatFlags, the bytes and the write position.
    OHeapBinary& operator=(const OHeapBinary& other);
    OHeapBinary& operator=(OHeapBinary&& other) noexcept;
    ~OHeapBinary() override = default;

    /// Writes at the write position, growing the vector (zero-filled) when the bytes reach past
    /// its end, and overwriting otherwise. A buffer cannot grow beyond 4 GiB - 1.
    void doWrite(const uint8_t* source, uint32_t count) override;
    uint64_t doGetWritePos() override { return m_writePos; }
    void doSetWritePos(int32_t origin, int64_t offset) override;
    uint64_t doGetSize() override { return m_bytes.size(); }

    /// Releases the storage; the write position becomes 0.
    void Clear() noexcept;
    /// Resizes to `n` bytes (new bytes zero); lowers the write position to `n` when beyond.
    void Resize(uint32_t n);
    /// Grows the capacity to at least `n` (to twice the capacity plus 8192 when that is more).
    void Reserve(uint32_t n);
    /// The first byte; raises GVL code 20 when there are no bytes.
    uint8_t* GetData();
    const uint8_t* GetData() const;

    /// The number of bytes held.
    uint32_t GetSize() const noexcept { return static_cast<uint32_t>(m_bytes.size()); }
    uint32_t GetWritePos() const noexcept { return m_writePos; }
    const std::vector<uint8_t>& GetBytes() const noexcept { return m_bytes; }

    /// Same number of bytes with the same values (positions and flags are not compared).
    bool operator==(const OHeapBinary& other) const { return m_bytes == other.m_bytes; }
    bool operator!=(const OHeapBinary& other) const { return !(*this == other); }

protected:
    std::vector<uint8_t> m_bytes;
    uint32_t m_writePos = 0;
};

/// Read cursor over bytes it does not own: whoever made it keeps them alive and unchanged.
class IHeapBinary : public IRanAccessBinary {
public:
    IHeapBinary(const uint8_t* data, uint32_t size) noexcept : m_cursor(data, size) {}
    /// Reads the bytes of `source` in place (null data and size 0 when it is empty).
    explicit IHeapBinary(const OHeapBinary& source) noexcept
        : IHeapBinary(source.GetBytes().empty() ? nullptr : source.GetBytes().data(), source.GetSize()) {}
    /// A reader over a temporary buffer would outlive its bytes.
    IHeapBinary(const OHeapBinary&&) = delete;
    ~IHeapBinary() override = default;

    /// Copies `count` bytes and advances; past the end it throws CGvlReadPastEnd (code 21) and
    /// stays.
    void doRead(uint8_t* destination, uint32_t count) override {
        if (!m_cursor.Read(destination, count)) ThrowOutOfBounds(count);
    }
    [[nodiscard]] uint32_t doReadSome(uint8_t* destination, uint32_t count) override {
        return m_cursor.ReadSome(destination, count);
    }
    /// Advances by `count`, never past the end; kSkipToEnd moves to the end.
    void doSkip(uint32_t count) override { m_cursor.Skip(count, count == kSkipToEnd); }
    bool doIsEOF() override { return m_cursor.AtEnd(); }
    uint64_t doGetReadPos() override { return m_cursor.Position(); }
    void doSetReadPos(int32_t origin, int64_t offset) override;
    uint64_t doGetSize() override { return m_cursor.Size(); }
    std::optional<uint64_t> doGetRemaining() override { return m_cursor.Remaining(); }
    /// Throws CGvlReadPastEnd with the same detail as doRead.
    bool doRequire(uint64_t count) override {
        if (!m_cursor.Holds(count)) ThrowOutOfBounds(count);
        return true;
    }

protected:
    /// Throws CGvlReadPastEnd (code 21) for a read of `count` bytes at the current position.
    [[noreturn]] void ThrowOutOfBounds(uint64_t count) const;

    ByteCursor m_cursor;
};

/// Reader over a byte buffer (CBinary or any OHeapBinary) that refuses a missing buffer: doRead
/// with a null destination or on an empty buffer raises GVL code 2, doReadSome returns 0.
class CBinaryReader : public IHeapBinary {
public:
    explicit CBinaryReader(const OHeapBinary& buffer) noexcept : IHeapBinary(buffer) {}
    CBinaryReader(const OHeapBinary&&) = delete;
    ~CBinaryReader() override = default;

    void doRead(uint8_t* destination, uint32_t count) override;
    [[nodiscard]] uint32_t doReadSome(uint8_t* destination, uint32_t count) override;
    /// On an empty buffer any nonzero count raises GVL code 2, the error doRead would raise.
    bool doRequire(uint64_t count) override;
};

}  // namespace GENERIC
}  // namespace GVL
}  // namespace QORV
