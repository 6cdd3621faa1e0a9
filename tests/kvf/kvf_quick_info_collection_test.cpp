/*
 * Checks how a quick info collection fills its columns, either from a table in a folder or from
 * the bytes of a list record. For tables, fields become row bytes, TableWriter frames and appends
 * them, the collection's constructor reads the rows present, and Load takes up rows written later.
 * A writer still in scope means that the table is being written, which changes how a refused row
 * is treated, so tests close it in an inner block when they need a finished table. The remaining
 * tests cover sub-entry lookup, index limits and the exact texts told for damage.
 */
#include "backends/kvf/container/kvf_quick_info_collection.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"
#include "omra/src/omrageneric/enhanced_msms_data.h"
#include "omra/src/omrageneric/parameter_value_collection.h"
#include "tests/kvf/kvf_quick_info_fixtures.h"
#include "tests/kvf/kvf_test_files.h"
#include "tests/kvf/kvf_test_hooks.h"
#include "tests/support/content_errors.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace QORV::OMRA;
using namespace QORV::OMRA::KVF;
using lumivane::test::AppendFrame;
using lumivane::test::ByteBuilder;
using lumivane::test::kNoOffset;
using lumivane::test::KvfHooksFixture;
using lumivane::test::QuickInfoFields;
using lumivane::test::QuickInfoListRecord;
using lumivane::test::SubEntryImage;
using lumivane::test::SubEntryOf;
using lumivane::test::TableRowBytes;
using lumivane::test::TableWriter;
using lumivane::test::TempFolder;
using lumivane::test::ThrowsContentError;
using QORV::GVL::GENERIC::CGuid;

// The stored spectrum number counts from 1: the collection lists it less one, so Spectrum(3) reads
// back as 2, and 0 as -1.
QuickInfoFields Spectrum(uint32_t number, int64_t timeStamp = 0) {
    QuickInfoFields fields;
    fields.spectrumNumber = number;
    fields.timeStamp = timeStamp;
    return fields;
}

// The three node arrays hold different numbers, so a getter that returned the wrong one would
// show. The -1 node values are there for the old-software test, where some of them are read as 1.
EnhancedMSMSDataEx EnhancedRecord(int32_t value) {
    EnhancedMSMSDataEx record;
    record.SetValue(value);
    record.SetFirstPair({1, 2});
    record.SetSecondPair({3, 4});
    record.SetNodeValues1({-1, 2});
    record.SetNodeArrays1({{9.5f}});
    record.SetNodeValues2({-1});
    record.SetNodeArrays2({{8.5f}});
    record.SetNodeValues3({-1});
    record.SetNodeArrays3({{7.5f}});
    record.SetPairList({{5, 6}});
    return record;
}

template <class T>
ParameterValueCollectionEx<T> Collection(std::vector<std::pair<int32_t, T>> pairs) {
    ParameterValueCollectionEx<T> collection;
    collection.assign(pairs.begin(), pairs.end());
    return collection;
}

// The length of every column the collection hands out.
std::vector<std::size_t> ColumnLengths(const CQuickInfoCollectionImpl& c) {
    std::vector<int32_t> ints;
    std::vector<float> floats;
    std::vector<uint64_t> times;
    std::vector<std::pair<float, float>> ranges;
    std::vector<std::vector<float>> lists;
    std::vector<std::size_t> lengths;
    // One buffer serves several getters because a getter replaces the buffer's contents rather
    // than appending to them.
    for (auto getter :
         {&CQuickInfoCollectionImpl::GetSegmentNumbers, &CQuickInfoCollectionImpl::GetSpectrumNumbers,
          &CQuickInfoCollectionImpl::GetDataFlags, &CQuickInfoCollectionImpl::GetPolarities,
          &CQuickInfoCollectionImpl::GetAcquisitionModes, &CQuickInfoCollectionImpl::GetScanModes,
          &CQuickInfoCollectionImpl::GetArrayCounts}) {
        (c.*getter)(ints);
        lengths.push_back(ints.size());
    }
    for (auto getter :
         {&CQuickInfoCollectionImpl::GetFirstLineValues, &CQuickInfoCollectionImpl::GetHighestIntensities,
          &CQuickInfoCollectionImpl::GetIntensitySums, &CQuickInfoCollectionImpl::GetConditionValues}) {
        (c.*getter)(floats);
        lengths.push_back(floats.size());
    }
    c.GetTimes(times);
    c.GetPositionRanges(ranges);
    c.GetPrecursorLists(lists);
    lengths.insert(lengths.end(), {times.size(), ranges.size(), lists.size()});
    return lengths;
}

