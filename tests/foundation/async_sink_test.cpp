/*
 * Writes events to an asynchronous log sink, whose worker thread passes them to child sinks, and
 * compares what the children kept with what was written. The child sinks defined here record,
 * block or throw, and a fixed table resolves the references to them, so the queue tests need no
 * full configuration. Stopping or destroying the sink drains its queue, so recorded lines are read
 * only after that. Undelivered events are counted in a message on standard error, which is why the
 * tests capture that stream. The configuration tests go through the real XML settings, and the
 * last two tests let a child process exit and then read the file it left behind.
 */
#include "foundation/logger/src/lib/async_sink.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <boost/property_tree/ptree.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "foundation/logger/src/lib/logger_config.h"
#include "foundation/logger/src/lib/rolling_file_sink.h"
#include "foundation/sysutils/src/lib/system_info.h"
#include "tests/support/temp_folder.h"

using namespace qorv::logging;
using namespace qorv::logging::impl;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
namespace fs = std::filesystem;
using lumivane::test::TempFolder;

namespace {

// An upper bound, not a delay: the waits end as soon as their condition holds, so only a test that
// hangs takes this long.
constexpr auto kPatience = std::chrono::seconds(20);

/// Keeps the lines it receives. With a gate, its first write waits until the gate opens, so the
/// events behind it stay queued.
class RecordingSink : public ISink {
public:
    // An ungated sink starts with the gate open, so its writes go straight through.
    explicit RecordingSink(bool gated = false) : m_open(!gated) {}

    void write(const LogEvent& event) override {
        // A unique_lock because the wait below has to release the mutex. Otherwise open() could
        // never take it to open the gate.
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_open) {
            // Set under the mutex before waiting, so a waitUntilHeld() that starts later still
            // sees that the worker has arrived.
            m_entered = true;
            m_changed.notify_all();
            // The predicate covers spurious wakeups and a gate that was opened before the wait
            // began.
            m_changed.wait_for(lock, kPatience, [this] { return m_open; });
            // After a timeout the gate counts as open, so a test that never opens it loses one
            // waiting period rather than one for each queued event.
            m_open = true;
        }
        // Recorded only after the gate, so lines() does not show an event that is still held.
        m_lines.push_back(event.line);
    }

    /// Waits until the first write is held at the gate.
    bool waitUntilHeld() {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Gives false when no write arrived in time, which the caller has to check.
        return m_changed.wait_for(lock, kPatience, [this] { return m_entered; });
    }

    void open() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        // Wakes everyone, since the worker at the gate and a test in waitUntilHeld() share this
        // condition variable; notify_one could wake the wrong one.
        m_changed.notify_all();
    }

    std::vector<std::string> lines() const {
        // Returns a copy made under the lock, so the caller can go through it while the worker may
        // still append.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open;
    bool m_entered = false;
    std::vector<std::string> m_lines;
};

// Lets an exception escape from write() on the worker thread.
class ThrowingSink : public ISink {
public:
    void write(const LogEvent&) override { throw std::runtime_error("child failed"); }
};

/// Answers references from a fixed table of sinks.
class TableContext : public SinkContext {
public:
    TableContext(const boost::property_tree::ptree& element, std::map<std::string, SinkInfo> sinks)
        : SinkContext(element), m_sinks(std::move(sinks)) {}

    SinkInfo get_sink_info(const std::string& name) override {
        const auto found = m_sinks.find(name);
        // An unknown name throws. Using operator[] instead would quietly insert and return an
        // empty entry.
        if (found == m_sinks.end()) throw std::runtime_error("Unknown <sink> reference '" + name + "'");
        return found->second;
    }

private:
    std::map<std::string, SinkInfo> m_sinks;
};

boost::property_tree::ptree parse(const std::string& xml) { return parse_configuration_text(xml); }

/// An asynchronous sink named "async" that refers to the given sinks, in order.
std::unique_ptr<AsyncSink> makeAsync(const std::vector<std::pair<std::string, SinkInfo>>& children) {
    std::string xml = "<sink name=\"async\" class=\"qorv.logging.AsyncSink\">";
    std::map<std::string, SinkInfo> table;
    for (const auto& [name, info] : children) {
        // The XML reference and the table entry come from the same loop, so each reference can be
        // resolved. Names go into the XML unescaped and must not contain markup characters.
        xml += "<sink ref=\"" + name + "\"/>";
        table[name] = info;
    }
    const boost::property_tree::ptree document = parse(xml + "</sink>");
    // The element belongs to document, which therefore has to outlive the construction of the
    // sink.
    TableContext context(document.get_child("sink"), table);
    // The context is gone when this function returns, so the children have to be resolved in the
    // constructor.
    return std::make_unique<AsyncSink>(context);
}

