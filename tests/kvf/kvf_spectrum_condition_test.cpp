#include "backends/kvf/container/kvf_spectrum_condition.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "backends/kvf/container/kvf_record_format.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"
#include "tests/kvf/kvf_meta_info_bytes.h"
#include "tests/kvf/kvf_table_bytes.h"
#include "tests/kvf/kvf_test_errors.h"
#include "tests/support/content_errors.h"
#include "tests/support/truncated_prefix.h"

namespace {

using namespace QORV::OMRA;
using namespace QORV::OMRA::KVF;
using lumivane::test::ByteBuilder;
using lumivane::test::CalibrationRecord;
using lumivane::test::ForEachTruncatedPrefix;
using lumivane::test::kNoOffset;
using lumivane::test::PrecursorRecord;
using lumivane::test::SpectrumConditionRecord;
using lumivane::test::SpectrumHead;
using lumivane::test::Thrown;
using lumivane::test::ThrowsContentError;
using lumivane::test::VarTabBytes;

std::unique_ptr<CSpectrumConditionImpl> Loaded(const std::vector<uint8_t>& record,
                                               int32_t timeStampBase = 1) {
    auto condition = std::make_unique<CSpectrumConditionImpl>(nullptr, timeStampBase);
    condition->Load(record);
    return condition;
}

std::vector<float> Precursors(const CSpectrumConditionImpl& condition) {
    std::vector<float> values{-9.0f};
    condition.GetPrecursorValues(values);
    return values;
}

TEST(KvfSpectrumConditionTest, FreshConditionReportsUnsetValues) {
    CSpectrumConditionImpl condition;
    EXPECT_EQ(condition.GetPolarity(), 255);
    EXPECT_EQ(condition.GetAcquisitionMode(), 255);
    EXPECT_EQ(condition.GetScanMode(), 255);
    EXPECT_EQ(condition.GetConditionValue(), -1.0f);
    EXPECT_EQ(condition.GetMSLevel(), 0);
    EXPECT_TRUE(Precursors(condition).empty());
    EXPECT_FALSE(condition.QueryCondition());
    std::vector<double> indexed{1.0};
    EXPECT_FALSE(condition.GetIndexedValues(0, indexed));
    EXPECT_EQ(indexed, std::vector<double>{1.0});
    EXPECT_EQ(condition.GetIdentifier(), 0xBFA02002u);
}

TEST(KvfSpectrumConditionTest, ReadsHeaderFieldsAndTimeStamp) {
    SpectrumHead head;
    head.segmentNumber = 2;
    head.spectrumNumber = 7;
    head.writerValue = 99;
    head.timeStamp = 5;
    head.polarity = 1;
    head.acquisitionMode = 0;
    head.scanMode = 4;
    head.conditionValue = 0.25f;
    const auto condition = Loaded(SpectrumConditionRecord(head, {}), 100);
    EXPECT_EQ(condition->GetSegmentNumber(), 2u);
    EXPECT_EQ(condition->GetSpectrumNumber(), 7u);
    EXPECT_EQ(condition->GetWriterValue(), 99u);
    EXPECT_EQ(condition->GetTimeStamp(), 5u);
    EXPECT_EQ(condition->GetTimeStampInMicroseconds(), 500u);
    EXPECT_EQ(condition->GetPolarity(), 1);
    EXPECT_EQ(condition->GetAcquisitionMode(), 0);
    EXPECT_EQ(condition->GetScanMode(), 4);
    EXPECT_EQ(condition->GetConditionValue(), 0.25f);
}

// The base is sign-extended and the product wraps in unsigned 64-bit arithmetic; the extreme
// products are checked under UBSan by `make test-asan`.
TEST(KvfSpectrumConditionTest, TimeStampProductWraps) {
    struct Case {
        int32_t base;
        uint64_t ticks;
        uint64_t microseconds;
    };
    const std::vector<Case> cases = {
        {-1, 2, ~uint64_t{0} - 1},
        {std::numeric_limits<int32_t>::min(), ~uint64_t{0}, uint64_t{1} << 31},
        {std::numeric_limits<int32_t>::max(), ~uint64_t{0}, -uint64_t{0x7FFFFFFF}},
    };
    for (const auto& c : cases) {
        SpectrumHead head;
        head.timeStamp = c.ticks;
        EXPECT_EQ(Loaded(SpectrumConditionRecord(head, {}), c.base)->GetTimeStampInMicroseconds(),
                  c.microseconds)
            << c.base;
    }
}

TEST(KvfSpectrumConditionTest, MSLevelCountsThePrecursorValues) {
    struct Case {
        const char* name;
        std::vector<std::vector<uint8_t>> subRecords;
        int32_t level;
        std::vector<float> precursors;
    };
    const std::vector<Case> cases = {
        {"no list", {}, 0, {}},
        {"two values", {PrecursorRecord(16, 2, {500.5f, 250.25f})}, 3, {500.5f, 250.25f}},
        {"offset 0", {PrecursorRecord(0, 2, {500.5f, 250.25f})}, 1, {}},
        {"count 0", {PrecursorRecord(16, 0, {500.5f})}, 1, {}},
        {"values behind a gap",
         {ByteBuilder().U32(24).U32(0xBFA00005).U32(20).U8(1).Fill(3).Fill(4).F32(7.0f).Take()},
         2,
         {7.0f}},
    };
    for (const auto& c : cases) {
        const auto condition = Loaded(SpectrumConditionRecord(SpectrumHead{}, c.subRecords));
        EXPECT_EQ(condition->GetMSLevel(), c.level) << c.name;
        EXPECT_EQ(Precursors(*condition), c.precursors) << c.name;
    }
}

TEST(KvfSpectrumConditionTest, DamagedRecordsFailWithTheirCode) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t code;
        uint64_t offset;  // where the failing read starts; kNoOffset for a wrong tag
    };
    // The region starts behind the 40-byte header, so its first sub-record lies at 40.
    constexpr uint64_t kFirst = 40;
    const auto good = SpectrumConditionRecord(
        SpectrumHead{}, {PrecursorRecord(16, 1, {1.0f}), CalibrationRecord({1, 2, 3, 4}),
                         VarTabBytes(RT_TYPED_VAR_TAB_INT).Int(1, 0, {5}).Take()});
    auto belowHeader = good;
    belowHeader[0] = 39;
    belowHeader[1] = 0;
    auto regionPastSize = good;
    regionPastSize[9] = 0x10;  // region offset 40 + 0x1000
    auto wrongTag = good;
    wrongTag[6] = 0xA1;
    const std::vector<Case> cases = {
        {"size below the header", belowHeader, OmraError::ReadingIncomplete, 0},
        {"region offset past the size", regionPastSize, OmraError::ReadingIncomplete, 0x1028},
        // Neither the count nor the value offset agrees with the list's size.
        {"values past the list, its count and offset both off",
         SpectrumConditionRecord(SpectrumHead{}, {PrecursorRecord(20, 2, {1.0f})}),
         OmraError::ReadingIncomplete, kFirst + 20},
        {"value offset near 4 GiB, its count off",
         SpectrumConditionRecord(SpectrumHead{}, {PrecursorRecord(0xFFFFFFFCu, 3, {1.0f, 2.0f})}),
         OmraError::ReadingIncomplete, kFirst + 0xFFFFFFFCu},
        {"list below its header",
         SpectrumConditionRecord(SpectrumHead{}, {ByteBuilder().U32(12).U32(0xBFA00005).U32(0).Take()}),
         OmraError::ReadingIncomplete, kFirst},
        {"calibration below its header",
         SpectrumConditionRecord(SpectrumHead{}, {ByteBuilder().U32(8).U32(0xBFA00006).Take()}),
         OmraError::ReadingIncomplete, kFirst},
        {"wrong tag", wrongTag, OmraError::WrongResourceType, kNoOffset},
    };
    for (const auto& c : cases) {
        EXPECT_THAT([&] { Loaded(c.bytes); }, ThrowsContentError(c.code, c.offset)) << c.name;
    }
    // A count or a value offset that leads the values past the list, where the list's size and
    // the other one agree: the values the size holds behind the header are read, and told.
    const struct {
        const char* name;
        std::vector<uint8_t> list;
        std::vector<float> read;
        const char* told;
    } bySize[] = {
        {"count past the list",
         PrecursorRecord(16, 2, {1.0f}),
         {1.0f},
         "its count 2 contradicts its value offset 0x10 and its size 0x14, which hold 1 value; it is read"},
        {"value offset near 4 GiB",
         PrecursorRecord(0xFFFFFFFCu, 2, {1.0f, 2.0f}),
         {1.0f, 2.0f},
         "its value offset 0xfffffffc contradicts its count 2 and its size 0x18, which put its 2 values "
         "right "
         "behind its header; they are read"},
    };
    for (const auto& c : bySize) {
        SCOPED_TRACE(c.name);
        const auto condition = Loaded(SpectrumConditionRecord(SpectrumHead{}, {c.list}));
        EXPECT_EQ(Precursors(*condition), c.read);
        ASSERT_EQ(condition->GetDamage().size(), 1u);
        EXPECT_EQ(condition->GetDamage().front().text, c.told);
    }
    // A cut record fails on its header or its declared size, both read at 0.
    ForEachTruncatedPrefix(good, [](const std::vector<uint8_t>& prefix) {
        EXPECT_THAT([&] { Loaded(prefix); }, ThrowsContentError(OmraError::ReadingIncomplete, 0))
            << prefix.size();
    });
}

