#pragma once
// Fixed parts of the legacy calibration blocks and their byte images: packed, little-endian,
// IEEE 754 doubles. Each block knows its size and converts to and from its bytes field by field,
// so the layout does not depend on the compiler's struct layout or the host's byte order.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qorv {
namespace nrxlegacy {
namespace CALIBRATION {

/// Legacy block type numbers (the low 16 bits of a blob header).
constexpr std::uint16_t kLegacyTypeLinear = 4098;

namespace bytes {

inline void StoreU64(unsigned char* out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        out[i] = static_cast<unsigned char>(value >> (8 * i));
    }
}
inline std::uint64_t LoadU64(const unsigned char* in) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) {
        value = (value << 8) | in[i];
    }
    return value;
}
inline void StoreF64(unsigned char* out, double value) {
    static_assert(sizeof(double) == 8, "IEEE 754 binary64 expected");
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    StoreU64(out, bits);
}
inline double LoadF64(const unsigned char* in) {
    const std::uint64_t bits = LoadU64(in);
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace bytes

/// The linear block (type 4098): c0 at offset 0, c1 at offset 8.
struct LINEARCalibrationBlock {
    static constexpr std::size_t kSize = 16;
    using Bytes = std::array<unsigned char, kSize>;

    double c0 = 0.0;
    double c1 = 0.0;

    Bytes ToBytes() const {
        Bytes out{};
        bytes::StoreF64(out.data() + 0, c0);
        bytes::StoreF64(out.data() + 8, c1);
        return out;
    }
    static LINEARCalibrationBlock FromBytes(const Bytes& in) {
        LINEARCalibrationBlock block;
        block.c0 = bytes::LoadF64(in.data() + 0);
        block.c1 = bytes::LoadF64(in.data() + 8);
        return block;
    }
};

}  // namespace CALIBRATION
}  // namespace nrxlegacy
}  // namespace qorv