class QuickInfoTableTest : public ::testing::Test {
protected:
    std::string Folder() const { return m_folder.Path().string(); }

    // GoogleTest makes a new fixture object per test, so each test gets its own folder and its own
    // captured log.
    TempFolder m_folder;
    KvfHooksFixture m_hooks;
};

TEST_F(QuickInfoTableTest, GoldenTableLoadsWithTheValuesItsScriptStates) {
    // The arguments are the folder, the time resolution (100) and the flag for old acquisition
    // software.
    CQuickInfoCollectionImpl c(std::string(LMV_KVF_GOLDEN_DIR) + "/sidefiles", 100, false);
    EXPECT_EQ(c.GetStatus(), 0);
    ASSERT_EQ(c.GetEntryCount(), 2u);
    std::vector<uint64_t> times;
    c.GetTimes(times);
    EXPECT_EQ(times, (std::vector<uint64_t>{100000, 250000}));
    std::vector<int32_t> ints;
    c.GetSpectrumNumbers(ints);
    EXPECT_EQ(ints, (std::vector<int32_t>{0, 1}));
    c.GetSegmentNumbers(ints);
    EXPECT_EQ(ints, (std::vector<int32_t>{0, 0}));
    c.GetDataFlags(ints);
    EXPECT_EQ(ints, (std::vector<int32_t>{1, 3}));
    c.GetPolarities(ints);
    EXPECT_EQ(ints, (std::vector<int32_t>{0, 0}));
    c.GetAcquisitionModes(ints);
    EXPECT_EQ(ints, (std::vector<int32_t>{1, 1}));
    c.GetScanModes(ints);
    EXPECT_EQ(ints, (std::vector<int32_t>{2, 2}));
    c.GetArrayCounts(ints);
    // The array counts agree with the precursor lists further down: none in the first row, two
    // values in the second.
    EXPECT_EQ(ints, (std::vector<int32_t>{0, 2}));
    std::vector<std::pair<float, float>> ranges;
    c.GetPositionRanges(ranges);
    EXPECT_EQ(ranges, (std::vector<std::pair<float, float>>(2, {10.5f, 250.25f})));
    std::vector<float> floats;
    c.GetFirstLineValues(floats);
    EXPECT_EQ(floats, (std::vector<float>{3.0f, 3.0f}));
    c.GetHighestIntensities(floats);
    EXPECT_EQ(floats, (std::vector<float>{1200.0f, 1200.0f}));
    c.GetIntensitySums(floats);
    EXPECT_EQ(floats, (std::vector<float>{5400.5f, 5400.5f}));
    c.GetConditionValues(floats);
    EXPECT_EQ(floats, (std::vector<float>{0.75f, 0.75f}));
    std::vector<std::vector<float>> precursors;
    c.GetPrecursorLists(precursors);
    EXPECT_EQ(precursors, (std::vector<std::vector<float>>{{}, {500.25f, 250.5f}}));
    EXPECT_TRUE(c.HasTimes());
    EXPECT_TRUE(c.HasSpectrumNumbers());
    EXPECT_TRUE(c.HasSegmentNumbers());
    EXPECT_TRUE(c.HasPrecursorLists());
    EXPECT_FALSE(c.HasTransformators());
    // The second row's sub-entry is of a type the collection does not read.
    EXPECT_FALSE(c.HasEnhancedMSMS());
}

