/*
 * Checks the file and path helpers against real files in a temporary folder, along with the text
 * functions for wildcards, caseless comparison and path splitting. Small helpers create files of
 * known size, times and permissions, and the tests compare what the library reports with those
 * values. Paths are often passed with backslashes, which a POSIX system does not treat as
 * separators, to show that the library converts them first. Failures are compared by error code
 * and often by message, since callers see both.
 */
#include "foundation/gvl/src/generic/file_helper.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/gvl/src/generic/file_spec.h"
#include "foundation/gvl/src/generic/gvl_exception.h"
#include "foundation/gvl/src/generic/string_helper.h"
#include "foundation/gvl/src/generic/wildcard_match.h"
#include "tests/support/scoped_environment.h"

using namespace QORV::GVL::GENERIC;
using lumivane::test::ScopedEnvironment;
using lumivane::test::TempFolder;
namespace fs = std::filesystem;

namespace {

// A POSIX zone rule, where the minus sign means east of UTC: +01:00 in winter, and +02:00 between
// the last Sundays of March and October.
constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";
// The ull suffix keeps products such as 5 * kGiB in 64 bits; in 32 bits they would wrap.
constexpr uint64_t kGiB = 1024ull * 1024ull * 1024ull;

// The message is written only when a CGvlSuppException is caught. After an action that raises
// nothing, the string still holds its earlier content, so check the returned code before the text.
// -1 stands for no exception.
template <class F>
long GvlCodeOf(F&& action, std::string* message = nullptr) {
    try {
        action();
    } catch (const CGvlSuppException& e) {
        if (message != nullptr) *message = e.Message();
        return e.Code();
    }
    return -1;
}

// The stream is a temporary that closes at the end of the statement, so the content is in the file
// before the helper returns. An existing file is overwritten.
void Touch(const fs::path& path, const std::string& content = "x") {
    std::ofstream(path, std::ios::binary) << content;
}

/// A file of `size` bytes that occupies (almost) no disk space.
void MakeSparse(const fs::path& path, uint64_t size) {
    // Starts from an empty file, which ftruncate then extends without writing data. This makes
    // sizes of several GiB affordable in a test.
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    // A failing ASSERT returns from this helper only, so the calling test runs on; the macro also
    // requires the helper to return void.
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    ::close(fd);
}

// Works on its own copy of the path. On a POSIX system a backslash is an ordinary name character,
// so the result finds the file only if the code under test converts it.
std::string Backslashed(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// timegm reads the fields as UTC whatever the TZ variable says, whereas mktime would apply the
// zone that some tests set. Years count from 1900 and months from 0 in struct tm, hence the two
// subtractions.
std::time_t Utc(int year, int month, int day, int hour, int minute, int second) {
    struct tm fields {};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    return ::timegm(&fields);
}

void SetTimes(const fs::path& path, std::time_t access, std::time_t write, long writeNanoseconds = 0) {
    // utimensat expects the access time first and the write time second. It cannot set the
    // status-change time, which the system moves to the present.
    struct timespec times[2] = {{access, 0}, {write, writeNanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Root bypasses permission bits, so a test that relies on denied access cannot work for that user.
bool RunningAsRoot() { return ::geteuid() == 0; }

}  // namespace

// ---- MatchWildcard ---------------------------------------------------------------------------

TEST(MatchWildcardTest, MatchesWholeTextsAgainstStarsQuestionMarksAndSets) {
    struct Case {
        const char* pattern;
        const char* text;
        bool matches;
    };
    // A pattern must cover the whole text, and case counts. ".*?*" needs a dot and at least one
    // more character, so ".." matches but "." does not. In a set, ] is literal when it comes
    // first, - is literal at either end, and an unclosed set still matches one character. The last
    // row has many stars and no possible match: a matcher that tried every split would take
    // exponentially long.
    const Case cases[] = {
        {".*?*", ".a", true},
        {".*?*", ".", false},
        {".*?*", "a", false},
        {".*?*", "..", true},
        {"*:", "C:", true},
        {"*:", ":", true},
        {"*:", "C:/", false},
        {"*", "", true},
        {"?", "", false},
        {"a?c", "abc", true},
        {"a?c", "abbc", false},
        {"A", "a", false},
        {"a*b*c", "aXbYc", true},
        {"a*b", "ab", true},
        {"a*b", "abx", false},
        {"*.kvf", "analysis.kvf", true},
        {"[!a-c]x", "dx", true},
        {"[!a-c]x", "bx", false},
        {"[a-c]", "b", true},
        {"[A-C]", "b", false},
        {"[]a]", "]", true},
        {"[!]]", "]", false},
        {"[!]]", "a", true},
        {"[a-]", "-", true},
        {"[-a]", "-", true},
        {"[z-a]", "m", false},
        {"[z-a]", "-", true},
        {"[abc", "b", true},
        {"[abc", "bc", false},
        {"x[0-9]y", "x5y", true},
        {"x[0-9]y", "x5", false},
        {"*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchWildcard(c.pattern, c.text), c.matches) << c.pattern << " / " << c.text;
    }
    // A null pattern or text behaves here like an empty one, so neither call needs a check
    // beforehand.
    EXPECT_TRUE(MatchWildcard(nullptr, ""));
    EXPECT_TRUE(MatchWildcard("*", nullptr));
    EXPECT_TRUE(MatchWildcard("[\x80-\xff]", "\xe4"));  // sets compare bytes as unsigned values
}

// ---- CStringHelper ---------------------------------------------------------------------------

TEST(StringHelperTest, ComparesFindsTrimsAndReplacesWithoutRegardToCase) {
    EXPECT_TRUE(CStringHelper::EqualsNoCase("Analysis.KVF", "ANALYSIS.kvf"));
    EXPECT_FALSE(CStringHelper::EqualsNoCase("abc", "abcd"));
    // The result is a zero-based index: nine characters, "ANALYSIS.", stand before the match. -1
    // means not found.
    EXPECT_EQ(CStringHelper::FindNoCase("ANALYSIS.kvf", "Kvf"), 9);
    EXPECT_EQ(CStringHelper::FindNoCase("abc", "x"), -1);

    EXPECT_EQ(CStringHelper::TrimRightNoCase("C:\\data\\", "\\"), "C:\\data");
    EXPECT_EQ(CStringHelper::TrimRightNoCase("run.D", ".d"), "run");
    // An ending longer than the text cannot match, so the text comes back unchanged.
    EXPECT_EQ(CStringHelper::TrimRightNoCase("ab", "abc"), "ab");
    EXPECT_EQ(CStringHelper::TrimRightNoCase("ab", "x"), "ab");

    EXPECT_EQ(CStringHelper::ReplaceNoCase("xXax", "x", "y"), "yyay");
    EXPECT_EQ(CStringHelper::ReplaceNoCase("aaa", "AA", "b"), "ba");  // left to right, no overlap
    EXPECT_EQ(CStringHelper::ReplaceNoCase("COMPRESSOR_1.Dll", ".DLL", ""), "COMPRESSOR_1");
    // An empty search text would match at every position without moving forward, so it must leave
    // the input as it is.
    EXPECT_EQ(CStringHelper::ReplaceNoCase("abc", "", "x"), "abc");
}

// ---- CombinePath and NormalizeSeparators -----------------------------------------------------

TEST(FileHelperTest, CombinePathInsertsOneSeparatorAndDropsOneLeadingOne) {
    // An empty directory returns the name untouched, including its leading separator. Otherwise
    // one leading separator of the name is dropped, and a slash is added only if the directory
    // does not already end in a separator. "C:\dir" with "/name" therefore gives "C:\dir/name":
    // existing backslashes are not converted here.
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"", "\\name", "\\name"},
        {"", "/name", "/name"},
        {"C:\\dir", "/name", "C:\\dir/name"},
        {"C:/dir", "\\name", "C:/dir/name"},
        {"C:\\dir\\", "name", "C:\\dir\\name"},
        {"/dir/", "\\name", "/dir/name"},
        {"/dir", "name", "/dir/name"},
        {"/dir", "//name", "/dir//name"},  // only one goes
    };
    for (const auto& [directory, name, expected] : cases) {
        EXPECT_EQ(CFileHelper::CombinePath(directory, name), expected) << directory << " + " << name;
    }
}

TEST(FileHelperTest, NormalizeSeparatorsCollapsesRunsAndKeepsAServerPrefix) {
    // Separators become slashes and runs shrink to one, except for the pair at the very start,
    // which marks a server name. Collapsing that pair would turn //server/share into a local path.
    // A trailing slash stays.
    const std::pair<std::string, std::string> cases[] = {
        {"C://data///run.d//x", "C:/data/run.d/x"},
        {"C:\\\\data\\\\\\run.d\\\\x", "C:/data/run.d/x"},
        {"\\\\server\\share\\\\x", "//server/share/x"},
        {"//server/share//x", "//server/share/x"},
        {"/home/user/", "/home/user/"},
        {"a\\b/c", "a/b/c"},
        {"", ""},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(CFileHelper::NormalizeSeparators(path), expected) << path;
        // A normalised path must pass through unchanged, so calling the function twice does no
        // harm, even for the double slash of a server.
        EXPECT_EQ(CFileHelper::NormalizeSeparators(expected), expected) << "idempotent for " << path;
    }
}

// ---- CheckExists and IsFile ------------------------------------------------------------------

TEST(FileHelperTest, CheckExistsAcceptsFileLocationsAndBothSeparators) {
    TempFolder folder;
    const fs::path file = folder.Path() / "analysis.kvf";
    Touch(file);
    const std::string path = file.string();

    EXPECT_TRUE(CFileHelper::CheckExists(path));
    EXPECT_TRUE(CFileHelper::CheckExists(Backslashed(path)));
    // The path is absolute, so this gives three slashes: two belong to the scheme and the third
    // starts the path. The next check shows that the scheme may be in capitals and the rest may
    // use backslashes.
    EXPECT_TRUE(CFileHelper::CheckExists("file://" + path));
    EXPECT_TRUE(CFileHelper::CheckExists("FILE://" + Backslashed(path)));
    EXPECT_TRUE(CFileHelper::CheckExists(folder.Path().string()));
    EXPECT_FALSE(CFileHelper::CheckExists(path + ".missing"));
    // Treating a file as a folder counts as plain absence and gives false, not an error.
    EXPECT_FALSE(CFileHelper::CheckExists(path + "/below-a-file"));
    EXPECT_FALSE(CFileHelper::CheckExists("file://C|/lumivane-missing/x"));
    EXPECT_FALSE(CFileHelper::CheckExists(""));

    // A '|' is a drive colon only in a file location.
    const fs::path piped = folder.Path() / "a|b";
    // Both checks use the same existing file. As a plain path it is found; as a file location a|b
    // turns into a:b, which does not exist.
    Touch(piped);
    EXPECT_TRUE(CFileHelper::CheckExists(piped.string()));
    EXPECT_FALSE(CFileHelper::CheckExists("file://" + piped.string()));
}

TEST(FileHelperTest, CheckExistsRaisesForFailuresOtherThanAbsence) {
    TempFolder folder;
    std::string message;
    // A single name of 300 characters exceeds the 255-byte limit of common file systems, so the
    // query fails for a reason other than absence and must raise instead of returning false.
    const std::string tooLong = folder.Path().string() + "/" + std::string(300, 'n');
    EXPECT_EQ(GvlCodeOf([&] { CFileHelper::CheckExists(tooLong); }, &message),
              GvlError::FileInformationUnavailable);
    EXPECT_NE(message.find(tooLong), std::string::npos);

    // The skip comes after the first check, so the name-length case still runs for root.
    if (RunningAsRoot()) GTEST_SKIP() << "root is never denied access";
    const fs::path locked = folder.Path() / "locked";
    fs::create_directory(locked);
    Touch(locked / "inside");
    // Without search permission on the folder, even asking whether a file inside exists is
    // refused.
    fs::permissions(locked, fs::perms::none);
    EXPECT_EQ(
        GvlCodeOf([&] { CFileHelper::CheckExists("file://" + (locked / "inside").string()); }, &message),
        GvlError::FileInformationAccessDenied);
    EXPECT_NE(message.find((locked / "inside").string() + "' -- access denied"), std::string::npos);
    // The permissions must come back, because without them even the owner could neither list nor
    // remove what is inside the folder.
    fs::permissions(locked, fs::perms::owner_all);
}

TEST(FileHelperTest, IsFileIsTrueForExistingNonFolders) {
    TempFolder folder;
    const fs::path file = folder.Path() / "fid";
    Touch(file);
    EXPECT_TRUE(CFileHelper::IsFile(file.string()));
    EXPECT_TRUE(CFileHelper::IsFile(Backslashed(file.string())));
    EXPECT_FALSE(CFileHelper::IsFile(folder.Path().string()));
    // A missing path gives false without raising, so false does not tell a folder from something
    // that is absent.
    EXPECT_FALSE(CFileHelper::IsFile((folder.Path() / "missing").string()));
}

// ---- GetFileInformationEx --------------------------------------------------------------------

TEST(FileHelperTest, FileInformationGivesUtcTimesWithTheOffsetOfEachStamp) {
    ScopedEnvironment env;
    env.SetTimeZone(kCentralEurope);
    TempFolder folder;
    const fs::path file = folder.Path() / "analysis.klo";
    // The content is written before the times are set, because a later write would replace the
    // write time.
    Touch(file, "12345");
    // Written in summer (+02:00), last read in winter (+01:00).
    SetTimes(file, Utc(2011, 1, 5, 6, 7, 8), Utc(2011, 4, 5, 6, 7, 8), 250000000);

    CDateTimeTZI creation;
    CDateTimeTZI write;
    CDateTimeTZI access;
    uint32_t low = 0;
    // Starts at 7 so that the later check for 0 proves the high half was really written for a
    // small file.
    uint32_t high = 7;
    uint32_t attributes = 0;
    CFileHelper::GetFileInformationEx(Backslashed(file.string()).c_str(), &creation, &write, &access, &low,
                                      &attributes, &high);
    // 06:07:08 UTC is printed two hours later because April falls in summer time, and 250000000 ns
    // appear as .250. The access stamp from January gets +01:00 in the same call, so the offset is
    // worked out for each stamp separately.
    EXPECT_EQ(write.ToISOString(true), "2011-04-05T08:07:08.250+02:00");
    EXPECT_EQ(access.ToISOString(false), "2011-01-05T07:07:08+01:00");
    if (creation.IsValid()) {  // kept only where the file system has it
        EXPECT_TRUE(creation.HasOffset());
    }
    EXPECT_EQ(low, 5u);
    EXPECT_EQ(high, 0u);
    EXPECT_EQ(attributes, kFileAttributeNormal);

    // Null outputs are skipped; a null path does nothing.
    uint32_t onlyHigh = 9;
    CFileHelper::GetFileInformationEx(file.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, &onlyHigh);
    EXPECT_EQ(onlyHigh, 0u);
    CFileHelper::GetFileInformationEx(nullptr, nullptr, &write, nullptr, &low, nullptr, nullptr);
    // The value 5 from the first call must survive, which shows that a null path leaves the
    // outputs alone.
    EXPECT_EQ(low, 5u);

    std::string message;
    const std::string missing = (folder.Path() / "missing").string();
    EXPECT_EQ(GvlCodeOf(
                  [&] {
                      CFileHelper::GetFileInformationEx(missing.c_str(), nullptr, nullptr, nullptr, &low,
                                                        nullptr, nullptr);
                  },
                  &message),
              12);
    // The message has to name the path, since the code alone does not say which file was meant.
    EXPECT_NE(message.find(missing), std::string::npos);
}

TEST(FileHelperTest, FileInformationMapsFolderReadOnlyAndHiddenToAttributeBits) {
    TempFolder folder;
    const auto attributesOf = [](const fs::path& path) {
        uint32_t attributes = 0;
        CFileHelper::GetFileInformationEx(path.c_str(), nullptr, nullptr, nullptr, nullptr, &attributes,
                                          nullptr);
        return attributes;
    };
    // Compared for equality, so the folder bit must stand alone and no normal-file bit may be
    // added to it.
    EXPECT_EQ(attributesOf(folder.Path()), kFileAttributeDirectory);
    const fs::path readOnly = folder.Path() / "calib.bin";
    Touch(readOnly);
    // No write permission remains for anyone, which is what is reported as read-only; that bit
    // replaces the normal one.
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read);
    EXPECT_EQ(attributesOf(readOnly), kFileAttributeReadOnly);
    // A leading dot in the name is enough to be reported as hidden.
    const fs::path hidden = folder.Path() / ".hidden";
    Touch(hidden);
    EXPECT_EQ(attributesOf(hidden), kFileAttributeHidden);
}

TEST(FileHelperTest, FileInformationRefusesALargeSizeAsOneHalf) {
    TempFolder folder;
    const fs::path file = folder.Path() / "analysis.kvf";
    // 5 GiB + 3 does not fit in 32 bits: its high half is 1 and its low half is 1 GiB + 3. A
    // caller asking only for the low half would see a believable but wrong size, so the call
    // raises instead.
    MakeSparse(file, 5 * kGiB + 3);
    uint32_t low = 0;
    uint32_t high = 0;
    std::string message;
    EXPECT_EQ(GvlCodeOf(
                  [&] {
                      CFileHelper::GetFileInformationEx(file.c_str(), nullptr, nullptr, nullptr, &low,
                                                        nullptr, nullptr);
                  },
                  &message),
              15);
    EXPECT_EQ(message, "File '" + file.string() + "' is too large");

    CFileHelper::GetFileInformationEx(file.c_str(), nullptr, nullptr, nullptr, &low, nullptr, &high);
    // With both halves requested there is no error. The cast before the shift matters, as shifting
    // a 32-bit value by 32 is undefined.
    EXPECT_EQ((static_cast<uint64_t>(high) << 32) | low, 5 * kGiB + 3);
}

// ---- GetStatus -------------------------------------------------------------------------------

TEST(FileHelperTest, GetStatusKeepsAll64BitsOfTheSize) {
    TempFolder folder;
    const fs::path threeGiB = folder.Path() / "three.kvf";
    // 3 GiB fits in an unsigned 32-bit number but not in a signed one, while 5 GiB + 3 fits in
    // neither. Together they catch a size that passes through either type.
    MakeSparse(threeGiB, 3 * kGiB);
    const fs::path large = folder.Path() / "large.kvf";
    MakeSparse(large, 5 * kGiB + 3);

    CFileStatus status;
    ASSERT_TRUE(CFileHelper::GetStatus(threeGiB.c_str(), status));
    EXPECT_EQ(status.m_size, 3 * kGiB);
    ASSERT_TRUE(CFileHelper::GetStatus(large.c_str(), status));
    EXPECT_EQ(status.m_size, 5 * kGiB + 3);
}

TEST(FileHelperTest, GetStatusFillsTimesAttributesAndTheFullPath) {
    TempFolder folder;
    // The winding path below goes through sub and back; on a POSIX system every folder along such
    // a path must exist, even one that is left again by "..".
    fs::create_directory(folder.Path() / "sub");
    const fs::path file = folder.Path() / "analysis.kvf";
    Touch(file, "abc");
    const std::time_t written = Utc(2011, 4, 5, 6, 7, 8);
    SetTimes(file, 0, written);  // an access time of 0 takes the last-write time

    CFileStatus status;
    const std::string winding = Backslashed(folder.Path().string()) + "\\sub\\..\\.\\analysis.kvf";
    ASSERT_TRUE(CFileHelper::GetStatus(winding.c_str(), status));
    // The reported name is the cleaned path: backslashes turned to slashes, with sub/.. and the
    // single dot removed.
    EXPECT_EQ(status.m_szFullName, file.string());
    EXPECT_EQ(status.m_size, 3u);
    EXPECT_EQ(status.m_mtime, written);
    EXPECT_EQ(status.m_atime, written);
    EXPECT_NE(status.m_ctime, 0);
    EXPECT_EQ(status.m_attribute, 0u);  // the normal-file bit is dropped

    ASSERT_TRUE(CFileHelper::GetStatus(folder.Path().c_str(), status));
    EXPECT_EQ(status.m_attribute, kFileAttributeDirectory);

    // Wildcards in the name pick the first match, without regard to case.
    ASSERT_TRUE(CFileHelper::GetStatus((folder.Path() / "*.KVF").c_str(), status));
    EXPECT_EQ(status.m_size, 3u);
    // The reported name keeps the pattern and is not replaced by the name of the match, so it
    // cannot be used to find out which file was chosen.
    EXPECT_EQ(status.m_szFullName, (folder.Path() / "*.KVF").string());
    EXPECT_FALSE(CFileHelper::GetStatus((folder.Path() / "*.klo").c_str(), status));
}

TEST(FileHelperTest, GetStatusFailsQuietlyForMissingPaths) {
    TempFolder folder;
    CFileStatus status;
    // The marker shows how far a failing call gets: a null path leaves the status untouched,
    // whereas an empty one already clears the name.
    status.m_szFullName = "kept";
    EXPECT_FALSE(CFileHelper::GetStatus(nullptr, status));
    EXPECT_EQ(status.m_szFullName, "kept");
    EXPECT_FALSE(CFileHelper::GetStatus("", status));
    EXPECT_EQ(status.m_szFullName, "");
    EXPECT_FALSE(CFileHelper::GetStatus((folder.Path() / "missing").c_str(), status));
    EXPECT_FALSE(CFileHelper::GetStatus((folder.Path() / "missing" / "*").c_str(), status));
    // No limit of 260 characters: a long path that exists is found.
    fs::path deep = folder.Path();
    // Four names of 80 characters add more than 320 to the path, while each one stays below the
    // usual limit for a single name.
    for (int i = 0; i < 4; ++i) deep /= std::string(80, static_cast<char>('a' + i));
    fs::create_directories(deep);
    EXPECT_TRUE(CFileHelper::GetStatus(deep.c_str(), status));
}

// ---- CFileSpec -------------------------------------------------------------------------------

TEST(FileSpecTest, SplitsFullPathsIntoNormalisedParts) {
    struct Case {
        const char* path;
        const char* drive;
        const char* directory;
        const char* name;
        const char* extension;
    };
    // The drive is a letter with its colon or a //server prefix, and the directory keeps its
    // slashes at both ends. The extension starts at the last dot and includes it, so a.tar.gz
    // splits into a.tar and .gz, and .bashrc is all extension with an empty name.
    const Case cases[] = {
        {"C:/data//run.d/analysis", "C:", "/data/run.d/", "analysis", ""},
        {"C:\\data\\\\run.d\\analysis", "C:", "/data/run.d/", "analysis", ""},
        {"\\\\server\\share\\folder\\file.txt", "//server", "/share/folder/", "file", ".txt"},
        {"//server/share/folder/file.txt", "//server", "/share/folder/", "file", ".txt"},
        {"/home/user/a.tar.gz", "", "/home/user/", "a.tar", ".gz"},
        {"c:file.", "c:", "", "file", "."},
        {".bashrc", "", "", "", ".bashrc"},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        const CFileSpec fileSpec(c.path);
        EXPECT_EQ(fileSpec.GetDrive(), c.drive) << c.path;
        EXPECT_EQ(fileSpec.GetDirectory(), c.directory) << c.path;
        EXPECT_EQ(fileSpec.GetName(), c.name) << c.path;
        EXPECT_EQ(fileSpec.GetExtension(), c.extension) << c.path;
        // The parts must join without adding anything: the separators belong to the directory and
        // the dot belongs to the extension.
        EXPECT_EQ(fileSpec.GetPath(), std::string(c.drive) + c.directory) << c.path;
        EXPECT_EQ(fileSpec.GetFileName(), std::string(c.name) + c.extension) << c.path;
    }
    EXPECT_EQ(CFileSpec(nullptr).GetPath(), "");
}

TEST(FileSpecTest, SetDriveFollowsItsRulesAndRefusesOtherTexts) {
    // Trailing blanks and separators are dropped and a missing colon is added, so "c// " becomes
    // "c:". A server name gets no colon, keeps its two leading slashes and loses a trailing one.
    const std::pair<const char*, const char*> cases[] = {
        {"c", "c:"},
        {"c:", "c:"},
        {":", ":"},
        {"c: ", "c:"},
        {"c://", "c:"},
        {"c:// ", "c:"},
        {"c//", "c:"},
        {"c// ", "c:"},
        {"c:/", "c:"},
        {"c:/ ", "c:"},
        {"c/", "c:"},
        {"c/ ", "c:"},
        {"c:\\", "c:"},
        {"c:\\ ", "c:"},
        {"", ""},
        {"\\\\server\\", "//server"},
        {"\\\\server", "//server"},
        {"//server", "//server"},
    };
    for (const auto& [text, expected] : cases) {
        CFileSpec fileSpec;
        fileSpec.SetDrive(text);
        EXPECT_EQ(fileSpec.GetDrive(), expected) << '"' << text << '"';
    }

    CFileSpec fileSpec("d:\\x\\y.z");
    std::string message;
    EXPECT_EQ(GvlCodeOf([&] { fileSpec.SetDrive("cd"); }, &message), GvlError::InvalidDriveName);
    EXPECT_EQ(message, "'cd' is not a valid drive name");
    // The refused text must leave the earlier drive in place, so the object is still usable after
    // the exception.
    EXPECT_EQ(fileSpec.GetDrive(), "d:");
}

TEST(FileSpecTest, SetDirectoryAndSetExtensionKeepTheirForms) {
    // The same object serves all the rows, so each call also has to replace what the previous one
    // left, and an empty text has to clear it.
    CFileSpec fileSpec;
    const std::pair<const char*, const char*> directories[] = {
        {"data\\run.d", "/data/run.d/"},
        {"data/run.d/", "/data/run.d/"},
        {" \\x", "/x/"},
        {"", ""},
    };
    for (const auto& [text, expected] : directories) {
        fileSpec.SetDirectory(text);
        EXPECT_EQ(fileSpec.GetDirectory(), expected) << '"' << text << '"';
    }
    // A dot is put in front only if the text does not start with one: "t.x" becomes ".t.x", while
    // "." and ".." stay as they are.
    const std::pair<const char*, const char*> extensions[] = {
        {"txt", ".txt"}, {".", "."}, {".txt", ".txt"}, {"", ""}, {"..", ".."}, {"t.x", ".t.x"},
    };
    for (const auto& [text, expected] : extensions) {
        fileSpec.SetExtension(text);
        EXPECT_EQ(fileSpec.GetExtension(), expected) << '"' << text << '"';
    }
}

// ---- free space ------------------------------------------------------------------------------

TEST(FileHelperTest, FreeSpaceFolderIsEverythingUpToTheLastSeparator) {
    // This is a pure text operation, so the paths need not exist and their separators keep their
    // original form. Without a separator the result is the drive, or "." for a bare name, so the
    // caller always has a folder to ask about.
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\data\\run\\analysis.klo", "C:\\data\\run\\"},  // drive and folder, trailing separator kept
        {"/data/run/analysis.klo", "/data/run/"},
        {"analysis.klo", "."},              // a bare name
        {"C:analysis.klo", "C:"},           // a drive without folder
        {"/data//analysis.klo", "/data/"},  // two separators at the end: one goes
        {"\\\\server\\share\\analysis.klo", "\\\\server\\share\\"},
        {"/analysis.klo", "/"},
        {"run/", "run/"},
    };
    for (const auto& [path, folder] : cases) EXPECT_EQ(CFileHelper::FreeSpaceFolderOf(path), folder) << path;
}

TEST(FileHelperTest, GetFreeBytesOnAsksForTheFolderOfThePath) {
    TempFolder folder;
    uint64_t freeBytes = 0;
    // The file is never created: only its folder has to exist, so space can be checked before the
    // file is written.
    EXPECT_NO_THROW(CFileHelper::GetFreeBytesOn((folder.Path() / "analysis.klo").string(), freeBytes));
    EXPECT_GT(freeBytes, 0u);
    EXPECT_NO_THROW(
        CFileHelper::GetFreeBytesOn(Backslashed((folder.Path() / "analysis.klo").string()), freeBytes));
    EXPECT_NO_THROW(CFileHelper::GetFreeBytesOn("analysis.klo", freeBytes));   // the current folder
    EXPECT_NO_THROW(CFileHelper::GetFreeBytesOn("/analysis.klo", freeBytes));  // the root
}

TEST(FileHelperTest, GetFreeBytesOnRejectsAFolderThatDoesNotExist) {
    TempFolder folder;
    Touch(folder.Path() / "plain");
    const std::string missing = (folder.Path() / "missing").string() + "/";
    const std::string notAFolder = (folder.Path() / "plain").string() + "/";
    // The three bases fail for different reasons: nothing is there, a plain file stands in the
    // folder's place, and a drive path names no folder on a POSIX system. All of them give the
    // same error.
    for (const std::string& base : {missing, notAFolder, std::string("C:\\data\\")}) {
        uint64_t freeBytes = 7;
        std::string message;
        EXPECT_EQ(GvlCodeOf([&] { CFileHelper::GetFreeBytesOn(base + "analysis.klo", freeBytes); }, &message),
                  GvlError::DirectoryDoesNotExist)
            << base;
        // The message repeats the folder as the caller wrote it, with its own separators and the
        // trailing one.
        EXPECT_EQ(message, "Directory " + base + " does not exist");
        // The output keeps its starting value of 7, so a failed query never leaves a number that
        // could pass for free space.
        EXPECT_EQ(freeBytes, 7u);
    }
}
