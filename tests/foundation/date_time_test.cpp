/*
 * Checks the date and time types through their public interface: printing and reading ISO text,
 * host-zone offsets, range checks, pattern formatting and the binary record. CDateTime holds UTC
 * fields; CDateTimeTZI wraps such a value with an optional offset in minutes, which is added when
 * printing and subtracted when reading. Tests that touch the host's zone set it through
 * ScopedEnvironment before asking for an offset. The helpers turn exceptions, field values and
 * records into numbers, text and bytes that can be compared directly.
 */
#include "foundation/gvl/src/generic/date_time.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "foundation/gvl/src/generic/gvl_exception.h"
#include "foundation/gvl/src/generic/heap_binary.h"
#include "tests/support/byte_builder.h"
#include "tests/support/scoped_environment.h"

using namespace QORV::GVL::GENERIC;
using lumivane::test::ByteBuilder;
using lumivane::test::ScopedEnvironment;
using lumivane::test::ToHex;

namespace {

// Central European time with daylight saving, as a POSIX rule (no zone database needed):
// +01:00, and +02:00 from the last Sunday of March 02:00 to the last Sunday of October 03:00.
constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

// Returns -1 when the action ends normally, so comparing the result with an expected error code
// also fails if nothing was raised. Exceptions of other types pass through and fail the calling
// test.
template <class F>
long GvlCodeOf(F&& action) {
    try {
        action();
    } catch (const CGvlSuppException& e) {
        return e.Code();
    }
    return -1;
}

// The last group is the millisecond within the minute, not seconds and a fraction: 9.25 s prints
// as 09250 and 59 s as 59000. Expected texts in the tests below must use this form.
std::string Fields(const CDateTime& t) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%05d", t.GetYear(), t.GetMonth(),
                  t.GetDay(), t.GetHour(), t.GetMinute(), t.GetMillisecondOfMinute());
    return buffer;
}

// Builds a 16-byte record: 8 bytes of header (magic, major, minor), then the fields from the
// smallest unit up. 9250 is the millisecond of the minute, followed by minute 7, hour 14, day 5,
// month 3 and year 2019. Seconds have no field of their own.
std::vector<uint8_t> DateTimeRecord(uint32_t magic, uint16_t major, uint16_t minor) {
    return ByteBuilder().U32(magic).U16(major).U16(minor).U16(9250).U8(7).U8(14).U8(5).U8(3).U16(2019).Take();
}

}  // namespace

