/*
 * Checks a log sink that appends lines to a file and moves that file aside once it has passed its
 * maximum size. Settings go in as XML text, which sinkElement turns into the element the sink's
 * constructor reads; the parsers for sizes, counts and paths are also called directly. The rolling
 * tests write lines a little over 10 KiB, so with the smallest maximum a second write rolls the
 * file over, and a marker at the start of each line shows where it ended up. Reports go to stderr,
 * so a capture has to begin before the step under test.
 */
#include "foundation/logger/src/lib/rolling_file_sink.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <boost/property_tree/ptree.hpp>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/logger/src/lib/logger_config.h"
#include "foundation/sysutils/src/lib/system_info.h"
#include "tests/support/temp_folder.h"

using namespace qorv::logging;
using namespace qorv::logging::impl;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
namespace fs = std::filesystem;
using lumivane::test::TempFolder;

namespace {

/// Sets (or, with nothing, unsets) an environment variable for one test.
class ScopedEnvironment {
public:
    // The old value is copied before the variable is changed, because the pointer from getenv may
    // not survive setenv. The mutex is the one qorv::sys offers for the environment, since
    // changing it while another thread reads it is a data race.
    ScopedEnvironment(const char* name, const std::optional<std::string>& value) : m_name(name) {
        std::lock_guard<std::mutex> lock(qorv::sys::environmentMutex());
        if (const char* old = std::getenv(name)) m_saved = old;
        set(value);
    }
    // Puts back what the constructor found: a variable that was not set before is removed again,
    // not left empty.
    ~ScopedEnvironment() {
        std::lock_guard<std::mutex> lock(qorv::sys::environmentMutex());
        set(m_saved);
    }

private:
    // Takes no lock itself, so the caller must hold the environment mutex. An empty string sets
    // the variable to empty, while nullopt removes it.
    void set(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(m_name, value->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }
    // Only the pointer is kept, so the name must outlive the object. The tests pass string
    // literals.
    const char* m_name;
    // Stays nullopt when the variable was not set at construction.
    std::optional<std::string> m_saved;
};

/// The `sink` element of a rolling-file sink with the given settings.
boost::property_tree::ptree sinkElement(const std::string& settings) {
    // The settings are pasted in as they are, so they must be well-formed XML. The child is
    // returned by value, which frees callers from the lifetime of the parsed tree.
    return parse_configuration_text("<sink name=\"file\" class=\"qorv.logging.RollingFileSink\">" + settings +
                                    "</sink>")
        .get_child("sink");
}

// The path is not escaped, so it must not contain characters that are special in XML, such as & or
// <.
std::string filePath(const fs::path& path) { return "<file-path>" + path.string() + "</file-path>"; }

// Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty string, so a
// test that needs to know whether it exists asks the file system.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// A line just above the smallest maximum size, so the write after it rolls the file over; its
/// first character is `marker`.
LogEvent bigLine(char marker) { return LogEvent{marker + std::string(10240, 'x') + "\n", Level::INFO}; }

// A missing or empty file gives '\0', which differs from the digit markers, so a comparison fails
// plainly instead of reading past the text.
char firstCharacter(const fs::path& path) {
    const std::string text = readFile(path);
    return text.empty() ? '\0' : text[0];
}

// ---- settings -------------------------------------------------------------------------------------

TEST(RollingFileSinkSettings, SizeTextsFollowTheUnitRules) {
    // Units are powers of 1024, with or without B or iB: 10M is 10 * 1024 * 1024 = 10485760. The
    // upper limit is INT64_MAX: 7E fits, but 8E is 2^63, one too many. Zero passes with a unit as
    // large as Y because the product is still zero, and a minus sign passes for zero alone.
    const struct {
        const char* text;
        std::optional<std::int64_t> size;
    } cases[] = {
        {"500000", 500000},
        {"10M", 10485760},
        {"10 MiB", 10485760},
        {"2KB", 2048},
        {"1 GiB", 1073741824},
        {"3k", 3072},
        {"1T", std::int64_t{1} << 40},
        {"7E", std::int64_t{7} << 60},
        {" \t+12 \r\n", 12},
        {"5 B", 5},
        {"2Ki\t ", 2048},
        {"0", 0},
        {"0Y", 0},
        {"9223372036854775807", INT64_MAX},
        {"10 mb", std::nullopt},
        {"10K B", std::nullopt},
        {"-5", std::nullopt},
        {"", std::nullopt},
        {"K", std::nullopt},
        {"10Bi", std::nullopt},
        {"10 P", std::nullopt},
        {"1 2", std::nullopt},
        {"9223372036854775808", std::nullopt},
        {"8E", std::nullopt},
        {"1Z", std::nullopt},
        {"-0", 0},
        {"-0K", 0},
        {"+-5", std::nullopt},
        {"+ 5", std::nullopt},
        {"-9223372036854775808", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"0x10", std::nullopt},
        {"1.5M", std::nullopt},
    };
    for (const auto& c : cases) {
        // The text is printed in quotes so that leading and trailing blanks show in a failure.
        EXPECT_EQ(parseFileSize(c.text), c.size) << '"' << c.text << '"';
    }
}

// Stricter than the size rules: blanks around the number, units and zero are refused. 2147483647
// is the largest 32-bit value, and one more gives nullopt instead of wrapping round to a negative
// count.
TEST(RollingFileSinkSettings, BackupCountIsAWholePositiveDecimalNumber) {
    const struct {
        const char* text;
        std::optional<std::int32_t> count;
    } cases[] = {
        {"3", 3},
        {"+4", 4},
        {"2147483647", INT32_MAX},
        {"0", std::nullopt},
        {"-3", std::nullopt},
        {"2x", std::nullopt},
        {"", std::nullopt},
        {" 4", std::nullopt},
        {"4 ", std::nullopt},
        {"+", std::nullopt},
        {"+-1", std::nullopt},
        {"2147483648", std::nullopt},
        {"++1", std::nullopt},
        {"0x1", std::nullopt},
        {"1e2", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseBackupCount(c.text), c.count) << '"' << c.text << '"';
    }
}

// An unusable setting does not stop the sink: it falls back to 1024000 bytes and 10 backups. A
// size of 0 is kept, since it means no limit, while 5000 is valid but raised to the minimum of
// 10240.
TEST(RollingFileSinkSettings, SinkAppliesDefaultsAndTheSmallestSize) {
    TempFolder folder;
    const std::string path = filePath(folder.Path() / "app.log");
    const struct {
        std::string settings;
        std::int64_t size;
        std::int32_t backups;
    } cases[] = {
        {"", 1024000, 10},
        {"<max-file-size>0</max-file-size><max-backups>3</max-backups>", 0, 3},
        {"<max-file-size>5000</max-file-size><max-backups>0</max-backups>", 10240, 10},
        {"<max-file-size>10M</max-file-size><max-backups>-3</max-backups>", 10485760, 10},
        {"<max-file-size>junk</max-file-size><max-backups>2x</max-backups>", 1024000, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        // The constructor opens the file, so the path must be usable even though the test looks at
        // settings only.
        const RollingFileSink sink(sinkElement(path + c.settings));
        EXPECT_EQ(sink.maxFileSize(), c.size);
        EXPECT_EQ(sink.maxBackups(), c.backups);
        EXPECT_EQ(sink.rollingType(), RollingFileSink::RollingType::ResetOldest);
    }
}

// The names of rolling types are case-sensitive: the lower-case spelling is accepted, and the
// capitalized one is reported and replaced by the default.
TEST(RollingFileSinkSettings, UnknownRollingTypeIsReportedAndResetOldestApplies) {
    TempFolder folder;
    const std::string path = filePath(folder.Path() / "app.log");
    EXPECT_EQ(RollingFileSink(sinkElement(path + "<rolling-type>steady-rotate</rolling-type>")).rollingType(),
              RollingFileSink::RollingType::SteadyRotate);

    ::testing::internal::CaptureStderr();
    // The warning is printed while the sink is constructed, so this has to stand between the start
    // and the end of the capture.
    const RollingFileSink sink(sinkElement(path + "<rolling-type>Steady-Rotate</rolling-type>"));
    const std::string report = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(sink.rollingType(), RollingFileSink::RollingType::ResetOldest);
    // The expected prefix stops at the colon, because the source line after it changes whenever
    // the sink's code moves.
    EXPECT_THAT(report, StartsWith(">>>>>>>>|- WARN in [qorv-logconf:rolling_file_sink.cpp:"));
    EXPECT_THAT(report, HasSubstr("] - Invalid rolling-type provided: Steady-Rotate\n"));
}

// ---- the path ---------------------------------------------------------------------------------------

TEST(RollingFileSinkPath, VariablesExpandOnceAndUnknownTokensStay) {
    // The three variables cover a plain value, a value that contains its own token, and one that
    // is not set. Unsetting the last explicitly keeps the test independent of the caller's
    // environment.
    const ScopedEnvironment logDir("LMV_TEST_LOG_DIR", std::string("/var/log/lmv"));
    // If expanded text were scanned again, this value would grow without end. A single pass leaves
    // the inner token as plain text.
    const ScopedEnvironment self("LMV_TEST_SELF", std::string("a${env:LMV_TEST_SELF}b"));
    const ScopedEnvironment unset("LMV_TEST_UNSET", std::nullopt);
    const std::string pid = std::to_string(qorv::sys::currentProcessId());
    std::ostringstream xpid;
    // Lower-case hexadecimal without a 0x prefix: process 4660 would give 1234.
    xpid << std::hex << qorv::sys::currentProcessId();
    const std::string exeHome = qorv::sys::executablePath().parent_path().string();

    // An unset variable becomes empty text, but an unknown token stays as written and the scan
    // goes on behind it. In "${a${pid}.log" the first "${" is not closed before the next one
    // begins, so it stays while the inner token is expanded. Token names are case-sensitive, and
    // "${env:}" names no variable, so both it and "${PID}" stay.
    const struct {
        std::string text;
        std::string expanded;
    } cases[] = {
        {"${exe.home}/logs/${pid}.log", exeHome + "/logs/" + pid + ".log"},
        {"${xpid}.log", xpid.str() + ".log"},
        {"${user.home}/a.log", qorv::sys::userHome().string() + "/a.log"},
        {"${user.data.home}/a.log", qorv::sys::userDataHome().string() + "/a.log"},
        {"${env:LMV_TEST_LOG_DIR}/${pid}${env:LMV_TEST_UNSET}.log", "/var/log/lmv/" + pid + ".log"},
        {"${env:LMV_TEST_UNSET}x.log", "x.log"},
        {"${env:LMV_TEST_SELF}.log", "a${env:LMV_TEST_SELF}b.log"},
        {"a$b/${pid}.log", "a$b/${pid}.log"},  // a "$" without "{" ends the expansion
        {"${foo}/${pid}.log", "${foo}/" + pid + ".log"},
        {"${a${pid}.log", "${a" + pid + ".log"},
        {"${env:}/${pid}.log", "${env:}/" + pid + ".log"},
        {"${PID}.log", "${PID}.log"},
        {"logs/${pid", "logs/${pid"},
        {"logs$", "logs$"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(expandPathVariables(c.text), c.expanded) << c.text;
    }
}

// The slot number goes before the last extension, so app.x.log keeps "app.x" whole and a name
// without an extension gets the number at its end.
TEST(RollingFileSinkPath, BackupNamesKeepTheExtension) {
    EXPECT_EQ(backupPath("/logs/app.log", 0), fs::path("/logs/app.bak_0.log"));
    EXPECT_EQ(backupPath("/logs/app.x.log", 12), fs::path("/logs/app.x.bak_12.log"));
    EXPECT_EQ(backupPath("/logs/app", 3), fs::path("/logs/app.bak_3"));
}

TEST(RollingFileSinkPath, CreatesTheFolderChainAndAcceptsBackslashes) {
    TempFolder folder;
    const std::string pid = std::to_string(qorv::sys::currentProcessId());
    // The text mixes both kinds of separator, and none of the folders a, b and c exists yet.
    const RollingFileSink sink(
        sinkElement("<file-path>" + folder.Path().string() + "\\a\\b/c\\${pid}.log</file-path>"));
    const fs::path expected = folder.Path() / "a" / "b" / "c" / (pid + ".log");
    EXPECT_EQ(sink.path(), expected);
    // Nothing was written, so the file must come from the constructor.
    EXPECT_TRUE(fs::is_regular_file(expected));
}

TEST(RollingFileSinkPath, UnusablePathsThrowFromTheConstructor) {
    TempFolder folder;
    // A plain file where a folder is needed makes creating the folder chain fail.
    std::ofstream(folder.Path() / "plain") << "a file, not a folder";
    EXPECT_THROW(RollingFileSink(sinkElement(filePath(folder.Path() / "plain" / "app.log"))),
                 fs::filesystem_error);
    // Caught by hand because the message and the error code are both checked.
    try {
        RollingFileSink sink(sinkElement(filePath(folder.Path())));  // a folder cannot be opened as a file
        ADD_FAILURE() << "opened a folder";
    } catch (const fs::filesystem_error& e) {
        EXPECT_THAT(e.what(), HasSubstr("Failed to open file for writing"));
        // The expected code is the general EIO, not the specific code for opening a folder.
        EXPECT_EQ(e.code(), std::error_code(EIO, std::generic_category()));
    }
    // Without a file-path element there is no default to fall back on, so the property tree's own
    // exception reaches the caller.
    EXPECT_THROW(RollingFileSink(sinkElement("")), boost::property_tree::ptree_bad_path);
    // The byte 0xff cannot occur in UTF-8. The element is built inside the expectation, so an
    // exception from parsing the text counts as well as one from the sink.
    EXPECT_THROW(RollingFileSink(sinkElement(filePath(folder.Path() / "bad\xff.log"))), std::runtime_error);
    // A FIFO without a reader fails at once instead of holding the constructor forever.
    ASSERT_EQ(::mkfifo((folder.Path() / "pipe.log").c_str(), 0600), 0);
    EXPECT_THROW(RollingFileSink(sinkElement(filePath(folder.Path() / "pipe.log"))), fs::filesystem_error);
}

// A device is a place for the lines too: nothing falls back to the error channel.
TEST(RollingFileSinkPath, DeviceTakesTheLines) {
    // /dev/null is not a regular file, so the sink must not insist on one. The capture starts
    // after construction, which leaves the write alone to be judged.
    RollingFileSink sink(sinkElement(filePath("/dev/null")));
    ::testing::internal::CaptureStderr();
    sink.write(LogEvent{"gone\n", Level::INFO});
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), IsEmpty());
}

// ---- writing and rolling over -------------------------------------------------------------------------

TEST(RollingFileSinkWrite, AppendsLinesToWhatTheFileHeld) {
    TempFolder folder;
    const fs::path path = folder.Path() / "app.log";
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the sink opens it.
    std::ofstream(path) << "earlier\n";
    RollingFileSink sink(sinkElement(filePath(path)));
    sink.write(LogEvent{"first\n", Level::INFO});
    sink.write(LogEvent{"two\nlines\n", Level::ERROR});
    // The sink is still alive here, so each write must have reached the file by the time it
    // returned. Lines go in unchanged: no line break is added, and one inside the text does not
    // split it.
    EXPECT_EQ(readFile(path), "earlier\nfirst\ntwo\nlines\n");
}

// With reset-oldest a backup stays in its slot until the cycle comes round again, so one roll
// moves one file, whatever the number of backups.
TEST(RollingFileSinkWrite, ResetOldestReusesTheSlotsInACycle) {
    TempFolder folder;
    const fs::path path = folder.Path() / "app.log";
    RollingFileSink sink(
        sinkElement(filePath(path) + "<max-file-size>10240</max-file-size><max-backups>3</max-backups>"));
    sink.write(bigLine('0'));
    // The slot filled by each of the five rolls: with three backups, the fourth roll returns to
    // slot 0 and replaces the oldest.
    const std::uint32_t slots[] = {0, 1, 2, 0, 1};
    for (char roll = 0; roll < 5; ++roll) {
        sink.write(bigLine(static_cast<char>('1' + roll)));  // moves the file holding marker '0' + roll aside
        // The marker sum is an int, and int(roll) prints the roll as a number instead of a control
        // character.
        EXPECT_EQ(firstCharacter(backupPath(path, slots[static_cast<int>(roll)])), '0' + roll) << int(roll);
    }
    EXPECT_EQ(firstCharacter(path), '5');
    // After five rolls slot 0 holds '3', slot 1 holds '4' and slot 2 still holds '2', so a lower
    // slot number does not mean a newer file.
    EXPECT_EQ(firstCharacter(backupPath(path, 2)), '2');
    EXPECT_FALSE(fs::exists(backupPath(path, 3)));
}

// Here slot 0 holds the newest backup. Each roll moves the others one slot up and drops the one
// that would go past the last slot.
TEST(RollingFileSinkWrite, SteadyRotateMovesEveryBackupOneUp) {
    TempFolder folder;
    const fs::path path = folder.Path() / "app.log";
    RollingFileSink sink(sinkElement(filePath(path) +
                                     "<max-file-size>10240</max-file-size><max-backups>3</max-backups>"
                                     "<rolling-type>steady-rotate</rolling-type>"));
    sink.write(bigLine('0'));
    for (char roll = 0; roll < 5; ++roll) {
        sink.write(bigLine(static_cast<char>('1' + roll)));
        for (char slot = 0; slot < 3; ++slot) {
            const fs::path backup = backupPath(path, static_cast<std::uint32_t>(slot));
            // After roll r, slot s holds the file written r - s rolls earlier: after the last roll
            // (4), slots 0, 1 and 2 hold '4', '3' and '2'. Slots above the roll number have not
            // been filled yet.
            if (slot <= roll) {
                EXPECT_EQ(firstCharacter(backup), '0' + roll - slot) << int(roll) << " " << int(slot);
            } else {
                EXPECT_FALSE(fs::exists(backup)) << int(roll) << " " << int(slot);
            }
        }
    }
    EXPECT_EQ(firstCharacter(path), '5');
    EXPECT_FALSE(fs::exists(backupPath(path, 3)));
}

TEST(RollingFileSinkWrite, SmallFilesAndUnlimitedFilesDoNotRoll) {
    TempFolder folder;
    // With 20000 the second write starts at 10242 bytes, still under the maximum, and ends at
    // 20484. No backup appears, so the size is compared before writing, without counting the new
    // line, and a file may end up above its maximum.
    for (const char* size : {"0", "20000"}) {
        const fs::path path = folder.Path() / (std::string(size) + ".log");
        RollingFileSink sink(sinkElement(filePath(path) + "<max-file-size>" + size + "</max-file-size>"));
        sink.write(bigLine('a'));
        sink.write(bigLine('b'));
        EXPECT_EQ(fs::file_size(path), 2 * bigLine('a').line.size()) << size;
        EXPECT_FALSE(fs::exists(backupPath(path, 0))) << size;
    }
}

TEST(RollingFileSinkWrite, BackupThatCannotBeDeletedIsRenamedAside) {
    // Both rolling types have to clear a slot before reusing it, so both must cope with one that
    // cannot be deleted.
    for (const char* type : {"reset-oldest", "steady-rotate"}) {
        SCOPED_TRACE(type);
        TempFolder folder;
        const fs::path path = folder.Path() / "app.log";
        const fs::path slot = backupPath(path, 0);
        // A folder with content cannot be deleted like a file.
        fs::create_directories(slot / "held");
        // With a single backup, slot 0 is the one to clear on the first roll for either type.
        RollingFileSink sink(sinkElement(filePath(path) +
                                         "<max-file-size>10240</max-file-size><max-backups>1</max-backups>"
                                         "<rolling-type>" +
                                         type + "</rolling-type>"));
        sink.write(bigLine('0'));
        ::testing::internal::CaptureStderr();
        sink.write(bigLine('1'));
        const std::string report = ::testing::internal::GetCapturedStderr();

        std::vector<fs::path> aside;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder.Path())) {
            const std::string name = entry.path().filename().string();
            // "app.bak_0.log" has 13 characters, so this picks names that begin with it and go on,
            // leaving out the slot itself.
            if (name.size() > 13 && name.compare(0, 13, "app.bak_0.log") == 0) aside.push_back(entry.path());
        }
        ASSERT_EQ(aside.size(), 1u);
        // What follows the slot's name must be digits alone.
        EXPECT_EQ(aside[0].filename().string().find_first_not_of("0123456789", 13), std::string::npos);
        EXPECT_TRUE(fs::exists(aside[0] / "held"));
        EXPECT_THAT(report, HasSubstr(">>>>>>>>|- ERROR in [qorv-logconf:rolling_file_sink.cpp:"));
        EXPECT_THAT(report,
                    HasSubstr("] - Error when trying to delete old log file: " + slot.string() + "\n"));
        EXPECT_THAT(report, HasSubstr(">>>>>>>>|- WARN in [qorv-logconf:rolling_file_sink.cpp:"));
        EXPECT_THAT(report, HasSubstr("] - So we rename it to filename: " + aside[0].string() + "\n"));
        // Renaming the obstacle frees the slot, so the roll still completes: the old file becomes
        // the backup and the new line starts a fresh file.
        EXPECT_EQ(firstCharacter(slot), '0');
        EXPECT_EQ(firstCharacter(path), '1');
    }
}