TEST_F(QuickInfoTableTest, HalfWrittenLastRowIsTakenOnceItIsComplete) {
    TableWriter writer(Folder());
    writer.AppendRow(TableRowBytes(Spectrum(1)));
    writer.AppendRow(TableRowBytes(Spectrum(2)));
    ByteBuilder frame;
    AppendFrame(frame, TableRowBytes(Spectrum(3)));
    const std::vector<uint8_t> bytes = frame.Take();
    // A row without sub-entries takes 72 bytes (head 12, entry 60) before framing, so a cut after
    // 40 bytes falls inside the frame.
    const std::vector<uint8_t> firstHalf(bytes.begin(), bytes.begin() + 40);
    const std::vector<uint8_t> secondHalf(bytes.begin() + 40, bytes.end());
    writer.AppendBytes(firstHalf);

    CQuickInfoCollectionImpl c(Folder(), 1, false);
    EXPECT_EQ(c.GetEntryCount(), 2u);
    // Loading again with nothing new must neither take the half row nor repeat the two rows
    // already read.
    c.Load();
    EXPECT_EQ(c.GetEntryCount(), 2u);

    writer.AppendBytes(secondHalf);
    // This works only if the earlier loads left the reading position at the start of the
    // incomplete frame, so that the row is now read whole.
    c.Load();
    ASSERT_EQ(c.GetEntryCount(), 3u);
    std::vector<int32_t> numbers;
    c.GetSpectrumNumbers(numbers);
    EXPECT_EQ(numbers, (std::vector<int32_t>{0, 1, 2}));
}

TEST_F(QuickInfoTableTest, TableHeadWrittenAfterTheOpenIsReadByALaterLoad) {
    // With false the writer creates the table without its head. The collection opens it with
    // status 0 and no rows instead of failing.
    TableWriter writer(Folder(), false);
    CQuickInfoCollectionImpl c(Folder(), 1, false);
    EXPECT_EQ(c.GetStatus(), 0);
    EXPECT_EQ(c.GetEntryCount(), 0u);

    // The head must be on disk before the first row, and the next Load reads both.
    writer.File().WriteTableHead();
    writer.AppendRow(TableRowBytes(Spectrum(1)));
    c.Load();
    EXPECT_EQ(c.GetEntryCount(), 1u);
}

TEST_F(QuickInfoTableTest, SpectrumNumberZeroClearsHasSpectrumNumbersAndListsMinusOne) {
    {
        TableWriter writer(Folder());
        // The single 0 in the middle row is enough to clear the flag for the whole collection,
        // while its neighbours keep their numbers 0 and 2.
        for (uint32_t number : {1u, 0u, 3u}) writer.AppendRow(TableRowBytes(Spectrum(number)));
    }
    CQuickInfoCollectionImpl c(Folder(), 1, false);
    EXPECT_FALSE(c.HasSpectrumNumbers());
    std::vector<int32_t> numbers;
    c.GetSpectrumNumbers(numbers);
    EXPECT_EQ(numbers, (std::vector<int32_t>{0, -1, 2}));
}

TEST_F(QuickInfoTableTest, TimesAreTicksTimesResolution) {
    {
        TableWriter writer(Folder());
        // Five ticks at a resolution of 100 give the time 500.
        writer.AppendRow(TableRowBytes(Spectrum(1, 5)));
    }
    CQuickInfoCollectionImpl c(Folder(), 100, false);
    std::vector<uint64_t> times;
    c.GetTimes(times);
    EXPECT_EQ(times, std::vector<uint64_t>{500});
    EXPECT_TRUE(c.HasTimes());

    // The same row at a resolution of 0 has no usable times, so the flag is cleared although the
    // row carries ticks.
    CQuickInfoCollectionImpl withoutResolution(Folder(), 0, false);
    EXPECT_FALSE(withoutResolution.HasTimes());
}

