#pragma once
// Fixed parts of the legacy calibration blocks and their byte images: packed, little-endian,
// IEEE 754 doubles. Each block lists its fields once, with their offsets, in `Layout`; encoding
// and decoding both walk that list, so the two directions cannot disagree on an offset, and the
// layout does not depend on the compiler's struct layout or the host's byte order.
//
// A block is held as the fields of its fixed part (array references included) plus one vector of
// doubles per array. `EncodeFixed`/`DecodeFixed` convert exactly the fixed part; `ToBytes` writes
// a whole block the way this system stores it (arrays right behind the fixed part, the array
// references computed from the vectors); `Read` reads a whole block at a blob cursor, arrays
// included, leaving the cursor where the last read ended.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "calibration-core/src/legacycalibration/serialization/calib_blob_read_access.h"

namespace qorv {
namespace nrxlegacy {
namespace CALIBRATION {

/// The low 16 bits of a blob header.
using LegacyCalibrationBlockType = std::uint16_t;

constexpr LegacyCalibrationBlockType kLegacyTypeTOF = 1;
constexpr LegacyCalibrationBlockType kLegacyTypeTOFCorrRef = 2;
constexpr LegacyCalibrationBlockType kLegacyTypeTOFCorr = 3;
constexpr LegacyCalibrationBlockType kLegacyTypeTOFRef = 4;
/// The blob carries no calibration.
constexpr LegacyCalibrationBlockType kLegacyTypeNone = 5;
constexpr LegacyCalibrationBlockType kLegacyTypePSD = 6;
constexpr LegacyCalibrationBlockType kLegacyTypeVorm = 7;
constexpr LegacyCalibrationBlockType kLegacyTypeVorm2 = 8;
constexpr LegacyCalibrationBlockType kLegacyTypeTOF2 = 9;
constexpr LegacyCalibrationBlockType kLegacyTypeTOF2TempCorr = 10;
constexpr LegacyCalibrationBlockType kLegacyTypeTOF2Ref = 11;
constexpr LegacyCalibrationBlockType kLegacyTypeTOF2TempCorrRef = 12;
constexpr LegacyCalibrationBlockType kLegacyTypeFTMS = 257;
/// Written by FTMS transformators whose functional constants carry their flag; read as no
/// calibration.
constexpr LegacyCalibrationBlockType kLegacyTypeFTMSAlternate = 258;
constexpr LegacyCalibrationBlockType kLegacyTypeIonTrap = 4097;
constexpr LegacyCalibrationBlockType kLegacyTypeLinear = 4098;
/// The empty calibration (FF FF FF FF).
constexpr LegacyCalibrationBlockType kLegacyTypeEmpty = 0xFFFF;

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
inline std::uint32_t LoadU32(const unsigned char* in) {
    return static_cast<std::uint32_t>(in[0]) | (static_cast<std::uint32_t>(in[1]) << 8) |
           (static_cast<std::uint32_t>(in[2]) << 16) | (static_cast<std::uint32_t>(in[3]) << 24);
}
inline void StoreI32(unsigned char* out, std::int32_t value) {
    StoreU32(out, static_cast<std::uint32_t>(value));
}
inline std::int32_t LoadI32(const unsigned char* in) {
    const std::uint32_t bits = LoadU32(in);
    std::int32_t value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
inline void StoreU16(unsigned char* out, std::uint16_t value) {
    out[0] = static_cast<unsigned char>(value);
    out[1] = static_cast<unsigned char>(value >> 8);
}
inline std::uint16_t LoadU16(const unsigned char* in) {
    return static_cast<std::uint16_t>(in[0] | (in[1] << 8));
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

/// Writes the fields a `Layout` visits into `out` (the block's first byte). A nested part is
/// written through its own layout, shifted to its offset.
struct FieldWriter {
    unsigned char* out;
    void operator()(std::size_t at, double value) const { StoreF64(out + at, value); }
    void operator()(std::size_t at, std::int32_t value) const { StoreI32(out + at, value); }
    void operator()(std::size_t at, std::uint32_t value) const { StoreU32(out + at, value); }
    void operator()(std::size_t at, std::uint16_t value) const { StoreU16(out + at, value); }
    void operator()(std::size_t at, std::uint8_t value) const { out[at] = value; }
    /// One byte, 1 or 0.
    void operator()(std::size_t at, bool value) const { out[at] = value ? 1 : 0; }
    template <class Part>
    void operator()(std::size_t at, const Part& part) const {
        Part::Layout(part, FieldWriter{out + at});
    }
};

/// Reads the fields a `Layout` visits from `in` (the block's first byte).
struct FieldReader {
    const unsigned char* in;
    void operator()(std::size_t at, double& value) const { value = LoadF64(in + at); }
    void operator()(std::size_t at, std::int32_t& value) const { value = LoadI32(in + at); }
    void operator()(std::size_t at, std::uint32_t& value) const { value = LoadU32(in + at); }
    void operator()(std::size_t at, std::uint16_t& value) const { value = LoadU16(in + at); }
    void operator()(std::size_t at, std::uint8_t& value) const { value = in[at]; }
    /// Any nonzero byte is set.
    void operator()(std::size_t at, bool& value) const { value = in[at] != 0; }
    template <class Part>
    void operator()(std::size_t at, Part& part) const {
        Part::Layout(part, FieldReader{in + at});
    }
};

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

/// Reads the fixed part of `Block` at the cursor.
template <class Block>
Block ReadFixedPart(CalibBlobReadAccess& access) {
    std::array<unsigned char, Block::kSize> raw{};
    CalibratorUtil::ReadAndThrow(access, raw.data(), raw.size());
    return Block::DecodeFixed(raw.data());
}

/// Reads `count` f64 at `start` + `offset` when both offset and count are nonzero; otherwise the
/// list stays empty and the cursor does not move. The size is checked before anything is
/// allocated.
inline std::vector<double> ReadF64List(CalibBlobReadAccess& access, std::uint64_t start, std::uint32_t offset,
                                       std::uint16_t count) {
    std::vector<double> values;
    if (offset == 0 || count == 0) {
        return values;
    }
    access.SetPosition(start + offset);
    const std::uint64_t size = 8u * std::uint64_t{count};
    if (size > access.Remaining()) {
        CalibratorUtil::ThrowShortRead();
    }
    std::vector<unsigned char> raw(static_cast<std::size_t>(size));
    CalibratorUtil::ReadAndThrow(access, raw.data(), size);
    values.resize(count);
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = LoadF64(raw.data() + 8 * i);
    }
    return values;
}

/// Where the reader looks for a list that the writer puts right behind the fixed part.
enum class ListStart {
    /// At the offset the block stores.
    kStoredOffset,
    /// Right behind the fixed part, whatever offset the block stores.
    kFixedPartEnd,
};

/// The writing side of a block's `Tail`: appends the lists and records behind the fixed part, in
/// the order the tail names them, and sets their offsets and counts in the copy of the fixed part
/// that is then encoded. Offsets count from the block's first byte. Counts are the u16 fields of
/// the layout: the writers keep every list within them.
struct TailWriter {
    std::vector<unsigned char>& out;
    std::size_t fixedSize;

    /// A list where it falls; offset 0 when it is empty.
    void List(const std::vector<double>& values, std::uint32_t& offset, std::uint16_t& count) const {
        offset = AppendF64List(out, values);
        count = static_cast<std::uint16_t>(values.size());
    }
    /// The first list, right behind the fixed part; its offset is the fixed part's size even when
    /// the list is empty.
    void ListAfterFixedPart(const std::vector<double>& values, std::uint32_t& offset, std::uint16_t& count,
                            ListStart) const {
        offset = static_cast<std::uint32_t>(fixedSize);
        count = static_cast<std::uint16_t>(values.size());
        AppendF64List(out, values);
    }
    /// One record (a block of its own, lists included), always written.
    template <class Record>
    void OneRecord(const Record& record, std::uint32_t& offset) const {
        offset = static_cast<std::uint32_t>(out.size());
        const std::vector<unsigned char> image = record.ToBytes();
        out.insert(out.end(), image.begin(), image.end());
    }
    /// Records one after another; offset 0 when there are none.
    template <class Record>
    void Records(const std::vector<Record>& records, std::uint32_t& offset, std::uint16_t& count) const {
        offset = records.empty() ? 0 : static_cast<std::uint32_t>(out.size());
        count = static_cast<std::uint16_t>(records.size());
        for (const auto& record : records) {
            const std::vector<unsigned char> image = record.ToBytes();
            out.insert(out.end(), image.begin(), image.end());
        }
    }
};

/// The reading side of a block's `Tail`: reads each list and record at the block's start plus its
/// stored offset (sizes checked against the blob before anything grows); the cursor ends where
/// the last read ended.
struct TailReader {
    CalibBlobReadAccess& access;
    std::uint64_t start;
    std::size_t fixedSize;

    /// Nothing is read for a zero offset or count.
    void List(std::vector<double>& values, std::uint32_t offset, std::uint16_t count) const {
        values = ReadF64List(access, start, offset, count);
    }
    void ListAfterFixedPart(std::vector<double>& values, std::uint32_t offset, std::uint16_t count,
                            ListStart from) const {
        const auto at = from == ListStart::kFixedPartEnd ? static_cast<std::uint32_t>(fixedSize) : offset;
        values = ReadF64List(access, start, at, count);
    }
    /// Always read, at its offset.
    template <class Record>
    void OneRecord(Record& record, std::uint32_t offset) const {
        access.SetPosition(start + offset);
        record = Record::Read(access);
    }
    /// Read one after another from the offset when the count is nonzero. Each record needs at least
    /// its fixed part, so a count the blob cannot hold fails on the first record it lacks, before
    /// the list grows past what was read.
    template <class Record>
    void Records(std::vector<Record>& records, std::uint32_t offset, std::uint16_t count) const {
        if (count == 0) {
            return;
        }
        access.SetPosition(start + offset);
        for (std::uint16_t i = 0; i < count; ++i) {
            records.push_back(Record::Read(access));
        }
    }
};

}  // namespace bytes

/// The byte image of a block: its fixed part, the fields of `Block::Layout`, followed by whatever
/// `Block::Tail` names (lists of doubles and records, in that order, each with the offset and
/// count fields of the fixed part that locate it). A block that is only its fixed part declares no
/// tail and takes the empty one below.
template <class Block>
struct FixedPartCodec {
    void EncodeFixed(unsigned char* out) const {
        Block::Layout(static_cast<const Block&>(*this), bytes::FieldWriter{out});
    }
    static Block DecodeFixed(const unsigned char* in) {
        Block block;
        Block::Layout(block, bytes::FieldReader{in});
        return block;
    }
    /// The fixed part with the tail's offsets and counts as the tail is written, then the tail.
    std::vector<unsigned char> ToBytes() const {
        std::vector<unsigned char> out(Block::kSize, 0);
        Block fixed = static_cast<const Block&>(*this);
        Block::Tail(fixed, bytes::TailWriter{out, Block::kSize});
        fixed.EncodeFixed(out.data());
        return out;
    }
    /// The block at the cursor, tail included; a short read raises the blob reader's error.
    static Block Read(CalibBlobReadAccess& access) {
        const std::uint64_t start = access.GetPosition();
        Block block = bytes::ReadFixedPart<Block>(access);
        Block::Tail(block, bytes::TailReader{access, start, Block::kSize});
        return block;
    }
    /// No tail.
    template <class Self, class Side>
    static void Tail(Self&, const Side&) {}
};

/// The linear block (type 4098): c0 at offset 0, c1 at offset 8. Stored files call it
/// _LINEAR_CAL_PARAM.
struct LINEARCalibrationBlock : FixedPartCodec<LINEARCalibrationBlock> {
    static constexpr std::size_t kSize = 16;