TEST(RollingFileSinkWrite, FailedRollOverIsReportedAndTheFileKeepsGrowing) {
    TempFolder folder;
    {
        // The backup's name is too long for the file system, while the file's own name is not.
        const fs::path path = folder.Path() / (std::string(248, 'r') + ".log");
        // Common file systems allow 255 bytes in a name. The file's own name has 248 + 4 = 252,
        // and the six of ".bak_0" bring the backup's to 258.
        RollingFileSink sink(sinkElement(filePath(path) + "<max-file-size>10240</max-file-size>"));
        sink.write(bigLine('0'));
        ::testing::internal::CaptureStderr();
        sink.write(bigLine('1'));
        const std::string report = ::testing::internal::GetCapturedStderr();
        EXPECT_THAT(report, HasSubstr("] - Error when trying to rename log file to backup one.\n"));
        // A failed roll must not lose a line: both are in the original file, although it is now
        // over its maximum.
        EXPECT_EQ(readFile(path), bigLine('0').line + bigLine('1').line);
    }
    {
        // The oldest backup can neither be deleted (a folder with content) nor renamed aside
        // (the name with the time behind it is too long).
        const fs::path path = folder.Path() / (std::string(240, 's') + ".log");
        fs::create_directories(backupPath(path, 0) / "held");
        // Here the backup's name has 240 + 4 + 6 = 250 bytes and is valid, but more than five
        // further digits pass 255, so the rename fails as well.
        RollingFileSink sink(sinkElement(filePath(path) +
                                         "<max-file-size>10240</max-file-size><max-backups>1</max-backups>"
                                         "<rolling-type>steady-rotate</rolling-type>"));
        sink.write(bigLine('0'));
        ::testing::internal::CaptureStderr();
        sink.write(bigLine('1'));
        const std::string report = ::testing::internal::GetCapturedStderr();
        EXPECT_THAT(report, HasSubstr("] - Error when trying to delete old log file: " +
                                      backupPath(path, 0).string()));
        EXPECT_THAT(report, HasSubstr("] - And we also cannot rename it!\n"));
        // Three reports build on one another: the deletion fails, the rename fails, and so the
        // roll is given up and the file stays in use.
        EXPECT_THAT(report,
                    HasSubstr("] - Failed to rotate: " + path.string() +
                              "\nThe original file will still be used regardless of file size excess.\n"));
        EXPECT_EQ(readFile(path), bigLine('0').line + bigLine('1').line);
        EXPECT_TRUE(fs::exists(backupPath(path, 0) / "held"));
    }
}

