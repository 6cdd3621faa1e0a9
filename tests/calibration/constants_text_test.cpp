/*
 * Pins down the lowest level of the calibration text form: the tolerance rule for comparing reals,
 * the writing of numbers, and reading them back. The append functions add values to a caller's
 * string, each followed by a blank, and ConstantsTextReader walks such a string from front to
 * back. Each read starts where the last one stopped, so the order of calls in a test is part of
 * what it expects, and Remaining shows the position reached. Equality and unreadable texts are
 * tables of cases, each case type having its own PrintTo so that a failure is legible.
 */
#include "calibration-core/src/constants/constants_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/exception/get_error_info.hpp>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <limits>
#include <locale>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/diagnostics/throw_with_trace.h"
#include "tests/support/case_names.h"

using namespace qorv::calibration::Constants;
using ::testing::HasSubstr;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
// This is the gap between 1.0 and the next larger double, so multiples of it count last-place
// units just above 1.0 but not at other magnitudes.
const double kUlpOfOne = std::numeric_limits<double>::epsilon();

// ---- equality ---------------------------------------------------------------------------

struct EqualityCase {
    double a;
    double b;
    bool equal;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// EqualityCase. With the default six digits, 1.0 and its neighbour would print alike.
void PrintTo(const EqualityCase& c, std::ostream* out) {
    *out << std::setprecision(17) << c.a << (c.equal ? " equals " : " differs from ") << c.b;
}

class EqualityTable : public ::testing::TestWithParam<EqualityCase> {};

TEST_P(EqualityTable, FollowsTheRelativeToleranceRule) {
    const EqualityCase& c = GetParam();
    EXPECT_EQ(AreEqualWithinTolerance(c.a, c.b), c.equal) << c.a << " vs " << c.b;
}

// The limit is three epsilons, about 6.66e-16 relative: two units (4.44e-16) pass and four
// (8.88e-16) fail. Because the tolerance is relative, it gives no slack against zero, so even
// 1e-300 differs from 0.0. NaN and the infinities count as different even from themselves.
INSTANTIATE_TEST_SUITE_P(Values, EqualityTable,
                         ::testing::Values(EqualityCase{0.0, 0.0, true}, EqualityCase{0.0, -0.0, true},
                                           EqualityCase{1.0, std::nextafter(1.0, 2.0), true},  // last bit
                                           EqualityCase{1.0, 1.0 + 2 * kUlpOfOne, true},       // two units
                                           EqualityCase{1.0, 1.0 + 4 * kUlpOfOne, false},      // four units
                                           EqualityCase{-1e12, -1e12 - 1e-4, true},  // 1e-16 relative
                                           EqualityCase{0.0, 1e-300, false}, EqualityCase{1e-300, 0.0, false},
                                           EqualityCase{-5.0, 5.0, false}, EqualityCase{kNaN, kNaN, false},
                                           EqualityCase{kNaN, 1.0, false}, EqualityCase{1.0, kNaN, false},
                                           EqualityCase{kInf, kInf, false},
                                           EqualityCase{-kInf, -kInf, false}),
                         lumivane::test::ReadableCaseName());

TEST(EqualityTolerance, IsThreeTimesTheMachineEpsilon) {
    // Three times 2.220446049250313e-16. Changing the constant moves the border between the
    // two-unit and four-unit cases in the table above.
    EXPECT_EQ(kEqualityTolerance, 6.661338147750939e-16);
}

// ---- formatting -------------------------------------------------------------------------

std::string Printf(const char* format, double value) {
    // The longest result at 18 digits has 25 characters: sign, 18 digits, point and an exponent
    // such as e-308.
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

TEST(FormatReal, MatchesPrintfGeneralNotationAt18And6Digits) {
    // Several values sit where general notation changes form. It uses an exponent when the decimal
    // exponent is below -4 or reaches the precision: 1e-4 stays fixed but 1e-5 does not, 1e17
    // stays fixed at 18 digits but 1e18 does not, and at six digits 100000 stays fixed while
    // 999999.5 rounds up to 1e+06.
    const std::vector<double> values = {0.0,
                                        -0.0,
                                        1.0,
                                        1e12,
                                        1234567.891,
                                        0.1,
                                        1.0 / 3,
                                        -2.5e-7,
                                        1e-4,
                                        1e-5,
                                        1e17,
                                        1e18,
                                        123456789012345678.0,
                                        4.9406564584124654e-324,
                                        1.7976931348623157e308,
                                        -1.23456789,
                                        100000.0,
                                        999999.5,
                                        kInf,
                                        -kInf};
    for (double v : values) {
        EXPECT_EQ(FormatReal(v, 18), Printf("%.18g", v)) << v;
        EXPECT_EQ(FormatReal(v, 6), Printf("%g", v)) << v;
        EXPECT_EQ(PrintReal(v), Printf("%g", v)) << v;
    }
}

TEST(FormatReal, GivesTheKnownTexts) {
    EXPECT_EQ(FormatReal(1e12, 18), "1000000000000");
    // Eighteen digits are one more than the 17 that identify a double, so the representation error
    // of 0.1 becomes visible. That is the price of an exact round trip.
    EXPECT_EQ(FormatReal(0.1, 18), "0.100000000000000006");
    EXPECT_EQ(FormatReal(1.5e-7, 18), "1.49999999999999993e-07");
    EXPECT_EQ(PrintReal(1234567.891), "1.23457e+06");
    EXPECT_EQ(PrintReal(1e12), "1e+12");
    EXPECT_EQ(PrintReal(-0.0), "-0");
}

// A process whose global C++ locale uses a decimal comma and digit grouping still writes and reads
// the C form.
struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // Group sizes are character values, so this is the number 3 and not the digit '3'. A stream
    // obeying this facet would write 1234567 as 1.234.567.
    std::string do_grouping() const override { return "\3"; }
};

TEST(FormatReal, IgnoresTheGlobalLocale) {
    // The new locale takes ownership of the facet and deletes it with its last reference, so there
    // is no delete here.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
    std::string text;
    AppendReal(text, 1234.5);
    AppendInteger(text, 1234567);
    ConstantsTextReader reader(text, "test");
    const double real = reader.ReadReal("x");
    const int integer = reader.ReadInteger("n");
    // Writing and reading are both done by now. Restoring the locale before the checks keeps
    // failure messages and later tests in this process free of the comma form.
    std::locale::global(previous);
    EXPECT_EQ(text, "1234.5 1234567 ");
    EXPECT_EQ(real, 1234.5);
    EXPECT_EQ(integer, 1234567);
}

TEST(AppendReal, AppendsEachValueWithOneBlank) {
    std::string text = "head ";
    AppendReal(text, 0.5);
    AppendReal(text, 1.23456789, 6);
    AppendInteger(text, -1);
    // The blank also follows the last value, so further values can be appended without a
    // separator. The explicit six digits shorten 1.23456789 to 1.23457.
    EXPECT_EQ(text, "head 0.5 1.23457 -1 ");
}

// ---- reading ----------------------------------------------------------------------------

TEST(ConstantsTextReader, SkipsWhiteSpaceAcrossLinesBeforeEachValue) {
    ConstantsTextReader reader(" \t1.5\n\r\n  -2e3 +7 .25", "test");
    EXPECT_EQ(reader.ReadReal("a"), 1.5);
    EXPECT_EQ(reader.ReadReal("b"), -2000.0);
    EXPECT_EQ(reader.ReadReal("c"), 7.0);
    EXPECT_EQ(reader.ReadReal("d"), 0.25);
    EXPECT_TRUE(reader.Remaining().empty());
}

TEST(ConstantsTextReader, EndsAValueAtTheFirstCharacterThatCannotContinueIt) {
    ConstantsTextReader reader("12abc 3", "test");
    // A value need not be followed by a blank. The stray letters raise no error here; they stay in
    // place for whatever reads next.
    EXPECT_EQ(reader.ReadReal("a"), 12.0);
    EXPECT_EQ(reader.Remaining(), "abc 3");
}

TEST(ConstantsTextReader, ReadsNanAndInfinityInAnyCaseButNoHexadecimal) {
    // The payload in NaN(1) belongs to the number, since the next read starts at -Infinity. For
    // 0x10 the value is the leading 0 alone, which leaves x10 to be consumed as a word.
    ConstantsTextReader reader("+nan NaN(1) -Infinity +INF 0x10 1e 7", "test");
    EXPECT_TRUE(std::isnan(reader.ReadReal("a")));
    EXPECT_TRUE(std::isnan(reader.ReadReal("b")));
    EXPECT_EQ(reader.ReadReal("c"), -kInf);
    EXPECT_EQ(reader.ReadReal("d"), kInf);
    EXPECT_EQ(reader.ReadReal("e"), 0.0);
    EXPECT_EQ(reader.Remaining(), "x10 1e 7");
    reader.ConsumeWord("x10");
    EXPECT_EQ(reader.ReadReal("f"), 1.0);  // an exponent without digits is not part of the number
    EXPECT_EQ(reader.Remaining(), "e 7");
}

TEST(ConstantsTextReader, ReadsBackEveryValueItsWriterWrote) {
    const std::vector<double> values = {
        0.1, 1.0 / 3, -2.5e-7, 1e300, 4.9406564584124654e-324, 123456789.123456789, -0.0, kInf, -kInf};
    std::string text;
    for (double v : values) AppendReal(text, v);
    ConstantsTextReader reader(text, "test");
    for (double v : values) {
        const double read = reader.ReadReal("value");
        EXPECT_EQ(read, v);
        // Negative zero equals zero, so the comparison above would miss a lost sign.
        EXPECT_EQ(std::signbit(read), std::signbit(v));
    }
    // NaN is kept out of the list because it would fail the equality check even when read
    // correctly.
    std::string nanText;
    AppendReal(nanText, kNaN);
    EXPECT_TRUE(std::isnan(ConstantsTextReader(nanText, "test").ReadReal("value")));
}

TEST(ConstantsTextReader, TruncatesRealsTowardZeroForIntegerValues) {
    // The fraction is dropped before the range matters: 2147483647.5 still fits as 2147483647, and
    // -2147483648.9 becomes the smallest 32-bit integer.
    ConstantsTextReader reader("2.9 -2.9 -1 2147483647.5 -2147483648.9", "test");
    EXPECT_EQ(reader.ReadTruncatedInteger("m"), 2);
    EXPECT_EQ(reader.ReadTruncatedInteger("m"), -2);
    EXPECT_EQ(reader.ReadTruncatedInteger("m"), -1);
    EXPECT_EQ(reader.ReadTruncatedInteger("m"), 2147483647);
    // Written as a subtraction because the literal 2147483648 does not fit a 32-bit int, and the
    // minus sign would be applied only afterwards, to a wider type.
    EXPECT_EQ(reader.ReadTruncatedInteger("m"), -2147483647 - 1);
}

TEST(ConstantsTextReader, ReadsIntegersByIntegerExtraction) {
    ConstantsTextReader reader("2.9 +4 -17", "test");
    EXPECT_EQ(reader.ReadInteger("n"), 2);
    // Unlike ReadTruncatedInteger, which takes all of 2.9, integer extraction stops at the point.
    // The .9 left behind is itself a readable real and has to be read away before the next
    // integer.
    EXPECT_EQ(reader.Remaining(), ".9 +4 -17");
    reader.ReadReal("rest of the real");
    EXPECT_EQ(reader.ReadInteger("n"), 4);
    EXPECT_EQ(reader.ReadInteger("n"), -17);
}

TEST(ConstantsTextReader, RestOfLineStopsAtTheNewlineAndConsumesIt) {
    ConstantsTextReader reader("1 word\nsecond line\nthird", "test");
    reader.ReadReal("a");
    // The blank before the word is kept and the newline is dropped. At the end of the text the
    // result is an empty string, not an error.
    EXPECT_EQ(reader.RestOfLine(), " word");
    EXPECT_EQ(reader.RestOfLine(), "second line");
    EXPECT_EQ(reader.RestOfLine(), "third");
    EXPECT_EQ(reader.RestOfLine(), "");
}

struct UnreadableCase {
    std::string text;
    std::string expectedPart;
};

// PrintToString escapes control characters, so texts made of newlines or raw bytes stay legible in
// the test output.
void PrintTo(const UnreadableCase& c, std::ostream* out) { *out << ::testing::PrintToString(c.text); }

class UnreadableText : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadableText, RaisesARuntimeErrorNamingTheValue) {
    const UnreadableCase& c = GetParam();
    ConstantsTextReader reader(c.text, "Owner::Deserialize");
    try {
        reader.ReadReal("c2");
        FAIL() << "nothing thrown for '" << c.text << "'";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), HasSubstr("Owner::Deserialize: the calibration text "));
        EXPECT_THAT(e.what(), HasSubstr(c.expectedPart));
        EXPECT_THAT(e.what(), HasSubstr("a value for c2 was expected."));
        // The right message is not enough: the exception must also carry a stack trace as Boost
        // error info, which a plain throw of std::runtime_error would lack.
        EXPECT_NE(boost::get_error_info<qorv::diag::StackTraceInfo>(e), nullptr);
    }
}

