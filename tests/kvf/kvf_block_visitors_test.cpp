// The writer's visitors: the numbers the set visitor gives to the objects of an analysis, and
// the quick-information entries the quick-information visitor gathers, read back by the
// quick-information collection.

#include "backends/kvf/container/kvf_block_visitors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "backends/kvf/container/kvf_analysis_meta_info.h"
#include "backends/kvf/container/kvf_extension_data.h"
#include "backends/kvf/container/kvf_line_spectrum.h"
#include "backends/kvf/container/kvf_quick_info_collection.h"
#include "backends/kvf/container/kvf_scan_spectrum.h"
#include "backends/kvf/container/kvf_segment_condition.h"
#include "backends/kvf/container/kvf_spectrum_condition.h"
#include "omra/src/omrageneric/factory_registry.h"
#include "omra/src/omrageneric/parameter_value_collection.h"
#include "tests/support/calibration_blobs.h"

namespace {

using namespace QORV::OMRA;
using namespace QORV::OMRA::KVF;
using qorv::calibration::ICalibrationTransformatorPtr;

// Copying the whole struct into bytes lets one comparison cover every field at once, together with
// any bytes between the fields. The struct must stay trivially copyable for this memcpy to be
// valid.
std::vector<uint8_t> FixedBytes(const KvfQuickInfoEntry& entry) {
    std::vector<uint8_t> bytes(sizeof entry);
    std::memcpy(bytes.data(), &entry, sizeof entry);
    return bytes;
}

// Goes through the same serialization factory that the quick-information test uses to predict the
// stored blob, so the calibration is one the serializer can write out again. Callers that need a
// real object assert that the result is not null.
ICalibrationTransformatorPtr LinearTransformator() {
    const std::vector<uint8_t> blob = lumivane::test::StandardLinearCalibrationBlob();
    return GetTransformatorSerializationFactory()->DeserializeFromBlob({blob.begin(), blob.end()});
}

ParameterValueCollectionEx<int32_t> IntCollection(int32_t id, int32_t value) {
    ParameterValueCollectionEx<int32_t> collection;
    collection.push_back({id, value});
    return collection;
}

// A serializer whose blobs are only their 4-byte head.
class HeadOnlySerialization : public qorv::calibration::ICalibrationTransformatorFactorySerialization {
public:
    // The blob is exactly four bytes, so nothing is left once the two 16-bit head words are taken.
    // Read as little-endian words they would be 0x1002 and 0, which makes the all-ones values
    // expected later impossible to confuse with a plain copy of the head.
    void SerializeToBlob(ICalibrationTransformatorPtr, std::vector<unsigned char>& blob) const override {
        blob = {2, 16, 0, 0};
    }
    void SerializeToBlob(ICalibrationTransformatorPtr, std::vector<unsigned char>& blob, std::uint8_t,
                         std::uint8_t, std::uint8_t, std::uint8_t) const override {
        blob.clear();
    }
    ICalibrationTransformatorPtr DeserializeFromBlob(const std::vector<unsigned char>&) const override {
        return nullptr;
    }
    void SerializeToString(ICalibrationTransformatorPtr, std::string& text) const override { text.clear(); }
    ICalibrationTransformatorPtr DeserializeFromString(const std::string&) const override { return nullptr; }
    int GetStringVersionNumberOfStringPrefix(const std::string&) const override { return 0; }
};

// Pins the unset entry byte for byte: 28 + 5 * 4 + 4 + 4 + 4 = 60 bytes. The unset floats are -1
// and not 0, and three of the four single bytes are 0xFF, so a field that was never visited can be
// told from one holding zero.
TEST(KvfBlockVisitorsTest, NewAndResetEntryCarryTheUnsetValues) {
    const std::vector<uint8_t> expected = lumivane::test::ByteBuilder()
                                              .Fill(28)
                                              .F32(-1.0f)
                                              .F32(-1.0f)
                                              .F32(-1.0f)
                                              .F32(-1.0f)
                                              .F32(-1.0f)
                                              .Bytes({0xFF, 0xFF, 0x00, 0xFF})
                                              .F32(-1.0f)
                                              .Fill(4)
                                              .Take();
    KvfQuickInfoList list;
    // The visitor keeps its current entry to itself. Of the shared list it fills the head, when it
    // visits the meta information; adding finished entries to the list is left to the caller.
    CQuickInfoVisitor visitor(list);
    EXPECT_EQ(FixedBytes(visitor.GetEntry().fixed), expected);

    CSpectrumConditionImpl condition;
    condition.SetPrecursorValues({500.5f});
    condition.SetTimeStamp(9);
    CScanSpectrumImpl scan;
    CExtensionDataImpl extension;
    extension.AddExtension2(IntCollection(1, 2));
    visitor.VisitSpectrumCondition(condition);
    visitor.VisitScanSpectrum(scan);
    visitor.VisitExtension(extension);
    // Without this check the comparison after Reset would also pass if the visits had changed
    // nothing.
    EXPECT_NE(FixedBytes(visitor.GetEntry().fixed), expected);

    // Reset must clear four things together: the fixed part, the precursor values, the calibration
    // blob and the sub-entries. Anything left behind would leak into the entry of the next
    // spectrum.
    visitor.Reset();
    EXPECT_EQ(FixedBytes(visitor.GetEntry().fixed), expected);
    EXPECT_TRUE(visitor.GetEntry().values.empty());
    EXPECT_TRUE(visitor.GetEntry().blob.empty());
    EXPECT_TRUE(visitor.GetSubEntries().empty());
}

// Numbers are handed out in the order of the Accept calls. A spectrum condition advances the
// spectrum number, and the scan, line and extension that follow take that number over, so the
// condition has to come first within its spectrum.
TEST(KvfBlockVisitorsTest, SetVisitorNumbersTheObjectsOfAnAnalysis) {
    CSetVisitor numbers("run 7", 42);
    CAnalysisMetaInfoImpl metaInfo;
    metaInfo.Accept(numbers);
    EXPECT_EQ(metaInfo.GetAnalysisLabel(), "run 7");
    EXPECT_EQ(metaInfo.GetAnalysisValue(), 42u);

    // The segment is given as a zero-based index and stored counted from one, so 1 becomes 2 in
    // the segment condition and in the spectra numbered after it.
    numbers.SetCurrentSegment(1);
    CSegmentConditionImpl segment;
    segment.Accept(numbers);
    EXPECT_EQ(segment.GetAnalysisValue(), 42u);
    EXPECT_EQ(segment.GetSegmentNumber(), 2u);

    // Two spectra: the first with scan, line and extension, the second with a line only.
    numbers.SetDataKind(3);
    CSpectrumConditionImpl first;
    CScanSpectrumImpl scan;
    CLineSpectrumImpl firstLine(256, nullptr);
    CExtensionDataImpl extension;
    first.Accept(numbers);
    scan.Accept(numbers);
    firstLine.Accept(numbers);
    extension.Accept(numbers);
    // The data kind is copied into the writer value of each condition visited from here on. It has
    // to be changed before the second condition is accepted, or that condition would store 3 as
    // well.
    numbers.SetDataKind(2);
    CSpectrumConditionImpl second;
    CLineSpectrumImpl secondLine(256, nullptr);
    second.Accept(numbers);
    secondLine.Accept(numbers);

    EXPECT_EQ(first.GetSegmentNumber(), 2u);
    EXPECT_EQ(first.GetSpectrumNumber(), 1u);
    EXPECT_EQ(first.GetWriterValue(), 3u);
    EXPECT_EQ(second.GetSpectrumNumber(), 2u);
    EXPECT_EQ(second.GetWriterValue(), 2u);
    EXPECT_EQ(scan.GetFixedPart().spectrumNumber, 1u);
    EXPECT_EQ(scan.GetFixedPart().scanNumber, 1u);
    EXPECT_EQ(firstLine.GetHeader().spectrumNumber, 1u);
    EXPECT_EQ(firstLine.GetHeader().lineSpectrumNumber, 1u);
    EXPECT_EQ(secondLine.GetHeader().spectrumNumber, 2u);
    // Lines have their own running number, which goes on across spectra: this is the second line
    // of the analysis. Scans are counted apart from them.
    EXPECT_EQ(secondLine.GetHeader().lineSpectrumNumber, 2u);
    EXPECT_EQ(extension.GetFixedPart().ownerType, 0x2002u);
    EXPECT_EQ(extension.GetFixedPart().spectrumNumber, 1u);
    EXPECT_EQ(extension.GetFixedPart().extensionNumber, 1u);
    // The counters hold the zero-based index of the last object numbered, one less than the stored
    // number: two spectra leave 1, one scan leaves 0.
    EXPECT_EQ(numbers.GetSpectrumCounter(), 1);
    EXPECT_EQ(numbers.GetScanCounter(), 0);
    EXPECT_EQ(numbers.GetLineCounter(), 1);
    EXPECT_EQ(numbers.GetExtensionCounter(), 0);
}

// Accepting the set visitor changes the line itself: summaries still unset are computed from its
// columns and written into its head, while a summary the caller has set is kept.
TEST(KvfBlockVisitorsTest, SetVisitorCompletesTheLineSummariesNotSetExplicitly) {
    CSetVisitor numbers("", 0);
    CLineSpectrumImpl derived(256, nullptr);
    derived.SetPositions(std::vector<double>{100.5, 200.25, 300.0});
    derived.SetIntensities(std::vector<double>{10.0, 40.0, 20.0});
    CLineSpectrumImpl explicitSum(256, nullptr);
    explicitSum.SetPositions(std::vector<double>{1.0, 2.0});
    explicitSum.SetIntensities(std::vector<double>{3.0, 4.0});
    explicitSum.SetIntensitySum(99.0f);
    CLineSpectrumImpl empty(256, nullptr);
    // The three lines cover the three outcomes: everything derived, one value given by the caller,
    // and no peaks at all.
    for (CLineSpectrumImpl* line : {&derived, &explicitSum, &empty}) line->Accept(numbers);

    const KvfLineRecordHead& head = derived.GetHeader();
    EXPECT_EQ(head.firstPosition, 100.5f);
    EXPECT_EQ(head.lastPosition, 300.0f);
    EXPECT_EQ(head.smallestIntensity, 10.0f);
    EXPECT_EQ(head.largestIntensity, 40.0f);
    // 10 + 40 + 20 = 70. The inputs are exactly representable as float, so exact comparison works
    // although the columns are doubles.
    EXPECT_EQ(head.intensitySum, 70.0f);
    // The columns would add up to 7, but the explicit 99 wins. The other summaries of the same
    // line are still derived, as the largest intensity of 4 shows.
    EXPECT_EQ(explicitSum.GetHeader().intensitySum, 99.0f);
    EXPECT_EQ(explicitSum.GetHeader().largestIntensity, 4.0f);
    // Without peaks the summaries become 0.
    EXPECT_EQ(empty.GetHeader().intensitySum, 0.0f);
    EXPECT_EQ(empty.GetHeader().lastPosition, 0.0f);
}

// Follows one spectrum through both visitors. The quick-information visitor has seen a single
// condition yet reports spectrum 2, so it takes the number from the object; the set visitor must
// therefore run over the objects first.
TEST(KvfBlockVisitorsTest, QuickInfoEntryOfASpectrumWithPrecursorsCalibrationAndParts) {
    KvfQuickInfoList list;
    CQuickInfoVisitor visitor(list);
    CSetVisitor numbers("", 0);

    CAnalysisMetaInfoImpl metaInfo(25);
    InstrumentTypeRecord instrument;
    instrument.typeCode = 0x1234;
    metaInfo.SetInstrumentTypeRecord(instrument);
    metaInfo.Accept(visitor);
    // Instrument type and time stamp base belong to the head of the list, shared by its entries,
    // and are filled in as soon as the meta information is visited.
    EXPECT_EQ(list.head.instrumentType, 0x1234);
    EXPECT_EQ(list.head.timeStampBase, 25u);

    const ICalibrationTransformatorPtr linear = LinearTransformator();
    ASSERT_NE(linear, nullptr);
    CSpectrumConditionImpl condition;
    condition.SetPrecursorValues({512.25f, 733.5f});
    condition.SetCalibrationTransformator(linear);
    // The value is larger than 32 bits can hold, so a time stamp narrowed on its way into the
    // entry would show.
    condition.SetTimeStamp(123456789012);
    condition.SetPolarity(1);
    condition.SetAcquisitionMode(4);
    condition.SetScanMode(6);
    condition.SetConditionValue(2.5f);
    CScanSpectrumImpl scan;
    CLineSpectrumImpl line(256, nullptr);
    line.SetPositions(std::vector<double>{100.5, 200.25});
    line.SetIntensities(std::vector<double>{10.0, 40.0});
    CExtensionDataImpl extension;
    extension.AddExtension(IntCollection(1, 1));  // the record's own entries stay out of the row
    extension.AddExtension2(IntCollection(2, 2));

    // The second spectrum of segment 2 (stored 3), visited in the writer's order.
    numbers.SetCurrentSegment(2);
    CSpectrumConditionImpl earlier;
    // This spectrum uses up number 1 and is never shown to the quick-information visitor, so the
    // entry below must carry 2.
    earlier.Accept(numbers);
    condition.Accept(numbers);
    scan.Accept(numbers);
    line.Accept(numbers);
    condition.Accept(visitor);
    scan.Accept(visitor);
    line.Accept(visitor);
    extension.Accept(visitor);

    const KvfQuickInfoRecord& entry = visitor.GetEntry();
    EXPECT_EQ(entry.fixed.spectrumNumber, 2u);
    EXPECT_EQ(entry.fixed.segmentNumber, 3u);
    EXPECT_EQ(entry.fixed.timeStamp, 123456789012);
    EXPECT_EQ(entry.fixed.dataFlags, 3u);
    EXPECT_EQ(entry.fixed.firstPeakPosition, 100.5f);
    EXPECT_EQ(entry.fixed.lastPeakPosition, 200.25f);
    EXPECT_EQ(entry.fixed.firstLineValue, 10.0f);
    EXPECT_EQ(entry.fixed.highestIntensity, 40.0f);
    EXPECT_EQ(entry.fixed.intensitySum, 50.0f);
    EXPECT_EQ(entry.fixed.polarity, 1);
    EXPECT_EQ(entry.fixed.acquisitionMode, 4);
    EXPECT_EQ(entry.fixed.scanMode, 6);
    EXPECT_EQ(entry.fixed.conditionValue, 2.5f);
    // The count goes with the values kept beside the fixed part, here the two precursors.
    EXPECT_EQ(entry.fixed.arrayCount, 2);
    EXPECT_EQ(entry.values, (std::vector<float>{512.25f, 733.5f}));

    // The calibration as the serializer stores it: its head words, then the rest as the blob.
    std::vector<unsigned char> blob;
    GetTransformatorSerializationFactory()->SerializeToBlob(condition.GetCalibrationTransformator(), blob);
    // The comparison below starts at blob.begin() + 4, which would be an invalid range for a
    // shorter blob.
    ASSERT_GT(blob.size(), 4u);
    EXPECT_EQ(entry.fixed.calibrationHeadWord1, 4098);
    EXPECT_EQ(entry.fixed.calibrationHeadWord2, 0);
    EXPECT_EQ(entry.blob, std::vector<uint8_t>(blob.begin() + 4, blob.end()));

    // Two entries were added to the extension, but just the one from AddExtension2 becomes a
    // sub-entry.
    ASSERT_EQ(visitor.GetSubEntries().size(), 1u);
    EXPECT_EQ(visitor.GetSubEntries()[0].payload, extension.GetSecondaryEntries()[0].payload);
}

// A calibration without anything behind its head is marked with 0xFFFF in both words, which keeps
// it distinct from a spectrum without calibration, where both words are 0.
TEST(KvfBlockVisitorsTest, CalibrationThatIsOnlyItsHeadSetsBothWordsToAllOnes) {
    KvfQuickInfoList list;
    // The second argument replaces the serializer, so the visitor meets a blob of four bytes
    // although the transformator is a real one.
    CQuickInfoVisitor visitor(list, std::make_shared<HeadOnlySerialization>());
    CSpectrumConditionImpl calibrated;
    calibrated.SetCalibrationTransformator(LinearTransformator());
    CSpectrumConditionImpl uncalibrated;

    uncalibrated.Accept(visitor);
    EXPECT_EQ(visitor.GetEntry().fixed.calibrationHeadWord1, 0);
    EXPECT_EQ(visitor.GetEntry().fixed.calibrationHeadWord2, 0);
    calibrated.Accept(visitor);
    EXPECT_EQ(visitor.GetEntry().fixed.calibrationHeadWord1, 0xFFFF);
    EXPECT_EQ(visitor.GetEntry().fixed.calibrationHeadWord2, 0xFFFF);
    EXPECT_TRUE(visitor.GetEntry().blob.empty());
}

// Runs the cycle a writer needs for each spectrum: number the condition, visit it, copy the entry
// into the list, reset. The list is then turned into bytes and read back, where stored numbers
// counted from one come out zero-based again.
TEST(KvfBlockVisitorsTest, EntriesOfTheVisitorReadBackWithTheirSpectrumNumbers) {
    KvfQuickInfoList list;
    CQuickInfoVisitor visitor(list);
    CSetVisitor numbers("", 0);
    // The 100 is the time stamp base that the reader multiplies by: stored stamps 5, 5 and 6 come
    // back as 500, 500 and 600.
    CAnalysisMetaInfoImpl metaInfo(100);
    metaInfo.Accept(visitor);

    // Three spectra in segments 0, 0 and 1 (stored 1, 1 and 2).
    for (uint32_t segment : {0u, 0u, 1u}) {
        numbers.SetCurrentSegment(segment);
        CSpectrumConditionImpl condition;
        condition.SetTimeStamp(5 + segment);
        condition.SetPrecursorValues(segment == 1 ? std::vector<float>{600.5f} : std::vector<float>{});
        condition.Accept(numbers);
        condition.Accept(visitor);
        // The entry is copied here, before Reset clears the visitor for the next spectrum.
        list.entries.push_back(visitor.GetEntry());
        visitor.Reset();
    }

    const CQuickInfoCollectionImpl collection(QuickInfoListBytes(list));
    ASSERT_EQ(collection.GetEntryCount(), 3u);
    EXPECT_TRUE(collection.HasSpectrumNumbers());
    std::vector<int32_t> spectra;
    collection.GetSpectrumNumbers(spectra);
    // Stored as 1, 2 and 3. The numbering goes on when the segment changes and does not restart.
    EXPECT_EQ(spectra, (std::vector<int32_t>{0, 1, 2}));
    std::vector<int32_t> segments;
    collection.GetSegmentNumbers(segments);
    EXPECT_EQ(segments, (std::vector<int32_t>{0, 0, 1}));
    std::vector<uint64_t> times;
    collection.GetTimes(times);
    EXPECT_EQ(times, (std::vector<uint64_t>{500, 500, 600}));
    std::vector<std::vector<float>> precursors;
    collection.GetPrecursorLists(precursors);
    // Spectra without precursors keep an empty list at their position, so the index still matches
    // the other columns.
    EXPECT_EQ(precursors, (std::vector<std::vector<float>>{{}, {}, {600.5f}}));
}

}  // namespace
