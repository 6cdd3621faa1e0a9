/*
 * Pins down how numbers are read from text and written to it, using tables of expected results,
 * the standard library's streams and snprintf as references, and round trips. Parsing returns an
 * error, a value and a count of consumed characters together, and the options passed in decide
 * which spellings are accepted. The formatting tests compare whole strings, so rounding, sign,
 * exponent form and trailing zeros all count. Functions that append must keep the text already in
 * the string, and those that write into a buffer return the end of what they wrote. One test swaps
 * the global locale and restores it before checking, to show that results do not depend on it.
 */
#include "foundation/sysutils/src/lib/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <locale>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace qorv::sys;

namespace {

using Error = NumberTextError;

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kMin = std::numeric_limits<double>::denorm_min();

// With no options set, parsing takes the longest number at the start and ignores what follows, but
// refuses a leading plus, leading white space, nan and infinity. Each constant below relaxes or
// tightens this in one respect, except kStream, which combines several rules.
const NumberTextOptions kDefault;
const NumberTextOptions kWhole = NumberTextOptions().WholeText();
const NumberTextOptions kPlus = NumberTextOptions().LeadingPlus();
const NumberTextOptions kSpace = NumberTextOptions().LeadingSpace();
const NumberTextOptions kNan = NumberTextOptions().NanAndInfinity();
// As the cases below show, this accepts leading white space and a plus, refuses nan and infinity,
// rejects an exponent without digits, and reports underflow to zero as success instead of
// OutOfRange.
const NumberTextOptions kStream = NumberTextOptions::StreamExtraction();

// ---- reals ------------------------------------------------------------------------------

struct RealCase {
    const char* text;
    NumberTextOptions options;
    Error error;
    double value;  // compared bit for bit, NaN with NaN
    // Characters consumed from the start of the text, including white space and sign: "
    // \t\n\v\f\r-5" counts 6 + 2 = 8.
    std::size_t used;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the input text of a
// failing case instead of the raw bytes of the struct.
void PrintTo(const RealCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class RealTable : public ::testing::TestWithParam<RealCase> {};

TEST_P(RealTable, ReadsTheLanguageItsOptionsAllow) {
    const RealCase& c = GetParam();
    const ParsedNumber<double> parsed = parseReal(c.text, c.options);
    EXPECT_EQ(parsed.error, c.error);
    // Without a number only the error is checked; the zeros for value and used in those table rows
    // are placeholders.
    if (c.error == Error::NoNumber) return;
    EXPECT_EQ(parsed.used, c.used);
    // NaN compares unequal to itself, so EXPECT_EQ would fail even on the right result.
    if (std::isnan(c.value)) {
        EXPECT_TRUE(std::isnan(parsed.value)) << parsed.value;
    } else {
        EXPECT_EQ(parsed.value, c.value);
        // -0.0 == 0.0 is true, so only the sign bit tells "-0" from "0", or "-1e-400" rounded to
        // -0.0 from a positive zero.
        EXPECT_EQ(std::signbit(parsed.value), std::signbit(c.value));
    }
}

// Range is judged on the whole value, not on the exponent alone: "100000e-330" is 1e-325 and
// underflows, and "0.0001e313" is 1e309 and overflows. "2.4703282292062327e-324" lies just below
// half the smallest subnormal and so rounds to zero. "0x10" stops after its "0", with one
// character used. With "1e400x" and whole text required, OutOfRange wins over TrailingText, and
// the count stops before the "x".
INSTANTIATE_TEST_SUITE_P(
    Texts, RealTable,
    ::testing::Values(
        // notation
        RealCase{"12", kDefault, Error::None, 12.0, 2}, RealCase{"-.5", kDefault, Error::None, -0.5, 3},
        RealCase{"5.", kDefault, Error::None, 5.0, 2}, RealCase{"1.e5", kDefault, Error::None, 1e5, 4},
        RealCase{"2E-3x", kDefault, Error::None, 2e-3, 4}, RealCase{"-0", kDefault, Error::None, -0.0, 2},
        RealCase{"0x10", kDefault, Error::None, 0.0, 1}, RealCase{"1e5.5", kDefault, Error::None, 1e5, 3},
        RealCase{"4.9406564584124654e-324", kDefault, Error::None, kMin, 23},
        RealCase{"", kDefault, Error::NoNumber, 0, 0}, RealCase{".", kDefault, Error::NoNumber, 0, 0},
        RealCase{".e5", kDefault, Error::NoNumber, 0, 0}, RealCase{"-", kDefault, Error::NoNumber, 0, 0},
        RealCase{"e5", kDefault, Error::NoNumber, 0, 0},
        // an exponent marker without digits ends the number, unless complete exponents are required
        RealCase{"1e", kDefault, Error::None, 1.0, 1}, RealCase{"1e+x", kDefault, Error::None, 1.0, 1},
        RealCase{"1e", kStream, Error::NoNumber, 0, 0}, RealCase{"5.E-", kStream, Error::NoNumber, 0, 0},
        RealCase{"1e5e", kStream, Error::None, 1e5, 3},
        // sign and white space
        RealCase{"+5", kDefault, Error::NoNumber, 0, 0}, RealCase{"+5", kPlus, Error::None, 5.0, 2},
        RealCase{"+-5", kPlus, Error::NoNumber, 0, 0}, RealCase{"++5", kPlus, Error::NoNumber, 0, 0},
        RealCase{"+", kPlus, Error::NoNumber, 0, 0}, RealCase{" 5", kDefault, Error::NoNumber, 0, 0},
        RealCase{" \t\n\v\f\r-5", kSpace, Error::None, -5.0, 8},
        RealCase{"- 5", kSpace, Error::NoNumber, 0, 0}, RealCase{" +5", kPlus, Error::NoNumber, 0, 0},
        RealCase{" +5", kStream, Error::None, 5.0, 3},
        // nan and infinity
        RealCase{"nan", kDefault, Error::NoNumber, 0, 0}, RealCase{"inf", kStream, Error::NoNumber, 0, 0},
        RealCase{"nan", kNan, Error::None, kNaN, 3}, RealCase{"NaN(x1)y", kNan, Error::None, kNaN, 7},
        RealCase{"-Infinity", kNan, Error::None, -kInf, 9}, RealCase{"infx", kNan, Error::None, kInf, 3},
        RealCase{"+inf", kNan.LeadingPlus(), Error::None, kInf, 4},
        // out of range: strtod's values
        RealCase{"1e400", kDefault, Error::OutOfRange, kInf, 5},
        RealCase{"-1e400", kStream, Error::OutOfRange, -kInf, 6},
        RealCase{"1e-400", kDefault, Error::OutOfRange, 0.0, 6},
        RealCase{"-0.000001e-320", kDefault, Error::OutOfRange, -0.0, 14},
        RealCase{"2.4703282292062327e-324", kDefault, Error::OutOfRange, 0.0, 23},
        RealCase{"1e-400", kStream, Error::None, 0.0, 6}, RealCase{"-1e-400 ", kStream, Error::None, -0.0, 7},
        RealCase{"100000e-330", kStream, Error::None, 0.0, 11},
        RealCase{"0.0001e313", kStream, Error::OutOfRange, kInf, 10},
        RealCase{"1e-99999999999999999999", kStream, Error::None, 0.0, 23},
        RealCase{"1e400x", kWhole, Error::OutOfRange, kInf, 5},
        // whole text
        RealCase{"1.5", kWhole, Error::None, 1.5, 3}, RealCase{"1.5 ", kWhole, Error::TrailingText, 1.5, 3},
        RealCase{"1e", kWhole, Error::TrailingText, 1.0, 1}));

// Formatted extraction from a C-locale stream is what several stored forms were read with;
// StreamExtraction must accept exactly what it accepts and give the same value.
template <class T>
void ExpectSameAsStream(const std::vector<std::string>& texts) {
    for (const std::string& text : texts) {
        std::istringstream in(text);
        // A new stream starts with the global locale, which could change the decimal mark or the
        // grouping; the classic one fixes the reference.
        in.imbue(std::locale::classic());
        T streamed{};
        in >> streamed;
        const bool streamOk = !in.fail();
        // At the end of the text the stream has set eofbit, and tellg() would then report -1, so
        // the text's length stands in. After a failed extraction tellg() gives -1 too, but
        // streamUsed is compared only when both sides succeeded.
        const std::size_t streamUsed = in.eof() ? text.size() : static_cast<std::size_t>(in.tellg());

        ParsedNumber<T> ours;
        // Chosen at compile time, so parseInteger is not instantiated for a floating-point T.
        if constexpr (std::is_floating_point_v<T>) {
            ours = parseReal(text, kStream);
        } else {
            ours = parseInteger<T>(text, kStream);
        }
        EXPECT_EQ(ours.ok(), streamOk) << '"' << text << '"';
        // When both sides refuse the text, only that agreement is checked; the values they leave
        // behind on failure may differ.
        if (ours.ok() && streamOk) {
            EXPECT_EQ(ours.value, streamed) << '"' << text << '"';
            // Tells -0.0 from 0.0 for reals. For integers the cast to double keeps the sign, so
            // the same check serves all the types.
            EXPECT_EQ(std::signbit(static_cast<double>(ours.value)),
                      std::signbit(static_cast<double>(streamed)))
                << '"' << text << '"';
            EXPECT_EQ(ours.used, streamUsed) << '"' << text << '"';
        }
    }
}

// One list serves every type, so a text can be good for one and bad for another: "5.e" fails as a
// real because its exponent has no digits, but gives the integer 5 with one character used;
// "32768" overflows 16 bits and fits 32. The pairs at the limits of each integer width, and at the
// largest double, hold the last value that fits and one that does not.
const std::vector<std::string> kStreamTexts = {"",
                                               " ",
                                               "0",
                                               "-0",
                                               "+0",
                                               "7",
                                               " \t\n+7x",
                                               "-7 8",
                                               "+-7",
                                               "-+7",
                                               "- 7",
                                               "+",
                                               "-",
                                               ".",
                                               ".5",
                                               "-.5e1x",
                                               "5.",
                                               "5.e",
                                               "1e",
                                               "1e+",
                                               "1e-x",
                                               "1E5",
                                               "1e5e",
                                               "1e5.5",
                                               "0x10",
                                               "1,5",
                                               "00012",
                                               "inf",
                                               "nan",
                                               "-inf",
                                               "1e400",
                                               "-1e400",
                                               "1e-400",
                                               "-1e-400",
                                               "2.4703282292062327e-324",
                                               "4.9406564584124654e-324",
                                               "1.7976931348623157e308",
                                               "1.7976931348623159e308",
                                               "32767",
                                               "32768",
                                               "-32768",
                                               "-32769",
                                               "2147483647",
                                               "2147483648",
                                               "-2147483648",
                                               "-2147483649",
                                               "9223372036854775807",
                                               "9223372036854775808",
                                               "-9223372036854775808",
                                               "-9223372036854775809",
                                               "123456789012345678901234567890"};

TEST(StreamExtraction, AcceptsWhatFormattedStreamInputAccepts) {
    // The integer types compared with the stream are all signed; the rules for unsigned ones are
    // tested separately below.
    ExpectSameAsStream<double>(kStreamTexts);
    ExpectSameAsStream<std::int16_t>(kStreamTexts);
    ExpectSameAsStream<std::int32_t>(kStreamTexts);
    ExpectSameAsStream<std::int64_t>(kStreamTexts);
}

// ---- integers ---------------------------------------------------------------------------

struct IntegerCase {
    const char* text;
    NumberTextOptions options;
    Error error;
    // Wider than the parsed type, so both 32-bit limits can be written and compared without
    // narrowing.
    std::int64_t value;
    std::size_t used;
};

void PrintTo(const IntegerCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class Int32Table : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(Int32Table, ReadsTheLanguageItsOptionsAllow) {
    const IntegerCase& c = GetParam();
    const ParsedNumber<std::int32_t> parsed = parseInteger<std::int32_t>(c.text, c.options);
    EXPECT_EQ(parsed.error, c.error);
    // OutOfRange and TrailingText rows go on to the checks below: both errors still come with a
    // value and a count.
    if (c.error == Error::NoNumber) return;
    EXPECT_EQ(parsed.value, c.value);
    EXPECT_EQ(parsed.used, c.used);
}

// A real number's text is cut at the first character that is no digit: "2.9" gives 2 with one
// character used, and "1e3" gives 1. On overflow the digits are still consumed to the end, so "
// +99999999999999999999x" uses 1 + 1 + 20 = 22 characters and gives 2147483647.
INSTANTIATE_TEST_SUITE_P(
    Texts, Int32Table,
    ::testing::Values(
        IntegerCase{"42", kDefault, Error::None, 42, 2}, IntegerCase{"-0", kDefault, Error::None, 0, 2},
        IntegerCase{"007x", kDefault, Error::None, 7, 3}, IntegerCase{"2.9", kDefault, Error::None, 2, 1},
        IntegerCase{"1e3", kDefault, Error::None, 1, 1}, IntegerCase{"0x1f", kDefault, Error::None, 0, 1},
        IntegerCase{"", kDefault, Error::NoNumber, 0, 0}, IntegerCase{"x", kDefault, Error::NoNumber, 0, 0},
        IntegerCase{"+1", kDefault, Error::NoNumber, 0, 0}, IntegerCase{"+1", kPlus, Error::None, 1, 2},
        IntegerCase{"+-1", kPlus, Error::NoNumber, 0, 0}, IntegerCase{"+ 1", kPlus, Error::NoNumber, 0, 0},
        IntegerCase{"\t\r\n 9", kSpace, Error::None, 9, 5},
        IntegerCase{" 9", kDefault, Error::NoNumber, 0, 0},
        IntegerCase{"2147483647", kDefault, Error::None, 2147483647, 10},
        IntegerCase{"-2147483648", kDefault, Error::None, -2147483648LL, 11},
        // out of range: the limit of the sign, every digit consumed
        IntegerCase{"2147483648", kDefault, Error::OutOfRange, 2147483647, 10},
        IntegerCase{" +99999999999999999999x", kStream, Error::OutOfRange, 2147483647, 22},
        IntegerCase{"-2147483649", kDefault, Error::OutOfRange, -2147483648LL, 11},
        IntegerCase{"12", kWhole, Error::None, 12, 2}, IntegerCase{"12 ", kWhole, Error::TrailingText, 12, 2},
        IntegerCase{"1.0", kWhole, Error::TrailingText, 1, 1}));

// A minus sign is refused for unsigned types even before a zero, and also under the stream
// options, so "-1" does not wrap round to a large value.
TEST(ParseInteger, UnsignedTypesTakeNoMinusSign) {
    EXPECT_EQ(parseInteger<std::uint32_t>("-0").error, Error::NoNumber);
    EXPECT_EQ(parseInteger<std::uint32_t>("-1", kStream).error, Error::NoNumber);
    const ParsedNumber<std::uint64_t> max = parseInteger<std::uint64_t>("18446744073709551615");
    EXPECT_TRUE(max.ok());
    EXPECT_EQ(max.value, std::numeric_limits<std::uint64_t>::max());
    // 65536 is one more than 16 bits hold; the result stops at 65535 and OutOfRange reports it.
    const ParsedNumber<std::uint16_t> over = parseInteger<std::uint16_t>("+65536", kPlus);
    EXPECT_EQ(over.error, Error::OutOfRange);
    EXPECT_EQ(over.value, 65535);
}

// ---- formatting -------------------------------------------------------------------------

std::string Printf(double value, int digits) {
    // The most demanding call asks for 800 significant digits. General notation adds only a sign,
    // a point, a few leading zeros or an exponent, so 2048 characters are enough.
    char buffer[2048];
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
    return buffer;
}

TEST(FormatReal, IsPrintfGeneralNotationForEveryPrecision) {
    // Includes subnormals, both signs of zero, NaN and infinity, and values on either side of the
    // switch to exponent form. 999999.5 at 6 digits rounds up to 1e+06, so the notation has to be
    // chosen after rounding, not from the unrounded value.
    const std::vector<double> values = {0.0,
                                        -0.0,
                                        kMin,
                                        -2.2250738585072009e-308,
                                        std::numeric_limits<double>::min(),
                                        std::numeric_limits<double>::max(),
                                        1e21,
                                        1e-7,
                                        1e-5,
                                        1e-4,
                                        123456789012.0,
                                        0.1,
                                        1.0 / 3,
                                        999999.5,
                                        9.9999999999999995e-5,
                                        0.5,
                                        2.5,
                                        1e15,
                                        1e16,
                                        1e17,
                                        kNaN,
                                        -kNaN,
                                        kInf,
                                        -kInf};
    for (double v : values) {
        // C treats a negative precision as if none were given, which means 6, and treats 0 as 1 in
        // general notation. 800 is more than the digits any double has, so the text must end where
        // the exact value does.
        for (int digits : {-1, 0, 1, 2, 6, 15, 17, 18, 25, 40, 120, 800}) {
            EXPECT_EQ(formatReal(v, digits), Printf(v, digits)) << "%." << digits << "g of " << Printf(v, 17);
        }
    }
}

TEST(FormatRealShowPoint, IsPrintfAlternateGeneralNotation) {
    // The alternate form keeps the decimal point and the trailing zeros that plain general
    // notation drops, so 500.0 at 8 digits is "500.00000" and not "500".
    const std::vector<double> values = {0.0,   -0.0, kMin,    std::numeric_limits<double>::max(),
                                        500.0, 1.5,  1e20,    1e-5,
                                        1e-4,  0.1,  1.0 / 3, 123456.0,
                                        kNaN,  kInf, -kInf,   -812.25};
    for (double v : values) {
        for (int digits : {-1, 0, 1, 2, 6, 8, 16, 17, 40, 400}) {
            char expected[2048];
            std::snprintf(expected, sizeof expected, "%#.*g", digits, v);
            EXPECT_EQ(formatRealShowPoint(v, digits), expected)
                << "%#." << digits << "g of " << Printf(v, 17);
        }
    }
    // Where rounding carries into a new digit, glibc's printf drops the zeros that C keeps
    // ("1.e+06"); the text here keeps all of them.
    EXPECT_EQ(formatRealShowPoint(999999.5, 6), "1.00000e+06");
    // 99.95 at 2 digits rounds to 100, whose exponent 2 is not below the precision 2, so exponent
    // form is used, with one digit after the point.
    EXPECT_EQ(formatRealShowPoint(99.95, 2), "1.0e+02");
    // 9.5 is an exact tie and goes to the even neighbour, 10; with one digit nothing follows the
    // point, yet the point stays.
    EXPECT_EQ(formatRealShowPoint(9.5, 1), "1.e+01");
    // The value is slightly below 1e-4 but rounds up to it, and exponent -4 is the smallest that
    // still uses fixed form: 3 - 1 + 4 = 6 decimals.
    EXPECT_EQ(formatRealShowPoint(9.9999999999999995e-5, 3), "0.000100");
    EXPECT_EQ(formatRealShowPoint(500.0, 8), "500.00000");
    EXPECT_EQ(formatRealShowPoint(1.5, 16), "1.500000000000000");
    std::string text = "x=";
    appendRealShowPoint(text, 2.0, 1);
    EXPECT_EQ(text, "x=2.");
}

TEST(FormatFixed, MatchesPrintf) {
    for (double v : {0.0, -0.0, 1.5, -1e-9, 5e-9, 0.125, 2.675, 1e-300, 123456.123456789, 1e22,
                     -1.7976931348623157e308}) {
        for (int decimals : {-1, 0, 1, 6, 8, 17, 60}) {
            // The longest text is the negative value near 1.8e308 with 60 decimals: a sign, 309
            // digits, a point and 60 more, 371 characters in all.
            char expected[512];
            std::snprintf(expected, sizeof expected, "%.*f", decimals, v);
            EXPECT_EQ(formatFixed(v, decimals), expected) << decimals << " of " << Printf(v, 17);
        }
    }
    std::string text = "x=";
    appendFixed(text, 2.5, 2);
    EXPECT_EQ(text, "x=2.50");
}

// The integer path of writeFixed rounds as printf does: exact ties to even on the binary value
// (0.0078125 = 2^-7), carries into the whole part (also across a digit count), whole parts on
// both sides of 2^32, -0 and tiny negatives keep their sign, and
// values beyond its range (1.8e13 and up at 6 decimals, inf, nan) are written by to_chars; its
// finite form writes the same, and nothing for inf and nan.
// Random bit patterns and random dyadic values cover the rest against printf.
TEST(WriteFixed, MatchesPrintfOnTiesCarriesAndRandomValues) {
    const auto check = [](double v, int decimals) {
        char expected[512];
        std::snprintf(expected, sizeof expected, "%.*f", decimals, v);
        // Sized for 9 decimals, the most that the loops below ask for; raising their limit means
        // raising this argument as well.
        char text[qorv::sys::kFixedTextRoom(9)];
        // The function returns the end of the text, and the string is built from that range, so no
        // terminating zero is needed. The copy is made before the second call reuses the buffer.
        const std::string written(text, qorv::sys::writeFixed(text, v, decimals));
        EXPECT_EQ(written, expected) << decimals << " of " << Printf(v, 17);
        // The finite form writes the same text, and nothing for infinity and NaN.
        char* const end = qorv::sys::writeFiniteFixed(text, v, decimals);
        // A null result marks infinity and NaN, so the range may be turned into a string only for
        // finite values.
        if (std::isfinite(v)) {
            EXPECT_EQ(std::string(text, end), expected) << decimals << " of " << Printf(v, 17);
        } else {
            EXPECT_EQ(end, nullptr) << Printf(v, 17);
        }
    };
    // Worked cases: 0.0078125 at 6 decimals is a tie and gives 0.007812, the even choice; 2.5 at 0
    // decimals gives 2, but 1.5 also gives 2. 999999.9999996 at 6 decimals carries into
    // 1000000.000000 and gains a digit. 18446744073709.551 times 10^6 lies just under 2^64, next
    // to the end of the range named above.
    for (double v : {0.0,
                     -0.0,
                     0.0078125,
                     -0.0078125,
                     0.5,
                     1.5,
                     2.5,
                     0.0000005,
                     9.9999995,
                     999999.9999996,
                     99.9999995,
                     9999.99999949,
                     4294967295.5,
                     4294967296.0,
                     -4294967296.0000005,
                     1234567890123.4568,
                     -1e-300,
                     5e-324,
                     1.8e13,
                     1.9e13,
                     18446744073709.551,
                     4503599627370496.0,
                     1e300,
                     kNaN,
                     -kNaN,
                     kInf,
                     -kInf}) {
        for (int decimals = 0; decimals <= 9; ++decimals) check(v, decimals);
    }
    // A fixed seed repeats the same values on each run of a build, so a failure can be reproduced.
    std::mt19937_64 random(93);
    for (int i = 0; i < 20000; ++i) {
        const uint64_t bits = random();
        double pattern = 0.0;
        // Copying the bits reaches the whole range of doubles, including subnormals, infinities
        // and NaNs.
        std::memcpy(&pattern, &bits, sizeof pattern);
        // Shifting by 11 leaves 53 bits, which a double holds exactly. Scaling by 2^-70 to 2^9
        // gives values from tiny fractions up to nearly 2^62, on both sides of the integer path's
        // limit, many of them with few enough fraction bits to reach real ties.
        double dyadic = std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 80) - 70);
        if (random() & 1) dyadic = -dyadic;
        for (int decimals : {0, 6, 9}) {
            check(pattern, decimals);
            check(dyadic, decimals);
        }
    }
}

TEST(ClampToInt32, KeepsWhatFitsAndStopsAtTheLargest) {
    EXPECT_EQ(clampToInt32(0), 0);
    EXPECT_EQ(clampToInt32(2147483647u), 2147483647);
    // 2147483648 is the first value that does not fit; a plain cast would typically turn it
    // negative instead of stopping at the limit.
    EXPECT_EQ(clampToInt32(std::size_t{2147483648u}), 2147483647);
    EXPECT_EQ(clampToInt32(std::numeric_limits<std::size_t>::max()), 2147483647);
}

TEST(FormatReal, AppendsAfterTheExistingText) {
    std::string text = "x=";
    // The four results follow each other without separators: "0.100000000000000006" with 18
    // digits, "0.1", "-7" and the largest 64-bit value. Each call must leave the text before it
    // intact.
    appendReal(text, 0.1, 18);
    appendShortest(text, 0.1);
    appendInteger(text, -7);
    appendInteger(text, std::uint64_t{18446744073709551615u});
    EXPECT_EQ(text, "x=0.1000000000000000060.1-718446744073709551615");
}

TEST(FormatShortest, GivesTheShortestTextThatReadsBack) {
    // Fixed or exponent form is chosen by length, and exponents have at least two digits: 1e-7
    // becomes "1e-07", while 123456789012 stays plain because its exponent form would be longer.
    EXPECT_EQ(formatShortest(0.1), "0.1");
    EXPECT_EQ(formatShortest(-0.0), "-0");
    EXPECT_EQ(formatShortest(1e21), "1e+21");
    EXPECT_EQ(formatShortest(1e-7), "1e-07");
    EXPECT_EQ(formatShortest(123456789012.0), "123456789012");
    EXPECT_EQ(formatShortest(-kInf), "-inf");
    EXPECT_EQ(formatShortest(-2.2250738585072014e-308), "-2.2250738585072014e-308");
    EXPECT_EQ(formatShortest(kNaN), "nan");
}

TEST(FormatShortest, RoundTripsAcrossTheExponentRange) {
    std::vector<double> values = {kMin, 3 * kMin, std::numeric_limits<double>::max()};
    for (int exponent = -1074; exponent <= 1023; exponent += 7) {
        const double base = std::ldexp(1.0, exponent);
        values.push_back(base);
        // The neighbour just below a power of two sits where the spacing between doubles halves, a
        // place where a digit search can go wrong. For the smallest exponent this neighbour is
        // zero.
        values.push_back(std::nextafter(base, 0.0));
        values.push_back(-base * 1.2345678901234567);
    }
    for (double v : values) {
        const std::string text = formatShortest(v);
        // Requiring the whole text means leftover characters count as a failure too, not just a
        // wrong value.
        const ParsedNumber<double> back = parseReal(text, kWhole);
        ASSERT_TRUE(back.ok()) << text;
        EXPECT_EQ(back.value, v) << text;
    }
}

// Commas for the decimal mark and digit grouping in the global locale change nothing.
struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The byte value 3, not the character '3': groups of three digits, so a stream under this
    // locale would write 1234567 as "1.234.567".
    std::string do_grouping() const override { return "\3"; }
};

TEST(NumberText, IgnoresTheGlobalLocale) {
    // The new locale takes ownership of the facet and deletes it with its last reference. global()
    // returns the locale it replaced, which is needed for the restore below.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
    const std::string real = formatReal(1234.5, 6);
    const std::string integer = formatInteger(1234567);
    const double read = parseReal("1234.5").value;
    // Restored before any check, so a failing check neither prints under the changed locale nor
    // leaves it to later tests.
    std::locale::global(previous);
    EXPECT_EQ(real, "1234.5");
    EXPECT_EQ(integer, "1234567");
    EXPECT_EQ(read, 1234.5);
}

TEST(NumberText, HexTextIsLowerCaseWithoutPadding) {
    EXPECT_EQ(formatHex(0), "0x0");
    EXPECT_EQ(formatHex(0x1c0), "0x1c0");
    // Sixteen digits, the widest result: all 64 bits are written.
    EXPECT_EQ(formatHex(UINT64_MAX), "0xffffffffffffffff");
}

}  // namespace
