#include "app/engine/scan_info.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/engine/output_format.h"
#include "app/engine/written_spectra.h"
#include "tests/app_engine/engine_test_support.h"
#include "tests/support/spectrum_records.h"

namespace lumivane {
namespace test {
namespace {

using Polarity = qorv::io::CalibratorAmiReader::EPolarity;
using QORV::LMV::CExportJob;

TEST(GetCalibratorPolarity, PositiveOnlyForCodeZero) {
    const std::pair<std::optional<int32_t>, Polarity> cases[] = {{0, Polarity::ePositive},
                                                                 {1, Polarity::eNegative},
                                                                 {255, Polarity::eNegative},
                                                                 {std::nullopt, Polarity::eNegative}};
    for (const auto& [code, polarity] : cases) {
        FakeSpectrumDescription spectrum;
        spectrum.polarity = code;
        EXPECT_EQ(QORV::LMV::GetCalibratorPolarity(MakeFakeParameter(spectrum)), polarity);
    }
}

// The reader's calibrator: the stored one unless an open Calibrator.ami supplies one for the
// record's analysis index; the record keeps both and says which it took.
TEST(FillScanInfo, StoredCalibrationUnlessTheReaderSuppliesOne) {
    FakeSpectrumDescription spectrum;
    spectrum.polarity = 255;
    spectrum.lineIntensities = std::vector<double>{1.0};
    spectrum.lineIndices = {0.0};
    FakeAnalysisDescription description;
    description.spectra = {spectrum, spectrum};
    QORV::LMV::ExportJobData job;
    job.analysis = MakeFakeAcquiredData(description);
    job.records = lumivane::test::RecordsOf(*job.analysis);
    job.records[0].number = 4;
    job.records[1].number = 9;
    QORV::OMRA::READ::CalibrationTransformatorPtr stored;
    job.records[1].spectrum->GetParameter()->GetCalibrationTransformator(stored);
    ASSERT_TRUE(stored);

    QORV::LMV::ScanInfo info;
    const auto calibratorOf = [&job, &info] {
        QORV::LMV::FillScanInfo(job, 1, info);
        return info.transformator;
    };
    EXPECT_EQ(calibratorOf(), stored);  // no reader
    EXPECT_FALSE(info.recalibrated);

    auto closed = std::make_shared<FakeCalibratorReader>(false);
    job.calibratorReader = closed;
    EXPECT_EQ(calibratorOf(), stored);
    EXPECT_TRUE(closed->requests.empty());

    auto offersNothing = std::make_shared<FakeCalibratorReader>(true);
    offersNothing->open("Calibrator.ami");
    job.calibratorReader = offersNothing;
    EXPECT_EQ(calibratorOf(), stored);
    EXPECT_FALSE(info.recalibrated);

    const auto recalibration = MakeLinearTransformator(1.0, 1.0);
    auto supplies = std::make_shared<FakeCalibratorReader>(true, recalibration);
    supplies->open("Calibrator.ami");
    job.calibratorReader = supplies;
    EXPECT_EQ(calibratorOf(), recalibration);
    EXPECT_TRUE(info.recalibrated);
    EXPECT_EQ(info.storedTransformator, stored);
    // Asked once, with the spectrum's index in the analysis, and an unknown polarity as negative.
    EXPECT_EQ(supplies->requests, (std::vector<std::pair<uint32_t, Polarity>>{{9, Polarity::eNegative}}));
    EXPECT_THROW(QORV::LMV::FillScanInfo(job, 2, info), std::out_of_range);
}

TEST(ScanInfo, DefaultsForWhatTheSpectrumDoesNotDeliver) {
    QORV::LMV::ScanInfo info;
    FakeSpectrumDescription spectrum;
    QORV::LMV::ReadScanParameters(*MakeFakeParameter(spectrum), info);
    EXPECT_EQ(info.retentionTime, 0.0);
    EXPECT_EQ(info.polarity, 255);
    EXPECT_EQ(info.msLevel, 1);
    spectrum.retentionTime = 61.25;
    spectrum.polarity = 1;
    spectrum.precursors = {800.0, 400.0};
    QORV::LMV::ReadScanParameters(*MakeFakeParameter(spectrum), info);
    EXPECT_EQ(info.retentionTime, 61.25);
    EXPECT_EQ(info.polarity, 1);
    EXPECT_EQ(info.msLevel, 3);
    EXPECT_EQ(info.precursorMasses, (std::vector<double>{800.0, 400.0}));
}

namespace READ = QORV::OMRA::READ;

/// How often a spectrum's arrays were asked for.
struct ArrayReads {
    int intensities = 0;
    int masses = 0;
    int indices = 0;
};

/// Profile data that counts the reads of its arrays and otherwise answers as `inner`.
class CountingProfileData : public READ::IMSSpectrumRawData {
public:
    CountingProfileData(std::shared_ptr<const READ::IMSSpectrumRawData> inner, ArrayReads& reads)
        : m_inner(std::move(inner)), m_reads(reads) {}
    QORV::OMRA::DataElementType GetDataType() const override { return m_inner->GetDataType(); }
    void GetIntensities(std::vector<double>& values) const override {
        ++m_reads.intensities;
        m_inner->GetIntensities(values);
    }
    void GetIntensities(std::vector<float>& values) const override {
        ++m_reads.intensities;
        m_inner->GetIntensities(values);
    }
    void GetIntensities(std::vector<uint32_t>& values) const override {
        ++m_reads.intensities;
        m_inner->GetIntensities(values);
    }
    void GetIntensities(std::vector<int32_t>& values) const override {
        ++m_reads.intensities;
        m_inner->GetIntensities(values);
    }
    void GetMasses(std::vector<double>& masses) const override {
        ++m_reads.masses;
        m_inner->GetMasses(masses);
    }
    void GetIndices(std::vector<double>& indices) const override {
        ++m_reads.indices;
        m_inner->GetIndices(indices);
    }
    void GetMassRange(double& low, double& high) const override { m_inner->GetMassRange(low, high); }
    int32_t GetRawCount(uint32_t& count) const override { return m_inner->GetRawCount(count); }

private:
    std::shared_ptr<const READ::IMSSpectrumRawData> m_inner;
    ArrayReads& m_reads;
};

/// A spectrum whose profile data counts its array reads.
class CountingSpectrum : public READ::IMSSpectrum {
public:
    CountingSpectrum(std::shared_ptr<const READ::IMSSpectrum> inner, ArrayReads& reads)
        : m_inner(std::move(inner)),
          m_profile(std::make_shared<CountingProfileData>(m_inner->GetRawData(), reads)) {}
    int32_t GetIndex(int32_t& index) const override { return m_inner->GetIndex(index); }
    std::shared_ptr<const READ::IMSSpectrumParameter> GetParameter() const override {
        return m_inner->GetParameter();
    }
    std::shared_ptr<const READ::IMSSpectrumRawData> GetRawData() const override { return m_profile; }
    std::shared_ptr<const READ::IMSSpectrumReducedData> GetReducedData() const override { return nullptr; }

private:
    std::shared_ptr<const READ::IMSSpectrum> m_inner;
    std::shared_ptr<const READ::IMSSpectrumRawData> m_profile;
};

class SpectrumReader : public EngineFixture {
protected:
    SpectrumReader() {
        // The mzML writer needs its vocabularies: the small ones of the tests do.
        const std::string obo = LMV_TEST_OBO_DIR;
        CreateFile(Root() / "registry" / "HKEY_LOCAL_MACHINE.reg",
                   "Windows Registry Editor Version 5.00\r\n\r\n"
                   "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Keltra Quorvine\\Lumivane\\CV]\r\n"
                   "\"MS\"=\"" +
                       obo + "/edge_cases.obo\"\r\n\"UO\"=\"" + obo + "/units.obo\"\r\n");
        FakeSpectrumDescription spectrum;
        spectrum.profile = std::vector<double>{0.0, 3.0, 7.0, 2.0};
        spectrum.c0 = 100.0;
        spectrum.c1 = 0.5;
        spectrum.retentionTime = 6.0;
        analysis.spectra = {spectrum, spectrum, spectrum};
        analysis.metaInfo = FakeMetaInfoDescription();
        analysis.metaInfo->sampleName = "S1";
        analysis.quickInfo = FakeQuickInfoDescription();
        analysis.quickInfo->dataFlags = DataFlagsOf(analysis.spectra);
        FakeCatalogue::Add(AnalysisFile(), analysis);
    }

