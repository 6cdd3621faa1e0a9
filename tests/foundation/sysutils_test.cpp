#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/exception/get_error_info.hpp>
#include <boost/system/system_error.hpp>
#include <boost/throw_exception.hpp>
#include <cstdlib>
#include <filesystem>
#include <locale>
#include <stdexcept>
#include <string>
#include <thread>

#include "foundation/sysutils/src/lib/string_conversion.h"
#include "foundation/sysutils/src/lib/system_info.h"
#include "foundation/sysutils/src/lib/time_format.h"

namespace fs = std::filesystem;
using namespace qorv::sys;
using boost::posix_time::ptime;
using boost::posix_time::time_duration;
using posix::FormatOption;
using posix::toIsoExtendedString;

namespace {

ptime at(int year, int month, int day, int h, int m, int s, int micros) {
    return ptime(boost::gregorian::date(year, month, day),
                 time_duration(h, m, s) + boost::posix_time::microseconds(micros));
}

/// Sets or clears environment variables for one test and restores them afterwards.
class ScopedEnvironment {
public:
    void set(const char* name, const char* value) {
        remember(name);
        std::lock_guard<std::mutex> lock(environmentMutex());
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnvironment() {
        std::lock_guard<std::mutex> lock(environmentMutex());
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second) {
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                ::unsetenv(it->first.c_str());
            }
        }
    }

private:
    void remember(const char* name) { m_saved.emplace_back(name, getEnvironmentVariable(name)); }
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// ---- ISO text ------------------------------------------------------------------------------------

TEST(IsoExtendedString, EveryValidOptionShapesSeparatorAndFraction) {
    const ptime t = at(2019, 3, 5, 14, 7, 9, 12345);
    const struct {
        int option;
        const char* text;
    } cases[] = {
        {0, "2019-03-05 14:07:09"},        {1, "2019-03-05T14:07:09"},     {2, "2019-03-05 14:07:09.012345"},
        {3, "2019-03-05T14:07:09.012345"}, {4, "2019-03-05 14:07:09.012"}, {5, "2019-03-05T14:07:09.012"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toIsoExtendedString(t, static_cast<FormatOption::type>(c.option)), c.text)
            << "option " << c.option;
    }
}

TEST(IsoExtendedString, PadsEveryFieldWithLeadingZeros) {
    EXPECT_EQ(toIsoExtendedString(at(1400, 1, 2, 3, 4, 5, 6), FormatOption::Microseconds),
              "1400-01-02 03:04:05.000006");
    EXPECT_EQ(toIsoExtendedString(at(2000, 12, 31, 0, 0, 0, 999), FormatOption::Milliseconds),
              "2000-12-31 00:00:00.000");
}

TEST(IsoExtendedString, SpecialValuesGiveTheirNamesForEveryValidOption) {
    for (int option = 0; option <= 5; ++option) {
        const auto o = static_cast<FormatOption::type>(option);
        EXPECT_EQ(toIsoExtendedString(ptime(boost::posix_time::not_a_date_time), o), "not-a-date-time");
        EXPECT_EQ(toIsoExtendedString(ptime(boost::posix_time::neg_infin), o), "-infinity");
        EXPECT_EQ(toIsoExtendedString(ptime(boost::posix_time::pos_infin), o), "+infinity");
    }
}

TEST(IsoExtendedString, RejectsOptionAboveFiveNamingItWithItsThrowLocation) {
    try {
        toIsoExtendedString(at(2019, 3, 5, 14, 7, 9, 0), static_cast<FormatOption::type>(6));
        FAIL() << "nothing thrown";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid format option (value: 6)");
        EXPECT_NE(boost::get_error_info<boost::throw_file>(e), nullptr);
    }
    // The option is checked before the time: a special time does not hide the error.
    EXPECT_THROW(toIsoExtendedString(ptime(), static_cast<FormatOption::type>(6)), std::runtime_error);
}

TEST(IsoExtendedString, SpecialDurationOrDateCannotBeGenerated) {
    std::string out;
    try {
        date_time::internal::append_iso_time(time_duration(boost::posix_time::not_a_date_time), out,
                                             FormatOption::Default);
        FAIL() << "nothing thrown";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "string generation failure: Invalid hours in time");
    }
    try {
        date_time::internal::append_iso_date(boost::gregorian::date(boost::gregorian::not_a_date_time), out);
        FAIL() << "nothing thrown";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "string generation failure: Invalid year in date");
    }
}

// ---- executable and folders ------------------------------------------------------------------------

TEST(SystemInfo, ExecutablePathIsTheRunningProgram) {
    // A copy of this program started from a deep folder checks the long path itself.
    if (std::optional<std::string> expected = getEnvironmentVariable("LUMIVANE_TEST_EXPECTED_EXE")) {
        EXPECT_EQ(executablePath().string(), *expected);
        return;
    }
    EXPECT_EQ(executablePath(), fs::read_symlink("/proc/self/exe"));
    EXPECT_TRUE(executablePath().is_absolute());
}

