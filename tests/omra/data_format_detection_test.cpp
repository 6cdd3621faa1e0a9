/*
 * Checks how a file name, a folder or a full path becomes a data format id. The name table is
 * tested on bare strings, while the other tests build small trees in temporary folders whose files
 * hold a single byte, because names and file kinds decide here and not content. Folder detection
 * is followed from known names directly inside, through the recursive search for a fid file, to
 * the first listed file whose name classifies. The error tests tell a missing path, a FIFO and a
 * search started on a plain file apart by exception type, code and text.
 */
#include "omra/src/omrageneric/data_format_detection.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "omra/src/omrabase/omra_exception.h"
#include "platform/files/write_lock_probe.h"
#include "tests/support/scoped_environment.h"

using namespace QORV::OMRA;
using lumivane::test::TempFolder;
namespace fs = std::filesystem;

namespace {

// An ofstream does not create folders, so without the parents it would fail to open and leave no
// file, silently. The temporary stream closes at the end of its statement, so the byte is written
// before the caller goes on.
void Touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << "x";
}

}  // namespace

TEST(DetectDataFormatTest, ClassifiesFileNamesWithoutRegardToCase) {
    // The Unknown rows mark where a match ends: analysis.kvf_idx begins with a known name but has
    // more behind it, and an empty name gives Unknown instead of raising.
    const std::pair<const char*, DataFormatId> cases[] = {
        {"ANALYSIS.KVF", DataFormatId::Kvf},         {"analysis.kvf", DataFormatId::Kvf},
        {"Analysis.Klo", DataFormatId::Klo},         {"fid", DataFormatId::VoxenFolder},
        {"1r", DataFormatId::VoxenFolder},           {"storage.rzt_idx", DataFormatId::RztStorageIndex},
        {"x.msf", DataFormatId::ExtensionMsfScs},    {"x.SCS", DataFormatId::ExtensionMsfScs},
        {"run.ser", DataFormatId::ExtensionSer},     {"x.Ms", DataFormatId::ExtensionMs},
        {"x.mmd", DataFormatId::ExtensionMmd},       {"x.cdf", DataFormatId::ExtensionCdf},
        {"x.raw", DataFormatId::ExtensionRaw},       {"x.csv", DataFormatId::ExtensionCsv},
        {"x.abcd", DataFormatId::Unknown},           {"a.tar.gzip", DataFormatId::Unknown},
        {"analysis.kvf_idx", DataFormatId::Unknown}, {"", DataFormatId::Unknown},
    };
    for (const auto& [name, id] : cases) {
        EXPECT_EQ(DetectDataFormatFromName(name), id) << name;
    }
    // Pins the number behind the id, since renumbering the enumeration would leave the comparisons
    // by name passing.
    EXPECT_EQ(ToInt(DataFormatId::ExtensionCsv), 0x100000);
    // The last component decides, after either separator; the dot in run.d plays no part.
    EXPECT_EQ(DetectDataFormatOfFile("C:\\data\\x.csv"), DataFormatId::ExtensionCsv);
    EXPECT_EQ(DetectDataFormatOfFile("/data/run.d/ANALYSIS.KLO"), DataFormatId::Klo);
}

// Kvf outranks Klo although analysis.klo is created first and also sorts first. Removing the kvf
// file then shows that the klo file was a valid candidate.
TEST(DetectDataFormatTest, FolderWithKvfAndKloIsKvf) {
    TempFolder folder;
    Touch(folder.Path() / "analysis.klo");
    Touch(folder.Path() / "analysis.kvf");
    EXPECT_EQ(DetectDataFormat(folder.Path().string()), DataFormatId::Kvf);
    fs::remove(folder.Path() / "analysis.kvf");
    EXPECT_EQ(DetectDataFormat(folder.Path().string()), DataFormatId::Klo);
}

TEST(DetectDataFormatTest, KnownFilesAreFoundInAnySpelling) {
    TempFolder folder;
    Touch(folder.Path() / "1r");
    Touch(folder.Path() / "Storage.Rzt_Idx");
    // Both known files are present, and 1r wins over the storage index.
    EXPECT_EQ(DetectKnownFilesInFolder(folder.Path().string()), DataFormatId::VoxenFolder);
    fs::remove(folder.Path() / "1r");
    EXPECT_EQ(DetectKnownFilesInFolder(folder.Path().string()), DataFormatId::RztStorageIndex);
    fs::create_directory(folder.Path() / "ANALYSIS.KVF");  // a folder of that name is not the file
    EXPECT_EQ(DetectKnownFilesInFolder(folder.Path().string()), DataFormatId::RztStorageIndex);
}

TEST(DetectDataFormatTest, FolderWithFidDeepBelowIsVoxen) {
    TempFolder folder;
    Touch(folder.Path() / "notes.md");
    Touch(folder.Path() / "1" / "2" / "3" / "fid");
    EXPECT_EQ(DetectDataFormat(folder.Path().string()), DataFormatId::VoxenFolder);
    // The name is asked for in capitals while the file is lower case, so the search ignores case
    // too.
    EXPECT_TRUE(ContainsFileRecursive(folder.Path().string(), "FID"));
    EXPECT_FALSE(ContainsFileRecursive(folder.Path().string(), "ACQUS"));
}