    double c0 = 0.0;
    double c1 = 0.0;

    template <class Self, class At>
    static void Layout(Self& b, const At& at) {
        at(0, b.c0);
        at(8, b.c1);
    }
};
static_assert(LINEARCalibrationBlock::kSize == 16, "type 4098 block size");

/// The FTMS block (type 257): calibration mode, alpha, beta, freq high, the flag of the mode
/// 1/3/5/6 constants, point count, FTMS raw mode, freq low and freq width at 0, 4, 12, 20, 28, 32,
/// 36, 40, 48. Stored files call it _FTMS_CAL_PARAM (a name C++ reserves).
struct FTMSCalibrationBlock : FixedPartCodec<FTMSCalibrationBlock> {
    static constexpr std::size_t kSize = 56;

    std::int32_t calibMode = 0;
    double alpha = 0.0;
    double beta = 0.0;
    double freqHigh = 0.0;
    std::int32_t flag = 0;
    std::int32_t size = 0;
    std::int32_t ftmsRawMode = 0;
    double freqLow = 0.0;
    double freqWidth = 0.0;

    template <class Self, class At>
    static void Layout(Self& b, const At& at) {
        at(0, b.calibMode);
        at(4, b.alpha);
        at(12, b.beta);
        at(20, b.freqHigh);
        at(28, b.flag);
        at(32, b.size);
        at(36, b.ftmsRawMode);
        at(40, b.freqLow);
        at(48, b.freqWidth);
    }
};
static_assert(FTMSCalibrationBlock::kSize == 56, "type 257 block size");

/// The ion-trap block (type 4097): c0, c1, c2, begin raw mass, measurements per raw mass at 0, 8, 16,
/// 24, 32. Stored files call it _ION_TRAP_CAL_PARAM (a name C++ reserves).
struct ION_TRAP_CAL_PARAM : FixedPartCodec<ION_TRAP_CAL_PARAM> {
    static constexpr std::size_t kSize = 40;