LogEvent event(const std::string& text, Level::type level = Level::INFO) {
    // The line break is part of the event. The recorded lines contain it, whereas readLines()
    // strips it, so the file tests compare without it.
    return LogEvent{text + "\n", level};
}

std::vector<std::string> readLines(const fs::path& path) {
    // A file that cannot be opened gives an empty list, which the size checks of the callers then
    // report.
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// ---- the queue and the worker -------------------------------------------------------------------

TEST(AsyncSink, QueuedEventsReachTheChildrenInOrderAtStop) {
    auto all = std::make_shared<RecordingSink>(/*gated=*/true);
    auto warnings = std::make_shared<RecordingSink>();
    std::unique_ptr<AsyncSink> sink =
        makeAsync({{"all", {all, Level::TRACE}}, {"warnings", {warnings, Level::WARN}}});
    ASSERT_EQ(sink->children().size(), 2u);

    std::vector<std::string> expectedAll;
    std::vector<std::string> expectedWarnings;
    for (int i = 0; i < 1000; ++i) {
        // Every third event, starting with the first, is a warning: 334 of the 1000. The second
        // child takes WARN and must see only these.
        const Level::type level = i % 3 == 0 ? Level::WARN : Level::INFO;
        const LogEvent e = event("event " + std::to_string(i), level);
        sink->write(e);
        expectedAll.push_back(e.line);
        if (level == Level::WARN) expectedWarnings.push_back(e.line);
        if (i == 0) {
            // Pins the worker at the first event before the others are written. Without this wait
            // it might not have taken that event yet, and the queue length below would be
            // uncertain.
            ASSERT_TRUE(all->waitUntilHeld());
        }
    }
    // 999 events follow the held one, so the bound leaves room for one.
    EXPECT_GE(sink->queued(), 998u);  // the first is held at the gate, the rest wait behind it

    ::testing::internal::CaptureStderr();
    // Has to come before stop(), which waits for the queue to drain and would otherwise sit at the
    // gate until its timeout.
    all->open();
    sink->stop();
    const std::string report = ::testing::internal::GetCapturedStderr();
    // Silence on standard error means that no event was counted as remaining.
    EXPECT_THAT(report, IsEmpty());
    EXPECT_EQ(all->lines(), expectedAll);
    EXPECT_EQ(warnings->lines(), expectedWarnings);
    // Stopping also releases the children, while the recorders live on through the pointers held
    // by the test.
    EXPECT_TRUE(sink->children().empty());
    EXPECT_EQ(sink->queued(), 0u);
}

TEST(AsyncSink, EventsOfEachLoggingThreadKeepTheirOrder) {
    auto recorder = std::make_shared<RecordingSink>();
    std::unique_ptr<AsyncSink> sink = makeAsync({{"recorder", {recorder, Level::TRACE}}});
    constexpr int kThreads = 4;
    constexpr int kEvents = 250;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&sink, t] {
            // Each line carries the thread and its running number, for example "2 17", so the
            // order within one thread can be checked afterwards.
            for (int i = 0; i < kEvents; ++i) sink->write(event(std::to_string(t) + " " + std::to_string(i)));
        });
    }
    // The threads use sink by reference, so they must have finished before it is reset.
    for (std::thread& thread : threads) thread.join();
    sink.reset();  // stops and drains

    const std::vector<std::string> lines = recorder->lines();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kEvents));
    // Next number expected from each thread. The interleaving between threads is left open; only
    // the order within one thread is checked.
    std::vector<int> next(kThreads, 0);
    for (const std::string& line : lines) {
        std::istringstream fields(line);
        int thread = -1;
        int number = -1;
        fields >> thread >> number;
        // Checked before thread is used as an index into next.
        ASSERT_TRUE(thread >= 0 && thread < kThreads) << line;
        EXPECT_EQ(number, next[thread]++) << line;
    }
}

