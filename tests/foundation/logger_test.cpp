/*
 * Checks the logger library from name lookup down to the text of its own error reports. Most tests
 * build a Logger around a private set of sinks with makeLogger, log through it or through
 * LogStream, and then read back the LogEvent objects that RecordingSink kept. ThrowingSink takes
 * its place where the path of a sink failure matters: log passes the exception on, while
 * logCurrentException and LogStream contain it. Tests of console output capture the standard
 * streams instead, and the capture has to start before the first write and end before the text is
 * compared.
 */
#include "foundation/logger/src/lib/logger.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/diagnostics/throw_with_trace.h"
#include "foundation/logger/src/lib/logger_config.h"
#include "foundation/logger/src/lib/module_lifetime.h"
#include "foundation/sysutils/src/lib/system_info.h"

using namespace qorv::logging;
using impl::LogEvent;
using impl::SinkInfo;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

namespace {

/// Keeps every event it receives.
class RecordingSink : public impl::ISink {
public:
    void write(const LogEvent& event) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        events.push_back(event);
    }
    // Tests read this without the mutex, which works because they log from their own thread and
    // look only after the call has returned.
    std::vector<LogEvent> events;

private:
    std::mutex m_mutex;
};

// Its message matters as well as its type: the LogStream test looks for "disk full" in the report
// on standard error.
class ThrowingSink : public impl::ISink {
public:
    void write(const LogEvent&) override { throw std::runtime_error("disk full"); }
};

// Builds the logger around its own Impl instead of asking Logger::getLogger for it, so several
// tests can use the name "qorv.test.exc" with different sinks and none sees the events of another.
Logger makeLogger(const std::string& name, Level::type threshold, std::vector<SinkInfo> sinks) {
    return Logger(std::make_shared<Logger::Impl>(name, threshold, std::move(sinks)));
}

