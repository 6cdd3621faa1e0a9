// Voxen analyses converted as a user converts them: the built `lumivane convert` run on a copy
// of a builder analysis (the bundled sample, and cycles of an MS1 and two MS/MS spectra at
// several depths), the mzXML and mzML outputs read back and checked value by value against the
// spectra's own calibrations, the log line by line, and the input byte for byte afterwards.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/automation/lmv_exporter.h"
#include "omra/src/omradef/read_interfaces.h"
#include "omra/src/omrahelper/folder_helper.h"
#include "tests/app/kvf_conversion_support.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"
#include "tests/support/voxen_analysis_builder.h"
#include "tests/voxen/scoped_voxen_definitions_folder.h"

namespace lumivane {
namespace test {
namespace {

namespace fs = std::filesystem;

const char kLogName[] = "Lumivane.log";
const char kPsiMs[] = "/usr/share/openms/CV/psi-ms.obo";
const char kUnits[] = "/usr/share/openms/CV/unit.obo";

/// What a converted spectrum must hold.
struct ExpectedSpectrum {
    std::string folder;
    bool ms2 = false;
    double parent = 0.0;
    std::string polarity;                           ///< "+" or "-"
    std::vector<std::pair<double, double>> points;  ///< (m/z, intensity) of every point
};

/// The spectra of `spectra` in the order the reader lists them (paths compared with '\' as the
/// separator), their m/z from the analysis opened in this process (the spectra's own
/// transformators), their intensities FID x 2^NC.
std::vector<ExpectedSpectrum> Expected(const fs::path& folder, std::vector<VoxenAnalysisSpectrum> spectra) {
    std::sort(spectra.begin(), spectra.end(), [](const auto& a, const auto& b) {
        return QORV::OMRA::PathTextLess()(a.relativePath, b.relativePath);
    });
    (void)QORV::LMV::InitializeProcess();
    ScopedVoxenDefinitionsFolder tables(LumivaneExecutable().parent_path().string());
    const auto analysis = QORV::OMRA::READ::IAcquiredData::Open(folder.string());
    std::vector<std::shared_ptr<const QORV::OMRA::READ::IMSSpectrum>> listed;
    (void)analysis->GetSpectra(listed);
    EXPECT_EQ(listed.size(), spectra.size());
    std::vector<ExpectedSpectrum> expected;
    for (std::size_t s = 0; s < spectra.size() && s < listed.size(); ++s) {
        const VoxenSpectrumOptions& options = spectra[s].options;
        ExpectedSpectrum e;
        e.folder = (folder / spectra[s].relativePath).string();
        e.ms2 = options.parent != 0.0;
        e.parent = options.parent;
        e.polarity = options.polari == "0" ? "-" : "+";
        std::vector<double> masses;
        listed[s]->GetRawData()->GetMasses(masses);
        EXPECT_EQ(masses.size(), options.fid.size());
        for (std::size_t i = 0; i < options.fid.size() && i < masses.size(); ++i) {
            if (options.kind == VoxenSpectrumKind::FastPasted) {
                EXPECT_EQ(masses[i], 100.0 + 0.5 * static_cast<double>(i));
            }
            e.points.emplace_back(masses[i], std::ldexp(static_cast<double>(options.fid[i]), options.nc));
        }
        expected.push_back(std::move(e));
    }
    return expected;
}

/// The SHA-1 of the FID files of the analysis in the reader's order.
std::string FidSha1(const std::vector<ExpectedSpectrum>& spectra) {
    std::string bytes;
    for (const ExpectedSpectrum& spectrum : spectra) bytes += ReadBytes(fs::path(spectrum.folder) / "FID");
    return Sha1Hex(bytes);
}

/// The points of `expected`, without those of intensity 0 when `omitZeros` (mzXML leaves them
/// out, mzML keeps them).
void ExpectSamePeaks(const std::vector<double>& mz, const std::vector<double>& intensities,
                     const ExpectedSpectrum& expected, bool omitZeros) {
    std::vector<std::pair<double, double>> points;
    for (const auto& point : expected.points) {
        if (!omitZeros || point.second != 0.0) points.push_back(point);
    }
    ASSERT_EQ(mz.size(), points.size()) << expected.folder;
    ASSERT_EQ(intensities.size(), points.size()) << expected.folder;
    for (std::size_t i = 0; i < mz.size(); ++i) {
        // The documents hold 32-bit floats.
        EXPECT_EQ(mz[i], static_cast<double>(static_cast<float>(points[i].first)))
            << expected.folder << " " << i;
        EXPECT_EQ(intensities[i], static_cast<double>(static_cast<float>(points[i].second)))
            << expected.folder << " " << i;
    }
}

/// Replaces the point count TD of the folder's ACQUS.
void SetPointCount(const fs::path& folder, const std::string& count) {
    std::string text = ReadBytes(folder / "ACQUS");
    const std::size_t at = text.find("##$TD= ");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, text.find('\n', at) - at, "##$TD= " + count);
    WriteTestFile(folder / "ACQUS", text);
}

/// A temporary root holding the registry stand-in's hives (with the ontologies of mzML) and
/// the analysis folder Sample.
class VoxenConversion : public ::testing::Test {
protected:
    VoxenConversion() {
        fs::create_directories(Registry());
        fs::create_directories(Scratch());
        m_environment.Set("LUMIVANE_REGISTRY", Registry().string());
        const std::string hive = std::string("Windows Registry Editor Version 5.00\r\n\r\n") +
                                 "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Keltra Quorvine\\Lumivane\\CV]\r\n" +
                                 "\"MS\"=\"" + kPsiMs + "\"\r\n\"UO\"=\"" + kUnits + "\"\r\n";
        WriteTestFile(Registry() / "HKEY_LOCAL_MACHINE.reg", hive);
    }

