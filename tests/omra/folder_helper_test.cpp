/*
 * Tests the walk that collects the folders holding a given file, and the smaller helpers for
 * listing by extension, creating folders, splitting paths, editing text and comparing
 * enumerations. The walk tests build real trees in temporary folders; the set type passed in
 * decides the order of the results, and optional arguments gather listings, note unlistable
 * folders or examine entries. Results are compared as paths relative to the temporary root. Some
 * tests change state of the whole process, such as the descriptor limit or the current folder, and
 * put it back before judging the results.
 */
#include "omra/src/omrahelper/folder_helper.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrahelper/enumeration_equality.h"
#include "omra/src/omrahelper/path_helper.h"
#include "omra/src/omrahelper/text_helper.h"
#include "tests/support/sanitized_build.h"
#include "tests/support/scoped_descriptor_limit.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/scoped_permission_checks.h"

using namespace QORV::OMRA;
using lumivane::test::TempFolder;
namespace fs = std::filesystem;

namespace {

// Creates missing parents too, so the trees below need only name their files. The stream is closed
// again at once and holds no descriptor when a test goes on to measure the free ones.
void Touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << "x";
}

// Turns a real path into its backslash spelling. The system would not find that name as it stands,
// so a helper that succeeds with it must have converted the separators.
std::string Backslashed(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// Cuts the root off by length and keeps the set's own order, so a comparison checks the sorting as
// well as the content. The root itself becomes an empty string. The paths must start with the
// root, as this is not verified here.
template <class Set>
std::vector<std::string> Relative(const Set& set, const fs::path& root) {
    std::vector<std::string> result;
    for (const std::string& path : set) result.push_back(path.substr(root.string().size()));
    return result;
}

// Serves missing folders only, as the expected detail is fixed to the text for ENOENT. An
// exception of another type is not caught and fails the test.
template <class F>
void ExpectFileException97(F&& action, const std::string& message, const std::string& fileName) {
    try {
        action();
        ADD_FAILURE() << "no exception";
    } catch (const COMRAFileException& e) {
        EXPECT_EQ(e.GetErrorCode(), OmraError::FolderNotListable);
        EXPECT_EQ(e.GetMessage(), message);
        EXPECT_EQ(e.GetFileName(), fileName);
        EXPECT_EQ(e.GetDetail(), std::strerror(ENOENT)) << "the system's reason";
    }
}

// Root is not bound by permission bits, so a test that relies on a refused write has to be skipped
// for it.
bool RunningAsRoot() { return ::geteuid() == 0; }

}  // namespace

// ---- GetPathOf -------------------------------------------------------------------------------

class GetPathOfTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folders 10, 2 and 1 separate number order from text order, and the file appears in
        // three spellings. Folder 3 holds no FID and must stay out of the results although it is
        // walked.
        Touch(root() / "10" / "FID");
        Touch(root() / "2" / "fid");
        Touch(root() / "1" / "Fid");
        Touch(root() / "1" / "pdata" / "FID");
        Touch(root() / "1" / "pdata" / "1r");
        Touch(root() / "3" / "acqus");
        fs::create_directory_symlink(root() / "10", root() / "0link");  // never followed
    }
    fs::path root() const { return m_folder.Path(); }

    TempFolder m_folder;
};

TEST_F(GetPathOfTest, NumericOrderPutsSpectrumFoldersInNumberOrder) {
    // The second spelling uses backslashes and ends in one; both must lead to identical paths with
    // forward slashes.
    for (const std::string& given : {root().string(), Backslashed(root().string()) + "\\"}) {
        PathNumericSet folders;
        GetPathOf(folders, given, "fid");
        // "pdata" starts with no digit: key 0.
        EXPECT_EQ(Relative(folders, root()), (std::vector<std::string>{"/1/pdata", "/1", "/2", "/10"}))
            << given;
    }
}

// The separator matters because '/' sorts just below '0' while '\' sorts above '9'. Compared as
// they stand, the paths would come out as /1, /1/pdata, /10.
TEST_F(GetPathOfTest, TextOrderComparesSeparatorsAsBackslashes) {
    PathTextSet folders;
    GetPathOf(folders, root().string() + "/", "FID");
    // '\' sorts after the digits, so ".../10" comes before ".../1/pdata".
    EXPECT_EQ(Relative(folders, root()), (std::vector<std::string>{"/1", "/10", "/1/pdata", "/2"}));
}

