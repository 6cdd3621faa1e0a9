/*
 * Collects bytes in a growing vector, checksums them and hands them to a file in a single write.
 * Write and Read share one position and move it only on success, whereas GetCRC and WriteTo ignore
 * it and cover the whole buffer. The checksum uses tables computed at compile time, taking eight
 * bytes per step and the remainder singly.
 */
#include "omra/src/omracontainer/crc_buffer_access.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omracontainer/file_access_low_stdio.h"

namespace QORV {
namespace OMRA {
namespace CONTAINER {

namespace {

// table[0][b] is the register after shifting the byte b (placed in the top byte) through eight
// steps of the polynomial; table[k][b] is that value shifted through k more zero bytes, which
// lets one step take eight input bytes at once.
struct CrcTables {
    uint32_t table[8][256];
};

constexpr CrcTables BuildCrcTables() {
    CrcTables tables{};
    for (uint32_t byte = 0; byte < 256; ++byte) {
        uint32_t crc = byte << 24;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ CCRCBufferAccess::kCRCPolynomial : crc << 1;
        }
        tables.table[0][byte] = crc;
    }
    for (int slice = 1; slice < 8; ++slice) {
        for (uint32_t byte = 0; byte < 256; ++byte) {
            const uint32_t previous = tables.table[slice - 1][byte];
            // Appends one zero byte to the previous slice's value. For byte 1, slice 1 is
            // 0xC11DB700 ^ table[0][4] (0x130476DC) = 0xD219C1DC.
            tables.table[slice][byte] = (previous << 8) ^ tables.table[0][previous >> 24];
        }
    }
    return tables;
}

constexpr CrcTables kCrcTables = BuildCrcTables();
// Byte 1 starts as 0x01000000; seven shifts bring its bit to the top and the eighth pushes it out,
// leaving just the polynomial.
static_assert(kCrcTables.table[0][1] == CCRCBufferAccess::kCRCPolynomial, "CRC table built wrongly");

inline uint32_t LoadBigEndian32(const uint8_t* p) noexcept {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

}  // namespace

uint32_t CCRCBufferAccess::ComputeCRC(const void* data, std::size_t size, uint32_t crc) noexcept {
    const auto& t = kCrcTables.table;
    const auto* p = static_cast<const uint8_t*>(data);
    for (; size >= 8; size -= 8, p += 8) {
        // The register is 32 bits wide, so it mixes with the first four bytes only. The first byte
        // has seven more behind it and uses t[7]; the last has none and uses t[0].
        const uint32_t high = crc ^ LoadBigEndian32(p);
        const uint32_t low = LoadBigEndian32(p + 4);
        crc = t[7][high >> 24] ^ t[6][(high >> 16) & 0xFFu] ^ t[5][(high >> 8) & 0xFFu] ^ t[4][high & 0xFFu] ^
              t[3][low >> 24] ^ t[2][(low >> 16) & 0xFFu] ^ t[1][(low >> 8) & 0xFFu] ^ t[0][low & 0xFFu];
    }
    for (; size > 0; --size, ++p) {
        crc = (crc << 8) ^ t[0][((crc >> 24) ^ *p) & 0xFFu];
    }
    return crc;
}

bool CCRCBufferAccess::Write(const void* bytes, uint32_t length) {
    if (length == 0) return false;
    // Compares by subtraction because the position may be any 64-bit value and adding the length
    // to it could wrap round.
    if (m_position > m_buffer.max_size() || length > m_buffer.max_size() - m_position) {
        throw std::length_error("CCRCBufferAccess::Write: buffer too large");
    }
    const auto position = static_cast<std::size_t>(m_position);
    if (position > m_buffer.size()) m_buffer.resize(position);  // the gap reads as zero bytes
    const auto* source = static_cast<const uint8_t*>(bytes);
    // With 10 bytes stored, position 8 and length 5, two bytes are overwritten and three appended,
    // so size and position both end at 13. The source must not lie inside this buffer, which may
    // move as it grows.
    const std::size_t overwritten = std::min<std::size_t>(length, m_buffer.size() - position);
    if (overwritten > 0) std::memcpy(m_buffer.data() + position, source, overwritten);
    m_buffer.insert(m_buffer.end(), source + overwritten, source + length);
    m_position += length;
    return true;
}

bool CCRCBufferAccess::Read(void* destination, uint32_t length) {
    if (length == 0) return false;
    const uint64_t size = m_buffer.size();
    if (m_position > size || length > size - m_position) return false;
    if (m_position + length > 0xFFFFFFFFu) return false;
    std::memcpy(destination, m_buffer.data() + m_position, length);
    m_position += length;
    return true;
}

void CCRCBufferAccess::Clear() noexcept {
    m_buffer.clear();
    m_position = 0;
}

uint32_t CCRCBufferAccess::GetCRC() const noexcept {
    // Without this, zero bytes would give the initial value 0xFFFFFFFF.
    if (m_buffer.empty()) return 0;
    return ComputeCRC(m_buffer.data(), m_buffer.size());
}

void CCRCBufferAccess::WriteTo(CFileAccessLOWSTDIO& file) const {
    // A closed file and a failed write end in the same exception.
    if (!file.IsOpen() ||
        !CFileAccessLOWSTDIO::WriteFully(file.GetHandle(), m_buffer.data(), m_buffer.size())) {
        throw COMRAContentException(OmraError::WritingIncomplete, __FILE__, __LINE__, "writing incomplete");
    }
}

}  // namespace CONTAINER
}  // namespace OMRA
}  // namespace QORV
