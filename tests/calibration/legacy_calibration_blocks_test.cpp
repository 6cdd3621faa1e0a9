// The legacy calibration blocks: every block's fields read from their offsets, its arrays from
// their references, the cursor left where the last read ended, the bytes written back unchanged;
// and reads that the blob cannot satisfy.

#include "calibration-core/src/legacycalibration/serialization/legacy_calibration_blocks.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/calibration/legacy_block_fixtures.h"
#include "tests/support/byte_builder.h"
#include "tests/support/truncated_prefix.h"

using namespace qorv::nrxlegacy::CALIBRATION;
using lumivane::test::ByteBuilder;
using lumivane::test::ForEachTruncatedPrefix;
using lumivane::test::ToHex;
namespace fx = lumivane::test::legacy_blocks;

namespace {

// The tests build a blob, read it through CalibBlobReadAccess and compare fields, cursor and
// rewritten bytes. ReadWhole is the common entry: it returns the block and, on request, the cursor
// position after the read. If Read throws, the position is not stored and end keeps its old value.
template <class Block>
Block ReadWhole(const std::vector<uint8_t>& bytes, std::uint64_t* end = nullptr) {
    CalibBlobReadAccess access(bytes.data(), bytes.size());
    Block block = Block::Read(access);
    if (end != nullptr) *end = access.GetPosition();
    return block;
}

// Returns the text of a runtime_error so that tests can compare it with kReadNumberOfBytesText.
// Other exception types are not caught and fail the test directly; a read that succeeds gives the
// marker at the end.
std::string ShortReadMessage(const std::function<void()>& read) {
    try {
        read();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "<no exception>";
}

// Used for each block that embeds the TOF part as well as for type 1, which consists of that part
// alone.
void ExpectTofPart(const TOF_CAL_PARAM& tof) {
    EXPECT_EQ(tof.timeDelay, fx::kDelay);
    EXPECT_EQ(tof.timeBase, fx::kTimeBase);
    EXPECT_EQ(tof.c0, fx::kC0);
    EXPECT_EQ(tof.c1, fx::kC1);
    EXPECT_EQ(tof.c2, fx::kC2);
}
void ExpectTof2Part(const TOF2CalibrationBlock& tof2) {
    EXPECT_EQ(tof2.timeDelay, fx::kDelay);
    EXPECT_EQ(tof2.c0, 0.5);
    EXPECT_EQ(tof2.c1, 4e12);
    EXPECT_EQ(tof2.c2, 0.25);
    EXPECT_EQ(tof2.c3, 0.125);
    EXPECT_EQ(tof2.c4, 0.0625);
}
// Four different values, so that a swap of two key bytes cannot go unnoticed.
void ExpectKey1234(const MeasurementModeKey& key) {
    EXPECT_EQ(key.polarity, 1);
    EXPECT_EQ(key.acquisitionMode, 2);
    EXPECT_EQ(key.msmsLevel, 3);
    EXPECT_EQ(key.scanMode, 4);
}

// Hides the block's type behind a function, so that blocks of unrelated types fit into one vector
// and the same loops can run over them.
struct BlockCase {
    const char* name;
    std::vector<uint8_t> bytes;
    // Reads the block, checks its fields and returns its bytes as written back and the cursor's end.
    std::function<std::vector<unsigned char>(const std::vector<uint8_t>&, std::uint64_t&)> readCheckWrite;
};

// Block has to be named by the caller, while Check is deduced. The check is captured by copy,
// because the returned case outlives the argument.
template <class Block, class Check>
BlockCase Case(const char* name, std::vector<uint8_t> bytes, Check check) {
    return {name, std::move(bytes), [check](const std::vector<uint8_t>& in, std::uint64_t& end) {
                // Reading comes first: if it throws, neither the check nor the rewriting runs. The
                // truncation test relies on this when it passes shortened bytes to the same
                // function.
                const Block block = ReadWhole<Block>(in, &end);
                check(block);
                const auto out = block.ToBytes();
                return std::vector<unsigned char>(out.begin(), out.end());
            }};
}

// Builds the cases anew on each call, so a test cannot disturb the bytes another one uses.
std::vector<BlockCase> AllBlocks() {
    return {
        Case<TOF_CAL_PARAM>("type 1", fx::Tof(), [](const TOF_CAL_PARAM& b) { ExpectTofPart(b); }),
        Case<TOFCORRCalibrationRefBlock>("type 2", fx::TofCorrRef(7),
                                         [](const TOFCORRCalibrationRefBlock& b) {
                                             ExpectTofPart(b.tof);
                                             // The raw code is kept as it stands, here 7 and in
                                             // type 3 even -3. Translating codes into modes
                                             // belongs to the conversion, not to reading, and the
                                             // rewritten bytes need the original value.
                                             EXPECT_EQ(b.compensationModeCode, 7);
                                             ExpectKey1234(b.key);
                                             EXPECT_EQ(b.temperature, 22.5);
                                             EXPECT_EQ(b.correctionFactor, 7.25);
                                         }),
        Case<TOFCORRCalibrationBlock>("type 3", fx::TofCorr(-3),
                                      [](const TOFCORRCalibrationBlock& b) {
                                          ExpectTofPart(b.tof);
                                          EXPECT_EQ(b.compensationModeCode, -3);
                                          EXPECT_EQ(b.temperature, 21.5);
                                      }),
        Case<TOFCalibrationRefBlock>("type 4", fx::TofRef(),
                                     [](const TOFCalibrationRefBlock& b) {
                                         ExpectTofPart(b.tof);
                                         ExpectKey1234(b.key);
                                     }),
        Case<PSDCalibrationBlock>("type 6", fx::Psd(2),
                                  [](const PSDCalibrationBlock& b) {
                                      ExpectTofPart(b.tof);
                                      EXPECT_EQ(b.uRefFull, 1.0);
                                      EXPECT_EQ(b.uSegment, 0.1);
                                      EXPECT_EQ(b.parentMass, 400.0);
                                      EXPECT_EQ(b.calibrationMass, 100.0);
                                      EXPECT_EQ(b.minArg, 10);
                                      EXPECT_EQ(b.maxArg, 100);
                                      EXPECT_EQ(b.psdMode, 2);
                                      EXPECT_EQ(b.firstList, std::vector<double>({9.0}));
                                      EXPECT_EQ(b.spcCoefficients, std::vector<double>({1.0, 2.0, 3.0}));
                                      EXPECT_EQ(b.ocpCoefficients, std::vector<double>({300.0, 30.0, 3.0}));
                                  }),
        Case<VORMCalibrationBlock>("type 7", fx::Vorm(),
                                   [](const VORMCalibrationBlock& b) {
                                       ExpectTofPart(b.tof);
                                       EXPECT_EQ(b.calibrationParentMass, 1000.0);
                                       EXPECT_EQ(b.calibTimeRangeMin, 5.0);
                                       EXPECT_EQ(b.calibTimeRangeMax, 50.0);
                                       EXPECT_EQ(b.parentMass, 1200.0);
                                       EXPECT_EQ(b.vormTime, 40.0);
                                       EXPECT_EQ(b.correctionTime, 2.0);
                                       EXPECT_EQ(b.indexRangeMin, 10);
                                       EXPECT_EQ(b.indexRangeMax, 2000);
                                       EXPECT_TRUE(b.ignoreIndexBounds);
                                       // The list starts right behind the fixed part, whose 104
                                       // bytes end with the 4-byte offset at 98 and the 2-byte
                                       // count at 102.
                                       EXPECT_EQ(b.vormCoefficientsOffset, 104u);
                                       EXPECT_EQ(b.vormCoefficients, std::vector<double>({0.5, 1.5, 2.5}));
                                   }),
        Case<VORM2CalibrationBlock>(
            "type 8", fx::Vorm2(),
            [](const VORM2CalibrationBlock& b) {
                ExpectTofPart(b.tof);
                EXPECT_EQ(b.measuredParentMass, 2000.0);
                EXPECT_EQ(b.vormTime, 40.0);
                EXPECT_EQ(b.correctionTime, 10.0);
                EXPECT_EQ(b.interpolationMode, 1);
                EXPECT_EQ(b.calibMode, 5);
                EXPECT_EQ(b.indexRangeMin, 10);
                EXPECT_EQ(b.indexRangeMax, 3000);
                EXPECT_TRUE(b.ignoreIndexBounds);
                EXPECT_EQ(b.globalPolynomial.parentMass, 2000.0);
                EXPECT_EQ(b.globalPolynomial.argRangeMin, 1.0);
                EXPECT_EQ(b.globalPolynomial.argRangeMax, 60.0);
                EXPECT_EQ(b.globalPolynomial.coefficients, std::vector<double>({0.0, 1000.0, 0.5}));
                // The second record starts 32 + 16 bytes after the first.
                ASSERT_EQ(b.parentPolynomials.size(), 2u);
                EXPECT_EQ(b.parentPolynomials[0].parentMass, 1000.0);
                EXPECT_EQ(b.parentPolynomials[0].coefficients, std::vector<double>({0.0, 1000.0}));
                EXPECT_EQ(b.parentPolynomials[1].parentMass, 3000.0);
                // A record without coefficients is valid and takes its place in the list.
                EXPECT_TRUE(b.parentPolynomials[1].coefficients.empty());
                EXPECT_EQ(b.vc0Coefficients, std::vector<double>({3.0, 0.25}));
            }),
        Case<TOF2CalibrationBlock>("type 9", fx::Tof2(),
                                   [](const TOF2CalibrationBlock& b) { ExpectTof2Part(b); }),
        Case<Tof2TempCorrCalibrationBlock>("type 10", fx::Tof2TempCorr(3),
                                           [](const Tof2TempCorrCalibrationBlock& b) {
                                               ExpectTof2Part(b.tof2);
                                               EXPECT_EQ(b.compensationMode, 3);
                                               EXPECT_EQ(b.temperatures, std::vector<double>({20.0, 30.0}));
                                           }),
        Case<TOF2CalibrationRefBlock>("type 11", fx::Tof2Ref(),
                                      [](const TOF2CalibrationRefBlock& b) {
                                          ExpectTof2Part(b.tof2);
                                          ExpectKey1234(b.key);
                                      }),
        Case<Tof2TempCorrCalibrationRefBlock>(
            "type 12", fx::Tof2TempCorrRef(1),
            [](const Tof2TempCorrCalibrationRefBlock& b) {
                ExpectTof2Part(b.tof2);
                ExpectKey1234(b.key);
                EXPECT_EQ(b.compensationModeCode, 1);
                EXPECT_EQ(b.temperatures, std::vector<double>({20.0, 30.0}));
                EXPECT_EQ(b.correctionFactors, std::vector<double>({0.5, 1.5, 2.5}));
            }),
        Case<FTMSCalibrationBlock>("type 257", fx::Ftms(5, 1),
                                   [](const FTMSCalibrationBlock& b) {
                                       EXPECT_EQ(b.calibMode, 5);
                                       EXPECT_EQ(b.alpha, 0.001);
                                       EXPECT_EQ(b.beta, 1e8);
                                       EXPECT_EQ(b.freqHigh, 200000.0);
                                       EXPECT_EQ(b.flag, 1);
                                       EXPECT_EQ(b.size, 4096);
                                       EXPECT_EQ(b.ftmsRawMode, 2);
                                       EXPECT_EQ(b.freqLow, 10000.0);
                                       EXPECT_EQ(b.freqWidth, 100.0);
                                   }),
        Case<ION_TRAP_CAL_PARAM>("type 4097", fx::IonTrap(),
                                 [](const ION_TRAP_CAL_PARAM& b) {
                                     EXPECT_EQ(b.c0, 0.5);
                                     EXPECT_EQ(b.c1, 2.0);
                                     EXPECT_EQ(b.c2, 0.0);
                                     EXPECT_EQ(b.beginRawMass, 50.0);
                                     EXPECT_EQ(b.measurementsPerRawMass, 10.0);
                                 }),
        Case<LINEARCalibrationBlock>("type 4098", fx::Linear(),
                                     [](const LINEARCalibrationBlock& b) {
                                         EXPECT_EQ(b.c0, 0.5);
                                         EXPECT_EQ(b.c1, 2.0);
                                     }),
        Case<HPCCalibrationBlock>("HPC", fx::Hpc(),
                                  [](const HPCCalibrationBlock& b) {
                                      EXPECT_EQ(b.c0, 0.5);
                                      EXPECT_EQ(b.c2, 1e-6);
                                      EXPECT_EQ(b.minMass, 100.0);
                                      EXPECT_EQ(b.maxMass, 5000.0);
                                      EXPECT_TRUE(b.use);
                                      EXPECT_EQ(b.coefficients, std::vector<double>({1e-3, 2e-4}));
                                  }),
    };
}

TEST(LegacyCalibrationBlocks, EveryBlockReadsItsFieldsAndWritesTheSameBytes) {
    for (const auto& c : AllBlocks()) {
        SCOPED_TRACE(c.name);
        std::uint64_t end = 0;
        const auto written = c.readCheckWrite(c.bytes, end);
        // Holds for these fixtures because the list read last is also the last thing in the blob.
        // A list order that breaks this is tested separately below.
        EXPECT_EQ(end, c.bytes.size());
        // Compared as hex text so that a mismatch prints readable bytes. The comparison covers
        // offsets, counts and spare bytes too, not just the decoded values.
        EXPECT_EQ(ToHex(written), ToHex(c.bytes));
    }
}

TEST(LegacyCalibrationBlocks, EveryTruncatedBlockFailsWithTheShortReadMessage) {
    for (const auto& c : AllBlocks()) {
        SCOPED_TRACE(c.name);
        ForEachTruncatedPrefix(c.bytes, [&](const std::vector<uint8_t>& prefix) {
            std::uint64_t end = 0;
            // The shortened block must fail during the read, with the same message whether the cut
            // falls in the fixed part or in a list. The prefix length is printed to locate the
            // failing cut.
            EXPECT_EQ(ShortReadMessage([&] { c.readCheckWrite(prefix, end); }),
                      CalibratorUtil::kReadNumberOfBytesText)
                << prefix.size();
        });
    }
}

// Each layout's fields lie inside the fixed part and never share a byte.
struct FieldSpans {
    // One entry per byte of the fixed part: 0 means unclaimed, another value is the number of the
    // field that holds the byte.
    std::vector<int>* owner;
    // Start of the part being visited, counted from the beginning of the outermost block; it lets
    // a nested layout use offsets relative to itself.
    std::size_t base;
    // A pointer, because nested parts are visited by a new FieldSpans. Sharing the counter keeps
    // field numbers distinct across parts.
    int* next;
    void Mark(std::size_t at, std::size_t width) const {
        for (std::size_t i = 0; i < width; ++i) {
            // Fatal on purpose: it leaves Mark before the write below could go past the end of the
            // vector.
            ASSERT_LT(base + at + i, owner->size()) << "field at " << base + at;
            EXPECT_EQ((*owner)[base + at + i], 0) << "bytes shared at " << base + at + i;
            (*owner)[base + at + i] = *next;
        }
        ++*next;
    }
    // Only the type of the field selects the width; its value is ignored. The exact overloads win
    // over the template for these types, and a scalar type not listed here would reach the
    // template and fail to compile, since it has no Layout.
    void operator()(std::size_t at, double) const { Mark(at, 8); }
    void operator()(std::size_t at, std::int32_t) const { Mark(at, 4); }
    void operator()(std::size_t at, std::uint32_t) const { Mark(at, 4); }
    void operator()(std::size_t at, std::uint16_t) const { Mark(at, 2); }
    void operator()(std::size_t at, std::uint8_t) const { Mark(at, 1); }
    void operator()(std::size_t at, bool) const { Mark(at, 1); }
    template <class Part>
    void operator()(std::size_t at, const Part& part) const {
        // A nested part is walked with its own layout, moved to its place. A field at 8 inside a
        // part at 40 is marked at 48.
        Part::Layout(part, FieldSpans{owner, base + at, next});
    }
};

template <class Block>
std::vector<int> Spans() {
    std::vector<int> owner(Block::kSize, 0);
    // Starts at 1 because 0 stands for an unclaimed byte.
    int next = 1;
    // A default block is enough, since the walk depends on field types and offsets and not on
    // values.
    const Block block;
    Block::Layout(block, FieldSpans{&owner, 0, &next});
    return owner;
}

// Marks the bytes left unused by a layout.
template <class Block>
void ExpectUnused(const char* name, std::vector<std::size_t> unused) {
    SCOPED_TRACE(name);
    const auto owner = Spans<Block>();
    std::vector<std::size_t> free;
    for (std::size_t i = 0; i < owner.size(); ++i) {
        if (owner[i] == 0) free.push_back(i);
    }
    // Works in both directions: a field that moves into a spare byte and a field that leaves one
    // of its bytes both change the list. Overlaps are reported earlier, by Mark.
    EXPECT_EQ(free, unused);
}

TEST(LegacyCalibrationBlocks, LayoutsCoverTheirFixedPartsWithoutOverlap) {
    ExpectUnused<TOF_CAL_PARAM>("type 1", {});
    ExpectUnused<TOFCORRCalibrationRefBlock>("type 2", {});
    ExpectUnused<TOFCORRCalibrationBlock>("type 3", {});
    ExpectUnused<TOFCalibrationRefBlock>("type 4", {});
    // The three 2-byte counts at 96, 98 and 100 end at 102, which leaves two bytes before the
    // lists at 104.
    ExpectUnused<PSDCalibrationBlock>("type 6", {102, 103});
    // Byte 97 is spare, and the 4-byte offset follows at 98, which is not a multiple of 4. The
    // fields therefore have to be read byte by byte or copied, not through a cast pointer.
    ExpectUnused<VORMCalibrationBlock>("type 7", {97});
    ExpectUnused<VORM2CalibrationBlock>("type 8", {81, 82, 83});
    ExpectUnused<VORM2PolynomialBlock>("Vorm2 record", {24, 25});
    ExpectUnused<TOF2CalibrationBlock>("type 9", {});
    ExpectUnused<Tof2TempCorrCalibrationBlock>("type 10", {66, 67});
    ExpectUnused<TOF2CalibrationRefBlock>("type 11", {});
    // Type 12 has its gap between the key, which ends at 60, and the mode code at 64; type 10 has
    // its gap at the end, behind the count.
    ExpectUnused<Tof2TempCorrCalibrationRefBlock>("type 12", {60, 61, 62, 63});
    ExpectUnused<FTMSCalibrationBlock>("type 257", {});
    ExpectUnused<ION_TRAP_CAL_PARAM>("type 4097", {});
    ExpectUnused<LINEARCalibrationBlock>("type 4098", {});
    // The use flag takes byte 32 and the 2-byte count starts at 34, so 33 is left over.
    ExpectUnused<HPCCalibrationBlock>("HPC", {33});
}

TEST(LegacyCalibrationBlocks, KeyHoldsMsmsLevelBeforeScanMode) {
    // The builder is a temporary, so the pointer is good only until the end of this statement. The
    // decoded key must not refer back to it.
    const auto key = MeasurementModeKey::DecodeFixed(ByteBuilder().Bytes({3, 1, 2, 4}).Get().data());
    EXPECT_EQ(key.polarity, 3);
    EXPECT_EQ(key.acquisitionMode, 1);
    EXPECT_EQ(key.msmsLevel, 2);
    EXPECT_EQ(key.scanMode, 4);
}

TEST(LegacyCalibrationBlocks, ArraysWithoutOffsetOrCountAreSkipped) {
    // Type 10 with count 0 (offset 68) or offset 0 (count 2): nothing is read after the 68 bytes.
    for (const auto& [offset, count] : {std::pair<uint32_t, uint16_t>{68, 0}, {0, 2}}) {
        ByteBuilder b;
        // The TOF2 part takes 56 bytes, the mode 4, the offset 4, the count 2 and the spare bytes
        // 2, which makes 68.
        fx::Tof2Part(b).I32(2).U32(offset).U16(count).U16(0);
        std::uint64_t end = 0;
        EXPECT_TRUE(ReadWhole<Tof2TempCorrCalibrationBlock>(b.Get(), &end).temperatures.empty());
        EXPECT_EQ(end, 68u);
    }
    // Type 6 whose SPC list has offset 0 and count 5 and whose OCP list has an offset and count 0:
    // only the first list is read, and the cursor ends behind it.
    ByteBuilder psd;
    fx::TofPart(psd).F64(1.0).F64(0.1).F64(400.0).F64(100.0).I32(10).I32(100).I32(2);
    // Offsets 104, 0 and 112 fill bytes 84 to 95, the counts 1, 5 and 0 fill 96 to 101, and two
    // spare bytes complete the 104. The single value 9.0 lies at 104 to 111, so the cursor must
    // stop at 112.
    psd.U32(104).U32(0).U32(112).U16(1).U16(5).U16(0).U16(0).F64(9.0);
    std::uint64_t end = 0;
    const auto block = ReadWhole<PSDCalibrationBlock>(psd.Get(), &end);
    EXPECT_EQ(block.firstList, std::vector<double>({9.0}));
    EXPECT_TRUE(block.spcCoefficients.empty());
    EXPECT_TRUE(block.ocpCoefficients.empty());
    EXPECT_EQ(end, 112u);
}

TEST(LegacyCalibrationBlocks, CursorEndsWhereTheLastArrayReadEnded) {
    // Type 12 whose correction factors lie before its temperatures: the cursor ends behind the
    // correction factors, the list read last, not at the blob's end.
    ByteBuilder b;
    // The fixed part is 56 + 4 + 4 + 4 + 4 + 4 + 2 + 2 = 80 bytes. The factor 0.5 lies at 80 and
    // the temperature 20.0 at 88, so the blob has 96 bytes. The factors are read last and end at
    // 80 + 8 = 88.
    fx::Tof2Part(b).Bytes({1, 2, 3, 4}).U32(0).I32(1).U32(88).U32(80).U16(1).U16(1).F64(0.5).F64(20.0);
    std::uint64_t end = 0;
    const auto block = ReadWhole<Tof2TempCorrCalibrationRefBlock>(b.Get(), &end);
    EXPECT_EQ(block.temperatures, std::vector<double>({20.0}));
    EXPECT_EQ(block.correctionFactors, std::vector<double>({0.5}));
    EXPECT_EQ(end, 88u);
}

TEST(LegacyCalibrationBlocks, HpcCoefficientsFollowTheFixedPartWhateverBytes36To39Hold) {
    ByteBuilder b;
    // The doubles fill 32 bytes, then come the flag, a spare byte, the count 1 at 34 and four
    // bytes of 0xFF at 36. The coefficient sits at 40 and ends at 48. Taking bytes 36 to 39 as an
    // offset would lead far outside the blob.
    b.F64(0.5).F64(1e-6).F64(100.0).F64(5000.0).U8(0).U8(0).U16(1).U32(0xFFFFFFFF).F64(1e-3);
    std::uint64_t end = 0;
    const auto block = ReadWhole<HPCCalibrationBlock>(b.Get(), &end);
    EXPECT_FALSE(block.use);
    EXPECT_EQ(block.coefficients, std::vector<double>({1e-3}));
    EXPECT_EQ(end, 48u);
}

TEST(LegacyCalibrationBlocks, EmptyTailsKeepTheOffsetsEachBlockAlwaysWrote) {
    // A list right behind the fixed part (HPC, Vorm) keeps that offset when empty; lists placed
    // where they fall (PSD, types 10 and 12) and absent Vorm2 prototype records store 0; the Vorm2
    // global record is always written, behind the 100 fixed bytes.
    const auto u32At = [](const std::vector<unsigned char>& bytes, std::size_t at) {
        // The parameter and the namespace are both called bytes. This compiles because a name in
        // front of :: is looked up only among namespaces and types, so the parameter does not hide
        // the namespace here.
        return bytes::LoadU32(bytes.data() + at);
    };
    const auto hpc = HPCCalibrationBlock{}.ToBytes();
    EXPECT_EQ(hpc.size(), 40u);
    // The offset is written even though reading ignores it, as the test above shows, so the bytes
    // stay the same for other readers of the format.
    EXPECT_EQ(u32At(hpc, 36), 40u);
    const auto vorm = VORMCalibrationBlock{}.ToBytes();
    EXPECT_EQ(vorm.size(), 104u);
    EXPECT_EQ(u32At(vorm, 98), 104u);
    const auto psd = PSDCalibrationBlock{}.ToBytes();
    EXPECT_EQ(psd.size(), 104u);
    // The bitwise OR is zero only if all three offsets are zero, so one comparison covers them.
    EXPECT_EQ(u32At(psd, 84) | u32At(psd, 88) | u32At(psd, 92), 0u);
    EXPECT_EQ(u32At(Tof2TempCorrCalibrationBlock{}.ToBytes(), 60), 0u);
    const auto ref = Tof2TempCorrCalibrationRefBlock{}.ToBytes();
    EXPECT_EQ(u32At(ref, 68) | u32At(ref, 72), 0u);
    const auto vorm2 = VORM2CalibrationBlock{}.ToBytes();
    // 100 fixed bytes plus 32 for the global record, which is present even without coefficients.
    EXPECT_EQ(vorm2.size(), 132u);
    EXPECT_EQ(u32At(vorm2, 88), 100u);
    EXPECT_EQ(u32At(vorm2, 92) | u32At(vorm2, 96), 0u);
    // The offset inside a record counts from the start of that record, not of the blob: 32 is the
    // size of the record's fixed part, so its coefficients would begin at 100 + 32 = 132.
    EXPECT_EQ(u32At(vorm2, 100 + 28), 32u);
}

TEST(LegacyCalibrationBlocks, OffsetsBeyondTheBlobFailWithoutReading) {
    // A Vorm list placed past the end, a count larger than the bytes behind the offset, and a Vorm2
    // block claiming more parent records than the blob holds.
    auto vorm = fx::Vorm();
    vorm[98] = 0xF0;  // offset 0x...F0 + 104 > size
    auto count = fx::Vorm();
    // The fixture holds three coefficients from 104 on and so ends at 128. Four would need 104 + 4
    // * 8 = 136 bytes.
    count[102] = 4;
    auto vorm2 = fx::Vorm2();
    // Bytes 84 and 85 hold the number of parent records. Both set to 0xFF claim 65535 records of
    // at least 32 bytes each.
    vorm2[84] = 0xFF;
    vorm2[85] = 0xFF;
    for (const auto* bytes : {&vorm, &count}) {
        EXPECT_EQ(ShortReadMessage([&] { ReadWhole<VORMCalibrationBlock>(*bytes); }),
                  CalibratorUtil::kReadNumberOfBytesText);
    }
    EXPECT_EQ(ShortReadMessage([&] { ReadWhole<VORM2CalibrationBlock>(vorm2); }),
              CalibratorUtil::kReadNumberOfBytesText);
}

TEST(LegacyCalibrationBlocks, ReadAccessMovesOnlyOnCompleteReads) {
    const std::vector<uint8_t> bytes{1, 2, 3};
    CalibBlobReadAccess access(bytes.data(), bytes.size());
    unsigned char out[4] = {};
    // Three bytes are there and four are wanted. The read must fail as a whole and leave the
    // cursor at 0, so that the next read still starts at the first byte.
    EXPECT_FALSE(access.Read(out, 4));
    EXPECT_EQ(access.GetPosition(), 0u);
    EXPECT_TRUE(access.Read(out, 2));
    EXPECT_EQ(access.GetPosition(), 2u);
    // Setting a position behind the end is accepted; it is the next read that fails. Remaining
    // must give 0 here, not the huge number that an unsigned 3 - 10 would produce.
    access.SetPosition(10);
    EXPECT_EQ(access.Remaining(), 0u);
    EXPECT_FALSE(access.Read(out, 1));
    // A read of zero bytes succeeds even behind the end, since it asks for nothing.
    EXPECT_TRUE(access.Read(out, 0));
}

}  // namespace
