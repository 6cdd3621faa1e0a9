// Layouts of the texts of analysis.kvf's analysis description and parameter definitions that a
// writer may leave (texts sharing an offset, empty texts stored as a zero byte, padding between
// texts and at their end, texts stored in another order than their fields'): each converts, in every format,
// to the bytes the packed layout converts to, with nothing said.

#include "tests/support/kvf_text_layouts.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/app/kvf_conversion_support.h"
#include "tests/app/kvf_test_analyses.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace lumivane {
namespace test {
namespace {

namespace fs = std::filesystem;

const char kPsiMs[] = "/usr/share/openms/CV/psi-ms.obo";
const char kUnits[] = "/usr/share/openms/CV/unit.obo";

// Texts 0 to 9 of the description: the sample's name and comment are what the outputs show
// most; text 7 and the method empty between them, or the comment empty at the end.
const std::array<std::string, 10> kTextsWithComment = {
    "", "Instrument", "Ann Smith", "AcquisitionControl", "4.1", "", "", "", "Sample One", "Comment"};
const std::array<std::string, 10> kTextsWithoutComment = {
    "Run 12", "Instrument", "", "AcquisitionControl", "4.1", "Method A", "S-1", "", "Sample One", ""};

// The collision energy (which the spectra's values are written by) with a display name, format
// and unit between and behind absent texts, and a parameter with its name and group only.
const std::vector<KvfDefinitionTexts> kDefinitions = {
    {7, 10, 0, {"Collision_Energy_Act", "", "Collision Energy", "", "%.1f", "eV"}},
    {9, 5, 0, {"Scan_Count_Set", "Acquisition", "", "", "", ""}},
};

// A temporary root with the registry stand-in's hives (the ontologies of mzML) and the
// analysis folder run1.d, which every layout is converted in, so that only the input's
// checksum tells the outputs apart.
class KvfTextLayouts : public ::testing::Test {
protected:
    KvfTextLayouts() {
        fs::create_directories(Registry());
        m_environment.Set("LUMIVANE_REGISTRY", Registry().string());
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

    // The files every format writes of the analysis with `texts` and kDefinitions in `layout`,
    // by name, with the input's SHA-1, the mzXML file's own and the time the conversion finished
    // replaced by marks; standard error of every conversion must be empty.
    FolderContent Converted(const std::array<std::string, 10>& texts, KvfTextLayout layout) const {
        KvfAnalysisDescription d = SmallAnalysis();
        d.withIndex = true;
        d.withTable = true;
        d.descriptionRecord = KvfDescriptionRecordLaidOut(texts, layout);
        d.definitionsRecord = KvfDefinitionsRecordLaidOut(kDefinitions, layout);
        fs::remove_all(Analysis());
        fs::create_directories(Analysis());
        WriteKvfAnalysis(BuildKvfAnalysis(d), Analysis());
        const FolderContent input = ReadFolder(Analysis());
        for (const char* format : {"mzXML", "mzData", "mzML", "jcamp", "csv"}) {
            const ProgramRun run = RunProgram(LumivaneExecutable(),
                                              {"convert", "-f", format, Analysis().string()}, m_root.Path());
            EXPECT_EQ(run.exitCode, 0) << format << ": " << run.err;
            EXPECT_EQ(run.err, "") << format;
        }
        const std::string inputSha1 = Sha1Hex(input.at("analysis.kvf"));
        FolderContent outputs;
        for (auto& [name, bytes] : ReadFolder(Analysis())) {
            if (input.count(name) != 0 || name == "Lumivane.log") continue;
            for (std::size_t at = bytes.find(inputSha1); at != std::string::npos;
                 at = bytes.find(inputSha1, at))
                bytes.replace(at, inputSha1.size(), std::string(inputSha1.size(), '#'));
            const std::size_t own = bytes.find("<sha1>");
            if (own != std::string::npos) bytes.replace(own + 6, 40, std::string(40, '#'));
            // The time the conversion finished (mzData, mzML).
            for (const std::string mark : {"completionTime=\"", "name=\"completion time\" value=\""}) {
                for (std::size_t at = bytes.find(mark); at != std::string::npos; at = bytes.find(mark, at)) {
                    at += mark.size();
                    for (; at < bytes.size() && bytes[at] != '"'; ++at) bytes[at] = '#';
                }
            }
            outputs.emplace(name, bytes);
        }
        return outputs;
    }

private:
    TempFolder m_root;
    ScopedEnvironment m_environment;
};

struct KvfWriterTextLayout {
    const char* testName;
    const char* name;
    KvfTextLayout layout;
};

const KvfWriterTextLayout kWriterTextLayouts[] = {
    {"SharedOffsets", "empty texts at the next text's offset, trailing ones at the end",
     KvfTextLayout::kSharedOffset},
    {"ZeroBytes", "empty texts stored as a zero byte", KvfTextLayout::kZeroByte},
    {"Padded", "zero bytes behind the header and padding each text to 4 bytes", KvfTextLayout::kPadded},
    {"Mixed", "shared offsets, zero bytes and padding to 2 bytes in one record", KvfTextLayout::kMixed},
    {"OutOfFieldOrder", "the texts stored last field first: the comment before the name, the label last",
     KvfTextLayout::kReversed},
};

/// One test per layout, so that each stays short under the sanitizers.
class KvfWriterTextLayouts : public KvfTextLayouts,
                             public ::testing::WithParamInterface<KvfWriterTextLayout> {};

TEST_P(KvfWriterTextLayouts, ConvertsAsThePackedOneWithNothingSaid) {
    const KvfWriterTextLayout& layout = GetParam();
    for (const auto* texts : {&kTextsWithComment, &kTextsWithoutComment}) {
        SCOPED_TRACE(texts == &kTextsWithComment ? "with a comment" : "without a comment");
        const FolderContent packed = Converted(*texts, KvfTextLayout::kPacked);
        ASSERT_EQ(packed.count("Sample One.mzData"), 1u);
        EXPECT_NE(packed.at("Sample One.mzData").find("<sampleName>Sample One</sampleName>"),
                  std::string::npos);
        {
            SCOPED_TRACE(layout.name);
            const FolderContent converted = Converted(*texts, layout.layout);
            std::set<std::string> names, packedNames;
            for (const auto& file : converted) names.insert(file.first);
            for (const auto& file : packed) packedNames.insert(file.first);
            ASSERT_EQ(names, packedNames);
            for (const auto& [name, bytes] : packed) {
                const std::string& got = converted.at(name);
                std::size_t at = 0;
                while (at < got.size() && at < bytes.size() && got[at] == bytes[at]) ++at;
                EXPECT_TRUE(got == bytes)
                    << name << " differs at " << at << ": " << got.substr(at < 80 ? 0 : at - 80, 160)
                    << "\n  packed: " << bytes.substr(at < 80 ? 0 : at - 80, 160);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryLayoutAWriterMayLeave, KvfWriterTextLayouts,
                         ::testing::ValuesIn(kWriterTextLayouts),
                         [](const ::testing::TestParamInfo<KvfWriterTextLayout>& layoutInfo) {
                             return std::string(layoutInfo.param.testName);
                         });

}  // namespace
}  // namespace test
}  // namespace lumivane
