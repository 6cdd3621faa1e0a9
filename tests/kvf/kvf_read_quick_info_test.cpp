/*
 * Exercises the read interface for quick information, which wraps a collection and turns its
 * columns into the units and types callers see: ticks into seconds, floats into doubles, position
 * ranges into m/z ranges. Its operations answer 2 for yes or success and 0 for no. Most tests feed
 * it a collection parsed from an in-memory list record; the m/z test uses a hand-made collection
 * whose ranges and transformators can be changed between calls, and the last test reads a table
 * file written to a temporary folder.
 */
#include "backends/kvf/frontend/kvf_read_quick_info.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "backends/kvf/container/kvf_quick_info_collection.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrageneric/enhanced_msms_data.h"
#include "tests/kvf/kvf_quick_info_fixtures.h"
#include "tests/support/stub_transformator.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace QORV::OMRA;
using namespace QORV::OMRA::KVF;
using lumivane::test::QuickInfoFields;
using lumivane::test::QuickInfoListRecord;
using lumivane::test::SubEntryOf;
using lumivane::test::TableRowBytes;
using lumivane::test::TableWriter;
using lumivane::test::TempFolder;
using QORV::OMRA::READ::CalibrationTransformatorPtr;

// A transformator whose mass is twice the fractional index.
class DoublingTransformator : public lumivane::test::StubTransformator {
public:
    using StubTransformator::DIndexToMass;
    // Overriding this overload alone would hide the others of the same name, which is why the
    // using-declaration above brings them back. Position 1.5 becomes mass 3.0.
    double DIndexToMass(double index) const override { return 2.0 * index; }
};

// A collection with given ranges and transformators; every other column is empty.
class RangeCollection : public KVF::READ::IQuickInfoCollection {
public:
    // Both vectors are public and independent in size, so a test can offer fewer transformators
    // than ranges, or change them after the wrapper was created: the wrapper shares this object
    // and sees the change.
    std::vector<std::pair<float, float>> ranges;
    std::vector<CalibrationTransformatorPtr> transformators;