TEST(KvfSpectrumConditionTest, ParameterQueriesPreferPresentLegacyTables) {
    const auto definitions = std::make_shared<const DefinitionTypes>(DefinitionTypes{{1, 5}, {2, 10}});
    CSpectrumConditionImpl condition(definitions, 1);
    condition.Load(SpectrumConditionRecord(
        SpectrumHead{},
        {VarTabBytes(RT_VAR_TAB_VALUES).LegacyInt(1, 4).Take(), VarTabBytes(RT_VAR_TAB_STRINGS).Take(),
         VarTabBytes(RT_TYPED_VAR_TAB_INT).Int(3, 0, {30}).Int(4, 1, {1, 2}).Take(),
         VarTabBytes(RT_TYPED_VAR_TAB_STRING).Strings(5, 0, {"typed"}).Take()}));
    IntValues ints;
    condition.GetParameterValues(ints);
    EXPECT_EQ(ints, (IntValues{{1, 4}}));
    StringValues strings{{9, "x"}};
    condition.GetParameterValues(strings);
    EXPECT_TRUE(strings.empty());  // the empty legacy string table wins
    IntVectorValues vectors;
    condition.GetParameterValues(vectors);
    EXPECT_EQ(vectors, (IntVectorValues{{4, {1, 2}}}));
    DoubleVectorValues absent{{9, {1.0}}};
    condition.GetParameterValues(absent);
    EXPECT_EQ(absent, (DoubleVectorValues{{9, {1.0}}}));  // no such table: untouched
}

