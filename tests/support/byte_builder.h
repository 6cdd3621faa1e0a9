#pragma once
// Builds little-endian byte images for tests, so that a test shows the bytes it feeds in:
//
//   const auto bytes = ByteBuilder().U32(0xBFA00001).U32(2).F32(1.5f).Chars("ab").Take();
//
// Every call appends; nothing is aligned or padded.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumivane {
namespace test {

class ByteBuilder {
public:
    ByteBuilder& U8(uint8_t v);
    ByteBuilder& U16(uint16_t v);
    ByteBuilder& U32(uint32_t v);
    ByteBuilder& U64(uint64_t v);
    ByteBuilder& I8(int8_t v) { return U8(static_cast<uint8_t>(v)); }
    ByteBuilder& I16(int16_t v) { return U16(static_cast<uint16_t>(v)); }
    ByteBuilder& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
    ByteBuilder& I64(int64_t v) { return U64(static_cast<uint64_t>(v)); }
    ByteBuilder& F32(float v);
    ByteBuilder& F64(double v);
    /// One byte, 0 or 1.
    ByteBuilder& Bool(bool v) { return U8(v ? 1 : 0); }
    /// The characters of `text`, without a terminator.
    ByteBuilder& Chars(std::string_view text);
    /// The characters of `text` followed by one NUL.
    ByteBuilder& CStr(std::string_view text) { return Chars(text).U8(0); }
    ByteBuilder& Bytes(std::initializer_list<uint8_t> bytes);
    ByteBuilder& Bytes(const std::vector<uint8_t>& bytes);
    ByteBuilder& Bytes(const void* data, std::size_t size);
    /// `count` copies of `value`.
    ByteBuilder& Fill(std::size_t count, uint8_t value = 0);
    /// Bytes written as hexadecimal pairs, blanks ignored: Hex("04 03 02 01").
    ByteBuilder& Hex(std::string_view hex);

    /// Overwrites 4 bytes at `offset` (for sizes known only once the rest is built).
    ByteBuilder& PatchU32(std::size_t offset, uint32_t v);

    std::size_t Size() const noexcept { return m_bytes.size(); }
    const std::vector<uint8_t>& Get() const noexcept { return m_bytes; }
    std::vector<uint8_t> Take() { return std::move(m_bytes); }

private:
    std::vector<uint8_t> m_bytes;
};

/// "04 03 02 01": the bytes as upper-case hexadecimal pairs separated by blanks, for readable
/// test failures.
std::string ToHex(const std::vector<uint8_t>& bytes);
std::string ToHex(const uint8_t* data, std::size_t size);

}  // namespace test
}  // namespace lumivane