    void Load() override {}
    // The ranges alone decide the number of entries; transformators do not count.
    uint32_t GetEntryCount() const override { return static_cast<uint32_t>(ranges.size()); }
    bool HasTimes() const override { return false; }
    bool HasSpectrumNumbers() const override { return false; }
    bool HasDataFlags() const override { return false; }
    bool HasPositionRanges() const override { return !ranges.empty(); }
    bool HasFirstLineValues() const override { return false; }
    bool HasHighestIntensities() const override { return false; }
    bool HasIntensitySums() const override { return false; }
    bool HasPolarities() const override { return false; }
    bool HasAcquisitionModes() const override { return false; }
    bool HasScanModes() const override { return false; }
    bool HasConditionValues() const override { return false; }
    bool HasArrayCounts() const override { return true; }
    bool HasPrecursorLists() const override { return false; }
    bool HasTransformators() const override { return !transformators.empty(); }
    // Like the other getters of absent columns, it clears the caller's vector, so old values
    // cannot pass for results.
    void GetSegmentNumbers(std::vector<int32_t>& v) const override { v.clear(); }
    void GetSpectrumNumbers(std::vector<int32_t>& v) const override { v.clear(); }
    void GetTimes(std::vector<uint64_t>& v) const override { v.clear(); }
    bool TimeWithheld(uint32_t /*row*/) const override { return false; }
    void GetDataFlags(std::vector<int32_t>& v) const override { v.clear(); }
    void GetPositionRanges(std::vector<std::pair<float, float>>& v) const override { v = ranges; }
    void GetFirstLineValues(std::vector<float>& v) const override { v.clear(); }
    void GetHighestIntensities(std::vector<float>& v) const override { v.clear(); }
    void GetIntensitySums(std::vector<float>& v) const override { v.clear(); }
    void GetPolarities(std::vector<int32_t>& v) const override { v.clear(); }
    void GetAcquisitionModes(std::vector<int32_t>& v) const override { v.clear(); }
    void GetScanModes(std::vector<int32_t>& v) const override { v.clear(); }
    void GetConditionValues(std::vector<float>& v) const override { v.clear(); }
    void GetArrayCounts(std::vector<int32_t>& v) const override { v.clear(); }
    void GetPrecursorLists(std::vector<std::vector<float>>& v) const override { v.clear(); }
    void GetDisputedPrecursorLists(std::map<uint32_t, std::vector<float>>& v) const override { v.clear(); }
    void GetTransformators(std::vector<CalibrationTransformatorPtr>& v) const override { v = transformators; }
    bool HasEnhancedMSMS() const override { return false; }
    // Returns false without touching the outputs, as do the other per-row getters below.
    bool GetEnhancedMSMSHead(int32_t&, std::pair<int32_t, int32_t>&, std::pair<int32_t, int32_t>&,
                             uint32_t) const override {
        return false;
    }
    bool GetEnhancedMSMSValues1(std::vector<int32_t>&, uint32_t) const override { return false; }
    bool GetEnhancedMSMSArrays1(std::vector<std::vector<float>>&, uint32_t) const override { return false; }
    bool GetEnhancedMSMSValues2(std::vector<int32_t>&, uint32_t) const override { return false; }
    bool GetEnhancedMSMSArrays2(std::vector<std::vector<float>>&, uint32_t) const override { return false; }
    bool GetEnhancedMSMSValues3(std::vector<int32_t>&, uint32_t) const override { return false; }
    bool GetEnhancedMSMSArrays3(std::vector<std::vector<float>>&, uint32_t) const override { return false; }
    bool GetEnhancedMSMSPairs(std::vector<std::pair<int32_t, int32_t>>&, uint32_t) const override {
        return false;
    }
    bool HasParameter(int32_t) const override { return false; }
    bool GetParameterValue(std::vector<double>&, int32_t, uint32_t) const override { return false; }
    bool GetParameterValue(double&, int32_t, uint32_t) const override { return false; }
    bool GetParameterValue(int32_t&, int32_t, uint32_t) const override { return false; }
};

// Takes the same path as a stored list: entries are laid out as record bytes, parsed by the real
// collection and then wrapped. `timeStampBase` is the length of a tick in microseconds.
std::shared_ptr<const QORV::OMRA::READ::IQuickInfo> FromList(uint32_t timeStampBase,
                                                             const std::vector<QuickInfoFields>& entries) {
    return CKvfReadQuickInfo::Create(
        std::make_shared<CQuickInfoCollectionImpl>(QuickInfoListRecord(timeStampBase, entries)));
}

QuickInfoFields Entry(int64_t timeStamp, std::vector<float> precursors = {}) {
    QuickInfoFields fields;
    fields.timeStamp = timeStamp;
    fields.precursors = std::move(precursors);
    // 0.1 has no exact float form, so a test can tell a widened float from the double 0.1. The
    // fields not set here keep their unset values, which makes their columns absent.
    fields.highestIntensity = 0.1f;
    return fields;
}

