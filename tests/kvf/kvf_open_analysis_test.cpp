// KVF analyses written by the test builder, opened through the data-access core and read
// through its interfaces: segments, spectra, parameters, profile and line data with m/z.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "backends/kvf/container/kvf_calibration_block.h"
#include "backends/kvf/factory/kvf_object_factory.h"
#include "backends/kvf/frontend/kvf_read_acq_data.h"
#include "omra/src/omrageneric/factory_registry.h"
#include "tests/kvf/kvf_test_errors.h"
#include "tests/support/calibration_blobs.h"
#include "tests/support/kvf_analysis_builder.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace QORV::OMRA;
using lumivane::test::KvfAnalysisDescription;
using lumivane::test::KvfLinesDescription;
using lumivane::test::KvfProfileDescription;
using lumivane::test::KvfSpectrumDescription;
using lumivane::test::TempFolder;
using SpectrumList = std::vector<std::shared_ptr<const READ::IMSSpectrum>>;

// Two spectra with the standard Linear calibration (m/z = 100 + 0.5 index), 100 µs per tick:
// an MS1 spectrum with a Real32 profile and float32 lines at 10 ms, and an MS2 spectrum with
// float64 lines only, precursor 500.25, at 20 ms.
KvfAnalysisDescription TwoSpectra() {
    KvfAnalysisDescription d;
    d.calibrationBlob = lumivane::test::StandardLinearCalibrationBlob();
    d.timeStampBase = 100;

    KvfSpectrumDescription ms1;
    ms1.retentionTicks = 100;
    ms1.polarity = 0;
    ms1.acquisitionMode = 2;
    ms1.scanMode = 0;
    ms1.profile = KvfProfileDescription{9, {1.0, 2.5, 4.0}, {}};
    ms1.lines = KvfLinesDescription{1, {10.0, 20.0}, {7.9, 3.0}};
    d.spectra.push_back(ms1);

    KvfSpectrumDescription ms2;
    ms2.retentionTicks = 200;
    ms2.polarity = 1;
    ms2.acquisitionMode = 2;
    ms2.scanMode = 2;
    ms2.msLevel = 2;
    ms2.precursors = {500.25f};
    ms2.profile.reset();
    ms2.lines = KvfLinesDescription{2, {4.0}, {1000.0}};
    d.spectra.push_back(ms2);
    return d;
}

std::filesystem::path WriteAnalysis(const TempFolder& folder, const KvfAnalysisDescription& description) {
    const std::filesystem::path path = folder.Path() / "sample.d";
    std::filesystem::create_directories(path);
    lumivane::test::WriteKvfAnalysis(lumivane::test::BuildKvfAnalysis(description), path);
    return path;
}

std::shared_ptr<const READ::IAcquiredData> Open(const std::filesystem::path& path) {
    EXPECT_TRUE(RegisterKvfOpeners());
    return READ::IAcquiredData::Open(path.string());
}

TEST(KvfOpenAnalysisTest, RegistrationGivesFormat16AnOpener) {
    ASSERT_TRUE(RegisterKvfOpeners());
    ReadFactoryRegistry::AcquiredDataOpener opener;
    EXPECT_TRUE(GetReadFactoryRegistry().FindAcquiredDataOpener(opener, DataFormatId::Kvf));
    EXPECT_TRUE(static_cast<bool>(opener));
    // A second call keeps the first opener and still reports success.
    EXPECT_TRUE(RegisterKvfOpeners());
}

TEST(KvfOpenAnalysisTest, UpperCaseFilesOpenThroughTheFolderAndThroughTheFile) {
    TempFolder folder;
    const std::filesystem::path path = WriteAnalysis(folder, TwoSpectra());
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
        std::string upper = entry.path().filename().string();
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        std::filesystem::rename(entry.path(), path / upper);
    }
    for (const std::filesystem::path& target : {path, path / "ANALYSIS.KVF"}) {
        const auto data = Open(target);
        ASSERT_NE(data, nullptr) << target;
        SpectrumList spectra;
        EXPECT_EQ(data->GetSpectra(spectra), 256) << target;
        EXPECT_EQ(spectra.size(), 2u) << target;
    }
}