TEST_F(GetPathOfTest, AddsTheGivenFolderWhenItHoldsTheFile) {
    PathTextSet folders;
    // Folder 1 does not hold 1r itself, so only pdata below it is reported.
    GetPathOf(folders, Backslashed((root() / "1").string()) + "\\", "1R");
    EXPECT_EQ(Relative(folders, root()), (std::vector<std::string>{"/1/pdata"}));
    // Emptied so that the next check cannot pass on the result of the call before it.
    folders.clear();
    GetPathOf(folders, (root() / "1" / "pdata").string() + "/", "1r");
    EXPECT_EQ(Relative(folders, root()), (std::vector<std::string>{"/1/pdata"}));

    folders.clear();
    // An empty path finds nothing and raises nothing, unlike a folder that does not exist.
    GetPathOf(folders, "", "FID");
    EXPECT_TRUE(folders.empty());
}

TEST_F(GetPathOfTest, KeepsTheListingOfEveryFolderItWalked) {
    PathTextSet folders;
    FolderListings listings;
    GetPathOf(folders, root().string(), "FID", listings);
    EXPECT_EQ(Relative(folders, root()), (std::vector<std::string>{"/1", "/10", "/1/pdata", "/2"}));
    std::vector<std::string> listed;
    for (const auto& [folder, entries] : listings) listed.push_back(folder.substr(root().string().size()));
    // The map's own order is not part of what is tested, so the names are sorted before the
    // comparison.
    std::sort(listed.begin(), listed.end());
    // Every folder walked, the linked one not.
    EXPECT_EQ(listed, (std::vector<std::string>{"", "/1", "/1/pdata", "/10", "/2", "/3"}));
    const auto& pdata = listings.at((root() / "1" / "pdata").string());
    ASSERT_EQ(pdata.size(), 2u);
    EXPECT_EQ(pdata[0].name, "1r");
    EXPECT_EQ(pdata[1].name, "FID");
    // The link sorts first in the root as "0link". It is recorded with its kind although the walk
    // does not enter it.
    EXPECT_EQ(listings.at(root().string()).front().kind, lumivane::platform::FolderEntryKind::LinkToFolder);
}

// The examination sees every listing before it is kept, with the folder open while the walk
// holds it (names in it then resolve relative to it), and what it notes stays in the listing.
TEST_F(GetPathOfTest, ExaminationSeesEachListingWithItsFolderOpen) {
    PathTextSet folders;
    FolderListings listings;
    std::size_t examined = 0;
    const FolderExamination examine = [&](int folderFd,
                                          std::vector<lumivane::platform::FolderEntry>& entries) {
        ++examined;
        // ASSERT macros leave only the lambda, not the test, and need it to return void.
        ASSERT_GE(folderFd, 0);
        for (lumivane::platform::FolderEntry& entry : entries) {
            if (entry.kind != lumivane::platform::FolderEntryKind::File) continue;
            // The bare name resolves relative to the descriptor, so this succeeds only while the
            // descriptor refers to the folder the entries came from.
            EXPECT_EQ(::faccessat(folderFd, entry.name.c_str(), F_OK, 0), 0) << entry.name;
            entry.accessError = 0;
        }
    };
    // The null pointer means that no unlistable folders are noted, so such a folder would raise.
    // The examination is passed by address and has to live until the walk returns.
    GetPathOf(folders, root().string(), "FID", listings, nullptr, &examine);
    EXPECT_EQ(examined, listings.size());
    EXPECT_EQ(listings.at((root() / "1").string()).front().name, "Fid");
    EXPECT_EQ(listings.at((root() / "1").string()).front().accessError, 0);
    EXPECT_EQ(listings.at((root() / "3").string()).front().accessError, 0);
}

