/*
 * Checks the KVF path and disk-space helpers against real files in a temporary folder. The reading
 * checks hand back a resolved path and whether the file is being acquired, while the Check
 * functions turn the same conditions into exceptions that carry a code and a path. A file counts
 * as being acquired while another access object holds it open for writing, so the tests keep such
 * a writer alive during the call. The disk-space tests script the answers through hooks and read
 * back the recorded sleeps and log lines.
 */
#include "backends/kvf/container/kvf_file_helper.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omracontainer/file_access_low_stdio.h"
#include "tests/kvf/kvf_test_files.h"
#include "tests/kvf/kvf_test_hooks.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace QORV::OMRA;
using namespace QORV::OMRA::KVF;
using lumivane::test::KvfHooksFixture;
using lumivane::test::TempFolder;
using lumivane::test::WriteFileBytes;

class KvfFileHelperTest : public ::testing::Test {
protected:
    std::string Folder() const { return m_folder.Path().string(); }
    std::string In(const std::string& name) const { return (m_folder.Path() / name).string(); }

    TempFolder m_folder;
    KvfHooksFixture m_hooks;
};

// The outputs start at values the call must replace: acquired true and code -1. A missing file
// still yields the path it would have, whereas a missing folder yields the folder alone, without
// the file name.
TEST_F(KvfFileHelperTest, ResolveForReadingClassifiesFolderAndFile) {
    WriteFileBytes(In("analysis.kvf_idx"), {1});
    std::filesystem::create_directory(In("sub"));
    struct Case {
        std::string folder;
        std::string name;
        int32_t code;
        std::string path;
    };
    const std::vector<Case> cases = {
        {Folder(), "ANALYSIS.KVF_IDX", 0, In("analysis.kvf_idx")},  // found without regard to case
        {Folder(), "analysis.kvf_xtr", OmraError::FileMissing, In("analysis.kvf_xtr")},
        {Folder(), "sub", OmraError::PathIsFolder, In("sub")},
        {In("missing"), "analysis.kvf_idx", OmraError::FormatNotClassified, In("missing")},
    };
    for (const Case& c : cases) {
        bool acquired = true;
        int32_t code = -1;
        std::string path;
        // The call takes the folder as an in-out argument and may rewrite it, so it gets a copy of
        // the const case.
        std::string folder = c.folder;
        ResolveForReading(acquired, code, path, folder, c.name);
        EXPECT_EQ(code, c.code) << c.name;
        EXPECT_EQ(path, c.path) << c.name;
        EXPECT_FALSE(acquired) << c.name;
    }
}

// When the folder argument names a file, that file wins over the requested name: the path stays
// the .kvf_idx although .kvf_xtr was asked for, and the folder argument is cut back to the parent.
TEST_F(KvfFileHelperTest, FilePathGivenAsFolderKeepsItsFolder) {
    WriteFileBytes(In("analysis.kvf_idx"), {1});
    bool acquired = true;
    int32_t code = -1;
    std::string path;
    std::string folder = In("analysis.kvf_idx");
    ResolveForReading(acquired, code, path, folder, "analysis.kvf_xtr");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(path, In("analysis.kvf_idx"));
    EXPECT_EQ(folder, Folder());
}

TEST_F(KvfFileHelperTest, FileUnderTheWriteLockIsBeingAcquired) {
    WriteFileBytes(In("analysis.kvf_idx"), {1});
    EXPECT_FALSE(IsPathBeingAcquired(In("analysis.kvf_idx")));
    // The lock lasts as long as this object has the file open, so it must outlive both checks
    // below.
    CONTAINER::CFileAccessLOWSTDIO writer;
    ASSERT_TRUE(writer.Open(In("analysis.kvf_idx"), CONTAINER::kOpenWrite));
    EXPECT_TRUE(IsPathBeingAcquired(In("analysis.kvf_idx")));
    std::string path;
    // A held file is no error for reading; the return value true reports it.
    EXPECT_TRUE(CheckForReading(path, Folder(), "analysis.kvf_idx"));
}

