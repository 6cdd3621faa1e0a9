// The processors a pool may put to work: the allowed ones less those other work keeps running.
#include "platform/processors/free_processors.h"

#include <gtest/gtest.h>

using lumivane::platform::AllowedProcessors;
using lumivane::platform::FreeProcessors;
using lumivane::platform::FreeProcessorsFromLoadText;

TEST(FreeProcessors, AllowedLessTheOtherRunningThreadsAtLeastOne) {
    struct Case {
        int allowed;
        const char* text;
        int free;
    };
    const Case cases[] = {
        {8, "0.31 0.25 0.20 1/512 4711\n", 8},   // only the caller runs
        {8, "4.00 3.50 2.00 5/512 4711\n", 4},   // four others
        {8, "12.0 11.0 10.0 20/900 4711\n", 1},  // more than the machine: still one
        {2, "0.00 0.00 0.00 0/100 1\n", 2},      // no running count below the caller
        {4, "0.10 0.10 0.10 3/100 1", 2},        // no line end
        {8, "", 8},                              // nothing to read: the allowed count
        {8, "0.31 0.25 0.20 x/512 4711\n", 8},   // not a count
        {8, "0.31 0.25 0.20 3\n", 8},            // no total after it
        {0, "0.31 0.25 0.20 1/512 4711\n", 1},   // never below one
        {8, "0.31 0.25 0.20 99999999999/5 1\n", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(FreeProcessorsFromLoadText(c.allowed, c.text), c.free) << c.text;
    EXPECT_EQ(FreeProcessorsFromLoadText(3, nullptr), 3);
}

TEST(FreeProcessors, TheMachineCountsStayWithinTheAllowed) {
    const int allowed = AllowedProcessors();
    EXPECT_GE(allowed, 1);
    const int free = FreeProcessors();
    EXPECT_GE(free, 1);
    EXPECT_LE(free, allowed);
}