    fs::path Registry() const { return m_root.Path() / "registry"; }
    fs::path Scratch() const { return m_root.Path() / "scratch"; }
    fs::path Analysis() const { return m_root.Path() / "Sample"; }
    const fs::path& Root() const { return m_root.Path(); }

    /// `lumivane convert -f <format> --log-level 2 [--profile] <analysis>`; afterwards the
    /// analysis must hold its files unchanged, plus at most the log and the output.
    ProgramRun Convert(const std::string& format, bool profile,
                       const fs::path& program = LumivaneExecutable()) const {
        const FolderContent before = ReadFolder(Analysis());
        std::vector<std::string> args = {"convert", "-f", format, "--log-level", "2"};
        if (profile) args.push_back("--profile");
        args.push_back(Analysis().string());
        const ProgramRun run = RunProgram(program, args, Scratch());
        EXPECT_TRUE(FolderKeptExceptFor(before, Analysis(), {kLogName, "Analysis.mzXML", "Analysis.mzML"}));
        EXPECT_NE(run.exitCode, -1) << "the program did not exit normally: " << run.err;
        return run;
    }

    std::vector<std::string> Log() const { return ReadLines(Analysis() / kLogName); }

private:
    TempFolder m_root;
    ScopedEnvironment m_environment;
};

/// The log of a successful conversion of `count` spectra: the lines of a KVF conversion.
std::vector<std::string> SuccessLog(const fs::path& analysis, const std::string& format, int count,
                                    const std::vector<std::string>& progress) {
    std::vector<std::string> lines{
        "Lumivane 4.0.0.8",
        "log level: errors and messages",
        "",
        "Lumivane Message: Opening analysis " + analysis.string() + "...",
        "Lumivane Message:  Analysis opened successfully.",
        "Lumivane Message:  Exporting profile spectra.",
        "Lumivane Message:  Calculating hash of input file: ",
        "Lumivane Message: Writing header data...",
        "Lumivane Message: Converting " + std::to_string(count) + " spectra to " + format + "...",
    };
    for (const std::string& line : progress) lines.push_back("Lumivane Message:  Spectrum " + line);
    if (format == "mzXML") {
        lines.push_back("Lumivane Message: Writing mzXML index...");
        lines.push_back("Lumivane Message: Writing mzXML file sha1...");
    }
    lines.push_back("Lumivane Message: ...finished conversion.");
    return lines;
}

struct AnalysisCase {
    const char* name;
    std::function<std::vector<VoxenAnalysisSpectrum>()> spectra;
    std::vector<std::string> progress;
};

const std::vector<AnalysisCase>& AnalysisCases() {
    static const std::vector<AnalysisCase> cases = {
        {"bundled sample", BundledVoxenSample, {"1 - 2"}},
        {"17 cycles at several depths", [] { return CycledVoxenAnalysis(17, 40); }, {"1 - 51"}},
    };
    return cases;
}

// Both analyses to mzXML: scans in the reader's order with every MS/MS scan nested in the MS1
// scan before it, msLevel, precursor m/z and polarity from the parameter files, every point of
// intensity 0 left out, the document's bookkeeping right and its schema kept.
TEST_F(VoxenConversion, ConvertsToMzXml) {
    for (const AnalysisCase& c : AnalysisCases()) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Analysis());
        const std::vector<VoxenAnalysisSpectrum> spectra = c.spectra();
        WriteVoxenAnalysis(Analysis(), spectra);
        const std::vector<ExpectedSpectrum> expected = Expected(Analysis(), spectra);

        const ProgramRun run = Convert("mzXML", true);
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        const MzXmlDocument doc = ReadCheckedMzXml(Analysis() / "Analysis.mzXML", FidSha1(expected));
        ASSERT_EQ(doc.scans.size(), expected.size());
        EXPECT_EQ(doc.scanCount, static_cast<int32_t>(expected.size()));
        int32_t lastMs1 = 0;
        for (std::size_t s = 0; s < expected.size(); ++s) {
            const MzXmlScan& scan = doc.scans[s];
            const ExpectedSpectrum& e = expected[s];
            EXPECT_EQ(scan.num, static_cast<int32_t>(s + 1));
            EXPECT_EQ(scan.Attribute("msLevel"), e.ms2 ? "2" : "1") << e.folder;
            EXPECT_EQ(scan.Attribute("polarity"), e.polarity) << e.folder;
            EXPECT_EQ(scan.Attribute("centroided"), "0");
            if (e.ms2) {
                EXPECT_EQ(scan.parentNum, lastMs1) << e.folder;
                EXPECT_EQ(std::stod(scan.precursorMz.value_or("0")), e.parent) << e.folder;
            } else {
                EXPECT_EQ(scan.parentNum, 0) << e.folder;
                EXPECT_FALSE(scan.precursorMz) << e.folder;
                lastMs1 = scan.num;
            }
            std::vector<double> mz;
            std::vector<double> intensities;
            for (const auto& [m, i] : scan.peaks) {
                mz.push_back(m);
                intensities.push_back(i);
            }
            ExpectSamePeaks(mz, intensities, e, true);
        }
        EXPECT_EQ(Log(), SuccessLog(Analysis(), "mzXML", static_cast<int>(expected.size()), c.progress));
        if (MzXmlSchemaAvailable()) {
            EXPECT_TRUE(PassesMzXmlSchema(Analysis() / "Analysis.mzXML", Scratch()));
        }
    }
}