TEST(KvfOpenAnalysisTest, SpectraDeliverTheirParameters) {
    TempFolder folder;
    const auto data = Open(WriteAnalysis(folder, TwoSpectra()));
    SpectrumList spectra;
    ASSERT_EQ(data->GetSpectra(spectra), 256);
    ASSERT_EQ(spectra.size(), 2u);
    EXPECT_EQ(data->GetAnalysisKind().spectrumMultiplicity, 2);

    const auto ms1 = spectra[0]->GetParameter();
    ASSERT_NE(ms1, nullptr);
    double seconds = 0.0;
    EXPECT_EQ(ms1->GetTimeStamp(seconds), 2);
    EXPECT_DOUBLE_EQ(seconds, 0.01);
    SpectrumTypeKey key;
    EXPECT_EQ(ms1->GetSpectrumKey(key), 2);
    EXPECT_EQ(key, SpectrumTypeKey(0, 2, 0, 0));

    const auto ms2 = spectra[1]->GetParameter();
    std::vector<double> precursors;
    EXPECT_EQ(ms2->GetPrecursorMasses(precursors), 2);
    EXPECT_EQ(precursors, (std::vector<double>{500.25}));
    EXPECT_EQ(ms2->GetSpectrumKey(key), 2);
    EXPECT_EQ(key, SpectrumTypeKey(1, 2, 2, 2));
    // Lines only: no profile, and nothing is read for it.
    EXPECT_EQ(spectra[1]->GetRawData(), nullptr);
}

TEST(KvfOpenAnalysisTest, SpectraDeliverProfileAndLineDataWithMasses) {
    TempFolder folder;
    const auto data = Open(WriteAnalysis(folder, TwoSpectra()));
    SpectrumList spectra;
    ASSERT_EQ(data->GetSpectra(spectra), 256);

    const auto raw = spectra[0]->GetRawData();
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->GetDataType(), DataElementType::Real32);
    std::vector<double> intensities;
    raw->GetIntensities(intensities);
    EXPECT_EQ(intensities, (std::vector<double>{1.0, 2.5, 4.0}));
    std::vector<double> masses;
    raw->GetMasses(masses);
    EXPECT_EQ(masses, (std::vector<double>{100.0, 100.5, 101.0}));

    const auto lines = spectra[0]->GetReducedData();
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(lines->GetDataType(), DataElementType::Real32);
    lines->GetMasses(masses);
    EXPECT_EQ(masses, (std::vector<double>{105.0, 110.0}));
    std::vector<uint32_t> counts;
    lines->GetIntensities(counts);
    EXPECT_EQ(counts, (std::vector<uint32_t>{7, 3}));

    const auto ms2Lines = spectra[1]->GetReducedData();
    ASSERT_NE(ms2Lines, nullptr);
    EXPECT_EQ(ms2Lines->GetDataType(), DataElementType::Real64);
    ms2Lines->GetMasses(masses);
    EXPECT_EQ(masses, (std::vector<double>{102.0}));
}