// The thrower is the first child, so the exception on the first event comes before the recorder
// has its turn, and the recorder must stay empty.
TEST(AsyncSink, ThrowingChildEndsTheWorkerAndTheLostEventsAreCounted) {
    auto recorder = std::make_shared<RecordingSink>();
    std::unique_ptr<AsyncSink> sink =
        makeAsync({{"thrower", {std::make_shared<ThrowingSink>(), Level::TRACE}},
                   {"recorder", {recorder, Level::TRACE}}});
    ::testing::internal::CaptureStderr();
    // The worker may end while this loop is still running, so some of the five events may be
    // queued before that and some written after it.
    for (int i = 0; i < 5; ++i) sink->write(event("e" + std::to_string(i)));
    sink->stop();
    const std::string report = ::testing::internal::GetCapturedStderr();

    EXPECT_TRUE(recorder->lines().empty());
    EXPECT_THAT(report, HasSubstr(">>>>>>>>|- ERROR in [qorv-logconf:async_sink.cpp:"));
    EXPECT_THAT(report, HasSubstr("] Worker thread exception\n:\n"));
    EXPECT_THAT(report, HasSubstr("child failed"));
    // The events behind the failed one were either queued when the worker ended or given to
    // write afterwards: four in all, none of them kept waiting.
    EXPECT_THAT(report, HasSubstr("] - There are 4 remaining events\n"));
    const std::string::size_type tid = report.find("] - [tid=");
    ASSERT_NE(tid, std::string::npos);
    // The marker "] - [tid=" is nine characters long. In "] - [tid=123]" the marker begins at 0,
    // the number at 9, and the bracket after it is at 12, which gives the length 12 - 9 - 0 = 3.
    const std::string workerId = report.substr(tid + 9, report.find(']', tid + 9) - tid - 9);
    // The report has to name the worker thread, not the thread that called stop().
    EXPECT_NE(workerId, std::to_string(qorv::sys::currentThreadId()));
    // The id is decimal here, unlike the hexadecimal one in the log lines checked further down.
    EXPECT_EQ(workerId.find_first_not_of("0123456789"), std::string::npos) << workerId;
}

TEST(AsyncSink, WritesAfterTheWorkerEndedAreDroppedAndCounted) {
    auto recorder = std::make_shared<RecordingSink>();
    std::unique_ptr<AsyncSink> sink = makeAsync({{"recorder", {recorder, Level::TRACE}}});
    // The worker has ended before the first write, so the count in the report is exactly 1000.
    sink->stop();
    for (int i = 0; i < 1000; ++i) sink->write(event("late"));
    // Late events are only counted, not stored, so writing to a stopped sink does not use up
    // memory.
    EXPECT_EQ(sink->queued(), 0u);
    ::testing::internal::CaptureStderr();
    sink->stop();  // stopped already: nothing to do
    sink.reset();
    // The capture spans both the second stop and the destruction, so the test does not depend on
    // which of them reports.
    const std::string report = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(report, HasSubstr("] - There are 1000 remaining events\n"));
    EXPECT_TRUE(recorder->lines().empty());
}

// ---- configuration ------------------------------------------------------------------------------------

struct Applied {
    // Owns the sinks; resetting it releases the settings' hold on them.
    std::unique_ptr<LoggerSettings> settings;
    // Whatever was written to standard error while the XML was being applied; empty when it was
    // accepted without complaint.
    std::string report;
};

Applied applyText(const std::string& xml) {
    // Static because the settings receive its address and are returned to the caller, so it has to
    // outlive this call.
    static std::mutex outputMutex;
    ::testing::internal::CaptureStderr();
    auto settings = std::make_unique<LoggerSettings>(&outputMutex, xml);
    // The settings are already complete here, so ending the capture collects everything reported
    // during their construction.
    return Applied{std::move(settings), ::testing::internal::GetCapturedStderr()};
}