// Both analyses to mzML: one source file per spectrum (its FID with that file's SHA-1) and each
// spectrum's id naming it, so the ids are unique and the document keeps its schema.
TEST_F(VoxenConversion, ConvertsToMzMlWithOneSourceFilePerSpectrum) {
    for (const AnalysisCase& c : AnalysisCases()) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Analysis());
        const std::vector<VoxenAnalysisSpectrum> spectra = c.spectra();
        WriteVoxenAnalysis(Analysis(), spectra);
        const std::vector<ExpectedSpectrum> expected = Expected(Analysis(), spectra);

        const ProgramRun run = Convert("mzML", true);
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        const MzMlDocument doc = ReadMzMl(Analysis() / "Analysis.mzML");
        ASSERT_EQ(doc.spectra.size(), expected.size());
        EXPECT_EQ(doc.sourceFiles.size(), expected.size());
        for (std::size_t s = 0; s < expected.size(); ++s) {
            const MzMlSpectrum& spectrum = doc.spectra[s];
            const ExpectedSpectrum& e = expected[s];
            const std::string source = "sourceFile" + std::to_string(s + 1);
            EXPECT_EQ(spectrum.id, "file=" + source);
            ASSERT_EQ(doc.sourceFiles.count(source), 1u) << source;
            const auto& file = doc.sourceFiles.at(source);
            EXPECT_EQ(file.at("location"), "file://" + e.folder);
            EXPECT_EQ(file.at("name"), "FID");
            EXPECT_EQ(file.at("sha1"), Sha1Hex(ReadBytes(fs::path(e.folder) / "FID")));
            EXPECT_EQ(spectrum.msLevel, e.ms2 ? 2 : 1) << e.folder;
            EXPECT_EQ(spectrum.polarity, e.polarity) << e.folder;
            EXPECT_EQ(spectrum.selectedIonMz, e.ms2 ? std::vector<double>{e.parent} : std::vector<double>{})
                << e.folder;
            ExpectSamePeaks(spectrum.mz, spectrum.intensities, e, false);
        }
        EXPECT_EQ(Log(), SuccessLog(Analysis(), "mzML", static_cast<int>(expected.size()), c.progress));
        if (MzMlSchemaAvailable()) {
            EXPECT_TRUE(PassesMzMlSchema(Analysis() / "Analysis.mzML", Scratch()));
        }
    }
}

// A source file is named as its folder spells its FID file, and its checksum is that file's.
TEST_F(VoxenConversion, SourceFilesNameTheFidFileAsSpelled) {
    const std::vector<VoxenAnalysisSpectrum> spectra = BundledVoxenSample();
    WriteVoxenAnalysis(Analysis(), spectra);
    const fs::path second = Analysis() / spectra[1].relativePath;
    fs::rename(second / "FID", second / "fId");
    const ProgramRun run = Convert("mzML", true);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const MzMlDocument doc = ReadMzMl(Analysis() / "Analysis.mzML");
    ASSERT_EQ(doc.sourceFiles.size(), 2u);
    EXPECT_EQ(doc.sourceFiles.at("sourceFile1").at("name"), "FID");
    EXPECT_EQ(doc.sourceFiles.at("sourceFile2").at("name"), "fId");
    EXPECT_EQ(doc.sourceFiles.at("sourceFile2").at("sha1"), Sha1Hex(ReadBytes(second / "fId")));
}