TEST_F(QuickInfoTableTest, SubEntriesAreTakenByTypeAndTheLastOfATypeWins) {
    {
        TableWriter writer(Folder());
        // The first row carries two sub-entries of different types; both are kept, side by side.
        writer.AppendRow(TableRowBytes(
            Spectrum(1), {SubEntryOf(EnhancedRecord(11)), SubEntryOf(Collection<double>({{7, 2.5}}))}));
        writer.AppendRow(
            TableRowBytes(Spectrum(2), {{CGuid("01234567-89AB-CDEF-0123-456789ABCDEF"), {1, 2, 3}}}));
        // Two int32 collections in one row: the later one replaces the earlier as a whole and is
        // not merged with it. Id 4 therefore reads 41, not 40, and id 5 has no value.
        writer.AppendRow(TableRowBytes(
            Spectrum(3),
            {SubEntryOf(Collection<int32_t>({{4, 40}, {5, 50}})), SubEntryOf(Collection<int32_t>({{4, 41}})),
             SubEntryOf(Collection<std::vector<double>>({{6, {1.0, 2.0}}}))}));
    }
    CQuickInfoCollectionImpl c(Folder(), 1, false);
    ASSERT_EQ(c.GetEntryCount(), 3u);
    EXPECT_TRUE(c.HasEnhancedMSMS());

    int32_t value = 0;
    std::pair<int32_t, int32_t> pairA, pairB;
    ASSERT_TRUE(c.GetEnhancedMSMSHead(value, pairA, pairB, 0));
    EXPECT_EQ(value, 11);
    EXPECT_EQ(pairA, std::make_pair(3, 4));  // the record's second pair first
    EXPECT_EQ(pairB, std::make_pair(1, 2));
    std::vector<std::pair<int32_t, int32_t>> pairs;
    ASSERT_TRUE(c.GetEnhancedMSMSPairs(pairs, 0));
    EXPECT_EQ(pairs, (std::vector<std::pair<int32_t, int32_t>>{{5, 6}}));
    EXPECT_FALSE(c.GetEnhancedMSMSHead(value, pairA, pairB, 1));  // unknown type skipped

    double real = 0;
    EXPECT_TRUE(c.GetParameterValue(real, 7, 0));
    EXPECT_EQ(real, 2.5);
    // The ids are looked up per row: 7 has a value in row 0 but not in row 1, and that is answered
    // with false, not with an exception.
    EXPECT_FALSE(c.GetParameterValue(real, 7, 1));
    int32_t integer = 0;
    EXPECT_TRUE(c.GetParameterValue(integer, 4, 2));
    EXPECT_EQ(integer, 41);
    EXPECT_FALSE(c.GetParameterValue(integer, 5, 2));  // only in the overwritten collection
    std::vector<double> vector;
    EXPECT_TRUE(c.GetParameterValue(vector, 6, 2));
    EXPECT_EQ(vector, (std::vector<double>{1.0, 2.0}));

    // HasParameter speaks for the whole table and counts ids as they were read. Id 5 is reported
    // although the collection that held it was replaced and no row returns a value for it.
    for (int32_t id : {4, 5, 6, 7}) EXPECT_TRUE(c.HasParameter(id)) << id;
    EXPECT_FALSE(c.HasParameter(8));
}

TEST_F(QuickInfoTableTest, RowWhosePayloadFailsToDeserializeIsNotTakenAndMetAgain) {
    TableWriter writer(Folder());
    writer.AppendRow(TableRowBytes(Spectrum(1), {SubEntryOf(EnhancedRecord(1))}));
    CQuickInfoCollectionImpl c(Folder(), 1, false);
    ASSERT_EQ(c.GetEntryCount(), 1u);
    // Taken before the bad row is written, as the state each failed load must leave untouched.
    const std::vector<std::size_t> lengths = ColumnLengths(c);

    // A good double collection followed by an enhanced record that cannot be read.
    writer.AppendRow(
        TableRowBytes(Spectrum(2), {SubEntryOf(Collection<double>({{3, 1.5}})),
                                    {CGuid(EnhancedMSMSDataEx::GetTypeGuidString()), {1, 2, 3}}}));
    // A good row behind the bad one shows that the failing row is not stepped over: the count
    // stays at 1.
    writer.AppendRow(TableRowBytes(Spectrum(3)));
    // The second attempt must throw as well, since the reading position stays in front of the
    // failed row. Id 3 must not be known either, although its collection came before the
    // unreadable record.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_ANY_THROW(c.Load()) << attempt;
        EXPECT_EQ(c.GetEntryCount(), 1u);
        EXPECT_EQ(ColumnLengths(c), lengths);
        EXPECT_FALSE(c.HasParameter(3));
    }
}