    double c0 = 0.0;
    double c1 = 0.0;
    double c2 = 0.0;
    double beginRawMass = 0.0;
    double measurementsPerRawMass = 0.0;

    template <class Self, class At>
    static void Layout(Self& b, const At& at) {
        at(0, b.c0);
        at(8, b.c1);
        at(16, b.c2);
        at(24, b.beginRawMass);
        at(32, b.measurementsPerRawMass);
    }
};
static_assert(ION_TRAP_CAL_PARAM::kSize == 40, "type 4097 block size");

/// The 4-byte measurement-mode key of the reference blocks. The MS/MS level comes before the scan
/// mode here, unlike in the mode-info object.
struct MeasurementModeKey : FixedPartCodec<MeasurementModeKey> {
    static constexpr std::size_t kSize = 4;
    std::uint8_t polarity = 0;
    std::uint8_t acquisitionMode = 0;
    std::uint8_t msmsLevel = 0;
    std::uint8_t scanMode = 0;

    template <class Self, class At>
    static void Layout(Self& b, const At& at) {
        at(0, b.polarity);
        at(1, b.acquisitionMode);
        at(2, b.msmsLevel);
        at(3, b.scanMode);
    }
};
static_assert(MeasurementModeKey::kSize == 4, "measurement-mode key size");

/// The TOF part (type 1, and the first 40 bytes of the TOF-based blocks): time delay, time base,
/// c0, c1, c2 at 0, 8, 16, 24, 32. Stored files call it _TOF_CAL_PARAM (a name C++ reserves).
struct TOF_CAL_PARAM : FixedPartCodec<TOF_CAL_PARAM> {
    static constexpr std::size_t kSize = 40;
    double timeDelay = 0.0;
    double timeBase = 0.0;
    double c0 = 0.0;
    double c1 = 0.0;
    double c2 = 0.0;

