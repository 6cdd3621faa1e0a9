/*
 * Constructs conversion jobs on a fake analysis and checks what construction alone leaves behind:
 * the job's fields, log lines, option defaults and calibrator reader. A test first registers the
 * analysis description, options and any reader factory, because the job takes them up while it is
 * being constructed. Options live in a registry below the fixture's temporary folder, so each test
 * starts without stored values. No test here runs an export.
 */
#include "app/engine/export_job.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "foundation/gvl/src/generic/registry_helper.h"
#include "tests/app_engine/engine_test_support.h"

namespace lumivane {
namespace test {
namespace {

using QORV::GVL::GENERIC::CRegistryHelper;
using QORV::LMV::CExportJob;
using QORV::LMV::GetOptionsKeyPath;
using QORV::LMV::MZXMLException;

class ExportJob : public EngineFixture {
protected:
    ExportJob() {
        FakeSpectrumDescription spectrum;
        spectrum.profile = std::vector<double>{1.0, 2.0};
        m_analysis.spectra.push_back(spectrum);
        m_analysis.quickInfo = FakeQuickInfoDescription();
        m_analysis.quickInfo->enhancedMSMS = true;
    }

    // Registration is left to each test instead of the constructor, so that a test can change the
    // description first or run with nothing registered.
    void Catalogue() { FakeCatalogue::Add(AnalysisFile(), m_analysis); }

    static uint32_t Option(const char* name) {
        return CRegistryHelper::GetDWORDValue(1, GetOptionsKeyPath(), name, 77, false);
    }
    static void SetOption(const char* name, uint32_t value) {
        CRegistryHelper::SetDWORDValue(1, GetOptionsKeyPath(), name, value);
    }

