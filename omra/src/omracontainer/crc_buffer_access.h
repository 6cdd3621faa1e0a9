#pragma once
// CCRCBufferAccess: an in-memory byte buffer with a 64-bit position, through which the KVF
// container assembles a block, takes its CRC-32 and writes it to a file in one piece.
//
// The checksum is CRC-32/MPEG-2: polynomial 0x04C11DB7 taken most significant bit first,
// initial value 0xFFFFFFFF, no reflection, no final XOR (check value 0x0376E6E7 for the nine
// characters "123456789"). It is not zlib's crc32, which is the reflected form with a final
// XOR. The tables are built at compile time and shared; the checksum runs eight bytes per step
// ("slicing by eight"), so whole frames are checksummed at memory speed.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace QORV {
namespace OMRA {
namespace CONTAINER {

class CFileAccessLOWSTDIO;

class CCRCBufferAccess {
public:
    /// Empty buffer at position 0.
    CCRCBufferAccess() = default;

    /// Stores `length` bytes at the position and moves the position past them. Bytes already
    /// there are overwritten; the buffer grows when the bytes reach past its end, and a gap
    /// between the end and a position set beyond it is filled with zero bytes. False (nothing
    /// changes) when `length` is 0. Throws std::length_error when the end would lie beyond what
    /// the buffer can hold.
    bool Write(const void* bytes, uint32_t length);

    /// Copies `length` bytes from the position and moves the position past them. False
    /// (nothing changes) when `length` is 0, when the bytes would reach past the buffer's end,
    /// or when their end would lie beyond 32 bits.
    bool Read(void* destination, uint32_t length);

    /// Sets the position, unchecked: reads beyond the end then fail, writes fill up to it.
    void Seek(uint64_t position) noexcept { m_position = position; }
    uint64_t Tell() const noexcept { return m_position; }

    /// Makes room for `length` bytes without changing the contents.
    void Reserve(uint32_t length) { m_buffer.reserve(length); }

    /// Makes the buffer exactly `length` bytes long (new bytes are zero) and sets the position
    /// to 0, so that a caller can fill it in place through GetMutableData without a copy. The
    /// capacity reached before is kept, so a reused buffer does not allocate again.
    void Resize(uint32_t length) {
        m_buffer.resize(length);
        m_position = 0;
    }
    uint8_t* GetMutableData() noexcept { return m_buffer.data(); }

    /// Empties the buffer and sets the position to 0.
    void Clear() noexcept;

    /// The CRC of the whole buffer, whatever the position; 0 for an empty buffer.
    uint32_t GetCRC() const noexcept;

    /// Writes the whole buffer at the file's position. Throws COMRAContentException 101
    /// "writing incomplete" when the write fails or writes fewer bytes than the buffer holds.
    void WriteTo(CFileAccessLOWSTDIO& file) const;

    const uint8_t* GetData() const noexcept { return m_buffer.data(); }
    std::size_t GetSize() const noexcept { return m_buffer.size(); }

    /// CRC-32/MPEG-2 of `size` bytes, continuing from `crc` (start with kCRCInitial). The
    /// buffer's GetCRC is this over its bytes, except that an empty buffer gives 0.
    static uint32_t ComputeCRC(const void* data, std::size_t size, uint32_t crc = kCRCInitial) noexcept;

    static constexpr uint32_t kCRCPolynomial = 0x04C11DB7u;
    static constexpr uint32_t kCRCInitial = 0xFFFFFFFFu;

private:
    std::vector<uint8_t> m_buffer;
    uint64_t m_position = 0;
};

}  // namespace CONTAINER
}  // namespace OMRA
}  // namespace QORV
