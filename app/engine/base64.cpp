/*
 * Encodes in one pass: the output string is grown to its final length first, whole groups of three
 * bytes are written through a table built at compile time, and the one or two bytes left over are
 * padded.
 */
#include "app/engine/base64.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace QORV {
namespace LMV {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

/// For every 12-bit value, its two base64 characters in output order.
struct PairTable {
    std::array<char, 2 * 4096> chars{};
    constexpr PairTable() {
        for (std::size_t v = 0; v < 4096; ++v) {
            // The high six bits come first: 0x04D gives 1 and 13, so "BN".
            chars[2 * v] = kAlphabet[v >> 6];
            chars[2 * v + 1] = kAlphabet[v & 0x3F];
        }
    }
};

constexpr PairTable kPairs;

inline void PutPair(char* out, uint32_t twelveBits) { std::memcpy(out, &kPairs.chars[2 * twelveBits], 2); }

}  // namespace

// `data` must not point into `out`, since the resize may move its buffer.
void AppendBase64(std::string& out, const unsigned char* data, std::size_t size) {
    const std::size_t start = out.size();
    // Rounds up to whole groups: 4 bytes give 6 / 3 * 4 = 8 characters.
    out.resize(start + (size + 2) / 3 * 4);
    char* dst = &out[start];
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3, dst += 4) {
        const uint32_t v = uint32_t{data[i]} << 16 | uint32_t{data[i + 1]} << 8 | uint32_t{data[i + 2]};
        PutPair(dst, v >> 12);
        PutPair(dst + 2, v & 0xFFF);
    }
    const std::size_t rest = size - i;
    if (rest == 1) {
        // The missing bytes count as zero bits: 0x4D alone becomes 0x4D0, so "TQ==".
        const uint32_t v = uint32_t{data[i]} << 16;
        PutPair(dst, v >> 12);
        dst[2] = '=';
        dst[3] = '=';
    } else if (rest == 2) {
        const uint32_t v = uint32_t{data[i]} << 16 | uint32_t{data[i + 1]} << 8;
        PutPair(dst, v >> 12);
        dst[2] = kAlphabet[(v >> 6) & 0x3F];
        dst[3] = '=';
    }
}

std::string EncodeBase64(const unsigned char* data, std::size_t size) {
    std::string text;
    AppendBase64(text, data, size);
    return text;
}

}  // namespace LMV
}  // namespace QORV
