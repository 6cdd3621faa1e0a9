// Analyses that a conversion reads only in part, converted by the built `lumivane` as a user
// converts them: what is left out is named on standard error and in the log, the documents
// declare what they hold, and the conversion still succeeds.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/app/klo_test_analyses.h"
#include "tests/app/kvf_conversion_support.h"
#include "tests/app/kvf_test_analyses.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"
#include "tests/support/validators.h"
#include "tests/support/voxen_analysis_builder.h"
#include "tests/support/voxen_folder_builder.h"

namespace lumivane {
namespace test {
namespace {

namespace fs = std::filesystem;

const char kLogName[] = "Lumivane.log";
const char kPsiMs[] = "/usr/share/openms/CV/psi-ms.obo";
const char kUnits[] = "/usr/share/openms/CV/unit.obo";

/// How often `part` occurs in `text`.
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

std::vector<std::string> ReadLinesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

/// The lines of FileInfo's report on `file` that name a problem, with the file's own path cut.
std::vector<std::string> SemanticProblems(const fs::path& file, const fs::path& scratch) {
    const ProgramRun check = RunProgram(kFileInfo, {"-in", file.string(), "-v"}, scratch);
    std::vector<std::string> problems;
    for (std::string line : ReadLinesOf(check.out + check.err)) {
        if (line.find("ERROR") == std::string::npos && line.find("Error") == std::string::npos &&
            line.find("invalid") == std::string::npos && line.find("Violated") == std::string::npos) {
            continue;
        }
        // "<...> occurred N times" counts the source files, not a fault of its own.
        if (line.rfind("<", 0) == 0) continue;
        for (std::size_t at = line.find(file.string()); at != std::string::npos;
             at = line.find(file.string()))
            line.erase(at, file.string().size());
        problems.push_back(line);
    }
    return problems;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

/// A temporary root holding the registry stand-in's hives (with the ontologies of mzML) and
/// the analysis folder run1.d.
class PartialAnalysis : public ::testing::Test {
protected:
    PartialAnalysis() {
        fs::create_directories(Registry());
        fs::create_directories(Scratch());
        fs::create_directories(Out());
        m_environment.Set("LUMIVANE_REGISTRY", Registry().string());
        WriteTestFile(Registry() / "HKEY_LOCAL_MACHINE.reg",
                      std::string("Windows Registry Editor Version 5.00\r\n\r\n") +
                          "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Keltra Quorvine\\Lumivane\\CV]\r\n" + "\"MS\"=\"" +
                          kPsiMs + "\"\r\n\"UO\"=\"" + kUnits + "\"\r\n");
    }

    fs::path Registry() const { return m_root.Path() / "registry"; }
    fs::path Scratch() const { return m_root.Path() / "scratch"; }
    fs::path Analysis() const { return m_root.Path() / "run1.d"; }
    fs::path Out() const { return m_root.Path() / "out"; }

    /// Writes a fresh copy of an analysis into the analysis folder.
    void Install(const std::function<void(const fs::path&)>& write) const {
        fs::remove_all(Analysis());
        fs::create_directories(Analysis());
        write(Analysis());
    }

    /// `lumivane convert -f <format> [--profile|--line] -o <output> <analysis>`.
    ProgramRun Convert(const std::string& format, bool profile, const fs::path& output) const {
        return RunProgram(LumivaneExecutable(),
                          {"convert", "-f", format, profile ? "--profile" : "--line", "-o", output.string(),
                           Analysis().string()},
                          Scratch());
    }

    std::string Log() const { return Joined(ReadLines(Analysis() / kLogName)); }

private:
    TempFolder m_root;
    ScopedEnvironment m_environment;
};

/// The number of spectra a document of `format` declares, and how many it holds.
std::pair<std::size_t, std::size_t> DeclaredAndWritten(const std::string& format, const fs::path& file) {
    const std::string text = ReadBytes(file);
    // The number after `attribute` in the first element or line that starts with `start`.
    const auto declared = [&](const std::string& start, const std::string& attribute) -> std::size_t {
        const std::size_t element = text.find(start);
        const std::size_t at = element == std::string::npos ? element : text.find(attribute, element);
        if (at == std::string::npos) return 0;
        return std::stoul(text.substr(at + attribute.size()));
    };
    if (format == "mzXML") return {declared("<msRun", "scanCount=\""), Count(text, "<scan ")};
    if (format == "mzData" || format == "mzML") {
        return {declared("<spectrumList", "count=\""), Count(text, "<spectrum ")};
    }
    return {declared("##VAR_DIM=", "##VAR_DIM= , , "), Count(text, "##PAGE=")};
}

// A KVF analysis whose index side file was cut in its last frame (the line entry of spectrum
// 3), with no spectrum table of its own to make good what the index lost: the index is repaired
// in memory, the quick information still announces line data for spectrum 3. Every document
// leaves spectrum 3 out and declares the two it holds; standard error and the log name it; CSV
// writes no file for it.
TEST_F(PartialAnalysis, SpectrumAnnouncedWithoutDataIsLeftOutWithAWarning) {
    KvfAnalysisDescription d = SmallAnalysis();
    d.withIndex = true;
    d.withSpectrumTable = false;
    d.indexFileEnd = false;
    d.indexCutBytes = 3;
    fs::create_directories(Analysis());
    WriteKvfAnalysis(BuildKvfAnalysis(d), Analysis());
    const std::string warning = "spectrum 3 announces line data but has none";
    for (const std::string format : {"mzXML", "mzData", "mzML", "jcamp", "csv"}) {
        SCOPED_TRACE(format);
        const fs::path output = Out() / format;
        const ProgramRun run = Convert(format, false, output);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(Count(run.err, "warning: " + warning), 1u) << run.err;
        EXPECT_EQ(Count(Log(), "Lumivane Message: WARNING: " + warning), 1u) << Log();
        if (format == "csv") {
            EXPECT_TRUE(fs::exists(Out() / "csv_00001_1.30.csv"));
            EXPECT_FALSE(fs::exists(Out() / "csv_00002_1.40.csv"));
            continue;
        }
        const fs::path file = fs::path(output.string() + (format == "jcamp" ? ".dx" : "." + format));
        EXPECT_EQ(DeclaredAndWritten(format, file), std::make_pair(std::size_t{2}, std::size_t{2}));
        if (format == "mzXML") {
            const MzXmlDocument doc = ReadCheckedMzXml(file, Sha1Hex(ReadBytes(Analysis() / "analysis.kvf")));
            EXPECT_EQ(doc.scans.size(), 2u);
        }
    }
}

// A description value a back end cannot read leaves the description without it: the analysis
// converts to every format, and one warning per reason names the missing values and the back
// end's reason. KLO without its global-data block (ion source and instrument name), Voxen with
// an instrument code that is no number, KVF with a damaged instrument-information record.
TEST_F(PartialAnalysis, DescriptionValuesThatCannotBeReadAreLeftOutWithAWarning) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> write;
        bool profile;
        std::string warning;  ///< the one warning, after "the description is written without "
        std::string reason;   ///< a text of the back end's reason
    };
    const std::vector<Case> cases = {
        {"KLO without global data",
         [](const fs::path& folder) {
             KloAnalysisDescription d = KloConversionAnalysis();
             d.globalForm = KloBlockForm::Absent;
             WriteKloAnalysis(BuildKloAnalysis(d), folder);
         },
         false, "instrument name, ion source: ", "analysis.klo: the analysis has no global data"},
        {"Voxen with a non-numeric instrument code",
         [](const fs::path& folder) {
             std::vector<VoxenAnalysisSpectrum> spectra = BundledVoxenSample();
             for (auto& entry : spectra[0].options.extraAcqus) {
                 if (entry.first == "InstTyp") entry.second = " <TOF>";
             }
             WriteVoxenAnalysis(folder, spectra);
         },
         true, "instrument code: ", "ACQUS: parameter InstTyp is not a number"},
        {"KVF with a damaged instrument-information record",
         [](const fs::path& folder) {
             KvfAnalysisDescription d = SmallAnalysis();
             d.instrumentIdentifier = "TOF-7";
             d.withIndex = true;
             KvfAnalysisImage image = BuildKvfAnalysis(d);
             // The record's length runs past the end of the file.
             PatchU32(image.analysis, image.instrumentInfo, 0x7FFFFFF0);
             WriteKvfAnalysis(image, folder);
         },
         false, "instrument identifier: ", "instrument info at 0x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Install(c.write);
        for (const std::string format : {"mzXML", "mzData", "mzML", "jcamp"}) {
            SCOPED_TRACE(format);
            const ProgramRun run = Convert(format, c.profile, Out() / format);
            ASSERT_EQ(run.exitCode, 0) << run.err;
            const std::string warning = "the description is written without " + c.warning;
            EXPECT_EQ(Count(run.err, "warning: "), 1u) << run.err;
            EXPECT_EQ(Count(run.err, warning), 1u) << run.err;
            EXPECT_EQ(Count(run.err, c.reason), 1u) << run.err;
            EXPECT_EQ(Count(Log(), "WARNING: "), 1u) << Log();
            EXPECT_EQ(Count(Log(), "Lumivane Message: WARNING: " + warning), 1u) << Log();
        }
    }
}

// A Voxen tree whose second spectrum folder lacks PDATA/1/PROCS: the folder is skipped, and
// standard error and the log name it and why; their last line says how many spectra were written.
TEST_F(PartialAnalysis, SkippedVoxenFolderIsNamedAndCounted) {
    Install([](const fs::path& folder) { WriteVoxenAnalysis(folder, BundledVoxenSample()); });
    const fs::path skipped = Analysis() / "0_A1" / "1" / "2SLin";
    fs::remove(skipped / "PDATA" / "1" / "PROCS");
    const ProgramRun run = Convert("mzXML", true, Out() / "a");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string named = "spectrum folder " + skipped.string() + " skipped: it has no PDATA/1/PROCS";
    // Standard error names the folder by its path inside the input, as failures do.
    EXPECT_EQ(Count(run.err, "warning: spectrum folder 0_A1/1/2SLin skipped: it has no PDATA/1/PROCS\n"), 1u)
        << run.err;
    const std::vector<std::string> errLines = ReadLinesOf(run.err);
    ASSERT_FALSE(errLines.empty());
    EXPECT_EQ(errLines.back(), "lumivane: " + Analysis().string() + ": warning: 1 of 2 spectra written");
    const std::vector<std::string> log = ReadLines(Analysis() / kLogName);
    EXPECT_EQ(Count(Joined(log), "Lumivane Message: WARNING: " + named + "\n"), 1u) << Joined(log);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "Lumivane Message: WARNING: 1 of 2 spectra written");
}

// A Voxen tree of which one spectrum converts: its mzML names that spectrum's FID (folder,
// name, SHA-1) with the native-id format term, as the documents of several spectra do, and
// OpenMS's semantic check finds no other fault in it than in those.
TEST_F(PartialAnalysis, SingleVoxenSpectrumNamesItsFid) {
    Install([](const fs::path& folder) { WriteVoxenAnalysis(folder, BundledVoxenSample()); });
    const fs::path several = Out() / "several";
    ASSERT_EQ(Convert("mzML", true, several).exitCode, 0);
    fs::remove(Analysis() / "0_A1" / "1" / "2SLin" / "PDATA" / "1" / "PROCS");
    const fs::path single = Out() / "single";
    const ProgramRun run = Convert("mzML", true, single);
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const fs::path spectrum = Analysis() / "0_A1" / "1" / "1SRef";
    const MzMlDocument doc = ReadMzMl(single.string() + ".mzML");
    ASSERT_EQ(doc.spectra.size(), 1u);
    EXPECT_EQ(doc.spectra[0].id, "file=sourceFile");
    ASSERT_EQ(doc.sourceFiles.count("sourceFile"), 1u);
    const auto& file = doc.sourceFiles.at("sourceFile");
    EXPECT_EQ(file.at("location"), "file://" + spectrum.string());
    EXPECT_EQ(file.at("name"), "FID");
    EXPECT_EQ(file.at("sha1"), Sha1Hex(ReadBytes(spectrum / "FID")));
    const std::string text = ReadBytes(single.string() + ".mzML");
    const std::string sourceFile =
        text.substr(text.find("<sourceFile "), text.find("</sourceFile>") - text.find("<sourceFile "));
    EXPECT_NE(sourceFile.find("accession=\"MS:1000824\""), std::string::npos) << sourceFile;

    if (ValidatorsAvailable({kFileInfo})) {
        EXPECT_EQ(SemanticProblems(single.string() + ".mzML", Scratch()),
                  SemanticProblems(several.string() + ".mzML", Scratch()));
    }
}

}  // namespace
}  // namespace test
}  // namespace lumivane
