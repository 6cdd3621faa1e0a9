#pragma once
// The bounded read cursor behind every in-memory input stream (the GVL heap readers and the
// binaryio heap reader): bytes it does not own, a 32-bit size and a position. It never throws;
// each stream library turns a refused read or move into its own failure, so both libraries
// share one set of bounds checks and one positioning rule while keeping their own errors.

#include <cstdint>
#include <cstring>

namespace QORV {
namespace GVL {
namespace GENERIC {

/// What a positioning request came to.
enum class SeekOutcome {
    Moved,          ///< the position is the result
    UnknownOrigin,  ///< not an origin of the rule: nothing happens, no error
    OutOfRange,     ///< the result lies outside 0..size: the position stays, the stream fails
};

/// The positioning rule of the in-memory streams. Origin 0: the offset; 1: current plus offset;
/// 2: size minus offset (counted backwards from the end); the result must lie in 0..size, which
/// is at most 32 bits wide. `result` is written only when the outcome is Moved.
[[nodiscard]] inline SeekOutcome ComputeSeekTarget(int32_t origin, int64_t offset, uint64_t current,
                                                   uint64_t size, uint64_t& result) noexcept {
    // Sizes are at most 32 bits, so these sums cannot overflow 64-bit integers once the offset
    // is bounded.
    const int64_t signedSize = static_cast<int64_t>(size);
    int64_t target = 0;
    switch (origin) {
        case 0:
            target = offset;
            break;
        case 1:
            if (offset > signedSize || offset < -signedSize) return SeekOutcome::OutOfRange;
            target = static_cast<int64_t>(current) + offset;
            break;
        case 2:
            if (offset < 0) return SeekOutcome::OutOfRange;
            target = signedSize - offset;
            break;
        default:
            return SeekOutcome::UnknownOrigin;
    }
    if (target < 0 || target > signedSize) return SeekOutcome::OutOfRange;
    result = static_cast<uint64_t>(target);
    return SeekOutcome::Moved;
}

/// Read cursor over bytes that whoever made it keeps alive and unchanged. A null pointer reads
/// as no bytes, and so does a size of 0 (the data pointer is then null).
class ByteCursor {
public:
    ByteCursor(const uint8_t* data, uint32_t size) noexcept
        : m_data(size != 0 ? data : nullptr), m_size(data != nullptr ? size : 0) {}

    const uint8_t* Data() const noexcept { return m_data; }
    uint32_t Size() const noexcept { return m_size; }
    uint32_t Position() const noexcept { return m_position; }
    uint32_t Remaining() const noexcept { return m_size - m_position; }
    bool AtEnd() const noexcept { return m_position == m_size; }

    /// True when `count` more bytes can be read.
    bool Holds(uint64_t count) const noexcept { return count <= uint64_t{m_size} - m_position; }

    /// Copies `count` bytes and advances; false, with nothing copied and the position kept,
    /// when fewer remain. A count of 0 always succeeds.
    [[nodiscard]] bool Read(uint8_t* destination, uint32_t count) noexcept {
        if (count == 0) return true;
        if (count > m_size - m_position) return false;
        std::memcpy(destination, m_data + m_position, count);
        m_position += count;
        return true;
    }

    /// Copies up to `count` bytes and advances by what it copied, which it returns.
    [[nodiscard]] uint32_t ReadSome(uint8_t* destination, uint32_t count) noexcept {
        const uint32_t left = m_size - m_position;
        const uint32_t n = count < left ? count : left;
        if (n != 0) std::memcpy(destination, m_data + m_position, n);
        m_position += n;
        return n;
    }

    /// Advances by `count`, never past the end; `toEnd` moves to the end.
    void Skip(uint32_t count, bool toEnd) noexcept {
        const uint32_t left = m_size - m_position;
        m_position = (toEnd || count >= left) ? m_size : m_position + count;
    }

    /// ComputeSeekTarget against this cursor; moves only when the outcome is Moved.
    [[nodiscard]] SeekOutcome Seek(int32_t origin, int64_t offset) noexcept {
        uint64_t target = 0;
        const SeekOutcome outcome = ComputeSeekTarget(origin, offset, m_position, m_size, target);
        if (outcome == SeekOutcome::Moved) m_position = static_cast<uint32_t>(target);
        return outcome;
    }

private:
    const uint8_t* m_data = nullptr;
    uint32_t m_size = 0;
    uint32_t m_position = 0;
};

}  // namespace GENERIC
}  // namespace GVL
}  // namespace QORV
