// KVF analyses converted to mzData and mzML by the built `lumivane`: the parents that enhanced
// MS/MS data names for each precursor, the PSI semantic rules of mzML as OpenMS's FileInfo
// checks them, and conversions that find nothing of the requested kind to write.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <pugixml.hpp>
#include <string>
#include <utility>
#include <vector>

#include "foundation/gvl/src/generic/guid.h"
#include "foundation/gvl/src/generic/heap_binary.h"
#include "omra/src/omrageneric/enhanced_msms_data.h"
#include "tests/app/kvf_conversion_support.h"
#include "tests/app/kvf_test_analyses.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace lumivane {
namespace test {
namespace {

namespace fs = std::filesystem;

const char kLogName[] = "Lumivane.log";
const char kPsiMs[] = "/usr/share/openms/CV/psi-ms.obo";
const char kUnits[] = "/usr/share/openms/CV/unit.obo";

using Key = std::pair<int32_t, int32_t>;

/// A table-row sub-entry holding the enhanced MS/MS record of one spectrum: its group, its own
/// key (the record's second pair) and its parent's key (the record's first pair).
KvfSubEntry EnhancedEntry(int32_t group, Key own, Key parent) {
    QORV::OMRA::EnhancedMSMSDataEx record;
    record.SetValue(group);
    record.SetSecondPair(own);
    record.SetFirstPair(parent);
    QORV::GVL::GENERIC::OHeapBinary out;
    record.Serialize(out);
    KvfSubEntry entry;
    entry.typeGuid = QORV::GVL::GENERIC::CGuid(QORV::OMRA::EnhancedMSMSDataEx::GetTypeGuidString()).ToBytes();
    entry.payload = out.GetBytes();
    return entry;
}

/// The small analysis with its third spectrum turned into an MS3 of 500.25 and then of 105 (the
/// line of the MS2, intensity 9.5), and enhanced MS/MS records in the rows of the
/// quick-information table, which the reader takes the quick information from when the analysis
/// has its index: MS1 → MS2 → MS3 in one group, each own key distinct from its parent key.
KvfAnalysisDescription EnhancedAnalysis() {
    KvfAnalysisDescription d = SmallAnalysis();
    d.withIndex = true;
    d.withTable = true;
    d.spectra[2].msLevel = 3;
    d.spectra[2].precursors = {500.25f, 105.0f};
    d.spectra[0].rowSubEntries = {EnhancedEntry(7, {11, 1}, {-1, -1})};
    d.spectra[1].rowSubEntries = {EnhancedEntry(7, {12, 1}, {11, 1})};
    d.spectra[2].rowSubEntries = {EnhancedEntry(7, {13, 1}, {12, 1})};
    return d;
}

/// A temporary root holding the registry stand-in's hives (with the ontologies of mzML) and
/// the analysis folder run1.d.
class KvfToOpenFormats : public ::testing::Test {
protected:
    KvfToOpenFormats() {
        fs::create_directories(Registry());
        m_environment.Set("LUMIVANE_REGISTRY", Registry().string());
        fs::create_directories(Analysis());
        std::FILE* hive = std::fopen((Registry() / "HKEY_LOCAL_MACHINE.reg").c_str(), "wb");
        if (hive) {
            const std::string text = std::string("Windows Registry Editor Version 5.00\r\n\r\n") +
                                     "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Keltra Quorvine\\Lumivane\\CV]\r\n" +
                                     "\"MS\"=\"" + kPsiMs + "\"\r\n\"UO\"=\"" + kUnits + "\"\r\n";
            std::fwrite(text.data(), 1, text.size(), hive);
            std::fclose(hive);
        }
    }

    fs::path Registry() const { return m_root.Path() / "registry"; }
    fs::path Analysis() const { return m_root.Path() / "run1.d"; }
    const fs::path& Root() const { return m_root.Path(); }

    void Install(const KvfAnalysisDescription& d) const {
        fs::remove_all(Analysis());
        fs::create_directories(Analysis());
        WriteKvfAnalysis(BuildKvfAnalysis(d), Analysis());
    }

