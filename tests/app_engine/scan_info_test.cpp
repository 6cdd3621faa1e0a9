#include "app/engine/scan_info.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/engine/output_format.h"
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
