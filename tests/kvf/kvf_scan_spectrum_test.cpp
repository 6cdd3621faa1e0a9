/*
 * Checks how scan records are read, converted, written and repaired, by comparing
 * CScanSpectrumImpl with records built byte by byte. ScanHead lays down the 44-byte fixed part and
 * ScanRecord adds plain values; a test puts the bytes in a file, loads them and asks for
 * intensities, indices, masses or the damage noted. Writing goes the other way: the setters fill a
 * scan, and its output must equal the hand-built bytes. Packed records need a compressor, both to
 * be written and to be read. The last tests let size, count and element type contradict each other
 * and look at which of them is believed.
 */
#include "backends/kvf/container/kvf_scan_spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"
#include "tests/kvf/kvf_spectrum_test_support.h"
#include "tests/support/byte_builder.h"
#include "tests/support/content_errors.h"
#include "tests/support/truncated_prefix.h"

namespace {

using namespace QORV::OMRA;
using namespace QORV::OMRA::KVF;
using CONTAINER::CFileAccessLOWSTDIO;
using lumivane::test::ByteBuilder;
using lumivane::test::ForEachTruncatedPrefix;
using lumivane::test::kNoOffset;
using lumivane::test::MakeLinearTransformator;
using lumivane::test::RecordFiles;
using lumivane::test::Thrown;
using lumivane::test::ThrowsContentError;
using lumivane::test::ToHex;
using lumivane::test::WrittenBytes;
using lumivane::test::ZlibCompressorFolder;

// Defined for the integer conversions, where NaN needs a rule of its own.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The 44-byte fixed part: spectrum 3, scan 2, raw count 7, further value -1.
ByteBuilder ScanHead(uint32_t size, uint8_t type, uint8_t elementSize, uint8_t packedType, uint32_t count,
                     float low = -1.0f, float high = -1.0f) {
    ByteBuilder bytes;
    // Offsets the tests rely on: size 0, identifier 4, the constant 44 at 8, spectrum 12, scan 16.
    // In the next line come type 20, element size 21, packed type 22, count 24, raw count 28, and
    // the three floats at 32, 36 and 40.
    bytes.U32(size).U32(0xBFA01001).U32(44).U32(3).U32(2);
    bytes.U8(type).U8(elementSize).U8(packedType).U8(0).U32(count).I32(7).F32(low).F32(high).F32(-1.0f);
    return bytes;
}

// Gives the type byte a record stores for T. Whatever is not listed falls through to 10, which is
// right for double, so another element type needs a line of its own.
template <class T>
uint8_t TypeOf() {
    if (std::is_same_v<T, int32_t>) return 5;
    if (std::is_same_v<T, uint32_t>) return 6;
    if (std::is_same_v<T, int64_t>) return 7;
    if (std::is_same_v<T, float>) return 9;
    return 10;
}

// An uncompressed record of the values' type.
template <class T>
std::vector<uint8_t> ScanRecord(const std::vector<T>& values, float low = -1.0f, float high = -1.0f) {
    const auto count = static_cast<uint32_t>(values.size());
    // The size covers fixed part and payload, so three floats give 44 + 12 = 56. The 255 says that
    // nothing is packed.
    ByteBuilder bytes = ScanHead(44 + count * sizeof(T), TypeOf<T>(), sizeof(T), 255, count, low, high);
    bytes.Bytes(values.data(), values.size() * sizeof(T));
    return bytes.Take();
}

class ScanSpectrumTest : public ::testing::Test {
protected:
    // The file object ends with this call, so whatever a test asks of the scan afterwards has to
    // come from what Load kept in memory.
    void Load(CScanSpectrumImpl& scan, const std::vector<uint8_t>& bytes, ICompressor* compressor = nullptr) {
        CFileAccessLOWSTDIO file;
        m_files.Open(bytes, file);
        scan.Load(file, compressor);
    }