TEST(KvfOpenAnalysisTest, AnalysisLevelObjects) {
    TempFolder folder;
    KvfAnalysisDescription description = TwoSpectra();
    // Only the index names the instrument information and the analysis condition.
    description.withIndex = true;
    description.instrumentIdentifier = "INSTR-1";
    description.analysisConditionValue = 42;
    const auto data = Open(WriteAnalysis(folder, description));

    const auto metaInfo = data->GetMetaInfo();
    ASSERT_NE(metaInfo, nullptr);
    std::string text;
    EXPECT_EQ(metaInfo->GetOperatorName(text), 2);
    EXPECT_EQ(text, description.operatorName);
    EXPECT_EQ(metaInfo->GetSampleName(text), 2);
    EXPECT_EQ(text, description.sampleName);
    EXPECT_EQ(metaInfo->GetSampleComment(text), 2);
    EXPECT_EQ(text, description.sampleComment);
    int32_t ticksPerSecond = 0;
    EXPECT_EQ(metaInfo->GetMicrosecondsPerTick(ticksPerSecond), 2);
    EXPECT_EQ(ticksPerSecond, 10000);
    std::map<std::string, int32_t> names;
    EXPECT_EQ(metaInfo->GetParameterDefinitions(names), 2);
    EXPECT_EQ(names.count(lumivane::test::kKvfCollisionEnergyName), 1u);

    const auto instrument = data->GetInstrumentInfo();
    ASSERT_NE(instrument, nullptr);
    EXPECT_EQ(instrument->GetThirdText(), "INSTR-1");

    const auto parameters = data->GetParameters();
    ASSERT_NE(parameters, nullptr);
    std::vector<std::pair<int32_t, int32_t>> values;
    EXPECT_EQ(parameters->GetParameterValues(values), 2);

    std::vector<std::shared_ptr<const READ::ISegment>> segments;
    EXPECT_EQ(data->GetSegments(segments), 2);
    EXPECT_EQ(segments.size(), 1u);
    ASSERT_NE(data->GetQuickInfo(), nullptr);
    EXPECT_EQ(data->GetQuickInfo()->GetCount(), 2u);
}

TEST(KvfOpenAnalysisTest, SpectraOutliveTheAnalysisObject) {
    TempFolder folder;
    SpectrumList spectra;
    {
        const auto data = Open(WriteAnalysis(folder, TwoSpectra()));
        ASSERT_EQ(data->GetSpectra(spectra), 256);
    }
    // The spectra hold the reader, which holds its factory: both still read.
    const auto parameter = spectra[1]->GetParameter();
    ASSERT_NE(parameter, nullptr);
    std::vector<double> precursors;
    EXPECT_EQ(parameter->GetPrecursorMasses(precursors), 2);
    EXPECT_EQ(precursors, (std::vector<double>{500.25}));
}

// Three spectra of an analysis copied while it was acquired: analysis.kvf keeps no spectrum table
// or quick-information list of its own, the index lists all three, and analysis.kvf_xtr is cut
// inside its second row. The spectrum whose row was read is the one the analysis delivers.
std::filesystem::path WriteAcquiredCopyCutInRow2(const TempFolder& folder) {
    KvfAnalysisDescription d = TwoSpectra();
    d.spectra.push_back(d.spectra.back());
    d.spectra.back().retentionTicks = 300;
    d.withIndex = true;
    d.withTable = true;
    d.withSpectrumTable = false;
    d.withQuickInfoList = false;
    lumivane::test::KvfAnalysisImage image = lumivane::test::BuildKvfAnalysis(d);
    // The table's frames back to back: side-file header, library header, head, then the rows.
    std::vector<uint64_t> frames;
    for (uint64_t at = 0; at + 12 <= image.table.size();) {
        uint32_t length = 0;
        std::memcpy(&length, image.table.data() + at + 8, sizeof length);
        if (length == 0) break;
        frames.push_back(at);
        at += length;
    }
    EXPECT_GE(frames.size(), 5u);
    image.table.resize(frames.at(4) + 30);
    const std::filesystem::path path = folder.Path() / "acquired-copy.d";
    std::filesystem::create_directories(path);
    lumivane::test::WriteKvfAnalysis(image, path);
    return path;
}