    template <class Self, class At>
    static void Layout(Self& b, const At& at) {
        at(0, b.timeDelay);
        at(8, b.timeBase);
        at(16, b.c0);
        at(24, b.c1);
        at(32, b.c2);
    }
};
static_assert(TOF_CAL_PARAM::kSize == 40, "type 1 block size");

/// Type 4: the TOF part, then the key at 40.
struct TOFCalibrationRefBlock : FixedPartCodec<TOFCalibrationRefBlock> {
    static constexpr std::size_t kSize = TOF_CAL_PARAM::kSize + MeasurementModeKey::kSize;
    TOF_CAL_PARAM tof;
    MeasurementModeKey key;

    template <class Self, class At>
    static void Layout(Self& b, const At& at) {
        at(0, b.tof);
        at(40, b.key);
    }
};
static_assert(TOFCalibrationRefBlock::kSize == 44, "type 4 block size");

/// Type 3 (stored files: _TOF_CAL_PARAM_CORR): the TOF part, the compensation mode code (i32) at
/// 40, the temperature at 44.
struct TOFCORRCalibrationBlock : FixedPartCodec<TOFCORRCalibrationBlock> {
    static constexpr std::size_t kSize = 52;
    TOF_CAL_PARAM tof;
    std::int32_t compensationModeCode = 0;
    double temperature = 0.0;

