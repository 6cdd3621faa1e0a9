#pragma once
// Byte images of the legacy calibration blocks, written out field by field from their layouts, so
// that a test shows the bytes it feeds in. Every field holds a value of its own, so that a field
// read from the wrong offset shows as a wrong value. The TOF part (c2 = 0) makes a linear TOF
// transformator.

#include <cstdint>
#include <vector>

#include "tests/support/byte_builder.h"

namespace lumivane {
namespace test {
namespace legacy_blocks {

constexpr double kDelay = 1.5;
constexpr double kTimeBase = 1.0;
constexpr double kC0 = 0.0;
constexpr double kC1 = 4e12;
constexpr double kC2 = 0.0;

/// Time delay, time base, c0, c1, c2.
inline ByteBuilder& TofPart(ByteBuilder& b) {
    return b.F64(kDelay).F64(kTimeBase).F64(kC0).F64(kC1).F64(kC2);
}
/// Time delay, time base, c0 to c4.
inline ByteBuilder& Tof2Part(ByteBuilder& b) {
    return b.F64(kDelay).F64(kTimeBase).F64(0.5).F64(4e12).F64(0.25).F64(0.125).F64(0.0625);
}

/// Type 1.
inline std::vector<uint8_t> Tof() {
    ByteBuilder b;
    return TofPart(b).Take();
}
/// Type 4: key polarity 1, acquisition mode 2, MS/MS level 3, scan mode 4.
inline std::vector<uint8_t> TofRef() {
    ByteBuilder b;
    return TofPart(b).Bytes({1, 2, 3, 4}).Take();
}
/// Type 3 with the given mode code and temperature 21.5.
inline std::vector<uint8_t> TofCorr(int32_t modeCode = 1) {
    ByteBuilder b;
    return TofPart(b).I32(modeCode).F64(21.5).Take();
}
/// Type 2: mode code, key (1, 2, 3, 4), temperature 22.5, correction factor 7.25.
inline std::vector<uint8_t> TofCorrRef(int32_t modeCode = 0) {
    ByteBuilder b;
    return TofPart(b).I32(modeCode).Bytes({1, 2, 3, 4}).F64(22.5).F64(7.25).Take();
}
/// Type 9.
inline std::vector<uint8_t> Tof2() {
    ByteBuilder b;
    return Tof2Part(b).Take();
}
/// Type 11 with key (1, 2, 3, 4).
inline std::vector<uint8_t> Tof2Ref() {
    ByteBuilder b;
    return Tof2Part(b).Bytes({1, 2, 3, 4}).Take();
}
/// Type 10: compensation mode, two temperatures (20, 30) behind the 68 bytes.
inline std::vector<uint8_t> Tof2TempCorr(int32_t mode = 3) {
    ByteBuilder b;
    return Tof2Part(b).I32(mode).U32(68).U16(2).U16(0).F64(20.0).F64(30.0).Take();
}
/// Type 12: key (1, 2, 3, 4), mode code, temperatures (20, 30), correction factors (0.5, 1.5, 2.5).
inline std::vector<uint8_t> Tof2TempCorrRef(int32_t modeCode = 1) {
    ByteBuilder b;
    Tof2Part(b).Bytes({1, 2, 3, 4}).U32(0).I32(modeCode).U32(80).U32(96).U16(2).U16(3);
    return b.F64(20.0).F64(30.0).F64(0.5).F64(1.5).F64(2.5).Take();
}
/// Type 257: mode, alpha, beta, freq high, flag, size, raw mode, freq low, freq width.
inline std::vector<uint8_t> Ftms(int32_t mode = 1, int32_t flag = 1) {
    return ByteBuilder()
        .I32(mode)
        .F64(mode == 0 || mode == 4 ? 0.0 : 0.001)
        .F64(1e8)
        .F64(200000.0)
        .I32(flag)
        .I32(4096)
        .I32(2)
        .F64(10000.0)
        .F64(100.0)
        .Take();
}
/// Type 4097: c0, c1, c2, begin raw mass, measurements per raw mass.
inline std::vector<uint8_t> IonTrap() {
    return ByteBuilder().F64(0.5).F64(2.0).F64(0.0).F64(50.0).F64(10.0).Take();
}
/// Type 4098: c0, c1.
inline std::vector<uint8_t> Linear() { return ByteBuilder().F64(0.5).F64(2.0).Take(); }
/// Type 7: three Vorm coefficients (0.5, 1.5, 2.5) directly behind the 104 bytes; their offset
/// sits at 98 and their count at 102.
inline std::vector<uint8_t> Vorm() {
    ByteBuilder b;
    TofPart(b).F64(1000.0).F64(5.0).F64(50.0).F64(1200.0).F64(40.0).F64(2.0);
    b.I32(10).I32(2000).U8(1).U8(0).U32(104).U16(3);
    return b.F64(0.5).F64(1.5).F64(2.5).Take();
}
/// One Vorm2 polynomial record: parent mass, argument range, count at 26, offset 32 at 28.
inline ByteBuilder& Vorm2Record(ByteBuilder& b, double parentMass, std::vector<double> coefficients) {
    b.F64(parentMass).F64(1.0).F64(60.0).U16(0).U16(static_cast<uint16_t>(coefficients.size())).U32(32);
    for (const double c : coefficients) b.F64(c);
    return b;
}
/// Type 8: a global record with 3 coefficients, two parent records with 2 and 0 coefficients, two
/// VC0 values; calibration mode 5 at 68.
inline std::vector<uint8_t> Vorm2() {
    ByteBuilder b;
    TofPart(b).F64(2000.0).F64(40.0).F64(10.0);
    b.I32(1).I32(5).I32(10).I32(3000).U8(1).U8(0).U8(0).U8(0);
    // Global at 100 (32 + 24 bytes), parents at 156 (32 + 16, then 32), VC0 at 236.
    b.U16(2).U16(2).U32(100).U32(156).U32(236);
    Vorm2Record(b, 2000.0, {0.0, 1000.0, 0.5});
    Vorm2Record(b, 1000.0, {0.0, 1000.0});
    Vorm2Record(b, 3000.0, {});
    return b.F64(3.0).F64(0.25).Take();
}
/// Type 6: URefFull, USegment, parent mass, calibration mass, minArg, maxArg, mode; the first list
/// (one value), then SPC (1, 2, 3) and OCP (300, 30, 3).
inline std::vector<uint8_t> Psd(int32_t mode = 2) {
    ByteBuilder b;
    TofPart(b).F64(1.0).F64(0.1).F64(400.0).F64(100.0).I32(10).I32(100).I32(mode);
    b.U32(104).U32(112).U32(136).U16(1).U16(3).U16(3).U16(0);
    return b.F64(9.0).F64(1.0).F64(2.0).F64(3.0).F64(300.0).F64(30.0).F64(3.0).Take();
}
/// The HPC block: c0, c2, mass range, use flag, two coefficients directly behind the 40 bytes.
inline std::vector<uint8_t> Hpc() {
    ByteBuilder b;
    b.F64(0.5).F64(1e-6).F64(100.0).F64(5000.0).U8(1).U8(0).U16(2).U32(40);
    return b.F64(1e-3).F64(2e-4).Take();
}

}  // namespace legacy_blocks
}  // namespace test
}  // namespace lumivane
