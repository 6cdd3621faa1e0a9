// A KVF analysis converted to mzXML as a user converts it: the built `lumivane convert` run on
// a copy of the analysis folder, the output read back and checked value by value, the
// conversion log read line by line, and the input compared byte for byte afterwards.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/automation/lmv_exporter.h"
#include "app/engine/conversion_log.h"
#include "app/engine/export_job.h"
#include "app/engine/output_format.h"
#include "foundation/gvl/src/generic/registry_helper.h"
#include "tests/app/kvf_conversion_support.h"
#include "tests/app/kvf_test_analyses.h"
#include "tests/support/scoped_environment.h"

namespace lumivane {
namespace test {
namespace {

namespace fs = std::filesystem;

const char kOutputName[] = "Sample.mzXML";
const char kLogName[] = "Lumivane.log";

using Peaks = std::vector<std::pair<double, double>>;

/// A temporary root holding the registry stand-in's hives and the analysis folder run1.d.
class KvfToMzXml : public ::testing::Test {
protected:
    KvfToMzXml() {
        fs::create_directories(Registry());
        m_environment.Set("LUMIVANE_REGISTRY", Registry().string());
        fs::create_directories(Analysis());
    }

    fs::path Registry() const { return m_root.Path() / "registry"; }
    fs::path Analysis() const { return m_root.Path() / "run1.d"; }
    fs::path Output() const { return Analysis() / kOutputName; }
    const fs::path& Root() const { return m_root.Path(); }

    void Install(const KvfAnalysisImage& image) const { WriteKvfAnalysis(image, Analysis()); }
    void InstallGolden() const {
        fs::copy_file(GoldenFinishedAnalysis() / "analysis.kvf", Analysis() / "analysis.kvf");
    }

    static void SetPrecision64(bool on) {
        QORV::GVL::GENERIC::CRegistryHelper::SetDWORDValue(1, QORV::LMV::GetOptionsKeyPath(),
                                                           "ExportPrecision64Bit", on ? 1 : 0);
    }

    /// `lumivane convert -f mzXML --log-level 2 --profile|--line <analysis folder>`, no output
    /// path; afterwards the folder must hold its files unchanged plus at most the log and the
    /// output.
    ProgramRun Convert(bool profile) const {
        const FolderContent before = ReadFolder(Analysis());
        const ProgramRun run = RunProgram(LumivaneExecutable(),
                                          {"convert", "-f", "mzXML", "--log-level", "2",
                                           profile ? "--profile" : "--line", Analysis().string()},
                                          Root());
        EXPECT_TRUE(FolderKeptExceptFor(before, Analysis(), {kLogName, kOutputName}));
        return run;
    }

    /// The output, checked for its offsets, index offset and checksums.
    MzXmlDocument ReadOutput() const {
        return ReadCheckedMzXml(Output(), Sha1Hex(ReadBytes(Analysis() / "analysis.kvf")));
    }