// A folder holding both FID and fid (a file system that tells case) is read from fid: the
// input's checksum and the spectrum's source file name that file too, in mzXML and mzML alike.
TEST_F(VoxenConversion, ChecksumsNameTheFileTheIntensitiesCameFrom) {
    const std::vector<VoxenAnalysisSpectrum> spectra = BundledVoxenSample();
    WriteVoxenAnalysis(Analysis(), spectra);
    std::vector<ExpectedSpectrum> expected = Expected(Analysis(), spectra);
    ASSERT_EQ(expected.size(), 2u);
    // fid holds FID's points turned by one: point i has the intensity of point i + 1.
    const fs::path second = expected[1].folder;
    const std::string fid = ReadBytes(second / "FID");
    ASSERT_GT(fid.size(), 4u);
    WriteTestFile(second / "fid", fid.substr(4) + fid.substr(0, 4));
    std::vector<std::pair<double, double>>& points = expected[1].points;
    const double firstIntensity = points.front().second;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) points[i].second = points[i + 1].second;
    points.back().second = firstIntensity;
    const std::string first = ReadBytes(fs::path(expected[0].folder) / "FID");

    ASSERT_EQ(Convert("mzXML", true).exitCode, 0);
    const MzXmlDocument xml =
        ReadCheckedMzXml(Analysis() / "Analysis.mzXML", Sha1Hex(first + ReadBytes(second / "fid")));
    ASSERT_EQ(xml.scans.size(), 2u);
    std::vector<double> mz;
    std::vector<double> intensities;
    for (const auto& [m, i] : xml.scans[1].peaks) {
        mz.push_back(m);
        intensities.push_back(i);
    }
    ExpectSamePeaks(mz, intensities, expected[1], true);

    ASSERT_EQ(Convert("mzML", true).exitCode, 0);
    const MzMlDocument doc = ReadMzMl(Analysis() / "Analysis.mzML");
    ASSERT_EQ(doc.spectra.size(), 2u);
    EXPECT_EQ(doc.sourceFiles.at("sourceFile1").at("name"), "FID");
    EXPECT_EQ(doc.sourceFiles.at("sourceFile2").at("name"), "fid");
    EXPECT_EQ(doc.sourceFiles.at("sourceFile2").at("sha1"), Sha1Hex(ReadBytes(second / "fid")));
    ExpectSamePeaks(doc.spectra[1].mz, doc.spectra[1].intensities, expected[1], false);
}

// One spectrum folder converted on its own keeps the single source file "sourceFile": its FID,
// with the id "file=sourceFile".
TEST_F(VoxenConversion, OneSpectrumKeepsTheSingleSourceFile) {
    std::vector<VoxenAnalysisSpectrum> spectra = BundledVoxenSample();
    spectra.resize(1);
    spectra[0].relativePath = ".";
    WriteVoxenAnalysis(Analysis(), spectra);
    const ProgramRun run = Convert("mzML", true);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const MzMlDocument doc = ReadMzMl(Analysis() / "Analysis.mzML");
    ASSERT_EQ(doc.spectra.size(), 1u);
    EXPECT_EQ(doc.spectra[0].id, "file=sourceFile");
    ASSERT_EQ(doc.sourceFiles.size(), 1u);
    const auto& file = doc.sourceFiles.at("sourceFile");
    EXPECT_EQ(file.at("location"), "file://" + Analysis().string());
    EXPECT_EQ(file.at("name"), "FID");
    EXPECT_EQ(file.at("sha1"), Sha1Hex(ReadBytes(Analysis() / "FID")));
    if (MzMlSchemaAvailable()) {
        EXPECT_TRUE(PassesMzMlSchema(Analysis() / "Analysis.mzML", Scratch()));
    }
}

// Voxen analyses hold profile spectra only: a line conversion says so and fails.
TEST_F(VoxenConversion, LineSpectraAreNotFound) {
    WriteVoxenAnalysis(Analysis(), BundledVoxenSample());
    const ProgramRun run = Convert("mzXML", false);
    EXPECT_EQ(run.exitCode, 1);
    const std::vector<std::string> log = Log();
    EXPECT_NE(
        std::find(log.begin(), log.end(),
                  "Lumivane Message:  No line spectra found. Try to export profile spectra instead, use "
                  "\"-raw 1\"."),
        log.end())
        << ::testing::PrintToString(log);
    EXPECT_FALSE(fs::exists(Analysis() / "Analysis.mzXML"));
}

/// The values of attribute `name` of every element `element` of `text`, in document order.
std::vector<std::string> AttributeValues(const std::string& text, const std::string& element,
                                         const std::string& name) {
    std::vector<std::string> values;
    const std::string open = "<" + element + " ";
    for (std::size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
        const std::size_t end = text.find('>', at);
        const std::size_t attribute = text.find(" " + name + "=\"", at);
        if (attribute == std::string::npos || attribute > end) continue;
        const std::size_t value = attribute + name.size() + 3;
        values.push_back(text.substr(value, text.find('"', value) - value));
    }
    return values;
}

/// Whether `values` holds no value twice.
bool AllDifferent(const std::vector<std::string>& values) {
    return std::set<std::string>(values.begin(), values.end()).size() == values.size();
}

