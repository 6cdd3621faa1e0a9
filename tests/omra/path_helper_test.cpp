/*
 * Exercises text trimming, path splitting and the classification of paths on disk, including files
 * that are locked at that moment. The text and path tests work on literals alone, while the disk
 * tests build real entries in a temporary folder of their own. Lock tests hold a file through one
 * descriptor and classify it by path, with block scopes deciding when each lock ends.
 */
#include "omra/src/omrahelper/path_helper.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrahelper/text_helper.h"
#include "platform/files/write_lock_probe.h"
#include "tests/support/scoped_environment.h"

using namespace QORV::OMRA;
using lumivane::test::TempFolder;
namespace fs = std::filesystem;

namespace {

// The temporary stream closes at the end of the statement, so the byte is written and no
// descriptor stays open when a test goes on to lock the file.
void Touch(const fs::path& path) { std::ofstream(path, std::ios::binary) << "x"; }

// A descriptor on its own open file description, closed at scope end.
class OpenFile {
public:
    // A failed open leaves -1 here without any report, so a test has to check fd() before relying
    // on it.
    OpenFile(const fs::path& path, int flags) : m_fd(::open(path.c_str(), flags | O_CLOEXEC)) {}
    ~OpenFile() {
        if (m_fd >= 0) ::close(m_fd);
    }
    int fd() const { return m_fd; }

private:
    int m_fd;
};

}  // namespace

TEST(TextHelperTest, TrimsCharacterSetsFromEitherEnd) {
    const std::string separators = "/\\";
    EXPECT_EQ(TrimLeftOf("\\a\\b", separators), "a\\b");
    EXPECT_EQ(TrimRightOf("a/b//", separators), "a/b");
    EXPECT_EQ(TrimLeftOf("//", separators), "");
    EXPECT_EQ(TrimRightOf("", separators), "");
    EXPECT_EQ(TrimLeftOf("/a", ""), "/a");
    EXPECT_EQ(TrimRightOf("a\xff\xff", "\xff"), "a");  // byte values above 127 are members too
}

TEST(TextHelperTest, TrimWhitespaceRemovesOneLineFeedEachSideThenBlanksAndTabs) {
    // The line feeds go first, then blanks and tabs. The first input loses its outer line feeds,
    // leaving two blanks, "a b" and a tab, and then those. In the second, the remaining line feed
    // is not a blank, so it stays.
    const std::pair<std::string, std::string> cases[] = {
        {"\n  a b\t\n", "a b"}, {"\n\nx", "\nx"},  // only one leading line feed goes
        {" \t ", ""},           {"", ""},         {"\n", ""},
    };
    for (const auto& [input, expected] : cases) {
        std::string text = input;
        TrimWhitespace(text);
        EXPECT_EQ(text, expected) << '"' << input << '"';
    }
}

TEST(TextHelperTest, ToUpperFoldsAsciiLettersOnly) {
    std::string text = "analysis.kvf \xe4";
    ToUpper(text);
    EXPECT_EQ(text, "ANALYSIS.KVF \xe4");
}

TEST(PathHelperTest, SplitsJoinsAndNormalisesPathsWithEitherSeparator) {
    // The outer blanks have to go before the trailing separator is looked at, or the blank after
    // the last backslash would hide it.
    EXPECT_EQ(NormalizePath("  C:\\data\\run.d\\ "), "C:/data/run.d");
    EXPECT_EQ(NormalizePath("/data/run.d/"), "/data/run.d");
    EXPECT_EQ(NormalizePath("/data/run.d//"), "/data/run.d/");  // one separator only
    EXPECT_EQ(NormalizePath("/"), "/");
    EXPECT_EQ(NormalizePath(""), "");

    const std::pair<std::string, std::string> names[] = {
        {"C:\\data\\run.d\\", "run.d"},
        {"/data/analysis.kvf", "analysis.kvf"},
        {"a\\b/c", "c"},
        {"plain", "plain"},
        {"/", ""},
    };
    for (const auto& [path, expected] : names) {
        std::string text = path;
        GetFileNamePart(text);
        EXPECT_EQ(text, expected) << path;
    }

    // The four-letter gzip counts as no extension, while Ms comes back without its dot and with
    // its case kept.
    EXPECT_EQ(GetExtension("a.tar.gzip"), "");
    EXPECT_EQ(GetExtension("x.Ms"), "Ms");
    EXPECT_EQ(GetExtension("noext"), "");
    EXPECT_EQ(GetExtension("x."), "");
}

