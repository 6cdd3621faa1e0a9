/*
 * Runs the conversion drivers end to end on small folder trees, with fake analyses standing in for
 * real measurement data. A test creates files on disk, registers some of them in FakeCatalogue,
 * converts, and then checks three records: the output paths gathered by the writer, the log lines,
 * and the failures kept in the ConversionRun. A file that exists on disk but was not registered is
 * how the tests provoke a failed conversion. The path functions that resolve a folder or search a
 * tree are tested on file names alone.
 */
#include "app/engine/conversion_drivers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/engine/export_job.h"
#include "app/engine/main_export.h"
#include "tests/app_engine/engine_test_support.h"

namespace lumivane {
namespace test {
namespace {

using QORV::LMV::CExportJob;
using QORV::LMV::ConvertMultiple;
using QORV::LMV::ConvertSingle;
using QORV::LMV::FindAnalyses;
using QORV::LMV::ResolveAnalysisPath;

/// Every format's writer writes one line naming the format and records the output path.
class Drivers : public EngineFixture {
protected:
    // Both spectra carry profile and line data, and dataFlags has one entry for each of the two
    // spectra. No sample name is set, so default output names start with "Analysis".
    Drivers() {
        FakeSpectrumDescription spectrum;
        spectrum.profile = std::vector<double>{1.0, 2.0};
        spectrum.lineIntensities = std::vector<double>{4.0};
        spectrum.lineIndices = {0.5};
        analysis.spectra = {spectrum, spectrum};
        analysis.metaInfo = FakeMetaInfoDescription();
        analysis.quickInfo = FakeQuickInfoDescription();
        analysis.quickInfo->dataFlags = {3, 3};
    }

    /// The settings of `format` with a writer that records the output path.
    QORV::LMV::ConversionSettings Settings(int32_t format) {
        // The lambda captures the fixture, so the settings must not outlive the test. Paths are
        // appended, so several conversions in one test add up in outputs.
        return SettingsFor(format, [this](QORV::LMV::ConversionContext& context, const CExportJob&) {
            outputs.push_back(context.OutputPath());
        });
    }

    std::vector<std::string> LogTexts() const {
        std::vector<std::string> texts;
        for (const auto& line : log->lines) texts.push_back(line.second);
        return texts;
    }