// A spectrum folder the reader skips (one without PDATA/1/PROCS), first, in the middle or last of
// three, in every format: the conversion names the folder and counts the two spectra written,
// and the files are what their readers accept. The spectra after a skipped folder keep their
// numbers (scan and file numbers name places). A folder without FID is no spectrum folder: it
// has no place, nothing is said, and the two spectra are numbered 1 and 2. Ids are unique, every
// document with a schema keeps it, and an mzML document names one source file per FID written,
// with that file's SHA-1, which each spectrum's id names.
TEST_F(VoxenConversion, SkippedFolderAtEachPlaceLeavesValidFiles) {
    const std::vector<VoxenAnalysisSpectrum> spectra = CycledVoxenAnalysis(1, 8);
    ASSERT_EQ(spectra.size(), 3u);
    struct Skip {
        const char* what;
        const char* removed;  ///< below the spectrum folder
        bool counted;         ///< the folder is a spectrum folder skipped, keeping its place
    };
    const Skip skips[] = {{"PDATA/1/PROCS", "PDATA/1/PROCS", true}, {"FID", "FID", false}};
    const std::string formats[] = {"mzXML", "mzData", "mzML", "jcamp", "csv"};
    for (const Skip& skip : skips) {
        for (std::size_t place = 0; place < spectra.size(); ++place) {
            fs::remove_all(Analysis());
            WriteVoxenAnalysis(Analysis(), spectra);
            // The reader's order is the builder's: 0_A1/1/1SRef, 0_A1/1/2SLin, 0_A1/2/deep/er/1SLin.
            const std::string skipped = spectra[place].relativePath;
            ASSERT_TRUE(fs::remove(Analysis() / skipped / skip.removed));
            std::vector<std::size_t> kept;
            std::string fids;
            for (std::size_t s = 0; s < spectra.size(); ++s) {
                if (s == place) continue;
                kept.push_back(s);
                fids += ReadBytes(Analysis() / spectra[s].relativePath / "FID");
            }
            const std::string warned = "lumivane: " + Analysis().string() + ": warning: ";
            const std::string said = !skip.counted
                                         ? std::string()
                                         : warned + "spectrum folder " + skipped + " skipped: it has no " +
                                               skip.what + "\n" + warned + "2 of 3 spectra written\n";
            // The number of the w-th spectrum written.
            const auto number = [&](std::size_t w) { return skip.counted ? kept[w] + 1 : w + 1; };
            for (const std::string& format : formats) {
                SCOPED_TRACE(std::string(skip.what) + " missing in folder " + std::to_string(place + 1) +
                             ", " + format);
                const fs::path out = Root() / "out";
                fs::remove_all(out);
                fs::create_directories(out);
                const ProgramRun run = RunProgram(
                    LumivaneExecutable(),
                    {"convert", "-f", format, "--profile", "-o", out.string(), Analysis().string()},
                    Scratch());
                ASSERT_EQ(run.exitCode, 0) << run.err;
                EXPECT_EQ(run.err, said);
                if (format == "mzXML") {
                    const MzXmlDocument doc = ReadCheckedMzXml(out / "Analysis.mzXML", Sha1Hex(fids));
                    ASSERT_EQ(doc.scans.size(), 2u);
                    for (std::size_t w = 0; w < kept.size(); ++w)
                        EXPECT_EQ(doc.scans[w].num, static_cast<int32_t>(number(w)));
                    if (MzXmlSchemaAvailable()) {
                        EXPECT_TRUE(PassesMzXmlSchema(out / "Analysis.mzXML", Scratch()));
                    }
                } else if (format == "mzData") {
                    const std::string text = ReadBytes(out / "Analysis.mzData");
                    const std::vector<std::string> ids = AttributeValues(text, "spectrum", "id");
                    EXPECT_EQ(ids.size(), 2u);
                    EXPECT_TRUE(AllDifferent(ids)) << ::testing::PrintToString(ids);
                    for (std::size_t w = 0; w < kept.size() && w < ids.size(); ++w)
                        EXPECT_EQ(ids[w], std::to_string(number(w)));
                    if (MzDataSchemaAvailable()) {
                        EXPECT_TRUE(PassesMzDataSchema(out / "Analysis.mzData", Scratch()));
                    }
                } else if (format == "mzML") {
                    const MzMlDocument doc = ReadMzMl(out / "Analysis.mzML");
                    ASSERT_EQ(doc.spectra.size(), 2u);
                    ASSERT_EQ(doc.sourceFiles.size(), 2u);
                    for (std::size_t w = 0; w < kept.size(); ++w) {
                        // Each spectrum keeps its own number, whichever folder was skipped.
                        const std::string source = "sourceFile" + std::to_string(number(w));
                        EXPECT_EQ(doc.spectra[w].id, "file=" + source);
                        ASSERT_EQ(doc.sourceFiles.count(source), 1u) << source;
                        const fs::path folder = Analysis() / spectra[kept[w]].relativePath;
                        const auto& file = doc.sourceFiles.at(source);
                        EXPECT_EQ(file.at("location"), "file://" + folder.string());
                        EXPECT_EQ(file.at("name"), "FID");
                        EXPECT_EQ(file.at("sha1"), Sha1Hex(ReadBytes(folder / "FID")));
                    }
                    if (MzMlSchemaAvailable()) {
                        EXPECT_TRUE(PassesMzMlSchema(out / "Analysis.mzML", Scratch()));
                    }
                } else if (format == "jcamp") {
                    const std::string text = ReadBytes(out / "Analysis.dx");
                    EXPECT_NE(text.find("##VAR_DIM= , , 2\r\n"), std::string::npos) << text;
                    std::size_t pages = 0;
                    for (std::size_t at = text.find("##PAGE="); at != std::string::npos;
                         at = text.find("##PAGE=", at + 1))
                        ++pages;
                    EXPECT_EQ(pages, 2u);
                } else {
                    std::set<std::string> files;
                    for (const auto& entry : fs::directory_iterator(out))
                        files.insert(entry.path().filename());
                    std::set<std::string> expected;
                    for (std::size_t w = 0; w < kept.size(); ++w)
                        expected.insert("Analysis_0000" + std::to_string(number(w) - 1) + ".csv");
                    EXPECT_EQ(files, expected);
                }
            }
        }
    }
}