// Rows belong to the spectra by their place, so a damaged row is never skipped: it ends the table,
// and is told once, with the row's offset. The writer still holding the file, a refused payload is
// where reading stops for now, quietly; a whole frame whose CRC differs is damage all the same.
TEST_F(QuickInfoTableTest, DamagedRowEndsTheTableAndIsToldUnlessTheTableIsBeingWritten) {
    struct Case {
        const char* name;
        std::size_t offset;  // of the patched u16 in the row; the row's framed CRC when kCrc
        uint16_t value;
        const char* told;
    };
    // Lies far beyond the offsets inside a row, so it can mark the CRC case without being taken
    // for a place to patch.
    constexpr std::size_t kCrc = 0xFFFF;
    // The row: head (12), entry (60), one sub-entry at 72 with a 4-byte payload.
    const std::vector<Case> cases = {
        {"entry offset past the row", 4, 200, "payload refused"},
        {"first sub-entry offset past the row", 8, 200, "payload refused"},
        {"sub-entry length 0", 72, 0, "payload refused"},
        {"sub-entry length below its head", 72, 20, "payload refused"},
        {"sub-entry length past the row", 72, 40, "payload refused"},
        {"CRC differs", kCrc, 0, "CRC mismatch"},
    };
    for (const bool writing : {false, true}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(k.name) + (writing ? ", being written" : ""));
            TempFolder folder;
            uint64_t damaged = 0;
            // Held in an optional so that it can be closed before the collection opens the table,
            // or kept open for the cases being written.
            std::optional<TableWriter> writer(std::in_place, folder.Path().string());
            writer->AppendRow(TableRowBytes(Spectrum(1)));
            std::vector<uint8_t> row = TableRowBytes(Spectrum(2), {{CGuid::Create(), {1, 2, 3, 4}}});
            if (k.offset != kCrc) {
                // The value is stored low byte first. The row is patched before it is framed, so
                // the frame's CRC matches the changed bytes and the payload itself is what gets
                // refused.
                row[k.offset] = static_cast<uint8_t>(k.value);
                row[k.offset + 1] = static_cast<uint8_t>(k.value >> 8);
            }
            ByteBuilder frame;
            AppendFrame(frame, row);
            std::vector<uint8_t> bytes = frame.Take();
            // The CRC ends the frame, so flipping one bit of the last byte leaves the payload
            // whole and breaks only the check.
            if (k.offset == kCrc) bytes[bytes.size() - 1] ^= 0x01;
            // Read before the append, this is the offset at which the damaged frame starts and
            // which the report has to name.
            damaged = writer->File().GetFile().Tell();
            writer->AppendBytes(bytes);
            // A valid row behind the damage proves that reading ends there; had the row been
            // skipped, the count would be 2.
            writer->AppendRow(TableRowBytes(Spectrum(3)));
            if (!writing) writer.reset();

            std::vector<std::string> told;
            // The sink has to exist before the collection, because the constructor already reads
            // the rows and may report.
            const CDamageReportSink sink([&](const std::string& text) { told.push_back(text); });
            CQuickInfoCollectionImpl c(folder.Path().string(), 1, false);
            EXPECT_EQ(c.GetEntryCount(), 1u);
            // A second load meets the same row again and must not tell it a second time, hence the
            // single report expected below.
            c.Load();
            EXPECT_EQ(c.GetEntryCount(), 1u);
            // While the writer is open, a refused payload may still be unfinished, so it is passed
            // over in silence. A wrong CRC is told in both states and falls through to the checks.
            if (writing && k.offset != kCrc) {
                EXPECT_TRUE(told.empty());
                continue;
            }
            ASSERT_EQ(told.size(), 1u);
            // Room for the longest case: "0x", 16 hex digits, ": " and the NUL make 21 characters.
            char at[24];
            std::snprintf(at, sizeof at, "0x%" PRIx64 ": ", damaged);
            // Searching backwards from position 0 can match only at the start, so this tests that
            // the text begins with the expected words.
            EXPECT_EQ(told[0].rfind(std::string("analysis.kvf_xtr: table row frame at ") + at + k.told, 0),
                      0u)
                << told[0];
            EXPECT_NE(told[0].find("; the rows behind it are not read, 1 row read"), std::string::npos)
                << told[0];
        }
    }
}