    /// `lumivane convert -f <format> --profile|--line <analysis folder>`.
    ProgramRun Convert(const std::string& format, bool profile) const {
        return RunProgram(LumivaneExecutable(),
                          {"convert", "-f", format, "--log-level", "2", profile ? "--profile" : "--line",
                           Analysis().string()},
                          Root());
    }

private:
    TempFolder m_root;
    ScopedEnvironment m_environment;
};

/// The spectrumRef of each precursor of the spectrum whose `idAttribute` is `id`, in order.
std::vector<std::string> PrecursorRefs(const pugi::xml_document& doc, const char* idAttribute,
                                       const std::string& id) {
    std::vector<std::string> refs;
    const std::string query = "//spectrum[@" + std::string(idAttribute) + "='" + id + "']//precursor";
    for (const pugi::xpath_node& node : doc.select_nodes(query.c_str()))
        refs.push_back(node.node().attribute("spectrumRef").value());
    return refs;
}

::testing::AssertionResult Parse(pugi::xml_document& doc, const fs::path& file) {
    const pugi::xml_parse_result parsed = doc.load_file(file.c_str());
    if (parsed) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << file << ": " << parsed.description();
}

// Each precursor names its parent spectrum, the MS3's first precursor its MS2 and its second
// the MS1: the spectrum's own key and its parent's key are read the right way round.
TEST_F(KvfToOpenFormats, EnhancedPrecursorsNameTheirParents) {
    Install(EnhancedAnalysis());

    ProgramRun run = Convert("mzData", false);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    pugi::xml_document mzData;
    ASSERT_TRUE(Parse(mzData, Analysis() / "Sample.mzData"));
    EXPECT_EQ(PrecursorRefs(mzData, "id", "2"), (std::vector<std::string>{"1"}));
    EXPECT_EQ(PrecursorRefs(mzData, "id", "3"), (std::vector<std::string>{"2", "1"}));
    const pugi::xpath_node ms3Intensity =
        mzData.select_node("//spectrum[@id='3']//precursor[1]//userParam[@name='precursorIntensity']");
    ASSERT_TRUE(ms3Intensity);
    EXPECT_EQ(std::stod(ms3Intensity.node().attribute("value").value()), 9.5);

    run = Convert("mzML", false);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    pugi::xml_document mzMl;
    ASSERT_TRUE(Parse(mzMl, Analysis() / "Sample.mzML"));
    EXPECT_EQ(PrecursorRefs(mzMl, "id", "scan=2"), (std::vector<std::string>{"scan=1"}));
    EXPECT_EQ(PrecursorRefs(mzMl, "id", "scan=3"), (std::vector<std::string>{"scan=2", "scan=1"}));
    const pugi::xpath_node intensity =
        mzMl.select_node("//spectrum[@id='scan=3']//precursor[1]//cvParam[@accession='MS:1000042']");
    ASSERT_TRUE(intensity);
    EXPECT_EQ(std::stod(intensity.node().attribute("value").value()), 9.5);
    EXPECT_STREQ(intensity.node().attribute("unitAccession").value(), "MS:1000131");
}

// FileInfo's semantic validation of the mzML outputs (profile and line, with and without
// enhanced MS/MS data) reports nothing but the sourceFile's file-format rule: the converter
// writes no file-format term, as no term names the maker's format.
TEST_F(KvfToOpenFormats, MzMlOutputsPassThePsiSemanticRules) {
    if (!ValidatorsAvailable({kFileInfo})) return;
    struct Case {
        const char* name;
        KvfAnalysisDescription analysis;
        bool profile;
    };
    const std::vector<Case> cases = {
        {"small, line", SmallAnalysis(), false},
        {"small, profile", SmallAnalysis(), true},
        {"enhanced MS/MS, line", EnhancedAnalysis(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Install(c.analysis);
        const ProgramRun run = Convert("mzML", c.profile);
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        const ProgramRun check =
            RunProgram(kFileInfo, {"-in", (Analysis() / "Sample.mzML").string(), "-v"}, Root());
        const std::string report = check.out + check.err;
        std::vector<std::string> problems;
        for (std::size_t at = 0; at < report.size();) {
            std::size_t end = report.find('\n', at);
            if (end == std::string::npos) end = report.size();
            const std::string line = report.substr(at, end - at);
            at = end + 1;
            const bool isProblem =
                line.find("ERROR") != std::string::npos || line.find("Error") != std::string::npos ||
                line.find("invalid") != std::string::npos || line.find("Violated") != std::string::npos;
            // The one rule the outputs do not meet: a file-format term in sourceFile.
            if (isProblem && line.find("sourceFile") == std::string::npos) problems.push_back(line);
        }
        EXPECT_TRUE(problems.empty()) << report;
    }
}

// No spectrum with data of the requested kind (an MS1 with line data only, exported as
// profile): every format is refused with the kind's message, exit code 1 and no output.
TEST_F(KvfToOpenFormats, NothingOfTheRequestedKindIsRefusedInEveryFormat) {
    KvfAnalysisDescription d = SmallAnalysis();
    d.spectra.resize(1);
    d.spectra[0].profile.reset();
    Install(d);
    for (const char* format : {"mzXML", "mzData", "mzML", "jcamp", "csv"}) {
        SCOPED_TRACE(format);
        fs::remove(Analysis() / kLogName);
        const FolderContent before = ReadFolder(Analysis());
        const ProgramRun run = Convert(format, true);
        EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
        EXPECT_TRUE(FolderKeptExceptFor(before, Analysis(), {kLogName}));
        const std::vector<std::string> log = ReadLines(Analysis() / kLogName);
        EXPECT_NE(std::find(log.begin(), log.end(),
                            "Lumivane Message:  No further profile spectra found. Try to export line spectra "
                            "instead, use \"-raw 0\"."),
                  log.end())
            << run.out;
    }
}

}  // namespace
}  // namespace test
}  // namespace lumivane
