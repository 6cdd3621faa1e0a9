#pragma once
// The blocks that may follow a calibration block (and its HPC block) inside a blob: the
// information block, always written, and the temperature-correction blocks of temperature-
// compensated TOF calibrations, a plain and a reference form. Little-endian and packed, converted
// field by field.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "calibration-core/src/legacycalibration/serialization/legacy_calibration_blocks.h"

namespace qorv {
namespace nrxlegacy {
namespace CALIBRATION {

/// The 4-byte blob header: block type (low half), HPC flag (high half).
struct CALIBRATION_CONTENT_HEADER {
    static constexpr std::size_t kSize = 4;
    using Bytes = std::array<unsigned char, kSize>;
    std::uint16_t blockType = 0;
    std::uint16_t hpcFlag = 0;

    Bytes ToBytes() const {
        Bytes out{};
        bytes::StoreU16(out.data(), blockType);
        bytes::StoreU16(out.data() + 2, hpcFlag);
        return out;
    }
    static CALIBRATION_CONTENT_HEADER FromBytes(const Bytes& in) {
        CALIBRATION_CONTENT_HEADER header;
        header.blockType = bytes::LoadU16(in.data());
        header.hpcFlag = bytes::LoadU16(in.data() + 2);
        return header;
    }
};

/// The information block: magic (only its low 16 bits are compared), calibration mode, inner
/// calibration mode, 12 reserved zero bytes.
struct CALIB_EXTENSION_BLOCK_INFO {
    static constexpr std::size_t kSize = 24;
    static constexpr std::uint32_t kMagic = 0x0000BFAC;
    using Bytes = std::array<unsigned char, kSize>;
    std::uint32_t magic = kMagic;
    std::int32_t calibMode = 0;
    std::int32_t innerCalibMode = 0;

    Bytes ToBytes() const {
        Bytes out{};
        bytes::StoreU32(out.data(), magic);
        bytes::StoreI32(out.data() + 4, calibMode);
        bytes::StoreI32(out.data() + 8, innerCalibMode);
        return out;
    }
    static CALIB_EXTENSION_BLOCK_INFO FromBytes(const Bytes& in) {
        CALIB_EXTENSION_BLOCK_INFO info;
        info.magic = bytes::LoadU32(in.data());
        info.calibMode = bytes::LoadI32(in.data() + 4);
        info.innerCalibMode = bytes::LoadI32(in.data() + 8);
        return info;
    }
    bool HasMagic() const { return (magic & 0xFFFFu) == (kMagic & 0xFFFFu); }
};

/// The temperature-correction block: magic (u16) at 0, block size 20 + 8 n (u32) at 4,
/// compensation mode (i32) at 8, offset of the values (u32) at 12, 20 or 0 without values, their
/// count n (u16) at 16; the values follow the 20-byte head.
struct TofTempCorrCalibrationExtensionBlock {
    static constexpr std::size_t kHeadSize = 20;
    static constexpr std::uint16_t kMagic = 0xCFA0;
    using Head = std::array<unsigned char, kHeadSize>;

    std::int32_t compensationMode = 0;
    std::vector<double> values;

    std::vector<unsigned char> ToBytes() const {
        std::vector<unsigned char> out(kHeadSize, 0);
        bytes::StoreU32(out.data(), kMagic);
        bytes::StoreI32(out.data() + 8, compensationMode);
        // Appending may move the buffer: the offset is stored only after the values are in.
        const std::uint32_t valuesOffset = bytes::AppendF64List(out, values);
        bytes::StoreU32(out.data() + 12, valuesOffset);
        bytes::StoreU16(out.data() + 16, static_cast<std::uint16_t>(values.size()));
        bytes::StoreU32(out.data() + 4, static_cast<std::uint32_t>(out.size()));
        return out;
    }
};

/// The fields of a temperature-correction head the reader uses.
struct TofTempCorrExtensionHead {
    std::uint16_t magic = 0;
    std::uint32_t blockSize = 0;
    std::uint32_t offset = 0;
    std::uint16_t count = 0;

    static TofTempCorrExtensionHead FromBytes(const TofTempCorrCalibrationExtensionBlock::Head& in) {
        TofTempCorrExtensionHead head;
        head.magic = bytes::LoadU16(in.data());
        head.blockSize = bytes::LoadU32(in.data() + 4);
        head.offset = bytes::LoadU32(in.data() + 12);
        head.count = bytes::LoadU16(in.data() + 16);
        return head;
    }
};

/// The reference temperature-correction block: magic (u16) at 0, block size 28 + 8 (n1 + n2) (u32)
/// at 4, a byte at 8 that is 1 for compensation modes 1 and 3, the compensation mode (i32) at 12,
/// the offsets of the temperatures and the correction factors (u32) at 16 and 20, their counts n1
/// and n2 (u16) at 24 and 26; both lists follow the 28-byte head in this order.
struct TofTempCorrCalibrationRefExtensionBlock {
    static constexpr std::size_t kHeadSize = 28;
    static constexpr std::uint16_t kMagic = 0xCFA1;
    using Head = std::array<unsigned char, kHeadSize>;

    std::uint8_t compensated = 0;
    std::int32_t compensationMode = 0;
    std::vector<double> temperatures;
    std::vector<double> correctionFactors;

    std::vector<unsigned char> ToBytes() const {
        std::vector<unsigned char> out(kHeadSize, 0);
        bytes::StoreU32(out.data(), kMagic);
        out[8] = compensated;
        bytes::StoreI32(out.data() + 12, compensationMode);
        // Appending may move the buffer: the offsets are stored only after both lists are in.
        const std::uint32_t temperaturesOffset = bytes::AppendF64List(out, temperatures);
        const std::uint32_t factorsOffset = bytes::AppendF64List(out, correctionFactors);
        bytes::StoreU32(out.data() + 16, temperaturesOffset);
        bytes::StoreU32(out.data() + 20, factorsOffset);
        bytes::StoreU16(out.data() + 24, static_cast<std::uint16_t>(temperatures.size()));
        bytes::StoreU16(out.data() + 26, static_cast<std::uint16_t>(correctionFactors.size()));
        bytes::StoreU32(out.data() + 4, static_cast<std::uint32_t>(out.size()));
        return out;
    }
};

/// The fields of a reference temperature-correction head the reader uses.
struct TofTempCorrRefExtensionHead {
    std::uint16_t magic = 0;
    std::uint32_t blockSize = 0;
    std::int32_t compensationMode = 0;
    std::uint32_t offset1 = 0;
    std::uint32_t offset2 = 0;
    std::uint16_t count1 = 0;
    std::uint16_t count2 = 0;

    static TofTempCorrRefExtensionHead FromBytes(const TofTempCorrCalibrationRefExtensionBlock::Head& in) {
        TofTempCorrRefExtensionHead head;
        head.magic = bytes::LoadU16(in.data());
        head.blockSize = bytes::LoadU32(in.data() + 4);
        head.compensationMode = bytes::LoadI32(in.data() + 12);
        head.offset1 = bytes::LoadU32(in.data() + 16);
        head.offset2 = bytes::LoadU32(in.data() + 20);
        head.count1 = bytes::LoadU16(in.data() + 24);
        head.count2 = bytes::LoadU16(in.data() + 26);
        return head;
    }
};

}  // namespace CALIBRATION
}  // namespace nrxlegacy
}  // namespace qorv