    RecordFiles m_files;
};

// The requested type T picks the overload of GetIntensities; the type in the record does not
// matter to the caller.
template <class T>
std::vector<T> Intensities(const CScanSpectrumImpl& scan) {
    std::vector<T> values;
    scan.GetIntensities(values);
    return values;
}

TEST_F(ScanSpectrumTest, ConvertsEveryStoredTypeToEveryRequestedType) {
    struct Case {
        const char* name;
        std::vector<uint8_t> record;
        // The scan itself answers -1 for the signed integer types, which have no element type to
        // report, and does not throw.
        int32_t dataType;
        std::vector<double> asDouble;
        std::vector<float> asFloat;
        std::vector<uint32_t> asU32;
        std::vector<int32_t> asI32;
    };
    constexpr uint32_t kU32Max = std::numeric_limits<uint32_t>::max();
    constexpr int32_t kI32Max = std::numeric_limits<int32_t>::max();
    constexpr int32_t kI32Min = std::numeric_limits<int32_t>::min();
    // Reals are cut towards zero and held at the ends of the target range. Integers instead keep
    // their low 32 bits: 0x100000005 becomes 5, -1 becomes 4294967295, and 4000000000 read as
    // signed is 4000000000 - 4294967296 = -294967296. The odd values show rounding: 2^53 + 1 has
    // no double and gives 9007199254740992, 2^24 + 1 has no float and gives 16777216.
    const Case cases[] = {
        {"Real32",
         ScanRecord<float>({2.9f, -2.9f, 1e20f, -1e20f}),
         16,
         {2.9000000953674316, -2.9000000953674316, static_cast<double>(1e20f), static_cast<double>(-1e20f)},
         {2.9f, -2.9f, 1e20f, -1e20f},
         {2, 0, kU32Max, 0},
         {2, -2, kI32Max, kI32Min}},
        {"UInt32",
         ScanRecord<uint32_t>({4000000000u, 1}),
         1,
         {4.0e9, 1.0},
         {4.0e9f, 1.0f},
         {4000000000u, 1},
         {-294967296, 1}},
        {"Int64",
         ScanRecord<int64_t>({0x100000005LL, -1, (1LL << 53) + 1}),
         -1,
         {4294967301.0, -1.0, 9007199254740992.0},
         {4294967301.0f, -1.0f, 9007199254740992.0f},
         {5, kU32Max, 1},
         {5, -1, 1}},
        {"Int32",
         ScanRecord<int32_t>({-1, 16777217}),
         -1,
         {-1.0, 16777217.0},
         {-1.0f, 16777216.0f},
         {kU32Max, 16777217u},
         {-1, 16777217}},
        {"Real64",
         ScanRecord<double>({2.5, -1.0e20, 1.0e20, 4294967295.9, -0.9}),
         256,
         {2.5, -1.0e20, 1.0e20, 4294967295.9, -0.9},
         {2.5f, -1.0e20f, 1.0e20f, 4294967296.0f, -0.9f},
         {2, 0, kU32Max, kU32Max, 0},
         {2, kI32Min, kI32Max, kI32Max, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScanSpectrumImpl scan;
        Load(scan, c.record);
        EXPECT_EQ(scan.GetDataType(), c.dataType);
        EXPECT_EQ(Intensities<double>(scan), c.asDouble);
        EXPECT_EQ(Intensities<float>(scan), c.asFloat);
        EXPECT_EQ(Intensities<uint32_t>(scan), c.asU32);
        EXPECT_EQ(Intensities<int32_t>(scan), c.asI32);
        int32_t rawCount = 0;
        // The raw count is a field of its own: it stays 7 whatever number of points the record
        // has.
        scan.GetRawCount(rawCount);
        EXPECT_EQ(rawCount, 7);
        EXPECT_EQ(scan.GetFixedPart().spectrumNumber, 3u);
        EXPECT_EQ(scan.GetFixedPart().scanNumber, 2u);
    }
}

// Converting NaN to an integer with a plain cast is undefined in C++, so the conversion has to
// treat it apart from the values that saturate. Both real widths are covered.
TEST_F(ScanSpectrumTest, NanGivesZeroAsInteger) {
    for (const auto& record : {ScanRecord<float>({kNaN}), ScanRecord<double>({std::nan("")})}) {
        CScanSpectrumImpl scan;
        Load(scan, record);
        EXPECT_EQ(Intensities<uint32_t>(scan), std::vector<uint32_t>{0});
        EXPECT_EQ(Intensities<int32_t>(scan), std::vector<int32_t>{0});
    }
}

TEST_F(ScanSpectrumTest, IndicesAndIntensityRange) {
    struct Case {
        // An end of -1 counts as unset.
        float low, high;
        std::vector<float> values;
        float expectedLow, expectedHigh;
    };
    // One unset end is enough to have both computed: with -1 and 10 stored, the values 3, 8 and 1
    // give 1 to 8 and the stored 10 is dropped. With both ends stored the values are not
    // consulted, so 2 to 10 stays although 1 lies below it.
    const Case cases[] = {
        {-1.0f, 10.0f, {3.0f, 8.0f, 1.0f}, 1.0f, 8.0f},  // either end unset: computed
        {2.0f, -1.0f, {3.0f, 8.0f, 1.0f}, 1.0f, 8.0f},
        {2.0f, 10.0f, {3.0f, 8.0f, 1.0f}, 2.0f, 10.0f},  // both stored: kept
        {-1.0f, 10.0f, {}, -1.0f, 10.0f},                // no intensities: stored values
    };
    for (const Case& c : cases) {
        CScanSpectrumImpl scan;
        Load(scan, ScanRecord(c.values, c.low, c.high));
        float low = 0.0f;
        float high = 0.0f;
        scan.GetIntensityRange(low, high);
        EXPECT_EQ(low, c.expectedLow);
        EXPECT_EQ(high, c.expectedHigh);
        // The leftover 9.0 would show if the output were not cleared, above all in the row without
        // values, where the list must come back empty.
        std::vector<double> indices = {9.0};
        scan.GetIndices(indices);
        EXPECT_EQ(indices.size(), c.values.size());
        for (std::size_t i = 0; i < indices.size(); ++i) EXPECT_EQ(indices[i], static_cast<double>(i));
    }
}

TEST_F(ScanSpectrumTest, MassesAndRawValuesComeFromTheCalibration) {
    const auto linear = MakeLinearTransformator();
    CScanSpectrumImpl scan(linear);
    // The values do not matter here; masses and raw values depend on the point's index and the
    // calibration.
    Load(scan, ScanRecord(std::vector<uint32_t>(200, 1)));
    std::vector<double> masses;
    scan.GetMasses(masses);
    ASSERT_EQ(masses.size(), 200u);
    EXPECT_EQ(masses[10], 105.0);
    // The range form gives bit for bit what the list of indices 0 ... n - 1 gives.
    std::vector<int> indices(200);
    for (int i = 0; i < 200; ++i) indices[static_cast<std::size_t>(i)] = i;
    std::vector<double> fromList;
    linear->IndexToMass(indices, fromList);
    ASSERT_EQ(fromList.size(), masses.size());
    // Comparing memory is stricter than ==, which takes 0.0 and -0.0 as equal. The size check
    // before it must stop the test, or this would read past the shorter list.
    EXPECT_EQ(std::memcmp(fromList.data(), masses.data(), masses.size() * sizeof(double)), 0);

    std::vector<double> raws;
    scan.GetRawValues(raws);
    ASSERT_EQ(raws.size(), 200u);
    EXPECT_EQ(raws[10], 10.0);

    CScanSpectrumImpl empty(linear);
    Load(empty, ScanRecord(std::vector<float>{}));
    // No points is not an error when there is a calibration: the output is emptied and nothing is
    // thrown.
    masses = {1.0};
    empty.GetMasses(masses);
    EXPECT_TRUE(masses.empty());
}

TEST_F(ScanSpectrumTest, WithoutCalibrationMassesAndRawValuesFailWithAnEmptyOutput) {
    CScanSpectrumImpl scan;
    Load(scan, ScanRecord<float>({1.0f, 2.0f}));
    // Both getters share the rule, so one loop runs them with the same expectations.
    for (const bool raw : {false, true}) {
        std::vector<double> output = {1.0, 2.0};
        const auto e = Thrown<COMRACalibrationException>(
            [&] { raw ? scan.GetRawValues(output) : scan.GetMasses(output); });
        EXPECT_EQ(e.GetErrorCode(), OmraError::NoValidCalibrator);
        EXPECT_STREQ(e.what(), "no valid calibrator");
        EXPECT_EQ(e.GetCalibrationType(), 5);
        // The output is cleared although the call throws, so a caller that catches the exception
        // does not go on with old numbers.
        EXPECT_TRUE(output.empty());
    }
}

TEST_F(ScanSpectrumTest, CompressedRecordDecompressesThroughThePlugin) {
    ZlibCompressorFolder plugins;
    const auto compressor = plugins.Compressor();
    ASSERT_TRUE(compressor);
    const std::vector<float> values = {1.5f, 2.5f, 1e6f, 0.0f, 3.25f};
    const uint8_t* packed = nullptr;
    uint32_t packedCount = 0;
    ASSERT_TRUE(
        compressor->Compress(values.data(), static_cast<uint32_t>(values.size()), packed, packedCount));
    // Copied out at once, so the records built below do not depend on the pointer the compressor
    // handed back.
    const std::vector<uint8_t> bytes(packed, packed + packedCount);
    const auto record = [&](uint8_t packedType) {
        // In a packed record the type and element size describe bytes (2 and 1) and the count is
        // the number of packed bytes. The type of the values themselves is in the packed type.
        return ScanHead(44 + packedCount, 2, 1, packedType, packedCount).Bytes(bytes).Take();
    };

    CScanSpectrumImpl scan;
    Load(scan, record(9), compressor.get());
    EXPECT_EQ(Intensities<float>(scan), values);
    EXPECT_EQ(scan.GetDataType(), 16);
    // After loading, the fixed part describes the unpacked values: 5 points of type 9 with 4
    // bytes, no longer the packed bytes that the file states.
    EXPECT_EQ(scan.GetFixedPart().count, values.size());
    EXPECT_EQ(scan.GetFixedPart().elementType, 9);
    EXPECT_EQ(scan.GetFixedPart().elementSize, 4);

    // Without a compressor, or with one that does not know byte 22, the bytes have no type.
    struct Case {
        uint8_t packedType;
        ICompressor* compressor;
    };
    // The first case names a proper type but has nothing to unpack with; the second has a
    // compressor but a packed type it does not know. Both end in the same error, raised while
    // loading and not when the values are asked for.
    for (const Case& c : {Case{9, nullptr}, Case{3, compressor.get()}}) {
        CScanSpectrumImpl other;
        const auto e =
            Thrown<COMRAContentException>([&] { Load(other, record(c.packedType), c.compressor); });
        EXPECT_EQ(e.GetErrorCode(), OmraError::UnknownScanDataType);
        EXPECT_STREQ(e.what(), "reading scan: unknown data type for intensities");
    }
}

TEST_F(ScanSpectrumTest, CompressedDataWrittenAndReadBack) {
    ZlibCompressorFolder plugins;
    const auto compressor = plugins.Compressor();
    const std::vector<double> values = {0.5, 1e300, -7.0};
    const uint8_t* packed = nullptr;
    uint32_t packedCount = 0;
    ASSERT_TRUE(compressor->Compress(values.data(), 3, packed, packedCount));
    const std::vector<uint8_t> bytes(packed, packed + packedCount);

    CScanSpectrumImpl writer;
    // These numbers repeat the 3, 2 and 7 that ScanHead writes, otherwise the byte comparison
    // below could not succeed.
    writer.SetNumbers(3, 2);
    writer.SetRawCount(7);
    // The bytes are stored as given; the element type passed along ends up as packed type 10,
    // which the reader needs to get doubles back.
    writer.SetCompressedIntensityData(bytes, DataElementType::Real64, plugins.Registry());
    const auto written = WrittenBytes(m_files, [&](CFileAccessLOWSTDIO& file) { writer.Write(file); });
    // The intensity range and the further value were not set, so the expected -1 for these three
    // also checks the defaults of a new scan.
    EXPECT_EQ(ToHex(written), ToHex(ScanHead(44 + packedCount, 2, 1, 10, packedCount).Bytes(bytes).Get()));
    CScanSpectrumImpl reader;
    Load(reader, written, compressor.get());
    EXPECT_EQ(Intensities<double>(reader), values);
}

TEST_F(ScanSpectrumTest, CompressedDataNeedsAStandardCompressor) {
    // The argument false gives a folder without the standard compressor.
    ZlibCompressorFolder plugins(false);
    CScanSpectrumImpl scan;
    const auto e = Thrown<COMRACompressionException>([&] {
        scan.SetCompressedIntensityData({1, 2, 3}, DataElementType::Real32, plugins.Registry());
    });
    EXPECT_EQ(e.GetErrorCode(), OmraError::StandardCompressorMissing);
    EXPECT_STREQ(
        e.what(),
        "CScanSpectrumImpl::SetCompressedIntensityData (compressor: 00000000-0000-0000-0000-000000000000)");
    // The call failed before it changed the record: no element type is set, so no half-described
    // payload is left behind.
    EXPECT_EQ(scan.GetFixedPart().elementType, kScanNoType);
}

TEST_F(ScanSpectrumTest, WrittenRecordEqualsItsLayoutAndReadsBack) {
    const std::vector<double> doubles = {1.25, -2.0};
    const std::vector<float> floats = {1.25f, -2.0f};
    const std::vector<uint32_t> u32s = {1, 4000000000u};
    const std::vector<int32_t> i32s = {-1, 5};
    // The pointer pair and the vector must give identical files. With pointers the caller's values
    // have to live until Write is done, which the four vectors above do.
    for (const bool byReference : {false, true}) {
        SCOPED_TRACE(byReference ? "by reference" : "by copy");
        // One scan serves all four types in turn, so a setter must fully replace type, element
        // size and count of the payload before it.
        CScanSpectrumImpl scan;
        scan.SetNumbers(3, 2);
        scan.SetRawCount(7);
        const auto write = [&](auto& values, const std::vector<uint8_t>& expected) {
            if (byReference)
                scan.SetIntensities(values.data(), values.data() + values.size());
            else
                scan.SetIntensities(values);
            // The size is asked for before writing, so it has to follow from the values set and
            // not from a finished write.
            EXPECT_EQ(scan.GetRecordSize(), expected.size());
            const auto written = WrittenBytes(m_files, [&](CFileAccessLOWSTDIO& file) { scan.Write(file); });
            EXPECT_EQ(ToHex(written), ToHex(expected));
            return written;
        };
        write(doubles, ScanRecord(doubles));
        write(floats, ScanRecord(floats));
        write(i32s, ScanRecord(i32s));
        const auto written = write(u32s, ScanRecord(u32s));
        CScanSpectrumImpl reader;
        Load(reader, written);
        EXPECT_EQ(Intensities<uint32_t>(reader), u32s);
    }

    // A null pointer gives no elements; a new record names no payload.
    CScanSpectrumImpl scan;
    // The null pair still sets the type float with zero points, so the size is known: the fixed
    // part alone. After Reset there is no type, and asking for the size throws.
    scan.SetIntensities(static_cast<const float*>(nullptr), nullptr);
    EXPECT_EQ(scan.GetRecordSize(), 44u);
    scan.Reset();
    const auto e = Thrown<COMRAContentException>([&] { (void)scan.GetRecordSize(); });
    EXPECT_EQ(e.GetErrorCode(), OmraError::UnknownScanDataType);
    EXPECT_STREQ(e.what(), "ScanSpectrumBlock::size");
}

TEST_F(ScanSpectrumTest, ResetGivesANewRecord) {
    CScanSpectrumImpl scan(MakeLinearTransformator());
    // Payload, range, further value and raw count are all moved off their defaults first, so a
    // field that Reset forgot would differ in the comparison below.
    scan.SetIntensities(std::vector<float>{1.0f});
    scan.SetIntensityRange(1.0f, 2.0f);
    scan.SetFurtherValue(3.0f);
    scan.SetRawCount(4);
    scan.Reset();
    const KvfScanRecordHead& head = scan.GetFixedPart();
    // The bytes expected of a reset head: the patches set the numbers at 12 and 16, the constant
    // at 8 and the raw count at 28 to zero. Both types are 255 and the three floats stay -1.
    EXPECT_EQ(ToHex(reinterpret_cast<const uint8_t*>(&head), sizeof head), ToHex(ScanHead(0, 255, 0, 255, 0)
                                                                                     .PatchU32(12, 0)
                                                                                     .PatchU32(16, 0)
                                                                                     .PatchU32(8, 0)
                                                                                     .PatchU32(28, 0)
                                                                                     .Get()));
    // Reset drops the calibration as well, so a scan that is reused needs a new one before masses
    // can be asked for.
    EXPECT_FALSE(scan.GetTransformator());
    const auto e = Thrown<COMRAContentException>([&] { (void)Intensities<double>(scan); });
    EXPECT_STREQ(e.what(), "unknown scan data type");
}

TEST_F(ScanSpectrumTest, DamagedRecordsFailWithReadingIncomplete) {
    // The record lies at 0 in its file; its payload starts behind the 44-byte fixed part.
    constexpr uint64_t kPayload = 44;
    const std::vector<uint8_t> whole = ScanRecord<float>({1.0f, 2.0f, 3.0f});
    // A cut record fails on its fixed part or its declared size, both read at 0.
    ForEachTruncatedPrefix(whole, [&](const std::vector<uint8_t>& prefix) {
        // A new scan for each prefix, so nothing left from a failed load can influence the next.
        CScanSpectrumImpl scan;
        EXPECT_THAT([&] { Load(scan, prefix); }, ThrowsContentError(OmraError::ReadingIncomplete, 0))
            << prefix.size();
    });
    auto wrongType = ScanRecord<float>({1.0f});
    wrongType[4] = 0x02;  // a line record's identifier
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t code;
        uint64_t offset;  // where the failing read starts; kNoOffset for a wrong type
    };
    const std::vector<uint8_t> three = ByteBuilder().F32(1).F32(2).F32(3).Take();
    // The first row declares 40 bytes, less than the 44 of the fixed part, though the file holds
    // more. In the second, size and count agree on 60 bytes, but the file ends at 56, so neither
    // end can be confirmed and the load is refused.
    const Case cases[] = {
        {"size below the fixed part", ScanHead(40, 9, 4, 255, 0).Fill(3).Take(), OmraError::ReadingIncomplete,
         0},
        {"size and count past the file", ScanHead(44 + 16, 9, 4, 255, 4).Bytes(three).Take(),
         OmraError::ReadingIncomplete, 0},
        {"wrong type", wrongType, OmraError::WrongResourceType, kNoOffset},
    };
    for (const Case& c : cases) {
        CScanSpectrumImpl scan;
        EXPECT_THAT([&] { Load(scan, c.bytes); }, ThrowsContentError(c.code, c.offset)) << c.name;
    }

    ZlibCompressorFolder plugins;
    const auto compressor = plugins.Compressor();
    CScanSpectrumImpl scan;
    EXPECT_THAT(
        [&] {
            // Size 47 leaves 3 packed bytes while the count claims 1000. The fixed part is intact
            // and the file holds the declared size, so the failure is placed at the payload, 44,
            // and not at 0.
            Load(scan, ScanHead(44 + 3, 2, 1, 9, 1000).Bytes({1, 2, 3}).Take(), compressor.get());
        },
        ThrowsContentError(OmraError::ReadingIncomplete, kPayload))
        << "compressed bytes beyond the record";
}

// A point count and a size that disagree: the one whose end is where the record that follows
// begins (or the file ends) holds; where neither alone does, no byte past the record is read.
TEST_F(ScanSpectrumTest, CountAndSizeThatDisagreeAreSettledByTheRecordThatFollows) {
    // Eight bytes are enough to be recognised as a following record. Where this head stands
    // decides which of the two words is believed.
    const std::vector<uint8_t> next = ByteBuilder().U32(8).U32(0xBFA01002).Take();  // a record head
    // Size, count and the points really written are given separately so that they can contradict
    // each other. The points run 1, 2, 3, which shows later where reading began and stopped.
    const auto record = [](uint32_t size, uint32_t count, std::size_t points) {
        ByteBuilder bytes = ScanHead(size, 9, 4, 255, count);
        for (std::size_t i = 0; i < points; ++i) bytes.F32(static_cast<float>(i + 1));
        return bytes;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::size_t points;  // read
        const char* told;    // the damage's text, "" for none
    };
    // In the first row the count ends at 44 + 4 * 4 = 60 (0x3c), where the next head stands, while
    // the size says 1084 (0x43c); the filling keeps that size inside the file. Rows ending in
    // three loose bytes have neither a head nor the file's end to go by: a count within the size
    // is then read, a larger one is not. Count 0xFFFFFFFF times 4 exceeds 32 bits, so its end has
    // to be computed in a wider type.
    const Case cases[] = {
        {"size raised: the count ends at the next record",
         record(44 + 4 * 4 + 0x400, 4, 4).Bytes(next).Fill(0x400).Take(), 4,
         "its size 0x43c contradicts its point count 4, whose 0x3c bytes end where the record that follows "
         "begins; the 4 points are read"},
        {"size lowered: the count ends at the next record", record(44 + 2 * 4, 4, 4).Bytes(next).Take(), 4,
         "its size 0x34 contradicts its point count 4, whose 0x3c bytes end where the record that follows "
         "begins; the 4 points are read"},
        {"size raised: the count ends at the file's end", record(44 + 8 * 4, 4, 4).Take(), 4,
         "its size 0x4c contradicts its point count 4, whose 0x3c bytes end at the file's end; the 4 points "
         "are read"},
        {"count lowered: the size ends at the next record", record(44 + 4 * 4, 2, 4).Bytes(next).Take(), 4,
         "its point count 2 contradicts its size 0x3c, which holds 4 points; the 4 points its size holds are "
         "read"},
        {"count raised: the size ends at the next record",
         record(44 + 4 * 4, 6, 4).Bytes(next).Fill(8).Take(), 4,
         "its point count 6 contradicts its size 0x3c, which holds 4 points; the 4 points its size holds are "
         "read"},
        {"neither: a count inside the size", record(44 + 4 * 4, 2, 4).Fill(3).Take(), 2,
         "its point count 2 contradicts its size 0x3c, which holds 4 points, and no record follows the end "
         "of "
         "either alone; the 2 points its count gives are read"},
        {"neither: a count past the size", record(44 + 2 * 4, 4, 4).Fill(3).Take(), 0,
         "its point count 4 contradicts its size 0x34, which holds 2 points, and no record follows the end "
         "of "
         "either alone; the profile record is left out"},
        {"neither: a size of no whole point", record(44 + 3, 3, 0).Bytes({1, 2, 3}).Fill(10).Take(), 0,
         "its point count 3 contradicts its size 0x2f, which holds 0 points, and no record follows the end "
         "of "
         "either alone; the profile record is left out"},
        {"neither: a count no record holds", record(44 + 12, 0xFFFFFFFFu, 3).Fill(3).Take(), 0,
         "its point count 4294967295 contradicts its size 0x38, which holds 3 points, and no record follows "
         "the end of either alone; the profile record is left out"},
        {"both agree", record(44 + 4 * 4, 4, 4).Fill(5).Take(), 4, ""},
    };
    for (const Case& c : cases) {
        CScanSpectrumImpl scan;
        // A contradiction does not make Load throw, not even when the record is left out; it is
        // reported through GetDamage and IsLeftOut.
        Load(scan, c.bytes);
        const std::vector<float> values = Intensities<float>(scan);
        EXPECT_EQ(values.size(), c.points) << c.name;
        for (std::size_t i = 0; i < values.size(); ++i)
            EXPECT_EQ(values[i], static_cast<float>(i + 1)) << c.name;
        // In this table zero points means left out, and a record that is left out gives an empty
        // list of values, not an error.
        EXPECT_EQ(scan.IsLeftOut(), c.points == 0) << c.name;
        if (*c.told == 0) {
            EXPECT_TRUE(scan.GetDamage().empty()) << c.name;
            continue;
        }
        // This check stops the test on failure, because the next lines use the first entry.
        ASSERT_EQ(scan.GetDamage().size(), 1u) << c.name;
        EXPECT_EQ(scan.GetDamage()[0].text, c.told) << c.name;
        // The damage names the start of the record in the file, not the field that is wrong.
        EXPECT_EQ(scan.GetDamage()[0].offset, 0u) << c.name;
    }
}

// An element type whose width its element size, point count and size contradict, where the
// record that follows (or the file's end) begins where those end: the points are read at that
// width as the type of the same kind, told; a kind without a type of that width leaves the record
// out. An element size alone that differs from the type's changes nothing.
TEST_F(ScanSpectrumTest, AnElementTypeOfAnotherWidthIsReadAtTheWidthTheOtherWordsAgreeOn) {
    const std::vector<uint8_t> next = ByteBuilder().U32(8).U32(0xBFA01002).Take();
    // Four 4-byte points, 44 + 16 = 60 bytes in total. The type byte is the caller's choice and
    // may claim another width than the one written.
    const auto floats = [](uint8_t type, uint8_t elementSize) {
        ByteBuilder bytes = ScanHead(44 + 4 * 4, type, elementSize, 255, 4);
        for (int i = 0; i < 4; ++i) bytes.F32(static_cast<float>(i + 1));
        return bytes;
    };
    // Two 8-byte points, again 60 bytes, so the size alone cannot tell this record from the one
    // above; element size and count have to.
    const auto doubles = [](uint8_t type) {
        ByteBuilder bytes = ScanHead(44 + 2 * 8, type, 8, 255, 2);
        for (int i = 0; i < 2; ++i) bytes.F64(i + 1.0);
        return bytes;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::size_t points;  // read
        const char* told;    // the damage's text, "" for none
    };
    // Type 10 would need 4 * 8 = 32 bytes of payload, but element size 4, count 4 and size 60
    // agree on 16, so the points are read as 32-bit reals. Type 6 has no 8-byte partner among the
    // unsigned integers, so that record is left out. In the last row type 9, count and size agree,
    // and the deviating element size 8 goes unreported.
    const Case cases[] = {
        {"32-bit reals typed 64-bit, a record behind", floats(10, 4).Bytes(next).Take(), 4,
         "its element type 10 (64-bit reals) contradicts its element size 4, its point count 4 and its size "
         "0x3c, which agree on 4 points of 4 bytes ending where the record that follows begins; the 4 points "
         "are read as 32-bit reals"},
        {"32-bit reals typed 64-bit, the file's end", floats(10, 4).Take(), 4,
         "its element type 10 (64-bit reals) contradicts its element size 4, its point count 4 and its size "
         "0x3c, which agree on 4 points of 4 bytes ending at the file's end; the 4 points are read as 32-bit "
         "reals"},
        {"64-bit reals typed 32-bit", doubles(9).Bytes(next).Take(), 2,
         "its element type 9 (32-bit reals) contradicts its element size 8, its point count 2 and its size "
         "0x3c, which agree on 2 points of 8 bytes ending where the record that follows begins; the 2 points "
         "are read as 64-bit reals"},
        {"64-bit points typed unsigned", doubles(6).Bytes(next).Take(), 0,
         "its element type 6 (32-bit unsigned integers) contradicts its element size 8, its point count 2 "
         "and its size 0x3c, which agree on 2 points of 8 bytes ending where the record that follows begins; "
         "no type of its kind has points of 8 bytes, and the profile record is left out"},
        {"an element size alone that differs", floats(9, 8).Bytes(next).Take(), 4, ""},
    };
    for (const Case& c : cases) {
        CScanSpectrumImpl scan;
        Load(scan, c.bytes);
        // Asking for doubles suits both widths: the small whole numbers are exact in either, so
        // one comparison covers the whole table.
        const std::vector<double> values = Intensities<double>(scan);
        EXPECT_EQ(values.size(), c.points) << c.name;
        for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(values[i], i + 1.0) << c.name;
        EXPECT_EQ(scan.IsLeftOut(), c.points == 0) << c.name;
        if (*c.told == 0) {
            EXPECT_TRUE(scan.GetDamage().empty()) << c.name;
            continue;
        }
        ASSERT_EQ(scan.GetDamage().size(), 1u) << c.name;
        EXPECT_EQ(scan.GetDamage()[0].text, c.told) << c.name;
    }
}

}  // namespace
