#pragma once
// IHeapBinary: a binaryio read cursor over bytes in memory that it does not own; whoever made
// it keeps them alive and unchanged while it is used. It is the GVL bounded cursor
// (byte_cursor.h) with binaryio's failures.
//
// Positioning (origin, offset): begin -> offset; current -> position plus offset; end -> size
// minus offset (the offset counts backwards from the end). A result outside 0..size throws
// BinaryFailure code 2 "Read position" and leaves the position; an unknown origin does nothing.

#include <cstdint>
#include <optional>

#include "foundation/binaryio/src/lib/binary_stream.h"
#include "foundation/gvl/src/generic/byte_cursor.h"

namespace qorv {
namespace binaryio {

class IHeapBinary : public IRanAccessBinary {
public:
    /// Position 0, FormatFlags 1; the bytes are not copied. A null pointer reads as no bytes.
    IHeapBinary(const uint8_t* data, uint32_t size) noexcept : m_cursor(data, size) {}
    ~IHeapBinary() override = default;

    /// Copies `count` bytes and advances. Past the end it throws BinaryFailure code 2 "Trying to
    /// read <count> bytes from buffer of size <size> at offset <position>" and stays.
    void doRead(uint8_t* destination, uint32_t count) override {
        if (!m_cursor.Read(destination, count)) throwOutOfBounds(count);
    }
    [[nodiscard]] uint32_t doReadSome(uint8_t* destination, uint32_t count) override {
        return m_cursor.ReadSome(destination, count);
    }
    /// Advances by `count`, never past the end; kSkipToEnd moves to the end.
    void doSkip(uint32_t count) override { m_cursor.Skip(count, count == kSkipToEnd); }
    bool doIsEOF() override { return m_cursor.AtEnd(); }
    uint64_t doGetReadPos() override { return m_cursor.Position(); }
    void doSetReadPos(origin::type from, int64_t offset) override;
    uint64_t doGetSize() override { return m_cursor.Size(); }
    std::optional<uint64_t> doGetRemaining() override { return m_cursor.Remaining(); }
    /// Throws the failure doRead would throw for `count` bytes.
    bool doRequire(uint64_t count) override {
        if (!m_cursor.Holds(count)) throwOutOfBounds(count);
        return true;
    }

private:
    [[noreturn]] void throwOutOfBounds(uint64_t count) const;

    QORV::GVL::GENERIC::ByteCursor m_cursor;
};

}  // namespace binaryio
}  // namespace qorv
