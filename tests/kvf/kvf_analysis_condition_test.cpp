/*
 * Builds analysis-condition records in memory, loads them into CAnalysisConditionImpl and checks
 * what the typed GetParameterValues overloads hand back. The output vectors are often filled
 * beforehand, because a type without a table leaves the caller's vector as it is, while an empty
 * table clears it. The last two tests check that cut or damaged records throw a content error with
 * the expected code and offset.
 */
#include "backends/kvf/container/kvf_analysis_condition.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backends/kvf/container/kvf_record_format.h"
#include "omra/src/omrabase/omra_exception.h"
#include "tests/kvf/kvf_table_bytes.h"
#include "tests/support/content_errors.h"

namespace {

using namespace QORV::OMRA;
using namespace QORV::OMRA::KVF;
using lumivane::test::ConditionRecord;
using lumivane::test::kNoOffset;
using lumivane::test::ThrowsContentError;
using lumivane::test::VarTabBytes;

using IntPairs = std::vector<std::pair<int, int32_t>>;
using DoublePairs = std::vector<std::pair<int, double>>;
using StringPairs = std::vector<std::pair<int, std::string>>;

// A typed double table with one kind-0 entry (id, value).
std::vector<uint8_t> DoubleTable(uint16_t id, double value) {
    return VarTabBytes(RT_TYPED_VAR_TAB_DOUBLE).Double(id, 0, {value}).Take();
}

// A typed int table with one kind-1 entry (id, {1, 2}).
std::vector<uint8_t> IntVectorTable(uint16_t id) {
    return VarTabBytes(RT_TYPED_VAR_TAB_INT).Int(id, 1, {1, 2}).Take();
}

// With `withRegion` false the sub-records are still passed on, but the region offset is zero, so
// the reader must not find them.
std::vector<uint8_t> Condition(const std::vector<std::vector<uint8_t>>& subRecords, bool withRegion = true) {
    return ConditionRecord(RT_ANALYSIS_CONDITION, subRecords, withRegion);
}

TEST(KvfAnalysisConditionTest, FirstTableOfEachTypeIsUsed) {
    CAnalysisConditionImpl condition;
    // Two double tables define parameter 1. The first wins, so the result is 1.5, with 2.5 neither
    // merged in nor put in its place.
    condition.Load(Condition({DoubleTable(1, 1.5), IntVectorTable(2), DoubleTable(1, 2.5)}));
    DoublePairs doubles;
    condition.GetParameterValues(doubles);
    EXPECT_EQ(doubles, (DoublePairs{{1, 1.5}}));
    std::vector<std::pair<int, std::vector<int32_t>>> intVectors;
    condition.GetParameterValues(intVectors);
    EXPECT_EQ(intVectors, (std::vector<std::pair<int, std::vector<int32_t>>>{{2, {1, 2}}}));
    // The record has no string table, so the value put in beforehand must survive the call.
    StringPairs untouched{{9, "keep"}};
    condition.GetParameterValues(untouched);
    EXPECT_EQ(untouched, (StringPairs{{9, "keep"}}));
}

TEST(KvfAnalysisConditionTest, RegionOffsetZeroHasNoTables) {
    CAnalysisConditionImpl condition;
    condition.Load(Condition({DoubleTable(1, 1.5)}, false));
    DoublePairs doubles{{7, 7.0}};
    condition.GetParameterValues(doubles);
    EXPECT_EQ(doubles, (DoublePairs{{7, 7.0}}));
    IntPairs ints{{7, 7}};
    condition.GetParameterValues(ints);
    EXPECT_EQ(ints, (IntPairs{{7, 7}}));
}

TEST(KvfAnalysisConditionTest, ClearEmptiesTablesAndAddAppends) {
    CAnalysisConditionImpl condition;
    condition.Load(Condition({DoubleTable(1, 1.5)}));
    condition.Clear();
    // The old pair tells the two cases apart: a missing table would leave {7, 7.0} in place, the
    // emptied table removes it.
    DoublePairs doubles{{7, 7.0}};
    condition.GetParameterValues(doubles);
    EXPECT_TRUE(doubles.empty());  // the table is kept, without entries
    condition.AddParameterValues(DoublePairs{{3, 0.25}});
    // No string table was loaded, so adding has to create one; the doubles above go into the table
    // that Clear kept.
    condition.AddParameterValues(StringPairs{{4, "x"}});
    condition.GetParameterValues(doubles);
    EXPECT_EQ(doubles, (DoublePairs{{3, 0.25}}));
    StringPairs strings;
    condition.GetParameterValues(strings);
    EXPECT_EQ(strings, (StringPairs{{4, "x"}}));
    // Clear drops the entries but not the record's identity.
    EXPECT_EQ(condition.GetIdentifier(), MakeKvfIdentifier(RT_ANALYSIS_CONDITION));
}

TEST(KvfAnalysisConditionTest, EveryTruncatedPrefixFails) {
    const auto whole = Condition({DoubleTable(1, 1.5), IntVectorTable(2)});
    // Runs from zero bytes up to one byte short of the whole record, so the empty input is covered
    // too.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        std::vector<uint8_t> prefix(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        // Every prefix fails on the header or the declared record size, both read at 0.
        EXPECT_THAT(
            [&] {
                CAnalysisConditionImpl condition;
                condition.Load(prefix);
            },
            ThrowsContentError(100, 0))
            << n << " bytes";
    }
}

TEST(KvfAnalysisConditionTest, DamagedRegionFailsWithWrongType) {
    auto sub = DoubleTable(1, 1.5);
    // The damage is in the inner size word, inside a record that is not cut. So the expected error
    // is the one for a wrong type, without an offset, and not the incomplete read of the test
    // above.
    sub[0] = 4;  // a sub-record size below its head
    EXPECT_THAT(
        [&] {
            CAnalysisConditionImpl condition;
            condition.Load(Condition({sub}));
        },
        ThrowsContentError(8, kNoOffset));
}

}  // namespace