TEST(RollingFileSinkWrite, SteadyRotateMovesOnlyTheBackupsThatExist) {
    TempFolder folder;
    const fs::path path = folder.Path() / "app.log";
    // Backup 2 is missing; the names that are not backups of this file stay untouched. The largest
    // maximum costs no more than the backups there are.
    for (const char* name : {"app.bak_0.log", "app.bak_1.log", "app.bak_3.log", "app.bak_02.log",
                             "app.bak_x.log", "other.bak_0.log"}) {
        // Each file holds its own name, so its content later tells which slot it came from.
        std::ofstream(folder.Path() / name) << name;
    }
    RollingFileSink sink(
        sinkElement(filePath(path) +
                    "<max-file-size>10240</max-file-size><max-backups>2147483647</max-backups>"
                    "<rolling-type>steady-rotate</rolling-type>"));
    // The first write fills the new file past its maximum, and the second causes the single roll
    // that is checked below.
    sink.write(bigLine('0'));
    sink.write(bigLine('1'));
    EXPECT_EQ(firstCharacter(path), '1');
    EXPECT_EQ(firstCharacter(backupPath(path, 0)), '0');
    // Backups 0, 1 and 3 have become 1, 2 and 4 with their contents intact, so none was
    // overwritten before it had moved. The gap moves up too: slot 3 is now the free one.
    EXPECT_EQ(readFile(backupPath(path, 1)), "app.bak_0.log");
    EXPECT_EQ(readFile(backupPath(path, 2)), "app.bak_1.log");
    EXPECT_FALSE(fs::exists(backupPath(path, 3)));
    EXPECT_EQ(readFile(backupPath(path, 4)), "app.bak_3.log");
    // A leading zero, a letter in place of the number or a different file name means the file is
    // not a backup of this log.
    for (const char* name : {"app.bak_02.log", "app.bak_x.log", "other.bak_0.log"}) {
        EXPECT_EQ(readFile(folder.Path() / name), name);
    }
}

}  // namespace
