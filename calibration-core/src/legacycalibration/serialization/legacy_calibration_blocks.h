#pragma once
// Fixed parts of the legacy calibration blocks and their byte images: packed, little-endian,
// IEEE 754 doubles. Each block knows its size and converts to and from its bytes field by field,
// so the layout does not depend on the compiler's struct layout or the host's byte order.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace qorv {
namespace nrxlegacy {
namespace CALIBRATION {

/// Legacy block type numbers (the low 16 bits of a blob header).
constexpr std::uint16_t kLegacyTypeFTMS = 257;
constexpr std::uint16_t kLegacyTypeFTMSAlternate = 258;
constexpr std::uint16_t kLegacyTypeIonTrap = 4097;
constexpr std::uint16_t kLegacyTypeLinear = 4098;
constexpr std::uint16_t kLegacyTypeTOF = 1;
constexpr std::uint16_t kLegacyTypeTOFCorrRef = 2;
constexpr std::uint16_t kLegacyTypeTOFCorr = 3;
constexpr std::uint16_t kLegacyTypeTOFRef = 4;
constexpr std::uint16_t kLegacyTypePSD = 6;
constexpr std::uint16_t kLegacyTypeVorm = 7;
constexpr std::uint16_t kLegacyTypeTOF2 = 9;
constexpr std::uint16_t kLegacyTypeTOF2TempCorr = 10;
constexpr std::uint16_t kLegacyTypeTOF2Ref = 11;
constexpr std::uint16_t kLegacyTypeTOF2TempCorrRef = 12;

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
inline void StoreU32(unsigned char* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<unsigned char>(value >> (8 * i));
    }
}
inline void StoreI32(unsigned char* out, std::int32_t value) {
    StoreU32(out, static_cast<std::uint32_t>(value));
}
inline void StoreU16(unsigned char* out, std::uint16_t value) {
    out[0] = static_cast<unsigned char>(value);
    out[1] = static_cast<unsigned char>(value >> 8);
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

/// The FTMS block (type 257): calibration mode, alpha, beta, freq high, the flag of the mode
/// 1/3/5/6 constants, point count, FTMS raw mode, freq low and freq width at 0, 4, 12, 20, 28, 32,
/// 36, 40, 48. Stored files call it _FTMS_CAL_PARAM (a name C++ reserves).
struct FTMSCalibrationBlock {
    static constexpr std::size_t kSize = 56;
    using Bytes = std::array<unsigned char, kSize>;

    std::int32_t calibMode = 0;
    double alpha = 0.0;
    double beta = 0.0;
    double freqHigh = 0.0;
    std::int32_t flag = 0;
    std::int32_t size = 0;
    std::int32_t ftmsRawMode = 0;
    double freqLow = 0.0;
    double freqWidth = 0.0;

    Bytes ToBytes() const {
        Bytes out{};
        bytes::StoreI32(out.data() + 0, calibMode);
        bytes::StoreF64(out.data() + 4, alpha);
        bytes::StoreF64(out.data() + 12, beta);
        bytes::StoreF64(out.data() + 20, freqHigh);
        bytes::StoreI32(out.data() + 28, flag);
        bytes::StoreI32(out.data() + 32, size);
        bytes::StoreI32(out.data() + 36, ftmsRawMode);
        bytes::StoreF64(out.data() + 40, freqLow);
        bytes::StoreF64(out.data() + 48, freqWidth);
        return out;
    }
};

/// The ion-trap block (type 4097): c0, c1, c2, begin raw mass, measurements per raw mass at 0, 8, 16,
/// 24, 32. Stored files call it _ION_TRAP_CAL_PARAM (a name C++ reserves).
struct ION_TRAP_CAL_PARAM {
    static constexpr std::size_t kSize = 40;
    using Bytes = std::array<unsigned char, kSize>;

    double c0 = 0.0;
    double c1 = 0.0;
    double c2 = 0.0;
    double beginRawMass = 0.0;
    double measurementsPerRawMass = 0.0;

    Bytes ToBytes() const {
        Bytes out{};
        const double fields[] = {c0, c1, c2, beginRawMass, measurementsPerRawMass};
        for (std::size_t i = 0; i < 5; ++i) {
            bytes::StoreF64(out.data() + 8 * i, fields[i]);
        }
        return out;
    }
};

/// The 4-byte measurement-mode key of the reference blocks. The MS/MS level comes before the scan
/// mode here, unlike in the mode-info object.
struct MeasurementModeKey {
    static constexpr std::size_t kSize = 4;
    std::uint8_t polarity = 0;
    std::uint8_t acquisitionMode = 0;
    std::uint8_t msmsLevel = 0;
    std::uint8_t scanMode = 0;

    void Store(unsigned char* out) const {
        out[0] = polarity;
        out[1] = acquisitionMode;
        out[2] = msmsLevel;
        out[3] = scanMode;
    }
};

/// The TOF part (type 1, and the first 40 bytes of the TOF-based blocks): time delay, time base,
/// c0, c1, c2 at 0, 8, 16, 24, 32. Stored files call it _TOF_CAL_PARAM (a name C++ reserves).
struct TOF_CAL_PARAM {
    static constexpr std::size_t kSize = 40;
    double timeDelay = 0.0;
    double timeBase = 0.0;
    double c0 = 0.0;
    double c1 = 0.0;
    double c2 = 0.0;

    void Store(unsigned char* out) const {
        bytes::StoreF64(out + 0, timeDelay);
        bytes::StoreF64(out + 8, timeBase);
        bytes::StoreF64(out + 16, c0);
        bytes::StoreF64(out + 24, c1);
        bytes::StoreF64(out + 32, c2);
    }
    std::vector<unsigned char> ToBytes() const {
        std::vector<unsigned char> out(kSize, 0);
        Store(out.data());
        return out;
    }
};

/// Type 4: the TOF part, then the key at 40.
struct TOFCalibrationRefBlock {
    static constexpr std::size_t kSize = 44;
    TOF_CAL_PARAM tof;
    MeasurementModeKey key;

    std::vector<unsigned char> ToBytes() const {
        std::vector<unsigned char> out(kSize, 0);
        tof.Store(out.data());
        key.Store(out.data() + 40);
        return out;
    }
};

/// Type 3: the TOF part, the compensation mode code (i32) at 40, the temperature at 44.
struct TOFCORRCalibrationBlock {
    static constexpr std::size_t kSize = 52;
    TOF_CAL_PARAM tof;
    std::int32_t compensationModeCode = 0;
    double temperature = 0.0;

    std::vector<unsigned char> ToBytes() const {
        std::vector<unsigned char> out(kSize, 0);
        tof.Store(out.data());
        bytes::StoreI32(out.data() + 40, compensationModeCode);
        bytes::StoreF64(out.data() + 44, temperature);
        return out;
    }
};

/// Type 2: the TOF part, the mode code at 40, the key at 44, temperature and correction factor at
/// 48 and 56.
struct TOFCORRCalibrationRefBlock {
    static constexpr std::size_t kSize = 64;
    TOF_CAL_PARAM tof;
    std::int32_t compensationModeCode = 0;
    MeasurementModeKey key;
    double temperature = 0.0;
    double correctionFactor = 0.0;

    std::vector<unsigned char> ToBytes() const {
        std::vector<unsigned char> out(kSize, 0);
        tof.Store(out.data());
        bytes::StoreI32(out.data() + 40, compensationModeCode);
        key.Store(out.data() + 44);
        bytes::StoreF64(out.data() + 48, temperature);
        bytes::StoreF64(out.data() + 56, correctionFactor);
        return out;
    }
};

/// Type 9 (_TOF2_CAL_PARAM, and the first 56 bytes of types 10 to 12): time delay, time base, c0 to
/// c4 at 0 to 48.
struct TOF2CalibrationBlock {
    static constexpr std::size_t kSize = 56;
    double timeDelay = 0.0;
    double timeBase = 0.0;
    double c0 = 0.0;
    double c1 = 0.0;
    double c2 = 0.0;
    double c3 = 0.0;
    double c4 = 0.0;

    void Store(unsigned char* out) const {
        const double fields[] = {timeDelay, timeBase, c0, c1, c2, c3, c4};
        for (std::size_t i = 0; i < 7; ++i) {
            bytes::StoreF64(out + 8 * i, fields[i]);
        }
    }
    std::vector<unsigned char> ToBytes() const {
        std::vector<unsigned char> out(kSize, 0);
        Store(out.data());
        return out;
    }
};

/// Type 11: the TOF2 part, then the key at 56.
struct TOF2CalibrationRefBlock {
    static constexpr std::size_t kSize = 60;
    TOF2CalibrationBlock tof2;
    MeasurementModeKey key;

    std::vector<unsigned char> ToBytes() const {
        std::vector<unsigned char> out(kSize, 0);
        tof2.Store(out.data());
        key.Store(out.data() + 56);
        return out;
    }
};

namespace bytes {
/// Appends the values as f64 and returns their offset from the block start, 0 for none.
inline std::uint32_t AppendF64List(std::vector<unsigned char>& out, const std::vector<double>& values) {
    if (values.empty()) {
        return 0;
    }
    const auto offset = static_cast<std::uint32_t>(out.size());
    out.resize(out.size() + 8 * values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        StoreF64(out.data() + offset + 8 * i, values[i]);
    }
    return offset;
}
}  // namespace bytes

/// The HPC block that follows a transformator's block when the blob header announces it: c0, c2,
/// minimum and maximum mass (f64) at 0, 8, 16, 24, the use flag (byte) at 32, the coefficient
/// count (u16) at 34 and the start of the coefficients, 40, (u32) at 36; the coefficients follow
/// the 40 fixed bytes. The writer keeps the list within the u16 count.
struct HPCCalibrationBlock {
    static constexpr std::size_t kSize = 40;
    double c0 = 0.0;
    double c2 = 0.0;
    double minMass = 0.0;
    double maxMass = 0.0;
    bool use = false;
    std::vector<double> coefficients;

    std::vector<unsigned char> ToBytes() const {
        std::vector<unsigned char> out(kSize, 0);
        bytes::StoreF64(out.data() + 0, c0);
        bytes::StoreF64(out.data() + 8, c2);
        bytes::StoreF64(out.data() + 16, minMass);
        bytes::StoreF64(out.data() + 24, maxMass);
        out[32] = use ? 1 : 0;
        bytes::StoreU16(out.data() + 34, static_cast<std::uint16_t>(coefficients.size()));
        bytes::StoreU32(out.data() + 36, static_cast<std::uint32_t>(kSize));
        bytes::AppendF64List(out, coefficients);
        return out;
    }
};

/// Type 10: the TOF2 part, the compensation mode itself (i32) at 56, the temperature list's offset
/// (u32) at 60 and count (u16) at 64; the temperatures follow the 68 fixed bytes. The writer keeps
/// the list within the u16 count.
struct Tof2TempCorrCalibrationBlock {
    static constexpr std::size_t kSize = 68;
    TOF2CalibrationBlock tof2;
    std::int32_t compensationMode = 0;
    std::vector<double> temperatures;

    std::vector<unsigned char> ToBytes() const {
        std::vector<unsigned char> out(kSize, 0);
        tof2.Store(out.data());
        bytes::StoreI32(out.data() + 56, compensationMode);
        const std::uint32_t offset = bytes::AppendF64List(out, temperatures);
        bytes::StoreU32(out.data() + 60, offset);
        bytes::StoreU16(out.data() + 64, static_cast<std::uint16_t>(temperatures.size()));
        return out;
    }
};

/// Type 12: the TOF2 part, the key at 56, the mode code (i32) at 64, the offsets (u32) of the
/// temperature and correction-factor lists at 68 and 72, their counts (u16) at 76 and 78; the lists
/// follow the 80 fixed bytes in this order.
struct Tof2TempCorrCalibrationRefBlock {
    static constexpr std::size_t kSize = 80;
    TOF2CalibrationBlock tof2;
    MeasurementModeKey key;
    std::int32_t compensationModeCode = 0;
    std::vector<double> temperatures;
    std::vector<double> correctionFactors;

    std::vector<unsigned char> ToBytes() const {
        std::vector<unsigned char> out(kSize, 0);
        tof2.Store(out.data());
        key.Store(out.data() + 56);
        bytes::StoreI32(out.data() + 64, compensationModeCode);
        bytes::StoreU32(out.data() + 68, bytes::AppendF64List(out, temperatures));
        bytes::StoreU32(out.data() + 72, bytes::AppendF64List(out, correctionFactors));
        bytes::StoreU16(out.data() + 76, static_cast<std::uint16_t>(temperatures.size()));
        bytes::StoreU16(out.data() + 78, static_cast<std::uint16_t>(correctionFactors.size()));
        return out;
    }
};

/// Type 6: the TOF part, URefFull, USegment, parent mass and calibration mass (f64) at 40 to 64,
/// minArg, maxArg and the PSD mode (i32) at 72, 76 and 80, the offsets (u32) of the first list, the
/// SPC and the OCP lists at 84, 88 and 92 and their counts (u16) at 96, 98 and 100; the lists
/// follow the 104 fixed bytes in this order. The writer keeps each list within the u16 count.
struct PSDCalibrationBlock {
    static constexpr std::size_t kSize = 104;
    TOF_CAL_PARAM tof;
    double uRefFull = 0.0;
    double uSegment = 0.0;
    double parentMass = 0.0;
    double calibrationMass = 0.0;
    std::int32_t minArg = 0;
    std::int32_t maxArg = 0;
    std::int32_t psdMode = 0;
    std::vector<double> firstList;
    std::vector<double> spcCoefficients;
    std::vector<double> ocpCoefficients;

    std::vector<unsigned char> ToBytes() const {
        std::vector<unsigned char> out(kSize, 0);
        tof.Store(out.data());
        bytes::StoreF64(out.data() + 40, uRefFull);
        bytes::StoreF64(out.data() + 48, uSegment);
        bytes::StoreF64(out.data() + 56, parentMass);
        bytes::StoreF64(out.data() + 64, calibrationMass);
        bytes::StoreI32(out.data() + 72, minArg);
        bytes::StoreI32(out.data() + 76, maxArg);
        bytes::StoreI32(out.data() + 80, psdMode);
        bytes::StoreU32(out.data() + 84, bytes::AppendF64List(out, firstList));
        bytes::StoreU32(out.data() + 88, bytes::AppendF64List(out, spcCoefficients));
        bytes::StoreU32(out.data() + 92, bytes::AppendF64List(out, ocpCoefficients));
        bytes::StoreU16(out.data() + 96, static_cast<std::uint16_t>(firstList.size()));
        bytes::StoreU16(out.data() + 98, static_cast<std::uint16_t>(spcCoefficients.size()));
        bytes::StoreU16(out.data() + 100, static_cast<std::uint16_t>(ocpCoefficients.size()));
        return out;
    }
};

/// Type 7: the TOF part of the underlying TOF calibration, then calibration parent mass, the
/// calibration time range (lower, upper), parent mass, Vorm time and correction time (f64 at 40 to
/// 80), the index range (i32 at 88 and 92), the ignore flag (byte at 96), the offset of the Vorm
/// coefficients (u32 at 98, unaligned: always 104, where they start) and their count (u16 at 102);
/// the coefficients follow the 104 fixed bytes. The writer keeps the list within the u16 count.
struct VORMCalibrationBlock {
    static constexpr std::size_t kSize = 104;
    TOF_CAL_PARAM tof;
    double calibrationParentMass = 0.0;
    double calibTimeRangeMin = 0.0;
    double calibTimeRangeMax = 0.0;
    double parentMass = 0.0;
    double vormTime = 0.0;
    double correctionTime = 0.0;
    std::int32_t indexRangeMin = 0;
    std::int32_t indexRangeMax = 0;
    bool ignoreIndexBounds = false;
    std::vector<double> vormCoefficients;

    std::vector<unsigned char> ToBytes() const {
        std::vector<unsigned char> out(kSize, 0);
        tof.Store(out.data());
        const double fields[] = {
            calibrationParentMass, calibTimeRangeMin, calibTimeRangeMax, parentMass, vormTime,
            correctionTime};
        for (std::size_t i = 0; i < 6; ++i) {
            bytes::StoreF64(out.data() + 40 + 8 * i, fields[i]);
        }
        bytes::StoreI32(out.data() + 88, indexRangeMin);
        bytes::StoreI32(out.data() + 92, indexRangeMax);
        out[96] = ignoreIndexBounds ? 1 : 0;
        bytes::StoreU32(out.data() + 98, static_cast<std::uint32_t>(kSize));
        bytes::StoreU16(out.data() + 102, static_cast<std::uint16_t>(vormCoefficients.size()));
        bytes::AppendF64List(out, vormCoefficients);
        return out;
    }
};

/// One polynomial record of a Vorm2 block: parent mass, argument range (f64 at 0, 8, 16), the
/// coefficient count (u16 at 26) and the offset of the coefficients from the record's start (u32 at
/// 28: 32, or 0 without coefficients); the coefficients follow the 32 fixed bytes.
struct VORM2PolynomialBlock {
    static constexpr std::size_t kSize = 32;
    double parentMass = 0.0;
    double argRangeMin = 0.0;
    double argRangeMax = 0.0;
    std::vector<double> coefficients;

    std::size_t ByteSize() const { return kSize + 8 * coefficients.size(); }

    void AppendTo(std::vector<unsigned char>& out) const {
        const std::size_t start = out.size();
        out.resize(start + kSize, 0);
        bytes::StoreF64(out.data() + start, parentMass);
        bytes::StoreF64(out.data() + start + 8, argRangeMin);
        bytes::StoreF64(out.data() + start + 16, argRangeMax);
        bytes::StoreU16(out.data() + start + 26, static_cast<std::uint16_t>(coefficients.size()));
        bytes::StoreU32(out.data() + start + 28, static_cast<std::uint32_t>(kSize));
        bytes::AppendF64List(out, coefficients);
    }
};

/// Type 8: the TOF part of the underlying TOF calibration, measured parent mass, Vorm time and
/// correction time (f64 at 40, 48, 56), interpolation mode, calibration mode and index range (i32 at
/// 64 to 76), the ignore flag (byte at 80), the counts of prototype records and VC0 values (u16 at
/// 84 and 86) and the offsets of the global record (u32 at 88, always 100), of the first prototype
/// record and of the VC0 values (u32 at 92 and 96, 0 when there are none). The records and the
/// values follow the 100 fixed bytes in that order. The writer keeps the lists within the u16
/// counts.
struct VORM2CalibrationBlock {
    static constexpr std::size_t kSize = 100;
    TOF_CAL_PARAM tof;
    double measuredParentMass = 0.0;
    double vormTime = 0.0;
    double correctionTime = 0.0;
    std::int32_t interpolationMode = 0;
    std::int32_t calibMode = 0;
    std::int32_t indexRangeMin = 0;
    std::int32_t indexRangeMax = 0;
    bool ignoreIndexBounds = false;
    VORM2PolynomialBlock globalPolynomial;
    std::vector<VORM2PolynomialBlock> parentPolynomials;
    std::vector<double> vc0Coefficients;

    std::vector<unsigned char> ToBytes() const {
        std::vector<unsigned char> out(kSize, 0);
        tof.Store(out.data());
        bytes::StoreF64(out.data() + 40, measuredParentMass);
        bytes::StoreF64(out.data() + 48, vormTime);
        bytes::StoreF64(out.data() + 56, correctionTime);
        bytes::StoreI32(out.data() + 64, interpolationMode);
        bytes::StoreI32(out.data() + 68, calibMode);
        bytes::StoreI32(out.data() + 72, indexRangeMin);
        bytes::StoreI32(out.data() + 76, indexRangeMax);
        out[80] = ignoreIndexBounds ? 1 : 0;
        bytes::StoreU16(out.data() + 84, static_cast<std::uint16_t>(parentPolynomials.size()));
        bytes::StoreU16(out.data() + 86, static_cast<std::uint16_t>(vc0Coefficients.size()));
        bytes::StoreU32(out.data() + 88, static_cast<std::uint32_t>(kSize));
        globalPolynomial.AppendTo(out);
        if (!parentPolynomials.empty()) {
            bytes::StoreU32(out.data() + 92, static_cast<std::uint32_t>(out.size()));
        }
        for (const auto& record : parentPolynomials) {
            record.AppendTo(out);
        }
        bytes::StoreU32(out.data() + 96, bytes::AppendF64List(out, vc0Coefficients));
        return out;
    }
};

}  // namespace CALIBRATION
}  // namespace nrxlegacy
}  // namespace qorv
