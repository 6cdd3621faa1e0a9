/*
 * Lays out calibration blobs block by block: the constructor writes the header, and each later
 * call appends one block in call order. Sizes, counts and offsets in the temperature blocks are
 * derived from the vectors passed in, and those offsets count from the start of their own block.
 * HpcBlockBytes returns loose bytes, to be added through Block.
 */
#include "tests/support/calibration_blobs.h"

namespace lumivane {
namespace test {

// The flag is written as given and not derived from later calls, so a caller that appends an HPC
// block passes 1 here.
CalibrationBlobBuilder::CalibrationBlobBuilder(uint16_t blockType, uint16_t hpcFlag) {
    m_bytes.U16(blockType).U16(hpcFlag);
}

CalibrationBlobBuilder& CalibrationBlobBuilder::Block(const std::vector<uint8_t>& bytes) {
    m_bytes.Bytes(bytes);
    return *this;
}

CalibrationBlobBuilder& CalibrationBlobBuilder::InformationBlock(int32_t calibMode, int32_t innerCalibMode,
                                                                 uint32_t magic) {
    m_bytes.U32(magic).I32(calibMode).I32(innerCalibMode).Fill(12);
    return *this;
}

CalibrationBlobBuilder& CalibrationBlobBuilder::TemperatureBlock(int32_t compensationMode,
                                                                 const std::vector<double>& values,
                                                                 uint16_t magic) {
    const auto count = static_cast<uint16_t>(values.size());
    // The size covers head and values: three values give 20 + 24 = 44.
    m_bytes.U16(magic).U16(0).U32(20 + 8 * static_cast<uint32_t>(count)).I32(compensationMode);
    // Offset 0 goes with an empty list; otherwise the values start right behind the 20-byte head.
    m_bytes.U32(count > 0 ? 20 : 0).U16(count).U16(0);
    for (double v : values) m_bytes.F64(v);
    return *this;
}

CalibrationBlobBuilder& CalibrationBlobBuilder::ReferenceTemperatureBlock(
    int32_t compensationMode, const std::vector<double>& temperatures, const std::vector<double>& factors,
    uint16_t magic) {
    const auto n1 = static_cast<uint16_t>(temperatures.size());
    const auto n2 = static_cast<uint16_t>(factors.size());
    const uint32_t offset1 = n1 > 0 ? 28 : 0;
    // The factors lie behind the temperatures. Two temperatures and three factors give offsets 28
    // and 44 and a block size of 68; without temperatures the factors start at 28.
    const uint32_t offset2 = n2 == 0 ? 0 : 28 + 8 * static_cast<uint32_t>(n1);
    const bool modeOneOrThree = compensationMode == 1 || compensationMode == 3;
    m_bytes.U16(magic).U16(0).U32(28 + 8 * (static_cast<uint32_t>(n1) + n2));
    // Three zero bytes fill the flag up to four, which keeps the head at 28 bytes.
    m_bytes.U8(modeOneOrThree ? 1 : 0).Fill(3).I32(compensationMode);
    m_bytes.U32(offset1).U32(offset2).U16(n1).U16(n2);
    for (double v : temperatures) m_bytes.F64(v);
    for (double v : factors) m_bytes.F64(v);
    return *this;
}

std::vector<uint8_t> HpcBlockBytes(double c0, double c2, double minMass, double maxMass, bool use,
                                   const std::vector<double>& coefficients) {
    ByteBuilder block;
    block.F64(c0).F64(c2).F64(minMass).F64(maxMass).Bool(use).U8(0);
    // Offset 40 is written even without coefficients, unlike the offsets of the temperature
    // blocks.
    block.U16(static_cast<uint16_t>(coefficients.size())).U32(40);
    for (double v : coefficients) block.F64(v);
    return block.Take();
}

std::vector<uint8_t> LinearCalibrationBlob(double c0, double c1) {
    return CalibrationBlobBuilder(kBlobTypeLinear).Block(ByteBuilder().F64(c0).F64(c1).Take()).Take();
}

// The first 20 bytes equal LinearCalibrationBlob(100.0, 0.5); the information block adds the other
// 24.
std::vector<uint8_t> StandardLinearCalibrationBlob() {
    return CalibrationBlobBuilder(kBlobTypeLinear)
        .Block(ByteBuilder().F64(100.0).F64(0.5).Take())
        .InformationBlock(-1, 0)
        .Take();
}

}  // namespace test
}  // namespace lumivane