// Damaged analyses: each fails with an error in the log and exit code 1, or, where a folder is
// only skipped, converts the rest; the program never crashes and never reports a failed
// output as written.
TEST_F(VoxenConversion, DamagedAnalysesFailCleanly) {
    struct Case {
        const char* name;
        std::function<void(std::vector<VoxenAnalysisSpectrum>&)> damage;
        /// Applied to the written folder of the second spectrum (0_A1/1/2SLin).
        std::function<void(const fs::path&)> damageFiles;
        std::string logged;     ///< a text of the log's error lines; empty: the rest converts
        std::size_t scans = 1;  ///< scans converted when the rest converts
        std::string warned{};   ///< a text of the log's lines when the rest converts
        /// The spectrum not written is listed (lost to damage, not skipped): the checksum covers
        /// its FID too.
        bool lostListed = false;
    };
    const auto instrumentType = [](const std::string& value) {
        return [value](std::vector<VoxenAnalysisSpectrum>& s) {
            for (auto& entry : s[0].options.extraAcqus) {
                if (entry.first == "InstTyp") entry.second = value;
            }
        };
    };
    const auto second = [this] { return Analysis() / "0_A1" / "1" / "2SLin"; };
    const std::vector<Case> cases = {
        // A damaged file of one folder costs that folder's spectrum alone.
        {"FID shorter than TD x 4", nullptr,
         [](const fs::path& f) {
             const std::string bytes = ReadBytes(f / "FID");
             WriteTestFile(f / "FID", bytes.substr(0, bytes.size() - 3));
         },
         "", 1, "2SLin/FID: intensity file cut short: 12 points need 48 bytes, the file holds 45", true},
        {"TD 2147483647", nullptr, [](const fs::path& f) { SetPointCount(f, "2147483647"); }, "", 1,
         "2SLin/FID: intensity file cut short: 2147483647 points need 8589934588 bytes, the file holds 48",
         true},
        {"TD 0", nullptr, [](const fs::path& f) { SetPointCount(f, "0"); }, "", 1,
         "2SLin/ACQUS line 4: no intensities: TD = 0 leaves no point to read", true},
        {"ACQUS without ##END=", nullptr,
         [](const fs::path& f) {
             std::string text = ReadBytes(f / "ACQUS");
             text.erase(text.find("##END="));
             WriteTestFile(f / "ACQUS", text);
         },
         "", 1, "2SLin/ACQUS: damaged parameter file: cut short", true},
        {"empty ACQUS", nullptr, [](const fs::path& f) { WriteTestFile(f / "ACQUS", ""); }, "", 1,
         "2SLin/ACQUS: damaged parameter file: the file is empty", true},
        // A spectrum whose calibration constants do not read is lost alone.
        {"SPTYPE icr without ICR constants", nullptr,
         [](const fs::path& f) {
             WriteTestFile(f / "SPTYPE", "icr\n");
             WriteTestFile(f / "PDATA" / "1" / "PROC", "##$TILT= no\n##END=\n");
         },
         "", 1, "2SLin/ACQUS: calibration constants not found: ICR: MODE missing", true},
        // An instrument type that is no number only leaves the description without it; the
        // warning names the file, the key and the text.
        {"non-numeric InstTyp", instrumentType(" <TOF>"), nullptr, "", 2,
         "0_A1/1/1SRef/ACQUS: parameter InstTyp is not a number: \"TOF\""},
        // What the Voxen writer leaves when given no instrument type.
        {"empty InstTyp", instrumentType(" <>"), nullptr, "", 2},
        {"one folder without PDATA/1/PROCS", nullptr,
         [](const fs::path& f) { fs::remove(f / "PDATA" / "1" / "PROCS"); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Analysis());
        std::vector<VoxenAnalysisSpectrum> spectra = BundledVoxenSample();
        if (c.damage) c.damage(spectra);
        WriteVoxenAnalysis(Analysis(), spectra);
        if (c.damageFiles) c.damageFiles(second());
        const ProgramRun run = Convert("mzXML", true);
        const std::vector<std::string> log = Log();
        if (c.logged.empty()) {
            EXPECT_EQ(run.exitCode, 0) << run.err;
            // The checksum covers the FID files of the spectra listed, not that of a skipped folder.
            const MzXmlDocument doc = ReadCheckedMzXml(
                Analysis() / "Analysis.mzXML",
                Sha1Hex(ReadBytes(Analysis() / "0_A1/1/1SRef/FID") +
                        (c.scans == 2 || c.lostListed ? ReadBytes(second() / "FID") : std::string())));
            EXPECT_EQ(doc.scans.size(), c.scans);
            if (!c.warned.empty()) {
                EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& line) {
                    return line.find(c.warned) != std::string::npos;
                })) << ::testing::PrintToString(log);
            }
            continue;
        }
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_FALSE(fs::exists(Analysis() / "Analysis.mzXML"));
        const bool logged = std::any_of(log.begin(), log.end(), [&](const std::string& line) {
            return line.rfind("Lumivane Error: ", 0) == 0 && line.find(c.logged) != std::string::npos;
        });
        EXPECT_TRUE(logged) << ::testing::PrintToString(log);
    }
}