/// Pins the time zone while a test prints local times.
class ScopedTimeZone {
public:
    // TZ belongs to the whole process, hence the shared environment mutex. It is held only while
    // the variable changes, not for the life of the object, so code running inside the scope can
    // lock it too. The tzset call makes the C library take up the new zone.
    explicit ScopedTimeZone(const char* zone) {
        std::lock_guard<std::mutex> lock(qorv::sys::environmentMutex());
        // The value must be copied before setenv runs, because the pointer from getenv may no
        // longer be valid after the variable is changed.
        if (const char* old = std::getenv("TZ")) m_saved = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedTimeZone() {
        std::lock_guard<std::mutex> lock(qorv::sys::environmentMutex());
        if (m_saved) {
            ::setenv("TZ", m_saved->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    // Empty optional means TZ was not set at all. That differs from a TZ set to an empty string,
    // so the destructor unsets the variable in the first case and writes the old text back in the
    // second.
    std::optional<std::string> m_saved;
};

// ---- names and the registry -----------------------------------------------------------------------

TEST(LoggerRegistry, AcceptsDottedNamesAndRejectsEverythingElse) {
    // Each part between dots starts with a letter and goes on with letters, digits, underscores or
    // hyphens; as "x-.y_" shows, a part may also end in one of the latter two.
    for (const char* name : {"a", "a.b_c-d", "Z9.y", "qorv.io.amiReader", "x-.y_"}) {
        EXPECT_NO_THROW(Logger::getLogger(name)) << name;
    }
    // The letter-first rule holds for later parts too ("a.1b"), no part may be empty ("a..b",
    // "a."), and the whole string has to match, so a trailing line feed is refused.
    for (const char* name : {"", "1a", "a..b", "a.", ".a", "a.1b", "a b", "_a", "a\n"}) {
        try {
            Logger::getLogger(name);
            ADD_FAILURE() << "accepted " << name;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), std::string("Invalid logger name: \"") + name + "\"");
        }
    }
    // A null pointer gets its own message, without quotes, so it cannot be confused with a logger
    // name.
    try {
        Logger::getLogger(nullptr);
        ADD_FAILURE() << "accepted a null name";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid logger name: <NULL>");
    }
}

TEST(LoggerRegistry, SameNameSharesOneStateAndCaseMatters) {
    const Logger first = Logger::getLogger("qorv.test.Shared");
    const Logger second = Logger::getLogger("qorv.test.Shared");
    const Logger other = Logger::getLogger("qorv.test.shared");
    // Compares addresses, not text: name() returns a reference into the shared state, so equal
    // addresses show that both handles use the same state.
    EXPECT_EQ(&first.name(), &second.name());
    EXPECT_NE(&first.name(), &other.name());
    EXPECT_EQ(other.name(), "qorv.test.shared");
}

// Nothing of the libraries reaches standard output: a front end may use it for its own results.
TEST(LoggerRegistry, BuiltInConfigurationWritesWarningsAndErrorsToStandardError) {
    const Logger logger = Logger::getLogger("qorv.test.console");
    EXPECT_FALSE(logger.isEnabled(Level::INFO));
    EXPECT_TRUE(logger.isEnabled(Level::WARN));

    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    logger.log(Level::INFO, "hidden");
    logger.log(Level::WARN, "a warning");
    logger.log(Level::ERROR, "to standard error");
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "");
    // The match starts at the bracket that closes the thread field, since the time and thread id
    // before it change from run to run.
    EXPECT_THAT(err, HasSubstr("] [WARN ] qorv.test.console: a warning\n"));
    EXPECT_THAT(err, EndsWith("] [ERROR] qorv.test.console: to standard error\n"));
    EXPECT_EQ(err.find("hidden"), std::string::npos);
}

// The result is the higher of the logger's level and the lowest sink level. DEBUG with sinks at
// INFO and WARN gives INFO, as nothing lower would be written; ERROR with a TRACE sink stays
// ERROR. Without sinks there is no minimum, and the result is FATAL.
TEST(LoggerSettings, ThresholdIsTheLevelRaisedToTheLowestSinkLevel) {
    auto sink = std::make_shared<RecordingSink>();
    EXPECT_EQ(impl::effectiveThreshold(Level::DEBUG, {{sink, Level::INFO}, {sink, Level::WARN}}),
              Level::INFO);
    EXPECT_EQ(impl::effectiveThreshold(Level::ERROR, {{sink, Level::TRACE}}), Level::ERROR);
    EXPECT_EQ(impl::effectiveThreshold(Level::TRACE, {}), Level::FATAL);
}

// ---- levels and lines ------------------------------------------------------------------------------

TEST(Logger, InvalidLevelsAreRejectedWithTheirOrdinal) {
    const Logger logger = makeLogger("qorv.test", Level::TRACE, {});
    for (int value : {6, -1}) {
        const auto level = static_cast<Level::type>(value);
        try {
            logger.isEnabled(level);
            ADD_FAILURE() << value;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), "Invalid logging level (ordinal value: " + std::to_string(value) + ")");
        }
        EXPECT_THROW(logger.log(level, "x"), std::runtime_error);
        // The level is checked when the stream is constructed, where an exception can still reach
        // the caller; one escaping from a destructor would normally end the program.
        EXPECT_THROW(LogStream(logger, level), std::runtime_error);
    }
}