TEST_F(QuickInfoTableTest, OldAcquisitionSoftwareReportsPrecursorsAndOnesForMinusOne) {
    {
        TableWriter writer(Folder());
        // Only the first row has precursors, while both rows have an enhanced record; that
        // separates the two answers of GetEnhancedMSMSArrays1 below.
        QuickInfoFields withPrecursors = Spectrum(1);
        withPrecursors.precursors = {512.3f, 733.1f};
        writer.AppendRow(TableRowBytes(withPrecursors, {SubEntryOf(EnhancedRecord(1))}));
        writer.AppendRow(TableRowBytes(Spectrum(2), {SubEntryOf(EnhancedRecord(2))}));
    }
    CQuickInfoCollectionImpl old(Folder(), 1, true);
    std::vector<std::vector<float>> arrays;
    ASSERT_TRUE(old.GetEnhancedMSMSArrays1(arrays, 0));
    // With the old-software flag the first two array getters give the row's precursors, each in a
    // list of its own, in place of the recorded 9.5 and 8.5. The third still gives the recorded
    // 7.5.
    EXPECT_EQ(arrays, (std::vector<std::vector<float>>{{512.3f}, {733.1f}}));
    ASSERT_TRUE(old.GetEnhancedMSMSArrays2(arrays, 0));
    EXPECT_EQ(arrays, (std::vector<std::vector<float>>{{512.3f}, {733.1f}}));
    EXPECT_FALSE(old.GetEnhancedMSMSArrays1(arrays, 1));  // no precursors
    ASSERT_TRUE(old.GetEnhancedMSMSArrays3(arrays, 0));
    EXPECT_EQ(arrays, (std::vector<std::vector<float>>{{7.5f}}));
    std::vector<int32_t> values;
    ASSERT_TRUE(old.GetEnhancedMSMSValues1(values, 0));
    // In the first two value lists -1 is read as 1, so {-1, 2} becomes {1, 2}. The third list
    // keeps its -1.
    EXPECT_EQ(values, (std::vector<int32_t>{1, 2}));
    ASSERT_TRUE(old.GetEnhancedMSMSValues2(values, 0));
    EXPECT_EQ(values, std::vector<int32_t>{1});
    ASSERT_TRUE(old.GetEnhancedMSMSValues3(values, 0));
    EXPECT_EQ(values, std::vector<int32_t>{-1});

    // The same table without the flag returns what was recorded, so the changes are made on
    // reading and not in the file.
    CQuickInfoCollectionImpl current(Folder(), 1, false);
    ASSERT_TRUE(current.GetEnhancedMSMSArrays1(arrays, 0));
    EXPECT_EQ(arrays, (std::vector<std::vector<float>>{{9.5f}}));
    ASSERT_TRUE(current.GetEnhancedMSMSValues1(values, 0));
    EXPECT_EQ(values, (std::vector<int32_t>{-1, 2}));
}

TEST_F(QuickInfoTableTest, IndexAtTheCountIsRefusedOrAnsweredAsNoRecord) {
    {
        TableWriter writer(Folder());
        // Each row has both an enhanced record and parameter 1, so a refusal at 7 can come only
        // from the index: the seven rows are numbered 0 to 6.
        for (uint32_t number = 1; number <= 7; ++number)
            writer.AppendRow(TableRowBytes(Spectrum(number), {SubEntryOf(EnhancedRecord(1)),
                                                              SubEntryOf(Collection<int32_t>({{1, 1}}))}));
    }
    CQuickInfoCollectionImpl c(Folder(), 1, false);
    ASSERT_EQ(c.GetEntryCount(), 7u);
    int32_t integer = 99;
    try {
        (void)c.GetParameterValue(integer, 1, 7);
        ADD_FAILURE() << "no exception";
    } catch (const COMRAInvalidIndexException& e) {
        EXPECT_EQ(e.GetErrorCode(), OmraError::InvalidIndex);
        EXPECT_EQ(e.GetMessage(), "invalid quick info index : 7 , maximum number of entries : 7");
    }
    double real = 0;
    std::vector<double> vector;
    EXPECT_THROW((void)c.GetParameterValue(real, 1, 7), COMRAInvalidIndexException);
    EXPECT_THROW((void)c.GetParameterValue(vector, 1, 7), COMRAInvalidIndexException);

    // The outputs start with marker values. The enhanced getters answer a bad index with false and
    // leave their outputs alone, whereas the parameter getters throw.
    int32_t value = 99;
    std::pair<int32_t, int32_t> pairA{9, 9}, pairB{9, 9};
    std::vector<int32_t> values{99};
    std::vector<std::vector<float>> arrays{{99.0f}};
    std::vector<std::pair<int32_t, int32_t>> pairs{{9, 9}};
    EXPECT_FALSE(c.GetEnhancedMSMSHead(value, pairA, pairB, 7));
    EXPECT_FALSE(c.GetEnhancedMSMSValues1(values, 7));
    EXPECT_FALSE(c.GetEnhancedMSMSArrays2(arrays, 7));
    EXPECT_FALSE(c.GetEnhancedMSMSPairs(pairs, 7));
    EXPECT_EQ(value, 99);
    EXPECT_EQ(pairA, std::make_pair(9, 9));
    EXPECT_EQ(values, std::vector<int32_t>{99});
    EXPECT_EQ(arrays, (std::vector<std::vector<float>>{{99.0f}}));
    EXPECT_EQ(pairs.size(), 1u);
}