TEST_F(KvfFileHelperTest, CheckFunctionsThrowTheirCodes) {
    WriteFileBytes(In("analysis.kvf_idx"), {1});
    WriteFileBytes(In("held.kvf_idx"), {1});
    WriteFileBytes(In("plain"), {1});
    // Stays open until the loop below has run, since the cases are only called there.
    CONTAINER::CFileAccessLOWSTDIO writer;
    ASSERT_TRUE(writer.Open(In("held.kvf_idx"), CONTAINER::kOpenWrite));
    // The lambdas capture this by reference, so it has to be declared before them and outlive
    // them.
    std::string path;
    struct Case {
        const char* name;
        std::function<void()> call;
        int32_t code;
        std::string fileName;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"reading a missing file", [&] { CheckForReading(path, Folder(), "x"); }, OmraError::FileMissing,
         In("x"), "CheckForReading failed"},
        {"reading a folder",
         [&] {
             // Splits the temporary folder into its parent and its own name, so that the requested
             // "file" is itself a folder.
             CheckForReading(path, m_folder.Path().parent_path().string(),
                             m_folder.Path().filename().string());
         },
         OmraError::PathIsFolder, Folder(), "CheckForReading failed"},
        {"reading in a missing folder", [&] { CheckForReading(path, In("none"), "x"); },
         OmraError::FormatNotClassified, In("none"), "CheckForReading failed"},
        {"writing an existing file", [&] { CheckForWriting(Folder(), "ANALYSIS.kvf_idx"); },
         OmraError::FileAlreadyExists, Folder(), "CheckForWriting failed"},
        {"writing a held file", [&] { CheckForWriting(Folder(), "held.kvf_idx"); },
         OmraError::FileHeldByAcquisition, Folder(), "CheckForWriting failed"},
        {"writing below a file", [&] { CheckForWriting(In("plain/sub/deeper"), "x"); },
         OmraError::FolderNotCreatable, In("plain/sub/deeper"), "could not create directory"},
    };
    // The writing cases expect the folder as the reported file name, while the missing-file case
    // expects the full path. A call that returns normally is recorded as a failure, and the
    // remaining cases still run.
    for (const Case& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const COMRAFileException& e) {
            EXPECT_EQ(e.GetErrorCode(), c.code) << c.name;
            EXPECT_EQ(e.GetFileName(), c.fileName) << c.name;
            EXPECT_EQ(e.GetMessage(), c.message) << c.name;
        }
    }
}

TEST_F(KvfFileHelperTest, CheckForWritingCreatesAMissingFolder) {
    EXPECT_NO_THROW(CheckForWriting(In("new/deeper"), "analysis.kvf_idx"));
    EXPECT_TRUE(std::filesystem::is_directory(In("new/deeper")));
    EXPECT_NO_THROW(CheckForWriting(Folder(), "analysis.kvf_idx"));
}

// One scripted answer serves all eleven queries. The sleep before retry n is n * 100, and the log
// holds one opening line plus ten retry lines, so index 10 is retry 10. Running out of retries is
// not an error: 0 available still satisfies a requirement of 0.
TEST_F(KvfFileHelperTest, ZeroFreeBytesAreAskedTenTimesMoreWithGrowingSleeps) {
    m_hooks.Hooks().spaces = {KvfDiskSpace{0, 1000, 10}};
    std::string text;
    EXPECT_EQ(CheckDiskSpace("/data", 0, text), kEnoughDiskSpace);
    EXPECT_EQ(m_hooks.Hooks().sleeps,
              (std::vector<uint32_t>{100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}));
    ASSERT_EQ(m_hooks.Hooks().logs.size(), 11u);
    EXPECT_EQ(m_hooks.Hooks().logs[0], "Check disk space returned 0 bytes for /data, checking again...");
    EXPECT_EQ(m_hooks.Hooks().logs[10], "Check 10 returned 0 free bytes");
}

// The first query and retry 1 get 0, retry 2 gets 5, hence two sleeps. The verdict uses the
// available bytes, the first field: 5 is below 6, although the 10 free bytes would have been
// enough.
TEST_F(KvfFileHelperTest, DiskSpaceRetriesStopAtTheFirstNonZeroAnswer) {
    m_hooks.Hooks().spaces = {KvfDiskSpace{0, 1000, 10}, KvfDiskSpace{0, 1000, 10},
                              KvfDiskSpace{5, 1000, 10}};
    std::string text;
    EXPECT_EQ(CheckDiskSpace("/data", 6, text), kNotEnoughDiskSpace);
    EXPECT_EQ(m_hooks.Hooks().sleeps, (std::vector<uint32_t>{100, 200}));
    EXPECT_EQ(m_hooks.Hooks().logs[2], "Check 2 returned 5 free bytes");
    EXPECT_EQ(text, "DiskSizeCheck required: 6  vs available: 5 (total: 1000, free: 10) for /data");
    EXPECT_EQ(m_hooks.Hooks().logs.back(), text);
}

TEST_F(KvfFileHelperTest, DiskSpaceOfARealFolderAndAFailedQuery) {
    std::string text;
    EXPECT_EQ(CheckDiskSpace(Folder(), 0, text), kEnoughDiskSpace);
    // A failed query gives the unknown result even for a requirement of 0, which a successful
    // query meets.
    m_hooks.Hooks().queryFails = true;
    EXPECT_EQ(CheckDiskSpace("/data", 0, text), kDiskSpaceUnknown);
    EXPECT_EQ(text, "GetDiskFreeSpaceEx failed for /data");
}

}  // namespace