    FakeAnalysisDescription analysis;
    std::shared_ptr<RecordingLog> log = std::make_shared<RecordingLog>();
    QORV::LMV::ConversionRun run;
    std::vector<std::string> outputs;
};

// A name ending in ".xml" decides nothing: a folder so named is resolved as any folder, and a
// file that is no analysis fails as every other such input does.
TEST_F(Drivers, InputNamedXmlIsResolvedAsAnyOther) {
    const std::filesystem::path folder = Root() / "run.XML";
    std::filesystem::create_directories(folder);
    CreateFile(folder / "analysis.kvf");
    FakeCatalogue::Add(folder / "analysis.kvf", analysis);
    // With an empty output path the result lands in the analysis folder, and format 0 gives the
    // extension .mzXML.
    EXPECT_TRUE(ConvertSingle(run, log, folder.string(), "", 0, Settings(0)));
    EXPECT_EQ(outputs, std::vector<std::string>{(folder / "Analysis.mzXML").string()});

    const std::filesystem::path file = Root() / "results.xml";
    // The file really exists, so the failure below comes from its not being an analysis, not from
    // a missing input.
    CreateFile(file, "<results/>");
    EXPECT_FALSE(ConvertSingle(run, log, file.string(), "", 0, Settings(0)));
    ASSERT_EQ(run.GetFailures().size(), 1u);
    EXPECT_EQ(run.GetFailures()[0].errorId, 48);
    EXPECT_EQ(run.GetFailures()[0].reason,
              "no analysis found in " + file.string() + " (not analysis.kvf, analysis.klo or a Voxen fid)");
    EXPECT_EQ(log->lines.back().second, "Reason: " + run.GetFailures()[0].reason);
}

TEST_F(Drivers, ResolvesTheAnalysisFileOfAFolder) {
    const std::filesystem::path folder = Root() / "mixed";
    std::filesystem::create_directories(folder);
    // The folder gains one file at a time, so each check shows what outranks what: an empty path
    // stays empty, a folder without an analysis comes back with "/" appended, then Fid is found,
    // then ANALYSIS.KLO wins over Fid. Names match in any letter case and are returned as spelled
    // on disk.
    EXPECT_EQ(ResolveAnalysisPath(""), "");
    EXPECT_EQ(ResolveAnalysisPath(folder.string()), folder.string() + "/");
    CreateFile(folder / "Fid");
    EXPECT_EQ(ResolveAnalysisPath(folder.string()), (folder / "Fid").string());
    CreateFile(folder / "ANALYSIS.KLO");
    EXPECT_EQ(ResolveAnalysisPath(folder.string() + "/"), (folder / "ANALYSIS.KLO").string());
    EXPECT_EQ(ResolveAnalysisPath(AnalysisFolder().string()), AnalysisFile().string());
    EXPECT_EQ(ResolveAnalysisPath(AnalysisFile().string()), AnalysisFile().string());
}

TEST_F(Drivers, FindsKvfThenKloThenFidAnalysesInPathOrder) {
    const std::filesystem::path tree = Root() / "tree";
    for (const char* folder : {"B", "A", "C/sub", "A/deeper"})
        std::filesystem::create_directories(tree / folder);
    CreateFile(tree / "B" / "analysis.kvf");
    CreateFile(tree / "A" / "ANALYSIS.KVF");
    CreateFile(tree / "A" / "analysis.klo");
    CreateFile(tree / "C" / "sub" / "FID");
    CreateFile(tree / "A" / "deeper" / "fid");
    // A folder named like an analysis file is no analysis.
    std::filesystem::create_directories(tree / "C" / "analysis.kvf");
    const std::string t = tree.string();
    // The kind of file sorts before the path: B/analysis.kvf precedes A/analysis.klo although A
    // sorts before B. Folder A holds both a KVF and a KLO file, and both are listed.
    EXPECT_EQ(FindAnalyses(t),
              (std::vector<std::string>{t + "/A/ANALYSIS.KVF", t + "/B/analysis.kvf", t + "/A/analysis.klo",
                                        t + "/A/deeper/fid", t + "/C/sub/FID"}));
    EXPECT_TRUE(FindAnalyses((Root() / "registry").string()).empty());
}

TEST_F(Drivers, SingleConversionOfAFolderWritesTheDefaultName) {
    // Set before the analysis is registered, so that the conversion sees it. The sample name
    // replaces "Analysis" in the default name, giving S1.mzML for format 2.
    analysis.metaInfo->sampleName = "S1";
    FakeCatalogue::Add(AnalysisFile(), analysis);
    EXPECT_TRUE(ConvertSingle(run, log, AnalysisFolder().string(), "", 0, Settings(2)));
    EXPECT_EQ(outputs, std::vector<std::string>{(AnalysisFolder() / "S1.mzML").string()});
    EXPECT_TRUE(std::filesystem::exists(AnalysisFolder() / "S1.mzML"));
    EXPECT_EQ(LogTexts()[2], " Exporting line spectra.");
}

TEST_F(Drivers, FailureIsReportedAndTurnedIntoFalse) {
    // The analysis delivers nothing: the job's own line, then the driver's.
    EXPECT_FALSE(ConvertSingle(run, log, AnalysisFile().string(), "", 0, Settings(0)));
    // Stops the test here if the log is too short, because the next check indexes the second line
    // from the end.
    ASSERT_GE(log->lines.size(), 3u);
    EXPECT_EQ(
        log->lines[log->lines.size() - 2],
        std::make_pair(int32_t{1}, std::string("An error has occured while exporting data. Error ID:  1")));
    EXPECT_EQ(log->lines.back(), std::make_pair(int32_t{1}, std::string("Reason: analysis.kvf")));
}

TEST_F(Drivers, MultipleConversionGoesOnAfterAFailure) {
    std::vector<std::string> analyses;
    for (const char* name : {"one", "two", "three"}) {
        std::filesystem::create_directories(Root() / name);
        CreateFile(Root() / name / "analysis.kvf");
        analyses.push_back((Root() / name / "analysis.kvf").string());
    }
    // The second analysis is left out on purpose, so its conversion fails between two that
    // succeed.
    FakeCatalogue::Add(analyses[0], analysis);
    FakeCatalogue::Add(analyses[2], analysis);
    EXPECT_FALSE(ConvertMultiple(run, log, analyses, "", 0, Settings(1)));
    EXPECT_TRUE(std::filesystem::exists(Root() / "one" / "Analysis.mzData"));
    EXPECT_FALSE(std::filesystem::exists(Root() / "two" / "Analysis.mzData"));
    EXPECT_TRUE(std::filesystem::exists(Root() / "three" / "Analysis.mzData"));
    // The third path appears here only if the batch went on after the failure. One failed input is
    // still enough to make the whole call return false.
    EXPECT_EQ(FakeCatalogue::OpenedPaths(), analyses);
    const std::vector<std::string> texts = LogTexts();
    EXPECT_EQ(texts.front(), "----- multi conversion - input file : 1 -----");
    EXPECT_NE(std::find(texts.begin(), texts.end(), "----- multi conversion - input file : 3 -----"),
              texts.end());
    EXPECT_NE(
        std::find(texts.begin(), texts.end(), "An error has occured while exporting data. Error ID:  1"),
        texts.end());
    // The result depends on this batch alone: it is true although an earlier batch on the same run
    // failed and the output files already exist.
    EXPECT_TRUE(ConvertMultiple(run, log, {analyses[0], analyses[2]}, "", 2, Settings(1)));
}

// Two runs on two threads: each keeps its own failures and its own output names, however the
// conversions interleave.
TEST_F(Drivers, RunsOnTwoThreadsKeepTheirFailuresAndNamesApart) {
    std::vector<std::string> analyses;
    for (const char* name : {"one.d", "two.d", "three.d"}) {
        std::filesystem::create_directories(Root() / name);
        CreateFile(Root() / name / "analysis.kvf");
        analyses.push_back((Root() / name / "analysis.kvf").string());
    }
    // Registration is finished before the threads start, as both of them convert from the same
    // catalogue.
    FakeCatalogue::Add(analyses[0], analysis);
    FakeCatalogue::Add(analyses[2], analysis);
    // CSV names its own files: the stand-in claims the name and writes nothing, so both threads
    // ask for the same names at the same time.
    const std::string out = (Root() / "out").string();
    const auto convert = [&]() {
        // Problems are collected as text and compared on the main thread after the joins, so a
        // mismatch shows up in the test output with its details.
        std::vector<std::string> problems;
        for (int round = 0; round < 20; ++round) {
            // A new run for each round starts with no claimed names and no failures, so every
            // round must give the same result.
            QORV::LMV::ConversionRun threadRun;
            std::vector<std::string> claimed;
            const auto threadLog = std::make_shared<RecordingLog>();
            const QORV::LMV::ConversionSettings settings =
                SettingsFor(4, [&claimed](QORV::LMV::ConversionContext& context, const CExportJob& job) {
                    // The name has to be claimed first, as the next line reads the path that the
                    // claim leaves in the context.
                    QORV::LMV::ClaimOutputName(context, job, std::string());
                    claimed.push_back(context.OutputPath());
                });
            const bool converted = ConvertMultiple(threadRun, threadLog, analyses, out, 0, settings);
            if (converted) problems.push_back("no failure");
            // The first analysis gets the requested path itself. For the third that name is
            // already taken within the run, so it gets "three", its folder name without ".d".
            // Names leaking in from the other thread's run would change this list.
            if (claimed != std::vector<std::string>{out, (Root() / "three").string()})
                problems.push_back("names " + std::to_string(claimed.size()) + ": " +
                                   (claimed.empty() ? std::string() : claimed.back()));
            const auto& failures = threadRun.GetFailures();
            // The size is tested first, so failures[0] is read only when there is exactly one
            // entry, the unregistered second analysis.
            if (failures.size() != 1 || failures[0].input != analyses[1] || failures[0].errorId != 1 ||
                failures[0].reason != "analysis.kvf")
                problems.push_back("failures " + std::to_string(failures.size()));
        }
        return problems;
    };
    std::vector<std::string> first;
    std::vector<std::string> second;
    // Each thread writes only its own result vector, and both are read after the joins, so no lock
    // is needed.
    std::thread a([&] { first = convert(); });
    std::thread b([&] { second = convert(); });
    a.join();
    b.join();
    EXPECT_EQ(first, std::vector<std::string>{});
    EXPECT_EQ(second, std::vector<std::string>{});
}

}  // namespace
}  // namespace test
}  // namespace lumivane