TEST(Logger, LineHasTimeThreadLevelNameAndText) {
    const boost::posix_time::ptime t(
        boost::gregorian::date(2019, 3, 7),
        boost::posix_time::time_duration(14, 2, 33) + boost::posix_time::microseconds(512044));
    EXPECT_EQ(Logger::Impl::formatLine(t, 0x2f1c, Level::WARN, "qorv.math.monotonicPolyRange", "abc"),
              "2019-03-07 14:02:33.512044 [tid=0x2f1c] [WARN ] qorv.math.monotonicPolyRange: abc\n");
    // Names of four letters are padded with a blank inside the brackets, so the field is seven
    // characters wide for each level.
    const struct {
        Level::type level;
        const char* field;
    } levels[] = {{Level::TRACE, "[TRACE]"}, {Level::DEBUG, "[DEBUG]"}, {Level::INFO, "[INFO ]"},
                  {Level::WARN, "[WARN ]"},  {Level::ERROR, "[ERROR]"}, {Level::FATAL, "[FATAL]"}};
    for (const auto& l : levels) {
        EXPECT_THAT(Logger::Impl::formatLine(t, 1, l.level, "n", "x"),
                    HasSubstr(std::string(l.field) + " n: x\n"));
    }
    EXPECT_THROW(Logger::Impl::formatLine(t, 1, static_cast<Level::type>(7), "n", "x"), std::runtime_error);
}

TEST(Logger, LoggedLineCarriesLocalTimeAndTheCallingThread) {
    // POSIX zone strings count hours west of Greenwich as positive, so the minus sign here puts
    // local time 330 minutes ahead of UTC.
    ScopedTimeZone zone("XYZ-05:30");  // UTC+05:30
    auto sink = std::make_shared<RecordingSink>();
    const Logger logger = makeLogger("qorv.test.line", Level::TRACE, {{sink, Level::TRACE}});
    const boost::posix_time::ptime before = boost::posix_time::microsec_clock::universal_time();
    logger.log(Level::INFO, "two\nlines");
    ASSERT_EQ(sink->events.size(), 1u);
    const std::string& line = sink->events[0].line;
    EXPECT_THAT(line, MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{6} "
                                   "\\[tid=0x[0-9a-f]+\\] \\[INFO \\] qorv\\.test\\.line: two\nlines\n"));
    char tid[32];
    std::snprintf(tid, sizeof tid, "[tid=0x%llx]",
                  static_cast<unsigned long long>(qorv::sys::currentThreadId()));
    EXPECT_THAT(line, HasSubstr(tid));
    // The first 26 characters are the time stamp: 10 for the date, a blank, 8 for the time and 7
    // for the point and microseconds.
    const boost::posix_time::ptime stamp = boost::posix_time::time_from_string(line.substr(0, 26));
    // The stamp is local time and "before" is UTC, so the difference is the zone offset plus the
    // time the call took. A stamp in UTC would give about 0 and a reversed sign about -330
    // minutes, both outside the window.
    const boost::posix_time::time_duration offset = stamp - before;
    EXPECT_GE(offset, boost::posix_time::minutes(330) - boost::posix_time::seconds(1));
    EXPECT_LE(offset, boost::posix_time::minutes(330) + boost::posix_time::seconds(30));
}

TEST(Logger, EachSinkFiltersByItsOwnLevel) {
    auto all = std::make_shared<RecordingSink>();
    auto warnings = std::make_shared<RecordingSink>();
    const Logger logger =
        makeLogger("qorv.test.filter", Level::DEBUG, {{all, Level::TRACE}, {warnings, Level::WARN}});
    EXPECT_FALSE(logger.isEnabled(Level::TRACE));
    // Dropped by the logger's DEBUG threshold although the first sink would take TRACE. INFO then
    // reaches only the first sink and WARN both, which gives the counts 2 and 1.
    logger.log(Level::TRACE, "below the threshold");
    logger.log(Level::INFO, "info");
    logger.log(Level::WARN, "warn");
    ASSERT_EQ(all->events.size(), 2u);
    ASSERT_EQ(warnings->events.size(), 1u);
    EXPECT_EQ(warnings->events[0].level, Level::WARN);
    EXPECT_EQ(warnings->events[0].line, all->events[1].line);  // formatted once, shared
}

TEST(Logger, WithoutSinksEveryLevelButFatalIsDisabledAndNothingIsWritten) {
    const Logger logger = makeLogger("qorv.test.silent", impl::effectiveThreshold(Level::TRACE, {}), {});
    EXPECT_FALSE(logger.isEnabled(Level::ERROR));
    EXPECT_TRUE(logger.isEnabled(Level::FATAL));
    // FATAL passes the threshold, so this goes through the write path with an empty sink list.
    EXPECT_NO_THROW(logger.log(Level::FATAL, "nowhere"));
}