    /// The log of a successful conversion: its head, then the engine's lines in their order.
    void ExpectConversionLog(bool profile, int spectra, const std::vector<std::string>& progress) const {
        std::vector<std::string> expected{
            "Lumivane 4.0.0.8",
            "log level: errors and messages",
            "",
            "Lumivane Message: Opening analysis " + (Analysis() / "analysis.kvf").string() + "...",
            "Lumivane Message:  Analysis opened successfully.",
            std::string("Lumivane Message:  Exporting ") + (profile ? "profile" : "line") + " spectra.",
            "Lumivane Message:  Calculating hash of input file: analysis.kvf",
            "Lumivane Message: Writing header data...",
            "Lumivane Message: Converting " + std::to_string(spectra) + " spectra to mzXML...",
        };
        for (const std::string& line : progress) expected.push_back("Lumivane Message:  Spectrum " + line);
        expected.insert(expected.end(), {"Lumivane Message: Writing mzXML index...",
                                         "Lumivane Message: Writing mzXML file sha1...",
                                         "Lumivane Message: ...finished conversion."});
        EXPECT_EQ(ReadLines(Analysis() / kLogName), expected);
    }

private:
    TempFolder m_root;
    ScopedEnvironment m_environment;
};

void ExpectSucceeded(const ProgramRun& run) {
    EXPECT_EQ(run.exitCode, 0) << "stdout: " << run.out << "\nstderr: " << run.err;
}

/// The expected peaks, within the precision of the document's numbers.
void ExpectPeaks(const MzXmlScan& scan, const Peaks& expected) {
    ASSERT_EQ(scan.peaks.size(), expected.size()) << "scan " << scan.num;
    EXPECT_EQ(scan.Attribute("peaksCount"), std::to_string(expected.size())) << "scan " << scan.num;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_DOUBLE_EQ(scan.peaks[i].first, expected[i].first) << "scan " << scan.num << " peak " << i;
        EXPECT_DOUBLE_EQ(scan.peaks[i].second, expected[i].second) << "scan " << scan.num << " peak " << i;
    }
}

// The three spectra in both modes and both precisions: m/z from the Linear calibration (of
// the point index for profiles, of the line position for lines), intensities as stored in
// Real32, Real64 and UInt32 profiles and float and double lines, points of intensity 0 left
// out; the scan attributes from the conditions, the operator and software from the meta
// information, the file named after the sample. One MS(n) history spans the whole analysis,
// so the scans are siblings and the MS2 precursors have no parent scan to take an intensity
// from.
TEST_F(KvfToMzXml, SmallAnalysisConvertsInBothModesAndPrecisions) {
    Install(BuildKvfAnalysis(SmallAnalysis()));
    const std::vector<Peaks> profiles{{{100.5, 5.0}, {101.0, 10.0}, {102.0, 20.0}},
                                      {{100.0, 3.0}, {101.0, 4.0}},
                                      {{100.0, 7.0}, {100.5, 8.0}}};
    const std::vector<Peaks> lines{
        {{102.0, 50.0}, {500.25, 70.0}, {505.0, 30.0}}, {{105.0, 9.5}}, {{110.125, 11.0}}};
    for (const bool wide : {false, true}) {
        SetPrecision64(wide);
        for (const bool profile : {true, false}) {
            SCOPED_TRACE(std::string(profile ? "profile" : "line") + (wide ? ", 64-bit" : ", 32-bit"));
            ExpectSucceeded(Convert(profile));
            const MzXmlDocument doc = ReadOutput();
            ASSERT_EQ(doc.scans.size(), 3u);
            EXPECT_EQ(doc.scanCount, 3);
            EXPECT_EQ(doc.centroided, profile ? "0" : "1");
            EXPECT_NE(doc.text.find("<operator first=\"Ann\" last=\"Smith\"/>\r\n"), std::string::npos);
            EXPECT_NE(
                doc.text.find("<software type=\"acquisition\" name=\"AcquisitionControl\" version=\"4.1\"/>"),
                std::string::npos);
            for (int32_t num = 1; num <= 3; ++num) {
                const MzXmlScan& scan = doc.Scan(num);
                EXPECT_EQ(scan.parentNum, 0);
                EXPECT_EQ(scan.precision, wide ? 64 : 32);
                EXPECT_EQ(scan.Attribute("centroided"), profile ? "0" : "1");
                ExpectPeaks(scan, (profile ? profiles : lines)[static_cast<std::size_t>(num - 1)]);
            }
            const MzXmlScan& ms1 = doc.Scan(1);
            EXPECT_EQ(ms1.Attribute("msLevel"), "1");
            EXPECT_EQ(ms1.Attribute("retentionTime"), "PT1.20000000S");
            EXPECT_EQ(ms1.Attribute("polarity"), "+");
            EXPECT_FALSE(ms1.Has("collisionEnergy"));
            EXPECT_FALSE(ms1.precursorMz);
            const MzXmlScan& first = doc.Scan(2);
            EXPECT_EQ(first.Attribute("msLevel"), "2");
            EXPECT_EQ(first.Attribute("retentionTime"), "PT1.30000000S");
            EXPECT_EQ(first.Attribute("polarity"), "-");
            EXPECT_EQ(first.Attribute("collisionEnergy"), "35");
            EXPECT_EQ(first.precursorMz.value_or(""), "500.25000000");
            EXPECT_EQ(first.precursorIntensity, "-1.0");
            const MzXmlScan& second = doc.Scan(3);
            EXPECT_EQ(second.Attribute("retentionTime"), "PT1.40000000S");
            EXPECT_FALSE(second.Has("polarity"));
            EXPECT_EQ(second.Attribute("collisionEnergy"), "20");
            EXPECT_EQ(second.precursorMz.value_or(""), "500.25000000");
            ExpectConversionLog(profile, 3, {"1 - 3"});
        }
    }
    if (MzXmlSchemaAvailable()) {
        EXPECT_TRUE(PassesMzXmlSchema(Output(), Root()));
    }
}

// 250 spectra of 120 points in cycles of one MS1 and four MS2: three progress lines, every
// MS2 scan inside its MS1 scan with the precursor intensity of the MS1 line nearest to its
// precursor m/z, and every profile point where the calibration puts it.
TEST_F(KvfToMzXml, LargeAnalysisNestsItsMs2ScansAndReportsProgress) {
    Install(LargeAnalysisImage());
    for (const bool profile : {true, false}) {
        SCOPED_TRACE(profile ? "profile" : "line");
        ExpectSucceeded(Convert(profile));
        const MzXmlDocument doc = ReadOutput();
        ASSERT_EQ(doc.scans.size(), kLargeSpectra);
        EXPECT_EQ(doc.scanCount, static_cast<int32_t>(kLargeSpectra));
        for (uint32_t s = 0; s < kLargeSpectra; ++s) {
            const MzXmlScan& scan = doc.scans[s];
            ASSERT_EQ(scan.num, static_cast<int32_t>(s + 1));
            const uint32_t cycle = s / kLargeCycle;
            const uint32_t place = s % kLargeCycle;
            EXPECT_EQ(scan.parentNum, place == 0 ? 0 : static_cast<int32_t>(cycle * kLargeCycle + 1)) << s;
            EXPECT_EQ(scan.Attribute("msLevel"), place == 0 ? "1" : "2") << s;
            if (place != 0) {
                EXPECT_DOUBLE_EQ(std::stod(scan.precursorMz.value_or("0")), LargePrecursorMz(place - 1)) << s;
                EXPECT_DOUBLE_EQ(std::stod(scan.precursorIntensity), LargeMs1LineIntensity(cycle, place - 1))
                    << s;
                EXPECT_EQ(scan.Attribute("collisionEnergy"), std::to_string(10 + place)) << s;
            }
            if (profile) {
                ASSERT_EQ(scan.peaks.size(), kLargeProfilePoints) << s;
                for (uint32_t i = 0; i < kLargeProfilePoints; ++i) {
                    EXPECT_DOUBLE_EQ(scan.peaks[i].first, 100.0 + 0.5 * i) << s << ", " << i;
                    EXPECT_DOUBLE_EQ(scan.peaks[i].second, LargeProfileIntensity(s, i)) << s << ", " << i;
                }
            } else if (place != 0) {
                ExpectPeaks(scan, {{101.0, 5.0}, {103.0, 6.0}});
            } else {
                ASSERT_EQ(scan.peaks.size(), 8u) << s;
                for (uint32_t k = 0; k < 4; ++k) {
                    EXPECT_DOUBLE_EQ(scan.peaks[2 * k].first, LargePrecursorMz(k) - 0.5) << s;
                    EXPECT_DOUBLE_EQ(scan.peaks[2 * k].second, LargeMs1LineIntensity(cycle, k)) << s;
                }
            }
        }
        EXPECT_EQ(doc.Scan(250).Attribute("retentionTime"), "PT25.00000000S");
        ExpectConversionLog(profile, 250, {"1 - 100", "101 - 200", "201 - 250"});
    }
}

// The finished analysis of the golden generator: line masses 102 and 104 for the MS1, 101 for
// the MS2 of 500.25; times from 12 and 34 ticks of 100 us. Its only profile is the MS1's: a
// profile export writes that spectrum alone, and says nothing of the MS2 without one.
TEST_F(KvfToMzXml, GoldenAnalysisConvertsItsLinesAndItsOnlyProfile) {
    InstallGolden();
    ExpectSucceeded(Convert(false));
    MzXmlDocument doc = ReadOutput();
    ASSERT_EQ(doc.scans.size(), 2u);
    ExpectPeaks(doc.Scan(1), {{102.0, 50.0}, {104.0, 70.0}});
    EXPECT_EQ(doc.Scan(1).Attribute("retentionTime"), "PT0.00120000S");
    EXPECT_EQ(doc.Scan(1).Attribute("msLevel"), "1");
    ExpectPeaks(doc.Scan(2), {{101.0, 9.5}});
    EXPECT_EQ(doc.Scan(2).Attribute("retentionTime"), "PT0.00340000S");
    EXPECT_EQ(doc.Scan(2).Attribute("msLevel"), "2");
    EXPECT_EQ(doc.Scan(2).precursorMz.value_or(""), "500.25000000");
    ExpectConversionLog(false, 2, {"1 - 2"});
    if (MzXmlSchemaAvailable()) {
        EXPECT_TRUE(PassesMzXmlSchema(Output(), Root()));
    }

    fs::remove(Output());
    fs::remove(Analysis() / kLogName);
    const ProgramRun profile = Convert(true);
    ExpectSucceeded(profile);
    EXPECT_EQ(profile.err, "");
    doc = ReadOutput();
    ASSERT_EQ(doc.scans.size(), 1u);
    ExpectPeaks(doc.Scan(1), {{100.0, 10.0}, {100.5, 20.0}, {101.0, 30.0}});
    EXPECT_EQ(doc.Scan(1).Attribute("centroided"), "0");
}

// The exporter class in this process, as an automation client calls it: profile spectra of the
// small analysis in 64-bit precision.
TEST_F(KvfToMzXml, ExporterConvertsInProcess) {
    QORV::LMV::InitializeProcess();
    Install(BuildKvfAnalysis(SmallAnalysis()));
    SetPrecision64(true);
    const FolderContent before = ReadFolder(Analysis());
    QORV::LMV::CLMVExporter exporter;
    EXPECT_EQ(exporter.SetTargetFormat(QORV::LMV::ToCode(QORV::LMV::OutputFormat::MzXml)), 1);
    EXPECT_EQ(exporter.ConvertAndLog2(Analysis().string(), "", 2, 1), 1);
    EXPECT_TRUE(FolderKeptExceptFor(before, Analysis(), {kLogName, kOutputName}));
    const MzXmlDocument doc = ReadOutput();
    ASSERT_EQ(doc.scans.size(), 3u);
    EXPECT_EQ(doc.Scan(1).precision, 64);
    ExpectPeaks(doc.Scan(1), {{100.5, 5.0}, {101.0, 10.0}, {102.0, 20.0}});
    ExpectConversionLog(true, 3, {"1 - 3"});
}

// The bundled sample's mzXML goes to the file in a few large writes (the declaration, the
// document up to its <sha1> tag, the rest), not one write per line.
TEST_F(KvfToMzXml, SampleDocumentTakesThreeWrites) {
    QORV::LMV::InitializeProcess();
    Install(BuildKvfAnalysis(BundledSampleAnalysis()));
    uint64_t writes = 0;
    QORV::LMV::ConversionSettings settings;
    settings.writer = [&writes](QORV::LMV::ConversionContext& context, const QORV::LMV::CExportJob& job) {
        QORV::LMV::GetFormatTraits(job.format).write(context, job);
        writes = context.Output().WriteCount();
    };
    QORV::LMV::CExportJob job((Analysis() / "analysis.kvf").string(), settings, nullptr);
    job.Export((Root() / "sample.mzXML").string());
    const std::vector<std::string> lines = ReadLines(Root() / "sample.mzXML");
    EXPECT_GT(lines.size(), 30u);
    EXPECT_EQ(lines.back(), "</mzXML>");
    EXPECT_EQ(writes, 3u);
}

// An analysis that was being written when it stopped: index and table without their file-end
// records and the table's last row cut short. The reading side repairs private copies, so the
// analysis converts, with every spectrum (the finished analysis's own list stands in for the
// short table), and its folder gains no ".repair" or ".corrupt" file.
TEST_F(KvfToMzXml, AnalysisWithUnfinishedSideFilesConvertsWithoutTouchingThem) {
    KvfAnalysisDescription d = SmallAnalysis();
    d.withIndex = true;
    d.indexFileEnd = false;
    d.withTable = true;
    d.tableFileEnd = false;
    KvfAnalysisImage image = BuildKvfAnalysis(d);
    image.table.resize(image.table.size() - 20);
    Install(image);
    for (const bool profile : {true, false}) {
        SCOPED_TRACE(profile ? "profile" : "line");
        ExpectSucceeded(Convert(profile));
        const MzXmlDocument doc = ReadOutput();
        ASSERT_EQ(doc.scans.size(), 3u);
        EXPECT_EQ(doc.Scan(3).Attribute("retentionTime"), "PT1.40000000S");
    }
}

struct DamagedCase {
    const char* name;
    bool profile;  ///< the damage lies where only a profile export reads
    /// The damaged analysis; none: the folder holds no analysis.kvf.
    std::optional<KvfAnalysisImage> image;
    int errorId;  ///< the error code the log reports
};

KvfAnalysisImage Cut(KvfAnalysisImage image, uint64_t keep) {
    image.analysis.resize(static_cast<std::size_t>(keep));
    return image;
}

// Damaged inputs end with the reading side's error code in the log, exit code 1 and no output,
// never with a crash; the input stays as it was. Reading incomplete is 100, a scan compressor
// that is not installed 1798, a folder without an analysis an unknown data format (48).
TEST_F(KvfToMzXml, DamagedInputFailsWithLogLineAndExitCode) {
    const KvfAnalysisImage small = BuildKvfAnalysis(SmallAnalysis());
    KvfAnalysisImage countPastFile = small;
    PatchU32(countPastFile.analysis, small.spectra[1].scan + 24, 1000000);
    // Five doubles where the record holds three: the read would run into the line record.
    KvfAnalysisImage countPastRecord = small;
    PatchU32(countPastRecord.analysis, small.spectra[1].scan + 24, 5);
    KvfAnalysisImage tablePastFile = small;
    PatchU64(tablePastFile.analysis, 28, small.analysis.size() + 64);
    KvfAnalysisDescription withCompressor = SmallAnalysis();
    withCompressor.compressor = KvfCompressorDescription{
        {{0xde, 0xad, 0xbe, 0xef, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}, "NotInstalled", 0x1001};

    const std::vector<DamagedCase> cases{
        {"cut inside the directory", false, Cut(small, 20), 100},
        {"cut inside the meta information", false, Cut(small, small.metaHead + 30), 100},
        {"cut inside a scan record", false, Cut(small, small.spectra[1].scan + 50), 100},
        {"cut inside the spectrum table", false, Cut(small, small.spectrumTable + 40), 100},
        {"last byte missing", false, Cut(small, small.analysis.size() - 1), 100},
        {"spectrum-table offset past the file", false, tablePastFile, 100},
        {"scan compressor not installed", false, BuildKvfAnalysis(withCompressor), 1798},
        {"no analysis.kvf", false, std::nullopt, 48},
    };
    for (const DamagedCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Analysis());
        fs::create_directories(Analysis());
        if (c.image) Install(*c.image);
        const ProgramRun run = Convert(c.profile);
        EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
        EXPECT_NE(run.err.find((Analysis() / kLogName).string()), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(Output()));
        const std::vector<std::string> log = ReadLines(Analysis() / kLogName);
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log[log.size() - 2],
                  "Lumivane Error: An error has occured while accessing input data. Error ID:  " +
                      std::to_string(c.errorId));
        // The detail line carries the reason, which standard error repeats with the number,
        // naming the files of the analysis by their path inside it.
        ASSERT_EQ(log.back().rfind("Lumivane Error: Reason: ", 0), 0u) << log.back();
        std::string reason = log.back().substr(std::string("Lumivane Error: Reason: ").size());
        const std::string folder = Analysis().string() + "/";
        if (reason.rfind(folder, 0) == 0) reason.erase(0, folder.size());
        EXPECT_NE(run.err.find(": " + reason + " (error " + std::to_string(c.errorId) + ")"),
                  std::string::npos)
            << run.err;
    }
    // A scan count that the record's size contradicts (past the file, or past the record into
    // the line record behind it) gives way to the size: its three points are read, and told.
    for (const KvfAnalysisImage* image : {&countPastFile, &countPastRecord}) {
        fs::remove_all(Analysis());
        fs::create_directories(Analysis());
        Install(*image);
        const ProgramRun run = Convert(true);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.err.find("which holds 3 points; the 3 points its size holds are read"),
                  std::string::npos)
            << run.err;
        EXPECT_TRUE(fs::exists(Output()));
    }
}

// `make run` converts the bundled sample: it is what the analysis builder makes of
// BundledSampleAnalysis. LMV_WRITE_BUNDLED_SAMPLE=1 rewrites it after a change of either.
TEST(BundledSample, IsTheBuildersSampleAnalysis) {
    const KvfAnalysisImage image = BuildKvfAnalysis(BundledSampleAnalysis());
    const fs::path folder(LMV_SAMPLE_ANALYSIS);
    if (const char* write = std::getenv("LMV_WRITE_BUNDLED_SAMPLE");
        write != nullptr && std::string(write) == "1") {
        fs::create_directories(folder);
        WriteKvfAnalysis(image, folder);
    }
    const std::string sample = ReadBytes(folder / "analysis.kvf");
    EXPECT_EQ(sample, std::string(image.analysis.begin(), image.analysis.end()));
    EXPECT_TRUE(image.index.empty() && image.table.empty()) << "the sample is a finished analysis alone";
}

}  // namespace
}  // namespace test
}  // namespace lumivane