TEST(AsyncSinkConfiguration, UnusableReferencesFallBackToTheBuiltInConfiguration) {
    // A valid sink that is present in each case, so the failure comes from the references of the
    // other sinks alone.
    const std::string quiet = "<sink name=\"quiet\" class=\"qorv.logging.DebugOutputSink\"/>";
    // Pairs a broken set of sinks with the specific cause expected in the report: a missing
    // reference, a reference to itself, an unknown name, a missing attribute and a cycle of two.
    const struct {
        std::string sinks;
        const char* error;
    } cases[] = {
        {"<sink name=\"a\" class=\"qorv.logging.AsyncSink\"><other ref=\"quiet\"/></sink>",
         "No <sink> reference within sink 'a' element"},
        {"<sink name=\"a\" class=\"qorv.logging.AsyncSink\"><sink ref=\"quiet\"/><sink ref=\"a\"/></sink>",
         "Invalid self-reference within <sink> reference of sink 'a'"},
        {"<sink name=\"a\" class=\"qorv.logging.AsyncSink\"><sink ref=\"zzz\"/></sink>",
         "Unknown <sink> reference 'zzz'"},
        {"<sink name=\"a\" class=\"qorv.logging.AsyncSink\"><sink/></sink>", "No such node (<xmlattr>.ref)"},
        {"<sink name=\"a\" class=\"qorv.logging.AsyncSink\"><sink ref=\"b\"/></sink>"
         "<sink name=\"b\" class=\"qorv.logging.AsyncSink\"><sink ref=\"a\"/></sink>",
         "Cyclic <sink> reference to sink 'a'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sinks);
        // The root logger refers to sink 'a' in each case, so the broken sink is really in use.
        const Applied applied = applyText("<qorv-logconf>" + quiet + c.sinks +
                                          "<root level=\"DEBUG\"><sink ref=\"a\"/></root></qorv-logconf>");
        EXPECT_THAT(applied.report, HasSubstr("XML analysis error: The resulting configuration is unusable"));
        EXPECT_THAT(applied.report, HasSubstr(c.error));
        // The text asks for DEBUG, so WARN shows that the whole configuration was dropped, not
        // only the broken sink.
        EXPECT_EQ(applied.settings->resolve_logger("x").threshold, Level::WARN);  // the built-in one
    }
}

TEST(AsyncSinkConfiguration, ReferenceToANullSinkAddsNoChild) {
    const Applied applied = applyText(
        "<qorv-logconf><sink name=\"null\" class=\"qorv.logging.NullSink\"/>"
        "<sink name=\"a\" class=\"qorv.logging.AsyncSink\"><sink ref=\"null\"/></sink>"
        "<root level=\"TRACE\"><sink ref=\"a\"/></root></qorv-logconf>");
    ASSERT_THAT(applied.report, IsEmpty());
    const ResolvedLogger resolved = applied.settings->resolve_logger("x");
    ASSERT_EQ(resolved.sinks.size(), 1u);
    // The resolved logger holds the general interface; the cast gives null if the configuration
    // built another class.
    auto* sink = dynamic_cast<AsyncSink*>(resolved.sinks[0].sink.get());
    ASSERT_NE(sink, nullptr);
    EXPECT_TRUE(sink->children().empty());
    // With no child to receive it, the event is still taken from the queue and does not count as
    // remaining when the sink stops.
    sink->write(event("discarded"));
    ::testing::internal::CaptureStderr();
    sink->stop();
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), IsEmpty());
}

TEST(AsyncSinkConfiguration, LinesReachTheRollingFileWithTheLoggingThreadsIds) {
    TempFolder folder;
    // The test does not create the "logs" folder itself, so the lines can arrive only if the file
    // sink makes it.
    const fs::path path = folder.Path() / "logs" / "app.log";
    auto applied = applyText(
        "<qorv-logconf>"
        "<sink name=\"file\" class=\"qorv.logging.RollingFileSink\"><file-path>" +
        path.string() +
        "</file-path></sink>"
        "<sink name=\"async\" class=\"qorv.logging.AsyncSink\" level=\"INFO\"><sink ref=\"file\"/></sink>"
        "<root level=\"TRACE\"><sink ref=\"async\"/></root></qorv-logconf>");
    ASSERT_THAT(applied.report, IsEmpty());
    // Not const, because its sinks are moved into the logger below.
    ResolvedLogger resolved = applied.settings->resolve_logger("qorv.test.async");
    // The root asks for TRACE and the sink for INFO; the stricter of the two becomes the
    // threshold.
    EXPECT_EQ(resolved.threshold, Level::INFO);  // the asynchronous sink's own level
    auto logger = std::make_unique<Logger>(
        std::make_shared<Logger::Impl>(resolved.name, resolved.threshold, std::move(resolved.sinks)));

    constexpr int kEvents = 100;
    // Each thread writes only its own element and is joined before the values are read, so no lock
    // is needed.
    std::uint64_t ids[2] = {0, 0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&logger, &ids, t] {
            ids[t] = qorv::sys::currentThreadId();
            for (int i = 0; i < kEvents; ++i) {
                logger->log(Level::INFO, std::to_string(t) + " " + std::to_string(i));
            }
        });
    }
    // The order matters from here on: first the threads that use the logger, then the logger, then
    // the settings. The sink drains on destruction, which happens only when its last holder has
    // gone.
    for (std::thread& thread : threads) thread.join();
    logger.reset();
    applied.settings.reset();  // the last holder: the sink stops and drains into the file

    const std::vector<std::string> lines = readLines(path);
    ASSERT_EQ(lines.size(), 2u * kEvents);
    int next[2] = {0, 0};
    for (const std::string& line : lines) {
        const std::string::size_type text = line.find("] qorv.test.async: ");
        ASSERT_NE(text, std::string::npos) << line;
        // The marker "] qorv.test.async: " is 19 characters long, so the message starts at text +
        // 19 with the digit of its thread; subtracting '0' turns that digit into a number.
        const int t = line[text + 19] - '0';
        ASSERT_TRUE(t == 0 || t == 1) << line;
        std::ostringstream tid;
        // The id must be that of the thread that logged, although the worker wrote the line. The
        // level is padded to five characters.
        tid << "[tid=0x" << std::hex << ids[t] << "] [INFO ]";
        EXPECT_THAT(line, HasSubstr(tid.str()));
        EXPECT_EQ(line.substr(text + 19), std::to_string(t) + " " + std::to_string(next[t]++));
    }
}