    template <class Self, class At>
    static void Layout(Self& b, const At& at) {
        at(0, b.tof);
        at(40, b.compensationModeCode);
        at(44, b.temperature);
    }
};
static_assert(TOFCORRCalibrationBlock::kSize == 52, "type 3 block size");

/// Type 2 (stored files: _TOF_CAL_PARAM_TEMP_REF): the TOF part, the mode code at 40, the key at
/// 44, temperature and correction factor at 48 and 56.
struct TOFCORRCalibrationRefBlock : FixedPartCodec<TOFCORRCalibrationRefBlock> {
    static constexpr std::size_t kSize = 64;
    TOF_CAL_PARAM tof;
    std::int32_t compensationModeCode = 0;
    MeasurementModeKey key;
    double temperature = 0.0;
    double correctionFactor = 0.0;

    template <class Self, class At>
    static void Layout(Self& b, const At& at) {
        at(0, b.tof);
        at(40, b.compensationModeCode);
        at(44, b.key);
        at(48, b.temperature);
        at(56, b.correctionFactor);
    }
};
static_assert(TOFCORRCalibrationRefBlock::kSize == 64, "type 2 block size");

/// Type 9 (_TOF2_CAL_PARAM, and the first 56 bytes of types 10 to 12): time delay, time base, c0 to
/// c4 at 0 to 48.
struct TOF2CalibrationBlock : FixedPartCodec<TOF2CalibrationBlock> {
    static constexpr std::size_t kSize = 56;
    double timeDelay = 0.0;
    double timeBase = 0.0;
    double c0 = 0.0;
    double c1 = 0.0;
    double c2 = 0.0;
    double c3 = 0.0;
    double c4 = 0.0;

    template <class Self, class At>
    static void Layout(Self& b, const At& at) {
        at(0, b.timeDelay);
        at(8, b.timeBase);
        at(16, b.c0);
        at(24, b.c1);
        at(32, b.c2);
        at(40, b.c3);
        at(48, b.c4);
    }
};
static_assert(TOF2CalibrationBlock::kSize == 56, "type 9 block size");

/// Type 11: the TOF2 part, then the key at 56.
struct TOF2CalibrationRefBlock : FixedPartCodec<TOF2CalibrationRefBlock> {
    static constexpr std::size_t kSize = TOF2CalibrationBlock::kSize + MeasurementModeKey::kSize;
    TOF2CalibrationBlock tof2;
    MeasurementModeKey key;

