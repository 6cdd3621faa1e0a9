#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "backends/voxen/writer/bounded_format.h"
#include "backends/voxen/writer/keltra_number_syntax.h"

using namespace QORV::OMRA::VOXEN;

namespace {

// ---- number texts -------------------------------------------------------------------------------

TEST(KeltraNumberSyntax, ReadsUnitsHexOctalAndDecimal) {
    const struct {
        std::string text;
        double value;
    } cases[] = {
        {"1G", 1e9},
        {"2K", 2e3},
        {"2k", 2e3},
        {"3M", 3e6},
        {"4m", 4e-3},
        {"5u", 5e-6},
        {"6n", 6e-9},
        {"7p", 7e-12},
        {"12.5K", 12500},
        {"0x7FFFFFFF", 2147483647},
        {"0xffffffff", -1},
        {"-0x10", -16},
        {"0x80000000", -2147483648.0},
        {"0x123456789", -1},  // a ninth digit
        {"017777777777", 2147483647},
        {"012345670123", 1402433619},
        {"0123456701234", -1},  // twelve digits
        {"04000000000", 536870912},
        {"040000000000", -1},  // eleven digits from 4 up
        {"0abc", 0},
        {"0.08", 0.08},
        {"1e", 1},
        {"1.5e3", 1500},
        {"-2.5E-1", -0.25},
        {" \t42", 42},
        {"abc", 0},
        {"", 0},
        {"1" + std::string(158, '0') + "K", 1e158},  // the unit is the 160th character: not read
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(ParseKeltraNumber(c.text.c_str()), c.value) << c.text;
    }
    EXPECT_EQ(ParseKeltraNumber(nullptr), 0);
}

// ---- bounded formatter --------------------------------------------------------------------------

TEST(BoundedFormat, KeepsItsBufferContract) {
    const struct {
        const char* label;
        int size;
        std::function<int(char*, int)> format;
        int result;
        std::string text;
    } cases[] = {
        {"fits", 16, [](char* b, int n) { return BoundedFormat(b, n, "%5.2f", 3.14159); }, 5, " 3.14"},
        {"star width, left", 16, [](char* b, int n) { return BoundedFormat(b, n, "%-*d|", 6, 42); }, 7,
         "42    |"},
        {"percent", 16, [](char* b, int n) { return BoundedFormat(b, n, "100%%"); }, 4, "100%"},
        {"exactly size - 1", 4, [](char* b, int n) { return BoundedFormat(b, n, "%d", 123); }, 3, "123"},
        {"cut", 4, [](char* b, int n) { return BoundedFormat(b, n, "%d", 1234); }, -1, "123"},
        {"cut text", 3, [](char* b, int n) { return BoundedFormat(b, n, "<%s>", "abc"); }, -1, "<a"},
        {"huge width is cut, not built", 8,
         [](char* b, int n) { return BoundedFormat(b, n, "%*d", INT_MAX, 1); }, -1, "       "},
        {"huge precision is cut", 8, [](char* b, int n) { return BoundedFormat(b, n, "%.2000000000d", 1); },
         -1, "0000000"},
        {"size 0", 0, [](char* b, int n) { return BoundedFormat(b, n, "%d", 1); }, -2, "untouched"},
        {"unknown conversion", 16,
         [](char* b, int n) {
             const std::string format = "a%yb";
             return BoundedFormat(b, n, format.c_str(), 1);
         },
         -2, ""},
        {"dangling percent", 16,
         [](char* b, int n) {
             const std::string format = "a%";
             return BoundedFormat(b, n, format.c_str(), 1);
         },
         -2, ""},
        {"wide text", 16,
         [](char* b, int n) {
             const std::string format = "%ls";
             return BoundedFormat(b, n, format.c_str(), "x");
         },
         -2, ""},
    };
    for (const auto& c : cases) {
        char buffer[32] = "untouched";
        EXPECT_EQ(c.format(buffer, c.size), c.result) << c.label;
        EXPECT_EQ(std::string(buffer), c.text) << c.label;
    }
    EXPECT_EQ(BoundedFormat(nullptr, 8, "%d", 1), -2);
}

/// The conversions write what printf writes in the C locale.
TEST(BoundedFormat, WritesWhatPrintfWrites) {
    const char* realFormats[] = {"%f",    "%.0f", "%#.0f", "%10.3f", "%-10.3f|", "%+f",     "% f", "%010.2f",
                                 "%e",    "%.0e", "%#.0e", "%E",     "%.3e",     "%g",      "%G",  "%.8G",
                                 "%.15G", "%#g",  "%#.3g", "%.0g",   "%12.4g",   "%-+12g|", "%lf"};
    const double reals[] = {0.0,
                            -0.0,
                            1.0,
                            -2.5,
                            3.14159265358979,
                            1e-10,
                            123456789.0,
                            1e300,
                            0.08,
                            0.0001,
                            0.00001,
                            99999.95,
                            5e-324,
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()};
    for (const char* format : realFormats) {
        for (const double value : reals) {
            char expected[512];
            char actual[512];
            std::snprintf(expected, sizeof expected, format, value);
            EXPECT_EQ(BoundedFormat(actual, sizeof actual, format, value),
                      static_cast<int>(std::strlen(expected)));
            EXPECT_STREQ(actual, expected) << format << " of " << value;
        }
    }
    const char* intFormats[] = {"%d",  "%5d", "%-5d|", "%05d", "%+d", "% d", "%.3d", "%.0d", "%x",
                                "%#x", "%X",  "%#X",   "%o",   "%#o", "%u",  "%hd",  "%8.4x"};
    const int ints[] = {0, 1, -1, 42, -42, 255, INT_MAX, INT_MIN, 70000};
    for (const char* format : intFormats) {
        for (const int value : ints) {
            char expected[64];
            char actual[64];
            std::snprintf(expected, sizeof expected, format, value);
            BoundedFormat(actual, sizeof actual, format, value);
            EXPECT_STREQ(actual, expected) << format << " of " << value;
        }
    }
    char actual[64];
    EXPECT_EQ(BoundedFormat(actual, sizeof actual, "%ld|%lu|%c|%5s|%-5s|%.2s", -9000000000L, 18000000000UL,
                            'x', "ab", "ab", "abc"),
              40);
    EXPECT_STREQ(actual, "-9000000000|18000000000|x|   ab|ab   |ab");
}

}  // namespace
