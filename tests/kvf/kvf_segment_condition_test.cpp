/*
 * Checks how a segment condition stores, finds and reports parameter values, through records built
 * in memory and through values added to an empty object. Values live in legacy tables or typed
 * tables, either without a key or under a spectrum type key, and most tests pin down which form
 * answers a read when several could. Reads go through GetParameterValues, which picks its source
 * by the value type asked for and the optional key. The last test damages records byte by byte and
 * checks the error code and the offset that Load reports.
 */
#include "backends/kvf/container/kvf_segment_condition.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "backends/kvf/container/kvf_record_format.h"
#include "backends/kvf/container/kvf_visitor.h"
#include "omra/src/omrabase/omra_exception.h"
#include "tests/kvf/kvf_table_bytes.h"
#include "tests/support/content_errors.h"
#include "tests/support/truncated_prefix.h"

namespace {

using namespace QORV::OMRA;
using namespace QORV::OMRA::KVF;
using lumivane::test::ConditionRecord;
using lumivane::test::ForEachTruncatedPrefix;
using lumivane::test::kNoOffset;
using lumivane::test::ThrowsContentError;
using lumivane::test::VarTabBytes;

// Definitions: ids 1 and 3 int, 2 and 4 double.
std::shared_ptr<const DefinitionTypes> Definitions() {
    // A legacy value table mixes ints and doubles, so each legacy numeric entry in these tests
    // uses an id whose type here matches the value written.
    return std::make_shared<const DefinitionTypes>(DefinitionTypes{{1, 5}, {2, 10}, {3, 5}, {4, 10}});
}

std::vector<uint8_t> Segment(const std::vector<std::vector<uint8_t>>& subRecords, bool withRegion = true) {
    // 77 becomes the analysis value and 3 the segment number, which RegionOffsetZeroHoldsNothing
    // reads back. Without a region the record still carries both, but its region offset is 0.
    return ConditionRecord(RT_SEGMENT_CONDITION, subRecords, withRegion, 77, 3);
}

std::unique_ptr<CSegmentConditionImpl> Loaded(const std::vector<std::vector<uint8_t>>& subRecords,
                                              bool withRegion = true) {
    auto condition = std::make_unique<CSegmentConditionImpl>(Definitions());
    condition->Load(Segment(subRecords, withRegion));
    return condition;
}

// The arguments are polarity, acquisition, scan mode and level, in that order. The stored bytes
// hold level before scan mode.
const SpectrumTypeKey kKeyA(0, 1, 0, 2);
// A wildcard key: 254 matches any acquisition or scan mode and 0 any level, so only polarity 1 is
// fixed. It answers for (1, 2, 0, 1) and (1, 1, 0, 2), but not for (2, 1, 0, 2).
const SpectrumTypeKey kKeyB(1, 254, 254, 0);

TEST(KvfSegmentConditionTest, UnkeyedLegacyTableWinsWhenPresentEvenEmpty) {
    // The legacy value table is present but has no entries. It still hides the typed int 5 under
    // id 1, so the read has to empty the output.
    auto condition = Loaded({VarTabBytes(RT_VAR_TAB_VALUES).Take(),
                             VarTabBytes(RT_TYPED_VAR_TAB_INT).Int(1, 0, {5}).Take(),
                             VarTabBytes(RT_TYPED_VAR_TAB_STRING).Strings(7, 0, {"typed"}).Take()});
    IntValues ints{{9, 9}};
    condition->GetParameterValues(ints);
    EXPECT_TRUE(ints.empty());
    // No legacy string table: the typed single form answers.
    StringValues strings;
    condition->GetParameterValues(strings);
    EXPECT_EQ(strings, (StringValues{{7, "typed"}}));

    // The second argument of Strings is 0 for a single value and 1 for a vector. Both string
    // entries share one typed table, and a read returns just the form asked for.
    auto legacy = Loaded(
        {VarTabBytes(RT_VAR_TAB_VALUES).LegacyDouble(2, 0.5).LegacyInt(1, 4).Take(),
         VarTabBytes(RT_VAR_TAB_STRINGS).LegacyString(8, "old").Take(),
         VarTabBytes(RT_TYPED_VAR_TAB_STRING).Strings(7, 0, {"typed"}).Strings(6, 1, {"a", "b"}).Take()});
    legacy->GetParameterValues(ints);
    EXPECT_EQ(ints, (IntValues{{1, 4}}));
    DoubleValues doubles;
    legacy->GetParameterValues(doubles);
    EXPECT_EQ(doubles, (DoubleValues{{2, 0.5}}));
    // The output still holds id 7 from the first condition. The result must replace it, not be
    // merged with it.
    legacy->GetParameterValues(strings);
    EXPECT_EQ(strings, (StringValues{{8, "old"}}));
    StringVectorValues vectors;
    // The legacy string table hides only single strings. Vectors are still read from the typed
    // table beside it.
    legacy->GetParameterValues(vectors);
    EXPECT_EQ(vectors, (StringVectorValues{{6, {"a", "b"}}}));
}

TEST(KvfSegmentConditionTest, KeyedLegacyOnlyWhenItsKeyIsFound) {
    // Key A has both a legacy and a typed table, so its typed value 30 must stay hidden. Key B has
    // only typed tables.
    auto condition = Loaded({
        VarTabBytes(RT_SEGMENT_VAR_TAB_VALUES, kKeyA).LegacyInt(1, 10).LegacyDouble(2, 1.5).Take(),
        VarTabBytes(RT_TYPED_VAR_TAB_EXT_INT, kKeyA).Int(3, 0, {30}).Take(),
        VarTabBytes(RT_TYPED_VAR_TAB_EXT_INT, kKeyB).Int(3, 0, {31}).Int(5, 1, {1, 2}).Take(),
    });
    IntValues ints;
    condition->GetParameterValues(kKeyA, ints);
    EXPECT_EQ(ints, (IntValues{{1, 10}}));
    DoubleValues doubles;
    condition->GetParameterValues(kKeyA, doubles);
    EXPECT_EQ(doubles, (DoubleValues{{2, 1.5}}));
    // The legacy list has no table for key B: the keyed typed table of key B answers.
    condition->GetParameterValues(SpectrumTypeKey(1, 2, 0, 1), ints);
    EXPECT_EQ(ints, (IntValues{{3, 31}}));
    IntVectorValues vectors;
    condition->GetParameterValues(kKeyB, vectors);
    EXPECT_EQ(vectors, (IntVectorValues{{5, {1, 2}}}));
    // A key that matches nothing clears the output, whichever form.
    ints = {{9, 9}};
    // Polarity 2 differs from key A (0) and key B (1), and polarity has no wildcard in either, so
    // neither table matches.
    condition->GetParameterValues(SpectrumTypeKey(2, 1, 0, 2), ints);
    EXPECT_TRUE(ints.empty());
    StringValues strings{{9, "x"}};
    // Key A exists here, but only for numbers. Keys are looked up per value form, so a string read
    // finds nothing and clears the output.
    condition->GetParameterValues(kKeyA, strings);
    EXPECT_TRUE(strings.empty());
}

TEST(KvfSegmentConditionTest, SpectrumTypeKeysAreMergedSortedAndUnique) {
    // Key A occurs in the legacy list and in the typed int list but must be reported once. All
    // three tables are empty, so a key counts even without values.
    auto condition = Loaded({
        VarTabBytes(RT_SEGMENT_VAR_TAB_VALUES, kKeyA).Take(),
        VarTabBytes(RT_TYPED_VAR_TAB_EXT_INT, kKeyB).Take(),
        VarTabBytes(RT_TYPED_VAR_TAB_EXT_INT, kKeyA).Take(),
    });
    std::vector<SpectrumTypeKey> keys{{9, 9, 9, 9}};
    condition->GetSpectrumTypeKeys(keys);
    EXPECT_EQ(keys, (std::vector<SpectrumTypeKey>{kKeyA, kKeyB}));

    // Stored bytes polarity 0, acquisition 1, level 2 (byte 18), scan mode 1 (byte 19).
    auto byteOrder = Loaded({VarTabBytes(RT_TYPED_VAR_TAB_EXT_STRING, SpectrumTypeKey(0, 1, 1, 2)).Take()});
    byteOrder->GetSpectrumTypeKeys(keys);
    EXPECT_EQ(keys, (std::vector<SpectrumTypeKey>{SpectrumTypeKey(0, 1, 1, 2)}));
}

TEST(KvfSegmentConditionTest, RegionOffsetZeroHoldsNothing) {
    auto condition = Loaded({VarTabBytes(RT_TYPED_VAR_TAB_INT).Int(1, 0, {5}).Take()}, false);
    IntValues ints{{9, 9}};
    condition->GetParameterValues(ints);
    EXPECT_EQ(ints, (IntValues{{9, 9}}));  // absent table: untouched
    // The two reads differ when there is no table: the unkeyed read leaves the output as it was,
    // the keyed read clears it.
    condition->GetParameterValues(kKeyA, ints);
    EXPECT_TRUE(ints.empty());
    std::vector<SpectrumTypeKey> keys{kKeyA};
    condition->GetSpectrumTypeKeys(keys);
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(condition->GetAnalysisValue(), 77u);
    EXPECT_EQ(condition->GetSegmentNumber(), 3u);
}

TEST(KvfSegmentConditionTest, KeyedAppendSharesOneTablePerKey) {
    CSegmentConditionImpl condition(Definitions());
    condition.AddParameterValues(kKeyB, IntValues{{1, 7}});
    condition.AddParameterValues(kKeyA, IntValues{{1, 1}});
    condition.AddParameterValues(kKeyA, DoubleValues{{2, 2.5}});
    const auto& keyed = condition.GetKeyedLegacyValueTables();
    // Tables stay in the order they were added, so key B is at 0 and key A at 1. Only the index is
    // sorted.
    ASSERT_EQ(keyed.tables.size(), 2u);
    EXPECT_EQ(keyed.tables[1]->entries.size(), 2u);  // int then double: one table for key A
    EXPECT_EQ(keyed.tables[1]->header.key, kKeyA);
    EXPECT_EQ(keyed.tables[1]->header.identifier, MakeKvfIdentifier(RT_SEGMENT_VAR_TAB_VALUES));
    // The index is sorted again: the key with fewer wildcards is tried first.
    EXPECT_EQ(keyed.index.front().first, kKeyA);
    IntValues ints;
    // Polarity 1 rules out key A, so the search goes on to the wildcard key B and finds 7.
    condition.GetParameterValues(SpectrumTypeKey(1, 1, 0, 2), ints);
    EXPECT_EQ(ints, (IntValues{{1, 7}}));
    DoubleValues doubles;
    condition.GetParameterValues(kKeyA, doubles);
    EXPECT_EQ(doubles, (DoubleValues{{2, 2.5}}));

    condition.AddParameterValues(kKeyA, StringVectorValues{{4, {"p", "q"}}});
    // Id 4 is used again on purpose: string and double vectors are kept apart by element type, so
    // this must not disturb the strings stored just before.
    condition.AddParameterValues(kKeyA, DoubleVectorValues{{4, {0.5}}});
    condition.AddParameterValues(kKeyA, StringValues{{6, "s"}});
    StringVectorValues strings;
    condition.GetParameterValues(kKeyA, strings);
    EXPECT_EQ(strings, (StringVectorValues{{4, {"p", "q"}}}));
    StringValues texts;
    condition.GetParameterValues(kKeyA, texts);
    EXPECT_EQ(texts, (StringValues{{6, "s"}}));
    std::vector<SpectrumTypeKey> keys;
    condition.GetSpectrumTypeKeys(keys);
    EXPECT_EQ(keys, (std::vector<SpectrumTypeKey>{kKeyA, kKeyB}));
}

TEST(KvfSegmentConditionTest, UnkeyedAppendGoesToLegacyAndVectorTables) {
    CSegmentConditionImpl condition(Definitions());
    condition.AddParameterValues(IntValues{{3, 8}});
    condition.AddParameterValues(DoubleValues{{4, 0.25}});
    condition.AddParameterValues(StringValues{{5, "t"}});
    // A vector goes to the typed int table, which is why GetIntTable is expected to exist below.
    condition.AddParameterValues(IntVectorValues{{6, {1}}});
    // ASSERT rather than EXPECT, because the next line dereferences the table.
    ASSERT_TRUE(condition.GetLegacyValueTable());
    EXPECT_EQ(condition.GetLegacyValueTable()->header.identifier, MakeKvfIdentifier(RT_VAR_TAB_VALUES));
    EXPECT_FALSE(condition.GetIntTable() == nullptr);
    IntValues ints;
    condition.GetParameterValues(ints);
    EXPECT_EQ(ints, (IntValues{{3, 8}}));
    DoubleValues doubles;
    condition.GetParameterValues(doubles);
    EXPECT_EQ(doubles, (DoubleValues{{4, 0.25}}));
    StringValues strings;
    condition.GetParameterValues(strings);
    EXPECT_EQ(strings, (StringValues{{5, "t"}}));
    IntVectorValues vectors;
    condition.GetParameterValues(vectors);
    EXPECT_EQ(vectors, (IntVectorValues{{6, {1}}}));
}

// Clear keeps every table, empty; a keyed table keeps its key, so that a value added for that
// key afterwards is stored under it and not under a zeroed key.
TEST(KvfSegmentConditionTest, ClearKeepsTablesAndTheirKeys) {
    auto condition = Loaded({VarTabBytes(RT_VAR_TAB_VALUES).LegacyInt(1, 4).Take(),
                             VarTabBytes(RT_TYPED_VAR_TAB_EXT_DOUBLE, kKeyA).Double(2, 0, {1.0}).Take()});
    condition->Clear();
    EXPECT_EQ(condition->GetSegmentNumber(), 0u);
    EXPECT_EQ(condition->GetAnalysisValue(), 0u);
    IntValues ints{{9, 9}};
    condition->GetParameterValues(ints);
    EXPECT_TRUE(ints.empty());  // the legacy table is kept, empty, and still wins
    condition->AddParameterValues(kKeyA, DoubleVectorValues{{2, {3.0}}});
    const auto& keyed = condition->GetKeyedDoubleTables();
    // Still one table: the vector was added to the one that was loaded for key A and kept by
    // Clear, not to a second one.
    ASSERT_EQ(keyed.tables.size(), 1u);
    EXPECT_EQ(keyed.tables[0]->header.key, kKeyA);
    // The size is 0 although an entry was just added. Adding values does not update this header
    // field, so it does not tell how much a table holds in memory.
    EXPECT_EQ(keyed.tables[0]->header.size, 0u);
    DoubleVectorValues vectors;
    condition->GetParameterValues(kKeyA, vectors);
    EXPECT_EQ(vectors, (DoubleVectorValues{{2, {3.0}}}));
}

TEST(KvfSegmentConditionTest, AcceptAndNumbering) {
    // Changes the segment from inside the visit, which shows that the visitor receives the object
    // itself and not a copy.
    struct Recorder : CVisitor {
        CSegmentConditionImpl* seen = nullptr;
        void VisitSegmentCondition(CSegmentConditionImpl& segment) override {
            seen = &segment;
            segment.SetAnalysisValue(12);
            segment.SetSegmentIndex(4);
        }
    } recorder;
    CSegmentConditionImpl condition;
    EXPECT_EQ(condition.GetIdentifier(), MakeKvfIdentifier(RT_SEGMENT_CONDITION));
    static_cast<KVF::WRITE::ISegmentCondition&>(condition).Accept(recorder);
    EXPECT_EQ(recorder.seen, &condition);
    EXPECT_EQ(condition.GetAnalysisValue(), 12u);
    // The index counts from 0 and the number from 1, so index 4 gives number 5.
    EXPECT_EQ(condition.GetSegmentNumber(), 5u);
}

TEST(KvfSegmentConditionTest, DamagedRecordsFailWithReadingIncompleteOrWrongType) {
    struct Case {
        std::string name;
        std::vector<uint8_t> record;
        // In the cases below, 100 stands for a read that does not fit and comes with an offset,
        // while 8 stands for a wrong identifier or damaged region and comes without one.
        int32_t code;
        uint64_t offset;  // where the failing read starts; kNoOffset for a damaged region
    };
    // The region starts behind the 20-byte header: a table given alone starts at 20, its entries
    // behind its own 16-byte header (20 bytes when keyed).
    constexpr uint64_t kTable = 20;
    std::vector<Case> cases;
    // A valid record that later cases copy and patch, so that each copy has a single fault.
    const auto whole = Segment({VarTabBytes(RT_VAR_TAB_VALUES).LegacyInt(1, 4).Take(),
                                VarTabBytes(RT_VAR_TAB_STRINGS).LegacyString(2, "ab").Take(),
                                VarTabBytes(RT_TYPED_VAR_TAB_EXT_STRING, kKeyA).Strings(3, 1, {"x"}).Take()});
    // A cut record fails on its header or its declared size, both read at 0.
    ForEachTruncatedPrefix(whole, [&](const std::vector<uint8_t>& prefix) {
        cases.push_back({"prefix of " + std::to_string(prefix.size()), prefix, 100, 0});
    });
    auto wrongType = whole;
    // Byte 4 is the start of the identifier, behind the 4-byte record size.
    wrongType[4] = 0x02;
    cases.push_back({"wrong identifier", wrongType, 8, kNoOffset});
    auto subTooSmall = whole;
    subTooSmall[20] = 4;  // first sub-record size below its head: the region is damaged
    cases.push_back({"sub-record size below 8", subTooSmall, 8, kNoOffset});
    // An entry of length 0 cannot even cover its own head. The error points at the entry itself,
    // 20 + 16 = 36.
    cases.push_back({"typed entry length 0",
                     Segment({VarTabBytes(RT_TYPED_VAR_TAB_INT).Raw({0, 0, 1, 0, 0, 0, 0, 0}).Take()}), 100,
                     kTable + 16});
    // Two doubles in an 8-byte value area: the values are read behind the entry's 8-byte head.
    cases.push_back({"typed values past the entry",
                     Segment({VarTabBytes(RT_TYPED_VAR_TAB_DOUBLE)
                                  .Raw({16, 0, 1, 0, 2, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0})
                                  .Take()}),
                     100, kTable + 16 + 8});
    // One entry is stored but two are declared. The offset is 40, where the entries start, and not
    // the place where the second would be.
    cases.push_back({"legacy count past the record",
                     Segment({VarTabBytes(RT_SEGMENT_VAR_TAB_VALUES, kKeyA).LegacyInt(1, 1).Count(2).Take()}),
                     100, kTable + 20});
    // The text is read behind the entry's 8-byte head.
    cases.push_back({"legacy string length past its entry",
                     Segment({VarTabBytes(RT_VAR_TAB_STRINGS).Raw({9, 0, 1, 0, 5, 0, 0, 0, 'a'}).Take()}),
                     100, kTable + 16 + 8});
    cases.push_back(
        {"entry count past the record",
         Segment({VarTabBytes(RT_TYPED_VAR_TAB_EXT_INT, kKeyB).Int(1, 0, {1}).Count(0xFFFF).Take()}), 100,
         kTable + 20});
    // A first-entry offset near the 32-bit end: the entries would start far past the record.
    auto farEntries = VarTabBytes(RT_TYPED_VAR_TAB_INT).Int(1, 0, {1}).Take();
    farEntries[8] = 0xF0;
    farEntries[9] = farEntries[10] = farEntries[11] = 0xFF;
    // The offset counts from the table start, and the sum must be made in 64 bits: 20 + 0xFFFFFFF0
    // is 4294967300, which would wrap to 4 in 32 bits and land inside the record.
    cases.push_back({"first entry offset past the record", Segment({farEntries}), 100, kTable + 0xFFFFFFF0u});
    auto farRegion = whole;
    farRegion[8] = 0xFF;  // region offset 0xFF past the declared size
    cases.push_back({"region offset past the record", farRegion, 100, 0xFF});
    for (const auto& c : cases) {
        // Each case loads into a new condition, so nothing from an earlier failed load can affect
        // it. The case name is printed on a mismatch, and the loop goes on.
        EXPECT_THAT(
            [&] {
                CSegmentConditionImpl condition(Definitions());
                condition.Load(c.record);
            },
            ThrowsContentError(c.code, c.offset))
            << c.name;
    }
}

}  // namespace