    /// Exports profile spectra to `format` with every array read counted; recalibrated through
    /// a Calibrator.ami stand-in when asked. The reads per spectrum.
    std::vector<ArrayReads> Export(int32_t format, bool recalibrate) {
        std::vector<ArrayReads> reads(analysis.spectra.size());
        // The test's own job, altered before the format's writer runs.
        CExportJob* exported = nullptr;
        const auto writer = [&](QORV::LMV::ConversionContext& context, const CExportJob&) {
            CExportJob& job = *exported;
            ASSERT_EQ(job.records.size(), reads.size());
            for (std::size_t i = 0; i < job.records.size(); ++i)
                job.records[i].spectrum =
                    std::make_shared<CountingSpectrum>(job.records[i].spectrum, reads[i]);
            if (recalibrate) {
                auto reader =
                    std::make_shared<FakeCalibratorReader>(true, MakeLinearTransformator(200.0, 0.25));
                reader->open("Calibrator.ami");
                job.calibratorReader = reader;
                job.useRecalibratedSpectra = true;
            }
            QORV::LMV::GetFormatTraits(job.format).write(context, job);
        };
        CExportJob job(AnalysisFile().string(), SettingsFor(format, writer),
                       std::make_shared<RecordingLog>());
        exported = &job;
        job.SetSpectrumMode(true);
        job.Export((Root() / ("out" + std::to_string(format))).string());
        return reads;
    }

