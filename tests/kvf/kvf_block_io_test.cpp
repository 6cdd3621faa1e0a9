/*
 * Checks the byte layout and failure behaviour of framed, CRC-protected records and of the record
 * chain that is walked by size. The frame tests build an image in memory, write it to a temporary
 * file through the fixture, read it back from offset 0, and compare the result code and the file
 * position. Refused frames are reported as result codes, while the record-level helpers report
 * damage by throwing COMRAContentException, so the two groups assert differently. Expected bytes
 * and offsets are written out as literals, so a change to the stored format shows up here even if
 * writer and reader change together.
 */
#include "backends/kvf/container/kvf_block_io.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omra/src/omrabase/omra_error_codes.h"
#include "tests/kvf/kvf_test_files.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace QORV::OMRA;
using namespace QORV::OMRA::KVF;
using lumivane::test::AppendFrame;
using lumivane::test::ByteBuilder;
using lumivane::test::ReadFileBytes;
using lumivane::test::TempFolder;
using lumivane::test::ToHex;
using lumivane::test::WriteFileBytes;

// "123456789" has the CRC-32/MPEG-2 check value 0x0376E6E7.
const std::vector<uint8_t> kCheckPayload = ByteBuilder().Chars("123456789").Take();

class KvfFrameTest : public ::testing::Test {
protected:
    // Each call in a test uses the same file name, so a later image takes the place of the earlier
    // one. Tests that need two images open them one after the other.
    std::string Write(const std::vector<uint8_t>& bytes) {
        const std::string path = (m_folder.Path() / "frames.bin").string();
        WriteFileBytes(path, bytes);
        return path;
    }

    // Reads one frame from the start of `bytes`, keeping the payload and the final position.
    FrameResult ReadOne(const std::vector<uint8_t>& bytes, std::vector<uint8_t>* payload = nullptr,
                        uint64_t* position = nullptr) {
        CFileAccessLOWSTDIO file;
        // EXPECT rather than ASSERT, because the fatal gtest macros return without a value and do
        // not compile in a function that returns a FrameResult.
        EXPECT_TRUE(file.Open(Write(bytes), CONTAINER::kOpenRead));
        const FrameResult result = m_reader.ReadCrcFramed(file, [&](CCRCBufferAccess& buffer) {
            if (payload != nullptr) payload->assign(buffer.GetData(), buffer.GetData() + buffer.GetSize());
        });
        // Taken after the read, so it shows where the reader left the file: past the frame on
        // success, back at its start on refusal.
        if (position != nullptr) *position = file.Tell();
        return result;
    }

    TempFolder m_folder;
    CCrcFrameReader m_reader;
};

TEST_F(KvfFrameTest, WrittenFrameEqualsItsLayout) {
    const std::string path = (m_folder.Path() / "out.bin").string();
    {
        // The inner scope ends the lifetime of the file object before the path is read back below.
        CFileAccessLOWSTDIO file;
        ASSERT_TRUE(file.Open(path, CONTAINER::kCreateReadWrite));
        CCRCBufferAccess payload;
        WriteToCrcBuffer(payload, kCheckPayload.data(), static_cast<uint32_t>(kCheckPayload.size()));
        WriteCrcFramed(file, payload);
        WriteCrcFramed(file, CCRCBufferAccess());  // an empty payload has CRC 0
        WriteFileEnd(file);
    }
    // Numbers are little-endian, so 01 50 A0 BF is the type word 0xBFA05001. The third word of a
    // start record is the length of the whole frame: 12 + 9 + 12 = 33 = 0x21 for the check
    // payload, and 24 = 0x18 for the empty one. The third word of an end record is the CRC of the
    // payload alone. The file end is a single 12-byte record, not a frame.
    const auto expected = ByteBuilder()
                              .Hex("0C 00 00 00 01 50 A0 BF 21 00 00 00")
                              .Bytes(kCheckPayload)
                              .Hex("0C 00 00 00 02 50 A0 BF E7 E6 76 03")
                              .Hex("0C 00 00 00 01 50 A0 BF 18 00 00 00")
                              .Hex("0C 00 00 00 02 50 A0 BF 00 00 00 00")
                              .Hex("0C 00 00 00 03 50 A0 BF 00 00 00 00")
                              .Take();
    EXPECT_EQ(ToHex(ReadFileBytes(path)), ToHex(expected));
}

TEST_F(KvfFrameTest, ReadsFrameAndIgnoresTheRecordSizeWords) {
    ByteBuilder bytes;
    AppendFrame(bytes, kCheckPayload);
    // The end record starts at 12 + 9 = 21. With both size words wrong the frame must still be
    // read, so its extent has to come from the length word at offset 8.
    bytes.PatchU32(0, 99).PatchU32(12 + 9, 7);  // size words of start and end records
    std::vector<uint8_t> payload;
    uint64_t position = 0;
    EXPECT_EQ(ReadOne(bytes.Take(), &payload, &position), kFrameRead);
    EXPECT_EQ(payload, kCheckPayload);
    // 12 bytes of start record, 9 of payload and 12 of end record.
    EXPECT_EQ(position, 33u);
}