TEST(SystemInfo, ExecutablePathLongerThan260CharactersIsReturnedWhole) {
    const fs::path root = fs::path(::testing::TempDir()) / ("lmv-exe-" + std::to_string(::getpid()));
    fs::path folder = root;
    for (int i = 0; i < 4; ++i) folder /= std::string(100, static_cast<char>('a' + i));
    fs::create_directories(folder);
    const fs::path copy = folder / "test_copy";
    std::error_code error;
    fs::create_hard_link(fs::read_symlink("/proc/self/exe"), copy, error);
    if (error) fs::copy_file(fs::read_symlink("/proc/self/exe"), copy);
    ASSERT_GT(copy.string().size(), 400u);

    const std::string command =
        "LUMIVANE_TEST_EXPECTED_EXE='" + copy.string() + "' '" + copy.string() +
        "' --gtest_filter=SystemInfo.ExecutablePathIsTheRunningProgram >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    fs::remove_all(root);
    EXPECT_EQ(status, 0);
}

TEST(SystemInfo, KnownFoldersFollowHomeAndTheXdgVariables) {
    ScopedEnvironment env;
    env.set("HOME", "/home/tester");
    env.set("XDG_CONFIG_HOME", nullptr);
    env.set("XDG_DATA_HOME", "");
    EXPECT_EQ(userHome(), fs::path("/home/tester"));
    EXPECT_EQ(userDataHome(), fs::path("/home/tester/.config"));
    EXPECT_EQ(knownFolderPath(KnownFolder::LocalAppData), fs::path("/home/tester/.local/share"));
    EXPECT_EQ(knownFolderPath(KnownFolder::ProgramData), fs::path("/var/lib"));

    env.set("XDG_CONFIG_HOME", "/cfg");
    env.set("XDG_DATA_HOME", "/data");
    EXPECT_EQ(userDataHome(), fs::path("/cfg"));
    EXPECT_EQ(knownFolderPath(KnownFolder::LocalAppData), fs::path("/data"));
}

TEST(SystemInfo, HomeWithoutTheVariableComesFromThePasswordDatabase) {
    ScopedEnvironment env;
    env.set("HOME", nullptr);
    try {
        EXPECT_FALSE(userHome().empty());
    } catch (const boost::system::system_error& e) {
        // A user without a password database entry: the documented failure.
        EXPECT_THAT(e.what(), ::testing::HasSubstr("User home directory could not be determined"));
    }
}

TEST(SystemInfo, EnvironmentVariableIsACopyOrNothing) {
    ScopedEnvironment env;
    env.set("LUMIVANE_TEST_VARIABLE", nullptr);
    EXPECT_EQ(getEnvironmentVariable("LUMIVANE_TEST_VARIABLE"), std::nullopt);
    env.set("LUMIVANE_TEST_VARIABLE", "");
    EXPECT_EQ(getEnvironmentVariable("LUMIVANE_TEST_VARIABLE"), std::optional<std::string>(""));
    env.set("LUMIVANE_TEST_VARIABLE", "value 1");
    std::optional<std::string> value = getEnvironmentVariable("LUMIVANE_TEST_VARIABLE");
    env.set("LUMIVANE_TEST_VARIABLE", "changed");
    EXPECT_EQ(value, std::optional<std::string>("value 1"));
}

TEST(SystemInfo, ThreadIdsAreTheKernelIdsOfEachThread) {
    EXPECT_EQ(currentProcessId(), static_cast<std::uint32_t>(::getpid()));
    EXPECT_EQ(currentThreadId(), static_cast<std::uint64_t>(::gettid()));
    std::uint64_t other = 0;
    std::thread([&other] { other = currentThreadId(); }).join();
    EXPECT_NE(other, currentThreadId());
    EXPECT_NE(other, 0u);
}

// ---- narrow and wide text -------------------------------------------------------------------------

std::locale utf8Locale() {
    try {
        return std::locale("C.UTF-8");
    } catch (const std::runtime_error&) {
        return std::locale::classic();
    }
}

TEST(StringConversion, EmptyRangesGiveEmptyText) {
    EXPECT_EQ(narrow(nullptr, nullptr), "");
    EXPECT_EQ(widen(nullptr, nullptr), L"");
}

TEST(StringConversion, RoundTripsLongMultibyteTextInAUtf8Locale) {
    const std::locale locale = utf8Locale();
    if (locale == std::locale::classic()) GTEST_SKIP() << "no C.UTF-8 locale";
    std::string text;
    for (int i = 0; i < 40; ++i) text += "Grüße € ";  // longer than the 32-byte conversion buffer
    const std::wstring wide = do_widen(text.data(), text.data() + text.size(), locale);
    EXPECT_EQ(wide.substr(0, 8), L"Gr\u00fc\u00dfe \u20ac ");
    EXPECT_EQ(wide.size(), 40u * 8u);
    EXPECT_EQ(do_narrow(wide.data(), wide.data() + wide.size(), locale), text);
}

TEST(StringConversion, InvalidOrIncompleteSequencesAreBadConversions) {
    const std::locale locale = utf8Locale();
    if (locale == std::locale::classic()) GTEST_SKIP() << "no C.UTF-8 locale";
    for (const std::string& bad : {std::string("ok\xff"), std::string("ok\xc3")}) {
        try {
            do_widen(bad.data(), bad.data() + bad.size(), locale);
            FAIL() << "nothing thrown";
        } catch (const std::range_error& e) {
            EXPECT_STREQ(e.what(), "bad conversion");
        }
    }
    const std::wstring lone = L"a\xD800";  // a lone surrogate has no UTF-8 form
    EXPECT_THROW(do_narrow(lone.data(), lone.data() + lone.size(), locale), std::range_error);
}

}  // namespace
