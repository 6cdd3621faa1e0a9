// The KVF analysis reader over analyses written by the test analysis builder: what the open
// collects from the index or from the finished analysis's own tables, the operations on them,
// and damaged input that must fail with a data-access exception.

#include "backends/kvf/container/kvf_analysis_read.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backends/kvf/container/kvf_analysis_meta_info.h"
#include "backends/kvf/container/kvf_block_io.h"
#include "backends/kvf/container/kvf_condition_interfaces.h"
#include "backends/kvf/container/kvf_extension_data.h"
#include "backends/kvf/container/kvf_instrument_info.h"
#include "backends/kvf/container/kvf_iquick_info_collection.h"
#include "backends/kvf/container/kvf_line_spectrum.h"
#include "backends/kvf/container/kvf_quick_info_collection.h"
#include "backends/kvf/container/kvf_scan_spectrum.h"
#include "backends/kvf/container/kvf_spectrum_condition.h"
#include "foundation/gvl/src/generic/heap_binary.h"
#include "foundation/gvl/src/generic/magic_number.h"
#include "omra/src/omrabase/omra_log.h"
#include "omra/src/omrageneric/calibration_information.h"
#include "omra/src/omrageneric/spectrum_type_key.h"
#include "tests/kvf/kvf_spectrum_test_support.h"
#include "tests/kvf/kvf_test_hooks.h"
#include "tests/support/calibration_blobs.h"
#include "tests/support/content_errors.h"
#include "tests/support/kvf_analysis_builder.h"

namespace lumivane {
namespace test {
namespace {

using QORV::OMRA::COMRABaseException;
using QORV::OMRA::COMRACompressionException;
using QORV::OMRA::COMRAContentException;
using QORV::OMRA::COMRAFileException;
using QORV::OMRA::COMRAInvalidIndexException;
using QORV::OMRA::KVF::CAnalysisReadImpl;
using QORV::OMRA::KVF::KvfReaderOptions;
using QORV::OMRA::KVF::SpectrumOffsets;
namespace READ = QORV::OMRA::KVF::READ;

std::string Hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%" PRIx64, value);
    return text;
}

// Three spectra: an MS1 with a Real32 profile and layout-1 lines, an MS2 with precursor 500.25,
// a profile and layout-2 lines and an extension, and a lines-only MS1 (layout 3).
KvfAnalysisDescription ThreeSpectra() {
    KvfAnalysisDescription d;
    d.calibrationBlob = LinearCalibrationBlob(100.0, 0.5);
    d.instrumentIdentifier = "instrument-7";
    d.analysisConditionValue = 42;
    KvfSpectrumDescription ms1;
    ms1.retentionTicks = 10;
    ms1.profile = KvfProfileDescription{9, {5.0, 6.0, 7.0, 8.0}, {}};
    ms1.lines = KvfLinesDescription{1, {10.0, 20.0}, {100.0, 200.0}};
    KvfSpectrumDescription ms2;
    ms2.retentionTicks = 20;
    ms2.msLevel = 2;
    ms2.precursors = {500.25f};
    ms2.profile = KvfProfileDescription{10, {1.5, 2.5}, {}};
    ms2.lines = KvfLinesDescription{2, {4.0}, {40.0}};
    ms2.collisionEnergyForm = KvfCollisionEnergyForm::kTyped;
    ms2.collisionEnergy = 35.5;
    KvfSubEntry entry;
    entry.typeGuid[0] = 0x42;
    entry.payload = {1, 2, 3};
    ms2.extensionEntries = {entry};
    KvfSpectrumDescription linesOnly;
    linesOnly.retentionTicks = 30;
    linesOnly.profile.reset();
    linesOnly.lines = KvfLinesDescription{3, {2.0, 6.0}, {1.0, 3.0}};
    d.spectra = {ms1, ms2, linesOnly};
    return d;
}

// A temporary analysis folder written from a description.
class AnalysisFolder {
public:
    explicit AnalysisFolder(const KvfAnalysisDescription& d) : m_image(BuildKvfAnalysis(d)) { Write(); }
    explicit AnalysisFolder(KvfAnalysisImage image) : m_image(std::move(image)) { Write(); }
    std::string Path() const { return m_folder.Path().string(); }
    std::filesystem::path File(const char* name) const { return m_folder.Path() / name; }
    KvfAnalysisImage& Image() { return m_image; }
    void Write() { WriteKvfAnalysis(m_image, m_folder.Path()); }

private:
    TempFolder m_folder;
    KvfAnalysisImage m_image;
};

std::vector<double> Masses(const READ::LineSpectrumPtr& line) {
    std::vector<double> masses;
    line->GetMasses(masses);
    return masses;
}

// What a reader answers, gathered so that two readers can be compared. The line, scan and
// extension parts are read only when asked for.
struct Answers {
    int32_t spectra = 0;
    int32_t segments = 0;
    std::vector<int32_t> spectrumNumbers, segmentNumbers, parts;
    std::vector<uint64_t> times;
    std::vector<int32_t> msLevels;
    std::vector<int32_t> lineNumbers, scanNumbers, extensionNumbers;
    std::vector<std::vector<double>> masses, intensities;
    uint32_t quickInfoEntries = 0;
    std::vector<int32_t> quickInfoFlags;