TEST_F(KvfFrameTest, DamagedFramesAreAbsentOrMismatchedAndLeaveThePositionAtTheFrame) {
    // Builds a valid 33-byte frame, overwrites its length word and cuts the image to `keep` bytes.
    // Passing 33 for both gives an intact frame.
    const auto frame = [](uint32_t length, std::size_t keep) {
        ByteBuilder bytes;
        AppendFrame(bytes, kCheckPayload);
        bytes.PatchU32(8, length);
        auto image = bytes.Take();
        image.resize(keep);
        return image;
    };
    auto altered = frame(33, 33);
    // The payload occupies bytes 12 to 20, so this flips one bit in its fourth byte and leaves
    // both records intact. That is why this case alone expects a CRC mismatch.
    altered[15] ^= 0x01;
    auto wrongEnd = frame(33, 33);
    wrongEnd[25] = 0x03;  // end record holds 0x5003
    auto wrongTag = frame(33, 33);
    // Changes the upper half of the start record's type word from 0xBFA0 to 0xBFA1, while the type
    // 0x5001 stays right.
    wrongTag[6] = 0xA1;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        FrameResult expected;
    };
    // The lengths probe both limits: 23 is one less than the 24 bytes of an empty frame, and 34 is
    // one more than the file holds. 0xFFFFFFFF would wrap if it were added to an offset in 32
    // bits. The last entry is a valid file-end record standing where a frame could start.
    const std::vector<Case> cases = {
        {"one payload byte altered", altered, kFrameCrcMismatch},
        {"length 0", frame(0, 33), kFrameAbsent},
        {"length 23", frame(23, 33), kFrameAbsent},
        {"length past the end", frame(34, 33), kFrameAbsent},
        {"huge length", frame(0xFFFFFFFF, 33), kFrameAbsent},
        {"end record cut", frame(33, 30), kFrameAbsent},
        {"start record cut", frame(33, 8), kFrameAbsent},
        {"end record of another type", wrongEnd, kFrameAbsent},
        {"start record with a wrong tag", wrongTag, kFrameAbsent},
        {"no frame at all", ByteBuilder().U32(12).U32(0xBFA05003).U32(0).Take(), kFrameAbsent},
    };
    for (const Case& c : cases) {
        // Starts at a value no case expects, so the 0 checked below must have come from the file.
        uint64_t position = 99;
        EXPECT_EQ(ReadOne(c.bytes, nullptr, &position), c.expected) << c.name;
        EXPECT_EQ(position, 0u) << c.name;
    }
}

// The frame itself is intact, so only the callback can cause the refusal. Its failure must come
// back as a result code with the position restored, not escape as an exception.
TEST_F(KvfFrameTest, ParserRefusingThePayloadMakesTheFrameAbsent) {
    ByteBuilder bytes;
    AppendFrame(bytes, kCheckPayload);
    CFileAccessLOWSTDIO file;
    ASSERT_TRUE(file.Open(Write(bytes.Take()), CONTAINER::kOpenRead));
    const FrameResult result = m_reader.ReadCrcFramed(file, [](CCRCBufferAccess& buffer) {
        KvfSideFileHeader header{};
        GetLayout(buffer, header);  // 28 bytes from a 9-byte payload
    });
    EXPECT_EQ(result, kFrameAbsent);
    EXPECT_EQ(file.Tell(), 0u);
}

// The full type word is the tag shifted left by 16 bits, combined with the type: 0xBFA1 and 0x5002
// give 0xbfa15002. The offset is printed in hexadecimal, so 1234 appears as 0x4d2. A spectrum
// condition is named in the message, whereas a file end gets the general wording.
TEST(KvfRecordHeadTest, CheckResourceTypeNamesBothTypeWordsTheKindAndThePlace) {
    EXPECT_NO_THROW(CheckResourceType(KvfRecordHead{12, RT_FILE_END, 0xBFA0}, RT_FILE_END, 0));
    try {
        CheckResourceType(KvfRecordHead{12, 0x5002, 0xBFA1}, RT_FILE_END, 1234);
        FAIL() << "no exception";
    } catch (const COMRAContentException& e) {
        EXPECT_EQ(e.GetErrorCode(), OmraError::WrongResourceType);
        EXPECT_STREQ(e.what(),
                     "record at 0x4d2: its type word 0xbfa15002 is not the one expected there, 0xbfa05003");
    }
    try {
        CheckResourceType(KvfRecordHead{12, RT_LINE_DATA, 0xBFA0}, RT_SPECTRUM_CONDITION, 0x10);
        FAIL() << "no exception";
    } catch (const COMRAContentException& e) {
        EXPECT_STREQ(e.what(),
                     "record at 0x10: its type word 0xbfa01002 is not a spectrum condition's, 0xbfa02002");
    }
}

