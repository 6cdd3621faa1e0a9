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
// 3): the index is repaired in memory, the quick information still announces line data for
// spectrum 3. Every document leaves spectrum 3 out and declares the two it holds; standard
// error and the log name it; CSV writes its file with the header line only.
TEST_F(PartialAnalysis, SpectrumAnnouncedWithoutDataIsLeftOutWithAWarning) {
    KvfAnalysisDescription d = SmallAnalysis();
    d.withIndex = true;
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
            EXPECT_EQ(ReadLines(Out() / "csv_00002_1.40.csv"),
                      (std::vector<std::string>{"\"M/Z\", \"Intensity\""}));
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
    };
    const std::vector<Case> cases = {
        {"KLO without global data",
         [](const fs::path& folder) {
             KloAnalysisDescription d = KloConversionAnalysis();
             d.globalForm = KloBlockForm::Absent;
             WriteKloAnalysis(BuildKloAnalysis(d), folder);
         },
         false, "instrument name, ion source: the analysis has no global data"},
        {"Voxen with a non-numeric instrument code",
         [](const fs::path& folder) {
             std::vector<VoxenAnalysisSpectrum> spectra = BundledVoxenSample();
             for (auto& entry : spectra[0].options.extraAcqus) {
                 if (entry.first == "InstTyp") entry.second = " <TOF>";
             }
             WriteVoxenAnalysis(folder, spectra);
         },
         true, "instrument code: "},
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
         false, "instrument identifier: "},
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
            EXPECT_EQ(Count(Log(), "WARNING: "), 1u) << Log();
            EXPECT_EQ(Count(Log(), "Lumivane Message: WARNING: " + warning), 1u) << Log();
        }
    }
}

}  // namespace
}  // namespace test
}  // namespace lumivane