TEST(DateTimeTest, ToISOStringPrintsLocalTimeAndOffset) {
    const CDateTime utc(2019, 3, 5, 14, 7, 9, 250);
    struct Case {
        CDateTimeTZI value;
        bool milliseconds;
        const char* expected;
    };
    // The constructor takes UTC fields, and the offset only shifts what is printed. With -330,
    // 14:07:09 becomes 08:37:09-05:30. An offset of 0 still prints +00:00, whereas a value built
    // without an offset prints no mark. The later rows make the shift cross a year end, a leap day
    // and dates before 1970.
    const Case cases[] = {
        {CDateTimeTZI(utc, 60), true, "2019-03-05T15:07:09.250+01:00"},
        {CDateTimeTZI(utc, -330), false, "2019-03-05T08:37:09-05:30"},
        {CDateTimeTZI(utc), true, "2019-03-05T14:07:09.250"},  // UTC fields, no zone mark
        {CDateTimeTZI(utc, 0), false, "2019-03-05T14:07:09+00:00"},
        {CDateTimeTZI(CDateTime(2019, 12, 31, 23, 30, 0, 5), 60), true, "2020-01-01T00:30:00.005+01:00"},
        {CDateTimeTZI(CDateTime(2020, 3, 1, 0, 10, 0, 0), -60), false, "2020-02-29T23:10:00-01:00"},
        {CDateTimeTZI(CDateTime(1969, 7, 20, 20, 17, 40, 0), 60), false, "1969-07-20T21:17:40+01:00"},
        {CDateTimeTZI(CDateTime(1900, 1, 1, 0, 0, 0, 0)), false, "1900-01-01T00:00:00"},
        {CDateTimeTZI(), true, "<illegal time>"},
        {CDateTimeTZI(CDateTime(), 60), false, "<illegal time>"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.value.ToISOString(c.milliseconds), c.expected) << c.expected;
}

TEST(DateTimeTest, PrintedStampIgnoresHostDaylightSavingGap) {
    ScopedEnvironment env;
    env.SetTimeZone(kCentralEurope);
    // 02:30 on 31 March 2019 does not exist as local time in this zone; as UTC fields it is
    // an ordinary instant and must print unchanged.
    EXPECT_EQ(CDateTimeTZI(CDateTime(2019, 3, 31, 2, 30, 0, 0)).ToISOString(false), "2019-03-31T02:30:00");
    // The explicit offset alone decides the result: 02:30 plus 120 minutes is 04:30, whatever the
    // host's rule says about that night.
    EXPECT_EQ(CDateTimeTZI(CDateTime(2019, 3, 31, 2, 30, 0, 0), 120).ToISOString(false),
              "2019-03-31T04:30:00+02:00");
    EXPECT_EQ(CDateTime(2019, 3, 31, 2, 30, 0, 0).FormatUTC("%Y-%m-%d %H:%M:%S"), "2019-03-31 02:30:00 UTC");
}

TEST(DateTimeTest, LocalOffsetIsTheOneValidAtTheStampsInstant) {
    ScopedEnvironment env;
    env.SetTimeZone(kCentralEurope);
    EXPECT_EQ(CDateTimeTZI::GetLocalOffsetAt(CDateTime(2019, 1, 15, 12, 0, 0, 0)), 60);
    // In July the summer rule applies, so the same zone gives 120 instead of 60. The offset
    // depends on the instant asked about, not on the day the test runs.
    EXPECT_EQ(CDateTimeTZI::GetLocalOffsetAt(CDateTime(2019, 7, 15, 12, 0, 0, 0)), 120);
    // The switch at 01:00 UTC on the last Sunday of March.
    EXPECT_EQ(CDateTimeTZI::GetLocalOffsetAt(CDateTime(2019, 3, 31, 0, 59, 59, 0)), 60);
    // One second after the previous check, the offset is already 120: 01:00 UTC is 02:00 at
    // +01:00, the moment the rule names.
    EXPECT_EQ(CDateTimeTZI::GetLocalOffsetAt(CDateTime(2019, 3, 31, 1, 0, 0, 0)), 120);

    const CDateTimeTZI now = CDateTimeTZI::GetCurrentLocalTime();
    ASSERT_TRUE(now.IsValid());
    EXPECT_TRUE(now.HasOffset());
    // The offset is looked up again for the instant held in the value, not for a second clock
    // reading, so a daylight-saving switch during the test cannot make the two differ.
    EXPECT_EQ(now.GetOffset(), CDateTimeTZI::GetLocalOffsetAt(now.GetDateTime()));
    const std::string text = now.ToISOString(false);
    // The offset mark has six characters, sign, hh, colon and mm, at the end of the text. Either
    // mark is accepted because the test may run in summer or winter.
    const std::string zone = text.substr(text.size() - 6);
    EXPECT_TRUE(zone == "+01:00" || zone == "+02:00") << text;

    env.SetTimeZone("UTC0");
    EXPECT_EQ(CDateTimeTZI::GetCurrentLocalOffset(), 0);
    // POSIX zone rules count hours west of UTC as positive, the reverse of the ISO sign. 3:30
    // therefore means 210 minutes behind UTC, giving -210.
    env.SetTimeZone("<-0330>3:30");
    EXPECT_EQ(CDateTimeTZI::GetCurrentLocalOffset(), -210);
}

TEST(DateTimeTest, FromISOStringReadsTheAcceptedForms) {
    struct Case {
        const char* text;
        const char* utcFields;
        bool hasOffset;
        int offset;
    };
    // The expected fields are in UTC: 15:07:09.25+01:00 loses 60 minutes and becomes 14:07:09250.
    // Z counts as a stated offset of 0, while text without a mark is taken as UTC with hasOffset
    // false. A comma works as the decimal sign, and an offset may consist of hours alone.
    const Case cases[] = {
        {"2019-03-05T15:07:09.25+01:00", "2019-03-05 14:07:09250", true, 60},
        {"2019-03-05T14:07:09Z", "2019-03-05 14:07:09000", true, 0},
        {"2019-03-05T14:07:09", "2019-03-05 14:07:09000", false, 0},
        {"2019-03-05T14:07:09,5", "2019-03-05 14:07:09500", false, 0},
        {"2019-03-05T08:37:09-05:30", "2019-03-05 14:07:09000", true, -330},
        {"2019-03-05T19:07:09+05", "2019-03-05 14:07:09000", true, 300},
        {"2019-03-05T14:07:59.9996", "2019-03-05 14:07:59000", false, 0},  // thousandths wrap, seconds do not
        {"2020-03-01T00:30:00+01:00", "2020-02-29 23:30:00000", true, 60},
        {"1969-07-20T21:17:40+01:00", "1969-07-20 20:17:40000", true, 60},
        {"2019-03-31T02:30:00+01:00", "2019-03-31 01:30:00000", true, 60},
        // Each number is read as a stream reads it: blanks before it count toward its width, a
        // sign is taken, and the seconds may be in exponent notation.
        {"+201-03-05T14:07:09", "0201-03-05 14:07:09000", false, 0},
        {"2019- 3-05T14:07: 9", "2019-03-05 14:07:09000", false, 0},
        {"2019-03-05T14:07:+0.95e1", "2019-03-05 14:07:09500", false, 0},
        {"2019-03-05T14:07:9.", "2019-03-05 14:07:09000", false, 0},
    };
    ScopedEnvironment env;
    env.SetTimeZone(kCentralEurope);  // the host's zone has no say in any of these
    for (const Case& c : cases) {
        const CDateTimeTZI value = CDateTimeTZI::FromISOString(c.text);
        // ASSERT ends the whole test at the first text that is not accepted, because comparing the
        // fields of an unset value would tell nothing.
        ASSERT_TRUE(value.IsValid()) << c.text;
        EXPECT_EQ(Fields(value.GetDateTime()), c.utcFields) << c.text;
        EXPECT_EQ(value.HasOffset(), c.hasOffset) << c.text;
        EXPECT_EQ(value.GetOffset(), c.offset) << c.text;
    }
}

TEST(DateTimeTest, FromISOStringGivesUnsetValueForRejectedText) {
    // Rejection is reported through an unset value and not through an exception; an exception from
    // any of these texts would fail the test.
    const char* rejected[] = {
        "",
        "2019-03-05T15:07:09+0100",   // offset without colon
        "2019-3-05T14:07:09",         // one-digit month
        "2019-03-05T14:07:09 ",       // trailing blank
        "2019-03-05T14:07:09 UTC",    // blank and UTC
        "2019-03-05T14:07:09X",       // one character that is not Z
        "2019-03-05T14:07:09*01:00",  // no offset sign
        "2019-03-05T14:07:09+01-00",  // wrong offset separator
        "2019-03-05 14:07:09",        // blank for T
        "2019-03-05T14:07",           // no seconds
        "2019-03-05T14:07:xx",        // seconds not a number
        "2019-13-05T14:07:09",        // month 13
        "2019-02-30T24:00:00",        // hour 24
        "0000-01-01T00:00:00",        // year 0
        "-123-01-01T00:00:00",        // negative year
        "2019-03-05T14:07:66",        // seconds past the minute
        "2019-03-05T14:07:-5",        // negative seconds
        "20190-03-05T14:07:09",       // five-digit year
        "2019-03-05T14:07:09e",       // exponent without digits
        "2019-03-05T14:07:9e+",       //
        "2019-03-05T14:07:1e-400",    // seconds below the smallest double
        "2019-03-05T14:07:inf",       // no infinity or NaN
        "2019-03-05T14:07:nan",       //
        "2019-03-05T14:07:+-5",       // two signs
        "2019-03-05T14:07:.",         // no digits
        "+-19-03-05T14:07:09",        //
        "not a date",
    };
    for (const char* text : rejected) {
        const CDateTimeTZI value = CDateTimeTZI::FromISOString(text);
        EXPECT_FALSE(value.IsValid()) << text;
        // The offset must be cleared too, even where the text carries a readable one, so that no
        // half-filled value comes back.
        EXPECT_FALSE(value.HasOffset()) << text;
        EXPECT_EQ(value.GetOffset(), 0) << text;
    }
}

TEST(DateTimeTest, IsoTextRoundTrips) {
    // The texts carry exactly three decimals because ToISOString(true) prints three; a shorter
    // fraction would be read but come back longer. 2400 is a leap year, being divisible by 400,
    // and at +14:00 its 29 February is stored as 28 February 10:00 UTC.
    for (const char* text : {"2019-03-05T15:07:09.250+01:00", "1850-12-31T23:59:59.999-05:30",
                             "2019-03-05T14:07:09.000", "2400-02-29T00:00:00.001+14:00"}) {
        EXPECT_EQ(CDateTimeTZI::FromISOString(text).ToISOString(true), text);
    }
}

TEST(DateTimeTest, LegalityIgnoresMonthLengthButChecksRanges) {
    // 31 February passes, so a legal value is not necessarily a real calendar day. Code that needs
    // a real day has to check the month length itself.
    EXPECT_NO_THROW(CDateTime(2020, 2, 31, 0, 0, 0, 0));
    EXPECT_NO_THROW(CDateTime(2019, 12, 31, 23, 59, 59, 999));
    EXPECT_EQ(GvlCodeOf([] { CDateTime(2020, 13, 1, 0, 0, 0, 0); }), GvlError::DateTimeIllegalValues);
    EXPECT_EQ(GvlCodeOf([] { CDateTime(2020, 1, 1, 24, 0, 0, 0); }), GvlError::DateTimeIllegalValues);
    EXPECT_EQ(GvlCodeOf([] { CDateTime(2020, 1, 0, 0, 0, 0, 0); }), GvlError::DateTimeIllegalValues);
    // 59 s plus 1000 ms makes 60000 ms, one more than the last millisecond of a minute.
    // Milliseconds carry into the seconds, but not on into the minutes.
    EXPECT_EQ(GvlCodeOf([] { CDateTime(2020, 1, 1, 0, 0, 59, 1000); }), GvlError::DateTimeIllegalValues);

    // Milliseconds above 999 carry into the seconds.
    const CDateTime carried(2020, 1, 1, 0, 0, 5, 1500);
    EXPECT_EQ(carried.GetSecond(), 6);
    EXPECT_EQ(carried.GetMillisecond(), 500);

    // Caught by hand because the function name and the message are checked here as well, which
    // GvlCodeOf does not hand out. FAIL covers the case in which the constructor raises nothing.
    try {
        CDateTime(2020, 0, 1, 0, 0, 0, 0);
        FAIL() << "month 0 accepted";
    } catch (const CGvlSuppException& e) {
        EXPECT_NE(std::string(e.Function()).find("AssertLegal"), std::string::npos);
        EXPECT_EQ(e.Message(), "DateTime: Illegal values");
    }
}

TEST(DateTimeTest, AssignmentOfUnsetValuesClearsTheTarget) {
    CDateTime date(2019, 3, 5, 14, 7, 9, 250);
    date = CDateTime();
    EXPECT_FALSE(date.IsValid());
    // Two unset values compare equal, so assigning one leaves the target the same as a
    // default-constructed value.
    EXPECT_EQ(date, CDateTime());

    CDateTimeTZI target(CDateTime(2019, 3, 5, 14, 7, 9, 250), 60);
    target = CDateTimeTZI(CDateTime(), 120);  // unset although it says it has an offset
    EXPECT_FALSE(target.IsValid());
    EXPECT_FALSE(target.HasOffset());
    EXPECT_EQ(target.GetOffset(), 0);
}

TEST(DateTimeTest, FieldConstructorKinds) {
    // Local fields are converted on construction: 15:07 at +60 minutes is stored as 14:07 UTC.
    const CDateTimeTZI local(2019, 3, 5, 15, 7, 9, 250, 60, CDateTimeTZI::kFieldsAreLocal);
    EXPECT_EQ(Fields(local.GetDateTime()), "2019-03-05 14:07:09250");
    EXPECT_EQ(local.GetOffset(), 60);

    // The same numbers declared as UTC are stored as they stand; the offset is only remembered for
    // printing.
    const CDateTimeTZI utc(2019, 3, 5, 15, 7, 9, 250, 60, CDateTimeTZI::kFieldsAreUtc);
    EXPECT_EQ(Fields(utc.GetDateTime()), "2019-03-05 15:07:09250");

    // A kind that is neither constant raises nothing. The date stays unset while the offset flag
    // is still set, so HasOffset alone does not show that a value is usable; ask IsValid first.
    const CDateTimeTZI other(2019, 3, 5, 15, 7, 9, 250, 60, 3);
    EXPECT_FALSE(other.IsValid());
    EXPECT_TRUE(other.HasOffset());

    // Local fields carry over as calendar arithmetic does; kind 1 checks them instead.
    EXPECT_EQ(Fields(CDateTimeTZI(2019, 2, 29, 0, 0, 0, 0, 0, CDateTimeTZI::kFieldsAreLocal).GetDateTime()),
              "2019-03-01 00:00:00000");
    EXPECT_EQ(GvlCodeOf([] { CDateTimeTZI(2019, 13, 1, 0, 0, 0, 0, 0, CDateTimeTZI::kFieldsAreUtc); }),
              GvlError::DateTimeIllegalValues);
    // Midnight of 1 January in year 1 at +01:00 would be 23:00 UTC on the last day of year 0,
    // which lies outside the accepted years, so the conversion raises.
    EXPECT_THROW(CDateTimeTZI(1, 1, 1, 0, 0, 0, 0, 60, CDateTimeTZI::kFieldsAreLocal), std::runtime_error);
}

TEST(DateTimeTest, FormatUtcPrintsTheStoredFields) {
    const CDateTime stamp(2019, 3, 5, 14, 7, 9, 250);
    // Literal text and the double blank come through unchanged, and " UTC" is appended after the
    // pattern's own output, even when the pattern is empty.
    EXPECT_EQ(stamp.FormatUTC("auto-repaired on %A, %Y-%m-%d  %H:%M:%S"),
              "auto-repaired on Tuesday, 2019-03-05  14:07:09 UTC");
    EXPECT_EQ(stamp.FormatUTC(""), " UTC");
    // 300 literal characters check that long output is neither cut off nor refused.
    const std::string longPattern(300, 'x');
    EXPECT_EQ(stamp.FormatUTC(longPattern + "%Y"), longPattern + "2019 UTC");
    // Dates before 1970 are refused here although ToISOString prints them, so the two ways of
    // printing are not interchangeable. An unset value raises the same exception type.
    EXPECT_THROW(CDateTime(1969, 12, 31, 0, 0, 0, 0).FormatUTC("%Y"), std::invalid_argument);
    EXPECT_THROW(CDateTime().FormatUTC("%Y"), std::invalid_argument);

    const CDateTime now = CDateTime::GetCurrentUTC();
    EXPECT_TRUE(now.IsLegal());
    // Only a lower bound, so that the check keeps holding as the clock moves on.
    EXPECT_GE(now.GetYear(), 2024);
}

TEST(DateTimeTest, RecordsHaveTheStoredLayout) {
    const uint32_t dateMagic = CMagicNumber::ComputeHash("CDateTime");
    const uint32_t zoneMagic = CMagicNumber::ComputeHash("CDateTimeTZI");
    const std::vector<uint8_t> expected = ByteBuilder()
                                              .U32(zoneMagic)
                                              .U16(1)
                                              .U16(0)
                                              .Bytes(DateTimeRecord(dateMagic, 1, 0))
                                              .Bool(true)
                                              .I16(-330)
                                              .Take();
    // 8 bytes of outer header, 16 for the nested date record with its own header, 1 for the flag
    // and 2 for the signed offset make 27.
    ASSERT_EQ(expected.size(), 27u);

    OHeapBinary out;
    out << CDateTimeTZI(CDateTime(2019, 3, 5, 14, 7, 9, 250), -330);
    // Compared as hex text so that a failure shows the differing bytes in readable form.
    EXPECT_EQ(ToHex(out.GetBytes()), ToHex(expected));

    IHeapBinary in(out);
    CDateTimeTZI read;
    in >> read;
    // Reading must consume the record to its last byte; otherwise the next object in a stream
    // would start at the wrong place.
    EXPECT_TRUE(in.doIsEOF());
    EXPECT_EQ(read.ToISOString(true), "2019-03-05T08:37:09.250-05:30");
}

TEST(DateTimeTest, ReaderChecksMagicAndVersionAndStoresFieldsUnchecked) {
    const uint32_t dateMagic = CMagicNumber::ComputeHash("CDateTime");
    CDateTime target(2000, 1, 1, 0, 0, 0, 0);

    // The fields are well formed but carry the magic of the other type, so only the magic check
    // can refuse them.
    const std::vector<uint8_t> wrongMagic = DateTimeRecord(CMagicNumber::ComputeHash("CDateTimeTZI"), 1, 0);
    IHeapBinary magicIn(wrongMagic.data(), static_cast<uint32_t>(wrongMagic.size()));
    EXPECT_EQ(GvlCodeOf([&] { magicIn >> target; }), GvlError::WrongMagicNumber);

    // A minor version one higher is already refused; the reader does not accept newer minor
    // versions as compatible.
    const std::vector<uint8_t> wrongVersion = DateTimeRecord(dateMagic, 1, 1);
    IHeapBinary versionIn(wrongVersion.data(), static_cast<uint32_t>(wrongVersion.size()));
    EXPECT_EQ(GvlCodeOf([&] { versionIn >> target; }), GvlError::WrongVersionNumber);

    std::vector<uint8_t> truncated = DateTimeRecord(dateMagic, 1, 0);
    // Dropping the last byte cuts the year in half, so the read fails only after the header and
    // the smaller fields have been read.
    truncated.pop_back();
    IHeapBinary shortIn(truncated.data(), static_cast<uint32_t>(truncated.size()));
    EXPECT_EQ(GvlCodeOf([&] { shortIn >> target; }), GvlError::ReadOutOfBounds);
    // One check covers all three failures because they share the target. The truncated record
    // matters most: its first fields were readable, yet none may reach the target.
    EXPECT_EQ(Fields(target), "2000-01-01 00:00:00000");  // unchanged by the failed reads

    // Month 13 is read as stored; only using the value as a set value checks it.
    const std::vector<uint8_t> illegal =
        ByteBuilder().U32(dateMagic).U16(1).U16(0).U16(0).U8(0).U8(0).U8(1).U8(13).U16(2019).Take();
    IHeapBinary illegalIn(illegal.data(), static_cast<uint32_t>(illegal.size()));
    illegalIn >> target;
    EXPECT_EQ(target.GetMonth(), 13);
    EXPECT_FALSE(target.IsLegal());
    CDateTime copy;
    // Copy assignment is where the stored month is checked, so an illegal record can surface as an
    // exception well after it was read.
    EXPECT_EQ(GvlCodeOf([&] { copy = target; }), GvlError::DateTimeIllegalValues);
}