/// `text` with `change` made to each line that holds the entry of one of `keys` ("##$TD= 16").
std::string ChangeEntries(
    const std::string& text, const std::set<std::string>& keys,
    const std::function<std::string(const std::string& key, const std::string& line)>& change) {
    std::string changed;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(start, end - start);
        std::string ending;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            ending.insert(ending.begin(), line.back());
            line.pop_back();
        }
        const std::size_t equals = line.find('=');
        if (line.rfind("##$", 0) == 0 && equals != std::string::npos &&
            keys.count(line.substr(3, equals - 3)) != 0)
            line = change(line.substr(3, equals - 3), line);
        changed += line + ending;
        start = end;
    }
    return changed;
}

// Layouts of the parameter files that the acquisition software and the writer leave, each in
// ACQUS and PDATA/1/PROCS of both spectrum folders: each converts with nothing said to the bytes
// of the plain layout. Comments and label lines after an entry belong to its value text; the
// entries they follow here are those read as numbers, which end before them.
TEST_F(VoxenConversion, ParameterFileLayoutsConvertAsThePlainLayout) {
    // The entries read as numbers.
    const std::set<std::string> numbers = {"TD",  "NC",  "BYTORDA", "SPType", "DELAY",   "DW",     "ML1",
                                           "ML2", "ML3", "Parent",  "SI",     "BYTORDP", "NC_proc"};
    // The entries only the whole-file reading reads (no single-key look-up).
    const std::set<std::string> mapOnly = {"TD", "DELAY", "DW", "ML1", "ML2", "ML3", "SI"};
    const auto appended = [&](const std::set<std::string>& keys, const std::string& more) {
        return [=](const std::string& text) {
            return ChangeEntries(text, keys,
                                 [&](const std::string&, const std::string& line) { return line + more; });
        };
    };
    // Each entry line of `lines` replaced by its value there.
    const auto replaced = [](std::map<std::string, std::string> lines) {
        return [lines](const std::string& text) {
            std::set<std::string> keys;
            for (const auto& entry : lines) keys.insert(entry.first.substr(3, entry.first.find('=') - 3));
            return ChangeEntries(text, keys, [&](const std::string&, const std::string& line) {
                const auto found = lines.find(line);
                return found == lines.end() ? line : found->second;
            });
        };
    };
    const auto withoutHeader = [](const std::string& text) { return text.substr(text.find("##$")); };
    struct Layout {
        const char* name;
        std::function<std::string(const std::string&)> change;
    };
    const std::vector<Layout> layouts = {
        {"CR LF line ends",
         [](const std::string& text) {
             std::string crLf;
             for (const char c : text) crLf += c == '\n' ? std::string("\r\n") : std::string(1, c);
             return crLf;
         }},
        {"a Ctrl-Z after the end marker", [](const std::string& text) { return text + "\x1a"; }},
        {"bytes after a Ctrl-Z",
         [](const std::string& text) { return text + "\x1a##$TD= 1\n##$ML1= x\n##END=\n"; }},
        {"a comment after each number", appended(numbers, " $$ set by the method")},
        {"a comment right after each number", appended(numbers, "$$ set $$ twice")},
        {"blanks and a tab after each number", appended(numbers, "  \t")},
        {"a comment line after each number", appended(numbers, "\n$$ set by the method")},
        {"a label and a blank line after each number", appended(numbers, "\n##OWNER= lab\n")},
        {"an array entry with its values over three lines",
         appended({"BYTORDA", "BYTORDP"}, "\n##$ZLIST= (0..5)\n1 2\n3\n4 5 6")},
        {"an entry without a value", appended({"NC", "NC_proc"}, "\n##$ZEMPTY=")},
        {"no header", withoutHeader},
        {"header labels and comments",
         [](const std::string& text) {
             return "##TITLE= x\n##ORIGIN= lab\n##OWNER= someone\n$$ made\n$$\n" + text;
         }},
        {"numbers without a blank after \"=\"",
         [&](const std::string& text) {
             return ChangeEntries(text, mapOnly, [](const std::string& key, const std::string& line) {
                 return "##$" + key + "=" + line.substr(line.find("= ") + 2);
             });
         }},
        {"numbers written otherwise", replaced({{"##$DW= 0.5", "##$DW= 5e-1"},
                                                {"##$ML1= 2000000", "##$ML1= 2.0E+06"},
                                                {"##$ML2= 150", "##$ML2= +150.000"},
                                                {"##$ML2= 105.5", "##$ML2= 1055e-1"},
                                                {"##$TD= 16", "##$TD= +016"},
                                                {"##$Parent= 350.5", "##$Parent= 3.505E2"}})},
        {"an earlier entry of the point count",
         [](const std::string& text) {
             const std::size_t at = text.find("##$TD=");
             return at == std::string::npos ? text : text.substr(0, at) + "##$TD= 3\n" + text.substr(at);
         }},
        // Raw copies of the masses are preferred when all three read; with two of them the
        // plain masses stand.
        {"raw copies of the masses",
         appended({"ML3"}, "\n##$ML1_raw= 2000000\n##$ML2_raw= 150\n##$ML3_raw= 0")},
        {"two raw copies only", appended({"ML3"}, "\n##$ML1_raw= 1\n##$ML2_raw= 2")},
        // The polarity read as the other numbers are: a sign, a leading zero, a comment on its
        // line, a comment line after it (the MS spectrum's spelling, then the MS/MS spectrum's).
        {"the polarity spelled otherwise",
         [](const std::string& text) {
             const bool ms = text.find("##$DELAY=") != std::string::npos;
             return ChangeEntries(text, {"POLARI"}, [ms](const std::string&, const std::string& line) {
                 const std::string value = line.substr(line.find("= ") + 2);
                 return ms ? "##$POLARI= +" + value + " $$ positive"
                           : "##$POLARI= 0" + value + "\n$$ polarity";
             });
         }},
    };
    struct Output {
        const char* format;
        const char* file;
    };
    const Output outputs[] = {{"mzXML", "Analysis.mzXML"}, {"mzML", "Analysis.mzML"}};
    const auto convertAll = [&] {
        std::vector<std::string> written;
        for (const Output& output : outputs) {
            const ProgramRun run = Convert(output.format, true);
            EXPECT_EQ(run.exitCode, 0) << run.err;
            EXPECT_EQ(run.err, "");
            const std::vector<std::string> log = Log();
            EXPECT_TRUE(std::none_of(log.begin(), log.end(), [](const std::string& line) {
                return line.find("WARNING") != std::string::npos || line.find("Error") != std::string::npos;
            })) << ::testing::PrintToString(log);
            // Without the time the conversion finished (mzML's completion time).
            std::string bytes = ReadBytes(Analysis() / output.file);
            const std::size_t completion = bytes.find("name=\"completion time\"");
            if (completion != std::string::npos)
                bytes.erase(completion, bytes.find('\n', completion) - completion);
            written.push_back(std::move(bytes));
            fs::remove(Analysis() / output.file);
            fs::remove(Analysis() / kLogName);
        }
        return written;
    };
    WriteVoxenAnalysis(Analysis(), BundledVoxenSample());
    const std::vector<std::string> plain = convertAll();
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        fs::remove_all(Analysis());
        WriteVoxenAnalysis(Analysis(), BundledVoxenSample());
        for (const char* spectrum : {"0_A1/1/1SRef", "0_A1/1/2SLin"}) {
            for (const char* file : {"ACQUS", "PDATA/1/PROCS"}) {
                const fs::path path = Analysis() / spectrum / file;
                WriteTestFile(path, layout.change(ReadBytes(path)));
            }
        }
        const std::vector<std::string> written = convertAll();
        for (std::size_t i = 0; i < written.size(); ++i)
            EXPECT_TRUE(written[i] == plain[i]) << outputs[i].format << " differs from the plain layout's";
    }
}