TEST_F(QuickInfoTableTest, MissingTableIsLoggedAndLeavesTheCollectionEmpty) {
    CQuickInfoCollectionImpl c(Folder(), 1, false);
    EXPECT_EQ(c.GetStatus(), OmraError::FileMissing);
    EXPECT_EQ(c.GetEntryCount(), 0u);
    // Load on a missing table does nothing and adds no second log entry; one is expected in all.
    c.Load();
    EXPECT_EQ(c.GetEntryCount(), 0u);
    // With no rows there is none that lacks an array count, so the flag holds for an empty
    // collection.
    EXPECT_TRUE(c.HasArrayCounts());
    ASSERT_EQ(m_hooks.Hooks().logs.size(), 1u);
    EXPECT_NE(m_hooks.Hooks().logs[0].find("table open failed"), std::string::npos);
    EXPECT_NE(m_hooks.Hooks().logs[0].find("analysis.kvf_xtr"), std::string::npos);
}

TEST(QuickInfoListTest, ListGivesItsEntriesWithoutEnhancedDataAndNeverLoads) {
    QuickInfoFields first = Spectrum(1, 5);
    first.precursors = {512.25f};
    first.blob = {0xCA, 0xFE};
    first.polarity = 1;
    // The record carries the resolution 100 itself, so the ticks 5 and 7 become 500 and 700.
    const std::vector<uint8_t> record = QuickInfoListRecord(100, {first, Spectrum(2, 7)});
    CQuickInfoCollectionImpl c(record);
    EXPECT_EQ(c.GetStatus(), CQuickInfoCollectionImpl::kNoTable);
    ASSERT_EQ(c.GetEntryCount(), 2u);
    // A list has no table behind it, so Load must neither fail nor add the entries again.
    c.Load();
    EXPECT_EQ(c.GetEntryCount(), 2u);
    EXPECT_FALSE(c.HasEnhancedMSMS());
    std::vector<uint64_t> times;
    c.GetTimes(times);
    EXPECT_EQ(times, (std::vector<uint64_t>{500, 700}));
    std::vector<std::vector<float>> precursors;
    c.GetPrecursorLists(precursors);
    EXPECT_EQ(precursors, (std::vector<std::vector<float>>{{512.25f}, {}}));
    EXPECT_TRUE(c.HasPolarities());
    EXPECT_FALSE(c.HasScanModes());
    EXPECT_FALSE(c.HasPositionRanges());
    int32_t value = 0;
    // Index 1 is valid, but a list entry brings no parameters, so the answer is false and not an
    // exception.
    EXPECT_FALSE(c.GetParameterValue(value, 1, 1));

    CQuickInfoCollectionImpl empty(QuickInfoListRecord(100, {}));
    EXPECT_EQ(empty.GetEntryCount(), 0u);
    EXPECT_TRUE(empty.HasArrayCounts());
}