// What a list of spectra delivers: per spectrum its index, time, profile and line peaks.
std::string Delivered(const SpectrumList& spectra) {
    std::string text = std::to_string(spectra.size()) + " spectra";
    for (const auto& spectrum : spectra) {
        int32_t index = -1;
        (void)spectrum->GetIndex(index);
        double seconds = -1.0;
        (void)spectrum->GetParameter()->GetTimeStamp(seconds);
        text += "; #" + std::to_string(index) + " at " + std::to_string(seconds);
        std::vector<double> values;
        if (const auto raw = spectrum->GetRawData()) {
            raw->GetMasses(values);
            for (double v : values) text += " p" + std::to_string(v);
            raw->GetIntensities(values);
            for (double v : values) text += " i" + std::to_string(v);
        }
        if (const auto lines = spectrum->GetReducedData()) {
            lines->GetMasses(values);
            for (double v : values) text += " l" + std::to_string(v);
        }
    }
    return text;
}

// Whatever is asked first, an open lists the same spectra with the same numbers and data: the
// count the analysis gives is the one its quick information leaves, in the first open and in
// every later one.
TEST(KvfOpenAnalysisTest, WhatIsAskedFirstChangesNoSpectrumListed) {
    TempFolder folder;
    const std::filesystem::path path = WriteAcquiredCopyCutInRow2(folder);
    using Ask = std::function<std::string(const READ::IAcquiredData&)>;
    const Ask spectra = [](const READ::IAcquiredData& data) {
        SpectrumList list;
        (void)data.GetSpectra(list);
        return Delivered(list);
    };
    const Ask sinceLast = [](const READ::IAcquiredData& data) {
        SpectrumList list;
        EXPECT_EQ(data.GetSpectraSinceLast(list), 2);
        return Delivered(list);
    };
    // The spectra whose rows are cut away are read by their spectrum conditions.
    const std::string expected =
        "3 spectra; #0 at 0.010000 p100.000000 p100.500000 p101.000000 i1.000000 "
        "i2.500000 i4.000000 l105.000000 l110.000000; #1 at 0.020000 l102.000000; #2 at 0.030000 l102.000000";
    // The quick information holds the row read and those made from the conditions; it lists no
    // spectrum itself.
    const Ask quickInfo = [&](const READ::IAcquiredData& data) {
        const auto info = data.GetQuickInfo();
        EXPECT_TRUE(info != nullptr && info->GetCount() == 3u);
        return expected;
    };
    const std::vector<std::pair<std::string, std::vector<Ask>>> orders = {
        {"spectra first", {spectra, quickInfo, sinceLast}},
        {"since-last first", {sinceLast, spectra, quickInfo}},
        {"quick information first", {quickInfo, spectra, sinceLast}},
    };
    for (int round = 0; round < 2; ++round) {
        for (const auto& [name, asks] : orders) {
            const auto data = Open(path);
            ASSERT_NE(data, nullptr);
            for (const Ask& ask : asks) {
                EXPECT_EQ(ask(*data), expected) << name << ", round " << round;
            }
        }
    }
    // The container reader's own count and kind, each asked before anything else, or after the
    // quick information.
    for (const char* first : {"count", "kind", "quick information"}) {
        auto factory = KVF::CreateKvfObjectFactory(16);
        auto reader = KVF::MakeKvfShared(factory->CreateAnalysisReader(path.string()), factory);
        ASSERT_NE(reader, nullptr);
        if (std::string(first) == "quick information") {
            std::shared_ptr<KVF::READ::IQuickInfoCollection> collection;
            reader->GetQuickInfoCollection(collection);
        }
        int32_t count = 0;
        KVF::READ::AnalysisKind kind;
        if (std::string(first) == "kind") reader->GetAnalysisKind(kind);
        reader->GetNumberOfSpectra(count);
        if (std::string(first) != "kind") reader->GetAnalysisKind(kind);
        EXPECT_EQ(count, 3) << first;
        EXPECT_EQ(kind.kind, 2) << first;
    }
}