// The message quotes the offending word up to the next blank, so "- 1" is reported as '-'.
// Overflow (1e999) and underflow (1e-400) are refused instead of becoming infinity or zero.
// Unprintable bytes appear as question marks, and 40 letters are cut to 32 plus dots. The question
// marks sit in two literals because two of them followed by an apostrophe form a trigraph in older
// C++ standards.
INSTANTIATE_TEST_SUITE_P(
    Texts, UnreadableText,
    ::testing::Values(UnreadableCase{"", "ended where"}, UnreadableCase{"  \n\t ", "ended where"},
                      UnreadableCase{"abc", "holds 'abc' where"}, UnreadableCase{"+-1", "holds '+-1' where"},
                      UnreadableCase{"- 1", "holds '-' where"}, UnreadableCase{".e5", "holds '.e5' where"},
                      UnreadableCase{"1e999", "holds '1e999' where"},
                      UnreadableCase{"1e-400", "holds '1e-400' where"},
                      UnreadableCase{"++1", "holds '++1' where"}, UnreadableCase{"e5", "holds 'e5' where"},
                      UnreadableCase{std::string("\x01\xff", 2),
                                     "holds '?"
                                     "?' where"},
                      UnreadableCase{std::string(40, 'x'), "holds '" + std::string(32, 'x') + "...' where"}),
    lumivane::test::ReadableCaseName());

TEST(ConstantsTextReader, RejectsIntegersOutsideThe32BitRange) {
    // 1e300 is a readable real, so it is refused for its range; nan and inf have no integer value
    // at all.
    for (const char* text : {"2147483648", "-2147483649", "1e300", "nan", "inf"}) {
        EXPECT_THROW(ConstantsTextReader(text, "t").ReadTruncatedInteger("the calibration mode"),
                     std::runtime_error)
            << text;
    }
    // Each text gets its own reader, so one refusal can't shift the position for the next. A
    // single sign directly before the digits is accepted, but a second sign or a blank after it is
    // not.
    for (const char* text : {"2147483648", "-2147483649", "x", "", "+-5", "++5", "- 5", "nan"}) {
        EXPECT_THROW(ConstantsTextReader(text, "t").ReadInteger("the size"), std::runtime_error) << text;
    }
}

}  // namespace
