/*
 * Tests low-level file access on real files in temporary folders, then an in-memory buffer with a
 * position and a checksum. The file tests pass the descriptor from GetHandle to POSIX read and
 * write, so that access rights and position are observed at system level and not just through the
 * class's own answers. The buffer tests compare its checksum with a slow bitwise calculation.
 * WriteTo joins the two classes by putting the whole buffer at the file's current position.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omracontainer/crc_buffer_access.h"
#include "omra/src/omracontainer/file_access_low_stdio.h"
#include "tests/support/scoped_environment.h"

using namespace QORV::OMRA;
using namespace QORV::OMRA::CONTAINER;
using lumivane::test::TempFolder;
namespace fs = std::filesystem;

namespace {

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before the function returns. Existing content is replaced.
void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Opens the path separately, so it reads from the first byte wherever the tested descriptor
// stands. A file that cannot be opened yields an empty string, just like an empty file.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Really writes a byte, so check the file's content before calling it.
bool CanWrite(const CFileAccessLOWSTDIO& file) { return ::write(file.GetHandle(), "w", 1) == 1; }

// End of file gives 0 and counts as readable, which the freshly created empty files need; only an
// error such as that of a write-only descriptor gives -1.
bool CanRead(const CFileAccessLOWSTDIO& file) {
    char c = 0;
    return ::read(file.GetHandle(), &c, 1) >= 0;
}

}  // namespace

// The open modes need an existing file and keep its content; the create modes make a missing file
// and empty an existing one. Each combination of mode and prior existence has its own row.
TEST(FileAccessLowStdioTest, ModesFollowTheirAccessAndCreationRules) {
    struct Case {
        FileAccessMode mode;
        bool existing;
        bool opens;
        bool readable;
        bool writable;
        const char* contentAfterOpen;  // null: the file does not exist afterwards
    };
    const Case cases[] = {
        {kOpenRead, true, true, true, false, "old"},
        {kOpenRead, false, false, false, false, nullptr},
        {kOpenReadWrite, true, true, true, true, "old"},
        {kOpenReadWrite, false, false, false, false, nullptr},
        {kOpenWrite, true, true, false, true, "old"},
        {kOpenWrite, false, false, false, false, nullptr},
        {kCreateReadWrite, true, true, true, true, ""},
        {kCreateReadWrite, false, true, true, true, ""},
        {kCreateWrite, true, true, false, true, ""},
        {kCreateWrite, false, true, false, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) +
                     (c.existing ? " on an existing file" : " on a missing file"));
        // A new folder for each case, so that a file created by one row cannot exist already for
        // the next.
        TempFolder folder;
        const fs::path path = folder.Path() / "block.dat";
        if (c.existing) WriteText(path, "old");

        CFileAccessLOWSTDIO file;
        ASSERT_EQ(file.Open(path.string(), c.mode), c.opens);
        EXPECT_EQ(file.IsOpen(), c.opens);
        if (c.contentAfterOpen == nullptr) {
            EXPECT_FALSE(fs::exists(path));
            EXPECT_EQ(file.GetHandle(), CFileAccessLOWSTDIO::kInvalidHandle);
            continue;
        }
        // Compared before CanWrite below changes the file.
        EXPECT_EQ(ReadText(path), c.contentAfterOpen);
        EXPECT_EQ(CanRead(file), c.readable);
        EXPECT_EQ(CanWrite(file), c.writable);
        EXPECT_TRUE(file.Close());
    }
}

// An unknown mode throws, whereas a missing file merely makes Open return false. The object stays
// closed and nothing appears on disk, so the mode has to be rejected before a file is created.
TEST(FileAccessLowStdioTest, UnknownModeThrowsInvalidAccessModeWithThePath) {
    TempFolder folder;
    const std::string path = (folder.Path() / "x.dat").string();
    for (const int32_t mode : {5, 7, -1}) {
        CFileAccessLOWSTDIO file;
        try {
            file.Open(path, static_cast<FileAccessMode>(mode));
            ADD_FAILURE() << "mode " << mode << " was accepted";
        } catch (const COMRAFileException& e) {
            EXPECT_EQ(e.GetErrorCode(), OmraError::InvalidAccessMode);
            EXPECT_EQ(e.GetMessage(), "invalid access mode");
            EXPECT_EQ(e.GetFileName(), path);
        }
        EXPECT_FALSE(file.IsOpen());
        EXPECT_FALSE(fs::exists(path));
    }
}

TEST(FileAccessLowStdioTest, SecondOpenKeepsTheFirstFile) {
    TempFolder folder;
    WriteText(folder.Path() / "first", "1");
    WriteText(folder.Path() / "second", "2");
    CFileAccessLOWSTDIO file;
    ASSERT_TRUE(file.Open((folder.Path() / "first").string(), kOpenRead));
    const int handle = file.GetHandle();
    // Returns true without using the new path or mode: true says that a file is open, not that it
    // is the requested one. Call Close first to switch files.
    EXPECT_TRUE(file.Open((folder.Path() / "second").string(), kCreateWrite));
    EXPECT_EQ(file.GetHandle(), handle);
    EXPECT_EQ(ReadText(folder.Path() / "second"), "2");  // not truncated: it was never opened
    char c = 0;
    ASSERT_EQ(::read(file.GetHandle(), &c, 1), 1);
    EXPECT_EQ(c, '1');
}

// Close with nothing open returns false and does not throw, both before the first Open and after
// an earlier Close.
TEST(FileAccessLowStdioTest, CloseReportsWhetherAFileWasClosed) {
    TempFolder folder;
    CFileAccessLOWSTDIO file;
    EXPECT_FALSE(file.Close());
    ASSERT_TRUE(file.Open((folder.Path() / "f").string(), kCreateWrite));
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(file.Close());
    // Closed objects can be opened again.
    EXPECT_TRUE(file.Open((folder.Path() / "f").string(), kOpenRead));
}

// Both writers live in one process. Classic POSIX record locks (F_SETLK) do not conflict within a
// process, so they could not provide the exclusion checked here.
TEST(FileAccessLowStdioTest, WritersExcludeEachOtherButNotReaders) {
    TempFolder folder;
    const std::string path = (folder.Path() / "held.dat").string();
    WriteText(path, "content");
    CFileAccessLOWSTDIO writer;
    ASSERT_TRUE(writer.Open(path, kOpenReadWrite));

    for (const FileAccessMode mode : {kOpenReadWrite, kOpenWrite, kCreateReadWrite, kCreateWrite}) {
        CFileAccessLOWSTDIO second;
        EXPECT_FALSE(second.Open(path, mode)) << "mode " << mode;
    }
    // Truncation has to wait until exclusive access is granted; opening with O_TRUNC would empty
    // the file before the refusal.
    EXPECT_EQ(ReadText(path), "content");  // the refused truncating modes left it alone

    CFileAccessLOWSTDIO reader;
    EXPECT_TRUE(reader.Open(path, kOpenRead));

    writer.Close();
    CFileAccessLOWSTDIO next;
    // The reader is still open here, so an existing reader does not hold up a writer either.
    EXPECT_TRUE(next.Open(path, kOpenWrite));
}

TEST(FileAccessLowStdioTest, FindsTheFileWhateverTheCaseAndSeparators) {
    TempFolder folder;
    fs::create_directory(folder.Path() / "Run");
    WriteText(folder.Path() / "Run" / "ANALYSIS.KVF", "kvf");
    CFileAccessLOWSTDIO file;
    // Mixes native slashes in the folder part with backslashes after it, and the file name differs
    // from the one on disk in letter case.
    ASSERT_TRUE(file.Open(folder.Path().string() + "\\Run\\analysis.kvf", kOpenRead));
    char buffer[3] = {};
    ASSERT_EQ(::read(file.GetHandle(), buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "kvf");

    // Creating a differently spelled name replaces the existing file instead of adding one.
    CFileAccessLOWSTDIO created;
    ASSERT_TRUE(created.Open((folder.Path() / "Run" / "Analysis.kvf").string(), kCreateWrite));
    EXPECT_EQ(ReadText(folder.Path() / "Run" / "ANALYSIS.KVF"), "");
    std::vector<std::string> names;
    // The single entry keeps its old spelling: the file is emptied, not renamed to the requested
    // form.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.Path() / "Run")) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"ANALYSIS.KVF"});
}

// POSIX open accepts a folder for reading, so the kOpenRead case needs a check of its own; for
// writing, the system refuses by itself.
TEST(FileAccessLowStdioTest, FoldersAreNotOpened) {
    TempFolder folder;
    CFileAccessLOWSTDIO file;
    EXPECT_FALSE(file.Open(folder.Path().string(), kOpenRead));
    EXPECT_FALSE(file.Open(folder.Path().string(), kCreateWrite));
    EXPECT_FALSE(file.IsOpen());
}

// A file that cannot be opened keeps what the system said, for the reader's message.
TEST(FileAccessLowStdioTest, FailedOpenKeepsTheSystemsReason) {
    TempFolder folder;
    // The link points to its own name, so resolving it never reaches a file and the system gives
    // up with ELOOP.
    fs::create_symlink("loop", folder.Path() / "loop");
    WriteText(folder.Path() / "f", "x");
    const struct Case {
        std::string path;
        int error;
    } cases[] = {
        {(folder.Path() / "missing").string(), ENOENT},
        {(folder.Path() / "loop").string(), ELOOP},
        {(folder.Path() / "f" / "below").string(), ENOTDIR},
    };
    for (const Case& c : cases) {
        CFileAccessLOWSTDIO file;
        EXPECT_FALSE(file.Open(c.path, kOpenRead)) << c.path;
        EXPECT_EQ(file.LastOpenError(), c.error) << c.path;
        // A successful Open on the same object clears the error left by the failed one.
        ASSERT_TRUE(file.Open((folder.Path() / "f").string(), kOpenRead));
        EXPECT_EQ(file.LastOpenError(), 0);
    }
}

TEST(FileAccessLowStdioTest, PositionsAreSixtyFourBitAndLengthKeepsThePosition) {
    TempFolder folder;
    CFileAccessLOWSTDIO file;
    ASSERT_TRUE(file.Open((folder.Path() / "sparse").string(), kCreateReadWrite));
    ASSERT_TRUE(CFileAccessLOWSTDIO::WriteFully(file.GetHandle(), "0123456789", 10));
    EXPECT_EQ(file.Tell(), 10u);
    EXPECT_EQ(file.GetFileLength(), 10u);

    file.Seek(3);
    // Asked for at position 3, away from the end, so a length found by seeking to the end has to
    // put the position back. The read below confirms it on the descriptor itself.
    EXPECT_EQ(file.GetFileLength(), 10u);
    EXPECT_EQ(file.Tell(), 3u);
    char c = 0;
    ASSERT_EQ(::read(file.GetHandle(), &c, 1), 1);
    EXPECT_EQ(c, '3');

    // Beyond 4 GiB: a sparse file takes no room.
    const uint64_t far = (uint64_t{5} << 30) + 7;
    file.Seek(far);
    EXPECT_EQ(file.Tell(), far);
    ASSERT_TRUE(CFileAccessLOWSTDIO::WriteFully(file.GetHandle(), "x", 1));
    EXPECT_EQ(file.GetFileLength(), far + 1);
    EXPECT_EQ(file.Tell(), far + 1);
}

TEST(FileAccessLowStdioTest, PositionFailuresThrowCode116) {
    CFileAccessLOWSTDIO closed;
    // Code and empty file name are common to the three operations; the message alone tells them
    // apart. A caller who wants the path in a report has to add it.
    const auto expectFailure = [](auto&& call, const std::string& message) {
        try {
            call();
            ADD_FAILURE() << message << ": nothing thrown";
        } catch (const COMRAFileException& e) {
            EXPECT_EQ(e.GetErrorCode(), OmraError::LowLevelIoFailed);
            EXPECT_EQ(e.GetMessage(), message);
            EXPECT_EQ(e.GetFileName(), "");
        }
    };
    expectFailure([&] { closed.Tell(); }, "telling failed for low level IO");
    expectFailure([&] { closed.Seek(0); }, "seeking failed for low level IO");
    expectFailure([&] { closed.GetFileLength(); }, "file length failed for low level IO");

    TempFolder folder;
    CFileAccessLOWSTDIO file;
    ASSERT_TRUE(file.Open((folder.Path() / "f").string(), kCreateWrite));
    // The file is open, so the value itself causes the failure: 2^64 - 1 does not fit the signed
    // off_t and would turn into -1.
    expectFailure([&] { file.Seek(std::numeric_limits<uint64_t>::max()); },
                  "seeking failed for low level IO");
}

// ---- CRC buffer ------------------------------------------------------------------------------

namespace {

// CRC-32/MPEG-2 one bit at a time, straight from its definition.
uint32_t BitwiseCrc(const uint8_t* data, std::size_t size) {
    // The register starts with all bits set, so leading zero bytes affect the result.
    uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        // The byte enters at the top because this variant takes the most significant bit first.
        // Without the cast, bytes from 0x80 up would be shifted into the sign bit of an int.
        crc ^= static_cast<uint32_t>(data[i]) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    // There is no final inversion. For size 0 this gives 0xFFFFFFFF, which ComputeCRC has to
    // match, whereas GetCRC on an empty buffer gives 0.
    return crc;
}

// Takes the length from GetSize, so embedded zero bytes are kept, and ignores the buffer's
// position.
std::string BufferText(const CCRCBufferAccess& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
}

}  // namespace

TEST(CrcBufferAccessTest, ChecksumIsCrc32Mpeg2) {
    CCRCBufferAccess buffer;
    EXPECT_EQ(buffer.GetCRC(), 0u);  // empty buffer
    // The customary check input for CRC algorithms; 0x0376E6E7 is the known result for
    // CRC-32/MPEG-2.
    ASSERT_TRUE(buffer.Write("123456789", 9));
    EXPECT_EQ(buffer.GetCRC(), 0x0376E6E7u);
    buffer.Seek(2);  // the position does not matter
    EXPECT_EQ(buffer.GetCRC(), 0x0376E6E7u);
    buffer.Clear();
    EXPECT_EQ(buffer.GetCRC(), 0u);
    EXPECT_EQ(buffer.Tell(), 0u);
}

TEST(CrcBufferAccessTest, ChecksumMatchesTheBitwiseDefinitionForEveryLengthAndAlignment) {
    uint8_t data[300];
    uint32_t state = 12345;
    for (uint8_t& byte : data) {
        // A linear congruential generator with a fixed start gives the same bytes in every run.
        // The low bits of such a generator repeat quickly, so the byte is taken from bit 16
        // upwards.
        state = state * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(state >> 16);
    }
    // Eight neighbouring offsets cover each alignment within an 8-byte word. Sizes grow by 1 up to
    // 40 and then by 37, so at offset 0 they go on with 77, 114 and so forth up to 299.
    for (std::size_t offset = 0; offset < 8; ++offset) {
        for (std::size_t size = 0; size + offset <= sizeof data; size += (size < 40 ? 1 : 37)) {
            ASSERT_EQ(CCRCBufferAccess::ComputeCRC(data + offset, size), BitwiseCrc(data + offset, size))
                << "offset " << offset << ", size " << size;
        }
    }
    // Continuing over pieces gives the checksum of the whole.
    const uint32_t head = CCRCBufferAccess::ComputeCRC(data, 13);
    EXPECT_EQ(CCRCBufferAccess::ComputeCRC(data + 13, sizeof data - 13, head), BitwiseCrc(data, sizeof data));
}

TEST(CrcBufferAccessTest, WritesOverwriteAndGrowFromThePosition) {
    CCRCBufferAccess buffer;
    // A write of no bytes returns false and leaves the buffer empty.
    EXPECT_FALSE(buffer.Write("x", 0));
    EXPECT_EQ(buffer.GetSize(), 0u);

    ASSERT_TRUE(buffer.Write("abcd", 4));
    buffer.Seek(1);
    // Four bytes from position 1 replace "bcd" and add one more, so the size becomes 1 + 4 = 5.
    ASSERT_TRUE(buffer.Write("WXYZ", 4));
    EXPECT_EQ(buffer.GetSize(), 5u);
    EXPECT_EQ(buffer.Tell(), 5u);
    EXPECT_EQ(BufferText(buffer), "aWXYZ");

    buffer.Seek(1);
    ASSERT_TRUE(buffer.Write("-", 1));  // inside: nothing grows
    EXPECT_EQ(BufferText(buffer), "a-XYZ");

    buffer.Seek(8);  // beyond the end: the gap reads as zero bytes
    ASSERT_TRUE(buffer.Write("!", 1));
    // The explicit length is needed because the zero bytes would end the literal early. Size 5
    // leaves bytes 5 to 7 as the gap, and "!" at position 8 makes 9.
    EXPECT_EQ(BufferText(buffer), std::string("a-XYZ\0\0\0!", 9));
    EXPECT_EQ(buffer.Tell(), 9u);
}

TEST(CrcBufferAccessTest, ReadsOnlyWhatTheBufferHolds) {
    CCRCBufferAccess buffer;
    ASSERT_TRUE(buffer.Write("abcdef", 6));
    buffer.Seek(2);
    char out[8] = {};
    EXPECT_FALSE(buffer.Read(out, 0));
    EXPECT_EQ(buffer.Tell(), 2u);
    // 2 + 5 = 7 exceeds the 6 bytes held. A read that does not fit is refused as a whole and
    // leaves the position alone, so a shorter read can follow.
    EXPECT_FALSE(buffer.Read(out, 5));  // one byte too many
    EXPECT_EQ(buffer.Tell(), 2u);
    ASSERT_TRUE(buffer.Read(out, 4));
    EXPECT_EQ(std::string(out, 4), "cdef");
    EXPECT_EQ(buffer.Tell(), 6u);
    EXPECT_FALSE(buffer.Read(out, 1));

    // Seek accepts the position and the read refuses it. Adding 2 would wrap to 1, which is below
    // the size of 6, so a bounds check based on that sum would let the read through.
    buffer.Seek(std::numeric_limits<uint64_t>::max());  // no wrap-around past the end
    EXPECT_FALSE(buffer.Read(out, 2));
    buffer.Seek(100);
    EXPECT_FALSE(buffer.Read(out, 1));
}

TEST(CrcBufferAccessTest, WriteToWritesTheWholeBuffer) {
    TempFolder folder;
    const fs::path path = folder.Path() / "frame.bin";
    CFileAccessLOWSTDIO file;
    ASSERT_TRUE(file.Open(path.string(), kCreateWrite));
    // Moves the file position to 5, so the 7 buffer bytes must follow and end at 12.
    ASSERT_TRUE(CFileAccessLOWSTDIO::WriteFully(file.GetHandle(), "head:", 5));

    CCRCBufferAccess buffer;
    // Reserved room must not count as content: 7 bytes are written, not 64.
    buffer.Reserve(64);
    ASSERT_TRUE(buffer.Write("payload", 7));
    buffer.Seek(0);  // the position does not limit what is written
    buffer.WriteTo(file);
    EXPECT_EQ(file.Tell(), 12u);
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(ReadText(path), "head:payload");
}

// WriteTo reports its failures as a COMRAContentException, not as the COMRAFileException that the
// position calls use.
TEST(CrcBufferAccessTest, FailedWriteToThrowsWritingIncomplete) {
    CCRCBufferAccess buffer;
    ASSERT_TRUE(buffer.Write("data", 4));

    TempFolder folder;
    WriteText(folder.Path() / "read-only", "");
    CFileAccessLOWSTDIO full, readOnly, closed;
    // On Linux /dev/full can be opened, but writing to it fails with ENOSPC. The other two cases
    // are a descriptor without write access and an object with no file open.
    ASSERT_TRUE(full.Open("/dev/full", kOpenWrite));
    ASSERT_TRUE(readOnly.Open((folder.Path() / "read-only").string(), kOpenRead));
    for (CFileAccessLOWSTDIO* file : {&full, &readOnly, &closed}) {
        try {
            buffer.WriteTo(*file);
            ADD_FAILURE() << "nothing thrown";
        } catch (const COMRAContentException& e) {
            EXPECT_EQ(e.GetErrorCode(), OmraError::WritingIncomplete);
            EXPECT_STREQ(e.what(), "writing incomplete");
        }
    }
}