// Entries whose lengths leave room behind their values are read as their tables' own types,
// with nothing told; the same bytes could also be read as a table of another type (a one-value
// integer entry padded to 16 bytes is a double entry's size).
TEST(KvfSpectrumConditionTest, EntriesWithRoomToSpareAreReadAsTheirOwnTypes) {
    const auto definitions = std::make_shared<const DefinitionTypes>();
    CSpectrumConditionImpl condition(definitions, 1);
    condition.Load(SpectrumConditionRecord(
        SpectrumHead{},
        {VarTabBytes(RT_VAR_TAB_STRINGS).LegacyString(1, "legacy").Spare(5, 0xCD).Take(),
         VarTabBytes(RT_TYPED_VAR_TAB_INT).Int(2, 0, {1750}).Spare(4).Int(3, 1, {1, 2}).Spare(8, 0xCD).Take(),
         VarTabBytes(RT_TYPED_VAR_TAB_STRING)
             .Strings(4, 0, {"abc"})
             .Spare(4)
             .Strings(5, 1, {"", "x"})
             .Spare(1)
             .Take()}));
    EXPECT_TRUE(condition.GetDamage().empty()) << condition.GetDamage().front().text;
    StringValues legacy;
    condition.GetParameterValues(legacy);
    EXPECT_EQ(legacy, (StringValues{{1, "legacy"}}));
    IntValues ints;
    condition.GetParameterValues(ints);
    EXPECT_EQ(ints, (IntValues{{2, 1750}}));
    IntVectorValues intVectors;
    condition.GetParameterValues(intVectors);
    EXPECT_EQ(intVectors, (IntVectorValues{{3, {1, 2}}}));
    DoubleValues doubles{{9, 9.0}};
    condition.GetParameterValues(doubles);
    EXPECT_EQ(doubles, (DoubleValues{{9, 9.0}}));  // no double table: untouched
    StringVectorValues texts;
    condition.GetParameterValues(texts);
    EXPECT_EQ(texts, (StringVectorValues{{5, {"", "x"}}}));
    const auto typedTexts = condition.GetStringTable();
    ASSERT_TRUE(typedTexts);
    EXPECT_EQ(typedTexts->entries.at(0).values, std::vector<std::string>{"abc"});

    CSpectrumConditionImpl doubleCondition(definitions, 1);
    doubleCondition.Load(SpectrumConditionRecord(
        SpectrumHead{}, {VarTabBytes(RT_TYPED_VAR_TAB_DOUBLE).Double(6, 0, {35.9}).Spare(8, 0xCD).Take()}));
    EXPECT_TRUE(doubleCondition.GetDamage().empty());
    DoubleValues energies;
    doubleCondition.GetParameterValues(energies);
    EXPECT_EQ(energies, (DoubleValues{{6, 35.9}}));

    // A second record of a kind read once that fits it only with room to spare is passed over as
    // the exact-fitting one is, unless it is exactly a kind still open and the definitions of its
    // ids give that kind's values: a double table whose type word names a legacy string table
    // beside one is read as the double table and told.
    const auto legacyStrings = VarTabBytes(RT_VAR_TAB_STRINGS).LegacyString(1, "a").Take();
    auto damaged = VarTabBytes(RT_TYPED_VAR_TAB_DOUBLE).Double(6, 0, {35.9}).Double(7, 1, {1.5}).Take();
    damaged[4] = RT_VAR_TAB_STRINGS;
    CSpectrumConditionImpl undefined(definitions, 1);
    undefined.Load(SpectrumConditionRecord(SpectrumHead{}, {legacyStrings, damaged}));
    EXPECT_TRUE(undefined.GetDamage().empty()) << undefined.GetDamage().front().text;
    energies = {{1, 1.0}};
    undefined.GetParameterValues(energies);
    EXPECT_EQ(energies, (DoubleValues{{1, 1.0}}));  // nothing but its type word: a legacy string table
    const auto doublesDefined = std::make_shared<const DefinitionTypes>(DefinitionTypes{{6, 10}, {7, 10}});
    CSpectrumConditionImpl duplicate(doublesDefined, 1);
    duplicate.Load(SpectrumConditionRecord(SpectrumHead{}, {legacyStrings, damaged}));
    ASSERT_EQ(duplicate.GetDamage().size(), 1u);
    EXPECT_NE(duplicate.GetDamage()[0].text.find("it is read as one"), std::string::npos);
    energies.clear();
    duplicate.GetParameterValues(energies);
    EXPECT_EQ(energies, (DoubleValues{{6, 35.9}}));
    // The same with a double table behind it: that one would be the second double table.
    CSpectrumConditionImpl ahead(doublesDefined, 1);
    ahead.Load(SpectrumConditionRecord(
        SpectrumHead{}, {legacyStrings, damaged,
                         VarTabBytes(RT_TYPED_VAR_TAB_DOUBLE).Double(6, 0, {99.5}).Spare(3, 0xCD).Take()}));
    ASSERT_EQ(ahead.GetDamage().size(), 1u);
    energies.clear();
    ahead.GetParameterValues(energies);
    EXPECT_EQ(energies, (DoubleValues{{6, 35.9}}));
    // A double table whose entry count is damaged, left out ahead of a second double table:
    // neither is read.
    auto counted = VarTabBytes(RT_TYPED_VAR_TAB_DOUBLE).Double(6, 0, {35.9}).Take();
    counted[12] ^= 0x04;
    CSpectrumConditionImpl second(definitions, 1);
    second.Load(SpectrumConditionRecord(
        SpectrumHead{}, {counted, VarTabBytes(RT_TYPED_VAR_TAB_DOUBLE).Double(6, 0, {99.5}).Take()}));
    ASSERT_EQ(second.GetDamage().size(), 1u);
    EXPECT_NE(second.GetDamage()[0].text.find("which may be its kind's second"), std::string::npos)
        << second.GetDamage()[0].text;
    energies = {{1, 1.0}};
    second.GetParameterValues(energies);
    EXPECT_EQ(energies, (DoubleValues{{1, 1.0}}));  // no double table read
    // A second integer table whose one entry has a double entry's length, ahead of the double
    // table: its type word and its id's definition agree, so it is the integer table's second,
    // not read, and the double table behind it is the first double table.
    const auto intDefined = std::make_shared<const DefinitionTypes>(DefinitionTypes{{6, 10}, {103, 5}});
    CSpectrumConditionImpl secondInts(intDefined, 1);
    secondInts.Load(SpectrumConditionRecord(
        SpectrumHead{}, {VarTabBytes(RT_TYPED_VAR_TAB_INT).Int(2, 0, {1750}).Take(),
                         VarTabBytes(RT_TYPED_VAR_TAB_INT).Int(103, 0, {1234}).Spare(4).Take(),
                         VarTabBytes(RT_TYPED_VAR_TAB_DOUBLE).Double(6, 0, {25.0}).Take()}));
    EXPECT_TRUE(secondInts.GetDamage().empty()) << secondInts.GetDamage().front().text;
    energies.clear();
    secondInts.GetParameterValues(energies);
    EXPECT_EQ(energies, (DoubleValues{{6, 25.0}}));
    ints.clear();
    secondInts.GetParameterValues(ints);
    EXPECT_EQ(ints, (IntValues{{2, 1750}}));
    CSpectrumConditionImpl spare(definitions, 1);
    spare.Load(SpectrumConditionRecord(
        SpectrumHead{},
        {legacyStrings, VarTabBytes(RT_VAR_TAB_STRINGS).LegacyString(1, "b").Spare(5, 0xCD).Take()}));
    EXPECT_TRUE(spare.GetDamage().empty()) << spare.GetDamage().front().text;
}

