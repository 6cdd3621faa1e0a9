/*
 * Appends values to one byte vector in a fixed little-endian order, independent of the host's
 * integer layout. Wider integers pass through AppendLittleEndian, and floating-point values are
 * turned into their bit patterns first and then take the same path. Hex and PatchU32 check their
 * input and throw. ToHex goes the other way, and Hex can read its output back.
 */
#include "tests/support/byte_builder.h"

#include <cstring>
#include <stdexcept>

namespace lumivane {
namespace test {

namespace {

// Returns -1 for other characters, because 0 is a valid digit value. 'b' gives 11.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

template <class T>
void AppendLittleEndian(std::vector<uint8_t>& bytes, T v) {
    // Shifting by 8 bits per step emits the lowest byte first: the u16 0x1234 becomes 34 12.
    // Signed values are cast to unsigned before they arrive here.
    for (std::size_t i = 0; i < sizeof(T); ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

ByteBuilder& ByteBuilder::U8(uint8_t v) {
    m_bytes.push_back(v);
    return *this;
}

ByteBuilder& ByteBuilder::U16(uint16_t v) {
    AppendLittleEndian(m_bytes, v);
    return *this;
}

ByteBuilder& ByteBuilder::U32(uint32_t v) {
    AppendLittleEndian(m_bytes, v);
    return *this;
}

ByteBuilder& ByteBuilder::U64(uint64_t v) {
    AppendLittleEndian(m_bytes, v);
    return *this;
}

ByteBuilder& ByteBuilder::F32(float v) {
    // Copies the bits instead of converting the number: 1.5f becomes 0x3FC00000 and is stored as
    // 00 00 C0 3F, while a cast to an integer would give 1.
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return U32(bits);
}

ByteBuilder& ByteBuilder::F64(double v) {
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return U64(bits);
}

// The view's length decides, so a NUL inside the text is copied too.
ByteBuilder& ByteBuilder::Chars(std::string_view text) {
    m_bytes.insert(m_bytes.end(), text.begin(), text.end());
    return *this;
}

ByteBuilder& ByteBuilder::Bytes(std::initializer_list<uint8_t> bytes) {
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return *this;
}

ByteBuilder& ByteBuilder::Bytes(const std::vector<uint8_t>& bytes) {
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return *this;
}

// The source must not lie in this builder's own storage, which may move while it grows.
ByteBuilder& ByteBuilder::Bytes(const void* data, std::size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), p, p + size);
    return *this;
}

ByteBuilder& ByteBuilder::Fill(std::size_t count, uint8_t value) {
    m_bytes.insert(m_bytes.end(), count, value);
    return *this;
}

ByteBuilder& ByteBuilder::Hex(std::string_view hex) {
    // Holds the first digit of a pair, or -1 between pairs. Blanks leave it alone, so "4 F" reads
    // like "4F" and gives 4 * 16 + 15 = 79.
    int high = -1;
    for (char c : hex) {
        if (c == ' ' || c == '\n' || c == '\t') continue;
        const int digit = HexDigit(c);
        // Pairs completed before the bad character have already been appended when this throws.
        if (digit < 0) throw std::invalid_argument("ByteBuilder::Hex: not a hexadecimal digit");
        if (high < 0) {
            high = digit;
        } else {
            m_bytes.push_back(static_cast<uint8_t>(high * 16 + digit));
            high = -1;
        }
    }
    if (high >= 0) throw std::invalid_argument("ByteBuilder::Hex: odd number of digits");
    return *this;
}

ByteBuilder& ByteBuilder::PatchU32(std::size_t offset, uint32_t v) {
    // The first test keeps the subtraction from wrapping, and subtracting avoids an overflow in
    // offset + 4. With 12 bytes, offset 8 is the last one accepted.
    if (offset > m_bytes.size() || m_bytes.size() - offset < 4)
        throw std::out_of_range("ByteBuilder::PatchU32");
    for (std::size_t i = 0; i < 4; ++i) m_bytes[offset + i] = static_cast<uint8_t>(v >> (8 * i));
    return *this;
}

std::string ToHex(const uint8_t* data, std::size_t size) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        // Placed before every byte but the first, so the text has no trailing blank; size 0 gives
        // an empty text.
        if (i != 0) text += ' ';
        text += kDigits[data[i] >> 4];
        text += kDigits[data[i] & 0xF];
    }
    return text;
}

std::string ToHex(const std::vector<uint8_t>& bytes) { return ToHex(bytes.data(), bytes.size()); }

}  // namespace test
}  // namespace lumivane