    template <class Self, class At>
    static void Layout(Self& b, const At& at) {
        at(0, b.tof2);
        at(56, b.key);
    }
};
static_assert(TOF2CalibrationRefBlock::kSize == 60, "type 11 block size");

/// The HPC block that follows a transformator's block when the blob header announces it: c0, c2,
/// minimum and maximum mass (f64) at 0, 8, 16, 24, the use flag (byte) at 32, the coefficient
/// count (u16) at 34 and the start of the coefficients, 40, (u32) at 36; the coefficients follow
/// the 40 fixed bytes. Readers take them from there whatever bytes 36 to 39 hold. The writer
/// keeps the list within the u16 count.
struct HPCCalibrationBlock : FixedPartCodec<HPCCalibrationBlock> {
    static constexpr std::size_t kSize = 40;
    double c0 = 0.0;
    double c2 = 0.0;
    double minMass = 0.0;
    double maxMass = 0.0;
    bool use = false;
    std::uint16_t coefficientCount = 0;
    std::uint32_t coefficientsOffset = 0;
    std::vector<double> coefficients;

    template <class Self, class At>
    static void Layout(Self& b, const At& at) {
        at(0, b.c0);
        at(8, b.c2);
        at(16, b.minMass);
        at(24, b.maxMass);
        at(32, b.use);
        at(34, b.coefficientCount);
        at(36, b.coefficientsOffset);
    }

    template <class Self, class Side>
    static void Tail(Self& b, const Side& side) {
        side.ListAfterFixedPart(b.coefficients, b.coefficientsOffset, b.coefficientCount,
                                bytes::ListStart::kFixedPartEnd);
    }
};
static_assert(HPCCalibrationBlock::kSize == 40, "HPC block size");

/// Type 10: the TOF2 part, the compensation mode itself (i32) at 56, the temperature list's offset
/// (u32) at 60 and count (u16) at 64; the temperatures follow the 68 fixed bytes. The writer keeps
/// the list within the u16 count.
struct Tof2TempCorrCalibrationBlock : FixedPartCodec<Tof2TempCorrCalibrationBlock> {
    static constexpr std::size_t kSize = 68;
    TOF2CalibrationBlock tof2;
    std::int32_t compensationMode = 0;
    std::uint32_t temperaturesOffset = 0;
    std::uint16_t temperatureCount = 0;
    std::vector<double> temperatures;

    template <class Self, class At>
    static void Layout(Self& b, const At& at) {
        at(0, b.tof2);
        at(56, b.compensationMode);
        at(60, b.temperaturesOffset);
        at(64, b.temperatureCount);
    }

    template <class Self, class Side>
    static void Tail(Self& b, const Side& side) {
        side.List(b.temperatures, b.temperaturesOffset, b.temperatureCount);
    }
};
static_assert(Tof2TempCorrCalibrationBlock::kSize == 68, "type 10 block size");

/// Type 12: the TOF2 part, the key at 56, the mode code (i32) at 64, the offsets (u32) of the
/// temperature and correction-factor lists at 68 and 72, their counts (u16) at 76 and 78; the lists
/// follow the 80 fixed bytes in this order.
struct Tof2TempCorrCalibrationRefBlock : FixedPartCodec<Tof2TempCorrCalibrationRefBlock> {
    static constexpr std::size_t kSize = 80;
    TOF2CalibrationBlock tof2;
    MeasurementModeKey key;
    std::int32_t compensationModeCode = 0;
    std::uint32_t temperaturesOffset = 0;
    std::uint32_t correctionFactorsOffset = 0;
    std::uint16_t temperatureCount = 0;
    std::uint16_t correctionFactorCount = 0;
    std::vector<double> temperatures;
    std::vector<double> correctionFactors;

    template <class Self, class At>
    static void Layout(Self& b, const At& at) {
        at(0, b.tof2);
        at(56, b.key);
        at(64, b.compensationModeCode);
        at(68, b.temperaturesOffset);
        at(72, b.correctionFactorsOffset);
        at(76, b.temperatureCount);
        at(78, b.correctionFactorCount);
    }