namespace {

/// The lowest descriptor number free in this process: a descriptor limit of this many leaves
/// no descriptor to open.
rlim_t LowestFreeDescriptor() {
    // dup returns the lowest free number, so all numbers below it are taken. If 0, 1 and 2 are
    // open it yields 3, and a limit of 3 then permits just those three. A failed dup gives 0,
    // which the callers check for.
    const int fd = ::dup(STDERR_FILENO);
    if (fd < 0) return 0;
    ::close(fd);
    return static_cast<rlim_t>(fd);
}

/// A tree 40 folders deep with a FID 6 and 40 levels below `root`; the deepest folder.
fs::path WriteDeepTree(const fs::path& root) {
    fs::path deep = root;
    for (int level = 0; level < 40; ++level) {
        deep /= "l" + std::to_string(level);
        // Touch creates the levels above the file as well: l0 to l5 at level 5, and the rest at
        // level 39.
        if (level == 5 || level == 39) Touch(deep / "Fid");
    }
    return deep;
}

}  // namespace

// The walk holds the folders it is in open to list the ones below by name; far down it opens
// them by path instead, and finds what lies there all the same. Near the descriptor limit it
// gives back the folders it holds and opens each by its path.
TEST(GetPathOfDepthTest, FindsSpectrumFoldersFarBelowTheStartWhateverTheDescriptorLimit) {
    TempFolder folder;
    const fs::path deep = WriteDeepTree(folder.Path());
    // Measured after the tree is written and before the limit is lowered, so the limit counts from
    // what the process really has open.
    const rlim_t free = LowestFreeDescriptor();
    ASSERT_GT(free, 0u);
    // 1000 spare descriptors are more than the 40 levels need, 3 are far fewer, and with 1 the
    // walk can hold a single folder open at a time.
    for (const rlim_t spare : {rlim_t{1000}, rlim_t{3}, rlim_t{1}}) {
        SCOPED_TRACE(spare);
        PathTextSet found;
        {
            // The limit ends with this block, so the checks that follow run with the normal number
            // of descriptors.
            lumivane::test::ScopedDescriptorLimit limit(free + spare);
            ASSERT_TRUE(limit.Applied());
            GetPathOf(found, folder.Path().string(), "FID");
        }
        ASSERT_EQ(found.size(), 2u);
        // The upper folder's path is a prefix of the deep one and sorts before it, so the last
        // element is the deepest folder.
        EXPECT_EQ(fs::path(*found.rbegin()), deep);
    }
}

// With no descriptor left at all the walk names the folder and the system's reason.
TEST(GetPathOfDepthTest, WithoutAnyDescriptorLeftNamesTheReason) {
    if (lumivane::test::kSanitizedBuild) GTEST_SKIP() << "the sanitizers' runtime needs free descriptors";
    TempFolder folder;
    WriteDeepTree(folder.Path());
    const rlim_t free = LowestFreeDescriptor();
    ASSERT_GT(free, 0u);
    PathTextSet found;
    try {
        // Leaving the block by the exception restores the limit before the handler makes its
        // checks.
        lumivane::test::ScopedDescriptorLimit limit(free);
        ASSERT_TRUE(limit.Applied());
        GetPathOf(found, folder.Path().string(), "FID");
        ADD_FAILURE() << "no exception";
    } catch (const COMRAFileException& e) {
        EXPECT_EQ(e.GetErrorCode(), OmraError::FolderNotListable);
        // The start folder is the first one the walk has to open, so it is the one named.
        EXPECT_EQ(e.GetFileName(), folder.Path().string() + "/*.*");
        EXPECT_EQ(e.GetDetail(), std::strerror(EMFILE));
    }
}

TEST_F(GetPathOfTest, RaisesFileException97ForAFolderThatCannotBeListed) {
    const std::string missing = (root() / "missing").string();
    PathNumericSet folders;
    ExpectFileException97([&] { GetPathOf(folders, missing, "FID"); }, "GetPathOfImpl", missing + "/*.*");
}