    FakeAnalysisDescription analysis;
};

// Every writer reads each array of each spectrum once: the intensities, then the m/z values or,
// recalibrated, the fractional indices the calibration turns into m/z.
TEST_F(SpectrumReader, EveryWriterReadsEachArrayOnce) {
    for (const int32_t format : {0, 1, 2, 3, 4}) {
        for (const bool recalibrate : {false, true}) {
            const std::vector<ArrayReads> reads = Export(format, recalibrate);
            for (std::size_t i = 0; i < reads.size(); ++i) {
                SCOPED_TRACE("format " + std::to_string(format) + (recalibrate ? " recalibrated" : "") +
                             ", spectrum " + std::to_string(i));
                EXPECT_EQ(reads[i].intensities, 1);
                EXPECT_EQ(reads[i].masses, recalibrate ? 0 : 1);
                EXPECT_EQ(reads[i].indices, recalibrate ? 1 : 0);
            }
        }
    }
}

/// Line data that counts the reads of its arrays, and fails reading its m/z values when asked;
/// otherwise it answers as `inner`.
class CountingLineData : public READ::IMSSpectrumReducedData {
public:
    CountingLineData(std::shared_ptr<const READ::IMSSpectrumReducedData> inner, ArrayReads& reads,
                     bool damaged)
        : m_inner(std::move(inner)), m_reads(reads), m_damaged(damaged) {}
    QORV::OMRA::DataElementType GetDataType() const override { return m_inner->GetDataType(); }
    void GetIntensities(std::vector<double>& values) const override {
        ++m_reads.intensities;
        m_inner->GetIntensities(values);
    }
    void GetIntensities(std::vector<float>& values) const override { m_inner->GetIntensities(values); }
    void GetIntensities(std::vector<uint32_t>& values) const override { m_inner->GetIntensities(values); }
    void GetIntensities(std::vector<int32_t>& values) const override { m_inner->GetIntensities(values); }
    void GetMasses(std::vector<double>& masses) const override {
        ++m_reads.masses;
        if (m_damaged) throw std::runtime_error("damaged line data");
        m_inner->GetMasses(masses);
    }
    void GetIndices(std::vector<double>& indices) const override {
        ++m_reads.indices;
        m_inner->GetIndices(indices);
    }
    void GetMassRange(double& low, double& high) const override { m_inner->GetMassRange(low, high); }
    int32_t GetLineCode(int32_t& code) const override { return m_inner->GetLineCode(code); }
    int32_t GetPeakWidths(std::vector<double>& values) const override {
        return m_inner->GetPeakWidths(values);
    }
    int32_t GetPeakValues3(std::vector<double>& values) const override {
        return m_inner->GetPeakValues3(values);
    }
    int32_t GetPeakValues4(std::vector<double>& values) const override {
        return m_inner->GetPeakValues4(values);
    }
    int32_t GetPeakValues5(std::vector<double>& values) const override {
        return m_inner->GetPeakValues5(values);
    }
    int32_t GetPositionRange(double& first, double& last) const override {
        return m_inner->GetPositionRange(first, last);
    }

private:
    std::shared_ptr<const READ::IMSSpectrumReducedData> m_inner;
    ArrayReads& m_reads;
    bool m_damaged;
};

/// A spectrum whose line data counts its array reads.
class CountingLineSpectrum : public READ::IMSSpectrum {
public:
    CountingLineSpectrum(std::shared_ptr<const READ::IMSSpectrum> inner, ArrayReads& reads, bool damaged)
        : m_inner(std::move(inner)),
          m_lines(std::make_shared<CountingLineData>(m_inner->GetReducedData(), reads, damaged)) {}
    int32_t GetIndex(int32_t& index) const override { return m_inner->GetIndex(index); }
    std::shared_ptr<const READ::IMSSpectrumParameter> GetParameter() const override {
        return m_inner->GetParameter();
    }
    std::shared_ptr<const READ::IMSSpectrumRawData> GetRawData() const override {
        return m_inner->GetRawData();
    }
    std::shared_ptr<const READ::IMSSpectrumReducedData> GetReducedData() const override { return m_lines; }

private:
    std::shared_ptr<const READ::IMSSpectrum> m_inner;
    std::shared_ptr<const READ::IMSSpectrumReducedData> m_lines;
};

/// How a parent's line data is exported.
enum class LineMode { Lines, RecalibratedLines, Profile };

/// The precursor intensities of a document, in order: mzXML's attribute, mzData's user
/// parameter, mzML's selected-ion intensity.
std::vector<std::string> PrecursorIntensities(const std::string& document) {
    static const std::regex intensity(
        R"re(precursorIntensity="([^"]*)"|name="precursorIntensity" value="([^"]*)")re"
        R"re(|accession="MS:1000042"[^>]*value="([^"]*)")re");
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(document.begin(), document.end(), intensity);
         it != std::sregex_iterator(); ++it) {
        for (std::size_t group = 1; group <= 3; ++group) {
            if ((*it)[group].matched) found.push_back((*it)[group].str());
        }
    }
    return found;
}

class ParentLineData : public SpectrumReader {
protected:
    /// An MS1 spectrum with a profile (base peak 101.0) and three lines (100.5, 101.25 and 102.0,
    /// or 200.25, 200.625 and 201.0 recalibrated; intensities 11, 33 and 22), then two MS2
    /// spectra whose precursor is `precursor`; line data of the spectra in `damaged` fails its
    /// m/z values.
    void Describe(double precursor, std::vector<bool> damaged = {}) {
        FakeSpectrumDescription parent;
        parent.profile = std::vector<double>{0.0, 3.0, 7.0, 2.0};
        parent.lineIntensities = std::vector<double>{11.0, 33.0, 22.0};
        parent.lineIndices = {1.0, 2.5, 4.0};
        parent.c0 = 100.0;
        parent.c1 = 0.5;
        FakeSpectrumDescription child;
        child.profile = std::vector<double>{5.0};
        child.lineIntensities = std::vector<double>{5.0};
        child.lineIndices = {0.0};
        child.precursors = {precursor};
        analysis.spectra = {parent, child, child};
        analysis.quickInfo->dataFlags = DataFlagsOf(analysis.spectra);
        m_damaged = std::move(damaged);
        m_damaged.resize(analysis.spectra.size(), false);
        FakeCatalogue::Add(AnalysisFile(), analysis);
    }

    /// Converts to `format`; the document, with the line reads per spectrum in `reads`. Throws
    /// what the conversion throws.
    /// With `enhanced`, the MS2 spectra name the MS1 spectrum through enhanced MS/MS keys.
    std::string Convert(int32_t format, LineMode mode, std::vector<ArrayReads>& reads,
                        bool enhanced = false) {
        reads.assign(analysis.spectra.size(), ArrayReads());
        CExportJob* exported = nullptr;
        const auto writer = [&](QORV::LMV::ConversionContext& context, const CExportJob&) {
            CExportJob& job = *exported;
            for (std::size_t i = 0; i < job.records.size(); ++i)
                job.records[i].spectrum =
                    std::make_shared<CountingLineSpectrum>(job.records[i].spectrum, reads[i], m_damaged[i]);
            if (enhanced) {
                job.useEnhancedMSMS = true;
                for (std::size_t i = 0; i < job.records.size(); ++i) {
                    job.records[i].enhancedScalar = 7;
                    job.records[i].enhancedSecond = {10 + static_cast<int32_t>(i), 1};
                    job.records[i].enhancedFirst =
                        i == 0 ? std::pair<int32_t, int32_t>(-1, -1) : std::make_pair(10, 1);
                }
            }
            if (mode == LineMode::RecalibratedLines) {
                auto reader =
                    std::make_shared<FakeCalibratorReader>(true, MakeLinearTransformator(200.0, 0.25));
                reader->open("Calibrator.ami");
                job.calibratorReader = reader;
                job.useRecalibratedSpectra = true;
            }
            QORV::LMV::GetFormatTraits(job.format).write(context, job);
        };
        CExportJob job(AnalysisFile().string(), SettingsFor(format, writer),
                       std::make_shared<RecordingLog>());
        exported = &job;
        job.SetSpectrumMode(mode == LineMode::Profile);
        const char* const extensions[] = {".mzXML", ".mzData", ".mzML"};
        const std::filesystem::path output = Root() / (std::string("parent") + extensions[format]);
        job.Export(output.string());
        return ReadWholeFile(output);
    }

    std::vector<bool> m_damaged;
};

// A precursor's intensity comes from its parent's line data as stored, neither profile nor
// recalibrated, which is read once however many precursors name it: by nesting (mzXML), by its
// base peak or by enhanced MS/MS keys (mzData, mzML; 11 and 12 below).
TEST_F(ParentLineData, ReadOnceAsStored) {
    struct Case {
        LineMode mode;
        double precursor;  // the parent's base peak as exported
        const char* intensity;
    };
    const Case cases[] = {{LineMode::Lines, 101.25, "33"},
                          {LineMode::RecalibratedLines, 200.625, "22"},
                          {LineMode::Profile, 101.0, "33"}};
    for (const int32_t format : {0, 1, 2, 11, 12}) {
        for (const Case& c : cases) {
            SCOPED_TRACE("format " + std::to_string(format) + ", mode " +
                         std::to_string(static_cast<int>(c.mode)));
            Describe(c.precursor);
            std::vector<ArrayReads> reads;
            const std::string document = Convert(format % 10, c.mode, reads, format > 10);
            EXPECT_EQ(PrecursorIntensities(document), (std::vector<std::string>{c.intensity, c.intensity}));
            EXPECT_EQ(reads[0].intensities, 1);
            EXPECT_EQ(reads[0].masses, 1);
        }
    }
}

// Line data that fails fails a profile conversion where a precursor looks it up, and only then:
// the damaged line data of spectra that no precursor names is never missed.
TEST_F(ParentLineData, FailureRaisedWhereAPrecursorLooksItUp) {
    for (const int32_t format : {0, 1, 2}) {
        SCOPED_TRACE("format " + std::to_string(format));
        std::vector<ArrayReads> reads;
        Describe(101.0, {true});
        EXPECT_THROW(Convert(format, LineMode::Profile, reads), std::runtime_error);
        Describe(101.0, {false, true, true});
        EXPECT_EQ(PrecursorIntensities(Convert(format, LineMode::Profile, reads)),
                  (std::vector<std::string>{"33", "33"}));
    }
}

// The last spectrum whose enhanced MS/MS chain can name each spectrum: the writers keep a
// parent's line data until it is written.
TEST(FindLastEnhancedReferrers, LastSpectrumWhoseChainNamesEach) {
    using Key = std::pair<int32_t, int32_t>;
    struct Row {
        int32_t group;
        Key own;
        Key parent;
        bool hasPrecursors;
    };
    const Row rows[] = {
        {7, {10, 1}, {-1, -1}, false},  // 0: MS1
        {7, {20, 1}, {10, 1}, true},    // 1: names 0
        {7, {30, 1}, {20, 1}, true},    // 2: names 1, then 0
        {8, {20, 1}, {10, 1}, true},    // 3: another group, where no spectrum has the key
        {7, {40, 1}, {0, 5}, true},     // 4: a key of 0 names none
        {7, {50, 1}, {50, 1}, true},    // 5: names itself, once
        {7, {60, 1}, {10, 1}, true},    // 6: names 0
    };
    QORV::LMV::ExportJobData job;
    for (const Row& row : rows) {
        QORV::LMV::SpectrumRecord record;
        record.enhancedScalar = row.group;
        record.enhancedSecond = row.own;
        record.enhancedFirst = row.parent;
        record.hasPrecursors = row.hasPrecursors;
        job.records.push_back(record);
    }
    EXPECT_EQ(QORV::LMV::FindLastEnhancedReferrers(job), (std::vector<std::size_t>{6, 2, 0, 0, 0, 5, 0}));
}

// The filler's record: the data of the job's kind with its acquisition count, the collision
// energy of the job's parameter, arrays that disagree in length flagged and refused.
TEST(FillScanInfo, ChoosesTheDataKindAndFlagsArraysOfDifferentLength) {
    FakeSpectrumDescription spectrum;
    spectrum.profile = std::vector<double>{1.0, 2.0, 3.0};
    spectrum.lineIntensities = std::vector<double>{9.0};
    spectrum.lineIndices = {1.0};
    spectrum.parameterValues = {{4, 1.5}, {7, 35.0}};
    FakeAnalysisDescription description;
    description.spectra = {spectrum};
    QORV::LMV::ExportJobData job;
    job.analysis = MakeFakeAcquiredData(description);
    job.records = lumivane::test::RecordsOf(*job.analysis);
    job.collisionEnergyParameterId = 7;

    QORV::LMV::ScanInfo info;
    QORV::LMV::FillScanInfo(job, 0, info);
    EXPECT_EQ(info.intensities, (std::vector<double>{9.0}));
    EXPECT_EQ(info.acquisitionCount, 1u);
    EXPECT_EQ(info.collisionEnergy, 35.0);
    EXPECT_TRUE(info.lengthsAgree);

    job.exportProfile = true;
    QORV::LMV::FillScanInfo(job, 0, info);
    EXPECT_EQ(info.intensities, (std::vector<double>{1.0, 2.0, 3.0}));
    EXPECT_EQ(info.masses, (std::vector<double>{0.0, 1.0, 2.0}));
    EXPECT_EQ(info.acquisitionCount, 3u);

    description.spectra[0].massesOverride = std::vector<double>{0.0, 1.0};
    job.analysis = MakeFakeAcquiredData(description);
    job.records = lumivane::test::RecordsOf(*job.analysis);
    QORV::LMV::FillScanInfo(job, 0, info);
    EXPECT_FALSE(info.lengthsAgree);
    auto log = std::make_shared<RecordingLog>();
    const QORV::LMV::ConversionContext context(log);
    try {
        QORV::LMV::CheckArrayLengths(context, info);
        ADD_FAILURE() << "no exception";
    } catch (const QORV::LMV::MZXMLException& e) {
        EXPECT_EQ(e.GetErrorId(), QORV::LMV::kSpectrumCorrupted);
    }
    EXPECT_EQ(log->lines,
              (std::vector<std::pair<int32_t, std::string>>{{QORV::LMV::kLogError, " Spectrum corrupted"}}));
}

}  // namespace
}  // namespace test
}  // namespace lumivane