TEST(QuickInfoListTest, DamagedListIsReadAsItsLayoutHoldsAndTold) {
    // One entry (at 20) with one precursor and a 2-byte blob: 66 bytes, record 86 bytes.
    QuickInfoFields fields = Spectrum(1);
    fields.precursors = {1.0f};
    fields.blob = {1, 2};
    const std::vector<uint8_t> valid = QuickInfoListRecord(1, {fields});
    // The list's head takes 20 bytes and the entry 66: a fixed part of 60, one 4-byte float and
    // the 2-byte blob. The offsets and texts of the cases below rest on this sum.
    ASSERT_EQ(valid.size(), 86u);
    {
        const CQuickInfoCollectionImpl c(valid);
        EXPECT_TRUE(c.GetDamage().empty());
    }

    // The entry's array lies at 60 and its blob at 64 inside it. A count or length the entries'
    // layout contradicts is mended from it; precursor values are read only from where the
    // layout puts them.
    struct Case {
        const char* name;
        // Counted from the start of the record, not of the entry: 16 is the entry count, 20 the
        // entry's length, 22 its array offset, 24 its blob offset and 70 its precursor count.
        std::size_t offset;
        uint32_t value;
        // The number of bytes to overwrite; a wider patch would spill into the next field.
        int width;
        std::vector<float> precursors;  // of the one entry read
        const char* told;
    };
    // The mended figures follow from the fields left intact. With the length damaged, 0x56 - 20
    // gives 0x42 for the one entry; with the array offset damaged, the blob offset 0x40 less one
    // 4-byte value gives 0x3c.
    const std::vector<Case> cases = {
        {"count whose entries cannot fit",
         16,
         0x10000000,
         4,
         {1.0f},
         "its entry count 268435456 contradicts its size 0x56, which its entries' lengths fill with 1 entry; "
         "the 1 entry is read"},
        {"second entry past the record",
         16,
         2,
         4,
         {1.0f},
         "its entry count 2 contradicts its size 0x56, which its entries' lengths fill with 1 entry; the 1 "
         "entry is read"},
        {"entry shorter than its fixed part",
         20,
         40,
         2,
         {1.0f},
         "its length 0x28 contradicts the end of its list at 0x56; it is read as 0x42 bytes long"},
        {"entry past the record end",
         20,
         80,
         2,
         {1.0f},
         "its length 0x50 contradicts the end of its list at 0x56; it is read as 0x42 bytes long"},
        {"array at the blob",
         22,
         64,
         2,
         {1.0f},
         "its array offset 0x40 contradicts its precursor count 1 and its blob offset 0x40, which put its "
         "values at 0x3c; it is read"},
        {"array count past the blob",
         70,
         3,
         1,
         {1.0f},
         "its precursor count 3 contradicts its array offset 0x3c and its blob offset 0x40, which leave 0x4 "
         "bytes for its values; the 1 value that fit is read"},
        {"no array count",
         70,
         0,
         1,
         {1.0f},
         "its precursor count 0 contradicts its array offset 0x3c and its blob offset 0x40, between which 1 "
         "value lies; it is read"},
        {"blob offset past the entry",
         24,
         67,
         2,
         {1.0f},
         "its blob offset 0x43 lies past its length 0x42; it has no blob"},
        // The count and the array offset say one value, the blob offset two: the bytes behind the
        // counted value are the blob's, never a value.
        {"blob offset behind the array's end",
         24,
         66,
         2,
         {1.0f},
         "its precursor count 1 contradicts its array offset 0x3c and its blob offset 0x42, which leave 0x6 "
         "bytes for its values; the 1 value it counts is read, the bytes behind them are not"},
        {"array offset inside the fixed part",
         22,
         8,
         2,
         {1.0f},
         "its array offset 0x8 contradicts its precursor count 1 and its blob offset 0x40, which put its "
         "values at 0x3c; it is read"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<uint8_t> bytes = valid;
        // Writes the value low byte first, as many bytes as the field is wide.
        for (int i = 0; i < k.width; ++i) bytes[k.offset + i] = static_cast<uint8_t>(k.value >> (8 * i));
        const CQuickInfoCollectionImpl c(bytes);
        ASSERT_EQ(c.GetEntryCount(), 1u);
        std::vector<std::vector<float>> precursors;
        c.GetPrecursorLists(precursors);
        EXPECT_EQ(precursors, (std::vector<std::vector<float>>{k.precursors}));
        // One damaged field gives one report, and the entry is still read with its precursor
        // value.
        ASSERT_EQ(c.GetDamage().size(), 1u);
        EXPECT_EQ(c.GetDamage().front().text, k.told);
    }
    // What no layout can hold is refused before any column grows.
    const struct {
        const char* name;
        std::size_t offset;
        uint32_t value;
        int32_t code;
        // The size is refused at offset 0, where the record starts; a wrong type is reported
        // without an offset.
        uint64_t failsAt;
    } refused[] = {
        {"record size beyond the bytes", 0, 200, OmraError::ReadingIncomplete, 0},
        {"another record type", 4, 0x0A, OmraError::WrongResourceType, kNoOffset},
    };
    for (const auto& k : refused) {
        std::vector<uint8_t> bytes = valid;
        // Patching the low byte is enough: the size 86 leaves the bytes above it zero, so the
        // record now claims 200 bytes.
        bytes[k.offset] = static_cast<uint8_t>(k.value);
        // The constructor itself throws, so no half-filled collection is left behind.
        EXPECT_THAT([&] { CQuickInfoCollectionImpl c(bytes); }, ThrowsContentError(k.code, k.failsAt))
            << k.name;
    }
}

}  // namespace
