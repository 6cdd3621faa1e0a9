// The analysis front end over a reader held in memory: how GetSpectra classifies an analysis
// from its quick-information table, segment lists, the id maps and the meta information.

#include "backends/kvf/frontend/kvf_read_acq_data.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "backends/kvf/container/kvf_analysis_meta_info.h"
#include "backends/kvf/container/kvf_quick_info_collection.h"
#include "backends/kvf/container/kvf_segment_condition.h"
#include "tests/kvf/kvf_fake_analysis.h"
#include "tests/kvf/kvf_quick_info_fixtures.h"
#include "tests/kvf/kvf_test_errors.h"

namespace {

using namespace QORV::OMRA;
using namespace QORV::OMRA::KVF;
using lumivane::test::FakeKvfAnalysis;
using lumivane::test::QuickInfoFields;
using lumivane::test::QuickInfoListRecord;
using SpectrumList = std::vector<std::shared_ptr<const QORV::OMRA::READ::IMSSpectrum>>;

// A collection of `rows` entries, built from the list record; `ticks` per row when given
// (base 100 µs per tick), all zero otherwise; spectrum numbers 1-based in the record.
std::shared_ptr<CQuickInfoCollectionImpl> Table(size_t rows, const std::vector<int64_t>& ticks = {}) {
    // Every row exists even when fewer ticks than rows are given; the rows past the end of `ticks`
    // get time 0. With the base of 100, a tick of 15000 stands for 1.5 s.
    std::vector<QuickInfoFields> entries(rows);
    for (size_t i = 0; i < rows; ++i) {
        entries[i].spectrumNumber = static_cast<uint32_t>(i + 1);
        entries[i].timeStamp = i < ticks.size() ? ticks[i] : 0;
    }
    return std::make_shared<CQuickInfoCollectionImpl>(QuickInfoListRecord(100, entries));
}

// The number of spectra and the number of table rows are set independently, so a test can make the
// table shorter or longer than the spectra, or pass null for an analysis without a table.
std::shared_ptr<FakeKvfAnalysis> Analysis(size_t spectra, std::shared_ptr<CQuickInfoCollectionImpl> table) {
    auto analysis = std::make_shared<FakeKvfAnalysis>();
    analysis->spectra.resize(spectra);
    analysis->quickInfo = std::move(table);
    return analysis;
}

TEST(KvfReadAcqDataTest, GetSpectraClassifiesTheAnalysis) {
    // The result depends on the number of spectra first: -1 for none, 1 for a single one. For
    // more, it is 256 when the table has times and 16 when it has none or is missing. `listed` is
    // separate from that: with three spectra and two table rows the result is still 256, but no
    // spectrum is listed.
    const struct {
        const char* what;
        size_t spectra;
        std::shared_ptr<CQuickInfoCollectionImpl> table;
        int32_t result;
        size_t listed;
    } rows[] = {
        {"no spectra", 0, Table(0), -1, 0},
        {"one spectrum", 1, Table(1, {10}), 1, 1},
        {"time series", 3, Table(3, {10, 20, 30}), 256, 3},
        {"no time column", 3, Table(3), 16, 3},
        {"table shorter, with times", 3, Table(2, {10, 20}), 256, 0},
        {"table shorter, without times", 3, Table(2), 16, 0},
        {"no table", 2, nullptr, 16, 0},
    };
    for (const auto& row : rows) {
        const CKvfReadAcqData data(Analysis(row.spectra, row.table), "a");
        SpectrumList spectra(4);  // cleared first
        EXPECT_EQ(data.GetSpectra(spectra), row.result) << row.what;
        EXPECT_EQ(spectra.size(), row.listed) << row.what;
    }
}

// Row 0 has time 0 and row 1 has 15000 ticks: one non-zero time is enough for the time column to
// exist. 15000 ticks of 100 µs give the 1.5 s, and the index is 0-based although the record
// numbers this spectrum 2.
TEST(KvfReadAcqDataTest, SpectraCarryTableTimesAndNumbers) {
    const CKvfReadAcqData withTimes(Analysis(2, Table(2, {0, 15000})), "a");
    SpectrumList spectra;
    ASSERT_EQ(withTimes.GetSpectra(spectra), 256);
    double seconds = -1.0;
    EXPECT_EQ(spectra[1]->GetParameter()->GetTimeStamp(seconds), 2);
    EXPECT_EQ(seconds, 1.5);
    int32_t index = -1;
    EXPECT_EQ(spectra[1]->GetIndex(index), 2);
    EXPECT_EQ(index, 1);

    // Without a time column no spectrum has a time stamp, and the output stays as it was.
    const CKvfReadAcqData withoutTimes(Analysis(2, Table(2)), "a");
    ASSERT_EQ(withoutTimes.GetSpectra(spectra), 16);
    // Reset because the first half left 1.5 here; only a fresh marker shows that the call wrote
    // nothing.
    seconds = -1.0;
    EXPECT_EQ(spectra[0]->GetParameter()->GetTimeStamp(seconds), 0);
    EXPECT_EQ(seconds, -1.0);
}

// The table has three rows from the start while the analysis has two spectra, so a longer table,
// unlike a shorter one, does not keep spectra from being listed.
TEST(KvfReadAcqDataTest, SpectraSinceLastAppendsOnlyNewSpectra) {
    auto analysis = Analysis(2, Table(3, {1, 2, 3}));
    const CKvfReadAcqData data(analysis, "a");
    SpectrumList spectra;
    ASSERT_EQ(data.GetSpectra(spectra), 256);
    const auto first = spectra[0];
    // The answer is 2 even when there is nothing to append, so callers must compare list sizes to
    // learn whether spectra arrived.
    EXPECT_EQ(data.GetSpectraSinceLast(spectra), 2);
    EXPECT_EQ(spectra.size(), 2u);

    analysis->spectra.resize(3);  // the acquisition wrote a third spectrum
    EXPECT_EQ(data.GetSpectraSinceLast(spectra), 2);
    ASSERT_EQ(spectra.size(), 3u);
    // Compares pointers: the spectra already handed out must stay the same objects and not be
    // rebuilt.
    EXPECT_EQ(spectra[0], first);
}

TEST(KvfReadAcqDataTest, OneUnreadableSegmentEmptiesTheList) {
    auto analysis = Analysis(0, nullptr);
    auto segment = std::make_shared<CSegmentConditionImpl>();
    analysis->segments = {segment, segment};
    const CKvfReadAcqData data(analysis, "a");
    std::vector<std::shared_ptr<const QORV::OMRA::READ::ISegment>> segments;
    EXPECT_EQ(data.GetSegments(segments), 2);
    EXPECT_EQ(segments.size(), 2u);

    // A null segment stands for one that could not be read. The list still holds two segments from
    // the call before, so an empty list shows that it was cleared and that the readable first
    // segment was not delivered alone.
    analysis->segments[1] = nullptr;
    EXPECT_EQ(data.GetSegments(segments), 0);
    EXPECT_TRUE(segments.empty());
    EXPECT_EQ(data.GetSegmentsSinceRefresh(segments), 0);
}

// Ticks 10, 20, 20 and 30 become 0.001, 0.002, 0.002 and 0.003 s. Index 2 finds its time already
// taken by index 1 and is dropped, so the map has three entries for four spectra.
TEST(KvfReadAcqDataTest, IdMapKeepsTheFirstIndexOfARepeatedTime) {
    const CKvfReadAcqData data(Analysis(4, Table(4, {10, 20, 20, 30})), "a");
    std::map<double, int32_t> ids;
    EXPECT_EQ(data.GetSpectrumIdIndexMap(ids), 2);
    EXPECT_EQ(ids, (std::map<double, int32_t>{{0.001, 0}, {0.002, 1}, {0.003, 3}}));

    const CKvfReadAcqData withoutTimes(Analysis(2, Table(2)), "a");
    // `ids` still holds the entries of the first analysis, so this also checks that the map is
    // emptied when there are no times.
    EXPECT_EQ(withoutTimes.GetSpectrumIdIndexMap(ids), 0);
    EXPECT_TRUE(ids.empty());
}

TEST(KvfReadAcqDataTest, NoSpectrumIdentifiersNoExtensionObject) {
    const CKvfReadAcqData data(Analysis(2, Table(2)), "a");
    // Filled beforehand so that the emptied map below proves the call clears it even when it
    // answers 0.
    std::map<QORV::GVL::GENERIC::CGuid, int32_t> guids{{QORV::GVL::GENERIC::CGuid(), 4}};
    EXPECT_EQ(data.GetGuidIndexMap(guids), 0);
    EXPECT_TRUE(guids.empty());
    EXPECT_EQ(data.GetExtensionObject(), nullptr);
    EXPECT_EQ(data.QueryCapability(3), 1);
    EXPECT_EQ(data.GetAnalysisKind().spectrumMultiplicity, 2);
}

TEST(KvfReadAcqDataTest, RefreshWithoutQuickInformationGivesZero) {
    const CKvfReadAcqData without(Analysis(1, nullptr), "a");
    EXPECT_EQ(without.Refresh(), 0);
    const CKvfReadAcqData with(Analysis(1, Table(1)), "a");
    EXPECT_EQ(with.Refresh(), 2);
}

}  // namespace
