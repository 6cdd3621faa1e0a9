/*
 * Pins down how the memory, history and file streams store typed values, move their position and
 * fail. Much of the input comes from Iota, whose bytes equal their own offsets, so a value read
 * back tells where the stream stood. GvlCodeOf and FailureText first turn a raised exception into
 * a code or a text that can be compared. The file tests share a fixture that gives each test its
 * own temporary directory. Many cases also check what state a refused call leaves behind, since
 * the stream kinds differ there.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ios>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/gvl/src/generic/binary_stream.h"
#include "foundation/gvl/src/generic/file_binary.h"
#include "foundation/gvl/src/generic/gvl_exception.h"
#include "foundation/gvl/src/generic/heap_binary.h"
#include "foundation/gvl/src/generic/history_binary.h"
#include "foundation/gvl/src/generic/record_framing.h"
#include "tests/support/byte_builder.h"
#include "tests/support/case_names.h"

using namespace QORV::GVL::GENERIC;
using lumivane::test::ByteBuilder;
using lumivane::test::ToHex;
using ::testing::HasSubstr;

namespace {

/// Runs `action` and returns the GVL code it raised (-1000 when it raised none).
template <class F>
long GvlCodeOf(F&& action) {
    try {
        action();
    } catch (const CGvlSuppException& e) {
        return e.Code();
    }
    // HeapPositioning translates the 0 in its table into this value, so the two have to change
    // together.
    return -1000;
}

// Byte i holds the value i. As i has the same type as n, the loop also ends for n = 255: i reaches
// 255 and stops before it could wrap.
std::vector<uint8_t> Iota(uint8_t n) {
    std::vector<uint8_t> bytes(n);
    for (uint8_t i = 0; i < n; ++i) bytes[i] = i;
    return bytes;
}

OHeapBinary HeapOf(const std::vector<uint8_t>& bytes) {
    OHeapBinary out;
    // An empty vector may return a null data(), so the write is skipped and the stream comes back
    // without content. Otherwise the write position ends up behind the last byte, which is why
    // tests that overwrite set it first.
    if (!bytes.empty()) out.doWrite(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return out;
}

// ---- typed operators -------------------------------------------------------------------------

TEST(GvlTypedOperators, StoreEveryTypeLittleEndianWithoutPadding) {
    OHeapBinary out;
    out << uint8_t{0xAB} << 'z' << uint16_t{0x0102} << int16_t{-2} << uint32_t{0x01020304} << int32_t{-1}
        << uint64_t{0x0102030405060708} << int64_t{-3} << 1.5f << -2.0 << true << false;
    // The rows hold 14, 16 and 14 bytes, 44 in all, exactly the sum of the value sizes, so a
    // single padding byte would show. Negative numbers are in two's complement with the lowest
    // byte first: int16_t -2 is 0xFFFE and is stored as FE FF.
    const auto expected = ByteBuilder()
                              .Hex("AB 7A 02 01 FE FF 04 03 02 01 FF FF FF FF")
                              .Hex("08 07 06 05 04 03 02 01 FD FF FF FF FF FF FF FF")
                              .Hex("00 00 C0 3F 00 00 00 00 00 00 00 C0 01 00")
                              .Take();
    EXPECT_EQ(ToHex(out.GetBytes()), ToHex(expected));

    IHeapBinary in(out);
    uint8_t u8 = 0;
    char c = 0;
    uint16_t u16 = 0;
    int16_t i16 = 0;
    uint32_t u32 = 0;
    int32_t i32 = 0;
    uint64_t u64 = 0;
    int64_t i64 = 0;
    float f = 0;
    double d = 0;
    bool t = false;
    bool b = true;
    in >> u8 >> c >> u16 >> i16 >> u32 >> i32 >> u64 >> i64 >> f >> d >> t >> b;
    EXPECT_EQ(u8, 0xAB);
    EXPECT_EQ(c, 'z');
    EXPECT_EQ(u16, 0x0102);
    EXPECT_EQ(i16, -2);
    EXPECT_EQ(u32, 0x01020304u);
    EXPECT_EQ(i32, -1);
    EXPECT_EQ(u64, 0x0102030405060708u);
    EXPECT_EQ(i64, -3);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(d, -2.0);
    EXPECT_TRUE(t);
    EXPECT_FALSE(b);
    EXPECT_TRUE(in.doIsEOF());
}

TEST(GvlTypedOperators, AnyNonzeroByteReadsAsTrue) {
    // 0x80 differs from 1 and has its lowest bit clear, so a reader that compared with 1 or tested
    // only that bit would give false.
    const auto bytes = ByteBuilder().U8(0x80).Take();
    IHeapBinary in(bytes.data(), 1);
    bool value = false;
    in >> value;
    EXPECT_TRUE(value);
}

TEST(GvlTypedOperators, ArraysMoveAsOneBlockAndRoundTrip) {
    const std::vector<double> values = {1.0, -0.5, 1e300, 3.25};
    OHeapBinary out;
    // Only the elements are written, without a count, so the reader has to know the number itself,
    // as the 4 passed to ReadVector shows. Four doubles of 8 bytes give the 32, and -0.5 starts at
    // offset 8.
    WriteArray(out, values.data(), static_cast<uint32_t>(values.size()));
    EXPECT_EQ(out.GetSize(), 32u);
    EXPECT_EQ(ToHex(out.GetBytes().data() + 8, 8), "00 00 00 00 00 00 E0 BF");

    IHeapBinary in(out);
    std::vector<double> back;
    ReadVector(in, 4, back);
    EXPECT_EQ(back, values);
    EXPECT_TRUE(in.doIsEOF());
}

// ---- IHeapBinary / CBinaryReader -------------------------------------------------------------

struct PositionCase {
    uint32_t start;
    // Held as a plain integer so that the table can also pass a number that is no known origin,
    // such as 5.
    int32_t origin;
    int64_t offset;
    long expectedCode;  // 0: no error
    // Equals start for the refused moves, since they must leave the position where it was.
    uint32_t expectedPosition;
};

void PrintTo(const PositionCase& c, std::ostream* out) {
    *out << "start " << c.start << " origin " << c.origin << " offset " << c.offset;
}

class HeapPositioning : public ::testing::TestWithParam<PositionCase> {};

// Applies one move to a reader and a writer over the same ten bytes and demands the same code and
// position from both, so their origin rules cannot drift apart.
TEST_P(HeapPositioning, FollowsTheOriginRuleOnReaderAndWriter) {
    const PositionCase& c = GetParam();
    const std::vector<uint8_t> bytes = Iota(10);
    IHeapBinary in(bytes.data(), 10);
    in.doSetReadPos(SeekBegin, c.start);
    OHeapBinary out = HeapOf(bytes);
    out.doSetWritePos(SeekBegin, c.start);

    const long readCode = GvlCodeOf([&] { in.doSetReadPos(c.origin, c.offset); });
    const long writeCode = GvlCodeOf([&] { out.doSetWritePos(c.origin, c.offset); });
    EXPECT_EQ(readCode, c.expectedCode == 0 ? -1000 : c.expectedCode);
    EXPECT_EQ(writeCode, readCode);
    EXPECT_EQ(in.doGetReadPos(), c.expectedPosition);
    EXPECT_EQ(out.doGetWritePos(), c.expectedPosition);
}

// With ten bytes the valid positions are 0 to 10, the end included. SeekEnd subtracts: offset 3
// gives 10 - 3 = 7, while 11 gives -1 and -1 gives 11, both refused. SeekBegin and SeekCurrent
// add: from 4, -4 gives 0 and -5 is refused. The smallest int64_t has no positive counterpart, so
// a range check that negated the offset would overflow on it.
INSTANTIATE_TEST_SUITE_P(
    Table, HeapPositioning,
    ::testing::Values(PositionCase{4, SeekEnd, 0, 0, 10},        // end
                      PositionCase{0, SeekEnd, 3, 0, 7},         // counts backwards from the end
                      PositionCase{4, SeekEnd, 11, 24, 4},       // before the start
                      PositionCase{4, SeekEnd, -1, 24, 4},       // past the end
                      PositionCase{4, SeekBegin, -1, 24, 4},     //
                      PositionCase{4, SeekBegin, 10, 0, 10},     //
                      PositionCase{4, SeekBegin, 11, 24, 4},     //
                      PositionCase{10, SeekCurrent, 1, 24, 10},  // one past the end
                      PositionCase{4, SeekCurrent, -4, 0, 0},    //
                      PositionCase{4, SeekCurrent, -5, 24, 4},   //
                      PositionCase{4, SeekCurrent, std::numeric_limits<int64_t>::min(), 24, 4},
                      PositionCase{4, 5, 2, 0, 4}),  // unknown origin: nothing happens
    lumivane::test::ReadableCaseName());

// Skipping is clamped where setting a position is refused: from 3, a skip of 20 ends at 10 without
// an exception, while a skip of 2 ends at 5.
TEST(GvlHeapReader, SkipStopsAtTheEnd) {
    const std::vector<uint8_t> bytes = Iota(10);
    IHeapBinary in(bytes.data(), 10);
    in.doSetReadPos(SeekBegin, 3);
    in.doSkip(kSkipToEnd);
    EXPECT_EQ(in.doGetReadPos(), 10u);
    in.doSetReadPos(SeekBegin, 3);
    in.doSkip(20);
    EXPECT_EQ(in.doGetReadPos(), 10u);
    in.doSetReadPos(SeekBegin, 3);
    in.doSkip(2);
    EXPECT_EQ(in.doGetReadPos(), 5u);
}

TEST(GvlHeapReader, ReadPastTheEndRaisesCode21AndKeepsThePosition) {
    const std::vector<uint8_t> bytes = Iota(10);
    IHeapBinary in(bytes.data(), 10);
    in.doSkip(8);
    uint8_t buffer[4] = {};
    try {
        // Only 2 of the 10 bytes remain at offset 8, so a read of 4 is refused as a whole. The
        // doReadSome further down still finds bytes 8 and 9, which shows that the failed call
        // consumed nothing.
        in.doRead(buffer, 4);
        FAIL() << "no exception";
    } catch (const CGvlSuppException& e) {
        EXPECT_EQ(e.Code(), GvlError::ReadOutOfBounds);
        EXPECT_EQ(e.Message(),
                  "Reading from CBinaryReader out of bounds (Trying to read 4 bytes from buffer of size 10 "
                  "at offset 8)");
    }
    EXPECT_EQ(in.doGetReadPos(), 8u);
    EXPECT_EQ(in.doReadSome(buffer, 4), 2u);
    EXPECT_EQ(buffer[0], 8);
    EXPECT_EQ(buffer[1], 9);
    EXPECT_TRUE(in.doIsEOF());
}

// The two readers report an empty buffer differently: IHeapBinary as a read out of bounds,
// CBinaryReader as a null pointer, in doRead as well as doRequire. doReadSome raises nothing on
// either and returns 0.
TEST(GvlHeapReader, EmptyBufferGivesNullDataAndCBinaryReaderRefusesIt) {
    const OHeapBinary empty;
    IHeapBinary in(empty);
    EXPECT_TRUE(in.doIsEOF());
    EXPECT_EQ(in.doGetSize(), 0u);
    uint8_t byte = 0;
    EXPECT_EQ(in.doReadSome(&byte, 1), 0u);
    EXPECT_EQ(GvlCodeOf([&] { in.doRead(&byte, 1); }), GvlError::ReadOutOfBounds);

    CBinaryReader reader(empty);
    EXPECT_EQ(reader.doReadSome(&byte, 1), 0u);
    EXPECT_EQ(GvlCodeOf([&] { reader.doRead(&byte, 1); }), GvlError::NullPointer);
    EXPECT_EQ(GvlCodeOf([&] { reader.doRequire(1); }), GvlError::NullPointer);

    const OHeapBinary one = HeapOf({7});
    CBinaryReader filled(one);
    // Now the source has data and the destination is null. The 7 read afterwards shows that
    // neither the raising doRead nor the doReadSome returning 0 used up the byte.
    EXPECT_EQ(GvlCodeOf([&] { filled.doRead(nullptr, 1); }), GvlError::NullPointer);
    EXPECT_EQ(filled.doReadSome(nullptr, 1), 0u);
    filled >> byte;
    EXPECT_EQ(byte, 7);
}

// ---- OHeapBinary -----------------------------------------------------------------------------

TEST(GvlHeapWriter, WritingInsideOverwritesAndPastTheEndGrows) {
    OHeapBinary out = HeapOf({0, 1, 2, 3, 4});
    out.doSetWritePos(SeekBegin, 1);
    out << uint8_t{0xAA} << uint8_t{0xBB};
    EXPECT_EQ(ToHex(out.GetBytes()), "00 AA BB 03 04");
    EXPECT_EQ(out.doGetWritePos(), 3u);

    out.doSetWritePos(SeekBegin, 1);
    const auto six = ByteBuilder().Hex("11 22 33 44 55 66").Take();
    // Six bytes from position 1 end at 7, so four replace existing bytes and two extend the buffer
    // within the same call.
    out.doWrite(six.data(), 6);
    EXPECT_EQ(ToHex(out.GetBytes()), "00 11 22 33 44 55 66");
    EXPECT_EQ(out.doGetSize(), 7u);
}

// The two ways of copying differ here in the flags: construction starts again at 1, assignment
// carries over the 2 of StorageAlignment64. Bytes and write position arrive either way. As copied
// equals source although their flags differ, operator== does not look at the flags.
TEST(GvlHeapWriter, CopyConstructionResetsFlagsWhileAssignmentKeepsThem) {
    OHeapBinary source = HeapOf({1, 2, 3});
    source.FormatFlags = BinaryBase::StorageAlignment64;

    OHeapBinary copied(source);
    EXPECT_EQ(copied.FormatFlags, 1);
    EXPECT_EQ(copied, source);
    EXPECT_EQ(copied.doGetWritePos(), 3u);

    OHeapBinary assigned;
    assigned = source;
    EXPECT_EQ(assigned.FormatFlags, 2);
    EXPECT_EQ(assigned, source);
    EXPECT_EQ(assigned.doGetWritePos(), 3u);
}

TEST(GvlHeapWriter, ResizeClearReserveAndGetData) {
    OHeapBinary out = HeapOf({1, 2, 3, 4, 5});
    // Shrinking below the write position pulls it back, from 5 to 2. Growing again appends zero
    // bytes but leaves the position at 2, so the next write would land on the first of those
    // zeros.
    out.Resize(2);
    EXPECT_EQ(out.doGetWritePos(), 2u);
    out.Resize(4);
    EXPECT_EQ(ToHex(out.GetBytes()), "01 02 00 00");
    EXPECT_EQ(out.doGetWritePos(), 2u);
    EXPECT_EQ(*out.GetData(), 1);

    out.Reserve(10);
    EXPECT_GE(out.GetBytes().capacity(), 8192u + 10u);
    EXPECT_EQ(out.GetSize(), 4u);

    out.Clear();
    EXPECT_EQ(out.GetSize(), 0u);
    EXPECT_EQ(out.doGetWritePos(), 0u);
    EXPECT_EQ(GvlCodeOf([&] { out.GetData(); }), GvlError::BinaryDataInaccessible);
}

// ---- IHistoryBinary --------------------------------------------------------------------------

TEST(GvlHistoryStream, RewindsOverKeptBytesAndReadsOnFromTheSource) {
    const std::vector<uint8_t> bytes = Iota(10);
    IHeapBinary source(bytes.data(), 10);
    IHistoryBinary history(source, true);

    uint8_t first[4] = {};
    history.doRead(first, 4);
    history.SetReadPos(0);
    uint8_t all[10] = {};
    // These 10 bytes are put together from the 4 kept by the first read and the 6 that follow them
    // in the source.
    history.doRead(all, 10);
    EXPECT_EQ(ToHex(all, 10), ToHex(bytes));
    EXPECT_TRUE(history.doIsEOF());
    EXPECT_EQ(GvlCodeOf([&] { history.SetReadPos(11); }), GvlError::PositionOutOfBounds);
    history.SetReadPos(10);
}

TEST(GvlHistoryStream, ClearingKeepReadsTheSourceDirectlyAfterTheHistory) {
    const std::vector<uint8_t> bytes = Iota(10);
    IHeapBinary source(bytes.data(), 10);
    IHistoryBinary history(source, true);
    uint32_t magic = 0;
    history >> magic;  // 00 01 02 03
    history.SetReadPos(0);
    // Clearing the flag discards nothing already kept: the 4 bytes of magic can still be replayed,
    // but what comes from the source after them is no longer stored.
    history.SetKeep(false);

    uint8_t got[6] = {};
    history.doRead(got, 6);  // 4 from the history, 2 straight from the source
    EXPECT_EQ(ToHex(got, 6), "00 01 02 03 04 05");
    EXPECT_EQ(GvlCodeOf([&] { history.SetReadPos(5); }),
              GvlError::PositionOutOfBounds);  // nothing beyond 4 was kept

    uint8_t rest[8] = {};
    // Six of the ten bytes are used up, so 8 cannot be served. Unlike IHeapBinary, which refuses
    // such a read without moving, this stream has taken the remaining 4 by the time it fails.
    EXPECT_EQ(GvlCodeOf([&] { history.doRead(rest, 8); }), GvlError::ReadOutOfBounds);
    EXPECT_TRUE(history.doIsEOF());  // the 4 bytes that arrived stay consumed
}

TEST(GvlHistoryStream, SkipKeepsWhatItPassesWhileKeepIsSet) {
    const std::vector<uint8_t> bytes = Iota(10);
    IHeapBinary source(bytes.data(), 10);
    {
        IHistoryBinary history(source, true);
        history.doSkip(3);
        // Skipped bytes have to be stored like read ones, otherwise going back to 7 would find
        // nothing to replay.
        history.doSkip(kSkipToEnd);
        EXPECT_TRUE(history.doIsEOF());
        history.SetReadPos(7);
        uint8_t tail[3] = {};
        history.doRead(tail, 3);
        EXPECT_EQ(ToHex(tail, 3), "07 08 09");
    }
    source.doSetReadPos(SeekBegin, 0);
    IHistoryBinary dropping(source, false);
    // Without keep the skip still moves the source to its end but leaves no history, so even
    // position 1 is out of bounds.
    dropping.doSkip(kSkipToEnd);
    EXPECT_TRUE(source.doIsEOF());
    EXPECT_EQ(GvlCodeOf([&] { dropping.SetReadPos(1); }), GvlError::PositionOutOfBounds);
}

TEST(GvlHistoryStream, DestructorHandsItsFlagsBackToTheSource) {
    const std::vector<uint8_t> bytes = Iota(4);
    IHeapBinary source(bytes.data(), 4);
    source.FormatFlags = BinaryBase::StorageAlignment64 | BinaryBase::TupleTagged;
    {
        IHistoryBinary history(source, true);
        EXPECT_EQ(history.FormatFlags, 1);  // not taken over from the source
        history.FormatFlags = BinaryBase::StorageAlignment32 | BinaryBase::OptionalTagged;
    }
    // 0x11 combines the two flags set inside the block. The 2 of StorageAlignment64 is gone, so
    // the destructor replaces the flags of the source instead of merging them.
    EXPECT_EQ(source.FormatFlags, 0x11);
}

// ---- file streams ----------------------------------------------------------------------------

class GvlFileStreams : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the six X characters, so it needs a modifiable
        // buffer, and pattern holds the real path afterwards. If it fails, the assertion leaves
        // SetUp and GoogleTest does not run the test body.
        std::string pattern = (std::filesystem::temp_directory_path() / "lmv-gvl-file-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override {
        // With this overload a failed removal is reported through ec instead of an exception, so
        // cleanup does not fail the test.
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    // The stream closes when the function returns, so the bytes are written out before a caller
    // opens the path. An existing file of that name is replaced, which the loop over the cut
    // lengths relies on.
    std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = (m_dir / name).string();
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    static std::string ReadFile(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    // Checks that the failure carries io_errc::stream before handing back its text. When nothing
    // is raised, the returned words make a HasSubstr check fail with a readable message.
    // Exceptions of other types pass through.
    static std::string FailureText(const std::function<void()>& action) {
        try {
            action();
        } catch (const std::ios_base::failure& e) {
            EXPECT_EQ(e.code(), std::make_error_code(std::io_errc::stream));
            return e.what();
        }
        return "no exception";
    }

    std::filesystem::path m_dir;
};

TEST_F(GvlFileStreams, ReadingPastTheEndFailsButReadSomeReturnsWhatIsThere) {
    const std::string path = WriteFile("five.bin", {1, 2, 3, 4, 5});
    uint8_t buffer[6] = {};
    {
        IFileBinary in(path, IFileBinary::ReadBinary);
        EXPECT_EQ(in.doGetSize(), 5u);
        EXPECT_THAT(FailureText([&] { in.doRead(buffer, 6); }),
                    HasSubstr("IFileBinary hit EOF during reading."));
    }
    IFileBinary in(path, IFileBinary::ReadBinary);
    EXPECT_EQ(in.doReadSome(buffer, 6), 5u);
    EXPECT_EQ(ToHex(buffer, 5), "01 02 03 04 05");
    EXPECT_TRUE(in.doIsEOF());
    EXPECT_EQ(in.doReadSome(buffer, 6), 0u);
}

TEST_F(GvlFileStreams, ReadingPastTheEndFailsAlikeOnEveryStreamKind) {
    // The same stored forms cut short, read from memory, through a history stream and from a
    // file: every kind fails through CReadPastEndError with code 21, each object still being
    // its own stream's failure and exactly one std::exception.
    OHeapBinary out;
    // The text takes 4 bytes of magic, 4 of length and 7 of characters with the terminator, the
    // number another 4, 19 in all. Cutting at 6 lands in the length (bytes 4 to 7), at 10 in the
    // characters (8 to 14) and at 17 in the number (15 to 18).
    out << std::string("abcdef") << uint32_t{7};
    const std::vector<uint8_t> whole = out.GetBytes();
    const struct {
        const char* what;
        std::size_t length;
    } cuts[] = {{"inside a size field", 6},
                {"inside the characters (checked up front)", 10},
                {"in the last value", 17}};
    for (const auto& cut : cuts) {
        const std::vector<uint8_t> bytes(whole.begin(),
                                         whole.begin() + static_cast<std::ptrdiff_t>(cut.length));
        const std::string path = WriteFile("cut.bin", bytes);
        IHeapBinary heap(bytes.data(), static_cast<uint32_t>(bytes.size()));
        // The history stream needs a source of its own, because reading through it moves that
        // source.
        IHeapBinary source(bytes.data(), static_cast<uint32_t>(bytes.size()));
        IHistoryBinary history(source, true);
        IFileBinary file(path, IFileBinary::ReadBinary);
        IBinaryBase* streams[] = {&heap, &history, &file};
        for (IBinaryBase* in : streams) {
            std::string text;
            uint32_t value = 0;
            try {
                *in >> text >> value;
                ADD_FAILURE() << cut.what << ": read";
            } catch (const std::exception& e) {
                // The handler matches only if std::exception is an unambiguous base of the thrown
                // object; with two such bases the exception would fly past it.
                const auto* pastEnd = dynamic_cast<const CReadPastEndError*>(&e);
                ASSERT_NE(pastEnd, nullptr) << cut.what << ": " << e.what();
                EXPECT_EQ(pastEnd->Code(), GvlError::ReadOutOfBounds);
                const std::string pastEndText = pastEnd->Text();  // what() rebuilds its text on every call
                EXPECT_EQ(pastEndText, e.what());
                // File failures remain standard stream failures, memory and history failures
                // remain GVL exceptions, so a handler for either family still catches its own
                // kind.
                if (in == &file) {
                    const auto* failure = dynamic_cast<const std::ios_base::failure*>(&e);
                    ASSERT_NE(failure, nullptr) << cut.what;
                    EXPECT_EQ(failure->code(), std::make_error_code(std::io_errc::stream));
                    EXPECT_THAT(e.what(), HasSubstr("IFileBinary hit EOF during reading."));
                } else {
                    const auto* gvl = dynamic_cast<const CGvlSuppException*>(&e);
                    ASSERT_NE(gvl, nullptr) << cut.what;
                    EXPECT_EQ(gvl->Code(), GvlError::ReadOutOfBounds);
                }
            }
        }
    }
}

// File streams count differently from heap streams. SeekEnd adds the offset, so -3 on ten bytes
// gives 7 where the heap needs +3, and an unknown origin moves the position where the heap does
// nothing.
TEST_F(GvlFileStreams, PositionsGoToTheStandardSeek) {
    const std::string path = WriteFile("ten.bin", Iota(10));
    IFileBinary in(path, IFileBinary::ReadBinaryAtEnd);
    EXPECT_EQ(in.doGetReadPos(), 10u);
    in.doSetReadPos(SeekEnd, -3);  // counted forwards from the end, as the standard seek counts
    EXPECT_EQ(in.doGetReadPos(), 7u);
    in.doSetReadPos(SeekCurrent, -5);
    EXPECT_EQ(in.doGetReadPos(), 2u);
    in.doSetReadPos(77, 4);  // unknown origins count from the beginning
    uint8_t byte = 0;
    in >> byte;
    EXPECT_EQ(byte, 4);
    in.doSkip(2);
    EXPECT_EQ(in.doGetReadPos(), 7u);
    EXPECT_FALSE(in.doIsEOF());
    in.doSkip(kSkipToEnd);
    EXPECT_TRUE(in.doIsEOF());
}

TEST_F(GvlFileStreams, SizeIsAskedOfTheFileSystemByPath) {
    const std::string path = WriteFile("gone.bin", Iota(6));
    IFileBinary in(path, IFileBinary::ReadBinary);
    uint8_t byte = 0;
    in >> byte;
    EXPECT_EQ(in.doGetSize(), 6u);
    EXPECT_EQ(in.doGetReadPos(), 1u);  // the size query leaves the position alone
    // On POSIX systems an open file can be removed while its stream stays usable. The size query
    // fails nevertheless, since it looks the path up anew.
    std::filesystem::remove(path);
    try {
        in.doGetSize();
        FAIL() << "no exception";
    } catch (const CGvlSuppException& e) {
        EXPECT_EQ(e.Code(), GvlError::FileInformationUnavailable);
        EXPECT_EQ(e.Message(), "Cannot get information for file/directory '" + path + "'.");
    }
}

TEST_F(GvlFileStreams, OpenFailuresAreStreamFailures) {
    const std::string missing = (m_dir / "missing.bin").string();
    EXPECT_THAT(FailureText([&] { IFileBinary in(missing, IFileBinary::ReadBinary); }),
                HasSubstr("Invalid stream state"));
    EXPECT_THAT(FailureText([&] { IFileBinary in(missing, 7); }), HasSubstr("Invalid stream state"));
    // The parent directory does not exist, and opening for writing creates at most the file
    // itself. The exception comes out of the constructor, so the caller gets no stream object.
    EXPECT_THAT(FailureText([&] {
                    OFileBinary out((m_dir / "no" / "dir.bin").string(), OFileBinary::WriteTruncate);
                }),
                HasSubstr("Invalid stream state"));
}

TEST_F(GvlFileStreams, TruncateEmptiesTheFileAndAppendAddsToIt) {
    const std::string path = WriteFile("out.bin", {9, 9, 9});
    {
        OFileBinary out(path, OFileBinary::WriteTruncate);
        out << uint32_t{0x01020304};
        EXPECT_EQ(out.doGetSize(), 4u);
        out.Close();
    }
    EXPECT_EQ(ReadFile(path), std::string("\x04\x03\x02\x01", 4));
    {
        OFileBinary out(path, OFileBinary::WriteAppend);
        // There is no Close here: leaving the scope destroys the stream, and the byte has to be in
        // the file by then, behind the four already there.
        out << uint8_t{0xFF};
    }
    EXPECT_EQ(ReadFile(path), std::string("\x04\x03\x02\x01\xFF", 5));
}

}  // namespace