TEST(Logger, SinkFailureReachesTheCallerOfLog) {
    const Logger logger =
        makeLogger("qorv.test.failing", Level::TRACE, {{std::make_shared<ThrowingSink>(), Level::TRACE}});
    EXPECT_THROW(logger.log(Level::INFO, "x"), std::runtime_error);
}

// ---- exceptions in flight ------------------------------------------------------------------------

TEST(Logger, CurrentExceptionOfAnIntegerIsLoggedAsUnknown) {
    auto sink = std::make_shared<RecordingSink>();
    const Logger logger = makeLogger("qorv.test.exc", Level::TRACE, {{sink, Level::TRACE}});
    try {
        // An int has no what() to show, so a fixed text has to stand in for the message.
        throw 42;
    } catch (...) {
        logger.logCurrentException();
    }
    ASSERT_EQ(sink->events.size(), 1u);
    EXPECT_EQ(sink->events[0].level, Level::ERROR);
    EXPECT_THAT(sink->events[0].line,
                EndsWith("[ERROR] qorv.test.exc: Unknown exception during logger IO streaming\n"));
}

TEST(Logger, CurrentStandardExceptionShowsItsTextAndThrowLocation) {
    auto sink = std::make_shared<RecordingSink>();
    const Logger logger = makeLogger("qorv.test.exc", Level::TRACE, {{sink, Level::TRACE}});
    try {
        // The macro attaches the place of the throw, which is why this file's name is expected in
        // the first event; the plain throw below is only expected to show its text.
        QORV_THROW_WITH_LOCATION(std::invalid_argument("negative width"));
    } catch (...) {
        logger.logCurrentException();
    }
    try {
        throw std::out_of_range("index 7");
    } catch (...) {
        logger.logCurrentException();
    }
    ASSERT_EQ(sink->events.size(), 2u);
    EXPECT_THAT(sink->events[0].line, HasSubstr("negative width"));
    EXPECT_THAT(sink->events[0].line, HasSubstr("logger_test.cpp"));
    EXPECT_THAT(sink->events[1].line, HasSubstr("index 7"));
}

TEST(Logger, CurrentExceptionNeverThrowsEvenWhenTheSinkFailsOrNothingIsInFlight) {
    const Logger logger =
        makeLogger("qorv.test.exc", Level::TRACE, {{std::make_shared<ThrowingSink>(), Level::TRACE}});
    try {
        throw std::runtime_error("first");
    } catch (...) {
        EXPECT_NO_THROW(logger.logCurrentException());
    }
    // No exception is being handled here. A bare rethrow in this state would call std::terminate,
    // so logCurrentException has to cope with having nothing to report.
    EXPECT_NO_THROW(logger.logCurrentException());
}

// ---- LogStream -------------------------------------------------------------------------------------

TEST(LogStream, CollectsTextAndNumbersAndLogsOnceAtTheEnd) {
    auto sink = std::make_shared<RecordingSink>();
    const Logger logger = makeLogger("qorv.test.stream", Level::INFO, {{sink, Level::TRACE}});
    {
        // The inner block ends the stream's life before the events are counted, since the line is
        // written by its destructor.
        LogStream statement(logger, Level::INFO);
        statement << "read " << 12 << std::string(" spectra, ") << 0.5 << " s";
        EXPECT_TRUE(sink->events.empty());
    }
    // This temporary is destroyed at the end of the statement. DEBUG lies below the logger's INFO
    // threshold, so the count stays at one even though the sink accepts TRACE.
    LogStream(logger, Level::DEBUG) << "not enabled " << 1;
    ASSERT_EQ(sink->events.size(), 1u);
    EXPECT_THAT(sink->events[0].line, EndsWith("[INFO ] qorv.test.stream: read 12 spectra, 0.5 s\n"));
}