    bool operator==(const Answers& o) const {
        return spectra == o.spectra && segments == o.segments && spectrumNumbers == o.spectrumNumbers &&
               segmentNumbers == o.segmentNumbers && parts == o.parts && times == o.times &&
               msLevels == o.msLevels && lineNumbers == o.lineNumbers && scanNumbers == o.scanNumbers &&
               extensionNumbers == o.extensionNumbers && masses == o.masses && intensities == o.intensities &&
               quickInfoEntries == o.quickInfoEntries && quickInfoFlags == o.quickInfoFlags;
    }
};

Answers Ask(CAnalysisReadImpl& reader, bool withParts = false) {
    Answers a;
    reader.GetNumberOfSpectra(a.spectra);
    reader.GetNumberOfSegments(a.segments);
    for (uint32_t i = 0; i < static_cast<uint32_t>(a.spectra); ++i) {
        READ::SpectrumConditionPtr condition;
        int32_t spectrum = -7, segment = -7;
        reader.GetSpectrum(condition, spectrum, segment, i);
        a.spectrumNumbers.push_back(spectrum);
        a.segmentNumbers.push_back(segment);
        // A spectrum lost in its place has no condition: time and MS level 0.
        a.times.push_back(condition ? condition->GetTimeStampInMicroseconds() : 0);
        a.msLevels.push_back(condition ? condition->GetMSLevel() : 0);
        bool scan = false, line = false, extension = false;
        reader.HasScanSpectrum(scan, i);
        reader.HasLineSpectrum(line, i);
        reader.HasSpectrumExtension(extension, i);
        a.parts.push_back((scan ? 1 : 0) | (line ? 2 : 0) | (extension ? 4 : 0));
        if (!withParts) continue;
        READ::LineSpectrumPtr linePart;
        READ::ScanSpectrumPtr scanPart;
        READ::ExtensionPtr extensionPart;
        int32_t lineNumber = -7, scanNumber = -7, extensionNumber = -7;
        reader.GetSpectrum(condition, spectrum, linePart, lineNumber, scanPart, scanNumber, segment,
                           extensionPart, extensionNumber, i);
        a.lineNumbers.push_back(lineNumber);
        a.scanNumbers.push_back(scanNumber);
        a.extensionNumbers.push_back(extensionNumber);
        a.masses.push_back(linePart ? Masses(linePart) : std::vector<double>{});
        std::vector<double> intensities;
        if (scanPart) scanPart->GetIntensities(intensities);
        a.intensities.push_back(intensities);
    }
    std::shared_ptr<READ::IQuickInfoCollection> quickInfo;
    reader.GetQuickInfoCollection(quickInfo);
    a.quickInfoEntries = quickInfo->GetEntryCount();
    quickInfo->GetDataFlags(a.quickInfoFlags);
    return a;
}

class KvfAnalysisReadTest : public ::testing::Test {
protected:
    KvfHooksFixture m_hooks;
};

TEST_F(KvfAnalysisReadTest, IndexAndFinishedTablesAnswerAlike) {
    KvfAnalysisDescription withIndex = ThreeSpectra();
    withIndex.withIndex = true;
    withIndex.withTable = true;
    AnalysisFolder indexed(withIndex);
    AnalysisFolder finished(ThreeSpectra());

    CAnalysisReadImpl a(indexed.Path());
    CAnalysisReadImpl b(finished.Path());
    EXPECT_EQ(a.GetIndexState(), 0);
    EXPECT_NE(b.GetIndexState(), 0);
    EXPECT_EQ(a.GetSegmentOffsets(), b.GetSegmentOffsets());

    const Answers answers = Ask(a);
    EXPECT_TRUE(answers == Ask(b));
    EXPECT_EQ(answers.spectra, 3);
    EXPECT_EQ(answers.segments, 1);
    EXPECT_EQ(answers.spectrumNumbers, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(answers.segmentNumbers, (std::vector<int32_t>{0, 0, 0}));
    // Scan 1, line 2, extension 4: the lines-only spectrum has no scan.
    EXPECT_EQ(answers.parts, (std::vector<int32_t>{3, 7, 2}));
    EXPECT_EQ(answers.times, (std::vector<uint64_t>{1000, 2000, 3000}));
    EXPECT_EQ(answers.msLevels, (std::vector<int32_t>{0, 2, 0}));
    EXPECT_EQ(answers.quickInfoEntries, 3u);
    EXPECT_EQ(answers.quickInfoFlags, (std::vector<int32_t>{3, 3, 2}));

    for (CAnalysisReadImpl* reader : {&a, &b}) {
        READ::AnalysisKind kind;
        reader->GetAnalysisKind(kind);
        EXPECT_EQ(kind.kind, 2);
        QORV::GVL::GENERIC::CGuid guid;
        reader->GetAnalysisGuid(guid);
        EXPECT_EQ(guid.ToBytes()[0], 1);
        int32_t segmentNumber = -1;
        std::shared_ptr<const READ::ISegmentCondition> segment;
        reader->GetSegment(segmentNumber, segment, 0);
        EXPECT_TRUE(segment);
        EXPECT_EQ(segmentNumber, 0);
        std::shared_ptr<const READ::IAnalysisMetaInfo> meta;
        reader->GetAnalysisMetaInfo(meta);
        ASSERT_TRUE(meta);
        std::string sample;
        meta->GetText8(sample);
        EXPECT_EQ(sample, "Sample");
        EXPECT_EQ(reader->GetTimeStampBase(), 100);
    }

    // Only the index names the instrument information and the analysis condition; the tables
    // of a finished analysis list segments and spectra alone.
    std::shared_ptr<const READ::IInstrumentInfo> info;
    a.GetInstrumentInfo(info);
    ASSERT_TRUE(info);
    std::string identifier;
    info->GetThirdText(identifier);
    EXPECT_EQ(identifier, "instrument-7");
    std::shared_ptr<const READ::IAnalysisCondition> condition;
    a.GetAnalysisCondition(condition);
    ASSERT_TRUE(condition);
    QORV::OMRA::KVF::IntValues ints;
    condition->GetParameterValues(ints);
    EXPECT_EQ(ints, (QORV::OMRA::KVF::IntValues{{1, 42}}));
    info.reset();
    condition.reset();
    b.GetInstrumentInfo(info);
    b.GetAnalysisCondition(condition);
    EXPECT_FALSE(info);
    EXPECT_FALSE(condition);
}

TEST_F(KvfAnalysisReadTest, PartsReadThroughTheSpectrumCalibration) {
    KvfAnalysisDescription withIndex = ThreeSpectra();
    withIndex.withIndex = true;
    AnalysisFolder indexed(withIndex);
    AnalysisFolder finished(ThreeSpectra());
    CAnalysisReadImpl a(indexed.Path());
    CAnalysisReadImpl b(finished.Path());
    const Answers answers = Ask(a, true);
    EXPECT_TRUE(answers == Ask(b, true));
    EXPECT_EQ(answers.lineNumbers, (std::vector<int32_t>{0, 1, 2}));
    // The lines-only spectrum: empty scan, number 0; no extension leaves the number alone.
    EXPECT_EQ(answers.scanNumbers, (std::vector<int32_t>{0, 1, 0}));
    EXPECT_EQ(answers.extensionNumbers, (std::vector<int32_t>{-7, 0, -7}));
    // m/z = 100 + 0.5 * position through the Linear calibration of each condition.
    EXPECT_EQ(answers.masses[0], (std::vector<double>{105.0, 110.0}));
    EXPECT_EQ(answers.masses[1], (std::vector<double>{102.0}));
    EXPECT_EQ(answers.masses[2], (std::vector<double>{101.0, 103.0}));
    EXPECT_EQ(answers.intensities[0], (std::vector<double>{5.0, 6.0, 7.0, 8.0}));
    EXPECT_EQ(answers.intensities[1], (std::vector<double>{1.5, 2.5}));
}

// Each part converts through its own spectrum's calibration, also when the spectrum before had
// another one, and through a transformator of its own: the scan and line records of one
// spectrum, and of spectra that share their calibration bytes, never share a transformator.
TEST_F(KvfAnalysisReadTest, EachPartConvertsThroughACopyOfItsOwnSpectrumsCalibration) {
    KvfAnalysisDescription d;
    d.calibrationBlob = LinearCalibrationBlob(100.0, 0.5);
    KvfSpectrumDescription spectrum;
    spectrum.profile = KvfProfileDescription{9, {1.0, 2.0}, {}};
    spectrum.lines = KvfLinesDescription{1, {2.0}, {10.0}};
    d.spectra = {spectrum, spectrum, spectrum};
    KvfAnalysisImage image = BuildKvfAnalysis(d);
    // The second spectrum's first coefficient becomes 300: its condition holds other bytes.
    const std::vector<uint8_t> first = ByteBuilder().F64(100.0).Take();
    const auto begin = image.analysis.begin() + static_cast<std::ptrdiff_t>(image.spectra[1].condition);
    const auto at = std::search(begin, image.analysis.end(), first.begin(), first.end());
    ASSERT_NE(at, image.analysis.end());
    PatchU64(image.analysis, static_cast<uint64_t>(at - image.analysis.begin()),
             0x4072C00000000000u);  // 300.0
    AnalysisFolder folder(std::move(image));
    CAnalysisReadImpl reader(folder.Path());

    // The records are all kept, so that no transformator's address can be taken again.
    std::vector<READ::ScanSpectrumPtr> scans;
    std::vector<READ::LineSpectrumPtr> lines;
    std::vector<const void*> transformators;
    const double starts[] = {100.0, 300.0, 100.0};
    for (uint32_t i = 0; i < 3; ++i) {
        READ::ScanSpectrumPtr scan;
        READ::LineSpectrumPtr line;
        int32_t number = 0;
        reader.GetSpectrum(scan, number, i);
        reader.GetSpectrum(line, number, i);
        std::vector<double> masses;
        scan->GetMasses(masses);
        EXPECT_EQ(masses, (std::vector<double>{starts[i], starts[i] + 0.5})) << i;
        EXPECT_EQ(Masses(line), (std::vector<double>{starts[i] + 1.0})) << i;
        transformators.push_back(
            dynamic_cast<const QORV::OMRA::KVF::CScanSpectrumImpl&>(*scan).GetTransformator().get());
        transformators.push_back(
            dynamic_cast<const QORV::OMRA::KVF::CLineSpectrumImpl&>(*line).GetTransformator().get());
        scans.push_back(scan);
        lines.push_back(line);
    }
    std::sort(transformators.begin(), transformators.end());
    EXPECT_EQ(std::unique(transformators.begin(), transformators.end()), transformators.end());
}

// Profiles and line records longer than the reader's first read from a record's start come
// whole, also after a shorter record of their type and before one.
TEST_F(KvfAnalysisReadTest, RecordsLongerThanTheFirstReadComeWhole) {
    const std::size_t points = 3 * QORV::OMRA::KVF::CPositionalRecordReader::kWindow / sizeof(float) + 7;
    std::vector<double> profile(points);
    for (std::size_t i = 0; i < points; ++i) profile[i] = static_cast<double>(i) * 0.5;
    KvfLinesDescription manyLines{1, {}, {}};
    for (std::size_t i = 0; i < points; ++i) {
        manyLines.positions.push_back(static_cast<double>(i));
        manyLines.intensities.push_back(static_cast<double>(i) + 0.25);
    }
    KvfAnalysisDescription d;
    d.calibrationBlob = LinearCalibrationBlob(100.0, 0.5);
    KvfSpectrumDescription small;
    small.profile = KvfProfileDescription{9, {1.0, 2.0}, {}};
    small.lines = KvfLinesDescription{1, {2.0}, {10.0}};
    KvfSpectrumDescription large;
    large.profile = KvfProfileDescription{9, profile, {}};
    large.lines = manyLines;
    d.spectra = {small, large, small, large};
    AnalysisFolder folder(d);
    CAnalysisReadImpl reader(folder.Path());
    for (uint32_t i = 0; i < 4; ++i) {
        READ::ScanSpectrumPtr scan;
        READ::LineSpectrumPtr line;
        int32_t number = 0;
        reader.GetSpectrum(scan, number, i);
        reader.GetSpectrum(line, number, i);
        std::vector<double> intensities;
        scan->GetIntensities(intensities);
        EXPECT_EQ(intensities, i % 2 == 0 ? (std::vector<double>{1.0, 2.0}) : profile) << i;
        line->GetIntensities(intensities);
        EXPECT_EQ(intensities, i % 2 == 0 ? (std::vector<double>{10.0}) : manyLines.intensities) << i;
    }
}

// The finished analysis of tests/kvf/golden/make_golden.py; the values are those its comments state.
TEST_F(KvfAnalysisReadTest, GoldenAnalysisGivesItsStatedValues) {
    CAnalysisReadImpl reader(std::string(LMV_KVF_GOLDEN_DIR) + "/finished");
    const Answers a = Ask(reader);
    EXPECT_EQ(a.spectra, 2);
    EXPECT_EQ(a.segments, 1);
    EXPECT_EQ(a.spectrumNumbers, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(a.parts, (std::vector<int32_t>{3, 2}));
    EXPECT_EQ(a.msLevels, (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(a.times, (std::vector<uint64_t>{1200, 3400}));
    EXPECT_EQ(a.quickInfoFlags, (std::vector<int32_t>{3, 2}));
    READ::SpectrumConditionPtr ms2;
    int32_t spectrum = 0, segment = 0;
    reader.GetSpectrum(ms2, spectrum, segment, 1);
    std::vector<float> precursors;
    ms2->GetPrecursorValues(precursors);
    EXPECT_EQ(precursors, std::vector<float>{500.25f});

    const Answers parts = Ask(reader, true);
    EXPECT_EQ(parts.masses[0], (std::vector<double>{102.0, 104.0}));
    EXPECT_EQ(parts.masses[1], (std::vector<double>{101.0}));
    EXPECT_EQ(parts.scanNumbers, (std::vector<int32_t>{0, 0}));
    READ::ScanSpectrumPtr scan;
    int32_t scanNumber = -1;
    reader.GetSpectrum(scan, scanNumber, 0);
    ASSERT_TRUE(scan);
    std::vector<double> masses;
    scan->GetMasses(masses);
    EXPECT_EQ(masses, (std::vector<double>{100.0, 100.5, 101.0}));
}

TEST_F(KvfAnalysisReadTest, CollisionEnergyAndPrecursorReachTheCondition) {
    KvfAnalysisDescription d = ThreeSpectra();
    d.spectra[0].collisionEnergyForm = KvfCollisionEnergyForm::kLegacy;
    d.spectra[0].collisionEnergy = 12.5;
    AnalysisFolder folder(d);
    CAnalysisReadImpl reader(folder.Path());
    std::vector<double> energies;
    for (uint32_t i = 0; i < 2; ++i) {
        READ::SpectrumConditionPtr condition;
        int32_t spectrum = 0, segment = 0;
        reader.GetSpectrum(condition, spectrum, segment, i);
        QORV::OMRA::KVF::DoubleValues values;
        condition->GetParameterValues(values);
        ASSERT_EQ(values.size(), 1u);
        EXPECT_EQ(values[0].first, kKvfCollisionEnergyId);
        energies.push_back(values[0].second);
    }
    EXPECT_EQ(energies, (std::vector<double>{12.5, 35.5}));
    READ::SpectrumConditionPtr ms2;
    int32_t spectrum = 0, segment = 0;
    reader.GetSpectrum(ms2, spectrum, segment, 1);
    std::vector<float> precursors;
    ms2->GetPrecursorValues(precursors);
    EXPECT_EQ(precursors, std::vector<float>{500.25f});
}

TEST_F(KvfAnalysisReadTest, AnalysisFolderOrFileAndAnyCaseOpen) {
    KvfAnalysisImage image = BuildKvfAnalysis(ThreeSpectra());
    TempFolder folder;
    const std::vector<uint8_t> bytes = image.analysis;
    image.analysis.clear();
    WriteFileBytes(folder.Path() / "ANALYSIS.KVF", bytes);
    CAnalysisReadImpl byFolder(folder.Path().string());
    CAnalysisReadImpl byFile((folder.Path() / "analysis.kvf").string());
    int32_t count = 0;
    byFile.GetNumberOfSpectra(count);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(byFile.GetFolder(), byFolder.GetFolder());
}

TEST_F(KvfAnalysisReadTest, IndexEntriesOfSpectrumFiveAloneMakeFiveSpectra) {
    KvfAnalysisDescription d = ThreeSpectra();
    d.spectra.resize(5, d.spectra[0]);
    d.withIndex = true;
    d.indexSpectra = std::vector<uint32_t>{4};
    AnalysisFolder folder(d);
    CAnalysisReadImpl reader(folder.Path());
    const std::vector<SpectrumOffsets> spectra = reader.GetSpectrumOffsets();
    ASSERT_EQ(spectra.size(), 5u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(spectra[i].condition + spectra[i].line + spectra[i].scan + spectra[i].extension, 0u) << i;
    }
    EXPECT_EQ(spectra[4].condition, folder.Image().spectra[4].condition);
    EXPECT_EQ(spectra[4].scan, folder.Image().spectra[4].scan);
    EXPECT_EQ(spectra[4].line, folder.Image().spectra[4].line);
    // Spectrum 1 has no condition now.
    READ::SpectrumConditionPtr condition;
    int32_t spectrum = 5, segment = 5;
    EXPECT_EQ(ContentErrorCode([&] { reader.GetSpectrum(condition, spectrum, segment, 0); }), 133);
    EXPECT_EQ(spectrum, 0);
}

TEST_F(KvfAnalysisReadTest, IndexEntriesOutOfOrderGiveTheSameSpectra) {
    KvfAnalysisDescription d = ThreeSpectra();
    d.withIndex = true;
    d.indexSpectra = std::vector<uint32_t>{2, 0, 1};
    AnalysisFolder shuffled(d);
    AnalysisFolder finished(ThreeSpectra());
    CAnalysisReadImpl a(shuffled.Path());
    CAnalysisReadImpl b(finished.Path());
    EXPECT_TRUE(Ask(a) == Ask(b));
    const std::vector<SpectrumOffsets> x = a.GetSpectrumOffsets(), y = b.GetSpectrumOffsets();
    ASSERT_EQ(x.size(), y.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        EXPECT_EQ(x[i].condition, y[i].condition);
        EXPECT_EQ(x[i].scan, y[i].scan);
        EXPECT_EQ(x[i].line, y[i].line);
        EXPECT_EQ(x[i].extension, y[i].extension);
    }
}

TEST_F(KvfAnalysisReadTest, CompressedScansNeedTheirCompressor) {
    ZlibCompressorFolder plugins;
    const std::vector<float> values{1.0f, 2.0f, 4.0f};
    const uint8_t* compressed = nullptr;
    uint32_t compressedLength = 0;
    const std::shared_ptr<QORV::OMRA::ICompressor> zlib = plugins.Compressor();  // owns the output buffer
    ASSERT_TRUE(
        zlib->Compress(values.data(), static_cast<uint32_t>(values.size()), compressed, compressedLength));
    KvfAnalysisDescription d = ThreeSpectra();
    d.spectra.resize(1);
    d.spectra[0].profile = KvfProfileDescription{
        9, {1.0, 2.0, 4.0}, std::vector<uint8_t>(compressed, compressed + compressedLength)};
    KvfCompressorDescription compressor;
    const auto guid = QORV::GVL::GENERIC::CGuid(kZlibCompressorGuid).ToBytes();
    std::copy(guid.begin(), guid.end(), compressor.guid.begin());
    compressor.name = "zlib test compressor";
    d.compressor = compressor;
    AnalysisFolder folder(d);

    KvfReaderOptions options;
    options.compressors = &plugins.Registry();
    CAnalysisReadImpl reader(folder.Path(), options);
    ASSERT_EQ(reader.GetCompressorEntries().size(), 1u);
    EXPECT_EQ(reader.GetCompressorEntries()[0].name, "zlib test compressor");
    READ::ScanSpectrumPtr scan;
    int32_t scanNumber = -1;
    reader.GetSpectrum(scan, scanNumber, 0);
    ASSERT_TRUE(scan);
    std::vector<double> intensities;
    scan->GetIntensities(intensities);
    EXPECT_EQ(intensities, (std::vector<double>{1.0, 2.0, 4.0}));

    // Without the plug-in the open fails, though no scan is read.
    TempFolder empty;
    QORV::OMRA::CompressorRegistry none(empty.Path().string());
    options.compressors = &none;
    const auto e = Thrown<COMRACompressionException>([&] { CAnalysisReadImpl(folder.Path(), options); });
    EXPECT_EQ(e.GetErrorCode(), 1798);
    EXPECT_EQ(e.GetMessage(), "the following compressor is missing to read scan data : zlib test compressor");
}

TEST_F(KvfAnalysisReadTest, IndexOutOfRangeNamesTheOperation) {
    AnalysisFolder folder(ThreeSpectra());
    CAnalysisReadImpl reader(folder.Path());
    READ::SpectrumConditionPtr condition;
    READ::LineSpectrumPtr line;
    READ::ExtensionPtr extension;
    std::shared_ptr<const READ::ISegmentCondition> segment;
    int32_t a = 0, b = 0, c = 0;
    bool has = false;
    const struct {
        std::function<void()> call;
        const char* context;
    } cases[] = {
        {[&] { reader.HasScanSpectrum(has, 3); }, "CAnalysisReadImpl::HasScanSpectrum"},
        {[&] { reader.HasLineSpectrum(has, 3); }, "CAnalysisReadImpl::HasLineSpectrum"},
        {[&] { reader.HasSpectrumExtension(has, 3); }, "CAnalysisReadImpl::HasSpectrumExtension"},
        {[&] { reader.GetSegment(a, segment, 1); }, "CAnalysisReadImpl::GetSegment"},
        {[&] { reader.GetSpectrum(condition, a, b, 3); }, "CAnalysisReadImpl::GetSpectrum"},
        {[&] { reader.GetSpectrum(extension, a, 3); }, "CAnalysisReadImpl::GetSpectrum"},
        {[&] { reader.GetSpectrum(line, a, 3); }, "CAnalysisReadImpl::GetSpectrumCondition"},
        {[&] { reader.GetSpectrum(condition, a, line, b, c, 3); }, "CAnalysisReadImpl::GetSpectrumCondition"},
    };
    for (const auto& test : cases) {
        const auto e = Thrown<COMRAInvalidIndexException>(test.call);
        EXPECT_EQ(e.GetErrorCode(), 32) << test.context;
        EXPECT_EQ(e.GetMessage(), test.context);
    }
}

// A line record that names another spectrum than its condition is not this spectrum's: it is left
// out in every form that reads it, told once, and its line data are counted lost each time.
TEST_F(KvfAnalysisReadTest, PartsOfAnotherSpectrumAreLeftOutToldAndCounted) {
    KvfAnalysisDescription d = ThreeSpectra();
    d.spectra[0].lineSpectrumNumber = 2;
    AnalysisFolder folder(d);
    CAnalysisReadImpl reader(folder.Path());
    READ::SpectrumConditionPtr condition;
    READ::LineSpectrumPtr line;
    READ::ScanSpectrumPtr scan;
    READ::ExtensionPtr extension;
    int32_t a = 0, b = 0, c = 0, e = 0, f = 0;
    const std::vector<std::function<void()>> lineForms{
        [&] { reader.GetSpectrum(condition, a, line, b, c, 0); },
        [&] { reader.GetSpectrum(condition, a, line, b, scan, e, c, 0); },
        [&] { reader.GetSpectrum(line, b, 0); },
        [&] { reader.GetSpectrum(condition, a, line, b, c, extension, f, 0); },
        [&] { reader.GetSpectrum(condition, a, line, b, scan, e, c, extension, f, 0); },
    };
    std::vector<std::string> told;
    const QORV::OMRA::CDamageReportSink sink([&](const std::string& text) { told.push_back(text); });
    for (const auto& call : lineForms) {
        line = std::make_shared<QORV::OMRA::KVF::CLineSpectrumImpl>(nullptr);
        call();
        EXPECT_FALSE(line);
    }
    EXPECT_EQ(sink.DataLost(QORV::OMRA::SpectrumDataKind::Line), lineForms.size());
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("line record of spectrum 1 at "), std::string::npos) << told[0];
    EXPECT_NE(told[0].find(
                  ": its spectrum number 2 is not its spectrum condition's 1; the line record is left out"),
              std::string::npos)
        << told[0];
    // The scan of that spectrum is its own.
    reader.GetSpectrum(scan, e, 0);
    EXPECT_TRUE(scan);
}

// Stored 1-based numbers are handed out less one, whatever the stored word: the top of the range
// (0x80000000, which as a signed number less one would overflow) gives 0x7FFFFFFF, 0 gives -1.
TEST_F(KvfAnalysisReadTest, StoredNumbersOfAnyValueGiveTheirZeroBasedNumber) {
    constexpr uint32_t kTop = 0x80000000u;
    constexpr int32_t kTopLessOne = 0x7FFFFFFF;
    KvfAnalysisImage image = BuildKvfAnalysis(ThreeSpectra());
    PatchU32(image.analysis, image.spectra[0].line + 16, kTop);       // line spectrum number
    PatchU32(image.analysis, image.spectra[1].line + 16, 0);          // line spectrum number
    PatchU32(image.analysis, image.spectra[0].scan + 16, kTop);       // scan number
    PatchU32(image.analysis, image.spectra[1].extension + 20, kTop);  // extension number
    PatchU32(image.analysis, image.spectra[2].condition + 12, kTop);  // the condition's segment
    PatchU32(image.analysis, image.spectra[2].condition + 16, kTop);  // the condition's spectrum
    PatchU32(image.analysis, image.spectra[2].line + 12, kTop);       // the line's spectrum
    PatchU32(image.analysis, image.segments[0] + 16, kTop);           // the segment's number
    AnalysisFolder folder(std::move(image));
    CAnalysisReadImpl reader(folder.Path());
    const Answers a = Ask(reader, true);
    EXPECT_EQ(a.lineNumbers, (std::vector<int32_t>{kTopLessOne, -1, 2}));
    EXPECT_EQ(a.scanNumbers, (std::vector<int32_t>{kTopLessOne, 1, 0}));
    EXPECT_EQ(a.extensionNumbers, (std::vector<int32_t>{-7, kTopLessOne, -7}));
    EXPECT_EQ(a.spectrumNumbers, (std::vector<int32_t>{0, 1, kTopLessOne}));
    EXPECT_EQ(a.segmentNumbers, (std::vector<int32_t>{0, 0, kTopLessOne}));
    std::shared_ptr<const READ::ISegmentCondition> segment;
    int32_t segmentNumber = 0;
    reader.GetSegment(segmentNumber, segment, 0);
    EXPECT_EQ(segmentNumber, kTopLessOne);
}

TEST_F(KvfAnalysisReadTest, MissingPartsLeaveOutputsAsTheOperationsSay) {
    KvfAnalysisDescription d = ThreeSpectra();
    d.spectra[0].lines.reset();
    d.instrumentIdentifier.reset();
    d.analysisConditionValue.reset();
    d.spectra.resize(1);
    AnalysisFolder folder(d);
    CAnalysisReadImpl reader(folder.Path());
    READ::LineSpectrumPtr line = std::make_shared<QORV::OMRA::KVF::CLineSpectrumImpl>();
    int32_t lineNumber = 9;
    reader.GetSpectrum(line, lineNumber, 0);
    EXPECT_FALSE(line);
    EXPECT_EQ(lineNumber, 0);

    // Records the analysis lacks leave the caller's pointers untouched.
    const auto info = std::make_shared<const QORV::OMRA::KVF::CInstrumentInfoImpl>();
    std::shared_ptr<const READ::IInstrumentInfo> infoOut = info;
    reader.GetInstrumentInfo(infoOut);
    EXPECT_EQ(infoOut, info);
    READ::ExtensionPtr extension = std::make_shared<const QORV::OMRA::KVF::CExtensionDataImpl>();
    const READ::ExtensionPtr before = extension;
    int32_t extensionNumber = 4;
    reader.GetSpectrum(extension, extensionNumber, 0);
    EXPECT_EQ(extension, before);
    EXPECT_EQ(extensionNumber, 4);
    READ::AnalysisKind kind;
    reader.GetAnalysisKind(kind);
    EXPECT_EQ(kind.kind, 1);
}

// An index of another container is not read: analysis.kvf's own tables are, when it has them.
TEST_F(KvfAnalysisReadTest, IndexOfAnotherContainerIsNotRead) {
    KvfAnalysisDescription d = ThreeSpectra();
    d.withIndex = true;
    d.withLibraryHeader = false;  // nil analysis GUID
    d.indexGuid = std::array<uint8_t, 16>{{9}};
    AnalysisFolder folder(d);
    std::vector<std::string> told;
    {
        const QORV::OMRA::CDamageReportSink sink([&](const std::string& text) { told.push_back(text); });
        CAnalysisReadImpl reader(folder.Path());
        EXPECT_EQ(Ask(reader).spectra, 3);
    }
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("analysis.kvf_idx: library header frame at 0x34: container GUID "),
              std::string::npos)
        << told[0];
    d.withSpectrumTable = false;
    AnalysisFolder untabled(d);
    EXPECT_EQ(ContentErrorCode([&] { CAnalysisReadImpl reader(untabled.Path()); }), 131);

    // Without library header and with a nil index GUID the analysis opens.
    d.indexGuid.reset();
    AnalysisFolder nil(d);
    CAnalysisReadImpl reader(nil.Path());
    QORV::GVL::GENERIC::CGuid guid;
    reader.GetAnalysisGuid(guid);
    EXPECT_TRUE(guid.IsNil());
}

TEST_F(KvfAnalysisReadTest, AcquisitionWithoutIndexTimesOut) {
    AnalysisFolder folder(ThreeSpectra());
    QORV::OMRA::CONTAINER::CFileAccessLOWSTDIO writer;  // holds the write lock as an acquisition does
    ASSERT_TRUE(writer.Open(folder.File("analysis.kvf").string(), QORV::OMRA::CONTAINER::kOpenReadWrite));
    const auto e = Thrown<COMRAContentException>([&] { CAnalysisReadImpl reader(folder.Path()); });
    EXPECT_EQ(e.GetErrorCode(), 1796);
    EXPECT_EQ(e.GetMessage(),
              folder.File("analysis.kvf").string() + " reading during acquistion not possible");
    EXPECT_EQ(m_hooks.Hooks().sleeps, std::vector<uint32_t>(20, 200));
}

TEST_F(KvfAnalysisReadTest, RefreshTakesEntriesAppendedDuringAcquisition) {
    KvfAnalysisDescription d = ThreeSpectra();
    d.withIndex = true;
    d.indexFileEnd = false;
    d.indexSpectra = std::vector<uint32_t>{0, 1};
    AnalysisFolder folder(d);
    QORV::OMRA::CONTAINER::CFileAccessLOWSTDIO index;  // the acquisition still writes the index
    ASSERT_TRUE(index.Open(folder.File("analysis.kvf_idx").string(), QORV::OMRA::CONTAINER::kOpenReadWrite));

    CAnalysisReadImpl reader(folder.Path());
    const Answers before = Ask(reader);
    EXPECT_EQ(before.spectra, 2);

    const KvfSpectrumOffsets& third = folder.Image().spectra[2];
    std::vector<uint8_t> appended = KvfFrame(KvfIndexEntry(0x2002, 3, 2, third.condition));
    const std::vector<uint8_t> line = KvfFrame(KvfIndexEntry(0x1002, 3, 2, third.line));
    appended.insert(appended.end(), line.begin(), line.end());
    index.Seek(index.GetFileLength());
    ASSERT_TRUE(QORV::OMRA::CONTAINER::CFileAccessLOWSTDIO::WriteFully(index.GetHandle(), appended.data(),
                                                                       appended.size()));
    reader.Refresh();
    const Answers after = Ask(reader);
    EXPECT_EQ(after.spectra, 3);
    EXPECT_EQ(after.parts, (std::vector<int32_t>{3, 7, 2}));
    EXPECT_EQ(after.times, (std::vector<uint64_t>{1000, 2000, 3000}));
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(after.parts[i], before.parts[i]);
        EXPECT_EQ(after.spectrumNumbers[i], before.spectrumNumbers[i]);
    }
}

// The index is read ahead in windows: an entry written in part is not taken, and is once the
// acquisition completes it; an index longer than one window is read whole.
TEST_F(KvfAnalysisReadTest, IndexEntriesCompletedLaterAndIndexesBeyondOneWindowAreTaken) {
    KvfAnalysisDescription d = ThreeSpectra();
    d.withIndex = true;
    d.indexFileEnd = false;
    d.indexSpectra = std::vector<uint32_t>{0, 1};
    AnalysisFolder folder(d);
    QORV::OMRA::CONTAINER::CFileAccessLOWSTDIO index;  // the acquisition still writes the index
    ASSERT_TRUE(index.Open(folder.File("analysis.kvf_idx").string(), QORV::OMRA::CONTAINER::kOpenReadWrite));
    CAnalysisReadImpl reader(folder.Path());
    EXPECT_EQ(Ask(reader).spectra, 2);

    const KvfSpectrumOffsets& third = folder.Image().spectra[2];
    std::vector<uint8_t> entries = KvfFrame(KvfIndexEntry(0x2002, 3, 2, third.condition));
    const std::vector<uint8_t> line = KvfFrame(KvfIndexEntry(0x1002, 3, 2, third.line));
    entries.insert(entries.end(), line.begin(), line.end());
    const std::size_t part = entries.size() - 5;
    index.Seek(index.GetFileLength());
    ASSERT_TRUE(
        QORV::OMRA::CONTAINER::CFileAccessLOWSTDIO::WriteFully(index.GetHandle(), entries.data(), part));
    reader.Refresh();
    EXPECT_EQ(Ask(reader).spectra, 3);   // the condition entry is complete
    EXPECT_EQ(Ask(reader).parts[2], 0);  // the line entry is not yet
    ASSERT_TRUE(QORV::OMRA::CONTAINER::CFileAccessLOWSTDIO::WriteFully(
        index.GetHandle(), entries.data() + part, entries.size() - part));
    reader.Refresh();
    EXPECT_EQ(Ask(reader).parts, (std::vector<int32_t>{3, 7, 2}));

    KvfAnalysisDescription many = ThreeSpectra();
    many.withIndex = true;
    while (many.spectra.size() < 1200) many.spectra.push_back(many.spectra[many.spectra.size() % 3]);
    AnalysisFolder large(many);
    ASSERT_GT(std::filesystem::file_size(large.File("analysis.kvf_idx")),
              2u * QORV::OMRA::KVF::CCrcFrameReader::kReadAhead);
    CAnalysisReadImpl all(large.Path());
    const Answers answers = Ask(all);
    ASSERT_EQ(answers.spectra, 1200);
    EXPECT_EQ(answers.parts[1199], answers.parts[1199 % 3]);
}

TEST_F(KvfAnalysisReadTest, IndexHeadWrittenWhileTheOpenWaitsIsTaken) {
    KvfAnalysisDescription d = ThreeSpectra();
    d.withIndex = true;
    d.indexFileEnd = false;
    KvfAnalysisImage image = BuildKvfAnalysis(d);
    const std::vector<uint8_t> rest(image.index.begin() + 152, image.index.end());
    image.index.resize(152);  // the two header frames only
    AnalysisFolder folder(std::move(image));
    QORV::OMRA::CONTAINER::CFileAccessLOWSTDIO index;
    ASSERT_TRUE(index.Open(folder.File("analysis.kvf_idx").string(), QORV::OMRA::CONTAINER::kOpenReadWrite));
    m_hooks.Hooks().onSleep = [&](std::size_t sleeps) {
        if (sleeps != 1) return;
        index.Seek(index.GetFileLength());
        ASSERT_TRUE(QORV::OMRA::CONTAINER::CFileAccessLOWSTDIO::WriteFully(index.GetHandle(), rest.data(),
                                                                           rest.size()));
    };
    CAnalysisReadImpl reader(folder.Path());
    EXPECT_EQ(m_hooks.Hooks().sleeps, std::vector<uint32_t>{200});
    int32_t count = 0;
    reader.GetNumberOfSpectra(count);
    EXPECT_EQ(count, 3);
}

TEST_F(KvfAnalysisReadTest, UnreadableCalibrationFileFailsTheOpen) {
    AnalysisFolder folder(ThreeSpectra());
    WriteFileBytes(folder.File("calib.bin"), {1, 2, 3});
    const auto e = Thrown<COMRAFileException>([&] { CAnalysisReadImpl reader(folder.Path()); });
    EXPECT_EQ(e.GetErrorCode(), 98);
    EXPECT_EQ(e.GetMessage().rfind("could not read existing calibration information file: ", 0), 0u);
    // The file is named, and the stream's words carry no place in this program's source.
    EXPECT_EQ(e.GetFileName(), folder.File("calib.bin").string());
    EXPECT_EQ(e.GetMessage().find(" of file "), std::string::npos) << e.GetMessage();
    EXPECT_EQ(e.GetMessage().find(" in function "), std::string::npos) << e.GetMessage();
}

// A tag or a version of calib.bin that is not the one its part has is told by its place, what it
// reads and what it should be, not in the stream's own words.
TEST_F(KvfAnalysisReadTest, DamagedCalibrationFileTagsAndVersionsAreToldInWords) {
    QORV::OMRA::CalibrationInformationMap map;
    map.emplace(QORV::OMRA::SpectrumTypeKey(1, 0, 0, 0), QORV::OMRA::CreateCalibrationInformationCommon());
    QORV::GVL::GENERIC::OHeapBinary out;
    QORV::OMRA::WriteCalibrationInformationMap(out, map);
    const std::vector<uint8_t> calib = out.GetBytes();
    // The information's tag and its version 1.0 behind it.
    const uint32_t common = QORV::GVL::GENERIC::CMagicNumber::ComputeHash("CalibrationInformationCommonImpl");
    std::size_t information = 0;
    while (information + 8 <= calib.size() && std::memcmp(calib.data() + information, &common, 4) != 0)
        ++information;
    ASSERT_LT(information + 8, calib.size());
    const struct {
        std::size_t at;
        uint8_t bit;
        std::string told;
    } cases[] = {
        {0, 0x01,
         "the header of its entries at 0x0: the tag at 0x0 reads 0xbfa00005 where the map of calibration "
         "information begins with the tag 0xbfa00004; none of its entries can be read"},
        {information + 4, 0x01,
         "entry 1 of 1 (spectrum type and calibration information) at 0x8: the version number at 0x" +
             Hex(information + 4) +
             " reads 0.0 where the calibration information has its version 1.0; the "
             "entry cannot be read"},
    };
    for (const auto& c : cases) {
        AnalysisFolder folder(ThreeSpectra());
        std::vector<uint8_t> bytes = calib;
        bytes[c.at] ^= c.bit;
        WriteFileBytes(folder.File("calib.bin"), bytes);
        const auto e = Thrown<COMRAFileException>([&] { CAnalysisReadImpl reader(folder.Path()); });
        EXPECT_EQ(e.GetErrorCode(), 98);
        EXPECT_EQ(e.GetMessage(), "could not read existing calibration information file: " + c.told +
                                      "; without its calibration information the analysis is not converted");
    }
}

TEST_F(KvfAnalysisReadTest, OldAcquisitionSoftwareIsVersionTwoZeroToTwoTwoOfTheNamedSoftware) {
    const struct {
        const char* known;
        const char* name;
        const char* version;
        bool old;
    } cases[] = {
        {"Control", "Control", "2.2", true},  {"Control", "Control", "2.0", true},
        {"Control", "Control", "2.3", false}, {"Control", "Control", "3.0", false},
        {"Control", "Control", "2", false},   {"Control", "Control", "2,1", false},
        {"Control", "Other", "2.0", false},   {"", "", "2.0", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CAnalysisReadImpl::IsOldAcquisitionSoftware(c.known, c.name, c.version), c.old)
            << c.known << " " << c.name << " " << c.version;
    }
    KvfAnalysisDescription d = ThreeSpectra();
    d.softwareName = "Control";
    d.softwareVersion = "2.2";
    AnalysisFolder folder(d);
    KvfReaderOptions options;
    EXPECT_FALSE(CAnalysisReadImpl(folder.Path(), options).GetOldAcquisitionSoftwareFlag());
    options.oldAcquisitionSoftwareName = "Control";
    EXPECT_TRUE(CAnalysisReadImpl(folder.Path(), options).GetOldAcquisitionSoftwareFlag());
}

TEST_F(KvfAnalysisReadTest, FinishedAnalysisWithMissingOrShortTableListsAllItsSpectra) {
    for (const std::optional<uint32_t> rows : {std::optional<uint32_t>(), std::optional<uint32_t>(1)}) {
        KvfAnalysisDescription d = ThreeSpectra();
        d.withIndex = true;
        d.withTable = rows.has_value();
        d.tableRows = rows;
        AnalysisFolder folder(d);
        CAnalysisReadImpl reader(folder.Path());
        std::shared_ptr<READ::IQuickInfoCollection> quickInfo;
        reader.GetQuickInfoCollection(quickInfo);
        ASSERT_TRUE(quickInfo);
        EXPECT_EQ(quickInfo->GetEntryCount(), 3u);
        std::vector<int32_t> numbers;
        quickInfo->GetSpectrumNumbers(numbers);
        EXPECT_EQ(numbers, (std::vector<int32_t>{0, 1, 2}));
        std::shared_ptr<READ::IQuickInfoCollection> again;
        reader.GetQuickInfoCollection(again);
        EXPECT_EQ(again, quickInfo);
    }
}

TEST_F(KvfAnalysisReadTest, OpenFailuresHaveTheirCodes) {
    using Describe = void (*)(KvfAnalysisDescription&);
    using Patch = void (*)(KvfAnalysisImage&);
    const struct {
        const char* what;
        Describe describe;
        Patch patch;
        int32_t code;
        const char* messageEnd;
    } cases[] = {
        {"no directory", nullptr, [](KvfAnalysisImage& i) { PatchU16(i.analysis, 4, 0x0001); }, 133,
         " not a KVF analysis"},
        {"directory tag", nullptr, [](KvfAnalysisImage& i) { PatchU16(i.analysis, 6, 0x1234); }, 8, nullptr},
        {"no spectrum table", [](KvfAnalysisDescription& d) { d.withSpectrumTable = false; }, nullptr, 133,
         " missing index"},
        {"no quick-info list", [](KvfAnalysisDescription& d) { d.withQuickInfoList = false; }, nullptr, 133,
         " missing q-information"},
        {"no meta offset", [](KvfAnalysisDescription& d) { d.withMetaOffset = false; }, nullptr, 133,
         " missing analysis header"},
        {"meta head of another type", nullptr,
         [](KvfAnalysisImage& i) { PatchU16(i.analysis, i.metaHead + 4, 0x3002); }, 8, nullptr},
    };
    for (const auto& c : cases) {
        KvfAnalysisDescription d = ThreeSpectra();
        if (c.describe != nullptr) c.describe(d);
        KvfAnalysisImage image = BuildKvfAnalysis(d);
        if (c.patch != nullptr) c.patch(image);
        AnalysisFolder folder(std::move(image));
        const auto e = Thrown<COMRAContentException>([&] { CAnalysisReadImpl reader(folder.Path()); });
        EXPECT_EQ(e.GetErrorCode(), c.code) << c.what;
        if (c.messageEnd != nullptr) {
            EXPECT_EQ(e.GetMessage(), folder.File("analysis.kvf").string() + c.messageEnd) << c.what;
        }
    }
}

// Opens the analysis and reads every part of every spectrum; any failure must be a data-access
// exception.
void OpenAndReadAll(const std::string& folder) {
    CAnalysisReadImpl reader(folder);
    int32_t count = 0;
    reader.GetNumberOfSpectra(count);
    for (uint32_t i = 0; i < static_cast<uint32_t>(count); ++i) {
        READ::SpectrumConditionPtr condition;
        READ::LineSpectrumPtr line;
        READ::ScanSpectrumPtr scan;
        READ::ExtensionPtr extension;
        int32_t a = 0, b = 0, c = 0, e = 0, f = 0;
        reader.GetSpectrum(condition, a, e, i);
        reader.GetSpectrum(condition, a, line, b, scan, c, e, extension, f, i);
    }
    std::shared_ptr<READ::IQuickInfoCollection> quickInfo;
    reader.GetQuickInfoCollection(quickInfo);
}

TEST_F(KvfAnalysisReadTest, DamagedAnalysesFailWithDataAccessErrors) {
    KvfAnalysisDescription d = ThreeSpectra();
    KvfCompressorDescription compressor;
    compressor.name = "x";
    compressor.resourceType = 0x1002;  // not for scans: needs no plug-in
    d.compressor = compressor;
    const KvfAnalysisImage base = BuildKvfAnalysis(d);
    const uint64_t table = base.spectrumTable;
    const uint64_t list = base.compressorList;
    const struct {
        const char* what;
        uint64_t offset;
        int width;  // 2, 4 or 8
        uint64_t value;
        int32_t code;  // expected content code; -1: any data-access exception
        uint64_t at;   // file offset the failure names (code 100)
    } cases[] = {
        {"compressor count beyond the list", list + 10, 1, 200, 100, list + 12},
        {"compressor entry length 0", list + 12, 2, 0, 100, list + 12},
        {"compressor entry length below 24", list + 12, 2, 20, 100, list + 12},
        {"compressor name past its entry", list + 14, 2, 40, 100, list + 12 + 24},
        {"compressor list size past the file", list, 4, 0x7FFFFFFF, 100, list},
        {"spectrum table list offset beyond the record", table + 20, 4, 0xFFFFFFF0, -1, 0},
        {"spectrum table offset past the file", 28, 8, 1u << 30, 100, 1u << 30},
        {"quick-info list offset past the file", 20, 8, 1u << 30, 100, 1u << 30},
        {"meta offset past the file", 12, 8, 1u << 30, 100, 1u << 30},
    };
    for (const auto& c : cases) {
        KvfAnalysisImage image = base;
        if (c.width == 1)
            image.analysis[c.offset] = static_cast<uint8_t>(c.value);
        else if (c.width == 2)
            PatchU16(image.analysis, c.offset, static_cast<uint16_t>(c.value));
        else if (c.width == 4)
            PatchU32(image.analysis, c.offset, static_cast<uint32_t>(c.value));
        else
            PatchU64(image.analysis, c.offset, c.value);
        AnalysisFolder folder(std::move(image));
        if (c.code < 0) {
            EXPECT_THROW(OpenAndReadAll(folder.Path()), COMRABaseException) << c.what;
        } else {
            EXPECT_THAT([&] { OpenAndReadAll(folder.Path()); }, ThrowsContentError(c.code, c.at)) << c.what;
        }
    }
    // The spectrum table's size below its head, while its lists are not laid out as written up
    // to the file's end (its condition count one above what they hold): nothing gives its size.
    {
        KvfAnalysisImage image = base;
        uint32_t conditions = 0;
        std::memcpy(&conditions, image.analysis.data() + table + 16, sizeof conditions);
        PatchU32(image.analysis, table, 12);
        PatchU32(image.analysis, table + 16, conditions + 1);
        AnalysisFolder folder(std::move(image));
        EXPECT_THAT([&] { OpenAndReadAll(folder.Path()); }, ThrowsContentError(100, table));
    }
    // A condition offset past the file costs that spectrum alone: no condition, nothing thrown.
    KvfAnalysisImage image = base;
    PatchU64(image.analysis, table + 64 + 12 + 4, uint64_t{1} << 30);
    AnalysisFolder folder(std::move(image));
    CAnalysisReadImpl reader(folder.Path());
    READ::SpectrumConditionPtr condition;
    int32_t spectrum = 0, segment = 0;
    reader.GetSpectrum(condition, spectrum, segment, 0);
    EXPECT_FALSE(condition);
    reader.GetSpectrum(condition, spectrum, segment, 1);
    EXPECT_TRUE(condition);
}

TEST_F(KvfAnalysisReadTest, ReadingIncompleteNamesTheFileTheRecordAndTheOffset) {
    KvfAnalysisImage image = BuildKvfAnalysis(ThreeSpectra());
    const uint64_t table = image.spectrumTable;
    uint32_t tableSize = 0;
    std::memcpy(&tableSize, image.analysis.data() + table, sizeof tableSize);
    // The condition list claims 0x10000000 entries of 12 bytes, starting 76 bytes in, and the
    // profile list as many: no count the offsets leave room for mends them.
    PatchU32(image.analysis, table + 16, 0x10000000);
    PatchU32(image.analysis, table + 24, 0x10000000);
    AnalysisFolder folder(std::move(image));
    const auto e = Thrown<COMRAContentException>([&] { CAnalysisReadImpl reader(folder.Path()); });
    EXPECT_EQ(e.GetErrorCode(), 100);
    char expected[200];
    std::snprintf(
        expected, sizeof expected,
        ": spectrum table at 0x%llx: its spectrum-condition list at 0x%llx of 268435456 entries runs "
        "past its end at 0x%llx; which spectra the analysis holds cannot be told",
        static_cast<unsigned long long>(table), static_cast<unsigned long long>(table + 76),
        static_cast<unsigned long long>(table + tableSize));
    EXPECT_EQ(e.what(), folder.File("analysis.kvf").string() + expected);
    EXPECT_EQ(e.GetFilePath(), folder.File("analysis.kvf").string());
}

// An entry that cannot address analysis.kvf is refused before anything is sized by it. Here it is
// the first spectrum's condition: with a spectrum table of its own the analysis takes its spectra
// from there; without one, the first spectrum alone is lost.
TEST_F(KvfAnalysisReadTest, IndexEntryBeyondTheAnalysisIsRefused) {
    KvfAnalysisDescription d = ThreeSpectra();
    d.withIndex = true;
    const uint64_t bigNumber = 0xFFFFFFF0u;
    for (const bool table : {false, true}) {
        d.withSpectrumTable = table;
        const KvfAnalysisImage base = BuildKvfAnalysis(d);
        // The first condition entry follows the meta, instrument, analysis-condition and segment entries.
        const uint64_t conditionEntry = base.firstIndexEntry + 4 * 48 + 12;
        for (const auto& [field, value] : {std::pair<uint64_t, uint64_t>{8, bigNumber}, {16, 1u << 30}}) {
            SCOPED_TRACE(std::to_string(field) + (table ? ", with the spectrum table" : ""));
            KvfAnalysisImage image = base;
            std::vector<uint8_t> payload(image.index.begin() + conditionEntry,
                                         image.index.begin() + conditionEntry + 24);
            if (field == 8)
                PatchU32(payload, 8, static_cast<uint32_t>(value));
            else
                PatchU64(payload, 16, value);
            const std::vector<uint8_t> frame = KvfFrame(payload);
            std::copy(frame.begin(), frame.end(), image.index.begin() + conditionEntry - 12);
            const uint64_t length = image.analysis.size();
            AnalysisFolder folder(std::move(image));
            const std::string refused =
                field == 8
                    ? folder.File("analysis.kvf_idx").string() + ": index entry frame at 0x" +
                          Hex(conditionEntry - 12) + ": payload refused: index entry beyond analysis.kvf"
                    : folder.File("analysis.kvf").string() +
                          ": 1 entry of analysis.kvf_idx names a record beyond its end at 0x" + Hex(length) +
                          " and is skipped";
            std::vector<std::string> told;
            const QORV::OMRA::CDamageReportSink sink([&](const std::string& text) { told.push_back(text); });
            CAnalysisReadImpl reader(folder.Path());
            const Answers answers = Ask(reader);
            EXPECT_EQ(answers.spectra, 3);
            ASSERT_EQ(told.size(), 1u);
            const std::size_t name = refused.find(field == 8 ? "analysis.kvf_idx: " : "analysis.kvf: ");
            // The index alone: the entries behind it name spectra 2 and 3, so spectrum 1 alone is
            // lost, in its place.
            const std::string costs =
                table ? "; 1 of 3 spectra taken from analysis.kvf's spectrum table, none lost"
                      : ", 1 of 3 spectra lost: spectrum 1";
            EXPECT_EQ(told[0], refused.substr(name) + (field == 8 ? "; one entry skipped" : "") + costs);
        }
    }
}

// A damaged index is told with what it costs of the spectra analysis.kvf's own lists count. A count
// of more entries than its list's record holds room for is damaged too: no total is taken from
// it, and the spectra lost are counted against the spectra the lists hold. The spectrum table's
// count (the list is then read by its room, as told), and the quick-information list's where the
// directory names no spectrum table.
TEST_F(KvfAnalysisReadTest, ACountItsListCannotHoldGivesNoTotal) {
    for (const bool table : {true, false}) {
        KvfAnalysisDescription d = ThreeSpectra();
        d.withIndex = true;
        d.withSpectrumTable = table;
        const KvfAnalysisImage base = BuildKvfAnalysis(d);
        for (const uint32_t count : {1000000u, 0x7FFFFFFFu, 0xFFFFFFFFu, 0xF0000000u}) {
            SCOPED_TRACE(std::to_string(count) + (table ? " in the spectrum table" : " in the list"));
            KvfAnalysisImage image = base;
            image.index[KvfIndexFrameOf(image, 0x2002, 2) + 12 + 4] ^= 0x10;  // spectrum 2's condition entry
            PatchU32(image.analysis, table ? image.spectrumTable + 16 : image.quickInfoList + 16, count);
            AnalysisFolder folder(std::move(image));
            std::vector<std::string> told;
            const QORV::OMRA::CDamageReportSink sink([&](const std::string& text) { told.push_back(text); });
            CAnalysisReadImpl reader(folder.Path());
            EXPECT_EQ(Ask(reader).spectra, 3);
            // The index's damage is told with the spectra it costs of the three the lists hold.
            const std::string costs = table ? "; one entry skipped; 1 of 3 spectra taken from analysis.kvf's "
                                              "spectrum table, none lost"
                                            : "; one entry skipped, 1 of 3 spectra lost: spectrum 2";
            EXPECT_EQ(std::count_if(
                          told.begin(), told.end(),
                          [&](const std::string& text) {
                              return text.rfind("analysis.kvf_idx: ", 0) == 0 && text.size() > costs.size() &&
                                     text.compare(text.size() - costs.size(), costs.size(), costs) == 0;
                          }),
                      1);
            for (const std::string& text : told)
                EXPECT_EQ(text.find("of " + std::to_string(count)), std::string::npos) << text;
        }
    }
}

// A list of index entries ends quietly at its file-end record, and where an acquisition has got
// to; damage is told with the frame's offset and what it costs. A whole frame is skipped (an
// entry names its own record), damage that leaves no frame bounds ends the list there. What the
// index lacks, analysis.kvf's own spectrum table gives when there is one: then every spectrum is
// read whole, and the report says how many were taken from it.
TEST_F(KvfAnalysisReadTest, IndexDamageIsToldApartFromItsEnd) {
    KvfAnalysisDescription d = ThreeSpectra();
    d.withIndex = true;
    // Entries: meta, instrument, analysis condition, segment; then condition, scan and line of
    // spectrum 1, condition, scan, line and extension of 2, condition and line of 3.
    const KvfAnalysisImage withTable = BuildKvfAnalysis(d);
    d.withSpectrumTable = false;
    const KvfAnalysisImage indexOnly = BuildKvfAnalysis(d);
    ASSERT_EQ(withTable.index, indexOnly.index);
    const auto entryAt = [&](std::size_t k) { return withTable.firstIndexEntry + 48 * k; };
    const uint64_t fileEnd = withTable.index.size() - 12;
    const auto flip = [](std::vector<uint8_t>& bytes, uint64_t at) { bytes[at] ^= 0x10; };
    const std::string crc = ": CRC mismatch: 0x";
    const std::vector<int32_t> whole = {3, 7, 2};
    const auto taken = [](int n) {
        return "; " + std::to_string(n) + " of 3 spectra taken from analysis.kvf's spectrum table, none lost";
    };
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        bool growing;                   ///< the index is held open for writing, as by an acquisition
        int32_t spectra;                ///< listed by the index alone
        std::vector<int32_t> parts;     ///< of each spectrum listed: scan 1, line 2, extension 4
        std::vector<std::string> told;  ///< each report begins so ...
        std::vector<std::string> ends;  ///< ... and ends so, the index alone
        std::string tableEnd;           ///< how the last report ends with the spectrum table
    };
    const std::vector<Case> cases = {
        {"clean end", [](std::vector<uint8_t>&) {}, false, 3, whole, {}, {}, ""},
        {"CRC flipped in the line entry of spectrum 2",
         [&](std::vector<uint8_t>& i) { flip(i, entryAt(9) + 12 + 20); },
         false,
         3,
         {3, 5, 2},
         {"analysis.kvf_idx: index entry frame at 0x" + Hex(entryAt(9)) + crc},
         {"; one entry skipped, the index still lists all 3 spectra"},
         "; one entry skipped" + taken(1)},
        // The entries behind it name spectrum 3: spectrum 2 alone is lost, in its place.
        {"CRC flipped in the condition entry of spectrum 2",
         [&](std::vector<uint8_t>& i) { flip(i, entryAt(7) + 12 + 4); },
         false,
         3,
         whole,
         {"analysis.kvf_idx: index entry frame at 0x" + Hex(entryAt(7)) + crc},
         {"; one entry skipped, 1 of 3 spectra lost: spectrum 2"},
         "; one entry skipped" + taken(1)},
        {"start record without its type, bounds vouched for by the CRC",
         [&](std::vector<uint8_t>& i) { flip(i, entryAt(9) + 4); },
         false,
         3,
         {3, 5, 2},
         {"analysis.kvf_idx: index entry frame at 0x" + Hex(entryAt(9)) + ": no frame start record"},
         {"; one entry skipped, the index still lists all 3 spectra"},
         "; one entry skipped" + taken(1)},
        // The frame that begins behind it at the length each entry has bounds it.
        {"start record without its type in a frame whose CRC differs",
         [&](std::vector<uint8_t>& i) {
             flip(i, entryAt(9) + 4);
             flip(i, entryAt(9) + 12 + 20);
         },
         false,
         3,
         {3, 5, 2},
         {"analysis.kvf_idx: index entry frame at 0x" + Hex(entryAt(9)) + ": no frame start record"},
         {"; one entry skipped, the index still lists all 3 spectra"},
         "; one entry skipped" + taken(1)},
        // Nothing bounds it where the frame behind it lost its start record too.
        {"two start records without their type in frames whose CRC differs",
         [&](std::vector<uint8_t>& i) {
             flip(i, entryAt(9) + 4);
             flip(i, entryAt(9) + 12 + 20);
             flip(i, entryAt(10) + 4);
         },
         false,
         2,
         {3, 1},
         {"analysis.kvf_idx: index entry frame at 0x" + Hex(entryAt(9)) + ": no frame start record"},
         {"; the entries behind it are not read, 1 of 3 spectra lost: spectrum 3"},
         "; the entries behind it are not read" + taken(2)},
        {"a length that ends where a later frame ends",
         [&](std::vector<uint8_t>& i) { PatchU32(i, entryAt(7) + 8, 48 * 2); },
         false,
         3,
         whole,
         {"analysis.kvf_idx: index entry frame at 0x" + Hex(entryAt(7)) +
          ": length 0x60 where each has 0x30"},
         {"; one entry skipped, 1 of 3 spectra lost: spectrum 2"},
         "; one entry skipped" + taken(1)},
        {"a length past the end of the whole file",
         [&](std::vector<uint8_t>& i) { PatchU32(i, entryAt(9) + 8, 0x10000); },
         false,
         3,
         {3, 5, 2},
         {"analysis.kvf_idx: index entry frame at 0x" + Hex(entryAt(9)) +
          ": length 0x10000 where each has 0x30"},
         {"; one entry skipped, the index still lists all 3 spectra"},
         "; one entry skipped" + taken(1)},
        {"cut in the last frame, no file-end record",
         [&](std::vector<uint8_t>& i) { i.resize(entryAt(12) + 30); },
         false,
         3,
         {3, 7, 0},
         {"analysis.kvf_idx: cut short at 0x" + Hex(entryAt(12) + 30) +
          ", inside the index entry frame at 0x" + Hex(entryAt(12))},
         {"; the entries behind it are not read, the index still lists all 3 spectra"},
         "; the entries behind it are not read" + taken(1)},
        {"a CRC flipped and the last frame cut: the repair keeps what lies between",
         [&](std::vector<uint8_t>& i) {
             flip(i, entryAt(9) + 12 + 20);
             i.resize(entryAt(12) + 30);
         },
         false,
         3,
         {3, 5, 0},
         {"analysis.kvf_idx: index entry frame at 0x" + Hex(entryAt(9)) + crc,
          "analysis.kvf_idx: cut short at 0x" + Hex(entryAt(12) + 30)},
         {"; one entry skipped", "; the entries behind it are not read, the index still lists all 3 spectra"},
         "; the entries behind it are not read" + taken(2)},
        {"growing: the last frame written in part",
         [&](std::vector<uint8_t>& i) { i.resize(entryAt(12) + 30); },
         true,
         3,
         {3, 7, 0},
         {},
         {},
         ""},
        // With the spectrum table, the index lists every record it lists: a finished analysis
        // whose writer has not closed its index yet.
        {"no file-end record after the last whole frame",
         [&](std::vector<uint8_t>& i) { i.resize(fileEnd); },
         false,
         3,
         whole,
         {"analysis.kvf_idx: ends at 0x" + Hex(fileEnd) + " without its file-end record"},
         {"; the entries behind it are not read, the index still lists all 3 spectra"},
         ": the analysis is finished, but its writer has not closed this file"},
    };
    for (const Case& c : cases) {
        for (const bool table : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (table ? ", with the spectrum table" : ", the index alone"));
            KvfAnalysisImage image = table ? withTable : indexOnly;
            c.damage(image.index);
            AnalysisFolder folder(std::move(image));
            QORV::OMRA::CONTAINER::CFileAccessLOWSTDIO writer;
            if (c.growing) {
                ASSERT_TRUE(writer.Open(folder.File("analysis.kvf_idx").string(),
                                        QORV::OMRA::CONTAINER::kOpenReadWrite));
            }
            std::vector<std::string> told;
            const QORV::OMRA::CDamageReportSink sink([&](const std::string& text) { told.push_back(text); });
            CAnalysisReadImpl reader(folder.Path());
            const Answers answers = Ask(reader);
            std::vector<std::string> ends = c.ends;
            if (table && !ends.empty()) ends.back() = c.tableEnd;
            const bool filled = table && !c.told.empty();
            EXPECT_EQ(answers.spectra, filled ? 3 : c.spectra);
            EXPECT_EQ(answers.parts, filled ? whole : c.parts);
            // Spectra lost are counted for the conversion's closing line, once.
            const std::size_t lost = table ? 0 : static_cast<std::size_t>(3 - c.spectra);
            EXPECT_EQ(sink.SpectraLost(), c.growing ? 0 : lost);
            ASSERT_EQ(told.size(), c.told.size()) << (told.empty() ? std::string() : told[0]);
            for (std::size_t i = 0; i < told.size(); ++i) {
                EXPECT_EQ(told[i].rfind(c.told[i], 0), 0u) << told[i];
                EXPECT_EQ(told[i].size() - std::min(told[i].size(), ends[i].size()), told[i].rfind(ends[i]))
                    << told[i];
            }
            // A refresh reads on from where loading stopped and tells nothing again.
            reader.Refresh();
            EXPECT_EQ(told.size(), c.told.size());
            EXPECT_EQ(sink.SpectraLost(), c.growing ? 0 : lost);
        }
    }
}

// An MS1, two MS2, an MS1, two MS2, an extension record on each MS2: its running extension number
// (1 to 4 on spectra 2, 3, 5 and 6) is no spectrum's number but the first MS2's.
KvfAnalysisDescription ExtensionsOnTheMs2s() {
    const KvfAnalysisDescription three = ThreeSpectra();
    KvfAnalysisDescription d = three;
    d.spectra.clear();
    for (uint8_t s = 0; s < 6; ++s) {
        KvfSpectrumDescription spectrum = three.spectra[s % 3 == 0 ? 0 : 1];
        spectrum.retentionTicks = 10u * (s + 1u);
        if (!spectrum.extensionEntries.empty()) spectrum.extensionEntries[0].payload = {s};
        d.spectra.push_back(spectrum);
    }
    return d;
}

// An index entry of an extension record, its CRC whole, that names another spectrum than its
// record's: two entries list an extension record for the spectrum it names, and the record that keeps
// that spectrum's number at its spectrum number's place (not its running extension number behind
// it) is the spectrum's. The other entry is told and skipped, and no spectrum gets another's record;
// a finished analysis takes the skipped entry's record for its own spectrum from its spectrum table.
TEST_F(KvfAnalysisReadTest, TwoExtensionEntriesAreSettledByTheRecordsSpectrumNumbers) {
    KvfAnalysisDescription finished = ExtensionsOnTheMs2s();
    finished.withIndex = true;
    finished.withTable = true;
    KvfAnalysisDescription acquiring = finished;
    acquiring.withSpectrumTable = false;
    acquiring.withQuickInfoList = false;
    acquiring.conditionDataKinds = true;
    acquiring.indexFileEnd = false;
    acquiring.tableFileEnd = false;
    struct Case {
        uint32_t writtenFor;  ///< the spectrum whose extension entry is damaged ...
        uint32_t names;       ///< ... to name this one
    };
    for (const bool own : {false, true}) {
        const KvfAnalysisImage base = BuildKvfAnalysis(own ? finished : acquiring);
        for (const Case c : {Case{5, 3}, Case{3, 5}}) {
            SCOPED_TRACE((own ? "finished, spectrum " : "acquiring, spectrum ") +
                         std::to_string(c.writtenFor) + "'s entry naming " + std::to_string(c.names));
            KvfAnalysisImage image = base;
            const uint64_t damaged = KvfIndexFrameOf(image, 0x4004, c.writtenFor);
            const uint64_t standing = KvfIndexFrameOf(image, 0x4004, c.names);
            ASSERT_NE(damaged, 0u);
            ASSERT_NE(standing, 0u);
            std::vector<uint8_t> payload(image.index.begin() + static_cast<long>(damaged) + 12,
                                         image.index.begin() + static_cast<long>(damaged) + 36);
            PatchU32(payload, 8, c.names);
            const std::vector<uint8_t> frame = KvfFrame(payload);
            std::copy(frame.begin(), frame.end(), image.index.begin() + static_cast<long>(damaged));
            AnalysisFolder folder(image);
            std::vector<std::string> told;
            const QORV::OMRA::CDamageReportSink sink([&](const std::string& text) { told.push_back(text); });
            CAnalysisReadImpl reader(folder.Path());
            const std::vector<SpectrumOffsets> spectra = reader.GetSpectrumOffsets();
            ASSERT_EQ(spectra.size(), 6u);
            for (uint32_t n = 1; n <= 6; ++n) {
                // The spectrum whose entry was damaged lacks its record where nothing else lists it.
                const uint64_t expected =
                    n == c.writtenFor && !own ? 0 : folder.Image().spectra[n - 1].extension;
                EXPECT_EQ(spectra[n - 1].extension, expected) << "spectrum " << n;
            }
            ASSERT_FALSE(told.empty());
            EXPECT_EQ(
                told[0].rfind("analysis.kvf_idx: index entry frame at 0x" + Hex(damaged) +
                                  ": it lists the extension record at 0x" +
                                  Hex(image.spectra[c.writtenFor - 1].extension) + " as spectrum " +
                                  std::to_string(c.names) + "'s, but that record keeps spectrum number " +
                                  std::to_string(c.writtenFor) + "; the entry at 0x" + Hex(standing) +
                                  " lists spectrum " + std::to_string(c.names) + "'s own",
                              0),
                0u)
                << told[0];
            // Each extension read is its own spectrum's: the running number written for it.
            for (uint32_t i = 0; i < 6; ++i) {
                READ::ExtensionPtr extension;
                int32_t number = -7;
                reader.GetSpectrum(extension, number, i);
                if (spectra[i].extension == 0) continue;
                ASSERT_TRUE(extension) << i;
                EXPECT_EQ(number, i < 3 ? static_cast<int32_t>(i) - 1 : static_cast<int32_t>(i) - 2) << i;
            }
        }
    }
}

// The bytes this process has read through the system so far (rchar of /proc/self/io); 0 where
// the system does not count them.
uint64_t BytesReadSoFar() {
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}

// A copy taken while acquiring, in the writer's state between two spectra (no lists of its own in
// analysis.kvf, both side files ending at a whole frame without their file-end record), whose
// analysis.kvf_xtr outweighs every other file: the rules that judge where the index ends ask the
// table between them for what one reading of it costs.
TEST_F(KvfAnalysisReadTest, AnAcquiringCopysTableIsReadOnceWhileItsIndexIsJudged) {
    KvfAnalysisDescription d = ThreeSpectra();
    d.spectra.resize(20, d.spectra[0]);
    KvfSubEntry bulk;
    bulk.typeGuid[0] = 0x77;
    bulk.payload.assign(60000, 0x5a);
    for (KvfSpectrumDescription& spectrum : d.spectra) spectrum.rowSubEntries = {bulk};
    d.withIndex = true;
    d.withTable = true;
    d.withSpectrumTable = false;
    d.withQuickInfoList = false;
    d.conditionDataKinds = true;
    d.indexFileEnd = false;
    d.tableFileEnd = false;
    AnalysisFolder folder(d);
    const uint64_t before = BytesReadSoFar();
    if (before == 0) GTEST_SKIP() << "the system does not count the bytes a process reads";
    {
        QORV::OMRA::KVF::CQuickInfoCollectionImpl table(
            folder.Path(), 1, false, true, QORV::GVL::GENERIC::CGuid::FromBytes(d.guid.data()), true);
        ASSERT_EQ(table.GetEntryCount(), 20u);
    }
    const uint64_t oneReading = BytesReadSoFar() - before;
    ASSERT_GT(oneReading, folder.Image().table.size());
    const uint64_t opening = BytesReadSoFar();
    CAnalysisReadImpl reader(folder.Path());
    const uint64_t opened = BytesReadSoFar() - opening;
    EXPECT_LT(opened, oneReading + oneReading / 2);
    int32_t spectra = 0;
    reader.GetNumberOfSpectra(spectra);
    EXPECT_EQ(spectra, 20);
}

TEST_F(KvfAnalysisReadTest, TruncatedAnalysesNeverOpenHalfway) {
    const KvfAnalysisImage base = BuildKvfAnalysis(ThreeSpectra());
    std::size_t opened = 0;
    for (std::size_t length = 0; length < base.analysis.size(); length += 7) {
        KvfAnalysisImage image = base;
        image.analysis.resize(length);
        AnalysisFolder folder(std::move(image));
        try {
            OpenAndReadAll(folder.Path());
            ++opened;
        } catch (const COMRABaseException&) {
        }
    }
    // The spectrum table stands at the end: no cut copy opens.
    EXPECT_EQ(opened, 0u);
}

}  // namespace
}  // namespace test
}  // namespace lumivane
