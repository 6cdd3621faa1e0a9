/*
 * Checks the record that stores one parameter's attributes and the entry that presents such a
 * record through a type-neutral interface. In the record each optional attribute has a bit in a
 * flags word: the setter works once, and the getter reports an unset attribute without touching
 * the output. The entry forwards most attributes but treats default values and enumerations
 * differently, refusing foreign value types and answering with an empty value when its own type
 * has none. Enumerations can be given as text of the form value:label;value:label, which is parsed
 * on setting and printed back on reading.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <locale>
#include <memory>
#include <string>
#include <vector>

#include "omra/src/omradef/parameter_definition_entry.h"
#include "omra/src/omrageneric/parameter_definition_entry_impl.h"
#include "omra/src/omrageneric/parameter_definition_record.h"

using namespace QORV::OMRA;

namespace {

using IntRecord = ParameterDefinitionRecord<int32_t>;
using DoubleRecord = ParameterDefinitionRecord<double>;
using TextRecord = ParameterDefinitionRecord<std::string>;

// The value type is deduced from the record and the second template argument is fixed, so a test
// needs to name only the record.
template <class T>
std::shared_ptr<const IParameterDefinitionEntry> MakeEntry(const ParameterDefinitionRecord<T>& record) {
    // Many tests pass a temporary record and use the entry afterwards, so the entry must hold its
    // own copy and not a reference.
    return ParameterDefinitionEntryImpl<T, int32_t>::Create(record);
}

TEST(ParameterDefinitionRecord, NewRecordHasNoOptionalAttributeAndLeavesOutputsUntouched) {
    const IntRecord record(7, "Polarity");
    EXPECT_EQ(7, record.GetId());
    EXPECT_EQ("Polarity", record.GetName());
    EXPECT_EQ(0u, record.GetFlags());

    // These start values are recognisable: a getter that wrote a default before reporting NotSet
    // would change "keep", 42 or the one-entry list.
    std::string text = "keep";
    int32_t number = 42;
    IntEnumeration enumeration{{1, "one"}};
    EXPECT_EQ(ParameterAccessNotSet, record.GetDisplayName(text));
    EXPECT_EQ(ParameterAccessNotSet, record.GetGroup(text));
    EXPECT_EQ(ParameterAccessNotSet, record.GetUnit(text));
    EXPECT_EQ(ParameterAccessNotSet, record.GetFormat(text));
    EXPECT_EQ(ParameterAccessNotSet, record.GetDescription(text));
    EXPECT_EQ(ParameterAccessNotSet, record.GetEnumerationText(text));
    EXPECT_EQ(ParameterAccessNotSet, record.GetUsage(number));
    EXPECT_EQ(ParameterAccessNotSet, record.GetDisplayOrder(number));
    EXPECT_EQ(ParameterAccessNotSet, record.GetDefaultValue(number));
    EXPECT_EQ(ParameterAccessNotSet, record.GetEnumeration(enumeration));
    EXPECT_EQ("keep", text);
    EXPECT_EQ(42, number);
    EXPECT_EQ(1u, enumeration.size());
}

TEST(ParameterDefinitionRecord, EachAttributeIsSetOnceAndASecondSetReturnsAlreadySet) {
    struct Attribute {
        const char* name;
        uint32_t flag;
        std::function<ParameterAccessResult(IntRecord&, int)> set;  // the int picks first or second value
        std::function<std::string(const IntRecord&)> get;
    };
    const auto text = [](int i) { return i == 0 ? std::string("first") : std::string("second"); };
    // Turns a pointer to a getter into a reader that returns a string. With getNumber doing the
    // same for integers, all attributes fit one table and can be compared as text.
    const auto getText = [](ParameterAccessResult (IntRecord::*getter)(std::string&) const) {
        return [getter](const IntRecord& r) {
            std::string v;
            EXPECT_EQ(ParameterAccessDone, (r.*getter)(v));
            return v;
        };
    };
    const auto getNumber = [](ParameterAccessResult (IntRecord::*getter)(int32_t&) const) {
        return [getter](const IntRecord& r) {
            // A value no row sets, so a getter that reports success without writing is noticed.
            int32_t v = -99;
            EXPECT_EQ(ParameterAccessDone, (r.*getter)(v));
            return std::to_string(v);
        };
    };
    // Each row pairs a setter with its flag bit, and index 0 and 1 give different values, such as
    // 10 and 11 for the default. The two enumeration rows share bit 0x10 and read back through the
    // text getter: the list {1, "first"} prints as "1:first".
    const std::vector<Attribute> attributes = {
        {"display name", 0x01, [&](IntRecord& r, int i) { return r.SetDisplayName(text(i)); },
         getText(&IntRecord::GetDisplayName)},
        {"group", 0x02, [&](IntRecord& r, int i) { return r.SetGroup(text(i)); },
         getText(&IntRecord::GetGroup)},
        {"unit", 0x04, [&](IntRecord& r, int i) { return r.SetUnit(text(i)); }, getText(&IntRecord::GetUnit)},
        {"format", 0x08, [&](IntRecord& r, int i) { return r.SetFormat(text(i)); },
         getText(&IntRecord::GetFormat)},
        {"enumeration text", 0x10,
         [](IntRecord& r, int i) { return r.SetEnumerationText(i == 0 ? "1:first" : "2:second"); },
         getText(&IntRecord::GetEnumerationText)},
        {"enumeration", 0x10,
         [](IntRecord& r, int i) {
             return r.SetEnumeration(IntEnumeration{{i + 1, i == 0 ? "first" : "second"}});
         },
         getText(&IntRecord::GetEnumerationText)},
        {"default value", 0x20, [](IntRecord& r, int i) { return r.SetDefaultValue(i + 10); },
         getNumber(&IntRecord::GetDefaultValue)},
        {"usage", 0x40, [](IntRecord& r, int i) { return r.SetUsage(i + 20); },
         getNumber(&IntRecord::GetUsage)},
        {"description", 0x80, [&](IntRecord& r, int i) { return r.SetDescription(text(i)); },
         getText(&IntRecord::GetDescription)},
        {"display order", 0x100, [](IntRecord& r, int i) { return r.SetDisplayOrder(i + 30); },
         getNumber(&IntRecord::GetDisplayOrder)},
    };
    for (const Attribute& attribute : attributes) {
        SCOPED_TRACE(attribute.name);
        // A fresh record for each row, so the flags word must equal exactly the one bit of that
        // attribute.
        IntRecord record(1, "p");
        EXPECT_EQ(ParameterAccessDone, attribute.set(record, 0));
        EXPECT_EQ(attribute.flag, record.GetFlags());
        const std::string first = attribute.get(record);
        // The second value is refused as a whole: the flags stay the same and the getter still
        // returns the first value.
        EXPECT_EQ(ParameterAccessAlreadySet, attribute.set(record, 1));
        EXPECT_EQ(attribute.flag, record.GetFlags());
        EXPECT_EQ(first, attribute.get(record));
    }
}

TEST(ParameterDefinitionRecord, FullConstructorGivesFlags0x2FPlusTheEnumerationWhenItParses) {
    // The arguments after the name are display name, group, unit, format, enumeration text and
    // default value. Their bits 0x01, 0x02, 0x04, 0x08 and 0x20 add up to 0x2F, and the parsed
    // enumeration adds 0x10 for 0x3F. The empty unit still counts as given, whereas usage is no
    // constructor argument and stays unset.
    const IntRecord withEnumeration(3, "Mode", "Mode of scan", "Acquisition", "", "%d", "0:off;1:on", 1);
    EXPECT_EQ(0x3Fu, withEnumeration.GetFlags());
    std::string text;
    EXPECT_EQ(ParameterAccessDone, withEnumeration.GetEnumerationText(text));
    EXPECT_EQ("0:off;1:on", text);
    int32_t usage = 0;
    EXPECT_EQ(ParameterAccessNotSet, withEnumeration.GetUsage(usage));

    // An empty text is a given, empty enumeration; an unparsable one leaves the bit clear.
    const DoubleRecord emptyEnumeration(4, "Gain", "", "", "V", "%.2f", "", 2.5);
    EXPECT_EQ(0x3Fu, emptyEnumeration.GetFlags());
    // The item "1:" has no label, so the text is refused and bit 0x10 stays clear. The constructor
    // does not fail, and the other attributes, the default value included, are kept.
    const DoubleRecord badEnumeration(5, "Gain", "", "", "V", "%.2f", "1:", 2.5);
    EXPECT_EQ(0x2Fu, badEnumeration.GetFlags());
    double value = 0.0;
    EXPECT_EQ(ParameterAccessDone, badEnumeration.GetDefaultValue(value));
    EXPECT_EQ(2.5, value);
}

// The expected entries matter only for a text that is accepted; for a refused one the test checks
// that no enumeration is stored.
struct IntEnumerationCase {
    const char* text;
    ParameterAccessResult result;
    IntEnumeration entries;
};

TEST(ParameterDefinitionRecord, ParsesIntegerEnumerationTexts) {
    // Two kinds of error behave differently. An item that does not split into exactly two
    // non-empty parts refuses the whole text, so "1:a;2" stores nothing. A value that is no
    // number, or does not fit 32 bits, drops only its own item, so "x:a;2:b" keeps 2. Empty parts
    // are skipped, which makes "1::a" valid, but ";;" is refused because it holds no item at all.
    // Numbers are read as far as the digits go: "12abc" gives 12, "0x10" gives 0 and "1e3" gives
    // 1.
    const std::vector<IntEnumerationCase> cases = {
        {"", ParameterAccessDone, {}},
        {";;", ParameterAccessWrongType, {}},
        {";", ParameterAccessWrongType, {}},
        {"1:a:b", ParameterAccessWrongType, {}},
        {"1:", ParameterAccessWrongType, {}},
        {"1:a;2", ParameterAccessWrongType, {}},
        {"x:a;2:b", ParameterAccessDone, {{2, "b"}}},
        {"1::a", ParameterAccessDone, {{1, "a"}}},
        {"12abc:x", ParameterAccessDone, {{12, "x"}}},
        {"0x10:hex", ParameterAccessDone, {{0, "hex"}}},
        {"1:a;;2:b;", ParameterAccessDone, {{1, "a"}, {2, "b"}}},
        {" -7:minus seven; +3:three", ParameterAccessDone, {{-7, "minus seven"}, {3, "three"}}},
        {"2147483648:big;2147483647:max;-2147483648:min",
         ParameterAccessDone,
         {{2147483647, "max"}, {std::numeric_limits<int32_t>::min(), "min"}}},
        {"x:a", ParameterAccessDone, {}},
        {"+-5:a;- 5:b;1e3:k;\t\n+8:t", ParameterAccessDone, {{1, "k"}, {8, "t"}}},
    };
    for (const IntEnumerationCase& c : cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\"");
        IntRecord record(1, "p");
        EXPECT_EQ(c.result, record.SetEnumerationText(c.text));
        // Holds an entry that no case expects, so an accepted text with no usable items must also
        // clear the list.
        IntEnumeration entries{{99, "untouched"}};
        if (c.result == ParameterAccessDone) {
            EXPECT_EQ(0x10u, record.GetFlags());
            EXPECT_EQ(ParameterAccessDone, record.GetEnumeration(entries));
            EXPECT_EQ(c.entries, entries);
        } else {
            EXPECT_EQ(0u, record.GetFlags());
            EXPECT_EQ(ParameterAccessNotSet, record.GetEnumeration(entries));
            // The enumeration stays open for a valid text.
            EXPECT_EQ(ParameterAccessDone, record.SetEnumerationText("5:five"));
        }
    }
}

// Given and non-empty are separate states. The list getter succeeds and clears its output, while
// the text getter reports NotSet because there is nothing to print. NotSet from the text getter is
// therefore no proof that the enumeration was never given.
TEST(ParameterDefinitionRecord, EmptyEnumerationIsGivenButHasNoText) {
    IntRecord record(1, "p");
    EXPECT_EQ(ParameterAccessDone, record.SetEnumerationText(""));
    IntEnumeration entries{{1, "x"}};
    EXPECT_EQ(ParameterAccessDone, record.GetEnumeration(entries));
    EXPECT_TRUE(entries.empty());
    std::string text = "keep";
    EXPECT_EQ(ParameterAccessNotSet, record.GetEnumerationText(text));
    EXPECT_EQ("keep", text);
}

// A decimal comma in the global locale must not reach the enumeration texts.
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The byte with value 3, not the digit character, means groups of three digits. A stream using
    // this locale would print 1234567 as 1.234.567.
    std::string do_grouping() const override { return "\3"; }
};

// Replaces the global locale for the life of the object. Restoring in the destructor matters
// because a failed ASSERT returns from the test early, and the changed locale would otherwise leak
// into later tests.
class GlobalLocaleGuard {
public:
    // std::locale::global returns the locale it replaces, so one call both installs the new one
    // and saves the old.
    explicit GlobalLocaleGuard(const std::locale& locale) : m_previous(std::locale::global(locale)) {}
    ~GlobalLocaleGuard() { std::locale::global(m_previous); }

private:
    std::locale m_previous;
};

TEST(ParameterDefinitionRecord, DoubleEnumerationTextsPrintBackInTheCLocale) {
    // Installed before any record is made, so streams created during parsing or printing start
    // from the comma locale. The locale object owns the facet and deletes it, so the new here
    // needs no delete.
    const GlobalLocaleGuard guard(std::locale(std::locale::classic(), new CommaDecimal));
    struct Case {
        const char* text;
        const char* printed;
    };
    // Printing uses six significant digits, so 1234567 comes back as 1.23457e+06 and 0.1234567 as
    // 0.123457. Reading stops at the first character that does not fit: "0x1p3" gives 0 and "1e5e"
    // gives 100000. An exponent without digits, as in "1e", drops the item. A value too small for
    // a double becomes zero and keeps its sign, hence "-0".
    const std::vector<Case> cases = {
        {"0.5:half;1e-07:tiny", "0.5:half;1e-07:tiny"},
        {"1234567:big;-2.5:neg", "1.23457e+06:big;-2.5:neg"},
        {"0.1234567:six digits;1e300:huge", "0.123457:six digits;1e+300:huge"},
        {"3.:three;.25:quarter;1e:bad", "3:three;0.25:quarter"},
        // No NaN or infinity and nothing beyond the largest double; below the smallest is zero.
        {"nan:n;inf:i;1e400:over;-1e-400:under;+-1:x;+5:plus", "-0:under;5:plus"},
        {"0x1p3:hex;1e5e:twice", "0:hex;100000:twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DoubleRecord record(2, "d");
        ASSERT_EQ(ParameterAccessDone, record.SetEnumerationText(c.text));
        std::string text;
        ASSERT_EQ(ParameterAccessDone, record.GetEnumerationText(text));
        EXPECT_EQ(c.printed, text);
    }
    DoubleRecord record(2, "d");
    ASSERT_EQ(ParameterAccessDone, record.SetEnumerationText("0.5:half;1e-07:tiny"));
    // The text check above would hide small parsing errors behind the rounding to six digits, so
    // the stored doubles are also compared exactly.
    DoubleEnumeration entries;
    ASSERT_EQ(ParameterAccessDone, record.GetEnumeration(entries));
    EXPECT_EQ((DoubleEnumeration{{0.5, "half"}, {1e-07, "tiny"}}), entries);
}

TEST(ParameterDefinitionRecord, TextEnumerationValuesAreSingleWords) {
    TextRecord record(3, "t");
    // The value is the first word before the colon, so " a b" becomes "a". A blank value has no
    // word and drops only its item, as an unreadable number does in the numeric records.
    ASSERT_EQ(ParameterAccessDone, record.SetEnumerationText(" a b:first;   :blank;c:third"));
    TextEnumeration entries;
    ASSERT_EQ(ParameterAccessDone, record.GetEnumeration(entries));
    EXPECT_EQ((TextEnumeration{{"a", "first"}, {"c", "third"}}), entries);
    std::string text;
    ASSERT_EQ(ParameterAccessDone, record.GetEnumerationText(text));
    EXPECT_EQ("a:first;c:third", text);
}

// The scalar types report 1, 2 and 3, and each vector type reports sixteen times the number of its
// element type: 16, 32 and 48.
TEST(ParameterDefinitionEntry, ReportsTheValueTypeOfEachEntryClass) {
    EXPECT_EQ(1, MakeEntry(ParameterDefinitionRecord<int32_t>(1, "a"))->GetValueType());
    EXPECT_EQ(2, MakeEntry(ParameterDefinitionRecord<double>(1, "a"))->GetValueType());
    EXPECT_EQ(3, MakeEntry(ParameterDefinitionRecord<std::string>(1, "a"))->GetValueType());
    EXPECT_EQ(16, MakeEntry(ParameterDefinitionRecord<std::vector<int32_t>>(1, "a"))->GetValueType());
    EXPECT_EQ(32, MakeEntry(ParameterDefinitionRecord<std::vector<double>>(1, "a"))->GetValueType());
    EXPECT_EQ(48, MakeEntry(ParameterDefinitionRecord<std::vector<std::string>>(1, "a"))->GetValueType());
}

TEST(ParameterDefinitionEntry, ForwardsTheRecordsAttributes) {
    IntRecord record(11, "Detector", "Detector voltage", "Source", "V", "%d", "1:low;2:high", 1);
    // Usage and description are not constructor arguments, so they are set here, before the entry
    // is made from the record.
    ASSERT_EQ(ParameterAccessDone, record.SetUsage(4));
    ASSERT_EQ(ParameterAccessDone, record.SetDescription("voltage of the detector"));
    const auto entry = MakeEntry(record);
    EXPECT_EQ(11, entry->GetId());
    EXPECT_EQ("Detector", entry->GetName());
    std::string text;
    int32_t number = -1;
    EXPECT_EQ(ParameterAccessDone, entry->GetDisplayName(text));
    EXPECT_EQ("Detector voltage", text);
    EXPECT_EQ(ParameterAccessDone, entry->GetGroup(text));
    EXPECT_EQ("Source", text);
    EXPECT_EQ(ParameterAccessDone, entry->GetUnit(text));
    EXPECT_EQ("V", text);
    EXPECT_EQ(ParameterAccessDone, entry->GetFormat(text));
    EXPECT_EQ("%d", text);
    EXPECT_EQ(ParameterAccessDone, entry->GetEnumerationText(text));
    EXPECT_EQ("1:low;2:high", text);
    EXPECT_EQ(ParameterAccessDone, entry->GetDescription(text));
    EXPECT_EQ("voltage of the detector", text);
    EXPECT_EQ(ParameterAccessDone, entry->GetUsage(number));
    EXPECT_EQ(4, number);
    // The variable still holds the usage 4 from the call before, which shows that an unset
    // attribute leaves the output alone through the entry too.
    EXPECT_EQ(ParameterAccessNotSet, entry->GetDisplayOrder(number));
    EXPECT_EQ(4, number);
}

TEST(ParameterDefinitionEntry, OnlyTheOwnValueTypeGivesTheDefaultValue) {
    const auto unset = MakeEntry(IntRecord(1, "i"));
    double asDouble = 7.5;
    int32_t asInt = 99;
    std::string asText = "keep";
    std::vector<int32_t> asInts{1};
    std::vector<double> asDoubles{1.0};
    std::vector<std::string> asTexts{"keep"};
    // A foreign type is refused before anything is written, and there is no conversion even from
    // int to double.
    EXPECT_EQ(ParameterAccessWrongType, unset->GetDefaultValue(asDouble));
    EXPECT_EQ(ParameterAccessWrongType, unset->GetDefaultValue(asText));
    EXPECT_EQ(ParameterAccessWrongType, unset->GetDefaultValue(asInts));
    EXPECT_EQ(ParameterAccessWrongType, unset->GetDefaultValue(asDoubles));
    EXPECT_EQ(ParameterAccessWrongType, unset->GetDefaultValue(asTexts));
    EXPECT_EQ(7.5, asDouble);
    EXPECT_EQ("keep", asText);
    // Here the entry differs from the record: with no default set, the record reports NotSet, but
    // the entry reports success and overwrites 99 with 0.
    EXPECT_EQ(ParameterAccessDone, unset->GetDefaultValue(asInt));
    EXPECT_EQ(0, asInt);

    ParameterDefinitionRecord<std::vector<double>> vectorRecord(2, "v");
    ASSERT_EQ(ParameterAccessDone, vectorRecord.SetDefaultValue({1.5, -2.0}));
    const auto vectorEntry = MakeEntry(vectorRecord);
    // A vector entry does not serve its element type either; a list of doubles has to be asked for
    // as a list.
    EXPECT_EQ(ParameterAccessWrongType, vectorEntry->GetDefaultValue(asDouble));
    EXPECT_EQ(ParameterAccessDone, vectorEntry->GetDefaultValue(asDoubles));
    EXPECT_EQ((std::vector<double>{1.5, -2.0}), asDoubles);

    const auto textEntry = MakeEntry(ParameterDefinitionRecord<std::vector<std::string>>(3, "t"));
    // The vector form of the same rule: the unset default replaces the old content with an empty
    // list.
    EXPECT_EQ(ParameterAccessDone, textEntry->GetDefaultValue(asTexts));
    EXPECT_TRUE(asTexts.empty());
}

TEST(ParameterDefinitionEntry, EnumerationListsServeNumericEntriesOnly) {
    ParameterDefinitionRecord<std::vector<int32_t>> intRecord(1, "i");
    // The element type decides which list is served, so an entry for a vector of integers answers
    // the integer enumeration.
    ASSERT_EQ(ParameterAccessDone, intRecord.SetEnumeration({{1, "one"}}));
    const auto intEntry = MakeEntry(intRecord);
    IntEnumeration ints;
    DoubleEnumeration doubles{{9.0, "keep"}};
    EXPECT_EQ(ParameterAccessDone, intEntry->GetEnumeration(ints));
    EXPECT_EQ((IntEnumeration{{1, "one"}}), ints);
    EXPECT_EQ(ParameterAccessWrongType, intEntry->GetEnumeration(doubles));
    EXPECT_EQ(1u, doubles.size());

    // No enumeration given: the serving operation gives an empty list.
    const auto doubleEntry = MakeEntry(DoubleRecord(2, "d"));
    // The list still holds the 9.0 entry left by the refused call above, so success has to clear
    // it.
    EXPECT_EQ(ParameterAccessDone, doubleEntry->GetEnumeration(doubles));
    EXPECT_TRUE(doubles.empty());
    EXPECT_EQ(ParameterAccessWrongType, doubleEntry->GetEnumeration(ints));

    TextRecord textRecord(3, "t");
    ASSERT_EQ(ParameterAccessDone, textRecord.SetEnumerationText("a:first"));
    const auto textEntry = MakeEntry(textRecord);
    // A text entry refuses both numeric lists, even though an enumeration is set; its values are
    // reached through the enumeration text.
    EXPECT_EQ(ParameterAccessWrongType, textEntry->GetEnumeration(ints));
    EXPECT_EQ(ParameterAccessWrongType, textEntry->GetEnumeration(doubles));
    std::string text;
    EXPECT_EQ(ParameterAccessDone, textEntry->GetEnumerationText(text));
    EXPECT_EQ("a:first", text);
}

TEST(ParameterDefinitionEntry, IsEqualComparesEverythingButTheUsageValue) {
    // Builds records that agree in everything except the usage value, so the comparisons below
    // differ in one known point.
    const auto make = [](int32_t usage) {
        IntRecord r(5, "Scan", "Scan mode", "Acq", "", "%d", "0:ms;2:msms", 0);
        EXPECT_EQ(ParameterAccessDone, r.SetUsage(usage));
        return r;
    };
    const auto a = MakeEntry(make(1));
    // Usages 1 and 2 still count as equal because both records have the usage bit set and only the
    // value differs.
    EXPECT_TRUE(a->IsEqual(*MakeEntry(make(2))));
    EXPECT_TRUE(a->IsEqual(*a));

    // Whether a usage is given counts (the flags word).
    EXPECT_FALSE(
        a->IsEqual(*MakeEntry(IntRecord(5, "Scan", "Scan mode", "Acq", "", "%d", "0:ms;2:msms", 0))));

    IntRecord otherLabel(5, "Scan", "Scan mode", "Acq", "", "%d", "0:ms;2:ms2", 0);
    // Usage is set so that the flags match and the label "ms2" against "msms" is the only
    // difference left.
    otherLabel.SetUsage(1);
    EXPECT_FALSE(a->IsEqual(*MakeEntry(otherLabel)));
    IntRecord otherOrder = make(1);
    // Even a display order of 0 counts, because setting it adds bit 0x100 to the flags.
    otherOrder.SetDisplayOrder(0);
    EXPECT_FALSE(a->IsEqual(*MakeEntry(otherOrder)));

    // Same identifier and name, other value type.
    EXPECT_FALSE(MakeEntry(IntRecord(5, "Scan"))->IsEqual(*MakeEntry(DoubleRecord(5, "Scan"))));
    EXPECT_TRUE(MakeEntry(IntRecord(5, "Scan"))->IsEqual(*MakeEntry(IntRecord(5, "Scan"))));

    // Doubles compare exactly: a NaN default never equals itself.
    DoubleRecord nanRecord(6, "n");
    nanRecord.SetDefaultValue(std::nan(""));
    const auto nanEntry = MakeEntry(nanRecord);
    // This also rules out a shortcut that returns true when both sides are the same object.
    EXPECT_FALSE(nanEntry->IsEqual(*nanEntry));
}

}  // namespace