// Unset floats hold -1 and unset byte codes hold 0xFF, so 0 remains usable as a real value. The
// array count is the exception and starts at 0.
TEST(KvfRecordFormatTest, DefaultQuickInfoEntryIsUnset) {
    const KvfQuickInfoEntry entry = MakeDefaultQuickInfoEntry();
    for (float value : {entry.firstPeakPosition, entry.lastPeakPosition, entry.firstLineValue,
                        entry.highestIntensity, entry.intensitySum, entry.conditionValue})
        EXPECT_EQ(value, -1.0f);
    EXPECT_EQ(entry.polarity, 0xFF);
    EXPECT_EQ(entry.acquisitionMode, 0xFF);
    EXPECT_EQ(entry.scanMode, 0xFF);
    EXPECT_EQ(entry.arrayCount, 0);
}

TEST_F(KvfFrameTest, ShortReadsAndWritesReportTheirCodes) {
    CFileAccessLOWSTDIO file;
    ASSERT_TRUE(file.Open(Write({1, 2, 3}), CONTAINER::kOpenRead));
    uint8_t bytes[4];
    try {
        ReadFromFile(file, bytes, 4);
        FAIL() << "no exception";
    } catch (const COMRAContentException& e) {
        EXPECT_EQ(e.GetErrorCode(), OmraError::ReadingIncomplete);
        // GetMessage gives the bare text, while what() adds the record offset and the byte counts
        // in hexadecimal.
        EXPECT_EQ(e.GetMessage(), "reading incomplete");
        // The read began at offset 0 and found three of its four bytes.
        EXPECT_STREQ(e.what(), "record at 0x0: reading incomplete: 0x4 bytes needed, 0x3 left");
    }
    CCRCBufferAccess buffer;
    WriteToCrcBuffer(buffer, bytes, 2);
    // One of the two bytes remains after the seek, so a read of two must throw.
    buffer.Seek(1);
    EXPECT_THROW(ReadFromCrcBuffer(buffer, bytes, 2), COMRAContentException);
    // The file is open for reading only.
    try {
        WriteToFile(file, bytes, 1);
        FAIL() << "no exception";
    } catch (const COMRAContentException& e) {
        EXPECT_EQ(e.GetErrorCode(), OmraError::WritingIncomplete);
    }
    // A null source is reported by the return value, not by an exception, even on this file where
    // a real write throws.
    EXPECT_FALSE(WriteToFile(file, nullptr, 1));
}

TEST_F(KvfFrameTest, RegionWalkRecordsEachTypeInOrderAndStopsAtADamagedRecord) {
    const auto region = ByteBuilder()
                            .U32(12)
                            .U32(0xBFA03003)
                            .U32(0)  // description at 4
                            .U32(8)
                            .U32(0xBFA00006)  // calibration at 16
                            .U32(10)
                            .U32(0xBFA00006)
                            .U16(0)  // calibration at 24
                            .Take();
    // Four bytes in front of the region make file offsets differ from region offsets, so the
    // directory is shown to store positions in the file. Adding each record's size gives the next
    // one: 4 + 12 = 16, 16 + 8 = 24, and 24 + 10 = 34, the end of the file.
    std::vector<uint8_t> bytes = {0, 0, 0, 0};
    bytes.insert(bytes.end(), region.begin(), region.end());
    CFileAccessLOWSTDIO file;
    ASSERT_TRUE(file.Open(Write(bytes), CONTAINER::kOpenRead));
    MetaRegionDirectory directory;
    WalkRegion(file, 4, bytes.size(), directory);
    uint64_t offset = 0;
    ASSERT_TRUE(directory.Take(RT_ANALYSIS_DESCRIPTION, offset));
    EXPECT_EQ(offset, 4u);
    EXPECT_EQ(directory.TakeAll(RT_CALIBRATION_BLOCK), (std::vector<uint64_t>{16, 24}));
    // TakeAll removed both calibration entries, so nothing of that type is left to take.
    EXPECT_FALSE(directory.Take(RT_CALIBRATION_BLOCK, offset));

    // An end of 33 cuts the 10-byte record at 24 by one byte. An end of 6 leaves two bytes of the
    // 8 that the first record's size and type words need.
    for (uint64_t end : {bytes.size() - 1, uint64_t{6}}) {  // last record or a head cut by the end
        MetaRegionDirectory partial;
        EXPECT_THROW(WalkRegion(file, 4, end, partial), COMRAContentException) << end;
    }
    auto tooSmall = bytes;
    // Byte 16 is the low byte of the first calibration record's size word, which changes from 8 to
    // 4.
    tooSmall[16] = 4;  // a size below 8 would never advance
    CFileAccessLOWSTDIO small;
    ASSERT_TRUE(small.Open(Write(tooSmall), CONTAINER::kOpenRead));
    try {
        MetaRegionDirectory damaged;
        WalkRegion(small, 4, tooSmall.size(), damaged);
        FAIL() << "no exception";
    } catch (const COMRAContentException& e) {
        EXPECT_EQ(e.GetErrorCode(), OmraError::WrongResourceType);
    }
}

}  // namespace