// A walk that notes the folders it cannot list goes on past them and finds the rest; the folder
// it starts from is the caller's input and still raises, as every walk that notes nothing does.
TEST(GetPathOfUnlistableTest, NotesFoldersItCannotListAndGoesOn) {
    TempFolder folder;
    const fs::path root = folder.Path();
    Touch(root / "1" / "FID");
    Touch(root / "2" / "locked" / "FID");
    Touch(root / "3" / "FID");
    const fs::path locked = root / "2" / "locked";
    // Must follow the Touch calls, as nothing can be created in the folder once its permissions
    // are gone.
    fs::permissions(locked, fs::perms::none);
    std::vector<UnlistableFolder> unlistable;
    PathTextSet found;
    FolderListings listings;
    {
        const lumivane::test::ScopedPermissionChecks checks;
        // Where permission bits are not enforced the locked folder could be listed, and the test
        // would prove nothing.
        ASSERT_TRUE(checks.Applied());
        GetPathOf(found, root.string(), "FID", listings, &unlistable);
        PathTextSet raising;
        FolderListings unused;
        EXPECT_THROW(GetPathOf(raising, root.string(), "FID", unused), COMRAFileException);
        // Even with a list to note failures in, a start folder that cannot be listed raises, and
        // it is not noted as well.
        std::vector<UnlistableFolder> startNoted;
        EXPECT_THROW(GetPathOf(raising, locked.string(), "FID", unused, &startNoted), COMRAFileException);
        EXPECT_TRUE(startNoted.empty());
    }
    // Given back so that the temporary folder can be removed at the end.
    fs::permissions(locked, fs::perms::owner_all);
    EXPECT_EQ(Relative(found, root), (std::vector<std::string>{"/1", "/3"}));
    // The folder that failed leaves no listing, while its parent was listed normally and keeps its
    // own.
    EXPECT_EQ(listings.count(locked.string()), 0u);
    EXPECT_EQ(listings.count((root / "2").string()), 1u);
    ASSERT_EQ(unlistable.size(), 1u);
    EXPECT_EQ(unlistable[0].folder, locked.string());
    try {
        // The failure is stored as an exception pointer, so it has to be rethrown to be looked at.
        // It carries the same code and listing pattern as an exception raised directly.
        std::rethrow_exception(unlistable[0].failure);
    } catch (const COMRAFileException& e) {
        EXPECT_EQ(e.GetErrorCode(), OmraError::FolderNotListable);
        EXPECT_EQ(e.GetFileName(), locked.string() + "/*.*");
        EXPECT_EQ(e.GetDetail(), std::strerror(EACCES));
    }
}