// One bit of an integer table's type word makes it a legacy value table, whose layout it does not
// fit at all: it is an integer table, as its layout and the definition of its parameter are. The
// first integer table is read as one (the table behind it is then the second); the second is
// passed over as a second, and no legacy value table hides the double table's values.
TEST(KvfSpectrumConditionTest, ATypeWordWhoseKindTheTableDoesNotFitIsTheKindItsDefinitionsGive) {
    const auto definitions =
        std::make_shared<const DefinitionTypes>(DefinitionTypes{{6, 10}, {8, 5}, {103, 5}});
    const auto doubles = VarTabBytes(RT_TYPED_VAR_TAB_DOUBLE).Double(6, 0, {25.0}).Take();
    for (const std::size_t damaged : {0u, 1u}) {
        SCOPED_TRACE(damaged);
        std::vector<std::vector<uint8_t>> tables = {
            VarTabBytes(RT_TYPED_VAR_TAB_INT).Int(8, 0, {1750}).Take(),
            VarTabBytes(RT_TYPED_VAR_TAB_INT).Int(103, 0, {1234}).Spare(4).Take(), doubles};
        tables[damaged][4] = RT_VAR_TAB_VALUES;
        CSpectrumConditionImpl condition(definitions, 1);
        condition.Load(SpectrumConditionRecord(SpectrumHead{}, tables));
        ASSERT_EQ(condition.GetDamage().size(), 1u);
        EXPECT_NE(condition.GetDamage()[0].text.find(
                      damaged == 0 ? "it is read as one" : "it is that kind's second, which is not read"),
                  std::string::npos)
            << condition.GetDamage()[0].text;
        IntValues ints;
        condition.GetParameterValues(ints);
        EXPECT_EQ(ints, (IntValues{{8, 1750}}));
        DoubleValues energies;
        condition.GetParameterValues(energies);
        EXPECT_EQ(energies, (DoubleValues{{6, 25.0}}));
    }
}