TEST(KvfReadQuickInfoTest, EmptyCollectionPointerIsRefused) {
    // A plain EXPECT_THROW would check only the type; catching the exception lets the test check
    // its code and message too.
    try {
        CKvfReadQuickInfo info(nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const COMRAContentException& e) {
        EXPECT_EQ(e.GetErrorCode(), OmraError::EmptySource);
        EXPECT_EQ(e.GetMessage(), "CKvfReadQuickInfo::CKvfReadQuickInfo");
    }
}

TEST(KvfReadQuickInfoTest, ConvertsTimesToSecondsAndWidensFloats) {
    // With a base of 1 a tick is one microsecond, so 1500000 ticks are 1.5 s. The first entry has
    // time 0, which is delivered as a real time because the second entry's is set.
    const auto info = FromList(1, {Entry(0, {512.25f}), Entry(1500000)});
    EXPECT_EQ(info->Load(), 2);
    EXPECT_EQ(info->GetCount(), 2u);
    EXPECT_EQ(info->HasTimes(), 2);
    std::vector<double> seconds;
    info->GetRetentionTimes(seconds);
    EXPECT_EQ(seconds, (std::vector<double>{0.0, 1.5}));

    // The 42.0 must be replaced, not appended to. An entry without precursors keeps its place as
    // an empty list, so list positions still match entry indexes.
    std::vector<std::vector<double>> precursors{{42.0}};
    EXPECT_EQ(info->HasPrecursorLists(), 2);
    info->GetPrecursorLists(precursors);
    EXPECT_EQ(precursors, (std::vector<std::vector<double>>{{512.25}, {}}));

    std::vector<double> intensities;
    EXPECT_EQ(info->HasHighestIntensities(), 2);
    info->GetHighestIntensities(intensities);
    // The expected value is the float 0.1f widened, about 0.10000000149, and not the double 0.1;
    // rounding during the conversion would fail here.
    EXPECT_EQ(intensities, (std::vector<double>{static_cast<double>(0.1f), static_cast<double>(0.1f)}));
    // Both entries leave the intensity sum at -1, so the column counts as absent.
    EXPECT_EQ(info->HasIntensitySums(), 0);
    EXPECT_EQ(info->HasEnhancedMSMSData(), 0);
    EXPECT_EQ(info->HasMzRanges(), 0);
}

// Without entries the time column is absent, yet array counts are still offered, so a yes from
// HasArrayCounts does not mean there are values.
TEST(KvfReadQuickInfoTest, ArrayCountsAreAlwaysOffered) {
    const auto info = FromList(1, {});
    EXPECT_EQ(info->GetCount(), 0u);
    EXPECT_EQ(info->HasArrayCounts(), 2);
    EXPECT_EQ(info->HasTimes(), 0);
}

TEST(KvfReadQuickInfoTest, MzRangesNeedOneTransformatorPerRange) {
    auto collection = std::make_shared<RangeCollection>();
    collection->ranges = {{1.5f, 2.5f}, {3.0f, 4.0f}, {5.0f, 6.0f}};
    const auto info = CKvfReadQuickInfo::Create(collection);
    // A marker no conversion here can produce; finding it again proves that a call left the output
    // alone.
    const std::vector<std::pair<double, double>> untouched{{-7.0, -7.0}};

    std::vector<std::pair<double, double>> ranges = untouched;
    EXPECT_EQ(info->HasMzRanges(), 0);
    info->GetMzRanges(ranges);
    EXPECT_EQ(ranges, untouched);

    // Two transformators for three ranges: nothing is delivered, not even the two ranges that
    // could be converted.
    collection->transformators.assign(2, std::make_shared<DoublingTransformator>());
    info->GetMzRanges(ranges);
    EXPECT_EQ(ranges, untouched);

    // One per range now, so each bound is doubled: 1.5 to 2.5 becomes 3.0 to 5.0. The wrapper
    // created before the change picks it up.
    collection->transformators.assign(3, std::make_shared<DoublingTransformator>());
    EXPECT_EQ(info->HasMzRanges(), 2);
    info->GetMzRanges(ranges);
    EXPECT_EQ(ranges, (std::vector<std::pair<double, double>>{{3.0, 5.0}, {6.0, 8.0}, {10.0, 12.0}}));
    std::vector<std::pair<double, double>> positions;
    // Positions pass through without a transformator and are only widened. The values chosen are
    // exact in binary, so comparing for equality is sound.
    info->GetPositionRanges(positions);
    EXPECT_EQ(positions, (std::vector<std::pair<double, double>>{{1.5, 2.5}, {3.0, 4.0}, {5.0, 6.0}}));

    // The count still matches, so the call gets past the size comparison and fails on the empty
    // pointer in the middle. A missing transformator is thus an exception, while a wrong number of
    // them is a silent no.
    collection->transformators[1].reset();
    ranges = untouched;
    try {
        info->GetMzRanges(ranges);
        ADD_FAILURE() << "no exception";
    } catch (const COMRACalibrationException& e) {
        EXPECT_EQ(e.GetErrorCode(), OmraError::NoValidCalibrator);
        EXPECT_EQ(e.GetMessage(), "MZ measurement intervals not available");
        EXPECT_EQ(e.GetCalibrationType(), 5);
    }
    // Row 0 had a valid transformator, yet the output is unchanged: the caller's vector must not
    // be written until every row is known to convert.
    EXPECT_EQ(ranges, untouched);
}

TEST(KvfReadQuickInfoTest, PerIndexOperationsAnswerTwoOrZeroAndPassTheIndexError) {
    const auto info = FromList(1, {Entry(1)});
    int32_t value = 5;
    std::pair<int32_t, int32_t> first{1, 1}, second{1, 1};
    EXPECT_EQ(info->GetEnhancedMSMSHead(value, first, second, 0), 0);
    std::vector<int32_t> codes{8};
    EXPECT_EQ(info->GetActivationCodes(codes, 0), 0);
    // On an answer of 0 the codes passed in stay as they were, so a caller must look at the answer
    // before using them.
    EXPECT_EQ(codes, std::vector<int32_t>{8});
    EXPECT_EQ(info->HasParameter(1), 0);
    double real = 0;
    EXPECT_EQ(info->GetParameterValue(real, 1, 0), 0);
    // The only valid index is 0, so 1 is the first one out of range. It throws, whereas a
    // parameter absent at a valid index only answers 0.
    EXPECT_THROW((void)info->GetParameterValue(real, 1, 1), COMRAInvalidIndexException);
}

TEST(KvfReadQuickInfoTest, EnhancedDataReachesTheInterfaceOperations) {
    TempFolder folder;
    {
        // Each field gets a different value, so a mix-up of two fields on the way through the file
        // shows in the checks below.
        EnhancedMSMSDataEx record;
        record.SetValue(4);
        record.SetFirstPair({1, 2});
        record.SetSecondPair({3, 4});
        record.SetNodeValues1({10});
        record.SetNodeValues2({128});
        record.SetNodeValues3({30});
        record.SetNodeArrays3({{3.5f}});
        // The writer lives only in this block; leaving it writes the file-end record, so the table
        // is complete before the collection reads it.
        TableWriter writer(folder.Path().string());
        writer.AppendRow(TableRowBytes(Entry(1), {SubEntryOf(record)}));
    }
    const auto info = CKvfReadQuickInfo::Create(
        std::make_shared<CQuickInfoCollectionImpl>(folder.Path().string(), 1, false));
    EXPECT_EQ(info->HasEnhancedMSMSData(), 2);
    int32_t value = 0;
    std::pair<int32_t, int32_t> secondPair, firstPair;
    // The outputs take the second pair before the first; swapping the two arguments would still
    // compile, as both have the same type.
    ASSERT_EQ(info->GetEnhancedMSMSHead(value, secondPair, firstPair, 0), 2);
    EXPECT_EQ(value, 4);
    EXPECT_EQ(secondPair, std::make_pair(3, 4));
    EXPECT_EQ(firstPair, std::make_pair(1, 2));
    std::vector<int32_t> values;
    // The activation codes are what was stored through SetNodeValues2.
    ASSERT_EQ(info->GetActivationCodes(values, 0), 2);
    EXPECT_EQ(values, std::vector<int32_t>{128});
    ASSERT_EQ(info->GetEnhancedMSMSValues3(values, 0), 2);
    EXPECT_EQ(values, std::vector<int32_t>{30});
    std::vector<std::vector<float>> arrays;
    ASSERT_EQ(info->GetEnhancedMSMSArrays3(arrays, 0), 2);
    EXPECT_EQ(arrays, (std::vector<std::vector<float>>{{3.5f}}));
    // The table has one row, so index 1 is past its end. This getter answers 0 there instead of
    // throwing as GetParameterValue does.
    EXPECT_EQ(info->GetEnhancedMSMSValues1(values, 1), 0);
}

}  // namespace
