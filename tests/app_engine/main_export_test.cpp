#include "app/engine/main_export.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/engine/export_job.h"
#include "omra/src/omrabase/omra_exception.h"
#include "tests/app_engine/engine_test_support.h"

namespace lumivane {
namespace test {
namespace {

using QORV::LMV::CExportJob;
using QORV::LMV::MakeOutputPath;
using QORV::LMV::MZXMLException;

/// What the recording writer saw of a job.
struct WriterCall {
    int32_t format = -1;
    std::vector<int32_t> spectrumNumbers;
    std::vector<double> conditionValues;
    std::string outputPath;
    std::string inputSha1;
};

class MainExport : public EngineFixture {
protected:
    MainExport() {
        for (int i = 0; i < 3; ++i) {
            FakeSpectrumDescription spectrum;
            spectrum.profile = std::vector<double>{1.0, 2.0};
            spectrum.lineIntensities = std::vector<double>{4.0};
            spectrum.lineIndices = {0.5};
            m_analysis.spectra.push_back(spectrum);
        }
        m_analysis.metaInfo = FakeMetaInfoDescription();
        m_analysis.metaInfo->sampleName = "S1";
        m_analysis.quickInfo = FakeQuickInfoDescription();
        m_analysis.quickInfo->dataFlags = {3, 3, 3};
        m_analysis.quickInfo->conditionValues = {0.0, 0.5, 0.0};
    }

    /// Every format's conversion is written by a recording writer.
    void RecordWriters(bool throwing = false) {
        writer = [this, throwing](QORV::LMV::ConversionContext& context, const CExportJob& job) {
            WriterCall call{QORV::LMV::ToCode(job.format), {}, {}, context.OutputPath(), job.inputSha1};
            for (const QORV::LMV::SpectrumRecord& record : job.records) {
                call.spectrumNumbers.push_back(record.number);
                call.conditionValues.push_back(record.conditionValue);
            }
            calls.push_back(std::move(call));
            if (throwing) throw std::runtime_error("writer failed");
        };
    }

    /// Exports the catalogued analysis; the exception's id, or 0 when it succeeded.
    int32_t Export(int32_t format, bool profile, const std::string& output = std::string()) {
        FakeCatalogue::Add(AnalysisFile(), m_analysis);
        CExportJob job(AnalysisFile().string(), SettingsFor(format, writer), log);
        job.SetSpectrumMode(profile);
        try {
            job.Export(output);
            return 0;
        } catch (const MZXMLException& e) {
            return e.GetErrorId();
        }
    }

    std::vector<std::string> LogTexts() const {
        std::vector<std::string> texts;
        for (const auto& line : log->lines) texts.push_back(line.second);
        return texts;
    }