TEST(PathOrderTest, LeadingNumberIsReadAsAtoiReadsIt) {
    // Leading white space and one sign are accepted, and reading stops at the first character that
    // is no digit: "12abc" gives 12, while "+-3" gives 0 because a second sign is no digit.
    // Numbers outside 32 bits are pinned to the nearest limit, so 99999999999 becomes 2147483647.
    // The smallest value is written as a subtraction because 2147483648 does not fit an int
    // literal.
    const std::pair<std::string, int32_t> cases[] = {
        {"/data/10", 10},
        {"C:\\data\\2", 2},
        {"/data/12abc", 12},
        {"/data/fid", 0},
        {"/data/ -7x", -7},
        {"/data/+3", 3},
        {"/data/", 0},
        {"42", 42},
        {"/d/99999999999", 2147483647},
        {"/d/-99999999999", -2147483647 - 1},
        {"/d/2147483648", 2147483647},
        {"/d/-2147483648", -2147483647 - 1},
        {"/d/+-3", 0},
        {"/d/\t\v+0012", 12},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(LeadingNumberOfLastComponent(path), expected) << path;
}

// ---- ListFilesWithExtension ------------------------------------------------------------------

TEST(ListFilesWithExtensionTest, ListsFilesDirectlyInTheFolderByExtensionWithoutRegardToCase) {
    TempFolder folder;
    Touch(folder.Path() / "a.dll");
    Touch(folder.Path() / "B.DLL");
    Touch(folder.Path() / "c.dll.txt");
    Touch(folder.Path() / "sub" / "e.dll");
    fs::create_directory(folder.Path() / "d.dll");
    Touch(folder.Path() / "x.so");

    // The old entry must be gone afterwards: the function replaces the content of the vector and
    // does not append to it.
    std::vector<std::string> paths{"stale"};
    ListFilesWithExtension(paths, Backslashed(folder.Path().string()) + "\\", "Dll");
    const std::string root = folder.Path().string();
    // Left out are the folder d.dll, the file in the subfolder and c.dll.txt, whose last extension
    // is txt. Capitals sort first in byte order, so B.DLL precedes a.dll.
    EXPECT_EQ(paths, (std::vector<std::string>{root + "/B.DLL", root + "/a.dll"}));

    ListFilesWithExtension(paths, root, "txt");
    EXPECT_EQ(paths, (std::vector<std::string>{root + "/c.dll.txt"}));

    const std::string missing = root + "/missing";
    // The message is empty here, whereas the folder walk puts its own name there; code, file name
    // and detail are alike.
    ExpectFileException97([&] { ListFilesWithExtension(paths, missing, "dll"); }, "", missing + "/*.*");
}

// ---- CreateDirectories -----------------------------------------------------------------------

TEST(CreateDirectoriesTest, CreatesTheMissingLevelsTopDown) {
    TempFolder folder;
    const fs::path a = folder.Path() / "a";
    fs::create_directory(a);

    // True means that folders were created. The repeated call returns false because the path
    // exists by then, so false alone does not mean that the folder is missing.
    EXPECT_TRUE(CreateDirectories((a / "b" / "c").string()));
    EXPECT_TRUE(fs::is_directory(a / "b" / "c"));
    EXPECT_FALSE(CreateDirectories((a / "b" / "c").string()));  // exists now
    EXPECT_FALSE(CreateDirectories(a.string()));

    EXPECT_TRUE(CreateDirectories(Backslashed((folder.Path() / "x" / "y").string()) + "\\"));
    EXPECT_TRUE(fs::is_directory(folder.Path() / "x" / "y"));

    // A name without a separator is refused, and nothing appears in the current folder.
    EXPECT_FALSE(CreateDirectories("lumivane-relative-without-separator"));
    EXPECT_FALSE(fs::exists("lumivane-relative-without-separator"));

    Touch(folder.Path() / "file");
    // A regular file stands where a folder is needed, so the level below it cannot be created.
    EXPECT_FALSE(CreateDirectories((folder.Path() / "file" / "below").string()));

    // A relative path whose first level is missing as well, seen from the current folder.
    const fs::path previous = fs::current_path();
    fs::current_path(folder.Path());
    // The result is kept in a variable so that the current folder, which the whole process shares,
    // is restored before a check can fail.
    const bool created = CreateDirectories("top/middle/leaf");
    fs::current_path(previous);
    EXPECT_TRUE(created);
    EXPECT_TRUE(fs::is_directory(folder.Path() / "top" / "middle" / "leaf"));
}

TEST(CreateDirectoriesTest, ReportsALevelThatCannotBeCreated) {
    if (RunningAsRoot()) GTEST_SKIP() << "root may create folders anywhere";
    TempFolder folder;
    const fs::path locked = folder.Path() / "locked";
    fs::create_directory(locked);
    // Read and execute without write lets the path be looked up, so the check for locked/x works,
    // but refuses new entries.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(CreateDirectories((locked / "x" / "y").string()));
    EXPECT_FALSE(fs::exists(locked / "x"));
    fs::permissions(locked, fs::perms::owner_all);
}

// ---- SplitPath -------------------------------------------------------------------------------

TEST(SplitPathTest, SplitsAtTheLastSeparatorIgnoringOneTrailingOne) {
    // One call's input, with the values that the path, name and folder must have afterwards.
    struct Case {
        std::string path;
        std::string pathAfter;
        std::string name;
        std::string folder;
    };
    const Case cases[] = {
        {"C:\\data\\run.d\\", "C:\\data\\run.d", "run.d", "C:\\data"},
        {"/data/run.d/", "/data/run.d", "run.d", "/data"},
        {"/data/run.d/fid", "/data/run.d/fid", "fid", "/data/run.d"},
        {"a\\b/c", "a\\b/c", "c", "a\\b"},
        {"run.d\\", "run.d", "(name)", "run.d"},  // no separator left: the name keeps its value
        {"plain", "plain", "(name)", "(folder)"},
        {"", "", "(name)", "(folder)"},
    };
    for (const Case& c : cases) {
        // SplitPath edits the path in place, so it works on a copy. The bracketed presets show
        // which outputs were left alone: "plain" changes neither, while "run.d\" loses its
        // separator and sets just the folder.
        std::string path = c.path;
        std::string name = "(name)";
        std::string folder = "(folder)";
        SplitPath(path, name, folder);
        EXPECT_EQ(path, c.pathAfter) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
        EXPECT_EQ(folder, c.folder) << c.path;
    }
}

// ---- text helpers and enumerations -----------------------------------------------------------

TEST(TextHelperTest, StripsEnclosingCharactersAndChangesCase) {
    // A mark at one end is removed without its partner, but a text consisting of a lone ">" stays,
    // while "<>" becomes empty.
    const std::pair<std::string, std::string> cases[] = {
        {"<text>", "text"}, {"<text", "text"}, {"text>", "text"}, {">", ">"}, {"<>", ""}, {"", ""},
    };
    for (const auto& [input, expected] : cases) {
        std::string text = input;
        StripEnclosing(text, '<', '>');
        EXPECT_EQ(text, expected) << input;
    }
    // The last byte lies outside ASCII and must pass through unchanged; only the letters are
    // lowered.
    std::string text = "ANALYSIS.Kvf \xc4";
    ToLower(text);
    EXPECT_EQ(text, "analysis.kvf \xc4");
}

TEST(TextHelperTest, FindsSplitsAndRemovesText) {
    EXPECT_EQ(FindText("abc", "bc"), 1);
    EXPECT_EQ(FindText("abc", "cd"), -1);
    // An empty search text counts as not found, unlike std::string::find, which would return 0.
    EXPECT_EQ(FindText("abc", ""), -1);
    EXPECT_EQ(FindText("", "a"), -1);
    EXPECT_EQ(FindText("ab", "abc"), -1);

    std::vector<std::string> pieces{"stale"};
    // Empty pieces are dropped, so doubled, leading and trailing separators leave no gaps, and the
    // earlier content of the vector is replaced.
    SplitText(pieces, '_', "a__b");
    EXPECT_EQ(pieces, (std::vector<std::string>{"a", "b"}));
    SplitText(pieces, '_', "_COMPRESSOR_{GUID}_");
    EXPECT_EQ(pieces, (std::vector<std::string>{"COMPRESSOR", "{GUID}"}));
    SplitText(pieces, '_', "");
    EXPECT_TRUE(pieces.empty());

    std::string name = "COMPRESSOR_x.dll.Dll";
    // Both occurrences go, in either spelling, not just the one at the end.
    RemoveTextNoCase(name, ".DLL");
    EXPECT_EQ(name, "COMPRESSOR_x");
}

TEST(EnumerationEqualityTest, ComparesLengthValuesAndLabelsPositionByPosition) {
    const IntEnumeration ints{{1, "one"}, {2, "two"}};
    EXPECT_TRUE(EqualIntEnumerations(ints, ints));
    // The same entries in another order are unequal, as entries are compared by position.
    EXPECT_FALSE(EqualIntEnumerations(ints, IntEnumeration{{2, "two"}, {1, "one"}}));
    EXPECT_FALSE(EqualIntEnumerations(ints, IntEnumeration{{1, "one"}}));
    // Labels are compared with regard to case, so "One" differs from "one".
    EXPECT_FALSE(EqualIntEnumerations(ints, IntEnumeration{{1, "One"}, {2, "two"}}));
    EXPECT_TRUE(EqualDoubleEnumerations({{0.5, "half"}}, {{0.5, "half"}}));
    EXPECT_FALSE(EqualDoubleEnumerations({{0.5, "half"}}, {{0.25, "half"}}));
    EXPECT_TRUE(EqualTextEnumerations({{"a", "A"}}, {{"a", "A"}}));
    EXPECT_FALSE(EqualTextEnumerations({{"a", "A"}}, {{"b", "A"}}));
    EXPECT_TRUE(EqualTextEnumerations({}, {}));
}