// ---- the end of the process -------------------------------------------------------------------------

/// Reachable to the end of the process, like the logger registry that holds the sinks.
std::shared_ptr<AsyncSink>* processSink = nullptr;
// std::atexit takes a plain function without captures, so the handler can reach the gate only
// through a global. std::exit does not destroy the local pointers of the block, so the recorder is
// still alive then.
RecordingSink* processGate = nullptr;

TEST(AsyncSinkProcessEnd, QueuedEventsAreWrittenBeforeTheProcessEnds) {
    // The fast style forks at the statement, so the child writes to the very path the parent reads
    // afterwards. The threadsafe style would run the test again from its start in the child, with
    // a temporary folder of its own.
    GTEST_FLAG_SET(death_test_style, "fast");
    TempFolder folder;
    const fs::path path = folder.Path() / "exit.log";
    constexpr int kEvents = 2000;
    // The block runs in a forked child. Exit handlers run in reverse order of registration, so the
    // one that opens the gate, registered last in the block, runs before those registered earlier.
    // The worker is then released just as the process is ending, with the events still queued.
    EXPECT_EXIT(
        {
            auto gate = std::make_shared<RecordingSink>(/*gated=*/true);
            const boost::property_tree::ptree file =
                parse("<sink name=\"file\"><file-path>" + path.string() + "</file-path></sink>");
            processSink = new std::shared_ptr<AsyncSink>(makeAsync(
                {{"gate", {gate, Level::TRACE}},
                 {"file", {std::make_shared<RollingFileSink>(file.get_child("sink")), Level::TRACE}}}));
            for (int i = 0; i < kEvents; ++i) (*processSink)->write(event(std::to_string(i)));
            // The worker stays held until the process has begun to end, so every event but the
            // first is still queued then.
            gate->waitUntilHeld();
            processGate = gate.get();
            std::atexit([] { processGate->open(); });
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), Not(HasSubstr("remaining events")));
    // Read in the parent, after the child has ended; a lost or reordered event shows up as a wrong
    // count or line.
    const std::vector<std::string> lines = readLines(path);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kEvents));
    for (int i = 0; i < kEvents; ++i) EXPECT_EQ(lines[static_cast<std::size_t>(i)], std::to_string(i));
}

TEST(AsyncSinkProcessEnd, ASinkHeldOnlyByTheAsynchronousSinkItFeedsIsStoppedToo) {
    GTEST_FLAG_SET(death_test_style, "fast");
    TempFolder folder;
    const fs::path path = folder.Path() / "chain.log";
    constexpr int kEvents = 200;
    // An event passes through two queues and two workers before it reaches the file. At the end
    // the outer queue must be drained into the inner sink first, and the inner sink has to be
    // drained in turn although it loses its only holder on the way.
    EXPECT_EXIT(
        {
            ::alarm(10);  // a process that hangs at its end fails instead of stalling the run
            const boost::property_tree::ptree file =
                parse("<sink name=\"file\"><file-path>" + path.string() + "</file-path></sink>");
            // The inner sink's only holder is the outer one, as when a configuration refers to it
            // from the outer sink alone: it goes when the outer sink releases its children.
            std::shared_ptr<AsyncSink> inner = makeAsync(
                {{"file", {std::make_shared<RollingFileSink>(file.get_child("sink")), Level::TRACE}}});
            processSink =
                new std::shared_ptr<AsyncSink>(makeAsync({{"inner", {std::move(inner), Level::TRACE}}}));
            for (int i = 0; i < kEvents; ++i) (*processSink)->write(event(std::to_string(i)));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), Not(HasSubstr("remaining events")));
    const std::vector<std::string> lines = readLines(path);
    // Checked before the loop, which would otherwise index past the end of a short file.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kEvents));
    for (int i = 0; i < kEvents; ++i) EXPECT_EQ(lines[static_cast<std::size_t>(i)], std::to_string(i));
}

}  // namespace