// Destructors are noexcept by default, so a sink exception leaving ~LogStream would terminate the
// process. It is reported on standard error instead, and the inner braces make that happen before
// the capture is read.
TEST(LogStream, FailingSinkIsReportedInsteadOfEndingTheProgram) {
    const Logger logger =
        makeLogger("qorv.test.stream", Level::TRACE, {{std::make_shared<ThrowingSink>(), Level::TRACE}});
    ::testing::internal::CaptureStderr();
    { LogStream(logger, Level::ERROR) << "lost"; }
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(err, StartsWith(">>>>>>>>|- ERROR in [qorv-logconf:logger.cpp:"));
    EXPECT_THAT(err, HasSubstr("disk full"));
}

// ---- internal diagnostics ------------------------------------------------------------------------

TEST(InternalDiagnostics, TextShowsLevelBaseNameAndLine) {
    EXPECT_EQ(impl::format_internal(2, "bad sink\n", "c:\\src\\lib\\x.txt", 17),
              ">>>>>>>>|- ERROR in [qorv-logconf:x.txt:17] - bad sink\n");
    EXPECT_EQ(impl::format_internal(0, "m", "/a/b/y.cpp", 1),
              ">>>>>>>>|- INFO in [qorv-logconf:y.cpp:1] - m");
    EXPECT_EQ(impl::format_internal(1, "m", "plain.cpp", 3),
              ">>>>>>>>|- WARN in [qorv-logconf:plain.cpp:3] - m");
    EXPECT_EQ(impl::format_internal(7, "m", "f", 0), ">>>>>>>>|- ??? in [qorv-logconf:f:0] - m");
}

TEST(InternalDiagnostics, LongFormattedTextIsNotCut) {
    const std::string longText(10000, 'x');
    ::testing::internal::CaptureStderr();
    // The bar after the long argument proves that the end of the text survives, not just its
    // beginning. The function name "f()" does not appear in the output.
    impl::report_internal_format(1, "/src/r.cpp", 5, "f()", "value %d: %s|\n", 42, longText.c_str());
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, ">>>>>>>>|- WARN in [qorv-logconf:r.cpp:5] - value 42: " + longText + "|\n");
}

TEST(InternalDiagnostics, LevelZeroGoesToStandardOutput) {
    ::testing::internal::CaptureStdout();
    impl::report_internal(0, "note\n", "a.cpp", 1, "f()");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), ">>>>>>>>|- INFO in [qorv-logconf:a.cpp:1] - note\n");
}

TEST(InternalDiagnostics, CurrentExceptionReportAppendsItsText) {
    ::testing::internal::CaptureStderr();
    try {
        throw 7;
    } catch (...) {
        // The colon and line feed are appended after the message as given. This one ends in a line
        // feed, so the colon lands on a line of its own; "parse failed" below has none and gets it
        // directly behind the text.
        impl::report_current_exception_format("/x/c.cpp", 9, "f()", "[tid=%llu] Worker thread exception\n",
                                              5ull);
    }
    try {
        throw std::logic_error("broken");
    } catch (...) {
        QORV_LOGGING_REPORT_CURRENT_EXCEPTION("parse failed");
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(err,
                StartsWith(">>>>>>>>|- ERROR in [qorv-logconf:c.cpp:9] - [tid=5] Worker thread exception\n:\n"
                           " unknown exception.\n"));
    EXPECT_THAT(err, HasSubstr("] - parse failed:\n"));
    EXPECT_THAT(err, HasSubstr("broken"));
}

TEST(ModuleLifetime, NothingToPinWhenLinkedIntoTheExecutable) {
    // Code linked into the executable cannot be unloaded while the program runs, so the handle is
    // null, and release_handle has to accept that null.
    void* handle = impl::aquire_handle();
    EXPECT_EQ(handle, nullptr);
    impl::release_handle(handle);
}

}  // namespace
