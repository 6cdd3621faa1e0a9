// The file-state snapshot the container compares to notice changes made by others.

#include "backends/klo/tarnex/file_state.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/gvl/src/generic/mfc_exception.h"
#include "tests/support/temp_folder.h"

using lumivane::test::TempFolder;
using Tarnex::CFileState;
namespace fs = std::filesystem;

namespace {

// The temporary stream is closed at the end of the statement, so the bytes are on file before
// SetWriteTime runs; a later flush would replace the time set there.
void Write(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// The first element is the access time and the second the modification time, so only the latter
// gets the nanoseconds. A failed ASSERT leaves just this helper, not the calling test.
void SetWriteTime(const fs::path& path, time_t seconds, long nanoseconds) {
    struct timespec times[2] = {{seconds, 0}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

}  // namespace

TEST(FileState, EqualForAnUnchangedFileAndUnequalAfterARewriteInTheSameSecond) {
    TempFolder folder;
    const fs::path file = folder.Path() / "analysis.klo";
    Write(file, "12345");
    SetWriteTime(file, 1700000000, 100);
    const CFileState before(file.string());
    EXPECT_TRUE(before.valid);
    EXPECT_EQ(before.size, 5u);
    EXPECT_EQ(CFileState(file.string()), before);

    // Both contents have five bytes, so the size cannot tell the two states apart and only the
    // write time can.
    Write(file, "54321");
    SetWriteTime(file, 1700000000, 200);  // the same second, 100 ns later
    const CFileState after(file.string());
    EXPECT_NE(after, before);
    // Each half is widened to 64 bits before the shift. The difference is then one unit, as 200 ns
    // less 100 ns is 100 ns.
    const uint64_t ticks = (uint64_t{after.lastWriteHigh} << 32) | after.lastWriteLow;
    const uint64_t earlier = (uint64_t{before.lastWriteHigh} << 32) | before.lastWriteLow;
    EXPECT_EQ(ticks - earlier, 1u);
    // 100-ns units since 1601: 1700000000 s after 1970 and 2 units.
    EXPECT_EQ(ticks, 1700000000ull * 10000000ull + 116444736000000000ull + 2u);
}

TEST(FileState, ToStringOfAHiddenWritableFile) {
    TempFolder folder;
    const fs::path file = folder.Path() / ".state";
    Write(file, "abcdefg");
    ::chmod(file.c_str(), 0644);
    SetWriteTime(file, 0, 0);  // 1 January 1970: 116444736000000000 units since 1601
    const CFileState state(file.string());
    EXPECT_FALSE(state.IsReadOnly());
    // The time is printed as high word/low word: 27111902 * 2^32 + 3577643008 =
    // 116444736000000000. The leading dot of the name makes the file hidden.
    EXPECT_EQ(state.ToString(),
              "valid, mod-time: 27111902/3577643008, size: 7, read-only: false, hidden: true");

    ::chmod(file.c_str(), 0444);
    const CFileState readOnly(file.string());
    EXPECT_TRUE(readOnly.IsReadOnly());
    // Changing the mode leaves size and write time alone, so the read-only flag has to take part
    // in the comparison.
    EXPECT_NE(readOnly, state);
    ::chmod(file.c_str(), 0644);
}

TEST(FileState, EmptyStateIsInvalidAndNeverEqualsAProbedOne) {
    const CFileState empty;
    EXPECT_FALSE(empty.valid);
    EXPECT_TRUE(empty.readOnly);
    EXPECT_TRUE(empty.hidden);
    EXPECT_EQ(empty.size, 0xFFFFFFFFu);
    EXPECT_EQ(empty.lastWriteLow, 0u);
    EXPECT_EQ(empty.lastWriteHigh, 0u);
    EXPECT_EQ(empty.ToString(), "invalid");
    EXPECT_EQ(empty, CFileState());

    TempFolder folder;
    const fs::path file = folder.Path() / "plain";
    Write(file, "");
    const CFileState probed(file.string());
    // Finding the text at position 0 is a prefix test, which "invalid" cannot pass. An empty file
    // is therefore still a valid state.
    EXPECT_EQ(probed.ToString().rfind("valid, ", 0), 0u);
    EXPECT_FALSE(probed.hidden);
    EXPECT_NE(probed, empty);
}

TEST(FileState, LargeFilesCompareByTheLowWordOfTheirSize) {
    TempFolder folder;
    const fs::path file = folder.Path() / "large";
    const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    // The size is 2^32 + 5, whose low 32 bits are 5, so by size alone this file looks like one of
    // five bytes.
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>((uint64_t{1} << 32) + 5)), 0);  // sparse
    ::close(fd);
    const CFileState state(file.string());
    EXPECT_EQ(state.size, 5u);
    fs::remove(file);
}

TEST(FileState, AMissingFileRaisesTheFileException) {
    TempFolder folder;
    // The parent folder does not exist either, and the message has to contain the full path as it
    // was passed in.
    const std::string missing = (folder.Path() / "gone" / "analysis.klo").string();
    try {
        CFileState state(missing);
        FAIL() << "a missing file was probed";
    } catch (const QORV::GVL::GENERIC::CMFCException& e) {
        EXPECT_EQ(e.ClassName(), "MFCException");
        EXPECT_NE(e.Message().find(missing), std::string::npos) << e.Message();
    }
}
