#include "foundation/diagnostics/stack_trace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/exception/diagnostic_information.hpp>
#include <boost/exception/get_error_info.hpp>
#include <stdexcept>
#include <thread>

#include "foundation/diagnostics/throw_with_trace.h"

using namespace qorv::diag;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

namespace {

[[noreturn]] void failWithTrace() { QORV_THROW_WITH_TRACE(std::runtime_error("calibration failed")); }

TEST(StackTrace, CaptureListsFramesInTheFrameForm) {
    StackTrace trace;
    ASSERT_FALSE(trace.empty());
    for (const std::string& frame : trace.frames()) {
        EXPECT_THAT(frame, MatchesRegex("[0-9A-F]{16}: .* at line ([0-9]+|\\?\\?\\?) in .+ in .+"));
        EXPECT_EQ(frame.find('\n'), std::string::npos);
    }
}

TEST(StackTrace, FrameTextMarksMissingPartsAsUnknown) {
    EXPECT_EQ(formatFrame(reinterpret_cast<const void*>(0x1234), "", 0, "", ""),
              "0000000000001234:  at line ??? in ??? in ???");
    EXPECT_EQ(formatFrame(reinterpret_cast<const void*>(0xABCDEF), "f()", 42, "a.cpp", "/bin/x"),
              "0000000000ABCDEF: f() at line 42 in a.cpp in /bin/x");
}

TEST(StackTrace, ToStringEndsEveryFrameWithALineFeed) {
    StackTrace trace;
    const std::string text = to_string(trace);
    std::size_t lines = 0;
    for (char c : text) lines += (c == '\n');
    EXPECT_EQ(lines, trace.size());
    EXPECT_EQ(text.back(), '\n');
}

TEST(ThrowWithTrace, CaughtAsStdExceptionGivesExactlyTheMessage) {
    try {
        failWithTrace();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "calibration failed");
        return;
    }
    FAIL() << "nothing thrown";
}

TEST(ThrowWithTrace, DiagnosticInformationShowsLocationAndOneTraceEntry) {
    try {
        failWithTrace();
    } catch (const boost::exception& e) {
        const std::string info = boost::diagnostic_information(e);
        EXPECT_THAT(info, HasSubstr("stack_trace_test.cpp"));
        EXPECT_THAT(info, HasSubstr("failWithTrace"));
        EXPECT_THAT(info, HasSubstr("StackTraceTag"));
        const std::size_t first = info.find("StackTraceTag");
        EXPECT_EQ(info.find("StackTraceTag", first + 1), std::string::npos);
        ASSERT_NE(boost::get_error_info<boost::throw_line>(e), nullptr);
        return;
    }
    FAIL() << "nothing thrown";
}

TEST(ThrowWithTrace, WithLocationCarriesNoTrace) {
    try {
        QORV_THROW_WITH_LOCATION(std::invalid_argument("bad x"));
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "bad x");
        EXPECT_EQ(boost::get_error_info<StackTraceInfo>(e), nullptr);
        EXPECT_NE(boost::get_error_info<boost::throw_file>(e), nullptr);
        return;
    }
    FAIL() << "nothing thrown";
}

TEST(StackTrace, CapturesFromTwoThreadsBothComplete) {
    std::vector<std::string> a, b;
    std::thread t1([&] {
        for (int i = 0; i < 20; ++i) a = StackTrace().frames();
    });
    std::thread t2([&] {
        for (int i = 0; i < 20; ++i) b = StackTrace().frames();
    });
    t1.join();
    t2.join();
    EXPECT_FALSE(a.empty());
    EXPECT_FALSE(b.empty());
}

}  // namespace
