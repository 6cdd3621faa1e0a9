// The sentence a spectrum's notes make: what was found, then what is left out, in agreement with
// its number.

#include <gtest/gtest.h>

#include <string>

#include "app/engine/scan_values.h"

namespace QORV {
namespace LMV {
namespace {

TEST(ScanValueNotes, WhatIsLeftOutAgreesInNumber) {
    struct Case {
        const char* name;
        std::size_t points;
        bool basePeak;
        const char* ends;
    };
    const Case cases[] = {
        {"one point", 1, false, "; the point is left out"},
        {"five points", 5, false, "; these 5 points are left out"},
        {"one point and the base peak", 1, true, "; the point and the base peak are left out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScanValueNotes notes;
        notes.Start(2);
        notes.Fact("its values are not finite");
        notes.LeftOut(PointsLeftOut(c.points));
        if (c.basePeak) notes.LeftOut("the base peak");
        EXPECT_EQ(notes.Text(), std::string("spectrum 2: its values are not finite") + c.ends);
    }
}

}  // namespace
}  // namespace LMV
}  // namespace QORV