// What an open delivers, besides Delivered's peaks: each spectrum's precursors, polarity and
// modes, and the quick information's columns the conversion reads.
std::string DeliveredWithParameters(const READ::IAcquiredData& data) {
    SpectrumList spectra;
    const int32_t kind = data.GetSpectra(spectra);
    std::string text = "kind " + std::to_string(kind) + "; " + Delivered(spectra);
    for (const auto& spectrum : spectra) {
        const auto parameter = spectrum->GetParameter();
        std::vector<double> precursors;
        int32_t polarity = -1;
        int32_t scanMode = -1;
        int32_t acquisitionMode = -1;
        text += "; precursors " + std::to_string(parameter->GetPrecursorMasses(precursors));
        for (double mz : precursors) text += " " + std::to_string(mz);
        (void)parameter->GetPolarity(polarity);
        (void)parameter->GetScanMode(scanMode);
        (void)parameter->GetAcquisitionMode(acquisitionMode);
        text += " polarity " + std::to_string(polarity) + " modes " + std::to_string(scanMode) + " " +
                std::to_string(acquisitionMode);
    }
    const auto info = data.GetQuickInfo();
    if (info == nullptr) return text + "; no quick information";
    std::vector<int32_t> flags;
    std::vector<int32_t> numbers;
    std::vector<double> conditions;
    std::vector<std::vector<double>> precursorLists;
    info->GetDataFlags(flags);
    info->GetSpectrumNumbers(numbers);
    info->GetConditionValues(conditions);
    info->GetPrecursorLists(precursorLists);
    text += "; rows " + std::to_string(info->GetCount());
    for (int32_t flag : flags) text += " f" + std::to_string(flag);
    for (int32_t number : numbers) text += " n" + std::to_string(number);
    for (double value : conditions) text += " c" + std::to_string(value);
    for (const auto& list : precursorLists) {
        text += " [";
        for (double mz : list) text += " " + std::to_string(mz);
        text += " ]";
    }
    return text;
}

// An analysis copied while it was acquired (analysis.kvf keeps no lists of its own), its index
// whole, beside the analysis.kvf_xtr of another analysis (another container GUID, other times,
// precursors and polarities): that table is not read, and the spectra the index lists are
// delivered as with the analysis's own table, from their conditions.
TEST(KvfOpenAnalysisTest, AcquiredCopyBesideAnotherAnalysisTableDeliversWhatItsOwnWould) {
    TempFolder folder;
    KvfAnalysisDescription d = TwoSpectra();
    d.spectra.push_back(d.spectra.back());
    d.spectra.back().retentionTicks = 300;
    d.spectra.back().precursors = {300.5f};
    d.withIndex = true;
    d.withTable = true;
    d.withSpectrumTable = false;
    d.withQuickInfoList = false;
    KvfAnalysisDescription other = d;
    other.guid = {{9}};
    for (KvfSpectrumDescription& spectrum : other.spectra) {
        spectrum.retentionTicks += 50;
        spectrum.polarity = 0;
        if (!spectrum.precursors.empty()) spectrum.precursors = {600.5f};
    }
    const lumivane::test::KvfAnalysisImage own = lumivane::test::BuildKvfAnalysis(d);
    lumivane::test::KvfAnalysisImage foreign = own;
    foreign.table = lumivane::test::BuildKvfAnalysis(other).table;
    const auto write = [&](const char* name, const lumivane::test::KvfAnalysisImage& image) {
        const std::filesystem::path path = folder.Path() / name;
        std::filesystem::create_directories(path);
        lumivane::test::WriteKvfAnalysis(image, path);
        return path;
    };
    const auto ownData = Open(write("own.d", own));
    const auto foreignData = Open(write("foreign.d", foreign));
    ASSERT_NE(ownData, nullptr);
    ASSERT_NE(foreignData, nullptr);
    const std::string expected = DeliveredWithParameters(*ownData);
    EXPECT_NE(expected.find("3 spectra"), std::string::npos) << expected;
    EXPECT_EQ(DeliveredWithParameters(*foreignData), expected);
}

