/*
 * Checks the text form of a vector of doubles: a header word, the count, then the values, each
 * followed by a blank. Small helpers send a vector or a text through a fresh stream, and the tests
 * compare the written text, the values read back and the position at which the stream is left.
 * Consecutive reads from one stream share that position, so each has to stop right after its own
 * vector. Failed reads must throw and leave the caller's vector as it was. Neither direction may
 * follow the locale of the stream or of the process.
 */
#include "calibration-core/src/constants/vector_serialization.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <locale>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/case_names.h"

using namespace qorv::calibration;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

std::string Written(const std::vector<double>& values) {
    std::ostringstream stream;
    SerializeVector(values, stream);
    return stream.str();
}

// The vector starts with a value of its own, so a reader that appended instead of replacing would
// be noticed.
std::vector<double> ReadOne(const std::string& text) {
    std::istringstream stream(text);
    std::vector<double> values{-1.0};
    DeserializeVector(values, stream);
    return values;
}

// Comparing with == would accept 0.0 for -0.0, so the bytes are compared instead.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(SerializeVector, WritesHeaderCountAndEachValueFollowedByABlank) {
    std::ostringstream stream;
    SerializeVector({1.5, -2.0}, stream);
    EXPECT_EQ(stream.str(), "V1.0VectorDouble 2 1.5 -2 ");
    EXPECT_EQ(stream.precision(), 18);  // the setting stays on the stream
    EXPECT_EQ(Written({}), "V1.0VectorDouble 0 ");
    // Eighteen significant digits show the rounding of 0.1 to the nearest double. The default
    // notation drops trailing zeros, which is why 1.5 above stays short.
    EXPECT_EQ(Written({0.1}), "V1.0VectorDouble 1 0.100000000000000006 ");
}

// Under this locale 1234.5 would be written as 1.234,5 and the count 1000 as 1.000, neither of
// which could be read back. The notation flags of the stream, in contrast, are respected.
TEST(SerializeVector, KeepsTheStreamsNotationButNeverItsLocale) {
    struct CommaPunct : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        // The grouping string holds the group size as a byte value, here 3, not as the digit
        // character.
        std::string do_grouping() const override { return "\3"; }
    };
    // The locale takes ownership of the facet and deletes it, so there is no delete here.
    const std::locale comma(std::locale::classic(), new CommaPunct);
    // Streams take the global locale when they are constructed, so setting it also reaches any
    // stream created inside the functions under test.
    const std::locale previous = std::locale::global(comma);
    std::ostringstream stream;
    stream.imbue(comma);
    SerializeVector(std::vector<double>(1000, 1234.5), stream);
    std::ostringstream scientific;
    scientific.imbue(comma);
    scientific << std::scientific;
    SerializeVector({1.5}, scientific);
    std::istringstream input("V1.0VectorDouble 1 1234.5");
    input.imbue(comma);
    std::vector<double> read;
    DeserializeVector(read, input);
    // Restored before the checks, so that neither their output nor later tests run under the comma
    // locale.
    std::locale::global(previous);

    EXPECT_EQ(stream.str().substr(0, 29), "V1.0VectorDouble 1000 1234.5 ");
    // In scientific notation the precision of 18 counts the digits after the point, so the
    // trailing zeros are written out.
    EXPECT_EQ(scientific.str(), "V1.0VectorDouble 1 1.500000000000000000e+00 ");
    EXPECT_THAT(read, ElementsAre(1234.5));
}

// The values include the smallest subnormal, the largest finite double, a negative zero and
// infinity. Plain stream extraction does not parse the text inf, so infinity reads back only if
// the reader handles it itself.
TEST(SerializeVector, StreamAndStringFormsAgreeAndReadBackBitForBit) {
    const std::vector<double> values{0.1,
                                     -2.0,
                                     1e-300,
                                     5e-324,
                                     123456789012345678.0,
                                     -0.0,
                                     1.0 / 3.0,
                                     std::numeric_limits<double>::max(),
                                     std::numeric_limits<double>::infinity()};
    std::string text;
    Constants::AppendVector(text, values);
    EXPECT_EQ(text, Written(values));
    const std::vector<double> read = ReadOne(text);
    // Stops the test on a size mismatch, since the loop below indexes both vectors.
    ASSERT_EQ(read.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_TRUE(SameBits(read[i], values[i])) << "value " << i << ": " << read[i];
    }
}