TEST(DetectDataFormatTest, FirstClassifyingFileOfTheListingDecides) {
    TempFolder folder;
    Touch(folder.Path() / "notes.txt");
    Touch(folder.Path() / "run.ser");
    fs::create_directory(folder.Path() / "a.csv");  // folders are skipped
    std::string found = "untouched";
    EXPECT_EQ(DetectDataFormatInFolder(found, folder.Path().string()), DataFormatId::ExtensionSer);
    EXPECT_EQ(found, (folder.Path() / "run.ser").string());

    TempFolder empty;
    found = "untouched";
    EXPECT_EQ(DetectDataFormatInFolder(found, empty.Path().string()), DataFormatId::Unknown);
    EXPECT_EQ(found, "untouched");
    EXPECT_EQ(DetectDataFormat(empty.Path().string()), DataFormatId::Unknown);
}

TEST(DetectDataFormatTest, PathIsTrimmedAndAcceptsBackslashes) {
    TempFolder folder;
    Touch(folder.Path() / "run.d" / "analysis.kvf");
    // Yields a path with both separators and a trailing backslash; the next call adds blanks
    // around it.
    std::string path = folder.Path().string() + "/run.d\\";
    EXPECT_EQ(DetectDataFormat("  " + path + " "), DataFormatId::Kvf);
    EXPECT_EQ(DetectDataFormat(folder.Path().string() + "\\run.d\\analysis.kvf"), DataFormatId::Kvf);
}

TEST(DetectDataFormatTest, MissingPathRaisesFileExceptionWithNormalisedPath) {
    TempFolder folder;
    const std::string missing = (folder.Path() / "gone").string();
    try {
        // The reported name must equal the plain path, so the blanks and the trailing backslash
        // have to be gone before the exception is built.
        DetectDataFormat(" " + missing + "\\ ");
        FAIL() << "no exception";
    } catch (const COMRAFileException& e) {
        EXPECT_EQ(e.GetErrorCode(), OmraError::FileMissing);
        EXPECT_EQ(e.GetFileName(), missing);
        EXPECT_EQ(std::string(e.what()), "IAcquiredData::Open (file: " + missing + ")");
    }
}

TEST(DetectDataFormatTest, UnclassifiablePathRaisesCode124) {
    TempFolder folder;
    const fs::path fifo = folder.Path() / "x.kvf";
    // Opening a FIFO for reading waits for a writer, so detection that simply opened this path
    // would hang. Its kind has to be refused although the extension looks like a data file.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    try {
        DetectDataFormat(fifo.string());
        FAIL() << "no exception";
    } catch (const COMRABaseException& e) {
        EXPECT_EQ(e.GetErrorCode(), OmraError::FormatNotClassified);
        EXPECT_EQ(std::string(e.what()), fifo.string() + ": no regular file (a FIFO)");
    }
}

TEST(DetectDataFormatTest, FileBeingWrittenIsClassifiedByName) {
    TempFolder folder;
    const fs::path file = folder.Path() / "analysis.klo";
    Touch(file);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The lock lasts until the descriptor is closed, so both detections must run before that.
    ASSERT_TRUE(lumivane::platform::LockForWriting(fd));
    EXPECT_EQ(DetectDataFormat(file.string()), DataFormatId::Klo);
    EXPECT_EQ(DetectDataFormat(folder.Path().string()), DataFormatId::Klo);
    ::close(fd);
}

TEST(DetectDataFormatTest, RecursiveSearchDoesNotFollowLinksToFolders) {
    TempFolder folder;
    fs::create_directories(folder.Path() / "a" / "b");
    fs::create_directory_symlink(folder.Path(), folder.Path() / "a" / "b" / "up");  // a loop
    TempFolder elsewhere;
    Touch(elsewhere.Path() / "fid");
    // Following this link would reach a real fid and turn the result to true, while following the
    // loop above would lead back to the start again and again.
    fs::create_directory_symlink(elsewhere.Path(), folder.Path() / "a" / "linked");

    EXPECT_FALSE(ContainsFileRecursive(folder.Path().string(), "FID"));
    EXPECT_EQ(DetectDataFormat(folder.Path().string()), DataFormatId::Unknown);
}

TEST(DetectDataFormatTest, RecursiveSearchOfAFileRaisesCode97) {
    TempFolder folder;
    Touch(folder.Path() / "plain");
    try {
        ContainsFileRecursive((folder.Path() / "plain").string(), "FID");
        FAIL() << "no exception";
    } catch (const COMRAFileException& e) {
        EXPECT_EQ(e.GetErrorCode(), OmraError::FolderNotListable);
        // The exception names the listing pattern, not the bare path that was passed in.
        EXPECT_EQ(e.GetFileName(), (folder.Path() / "plain").string() + "/*.*");
    }
}