    FakeAnalysisDescription m_analysis;
};

TEST(FakeOpeners, AreRegisteredBeforeAnyBackEnd) { EXPECT_TRUE(FakeOpenersRegistered()); }

// The path goes in with a "/./" in it, while the log, the full path and the opened path must all
// show the plain form.
TEST_F(ExportJob, OpensTheFakeAnalysisAndFillsItsFields) {
    Catalogue();
    auto log = std::make_shared<RecordingLog>();
    CExportJob job(AnalysisFolder().string() + "/./analysis.kvf", SettingsFor(0), log);
    ASSERT_TRUE(job.analysis);
    std::vector<std::shared_ptr<const QORV::OMRA::READ::IMSSpectrum>> spectra;
    EXPECT_EQ(job.analysis->GetSpectra(spectra), QORV::OMRA::READ::kDelivered);
    EXPECT_EQ(spectra.size(), 1u);
    EXPECT_EQ(job.analysisName, "analysis.kvf");
    EXPECT_EQ(job.fullPath, AnalysisFile().string());
    EXPECT_EQ(job.dataFormatId, 16);
    EXPECT_EQ(job.format, QORV::LMV::OutputFormat::MzXml);
    EXPECT_TRUE(job.records.empty());
    EXPECT_TRUE(job.useEnhancedMSMS);
    ASSERT_TRUE(job.calibratorReader);
    // The options default to on, but the folder holds no Calibrator.ami: the job still has a
    // reader, just not an open one.
    EXPECT_FALSE(job.calibratorReader->isOpen());
    EXPECT_EQ(job.GetLog(), log);
    ASSERT_EQ(log->lines.size(), 2u);
    EXPECT_EQ(log->lines[0].second, "Opening analysis " + AnalysisFile().string() + "...");
    EXPECT_EQ(log->lines[1].second, " Analysis opened successfully.");
    // The whole list is compared, so opening the analysis a second time would fail here too.
    EXPECT_EQ(FakeCatalogue::OpenedPaths(), std::vector<std::string>{AnalysisFile().string()});
}

TEST_F(ExportJob, CsvLogsNothingWhenOpening) {
    Catalogue();
    // Code 3 is the control: it logs the two opening lines under the same settings, which shows
    // that the silence belongs to code 4.
    for (const int32_t format : {4, 3}) {
        auto log = std::make_shared<RecordingLog>();
        CExportJob job(AnalysisFile().string(), SettingsFor(format, {}, true), log);
        EXPECT_EQ(QORV::LMV::ToCode(job.format), format);
        EXPECT_TRUE(job.keepZeroIntensities);
        EXPECT_EQ(log->lines.size(), format == 4 ? 0u : 2u);
    }
}

// Catalogue() is deliberately not called, so the file exists on disk but no fake analysis stands
// behind it.
TEST_F(ExportJob, AnalysisThatDeliversNothingRaisesOne) {
    auto log = std::make_shared<RecordingLog>();
    try {
        CExportJob job(AnalysisFile().string(), SettingsFor(0), log);
        // Reached only when the constructor returns normally; without it a missing exception would
        // go unnoticed until the log checks.
        FAIL() << "no exception";
    } catch (const MZXMLException& e) {
        EXPECT_EQ(e.GetErrorId(), 1);
        EXPECT_STREQ(e.what(), "analysis.kvf");
    }
    ASSERT_EQ(log->lines.size(), 2u);
    EXPECT_EQ(log->lines[1],
              std::make_pair(int32_t{1}, std::string("ERROR: could not open the analysisanalysis.kvf")));
}

TEST_F(ExportJob, FreshRegistryGetsItsDefaults) {
    Catalogue();
    CExportJob job(AnalysisFile().string(), SettingsFor(0), nullptr);
    // Nothing was set beforehand, so these values were stored by constructing the job; they must
    // be read after it.
    EXPECT_EQ(Option("UseEnhancedMSMS"), 1u);
    EXPECT_EQ(Option("UseRecalibratedSpectra"), 1u);
    EXPECT_EQ(Option("UseRecalibratedPrecursor"), 1u);
    EXPECT_EQ(Option("ExportPrecision64Bit"), 0u);
    EXPECT_FALSE(job.GetContext().Precision64());
    // Without a log of its own the job logs into a do-nothing log.
    EXPECT_TRUE(job.GetLog());
}

// Each job reads the precision into its own context; one job's option never reaches another.
TEST_F(ExportJob, PrecisionBelongsToTheJobThatReadIt) {
    Catalogue();
    SetOption("ExportPrecision64Bit", 1);
    CExportJob wide(AnalysisFile().string(), SettingsFor(0), nullptr);
    SetOption("ExportPrecision64Bit", 0);
    CExportJob narrow(AnalysisFile().string(), SettingsFor(0), nullptr);
    // The first job is checked only after the second has read 0: if the precision were shared
    // state, it would have turned false by now.
    EXPECT_TRUE(wide.GetContext().Precision64());
    EXPECT_FALSE(narrow.GetContext().Precision64());
}

// Each half switches off one condition and leaves the other on: first the data say no while the
// option has its default 1, then the data say yes while the option is 0.
TEST_F(ExportJob, EnhancedMsmsNeedsOptionAndData) {
    m_analysis.quickInfo->enhancedMSMS = false;
    Catalogue();
    EXPECT_FALSE(CExportJob(AnalysisFile().string(), SettingsFor(0), nullptr).useEnhancedMSMS);
    m_analysis.quickInfo->enhancedMSMS = true;
    Catalogue();
    SetOption("UseEnhancedMSMS", 0);
    EXPECT_FALSE(CExportJob(AnalysisFile().string(), SettingsFor(0), nullptr).useEnhancedMSMS);
}

// The recalibration options describe a recalibration only when Calibrator.ami was opened:
// without it both flags are off, so no writer claims a recalibration that never happened.
TEST_F(ExportJob, RecalibrationFlagsNeedAnOpenCalibrator) {
    Catalogue();
    EXPECT_FALSE(CExportJob(AnalysisFile().string(), SettingsFor(0), nullptr).useRecalibratedSpectra);
    EXPECT_FALSE(CExportJob(AnalysisFile().string(), SettingsFor(0), nullptr).useRecalibratedPrecursor);

    std::shared_ptr<FakeCalibratorReader> reader;
    // The factory keeps the reader it hands out in `reader`, so the test can compare it with the
    // job's and see which paths were opened. It must be in place before the job is constructed.
    ScopedCalibratorReaderFactory factory(
        [&reader] { return reader = std::make_shared<FakeCalibratorReader>(true); });
    CExportJob job(AnalysisFile().string(), SettingsFor(0), nullptr);
    EXPECT_TRUE(job.useRecalibratedSpectra);
    EXPECT_TRUE(job.useRecalibratedPrecursor);
    EXPECT_EQ(job.calibratorReader, reader);
    EXPECT_EQ(reader->openedPaths, std::vector<std::string>{(AnalysisFolder() / "Calibrator.ami").string()});

    // With a calibrator available, the option alone must still switch its flag off. This job also
    // replaces `reader`, so the checks on the earlier one come first.
    SetOption("UseRecalibratedPrecursor", 0);
    EXPECT_FALSE(CExportJob(AnalysisFile().string(), SettingsFor(0), nullptr).useRecalibratedPrecursor);
}

TEST_F(ExportJob, VoxenInputIsNeverRecalibrated) {
    CreateFile(AnalysisFolder() / "FID");
    FakeCatalogue::Add(AnalysisFolder() / "FID", m_analysis);
    // The same kind of reader turns both flags on for analysis.kvf above, so the flags stay off
    // here because of the input's format.
    ScopedCalibratorReaderFactory factory([] { return std::make_shared<FakeCalibratorReader>(true); });
    CExportJob job((AnalysisFolder() / "FID").string(), SettingsFor(1), nullptr);
    EXPECT_EQ(job.dataFormatId, 1);
    EXPECT_FALSE(job.useRecalibratedSpectra);
    EXPECT_FALSE(job.useRecalibratedPrecursor);
}

// Every job gets a new reader, so each list holds only the paths of the latest job. Given the
// folder itself or a file in it, the job looks in the same place; with no such file on disk it
// tries the spelling "Calibrator.ami".
TEST_F(ExportJob, CalibratorIsLookedForInTheAnalysisFolder) {
    std::shared_ptr<FakeCalibratorReader> reader;
    ScopedCalibratorReaderFactory factory(
        [&reader] { return reader = std::make_shared<FakeCalibratorReader>(false); });
    FakeCatalogue::Add(AnalysisFolder(), m_analysis);
    CExportJob fromFolder(AnalysisFolder().string(), SettingsFor(0), nullptr);
    EXPECT_EQ(reader->openedPaths, std::vector<std::string>{(AnalysisFolder() / "Calibrator.ami").string()});
    // Found without regard to case, as the analysis software may spell it.
    CreateFile(AnalysisFolder() / "CALIBRATOR.AMI");
    Catalogue();
    CExportJob fromFile(AnalysisFile().string(), SettingsFor(0), nullptr);
    EXPECT_EQ(reader->openedPaths, std::vector<std::string>{(AnalysisFolder() / "CALIBRATOR.AMI").string()});
}

TEST_F(ExportJob, ExistingCalibratorThatCannotBeReadEndsTheConversion) {
    // No factory is installed in this test, so the job uses its default reader on the real file.
    Catalogue();
    // Version 2 with an empty blob: the reader fails on the missing organizer record.
    CreateFile(AnalysisFolder() / "Calibrator.ami", std::string("\x02", 1) + std::string(11, '\0'));
    EXPECT_THROW(CExportJob(AnalysisFile().string(), SettingsFor(0), nullptr), std::runtime_error);
    // A folder of that name is no recalibration file.
    std::filesystem::remove(AnalysisFolder() / "Calibrator.ami");
    // The file has to be removed first, since a directory cannot be created under a name already
    // taken by a file.
    std::filesystem::create_directory(AnalysisFolder() / "Calibrator.ami");
    EXPECT_FALSE(CExportJob(AnalysisFile().string(), SettingsFor(0), nullptr).calibratorReader->isOpen());
}

}  // namespace
}  // namespace test
}  // namespace lumivane