TEST(DeserializeVector, ReadsOneVectorAndLeavesTheStreamJustAfterIt) {
    std::istringstream stream("V1.0VectorDouble 2 1.5 -2 V1.0VectorDouble 0 42.25\tnext");
    std::vector<double> first;
    // The old content must disappear when a count of 0 is read.
    std::vector<double> second{7.0};
    std::vector<double> third;
    DeserializeVector(first, stream);
    DeserializeVector(second, stream);
    EXPECT_EQ(stream.peek(), ' ');  // a count of 0 consumes nothing after it
    DeserializeVector(third, stream);
    std::string rest;
    std::getline(stream, rest);
    EXPECT_THAT(first, ElementsAre(1.5, -2.0));
    EXPECT_TRUE(second.empty());
    EXPECT_THAT(third, ElementsAre(42.25));  // a bare number stands for one value
    EXPECT_EQ(rest, "\tnext");
}

// Having nothing left to read is reported with this exact text, unlike malformed input, whose
// messages start with the function's name. Blanks alone count as nothing.
TEST(DeserializeVector, ThrowsVectorDeserializationOnAnExhaustedStream) {
    for (const std::string text : {"", "  \n\t "}) {
        std::istringstream stream(text);
        std::vector<double> values{3.0};
        try {
            DeserializeVector(values, stream);
            ADD_FAILURE() << "no error for '" << text << "'";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "vector deserialization");
        }
        EXPECT_THAT(values, ElementsAre(3.0));
    }
    std::istringstream stream("V1.0VectorDouble 1 4");
    std::vector<double> values;
    DeserializeVector(values, stream);
    EXPECT_THROW(DeserializeVector(values, stream), std::runtime_error);
    double number = 0.0;
    // With no text left, the extraction sets the stream's fail state, which the next call has to
    // report as an error too.
    stream >> number;  // a failed stream is exhausted too
    EXPECT_THROW(DeserializeVector(values, stream), std::runtime_error);
    EXPECT_THAT(values, ElementsAre(4.0));
}

// A text that must be refused, and a part of the message that its refusal must contain.
struct BadVectorText {
    const char* text;
    const char* message;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case as its quoted,
// escaped text.
void PrintTo(const BadVectorText& c, std::ostream* out) {
    *out << ::testing::PrintToString(std::string(c.text));
}

class UnreadableVector : public ::testing::TestWithParam<BadVectorText> {};

// A count is only a claim: the reader stops at the first value the text does not hold and throws,
// instead of reserving or appending what the count says.
TEST_P(UnreadableVector, ThrowsNamingWhatWasExpectedAndLeavesTheVector) {
    std::istringstream stream(GetParam().text);
    std::vector<double> values{9.0};
    try {
        DeserializeVector(values, stream);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_THAT(error.what(), HasSubstr("DeserializeVector: "));
        EXPECT_THAT(error.what(), HasSubstr(GetParam().message));
    }
    EXPECT_THAT(values, ElementsAre(9.0));
}

// The first count is the largest a 32-bit int holds, and the second would need almost 4 GiB at 8
// bytes a value. 99999999999 does not fit an int and is refused as a token. The header and a bare
// number must match as whole words, so one trailing x spoils either.
INSTANTIATE_TEST_SUITE_P(
    Texts, UnreadableVector,
    ::testing::Values(
        BadVectorText{"V1.0VectorDouble 2147483647 1 2", "ended where a value for value 3 of 2147483647"},
        BadVectorText{"V1.0VectorDouble 536870911", "ended where a value for value 1 of 536870911"},
        BadVectorText{"V1.0VectorDouble 3 1 x 2", "holds 'x' where a value for value 2 of 3"},
        BadVectorText{"V1.0VectorDouble -1 5", "value count -1 is negative"},
        BadVectorText{"V1.0VectorDouble", "ended where a value for the vector's value count"},
        BadVectorText{"V1.0VectorDouble 99999999999 1", "holds '99999999999'"},
        BadVectorText{"V1.0VectorDoublex 1 2", "holds 'V1.0VectorDoublex' where a value for a vector"},
        BadVectorText{"42.25x", "holds '42.25x' where a value for a vector"},
        BadVectorText{"word", "holds 'word' where a value for a vector"}),
    lumivane::test::ReadableCaseName());

}  // namespace
