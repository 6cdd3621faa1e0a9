/*
 * Checks how CVoxenUtil turns parameter texts into numbers, flags and lists, and how the errors
 * for unsaved parameters are worded. Most tests run a table of texts and preset the output with a
 * sentinel, so a row shows both whether the text converts and whether a failed conversion leaves
 * the output alone. The plain number parsers accept a number at the front of a text, the
 * whole-number parsers demand that nothing else is there, and FindStrayTextAfterNumber reports
 * what the plain ones would ignore. Lists behave differently on failure: they come back empty.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backends/voxen/frontend/voxen_util.h"
#include "omra/src/omrabase/omra_exception.h"

using namespace QORV::OMRA;
using namespace QORV::OMRA::VOXEN;

TEST(VoxenValueText, IntsAndDoublesReadTheFrontOfTheText) {
    // Reading stops at the first character that does not belong to the number, so " 12abc" gives
    // 12. The lowest int is written as a subtraction because 2147483648 by itself does not fit an
    // int.
    const struct {
        std::string text;
        bool converts;
        int value;
    } intCases[] = {
        {" 12abc", true, 12},
        {"\n-7\n", true, -7},
        {"+3", true, 3},
        {"yes", true, 1},  // the yes/no words stand in for numbers
        {" No\n", true, 0},
        {"xsfalse", true, 0},
        {"abc", false, 0},
        {"", false, 0},
        {"99999999999", false, 0},  // beyond 32 bits
        {"-2147483648", true, -2147483647 - 1},
    };
    for (const auto& c : intCases) {
        // 4242 appears in no row, so finding it afterwards proves that a failed parse wrote
        // nothing.
        int value = 4242;
        EXPECT_EQ(CVoxenUtil::ParseIntValue(value, c.text), c.converts) << '"' << c.text << '"';
        EXPECT_EQ(value, c.converts ? c.value : 4242) << '"' << c.text << '"';
    }

    // Unlike the int parser, this one does not take yes/no words. An unfinished exponent makes the
    // whole text fail instead of falling back to the 1 before it, and an overflowing number or
    // "nan" is refused too.
    const struct {
        std::string text;
        bool converts;
        double value;
    } doubleCases[] = {
        {" 1.5e3x", true, 1500.0}, {"\n-0.25\n", true, -0.25},
        {"1e", false, 0.0},  // an exponent without digits
        {"1e999", false, 0.0},     {"yes", false, 0.0},
        {"nan", false, 0.0},
    };
    for (const auto& c : doubleCases) {
        double value = 42.0;
        EXPECT_EQ(CVoxenUtil::ParseDoubleValue(value, c.text), c.converts) << '"' << c.text << '"';
        EXPECT_EQ(value, c.converts ? c.value : 42.0) << '"' << c.text << '"';
    }
}

// The value is still read as far as its number goes; what follows on the number's line shows
// the damage, and a comment ("$$") on that line or on lines after it does not.
TEST(VoxenValueText, StrayTextAfterANumberIsFoundOnItsLine) {
    const struct {
        std::string text;
        // Selects the number syntax: " 1.5" read as an integer ends after the 1 and leaves ".5" as
        // stray text, while read as a double it has nothing left over.
        bool integer;
        std::string number;  ///< empty: nothing stray
        std::string stray;
    } cases[] = {
        {" 16", true, "", ""},
        {" 16 \t\r", true, "", ""},
        {" 16\n$$ a comment\n##OWNER= x\n", true, "", ""},
        {" 64 $$ points", true, "", ""},
        {" 64$$ points\n$$ more", true, "", ""},
        {" 0.5 \t$$ ns $$\n", false, "", ""},
        {" 1v $$ points", true, "1", "v"},
        {" 1.5 $$ half", true, "1", ".5"},
        {" 16 $$ points\nx", true, "16", "x"},
        {" 16\n#'$POLARI= 1", true, "16", "#'$POLARI= 1"},  // an entry whose "##$" is damaged
        {std::string(" 14\n##\0\0<x>", 11), true, "14", std::string("##\0\0<x>", 7)},  // no label
        {" 1v", true, "1", "v"},
        {" 16.0", true, "16", ".0"},
        {" 200p000 \n$$ x", false, "200", "p000"},
        {" 0.u", false, "0.", "u"},
        {" 20 0000", false, "20", "0000"},
        {" 1.5e3", false, "", ""},
        {" q", true, "", ""},  // no number: refused where it is read
        {" yes", true, "", ""},
        {"", false, "", ""},
    };
    for (const auto& c : cases) {
        const auto found = CVoxenUtil::FindStrayTextAfterNumber(c.text, c.integer);
        EXPECT_EQ(found.has_value(), !c.number.empty()) << '"' << c.text << '"';
        // Rows without stray text have nothing to compare and must not dereference the empty
        // result.
        if (!found) continue;
        EXPECT_EQ(found->number, c.number) << '"' << c.text << '"';
        EXPECT_EQ(found->stray, c.stray) << '"' << c.text << '"';
    }
}

TEST(VoxenValueText, YesNoWordsAreTrimmedAndUpperCased) {
    const struct {
        std::string text;
        bool converts;
        bool value;
    } cases[] = {
        {" xsfalse\n", true, false}, {"yes", true, true},         {"\tNO ", true, false},
        {"TRUE", false, false},      {"1", false, false},         {" ye s", false, false},
        {"", false, false},          {" no $$ off", true, false}, {" yes\n$$ on", true, true},
        {" $$ no", false, false},
    };
    for (const auto& c : cases) {
        // Starting from true makes the "no" rows meaningful, since they have to change the flag,
        // and shows that a refused text does not reset it to false. Comments are cut before the
        // word is compared: " no $$ off" converts, while " $$ no" has no word left.
        bool value = true;
        EXPECT_EQ(CVoxenUtil::ParseBoolValue(value, c.text), c.converts) << '"' << c.text << '"';
        EXPECT_EQ(value, c.converts ? c.value : true) << '"' << c.text << '"';
    }
}

// A number read whole is the whole value up to its comments and labels: read in part, it is
// none. A count may be written as the double it equals.
TEST(VoxenValueText, WholeNumbersAreTheWholeValue) {
    const struct {
        const char* text;
        bool real;   ///< reads as a whole double
        bool count;  ///< reads as a whole int
        // A count may have a fraction of zeros, so " 16.0" gives 16, but no exponent: " 1e3" and "
        // 2.0E+06" are whole doubles and still no counts. Separators make both forms fail, so " 20
        // 000" is not read as 20.
        double value;
    } cases[] = {
        {" 2000000", true, true, 2000000.0}, {" 0.5  \t", true, false, 0.5},
        {" 64 $$ points", true, true, 64.0}, {" 64\n$$ points\n##OWNER= lab", true, true, 64.0},
        {" 16.0", true, true, 16.0},         {" 2.0E+06", true, false, 2000000.0},
        {" 0,5", false, false, 0.0},         {" 2,000,000", false, false, 0.0},
        {" 20 000", false, false, 0.0},      {" 5O.0", false, false, 0.0},
        {" 6 4", false, false, 0.0},         {" 1e3", true, false, 1000.0},
        {" 16.5", true, false, 16.5},        {" x2000000", false, false, 0.0},
        {" yes", false, false, 0.0},
    };
    for (const auto& c : cases) {
        double real = -7.0;
        EXPECT_EQ(CVoxenUtil::ParseWholeDoubleValue(real, c.text), c.real) << '"' << c.text << '"';
        // The double is compared just for the rows that convert; the count below is also checked
        // to keep its -7 on failure.
        if (c.real) {
            EXPECT_EQ(real, c.value) << '"' << c.text << '"';
        }
        int count = -7;
        EXPECT_EQ(CVoxenUtil::ParseWholeIntValue(count, c.text), c.count) << '"' << c.text << '"';
        EXPECT_EQ(count, c.count ? static_cast<int>(c.value) : -7) << '"' << c.text << '"';
    }
}

TEST(VoxenValueText, ListsNeedTheirHeader) {
    // The 9.0 must be gone after the first parse, which shows that a list is replaced and not
    // extended.
    std::vector<double> numbers = {9.0};
    EXPECT_TRUE(CVoxenUtil::ParseDoubleList(numbers, " (0..2)\n1.5 2\n-3"));
    EXPECT_EQ(numbers, (std::vector<double>{1.5, 2.0, -3.0}));

    // The header's N is not compared; reading ends at the first text that is no number.
    EXPECT_TRUE(CVoxenUtil::ParseDoubleList(numbers, " (0..9)\n4 5x 6"));
    EXPECT_EQ(numbers, (std::vector<double>{4.0, 5.0}));

    EXPECT_FALSE(CVoxenUtil::ParseDoubleList(numbers, " 1.5 2 -3"));
    EXPECT_TRUE(numbers.empty());
    // A header with no number after it fails in the same way as a missing header.
    EXPECT_FALSE(CVoxenUtil::ParseDoubleList(numbers, " (0..2)\n"));

    std::vector<std::string> words;
    EXPECT_TRUE(CVoxenUtil::ParseStringList(words, " (0..1)\n<a> b\n"));
    // Words keep their angle brackets; the list parser splits but does not unquote.
    EXPECT_EQ(words, (std::vector<std::string>{"<a>", "b"}));
    EXPECT_FALSE(CVoxenUtil::ParseStringList(words, " a b"));
    EXPECT_TRUE(words.empty());
}

TEST(VoxenValueText, ParametersByKey) {
    const VoxenParameterMap map = {{"TD", " 1024"}, {"ML1", " 100.5"}, {"FASTON", " yes"}, {"Bad", " x"}};
    int count = 0;
    double mass = 0.0;
    bool flag = false;
    EXPECT_TRUE(CVoxenUtil::GetIntParameter(count, "TD", map));
    EXPECT_EQ(count, 1024);
    EXPECT_TRUE(CVoxenUtil::GetDoubleParameter(mass, "ML1", map));
    EXPECT_EQ(mass, 100.5);
    EXPECT_TRUE(CVoxenUtil::GetBoolParameter(flag, "FASTON", map));
    EXPECT_TRUE(flag);
    EXPECT_FALSE(CVoxenUtil::GetIntParameter(count, "td", map));  // keys are compared exactly
    // A key that exists with an unreadable text gives the same false as a key that is absent, so
    // the caller cannot tell the two apart by the result.
    EXPECT_FALSE(CVoxenUtil::GetDoubleParameter(mass, "Bad", map));
    EXPECT_FALSE(CVoxenUtil::GetBoolParameter(flag, "Missing", map));
}

TEST(VoxenValueText, ParameterNotSavedNamesKeyAndValue) {
    const struct {
        double value;
        const char* text;
    } cases[] = {{1234567.0, "1.23457e+06"}, {0.5, "0.5"}, {-2.0, "-2"}};
    for (const auto& c : cases) {
        try {
            // The call has to throw; reaching the next line is itself the failure. The double is
            // printed with six significant digits, whereas the text form further down goes into
            // the message unchanged, brackets included.
            ThrowParameterNotSaved("ML1", c.value);
            ADD_FAILURE() << "no exception";
        } catch (const COMRAContentException& error) {
            EXPECT_EQ(error.GetErrorCode(), OmraError::VoxenParameterNotSaved);
            EXPECT_EQ(error.GetMessage(),
                      std::string("The parameter ML1, value = ") + c.text + " cannot be saved");
        }
    }
    try {
        ThrowParameterNotSavedText("ACQMETH", "<m>");
        ADD_FAILURE() << "no exception";
    } catch (const COMRAContentException& error) {
        EXPECT_EQ(error.GetErrorCode(), OmraError::VoxenParameterNotSaved);
        EXPECT_EQ(error.GetMessage(), "The parameter ACQMETH, value = <m> cannot be saved");
    }
}