    FakeAnalysisDescription m_analysis;
    std::shared_ptr<RecordingLog> log = std::make_shared<RecordingLog>();
    std::vector<WriterCall> calls;
    QORV::LMV::WriterOverride writer;
};

TEST_F(MainExport, OutputNames) {
    const std::string root = Root().string();
    const std::string analysis = AnalysisFile().string();
    const std::string folder = AnalysisFolder().string();
    std::filesystem::create_directories(Root() / "out");
    const std::filesystem::path voxen = Root() / "Sample" / "0_A1" / "1" / "1SLin";
    std::filesystem::create_directories(voxen);
    CreateFile(voxen / "fid");
    struct Case {
        std::string output;
        std::string fullPath;
        std::string sampleName;
        int32_t dataFormatId;
        const char* extension;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"", analysis, "S1", 16, ".mzXML", folder + "/S1.mzXML"},
        {"", analysis, "", 16, ".mzXML", folder + "/Analysis.mzXML"},
        {"", folder, "S1", 16, ".mzML", folder + "/S1.mzML"},
        {".d", analysis, "S1", 16, ".mzXML", folder + "/run1.mzXML"},
        {".d", (voxen / "fid").string(), "", 1, ".mzXML", voxen.string() + "/Sample_0_A1_1_1SLin.mzXML"},
        {root + "/out", analysis, "S1", 16, ".mzData", root + "/out/S1.mzData"},
        {root + "/out/", analysis, "", 16, ".dx", root + "/out/Analysis.dx"},
        // The extension is recognised without regard to case.
        {root + "/out/result.mzxml", analysis, "S1", 16, ".mzXML", root + "/out/result.mzxml"},
        {root + "/out/result.MZML", analysis, "S1", 16, ".mzML", root + "/out/result.MZML"},
        {root + "/out/result.txt", analysis, "S1", 16, ".mzData", root + "/out/result.txt.mzData"},
        {root + "/out/result.mzXML", analysis, "S1", 16, ".mzXML", root + "/out/result.mzXML"},
        {"a<b>.mzXML", analysis, "S1", 16, ".mzXML", folder + "/a_b_.mzXML"},
        // Names from the analysis's content: separators, control characters and NUL cannot
        // name a file; neither can a name longer than 255 bytes.
        {"", analysis, std::string("x/y\\z\x01w\x7f") + std::string(1, '\0') + "v", 16, ".mzXML",
         folder + "/x_y_z_w__v.mzXML"},
        {"", analysis, std::string(300, 'n'), 16, ".mzML", folder + "/Analysis.mzML"},
        {root + "/out", analysis, std::string(300, 'n'), 16, ".mzML", root + "/out/Analysis.mzML"},
        // A name the client gave stays whatever its length: opening it fails, and no other file
        // is written in its place.
        {root + "/out/" + std::string(250, 'n') + ".mzXML", analysis, "S1", 16, ".mzXML",
         root + "/out/" + std::string(250, 'n') + ".mzXML"},
        {std::string(300, 'n'), analysis, "S1", 16, ".mzML", folder + "/" + std::string(300, 'n') + ".mzML"},
        {".d", "/absent/" + std::string(252, 'r') + ".d/analysis.kvf", "S1", 16, ".mzXML",
         std::string(252, 'r') + ".mzXML"},
        {"", analysis, "S1", 16, "", folder + "/S1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MakeOutputPath(c.output, c.fullPath, c.sampleName, c.dataFormatId, c.extension), c.expected)
            << "output '" << c.output << "' path " << c.fullPath;
    }
}

TEST_F(MainExport, FiltersSpectraAndCallsTheWriterWithTheLogLines) {
    RecordWriters();
    CreateFile(AnalysisFile(), "abc");
    ASSERT_EQ(Export(0, false), 0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].format, 0);
    // The spectrum whose condition value is 0.5 is left out; the others keep their numbers.
    EXPECT_EQ(calls[0].spectrumNumbers, (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(calls[0].conditionValues, (std::vector<double>{0.0, 0.0}));
    const std::string output = (AnalysisFolder() / "S1.mzXML").string();
    EXPECT_EQ(calls[0].outputPath, output);
    EXPECT_EQ(calls[0].inputSha1, "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(ReadWholeFile(output), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n");
    EXPECT_EQ(LogTexts(), (std::vector<std::string>{"Opening analysis " + AnalysisFile().string() + "...",
                                                    " Analysis opened successfully.",
                                                    " Calculating hash of input file: analysis.kvf",
                                                    "Writing header data...", "...finished conversion."}));
}

// A conversion that writes fewer spectra than it was to write ends with how many of how many it
// wrote: those the reader lost, and those delivered without the data their flags announce, count;
// a spectrum left out by design (condition value 0.5, no data of the exported kind) does not, and
// where the reader lost spectra (its count has the spectra listed as total) the line says why the
// two totals differ.
TEST_F(MainExport, LastLineSaysHowManySpectraWereWritten) {
    RecordWriters();
    struct Case {
        const char* name;
        std::size_t lost;
        bool thirdWithoutLines;
        bool profile;
        std::vector<int32_t> flags;
        std::string last;  ///< the log's last line
    };
    const std::string finished = "...finished conversion.";
    const std::vector<Case> cases = {
        {"nothing lost", 0, false, false, {3, 3, 3}, finished},
        {"profile export of spectra without profile data", 0, false, true, {1, 3, 2}, finished},
        {"two spectra lost by the reader",
         2,
         false,
         false,
         {3, 3, 3},
         "WARNING: 2 of 4 spectra written (of the 5 spectra listed, 1 is left out by its condition value)"},
        {"two spectra lost by the reader, one without line data",
         2,
         false,
         false,
         {3, 3, 1},
         "WARNING: 1 of 3 spectra written (of the 5 spectra listed, 1 holds no line data and 1 is left out "
         "by "
         "its condition value)"},
        {"a spectrum without the line data it announces",
         0,
         true,
         false,
         {3, 3, 3},
         "WARNING: 1 of 2 spectra written"},
        {"both",
         1,
         true,
         false,
         {3, 3, 3},
         "WARNING: 1 of 3 spectra written (of the 4 spectra listed, 1 is left out by its condition value)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log->lines.clear();
        FakeAnalysisDescription analysis = m_analysis;
        m_analysis.lostSpectra = c.lost;
        m_analysis.quickInfo->dataFlags = c.flags;
        if (c.thirdWithoutLines) m_analysis.spectra[2].lineIntensities.reset();
        EXPECT_EQ(Export(0, c.profile), 0);
        m_analysis = analysis;
        ASSERT_FALSE(log->lines.empty());
        EXPECT_EQ(log->lines.back().second, c.last);
        std::size_t counted = 0;
        for (const auto& line : log->lines)
            counted += line.second.find("spectra written") != std::string::npos;
        EXPECT_EQ(counted, c.last == finished ? 0u : 1u);
    }
}

TEST_F(MainExport, JcampAndCsvGetNoDeclarationAndCsvNoFile) {
    RecordWriters();
    ASSERT_EQ(Export(3, false), 0);
    EXPECT_EQ(ReadWholeFile(AnalysisFolder() / "S1.dx"), "");
    ASSERT_EQ(Export(4, false, "csvout"), 0);
    EXPECT_EQ(calls.back().outputPath, "csvout");
    EXPECT_FALSE(std::filesystem::exists(AnalysisFolder() / "csvout"));
}

TEST_F(MainExport, FailuresRaiseTheirIdsAndKeepNoOutput) {
    RecordWriters();
    // Filtering removes every spectrum.
    m_analysis.quickInfo->conditionValues = {1.0, 1.0, 1.0};
    EXPECT_EQ(Export(1, false), 6);
    EXPECT_EQ(log->lines.back().second, "ERROR: the analysis analysis.kvf has no spectra!");
    // No spectra at all.
    m_analysis.spectra.clear();
    EXPECT_EQ(Export(1, false), 6);
    // No meta information.
    m_analysis.metaInfo.reset();
    EXPECT_EQ(Export(1, false), 4);
    EXPECT_EQ(log->lines.back().second, "ERROR: no analysis meta info found in analysis.kvf");
    EXPECT_TRUE(calls.empty());
    for (const char* name : {"S1.mzData", "S1.mzXML", "Analysis.mzData"}) {
        EXPECT_FALSE(std::filesystem::exists(AnalysisFolder() / name)) << name;
    }
}

TEST_F(MainExport, FailingWriterLeavesNoPartialOutput) {
    RecordWriters(true);
    EXPECT_THROW(Export(1, false), std::runtime_error);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(AnalysisFolder() / "S1.mzData"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(AnalysisFolder()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(MainExport, RequestedSpectraMustExist) {
    RecordWriters();
    // Without quick information every flag is 1: no line spectra.
    m_analysis.quickInfo.reset();
    EXPECT_EQ(Export(1, false), 8);
    EXPECT_EQ(log->lines.back(),
              std::make_pair(int32_t{0}, std::string(" No line spectra found. Try to export profile spectra "
                                                     "instead, use \"-raw 1\".")));
    EXPECT_EQ(Export(1, true), 0);

    // Profile data with intensity compensation coefficients in the second spectrum.
    m_analysis.metaInfo->parameterDefinitions["Processing_IntensityCompensationCoefficients"] = 41;
    m_analysis.spectra[1].parameterValues = {{41, 0.25}};
    m_analysis.quickInfo = FakeQuickInfoDescription();
    m_analysis.quickInfo->dataFlags = {3, 3, 3};
    EXPECT_EQ(Export(1, true), 8);
    EXPECT_EQ(
        log->lines.back().second,
        " No profile data without IFAC (SCC) coefficients found. Try to export line spectra instead, use "
        "\"-raw 0\". ");
    m_analysis.quickInfo->dataFlags = {1, 1, 1};
    EXPECT_EQ(Export(1, true), 8);
    EXPECT_EQ(log->lines.back().second, " No profile data without IFAC (SCC) coefficients found.");

    // No profile data after the first spectrum: the first spectrum's is exported, the spectra
    // whose flags announce one they lack are told.
    m_analysis.spectra[1].profile.reset();
    m_analysis.spectra[2].profile.reset();
    m_analysis.quickInfo->dataFlags = {3, 3, 3};
    EXPECT_EQ(Export(1, true), 0);
    EXPECT_EQ(log->lines.back().second, "WARNING: 1 of 3 spectra written");
    EXPECT_EQ(calls.size(), 2u);

    // No profile data at all.
    m_analysis.spectra[0].profile.reset();
    EXPECT_EQ(Export(1, true), 8);
    EXPECT_EQ(log->lines.back().second,
              " No further profile spectra found. Try to export line spectra instead, use \"-raw 0\".");
    EXPECT_EQ(calls.size(), 2u);
}

// An export is refused only when no spectrum holds data of its kind: the first spectrum without
// it leaves the others to the export, and the first alone with it is exported. A refusal says why.
TEST_F(MainExport, AnExportIsRefusedOnlyWhenNoSpectrumHoldsItsKind) {
    RecordWriters();
    // Spectrum 2 is left out by its condition value: spectrum 1 holds a profile only, 3 lines only.
    m_analysis.quickInfo->dataFlags = {1, 3, 2};
    m_analysis.spectra[2].profile.reset();
    m_analysis.spectra[0].lineIntensities.reset();
    EXPECT_EQ(Export(1, false), 0);
    EXPECT_EQ(Export(1, true), 0);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].spectrumNumbers, (std::vector<int32_t>{0, 2}));

    // Without quick information every spectrum counts as one with a profile; none delivers one.
    m_analysis.quickInfo.reset();
    for (FakeSpectrumDescription& spectrum : m_analysis.spectra) spectrum.profile.reset();
    EXPECT_EQ(Export(1, true), 8);
    EXPECT_EQ(log->lines.back(), std::make_pair(int32_t{0}, std::string(" No profile spectra found.")));
    EXPECT_EQ(calls.size(), 2u);
}

// Each job converts through its own context: a job made later takes neither the log nor the
// output of one made before it, so two conversions can live side by side in one process.
TEST_F(MainExport, JobsAliveTogetherKeepTheirOwnLogsAndOutputs) {
    RecordWriters();
    FakeCatalogue::Add(AnalysisFile(), m_analysis);
    auto otherLog = std::make_shared<RecordingLog>();
    CExportJob first(AnalysisFile().string(), SettingsFor(1, writer), log);
    CExportJob second(AnalysisFile().string(), SettingsFor(3, writer), otherLog);
    const std::size_t firstLines = log->lines.size();
    const std::size_t secondLines = otherLog->lines.size();
    first.Export((Root() / "first").string());
    EXPECT_EQ(otherLog->lines.size(), secondLines);
    EXPECT_EQ(log->lines.back().second, "...finished conversion.");
    second.Export((Root() / "second").string());
    EXPECT_EQ(log->lines.size(), firstLines + 2);
    EXPECT_EQ(otherLog->lines.back().second, "...finished conversion.");
    EXPECT_TRUE(std::filesystem::exists(Root() / "first.mzData"));
    EXPECT_TRUE(std::filesystem::exists(Root() / "second.dx"));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].format, 1);
    EXPECT_EQ(calls[1].format, 3);
}

// An input whose file cannot be read for its checksum is an input that is not readable (id 3),
// and the reason names the file and what is wrong with it.
TEST_F(MainExport, FolderCannotBeHashed) {
    RecordWriters();
    FakeCatalogue::Add(AnalysisFolder(), m_analysis);
    for (const int32_t format : {0, 2}) {
        CExportJob job(AnalysisFolder().string(), SettingsFor(format, writer), log);
        try {
            job.Export("");
            FAIL() << "no exception";
        } catch (const MZXMLException& e) {
            EXPECT_EQ(e.GetErrorId(), 3);
            EXPECT_EQ(e.GetReason(),
                      "cannot hash the input: " + AnalysisFolder().string() + " is not a regular file");
        }
    }
    // mzData does not hash its input.
    CExportJob job(AnalysisFolder().string(), SettingsFor(1, writer), log);
    job.Export("");
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(MainExport, MissingInputCannotBeHashed) {
    RecordWriters();
    FakeCatalogue::Add(AnalysisFile(), m_analysis);
    CExportJob job(AnalysisFile().string(), SettingsFor(0, writer), log);
    // Gone between opening and converting.
    std::filesystem::remove(AnalysisFile());
    try {
        job.Export("");
        FAIL() << "no exception";
    } catch (const MZXMLException& e) {
        EXPECT_EQ(e.GetErrorId(), 3);
    }
    EXPECT_EQ(log->lines.back().second, "ERROR: no data set found or access denied in analysis.kvf");
}

TEST_F(MainExport, PrecursorListsComeFromTheSpectraWithoutQuickInformation) {
    m_analysis.quickInfo.reset();
    m_analysis.spectra[0].precursors = {500.0, 250.0};
    std::vector<std::vector<double>> seen;
    std::vector<std::pair<int32_t, int32_t>> firstPairs;
    writer = [&](QORV::LMV::ConversionContext&, const CExportJob& job) {
        for (const QORV::LMV::SpectrumRecord& record : job.records) {
            if (record.hasPrecursors) seen.push_back(record.precursors);
            firstPairs.push_back(record.enhancedFirst);
        }
    };
    ASSERT_EQ(Export(1, true), 0);
    EXPECT_EQ(seen, (std::vector<std::vector<double>>{{500.0, 250.0}, {}, {}}));
    EXPECT_EQ(firstPairs, (std::vector<std::pair<int32_t, int32_t>>{{1, 0}, {2, 0}, {3, 0}}));
}

// The quick information's enhanced MS/MS head gives the spectrum's own key (second pair) before
// its parent's key (first pair); a spectrum without head gets (-1, -1) for both.
TEST_F(MainExport, EnhancedHeadsGiveOwnKeyThenParentKey) {
    using Key = std::pair<int32_t, int32_t>;
    m_analysis.quickInfo->enhancedMSMS = true;
    m_analysis.quickInfo->conditionValues.clear();
    FakeEnhancedHead first;
    first.group = 7;
    first.ownKey = {11, 1};
    FakeEnhancedHead second;
    second.group = 7;
    second.parentKey = {11, 1};
    second.ownKey = {12, 1};
    m_analysis.quickInfo->enhancedHeads = {first, second};
    std::vector<Key> own;
    std::vector<Key> parents;
    writer = [&](QORV::LMV::ConversionContext&, const CExportJob& job) {
        ASSERT_TRUE(job.useEnhancedMSMS);
        for (const QORV::LMV::SpectrumRecord& record : job.records) {
            own.push_back(record.enhancedSecond);
            parents.push_back(record.enhancedFirst);
        }
    };
    ASSERT_EQ(Export(1, true), 0);
    EXPECT_EQ(own, (std::vector<Key>{{11, 1}, {12, 1}, {-1, -1}}));
    EXPECT_EQ(parents, (std::vector<Key>{{-1, -1}, {11, 1}, {-1, -1}}));
}

// A spectrum that the reader builds again whenever no view of it is held (a Voxen spectrum read
// from its files) is built once before the header, for every question the checks and the scan
// order ask, and once when it is written. The profile check asks the second spectrum once more;
// JCAMP-DX's header asks the first and the last for their times.
TEST_F(MainExport, EachSpectrumIsBuiltOnceBeforeTheHeaderAndOnceWhenWritten) {
    struct Case {
        int32_t format;
        bool quickInfo;
        std::vector<int> builds;
    };
    // mzML (which needs its vocabularies) asks its spectra as mzData does.
    const std::vector<Case> cases = {
        {0, false, {2, 3, 2}}, {1, false, {2, 3, 2}}, {3, false, {3, 3, 3}}, {4, false, {2, 3, 2}},
        {0, true, {2, 0, 3}},  {1, true, {2, 0, 3}},  {3, true, {3, 0, 4}},  {4, true, {2, 0, 3}},
    };
    const FakeAnalysisDescription fixture = m_analysis;
    for (const Case& c : cases) {
        m_analysis = fixture;
        if (c.quickInfo) {
            m_analysis.quickInfo->precursorLists = {{}, {}, {}};
        } else {
            m_analysis.quickInfo.reset();
        }
        m_analysis.spectrumBuilds = std::make_shared<std::vector<int>>();
        EXPECT_EQ(Export(c.format, true), 0) << "format " << c.format;
        EXPECT_EQ(*m_analysis.spectrumBuilds, c.builds)
            << "format " << c.format << " quick info " << c.quickInfo;
    }
}

// Data that cannot be read fails the conversion with the reader's exception at the check that
// asks for it: the written check without data flags, the check of announced data with them.
TEST_F(MainExport, DataThatCannotBeReadFailsTheConversionAtItsCheck) {
    const FakeAnalysisDescription fixture = m_analysis;
    for (const bool withFlags : {false, true}) {
        m_analysis = fixture;
        m_analysis.spectra[2].dataFailure = "damaged profile";
        m_analysis.quickInfo->conditionValues = {0.0, 0.0, 0.0};
        if (!withFlags) m_analysis.quickInfo.reset();
        log->lines.clear();
        bool raised = false;
        try {
            Export(0, true);
        } catch (const QORV::OMRA::COMRABaseException& e) {
            raised = true;
            EXPECT_NE(std::string(e.what()).find("damaged profile"), std::string::npos) << e.what();
        }
        EXPECT_TRUE(raised) << "flags " << withFlags;
        ASSERT_FALSE(log->lines.empty());
        EXPECT_EQ(log->lines.back().second, "Writing header data...") << "flags " << withFlags;
        EXPECT_FALSE(std::filesystem::exists(AnalysisFolder() / "S1.mzXML"));
    }
}

TEST(DetectorInfo, InstrumentCodeAndIonSourceDescribeTheInstrument) {
    struct Case {
        std::optional<int16_t> code;
        std::optional<int32_t> ionSource;
        std::string analyzer;
        std::string ionisation;
        std::string detector;
    };
    const std::vector<Case> cases = {
        {std::nullopt, 1, "", "", "MS:1000253"},
        {1, 2, "TOF", "APCI", "MS:1000253"},
        {7, 6, "Quadrupole TOF", "AP MALDI", "MS:1000253"},
        {257, 1, "TOF", "MALDI", "MS:1000026"},
        {528, 5, "FT-ICR", "APPI", "MS:1000624"},
        {769, 9, "Quadrupole Ion Trap", "", "MS:1000253"},
        {300, std::nullopt, "", "", "MS:1000253"},
    };
    for (const Case& c : cases) {
        FakeAnalysisDescription description;
        description.metaInfo = FakeMetaInfoDescription();
        description.metaInfo->instrumentName = "maXis";
        if (c.code) description.metaInfo->instrumentKind = QORV::OMRA::READ::InstrumentKind{*c.code, 1.5f};
        description.metaInfo->ionSourceType = c.ionSource;
        const auto analysis = MakeFakeAcquiredData(description);
        const QORV::LMV::DetectorInfo info = QORV::LMV::GetDetectorInfo(*analysis->GetMetaInfo(), nullptr);
        EXPECT_EQ(info.analyzerType, c.analyzer);
        EXPECT_EQ(info.ionSourceType, c.ionisation);
        EXPECT_EQ(info.detectorAccession, c.detector);
        EXPECT_EQ(info.instrumentModel, "");
        EXPECT_EQ(info.instrumentIdentifier, c.code ? "1.500000" : "");
        EXPECT_EQ(info.instrumentType, c.code ? "maXis" : "");
    }
}

TEST(OperatorName, SplitsAtTheFirstBlank) {
    const std::vector<std::array<std::string, 3>> cases = {
        {"Ada Lovelace King", "Ada", "Lovelace King"},
        {"Ada ", "", "Ada"},
        {"Lovelace", "", "Lovelace"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        FakeAnalysisDescription description;
        description.metaInfo = FakeMetaInfoDescription();
        description.metaInfo->operatorName = c[0];
        const auto analysis = MakeFakeAcquiredData(description);
        std::string first = "x";
        std::string last = "y";
        QORV::LMV::SplitAtFirstSpace(first, last, *analysis->GetMetaInfo());
        EXPECT_EQ(first, c[1]) << c[0];
        EXPECT_EQ(last, c[2]) << c[0];
    }
}

}  // namespace
}  // namespace test
}  // namespace lumivane
