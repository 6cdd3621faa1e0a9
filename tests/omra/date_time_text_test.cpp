#include "omra/src/omrahelper/date_time_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrahelper/retention_time.h"

using namespace QORV::OMRA;
using QORV::GVL::GENERIC::CDateTime;

namespace {

const CDateTime kUntouched(1999, 12, 31, 23, 59, 58, 7);

CDateTime Parsed(const std::string& text) {
    CDateTime value = kUntouched;
    ParseDateTimeText(value, text, '-', ':', 'T');
    return value;
}

}  // namespace

TEST(ParseDateTimeTextTest, ReadsTheNumericAndTheMonthNameForms) {
    const CDateTime expected(2011, 4, 5, 6, 7, 8, 0);
    const char* const texts[] = {
        "2011-04-05 06:07:08",
        "2011-04-05T06:07:08.123",  // the fraction is ignored
        "<2011-04-05T06:07:08>",
        "\n  <2011-04-05T06:07:08>\t\n",
        "Tue Apr 05 06:07:08 2011",
        "Tue apr 5 6:7:8 2011",
        "Tue APR 05 06:07:08 2011",
        "+2011-+04-05T+6:07:08",       // a '+' is read as a stream reads it
        "Tue Apr 05 06:07:08 2011.5",  // as is anything after the last number
        // A number beyond 32 bits ends the numeric form, so the month-name form is tried.
        "1+2+99999999999+4+5+6 Apr 05 06:07:08 2011",
    };
    for (const char* text : texts) EXPECT_EQ(Parsed(text), expected) << text;
}

TEST(ParseDateTimeTextTest, LeavesTheOutputUntouchedForTextsItCannotRead) {
    const char* const texts[] = {
        "2011-04-05T06:07:08Z",  // zone marks belong to the ISO reading
        "2011-04-05 06:07:08 UTC",
        "Tue APRIL 05 06:07:08 2011",  // only three-letter month names
        "Tue Foo 05 06:07:08 2011",
        "2011-04-05 06:07",
        "",
        "<>",
        // Fields out of range do not raise out of the parser.
        "2011-13-05 06:07:08",
        "2011-260-05 06:07:08",  // would wrap to April in an 8-bit month field
        "2011-04-32 06:07:08",
        "2011-04-05 24:07:08",
        "2011-04-05 06:60:08",
        "Tue Apr 05 06:07:60 2011",
        "0-04-05 06:07:08",
        "2011-04-05 06:07:4294967297",  // beyond 32 bits
        "99999-04-05 06:07:08",
    };
    for (const char* text : texts) EXPECT_EQ(Parsed(text), kUntouched) << text;
}

TEST(ParseDateTimeTextTest, UsesTheSeparatorsItIsGiven) {
    CDateTime value;
    ParseDateTimeText(value, "2011/04/05_06.07.08", '/', '.', '_');
    EXPECT_EQ(value, CDateTime(2011, 4, 5, 6, 7, 8, 0));

    // '-' is no separator here: a negative second is read, and refused.
    CDateTime untouched = kUntouched;
    ParseDateTimeText(untouched, "2011/04/05_06.07.-1", '/', '.', '_');
    EXPECT_EQ(untouched, kUntouched);
    ParseDateTimeText(value, "2011/04/05_-0.07.08", '/', '.', '_');
    EXPECT_EQ(value, CDateTime(2011, 4, 5, 0, 7, 8, 0));
    // A negative month is refused, not wrapped round the 32-bit range into a legal one.
    ParseDateTimeText(untouched, "2011/-4294967292/05_06.07.08", '/', '.', '_');
    EXPECT_EQ(untouched, kUntouched);
}

TEST(RetentionTimeTest, ConvertsTicksToMicrosecondsAndSeconds) {
    const RetentionTimeConverter converter(10000000);
    EXPECT_EQ(converter.ToMicroseconds(25e6), 2500000u);
    EXPECT_EQ(MicrosecondsToSeconds(converter.ToMicroseconds(25e6)), 2.5);
    EXPECT_EQ(converter.ToMicroseconds(25.9), 2u);  // the fraction is dropped

    const RetentionTimeConverter perSecond(1);
    EXPECT_EQ(perSecond.ToMicroseconds(1.5), 1500000u);
    // Values outside the unsigned range are pinned rather than converted undefined.
    EXPECT_EQ(perSecond.ToMicroseconds(-3.0), 0u);
    EXPECT_EQ(perSecond.ToMicroseconds(std::nan("")), 0u);
    EXPECT_EQ(perSecond.ToMicroseconds(1e300), std::numeric_limits<uint64_t>::max());

    EXPECT_EQ(TimeStampBaseToMicrosecondsPerTick(1000), 1000);
    EXPECT_EQ(TimeStampBaseToMicrosecondsPerTick(3), 333333);
    EXPECT_EQ(TimeStampBaseToMicrosecondsPerTick(999999), 1);
}

TEST(RetentionTimeTest, RefusesATimeStampBaseOfZero) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            if (attempt == 0) {
                RetentionTimeConverter converter(0);
            } else {
                TimeStampBaseToMicrosecondsPerTick(0);
            }
            ADD_FAILURE() << "no exception";
        } catch (const COMRAContentException& e) {
            EXPECT_EQ(e.GetErrorCode(), OmraError::InvalidTimeStampBase);
            EXPECT_STREQ(e.what(), "invalid time stamp base");
        }
    }
}