// A precursor list that a spectrum's condition and its quick information give differently: the
// quick information delivers the condition's list, and hands on its own copy where both give an
// m/z or the two lists differ in length, so that neither is taken as confirmed; a copy that is
// no m/z contradicts no m/z.
TEST(KvfOpenAnalysisTest, ContradictingPrecursorCopiesHandOnTheQuickInformationsOwn) {
    using lumivane::test::KvfAnalysisImage;
    // The quick-information entry of spectrum 2, behind the first one, with `mz` in its array (at
    // its offset 60).
    const auto entryCopy = [](float mz) {
        KvfAnalysisImage image = lumivane::test::BuildKvfAnalysis(TwoSpectra());
        const auto u16 = [&](uint64_t at) {
            uint16_t value = 0;
            std::memcpy(&value, image.analysis.data() + at, sizeof value);
            return value;
        };
        const uint64_t first = image.quickInfoList + u16(image.quickInfoList + 8);
        std::memcpy(image.analysis.data() + first + u16(first) + 60, &mz, sizeof mz);
        return image;
    };
    // Spectrum 2 an MS3 of 500.25 and 300.5 by its condition, an MS2 of 500.25 by its row of
    // analysis.kvf_xtr, each record whole.
    const auto rowOfAnMs2 = [] {
        KvfAnalysisDescription d = TwoSpectra();
        d.withIndex = true;
        d.withTable = true;
        const std::vector<uint8_t> table = lumivane::test::BuildKvfAnalysis(d).table;
        d.spectra[1].msLevel = 3;
        d.spectra[1].precursors = {500.25f, 300.5f};
        KvfAnalysisImage image = lumivane::test::BuildKvfAnalysis(d);
        image.table = table;
        return image;
    };
    struct Case {
        const char* name;
        KvfAnalysisImage image;
        std::vector<double> delivered;
        std::map<uint32_t, std::vector<double>> disputed;
    };
    const Case cases[] = {
        {"another m/z", entryCopy(500.75f), {500.25}, {{1u, {500.75}}}},
        {"no m/z", entryCopy(-500.25f), {500.25}, {}},
        {"another length", rowOfAnMs2(), {500.25, 300.5}, {{1u, {500.25}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::filesystem::path path = folder.Path() / "sample.d";
        std::filesystem::create_directories(path);
        lumivane::test::WriteKvfAnalysis(c.image, path);
        const auto data = Open(path);
        SpectrumList spectra;
        ASSERT_EQ(data->GetSpectra(spectra), 256);
        for (const auto& spectrum : spectra) ASSERT_NE(spectrum->GetParameter(), nullptr);

        const auto info = data->GetQuickInfo();
        std::vector<std::vector<double>> lists;
        info->GetPrecursorLists(lists);
        EXPECT_EQ(lists, (std::vector<std::vector<double>>{{}, c.delivered}));
        std::map<uint32_t, std::vector<double>> disputed{{7u, {1.0}}};
        EXPECT_EQ(info->GetDisputedPrecursorLists(disputed), c.disputed.empty() ? 0 : 2);
        EXPECT_EQ(disputed, c.disputed);
    }
}

TEST(KvfObjectFactoryTest, ReaderKeepsItsFactoryAlive) {
    TempFolder folder;
    const std::filesystem::path path = WriteAnalysis(folder, TwoSpectra());
    auto factory = KVF::CreateKvfObjectFactory(16);
    std::weak_ptr<KVF::IKVFObjectFactory> watch = factory;
    auto reader = KVF::MakeKvfShared(factory->CreateAnalysisReader(path.string()), factory);
    ASSERT_NE(reader, nullptr);
    factory.reset();
    EXPECT_FALSE(watch.expired());
    int32_t count = 0;
    reader->GetNumberOfSpectra(count);
    EXPECT_EQ(count, 2);
    reader.reset();
    EXPECT_TRUE(watch.expired());
}

}  // namespace