    template <class Self, class Side>
    static void Tail(Self& b, const Side& side) {
        side.List(b.temperatures, b.temperaturesOffset, b.temperatureCount);
        side.List(b.correctionFactors, b.correctionFactorsOffset, b.correctionFactorCount);
    }
};
static_assert(Tof2TempCorrCalibrationRefBlock::kSize == 80, "type 12 block size");

/// Type 6: the TOF part, URefFull, USegment, parent mass and calibration mass (f64) at 40 to 64,
/// minArg, maxArg and the PSD mode (i32) at 72, 76 and 80, the offsets (u32) of the first list, the
/// SPC and the OCP lists at 84, 88 and 92 and their counts (u16) at 96, 98 and 100; the lists
/// follow the 104 fixed bytes in this order. The writer keeps each list within the u16 count.
struct PSDCalibrationBlock : FixedPartCodec<PSDCalibrationBlock> {
    static constexpr std::size_t kSize = 104;
    TOF_CAL_PARAM tof;
    double uRefFull = 0.0;
    double uSegment = 0.0;
    double parentMass = 0.0;
    double calibrationMass = 0.0;
    std::int32_t minArg = 0;
    std::int32_t maxArg = 0;
    std::int32_t psdMode = 0;
    std::uint32_t firstListOffset = 0;
    std::uint32_t spcCoefficientsOffset = 0;
    std::uint32_t ocpCoefficientsOffset = 0;
    std::uint16_t firstListCount = 0;
    std::uint16_t spcCoefficientCount = 0;
    std::uint16_t ocpCoefficientCount = 0;
    std::vector<double> firstList;
    std::vector<double> spcCoefficients;
    std::vector<double> ocpCoefficients;

    template <class Self, class At>
    static void Layout(Self& b, const At& at) {
        at(0, b.tof);
        at(40, b.uRefFull);
        at(48, b.uSegment);
        at(56, b.parentMass);
        at(64, b.calibrationMass);
        at(72, b.minArg);
        at(76, b.maxArg);
        at(80, b.psdMode);
        at(84, b.firstListOffset);
        at(88, b.spcCoefficientsOffset);
        at(92, b.ocpCoefficientsOffset);
        at(96, b.firstListCount);
        at(98, b.spcCoefficientCount);
        at(100, b.ocpCoefficientCount);
    }

    template <class Self, class Side>
    static void Tail(Self& b, const Side& side) {
        side.List(b.firstList, b.firstListOffset, b.firstListCount);
        side.List(b.spcCoefficients, b.spcCoefficientsOffset, b.spcCoefficientCount);
        side.List(b.ocpCoefficients, b.ocpCoefficientsOffset, b.ocpCoefficientCount);
    }
};
static_assert(PSDCalibrationBlock::kSize == 104, "type 6 block size");

/// Type 7: the TOF part of the underlying TOF calibration, then calibration parent mass, the
/// calibration time range (lower, upper), parent mass, Vorm time and correction time (f64 at 40 to
/// 80), the index range (i32 at 88 and 92), the ignore flag (byte at 96), the offset of the Vorm
/// coefficients (u32 at 98, unaligned: written as 104, where they start) and their count (u16 at
/// 102); the coefficients follow the 104 fixed bytes. The writer keeps the list within the u16
/// count.
struct VORMCalibrationBlock : FixedPartCodec<VORMCalibrationBlock> {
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
    std::uint32_t vormCoefficientsOffset = 0;
    std::uint16_t vormCoefficientCount = 0;
    std::vector<double> vormCoefficients;

    template <class Self, class At>
    static void Layout(Self& b, const At& at) {
        at(0, b.tof);
        at(40, b.calibrationParentMass);
        at(48, b.calibTimeRangeMin);
        at(56, b.calibTimeRangeMax);
        at(64, b.parentMass);
        at(72, b.vormTime);
        at(80, b.correctionTime);
        at(88, b.indexRangeMin);
        at(92, b.indexRangeMax);
        at(96, b.ignoreIndexBounds);
        at(98, b.vormCoefficientsOffset);
        at(102, b.vormCoefficientCount);
    }

