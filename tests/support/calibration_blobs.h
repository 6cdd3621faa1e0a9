#pragma once
// Byte images of calibration blobs for tests: the 4-byte header, the block bytes a test spells out,
// then the optional information and temperature-correction blocks behind them.
//
//   const auto blob = CalibrationBlobBuilder(4098)
//                         .Block(ByteBuilder().F64(100.0).F64(0.5).Take())
//                         .InformationBlock(-1, 0)
//                         .Take();

#include <cstdint>
#include <vector>

#include "tests/support/byte_builder.h"

namespace lumivane {
namespace test {

/// Magic numbers of the extension blocks behind a calibration block.
constexpr uint32_t kCalibrationInformationMagic = 0x0000BFAC;
constexpr uint16_t kTemperatureBlockMagic = 0xCFA0;
constexpr uint16_t kReferenceTemperatureBlockMagic = 0xCFA1;

/// Legacy block types the fixtures use by name.
constexpr uint16_t kBlobTypeLinear = 4098;
constexpr uint16_t kBlobTypeEmpty = 0xFFFF;

class CalibrationBlobBuilder {
public:
    /// Starts with the header: block type, then the HPC flag (1: an HPC block follows the main
    /// block).
    explicit CalibrationBlobBuilder(uint16_t blockType, uint16_t hpcFlag = 0);

    /// Appends bytes as they stand (a main block with its arrays, an HPC block, stray bytes).
    CalibrationBlobBuilder& Block(const std::vector<uint8_t>& bytes);
    /// The underlying builder, for fields written one by one.
    ByteBuilder& Raw() noexcept { return m_bytes; }

    /// The 24-byte information block: magic, calibration mode, inner calibration mode, 12 zero bytes.
    CalibrationBlobBuilder& InformationBlock(int32_t calibMode = -1, int32_t innerCalibMode = 0,
                                             uint32_t magic = kCalibrationInformationMagic);
    /// The temperature-correction block: 20-byte head (magic, block size 20 + 8 n, compensation
    /// mode, offset 20 or 0, count n), then the values.
    CalibrationBlobBuilder& TemperatureBlock(int32_t compensationMode, const std::vector<double>& values,
                                             uint16_t magic = kTemperatureBlockMagic);
    /// The reference temperature-correction block: 28-byte head (magic, block size, flag byte 1 for
    /// compensation modes 1 and 3, compensation mode, the two offsets, the two counts), then the
    /// temperatures and the correction factors.
    CalibrationBlobBuilder& ReferenceTemperatureBlock(int32_t compensationMode,
                                                      const std::vector<double>& temperatures,
                                                      const std::vector<double>& factors,
                                                      uint16_t magic = kReferenceTemperatureBlockMagic);

    std::size_t Size() const noexcept { return m_bytes.Size(); }
    std::vector<uint8_t> Take() { return m_bytes.Take(); }

private:
    ByteBuilder m_bytes;
};

/// The 40-byte HPC block (c0, c2, mass range, use flag, count at 34, offset 40 at 36) and its
/// coefficients.
std::vector<uint8_t> HpcBlockBytes(double c0, double c2, double minMass, double maxMass, bool use,
                                   const std::vector<double>& coefficients);

/// A Linear calibration without extensions, 20 bytes: 02 10 00 00, then c0 and c1 as f64.
std::vector<uint8_t> LinearCalibrationBlob(double c0, double c1);

/// The standard fixture calibration, 44 bytes: the Linear calibration with c0 = 100 and c1 = 0.5
/// (m/z = 100 + 0.5 index, so index 10 gives 105), then the information block with calibration
/// mode -1 and inner mode 0.
std::vector<uint8_t> StandardLinearCalibrationBlob();

}  // namespace test
}  // namespace lumivane
