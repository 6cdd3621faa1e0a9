/*
 * Runs the platform's path helpers against real temporary folders: looking names up without regard
 * to case, listing a folder into sorted entries, and joining or normalising separators. The
 * look-up tests create names that differ only in case, so they need a file system that keeps such
 * names apart, and compare the spelling that comes back. The listing tests put folders, files,
 * links and a pipe on disk and check order, kinds, capacity and errors. Each test on disk owns its
 * TempFolder, so no state passes between tests; the separator test works on strings alone.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files/folder_entries.h"
#include "platform/paths/case_insensitive_lookup.h"
#include "platform/paths/path_separators.h"
#include "tests/support/scoped_environment.h"

using namespace lumivane::platform;
using lumivane::test::TempFolder;
namespace fs = std::filesystem;

namespace {

// The temporary stream is closed at the end of the statement, so the one-byte file is complete on
// disk before the caller's next line runs.
void Touch(const fs::path& path) { std::ofstream(path, std::ios::binary) << "x"; }

}  // namespace

TEST(CaseInsensitiveLookupTest, FindsTheRealNameOfAnEntry) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    Touch(folder.Path() / "Analysis.Kvf");
    fs::create_directory(folder.Path() / "pdata");

    // The answer is the spelling on disk, not the one asked for: two different spellings both give
    // Analysis.Kvf.
    EXPECT_EQ(FindEntryNameNoCase(dir, "ANALYSIS.KVF"), "Analysis.Kvf");
    EXPECT_EQ(FindEntryNameNoCase(dir, "analysis.kvf"), "Analysis.Kvf");
    EXPECT_EQ(FindEntryNameNoCase(dir, "PDATA"), "pdata");
    EXPECT_EQ(FindEntryNameNoCase(dir, "ANALYSIS.KLO"), std::nullopt);
    // A name holding a separator gives nullopt, although both of its parts match entries of this
    // folder when asked for alone.
    EXPECT_EQ(FindEntryNameNoCase(dir, "pdata/ANALYSIS.KVF"), std::nullopt);
    // A folder that does not exist gives the same nullopt as a missing name, and no exception.
    EXPECT_EQ(FindEntryNameNoCase(dir + "/missing", "x"), std::nullopt);

    // Resolving yields a path even without a match: FID is not there, so it is appended as given.
    // A slash at the end of the folder is not doubled.
    EXPECT_EQ(ResolveInFolderNoCase(dir, "analysis.KVF"), dir + "/Analysis.Kvf");
    EXPECT_EQ(ResolveInFolderNoCase(dir + "/", "FID"), dir + "/FID");
}

TEST(CaseInsensitiveLookupTest, ExactSpellingWinsOverOtherMatches) {
    TempFolder folder;
    Touch(folder.Path() / "fid");
    Touch(folder.Path() / "Fid");
    Touch(folder.Path() / "FID");
    // All three spellings exist here. Taking the first in byte order would give FID, so only a
    // check for the exact name can answer Fid.
    EXPECT_EQ(FindEntryNameNoCase(folder.Path().string(), "Fid"), "Fid");
    fs::remove(folder.Path() / "Fid");
    EXPECT_EQ(FindEntryNameNoCase(folder.Path().string(), "fiD"), "FID");  // first in byte order
    // Without the spelling in capitals the listing decides among the others.
    fs::remove(folder.Path() / "FID");
    // Fid is created after fid and still has to win, because 'F' (0x46) sorts before 'f' (0x66).
    Touch(folder.Path() / "Fid");
    EXPECT_EQ(FindEntryNameNoCase(folder.Path().string(), "fiD"), "Fid");
}

// One look-up object answers several names as FindEntryNameNoCase answers each, whether the
// folder's listing was read for an earlier name or not.
TEST(CaseInsensitiveLookupTest, FolderNameLookupAnswersAsFindEntryNameNoCase) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    Touch(folder.Path() / "fid");
    Touch(folder.Path() / "Fid");
    Touch(folder.Path() / "ACQUS");
    Touch(folder.Path() / "Analysis.Kvf");
    fs::create_directory(folder.Path() / "pdata");
    // The list mixes inexact and exact spellings, a choice between fid and Fid, a folder, a
    // missing name, a name with a separator, and the empty and dot names. Only agreement with
    // FindEntryNameNoCase is expected, so a change to both together passes here.
    const char* const names[] = {"ANALYSIS.KVF", "analysis.kvf", "fiD", "fid", "acqus", "PDATA",
                                 "missing",      "pdata/x",      "",    ".",   ".."};
    for (const char* first : {"ACQUS", "missing"}) {  // found directly; read the listing
        // Each round needs a new object: once the listing has been read, Listed() stays true and
        // the unlisted start could not be observed.
        FolderNameLookup lookup(dir);
        EXPECT_EQ(lookup.Find(first), FindEntryNameNoCase(dir, first));
        EXPECT_EQ(lookup.Listed(), std::string(first) == "missing");
        for (const char* name : names) EXPECT_EQ(lookup.Find(name), FindEntryNameNoCase(dir, name)) << name;
        // Names such as ANALYSIS.KVF have no entry of that exact spelling, so by now the listing
        // has been read in both rounds.
        EXPECT_TRUE(lookup.Listed());
        ASSERT_NE(lookup.Entries(), nullptr);
        EXPECT_EQ(lookup.Entries()->size(), 5u);
    }
    // A failed read is not a listing: Listed() stays false and Entries() is null, even after Find
    // has tried.
    FolderNameLookup missing(dir + "/missing");
    EXPECT_EQ(missing.Find("x"), std::nullopt);
    EXPECT_EQ(missing.Entries(), nullptr);
    EXPECT_FALSE(missing.Listed());
}

TEST(CaseInsensitiveLookupTest, ResolvesAPathComponentByComponent) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    fs::create_directories(folder.Path() / "Pdata" / "1");
    Touch(folder.Path() / "Pdata" / "1" / "procs");
    // The inner folder is spelled pdata and the one at the top Pdata, so X/PDATA comes out right
    // only if each component is looked up in its own parent.
    fs::create_directories(folder.Path() / "x" / "pdata");

    // For PDATA/2/1/PROCS, PDATA becomes Pdata, but 2 is not in it; from there on the components
    // are appended as given, even though Pdata/1/procs exists.
    const struct {
        std::string relative;
        std::string resolved;
    } cases[] = {
        {"PDATA/1/PROCS", "/Pdata/1/procs"},
        {"pdata\\1\\Procs", "/Pdata/1/procs"},  // either separator; '/' is written
        {"PDATA//1/", "/Pdata/1"},              // empty components are dropped
        {"PDATA/1/PROC", "/Pdata/1/PROC"},      // missing last name kept as given
        {"MISSING/PDATA", "/MISSING/PDATA"},    // after a missing component nothing is looked up
        {"PDATA/2/1/PROCS", "/Pdata/2/1/PROCS"},
        {"X/PDATA", "/x/pdata"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.relative);
        EXPECT_EQ(ResolvePathInFolderNoCase(dir, c.relative), dir + c.resolved);
    }
}

TEST(FolderEntriesTest, ListsSortedEntriesAndTellsLinksToFoldersApart) {
    TempFolder folder;
    fs::create_directory(folder.Path() / "b-folder");
    Touch(folder.Path() / "c-file");
    fs::create_directory_symlink(folder.Path(), folder.Path() / "a-parent-link");
    fs::create_symlink(folder.Path() / "c-file", folder.Path() / "d-file-link");
    fs::create_symlink(folder.Path() / "gone", folder.Path() / "e-dangling");
    ASSERT_EQ(::mkfifo((folder.Path() / "f-pipe").c_str(), 0600), 0);

    std::vector<FolderEntry> entries;
    std::error_code error;
    ASSERT_TRUE(ReadFolderEntries(folder.Path().string(), entries, error)) << error.message();
    // This has to stop the test on a mismatch, because the loop below indexes the six expected
    // rows by the number of entries read.
    ASSERT_EQ(entries.size(), 6u);
    // File is the kind of whatever does not lead to a folder, including the pipe and the dangling
    // link. The regular flag describes the entry itself: d-file-link leads to a regular file and
    // still has false.
    const struct {
        const char* name;
        FolderEntryKind kind;
        bool symbolicLink;
        bool regular;
    } expected[] = {
        {"a-parent-link", FolderEntryKind::LinkToFolder, true, false},
        {"b-folder", FolderEntryKind::Folder, false, false},
        {"c-file", FolderEntryKind::File, false, true},
        {"d-file-link", FolderEntryKind::File, true, false},
        {"e-dangling", FolderEntryKind::File, true, false},
        {"f-pipe", FolderEntryKind::File, false, false},
    };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].name, expected[i].name);
        EXPECT_EQ(entries[i].kind, expected[i].kind) << entries[i].name;
        EXPECT_EQ(entries[i].symbolicLink, expected[i].symbolicLink) << entries[i].name;
        EXPECT_EQ(entries[i].regular, expected[i].regular) << entries[i].name;
    }

    // The vector still holds six entries from the call above; a failed read must empty it as well
    // as set the error.
    EXPECT_FALSE(ReadFolderEntries((folder.Path() / "c-file").string(), entries, error));
    EXPECT_TRUE(error);
    EXPECT_TRUE(entries.empty());
}

// A walk keeps the listings of thousands of small folders: a listing holds room for its
// entries and no more ("." and ".." take none).
TEST(FolderEntriesTest, ListingHoldsRoomForItsEntriesOnly) {
    TempFolder folder;
    for (int count = 0; count < 4; ++count) {
        // The vector is new in each pass, since capacity left from an earlier listing would spoil
        // the comparison. The passes list 0, 1, 2 and 3 files.
        std::vector<FolderEntry> entries;
        std::error_code error;
        ASSERT_TRUE(ReadFolderEntries(folder.Path().string(), entries, error)) << error.message();
        EXPECT_EQ(entries.size(), static_cast<std::size_t>(count));
        EXPECT_EQ(entries.capacity(), entries.size());
        Touch(folder.Path() / ("file-" + std::to_string(count)));
    }
}

// A folder whose entries do not fit one read of the listing is read in several; every entry
// arrives once, in order.
TEST(FolderEntriesTest, ListsAFolderReadInSeveralCalls) {
    TempFolder folder;
    constexpr int kFiles = 3000;  // some 100 KB of listing records
    std::vector<std::string> names;
    for (int i = 0; i < kFiles; ++i) {
        // Starting at 100000 gives every name six digits, so number order is also byte order and
        // the expected names need no sorting.
        std::string name = std::to_string(100000 + i);
        Touch(folder.Path() / name);
        names.push_back(std::move(name));
    }
    std::vector<FolderEntry> entries;
    std::error_code error;
    ASSERT_TRUE(ReadFolderEntries(folder.Path().string(), entries, error)) << error.message();
    std::vector<std::string> listed;
    for (const FolderEntry& entry : entries) listed.push_back(entry.name);
    EXPECT_EQ(listed, names);
}

// File systems that give no entry types in their listings (DT_UNKNOWN) are asked per entry:
// the kinds come out as the listed types give them.
TEST(FolderEntriesTest, EntriesOfUnknownTypeAreClassifiedByAStatusQuery) {
    TempFolder folder;
    fs::create_directory(folder.Path() / "folder");
    Touch(folder.Path() / "file");
    fs::create_directory_symlink(folder.Path() / "folder", folder.Path() / "folder-link");
    fs::create_symlink(folder.Path() / "file", folder.Path() / "file-link");
    fs::create_symlink(folder.Path() / "gone", folder.Path() / "dangling");
    std::vector<FolderEntry> listed;
    std::error_code error;
    ASSERT_TRUE(ReadFolderEntries(folder.Path().string(), listed, error)) << error.message();
    ASSERT_EQ(listed.size(), 5u);

    OpenFolder parent;
    std::vector<FolderEntry> ignored;
    // With an unopened parent and an empty name the folder is opened by its path; the last
    // argument receives the open folder that the queries below work on.
    ASSERT_TRUE(ReadFolderEntries(OpenFolder(), "", folder.Path().string(), ignored, error, &parent));
    ASSERT_TRUE(parent.IsOpen());
    for (const FolderEntry& entry : listed) {
        // Both flags start as the opposite of the expected value, so a query that leaves one unset
        // fails the comparison.
        bool symbolicLink = !entry.symbolicLink;
        bool regular = !entry.regular;
        EXPECT_EQ(KindOfListedEntry(parent.Get(), entry.name.c_str(), DT_UNKNOWN, symbolicLink, &regular),
                  entry.kind)
            << entry.name;
        EXPECT_EQ(symbolicLink, entry.symbolicLink) << entry.name;
        EXPECT_EQ(regular, entry.regular) << entry.name;
    }
    bool symbolicLink = true;
    EXPECT_EQ(KindOfListedEntry(parent.Get(), "vanished", DT_UNKNOWN, symbolicLink), FolderEntryKind::File);
    EXPECT_FALSE(symbolicLink);

    // A folder listed by its name relative to an open parent gives the listing its path gives.
    std::vector<FolderEntry> below;
    Touch(folder.Path() / "folder" / "FID");
    // The test creates no folder called "unused", so success shows that the name below the open
    // parent is what gets opened.
    ASSERT_TRUE(ReadFolderEntries(parent, "folder", "unused", below, error));
    ASSERT_EQ(below.size(), 1u);
    EXPECT_EQ(below[0].name, "FID");
    EXPECT_FALSE(ReadFolderEntries(parent, "file", (folder.Path() / "file").string(), below, error));
    EXPECT_TRUE(error);
}

// A folder whose entries take several reads of the listing buffer is listed whole.
TEST(FolderEntriesTest, ListsFoldersLargerThanOneRead) {
    TempFolder folder;
    const std::string padding(200, 'n');
    constexpr int kCount = 600;
    // The names are 204 bytes long, so 600 of them take 122,400 bytes before any record overhead.
    // The suffixes run from 1000 to 1599, which keeps byte order equal to number order.
    for (int i = 0; i < kCount; ++i) Touch(folder.Path() / (padding + std::to_string(1000 + i)));
    std::vector<FolderEntry> entries;
    std::error_code error;
    ASSERT_TRUE(ReadFolderEntries(folder.Path().string(), entries, error)) << error.message();
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(kCount));
    EXPECT_EQ(entries.front().name, padding + "1000");
    EXPECT_EQ(entries.back().name, padding + "1599");
}

TEST(PathSeparatorsTest, AcceptsBothSeparatorsAndWritesSlash) {
    EXPECT_EQ(ToNativeSeparators("C:\\data\\run.d"), "C:/data/run.d");
    EXPECT_EQ(JoinNative("a\\", "/b"), "a/b");
    EXPECT_EQ(JoinNative("", "b"), "b");
    // Only the joint is rewritten: the backslash after C: stays, whereas ToNativeSeparators
    // changes every one.
    EXPECT_EQ(JoinNative("C:\\data\\", "\\run.d"), "C:\\data/run.d");
    EXPECT_EQ(JoinNative("/data//", "run.d"), "/data/run.d");
    EXPECT_EQ(JoinNative("", "run.d"), "run.d");
    EXPECT_EQ(JoinNative("/data", ""), "/data");
    EXPECT_EQ(JoinNative("/", "run.d"), "/run.d");
    // Separators stand at positions 2, 7 and 13, and the last one counts whichever kind it is.
    EXPECT_EQ(FindLastPathSeparator("C:\\data/run.d\\fid"), 13u);
    // Position 0 is a real result, so a caller has to compare with npos and not with zero.
    EXPECT_EQ(FindLastPathSeparator("/run.d"), 0u);
    EXPECT_EQ(FindLastPathSeparator("run.d"), std::string::npos);
    EXPECT_EQ(FindLastPathSeparator(""), std::string::npos);
}