// A folder holding FID alone cannot be told apart, and opening it says which file is missing.
TEST_F(VoxenConversion, FolderWithFidOnlyFailsToOpen) {
    WriteTestFile(Analysis() / "FID", std::string(16, '\0'));
    const ProgramRun run = Convert("mzXML", true);
    EXPECT_EQ(run.exitCode, 1);
    const std::vector<std::string> log = Log();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
        return line.find("ACQUS") != std::string::npos;
    })) << ::testing::PrintToString(log);
}

// A program copied where the definition tables are not says the installation is broken.
TEST_F(VoxenConversion, MissingDefinitionTablesAreReported) {
    WriteVoxenAnalysis(Analysis(), BundledVoxenSample());
    const fs::path copy = Root() / "bin" / "lumivane";
    fs::create_directories(copy.parent_path());
    fs::copy_file(LumivaneExecutable(), copy);
    const ProgramRun run = Convert("mzXML", true, copy);
    EXPECT_EQ(run.exitCode, 1);
    const std::vector<std::string> log = Log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2],
              "Lumivane Error: An error has occured while accessing input data. Error ID:  146");
    EXPECT_EQ(log.back(), "Lumivane Error: Reason: The parameter definitions file " +
                              (copy.parent_path() / "PilxVariableTable.xml").string() +
                              " could not be found. Your installation might be broken.");
}

// `make run SAMPLE=voxen` converts the bundled Voxen sample: it is what the builder makes of
// BundledVoxenSample. LMV_WRITE_BUNDLED_SAMPLE=1 rewrites it after a change of either.
TEST(BundledVoxenSample, IsTheBuildersSample) {
    TempFolder folder;
    WriteVoxenAnalysis(folder.Path(), BundledVoxenSample());
    const fs::path sample(LMV_VOXEN_SAMPLE_ANALYSIS);
    if (const char* write = std::getenv("LMV_WRITE_BUNDLED_SAMPLE");
        write != nullptr && std::string(write) == "1") {
        fs::remove_all(sample);
        WriteVoxenAnalysis(sample, BundledVoxenSample());
    }
    // What a conversion in place writes beside the sample is not part of it.
    FolderContent files = ReadFolder(sample);
    for (auto it = files.begin(); it != files.end();) {
        const bool output = it->first == "Lumivane.log" || it->first.rfind("Analysis.", 0) == 0;
        it = output ? files.erase(it) : std::next(it);
    }
    EXPECT_EQ(files, ReadFolder(folder.Path()));
}

}  // namespace
}  // namespace test
}  // namespace lumivane