TEST(PathKindTest, ClassifiesFoldersFilesAndMissingPaths) {
    TempFolder folder;
    const fs::path file = folder.Path() / "analysis.klo";
    Touch(file);
    EXPECT_EQ(GetPathKind(folder.Path().string()), PathKind::Folder);
    EXPECT_EQ(GetPathKind(folder.Path().string() + "/"), PathKind::Folder);
    EXPECT_EQ(GetPathKind(file.string()), PathKind::File);
    EXPECT_EQ(GetPathKind((folder.Path() / "missing").string()), PathKind::Missing);
    // A path that runs through a regular file fails with ENOTDIR rather than ENOENT, and has to
    // count as missing all the same.
    EXPECT_EQ(GetPathKind((file / "below-a-file").string()), PathKind::Missing);

    const fs::path fifo = folder.Path() / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(GetPathKind(fifo.string()), PathKind::Unknown);

    EXPECT_TRUE(IsDirectory(folder.Path().string()));
    EXPECT_TRUE(IsFile(file.string()));
    EXPECT_FALSE(IsFile(folder.Path().string()));
    EXPECT_TRUE(FileExistsInFolder("ANALYSIS.KLO", folder.Path().string()));
    EXPECT_FALSE(FileExistsInFolder("ANALYSIS.KVF", folder.Path().string()));
}

TEST(PathKindTest, FileHeldByAWriterIsBeingWrittenAndFileHeldByAReaderIsNotExclusivelyWritable) {
    TempFolder folder;
    const fs::path file = folder.Path() / "analysis.kvf";
    Touch(file);
    {
        OpenFile writer(file, O_WRONLY);
        ASSERT_GE(writer.fd(), 0);
        ASSERT_TRUE(lumivane::platform::LockForWriting(writer.fd()));
        EXPECT_EQ(GetPathKind(file.string()), PathKind::FileBeingWritten);
        EXPECT_TRUE(IsFile(file.string()));
    }
    {
        OpenFile reader(file, O_RDONLY);
        // Ordinary record locks belong to the process and would not conflict with a probe made
        // from the same one; F_OFD_SETLK ties the lock to the open description instead. The zeroed
        // struct covers the whole file, as a length of 0 reaches to its end, and gives the l_pid
        // of 0 that this command requires.
        struct flock lock {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        ASSERT_EQ(::fcntl(reader.fd(), F_OFD_SETLK, &lock), 0);
        EXPECT_EQ(GetPathKind(file.string()), PathKind::FileNotExclusivelyWritable);
    }
    EXPECT_EQ(GetPathKind(file.string()), PathKind::File) << "locks end with their descriptions";
}

TEST(FolderListingTest, ListingFailureRaisesFileExceptionWithSearchPattern) {
    TempFolder folder;
    const fs::path file = folder.Path() / "plain.txt";
    Touch(file);
    std::vector<lumivane::platform::FolderEntry> entries;
    try {
        ListFolderEntries(file.string(), entries, "GetPathOfImpl");
        FAIL() << "listing a file succeeded";
    } catch (const COMRAFileException& e) {
        EXPECT_EQ(e.GetErrorCode(), OmraError::FolderNotListable);
        // The exception names the search pattern, not the folder, so FolderOfSearchPattern is
        // needed to get the plain path back.
        EXPECT_EQ(e.GetFileName(), file.string() + "/*.*");
        EXPECT_EQ(e.GetMessage(), "GetPathOfImpl");
        EXPECT_EQ(e.GetDetail(), std::strerror(ENOTDIR));
        EXPECT_EQ(FolderOfSearchPattern(e.GetFileName()), file.string());
    }
}