TEST(KvfSpectrumConditionTest, MissingCalibrationIsAnInvalidCalibration) {
    const auto condition = Loaded(SpectrumConditionRecord(SpectrumHead{}, {}));
    const auto e = Thrown<COMRACalibrationException>([&] { condition->GetCalibrationTransformator(); });
    EXPECT_EQ(e.GetErrorCode(), OmraError::InvalidCalibration);
    EXPECT_STREQ(e.what(), "invalid calibration");
    EXPECT_EQ(e.GetSourceFile(), "kvflib/spectrumconditionimpl");
    EXPECT_EQ(e.GetSourceLine(), 285);
    EXPECT_EQ(e.GetCalibrationType(), 5);
}

TEST(KvfSpectrumConditionTest, WriteSideAndClear) {
    CSpectrumConditionImpl condition(nullptr, 10);
    condition.SetTimeStamp(3);
    condition.SetTimeStampInMicroseconds(12345);  // stored in ticks only
    condition.SetPolarity(0);
    condition.SetAcquisitionMode(1);
    condition.SetScanMode(2);
    condition.SetConditionValue(1.5f);
    condition.SetPrecursorValues({400.0f, 200.0f});
    condition.SetSegmentIndex(0);
    condition.SetSpectrumIndex(4);
    condition.AddParameterValues(StringValues{{1, "a"}});
    condition.AddParameterValues(DoubleVectorValues{{2, {0.5}}});
    EXPECT_FALSE(condition.SetQueryCondition(true));
    EXPECT_FALSE(condition.SetIndexedValues(0, std::vector<int32_t>{1}));
    EXPECT_EQ(condition.GetTimeStampInMicroseconds(), 30u);
    EXPECT_EQ(condition.GetPolarity(), 0);
    EXPECT_EQ(condition.GetAcquisitionMode(), 1);
    EXPECT_EQ(condition.GetScanMode(), 2);
    EXPECT_EQ(condition.GetConditionValue(), 1.5f);
    EXPECT_EQ(condition.GetMSLevel(), 3);
    EXPECT_EQ(condition.GetSegmentNumber(), 1u);
    EXPECT_EQ(condition.GetSpectrumNumber(), 5u);
    StringValues strings;
    condition.GetParameterValues(strings);
    EXPECT_EQ(strings, (StringValues{{1, "a"}}));

    // Clear: a new header; the tables and the precursor list stay, empty.
    condition.Clear();
    EXPECT_EQ(condition.GetPolarity(), 255);
    EXPECT_EQ(condition.GetConditionValue(), -1.0f);
    EXPECT_EQ(condition.GetTimeStampInMicroseconds(), 0u);
    EXPECT_EQ(condition.GetSpectrumNumber(), 0u);
    ASSERT_TRUE(condition.GetMSMSParameterBlock());
    EXPECT_EQ(condition.GetMSLevel(), 1);
    ASSERT_TRUE(condition.GetLegacyStringTable());
    condition.GetParameterValues(strings);
    EXPECT_TRUE(strings.empty());
    ASSERT_TRUE(condition.GetDoubleTable());
    EXPECT_TRUE(condition.GetDoubleTable()->entries.empty());
}

}  // namespace