    template <class Self, class Side>
    static void Tail(Self& b, const Side& side) {
        side.ListAfterFixedPart(b.vormCoefficients, b.vormCoefficientsOffset, b.vormCoefficientCount,
                                bytes::ListStart::kStoredOffset);
    }
};
static_assert(VORMCalibrationBlock::kSize == 104, "type 7 block size");

/// One polynomial record of a Vorm2 block: parent mass, argument range (f64 at 0, 8, 16), the
/// coefficient count (u16 at 26) and the offset of the coefficients from the record's start (u32 at
/// 28, written as 32); the coefficients follow the 32 fixed bytes.
struct VORM2PolynomialBlock : FixedPartCodec<VORM2PolynomialBlock> {
    static constexpr std::size_t kSize = 32;
    double parentMass = 0.0;
    double argRangeMin = 0.0;
    double argRangeMax = 0.0;
    std::uint16_t coefficientCount = 0;
    std::uint32_t coefficientsOffset = 0;
    std::vector<double> coefficients;

    template <class Self, class At>
    static void Layout(Self& b, const At& at) {
        at(0, b.parentMass);
        at(8, b.argRangeMin);
        at(16, b.argRangeMax);
        at(26, b.coefficientCount);
        at(28, b.coefficientsOffset);
    }

    std::size_t ByteSize() const { return kSize + 8 * coefficients.size(); }

    /// The coefficients at the record's start plus its offset.
    template <class Self, class Side>
    static void Tail(Self& b, const Side& side) {
        side.ListAfterFixedPart(b.coefficients, b.coefficientsOffset, b.coefficientCount,
                                bytes::ListStart::kStoredOffset);
    }
};
static_assert(VORM2PolynomialBlock::kSize == 32, "Vorm2 polynomial record size");

/// Type 8: the TOF part of the underlying TOF calibration, measured parent mass, Vorm time and
/// correction time (f64 at 40, 48, 56), interpolation mode, calibration mode and index range (i32 at
/// 64 to 76), the ignore flag (byte at 80), the counts of prototype records and VC0 values (u16 at
/// 84 and 86) and the offsets of the global record (u32 at 88, written as 100), of the first
/// prototype record and of the VC0 values (u32 at 92 and 96, 0 when there are none). The records
/// and the values follow the 100 fixed bytes in that order. The writer keeps the lists within the
/// u16 counts.
struct VORM2CalibrationBlock : FixedPartCodec<VORM2CalibrationBlock> {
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
    std::uint16_t parentPolynomialCount = 0;
    std::uint16_t vc0CoefficientCount = 0;
    std::uint32_t globalPolynomialOffset = 0;
    std::uint32_t parentPolynomialsOffset = 0;
    std::uint32_t vc0CoefficientsOffset = 0;
    VORM2PolynomialBlock globalPolynomial;
    std::vector<VORM2PolynomialBlock> parentPolynomials;
    std::vector<double> vc0Coefficients;

    template <class Self, class At>
    static void Layout(Self& b, const At& at) {
        at(0, b.tof);
        at(40, b.measuredParentMass);
        at(48, b.vormTime);
        at(56, b.correctionTime);
        at(64, b.interpolationMode);
        at(68, b.calibMode);
        at(72, b.indexRangeMin);
        at(76, b.indexRangeMax);
        at(80, b.ignoreIndexBounds);
        at(84, b.parentPolynomialCount);
        at(86, b.vc0CoefficientCount);
        at(88, b.globalPolynomialOffset);
        at(92, b.parentPolynomialsOffset);
        at(96, b.vc0CoefficientsOffset);
    }

    /// The global record (always), the prototype records (offset 0 when there are none), then the
    /// VC0 values.
    template <class Self, class Side>
    static void Tail(Self& b, const Side& side) {
        side.OneRecord(b.globalPolynomial, b.globalPolynomialOffset);
        side.Records(b.parentPolynomials, b.parentPolynomialsOffset, b.parentPolynomialCount);
        side.List(b.vc0Coefficients, b.vc0CoefficientsOffset, b.vc0CoefficientCount);
    }
};
static_assert(VORM2CalibrationBlock::kSize == 100, "type 8 block size");

}  // namespace CALIBRATION
}  // namespace nrxlegacy
}  // namespace qorv
