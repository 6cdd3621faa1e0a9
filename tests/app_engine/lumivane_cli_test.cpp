#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/automation/lmv_exporter.h"
#include "app/automation/server_registration.h"
#include "app/cli/run_lumivane.h"
#include "app/engine/export_job.h"
#include "app/engine/interruption.h"
#include "app/writers/csv_writer.h"
#include "foundation/gvl/src/generic/registry_helper.h"
#include "tests/app_engine/engine_test_support.h"
#include "tests/support/scoped_permission_checks.h"
#include "tests/support/temp_folder.h"

namespace lumivane {
namespace test {
namespace {

using QORV::LMV::CExportJob;
using QORV::LMV::CLMVExporter;
using QORV::LMV::RunLumivane;

struct Outcome {
    int code = -1;
    std::string out;
    std::string err;
};

Outcome RunProgram(const std::vector<std::string>& args, const std::string& input,
                   const QORV::LMV::WriterOverride& writer) {
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    Outcome run;
    run.code = RunLumivane(args, in, out, err, writer);
    run.out = out.str();
    run.err = err.str();
    return run;
}

class LumivaneCli : public EngineFixture {
protected:
    LumivaneCli() {
        FakeSpectrumDescription spectrum;
        spectrum.profile = std::vector<double>{1.0, 2.0};
        spectrum.lineIntensities = std::vector<double>{4.0};
        spectrum.lineIndices = {0.5};
        analysis.spectra = {spectrum, spectrum};
        analysis.metaInfo = FakeMetaInfoDescription();
        analysis.metaInfo->sampleName = "S1";
        analysis.quickInfo = FakeQuickInfoDescription();
        analysis.quickInfo->dataFlags = {3, 3};
    }

    /// Writes in place of every format's writer and records what each conversion was given.
    QORV::LMV::WriterOverride Writer() {
        return [this](QORV::LMV::ConversionContext& context, const CExportJob& job) {
            formats.push_back(QORV::LMV::ToCode(job.format));
            profiles.push_back(job.exportProfile);
            precision64.push_back(context.Precision64());
        };
    }

    Outcome Run(const std::vector<std::string>& args, const std::string& input = std::string()) {
        return RunProgram(args, input, Writer());
    }

    FakeAnalysisDescription analysis;
    std::vector<int32_t> formats;
    std::vector<bool> profiles;
    std::vector<bool> precision64;
};

TEST(Exporter, SettersKeepKnownFormatsOnly) {
    CLMVExporter exporter;
    EXPECT_EQ(exporter.GetTargetFormat(), 0);
    EXPECT_EQ(exporter.SetTargetFormat(3), 1);
    EXPECT_EQ(exporter.GetTargetFormat(), 3);
    // A code that is no output format is refused and the format set before stays.
    for (const int32_t format : {5, 7, -1, 100, 255}) {
        EXPECT_EQ(exporter.SetTargetFormat(4), 1);
        EXPECT_EQ(exporter.SetTargetFormat(format), 0) << format;
        EXPECT_EQ(exporter.GetTargetFormat(), 4) << format;
    }
    EXPECT_EQ(exporter.SetExportMode(1), 1);
    EXPECT_EQ(exporter.GetTargetFormat(), 1);
    EXPECT_EQ(exporter.SetExportMode(0), 1);
    EXPECT_EQ(exporter.GetTargetFormat(), 0);
}

TEST_F(LumivaneCli, ExporterWritesTheConversionLog) {
    FakeCatalogue::Add(AnalysisFile(), analysis);
    CLMVExporter exporter(Writer());
    exporter.SetTargetFormat(1);
    EXPECT_EQ(exporter.ConvertAndLog(AnalysisFolder().string(), "", 2), 1);
    const std::string file = AnalysisFile().string();
    EXPECT_EQ(ReadWholeFile(AnalysisFolder() / "Lumivane.log"),
              "Lumivane 4.0.0.8\r\nlog level: errors and messages\r\n\r\n"
              "Lumivane Message: Opening analysis " +
                  file +
                  "...\r\n"
                  "Lumivane Message:  Analysis opened successfully.\r\n"
                  "Lumivane Message:  Exporting line spectra.\r\n"
                  "Lumivane Message: Writing header data...\r\n"
                  "Lumivane Message: ...finished conversion.\r\n");
    // A profile flag counts by its low 16 bits.
    EXPECT_EQ(exporter.ConvertAndLog2(AnalysisFolder().string(), "", 1, 0x10000), 1);
    EXPECT_EQ(exporter.ConvertAndLog2(AnalysisFolder().string(), "", 1, -1), 1);
    EXPECT_EQ(profiles, (std::vector<bool>{false, false, true}));
    EXPECT_EQ(exporter.ConvertMultipleAndLog((Root() / "registry").string(), "", 2), 0);
}

// A folder that holds no analysis itself: the failure and the log say what was looked for and
// where; an automation client with analyses below is pointed at the multiple method, the command
// line at --multiple. A multiple conversion that finds nothing logs its reason too.
TEST_F(LumivaneCli, NoAnalysisSaysWhatWasLookedForAndWhere) {
    const std::string root = Root().string();
    const std::string reason = "no analysis found in " + root +
                               " (no analysis.kvf, analysis.klo or Voxen fid); 1 analysis lies below it: ";
    const auto logged = [](const std::filesystem::path& folder, const std::string& text) {
        return ReadWholeFile(folder / "Lumivane.log")
            .find(
                "Lumivane Error: An error has occured while accessing input data. Error ID:  48\r\n"
                "Lumivane Error: Reason: " +
                text + "\r\n");
    };
    CLMVExporter exporter(Writer());
    EXPECT_EQ(exporter.ConvertAndLog(root, "", 2), 0);
    ASSERT_EQ(exporter.GetFailures().size(), 1u);
    EXPECT_EQ(exporter.GetFailures()[0].reason, reason + "convert it with ConvertMultipleAndLog");
    EXPECT_EQ(exporter.GetFailures()[0].errorId, 48);
    EXPECT_NE(logged(Root(), reason + "convert it with ConvertMultipleAndLog"), std::string::npos);

    const Outcome run = Run({"convert", root});
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find(reason + "add --multiple to convert it (error 48)\n"), std::string::npos)
        << run.err;
    EXPECT_NE(logged(Root(), reason + "add --multiple to convert it"), std::string::npos);

    const std::filesystem::path empty = Root() / "empty";
    std::filesystem::create_directories(empty);
    const std::string below =
        "no analysis found below " + empty.string() + " (no analysis.kvf, analysis.klo or Voxen fid)";
    EXPECT_EQ(exporter.ConvertMultipleAndLog(empty.string(), "", 2), 0);
    ASSERT_EQ(exporter.GetFailures().size(), 1u);
    EXPECT_EQ(exporter.GetFailures()[0].reason, below);
    EXPECT_EQ(exporter.GetFailures()[0].errorId, 48);
    EXPECT_NE(logged(empty, below), std::string::npos);
    EXPECT_TRUE(formats.empty());
}

// A folder below the input of a multiple conversion that cannot be listed fails on its own: the
// analyses found elsewhere are converted, the call answers failure, and the folder is named with
// the system's reason in the log and on standard error. The thread meets permissions as a user
// other than root does.
TEST_F(LumivaneCli, UnlistableFolderFailsAloneInAMultipleConversion) {
    const std::filesystem::path tree = Root() / "multi";
    for (const char* name : {"a.d", "b.d", "locked/c.d"}) {
        std::filesystem::create_directories(tree / name);
        CreateFile(tree / name / "analysis.kvf");
        FakeCatalogue::Add(tree / name / "analysis.kvf", analysis);
    }
    const std::filesystem::path locked = tree / "locked";
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    const std::string reason = "cannot list " + locked.string() + ": Permission denied";
    CLMVExporter exporter(Writer());
    Outcome run;
    int32_t answer = -1;
    {
        const ScopedPermissionChecks checks;
        ASSERT_TRUE(checks.Applied());
        answer = exporter.ConvertMultipleAndLog(tree.string(), "", 2);
        run = Run({"convert", "--multiple", tree.string()});
    }
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
    EXPECT_EQ(answer, 0);
    ASSERT_EQ(exporter.GetFailures().size(), 1u);
    EXPECT_EQ(exporter.GetFailures()[0].input, locked.string());
    EXPECT_EQ(exporter.GetFailures()[0].reason, reason);
    EXPECT_EQ(exporter.GetFailures()[0].errorId, 97);
    EXPECT_EQ(formats.size(), 4u) << "a.d and b.d, by each call";
    EXPECT_NE(ReadWholeFile(tree / "Lumivane.log")
                  .find("Lumivane Error: An error has occured while accessing input data. Error ID:  97\r\n"
                        "Lumivane Error: Reason: " +
                        reason + "\r\n"),
              std::string::npos);
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("lumivane: " + locked.string() + ": " + reason + " (error 97)\n"),
              std::string::npos)
        << run.err;
    // The input folder itself that cannot be listed is the call's failure, as before.
    std::filesystem::permissions(tree, std::filesystem::perms::none);
    {
        const ScopedPermissionChecks checks;
        EXPECT_EQ(exporter.ConvertMultipleAndLog(tree.string(), "", 0), 0);
    }
    std::filesystem::permissions(tree, std::filesystem::perms::owner_all);
    ASSERT_EQ(exporter.GetFailures().size(), 1u);
    EXPECT_EQ(exporter.GetFailures()[0].input, tree.string());
    EXPECT_EQ(exporter.GetFailures()[0].reason, "cannot list " + tree.string() + ": Permission denied");
}

TEST_F(LumivaneCli, ConvertRunsTheClientCalls) {
    FakeCatalogue::Add(AnalysisFile(), analysis);
    Outcome run = Run({"convert", "-f", "mzML", AnalysisFolder().string()});
    EXPECT_EQ(run.code, 0) << run.err;
    run = Run({"convert", "--format", "4", "-raw", "1", AnalysisFolder().string()});
    EXPECT_EQ(run.code, 0) << run.err;
    run = Run({"convert", "--multiple", "--profile", "-f", "jcamp", Root().string()});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(formats, (std::vector<int32_t>{2, 4, 3}));
    EXPECT_EQ(profiles, (std::vector<bool>{false, true, true}));
    EXPECT_TRUE(std::filesystem::exists(AnalysisFolder() / "S1.mzML"));
}

// SIGINT during a CSV conversion: before the set is committed it is rolled back (exit 130, no
// file, the log says why); once nothing is left to write (the files being renamed into place)
// the set is kept, exit code 0, and the log and standard error say the output is kept. In a
// multiple conversion the analyses after the signal are not converted: exit 130, and the log
// counts them.
TEST_F(LumivaneCli, SignalDuringACsvConversionLeavesWhatTheExitCodeSays) {
    struct Case {
        const char* name;
        bool afterCommit;
        bool multiple;
        int code;
        std::size_t files;
        std::string logged;
    };
    const std::vector<Case> cases = {
        {"before the commit", false, false, 130, 0, "Lumivane Error: Reason: conversion interrupted"},
        {"during the renames", true, false, 0, 2,
         "Lumivane Message: WARNING: a signal to stop came after the output was complete; the output is "
         "kept"},
        {"during the renames of the first of two analyses", true, true, 130, 2,
         "Lumivane Error: ERROR: conversion interrupted; 1 of 2 analyses not converted"},
    };
    const std::filesystem::path second = Root() / "run2.d" / "analysis.kvf";
    std::filesystem::create_directories(second.parent_path());
    CreateFile(second);
    FakeCatalogue::Add(AnalysisFile(), analysis);
    FakeCatalogue::Add(second, analysis);
    const std::filesystem::path out = Root() / "out";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
        const bool afterCommit = c.afterCommit;
        const auto writer = [afterCommit](QORV::LMV::ConversionContext& context, const CExportJob& job) {
            if (!afterCommit) QORV::LMV::RequestInterruption(SIGINT);
            QORV::LMV::WriteCsv(context, job);
            // The renames of the set are done before the handler's flag is looked at again.
            if (afterCommit) QORV::LMV::RequestInterruption(SIGINT);
        };
        std::vector<std::string> args = {"convert", "-f", "csv", "-o", (out / "a").string()};
        if (c.multiple) args.push_back("--multiple");
        args.push_back(c.multiple ? Root().string() : AnalysisFolder().string());
        const Outcome run = RunProgram(args, std::string(), writer);
        EXPECT_EQ(run.code, c.code) << run.err;
        std::size_t files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(out)) {
            EXPECT_EQ(entry.path().extension(), ".csv") << entry.path();
            ++files;
        }
        EXPECT_EQ(files, c.files);
        const std::filesystem::path log = (c.multiple ? Root() : AnalysisFolder()) / "Lumivane.log";
        EXPECT_NE(ReadWholeFile(log).find(c.logged + "\r\n"), std::string::npos) << ReadWholeFile(log);
        EXPECT_EQ(run.err.find("conversion interrupted") != std::string::npos, c.code == 130) << run.err;
    }
    QORV::LMV::ClearInterruption();
}

TEST_F(LumivaneCli, FailedConversionNamesItsLog) {
    const Outcome run = Run({"convert", AnalysisFolder().string()});
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find((AnalysisFolder() / "Lumivane.log").string()), std::string::npos) << run.err;
    EXPECT_NE(ReadWholeFile(AnalysisFolder() / "Lumivane.log").find("Error ID:  1"), std::string::npos);
}

TEST_F(LumivaneCli, UsageErrorsExitWithTwo) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"convert"},
                                               {"convert", "-f", "pdf", "x"},
                                               {"convert", "--log-level", "3", "x"},
                                               {"convert", "--profile", "--line", "x"},
                                               {"convert", "-raw", "2", "x"},
                                               {"frobnicate"},
                                               {"/Regserver", "extra"}}) {
        const Outcome run = Run(args);
        EXPECT_EQ(run.code, 2) << args.back();
        EXPECT_FALSE(run.err.empty());
    }
}

TEST_F(LumivaneCli, ConvertHelpShowsOptionsDefaultsAndAnExample) {
    const Outcome run = Run({"convert", "--help"});
    EXPECT_EQ(run.code, 0);
    for (const char* text : {"--format", "mzXML", "--output", "--log-level", "2", "--multiple", "--profile",
                             "--line", "--raw", "Example:", "lumivane convert -f mzML"}) {
        EXPECT_NE(run.out.find(text), std::string::npos) << text;
    }
}

TEST_F(LumivaneCli, RegisterAndUnregisterTheServer) {
    EXPECT_EQ(Run({"/Regserver"}).code, 0);
    const std::string path = QORV::LMV::GetRegisteredServerPath();
    EXPECT_FALSE(path.empty());
    EXPECT_TRUE(std::filesystem::path(path).is_absolute());
    EXPECT_NE(ReadWholeFile(Root() / "registry" / "HKEY_CLASSES_ROOT.reg")
                  .find("[HKEY_CLASSES_ROOT\\QOrv.Zarpo.mzXML\\LocalServer32]"),
              std::string::npos);
    EXPECT_EQ(Run({"-unregister"}).code, 0);
    EXPECT_TRUE(QORV::LMV::GetRegisteredServerPath().empty());
    // Started without a switch it registers itself and shows the usage.
    const Outcome bare = Run({});
    EXPECT_EQ(bare.code, 0);
    EXPECT_NE(bare.out.find("Usage:"), std::string::npos);
    EXPECT_EQ(QORV::LMV::GetRegisteredServerPath(), path);
    EXPECT_EQ(Run({"/UNREGSERVER"}).code, 0);
    EXPECT_TRUE(QORV::LMV::GetRegisteredServerPath().empty());
}

TEST_F(LumivaneCli, AutomationServesOneCallPerLine) {
    FakeCatalogue::Add(AnalysisFile(), analysis);
    const std::string folder = AnalysisFolder().string();
    const Outcome run = Run({"-Embedding"},
                            "SetTargetFormat 2\n"
                            "SetTargetFormat 7\n"
                            "\n"
                            "ConvertAndLog '" +
                                folder +
                                "' \"\" 2\n"
                                "ConvertAndLog2 \"" +
                                folder +
                                "\" '' 0 true\n"
                                "SetExportMode false\n"
                                "SetTargetFormat two\n"
                                "Frobnicate 1\n"
                                "SetTargetFormat 'open\n"
                                "ConvertAndLog x\n");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out,
              "1\n0\n1\n1\n1\nerror: not a number or boolean: two\nerror: unknown method: Frobnicate\n"
              "error: unterminated single quote\nerror: ConvertAndLog takes 3 arguments, got 1\n");
    // The exporter keeps its format from one call to the next, past a refused code.
    EXPECT_EQ(formats, (std::vector<int32_t>{2, 2}));
    EXPECT_EQ(profiles, (std::vector<bool>{false, true}));
    EXPECT_EQ(precision64, (std::vector<bool>{false, false}));
}

// Each conversion of a serving process reads the 64-bit option afresh and keeps it for its
// whole export.
TEST_F(LumivaneCli, AutomationReadsThePrecisionOptionForEveryCall) {
    FakeCatalogue::Add(AnalysisFile(), analysis);
    QORV::GVL::GENERIC::CRegistryHelper::SetDWORDValue(1, QORV::LMV::GetOptionsKeyPath(),
                                                       "ExportPrecision64Bit", 1);
    const std::string call = "ConvertAndLog '" + AnalysisFolder().string() + "' '' 0\n";
    const Outcome run = Run({"/Automation"}, call + call);
    EXPECT_EQ(run.out, "1\n1\n");
    EXPECT_EQ(precision64, (std::vector<bool>{true, true}));
}

TEST(ShellWords, SplitsAsAShellDoes) {
    std::vector<std::string> words;
    std::string error;
    ASSERT_TRUE(QORV::LMV::SplitShellWords(R"(a 'b c' "d \"e\" \\" f\ g '' x'y'z)", words, error));
    EXPECT_EQ(words, (std::vector<std::string>{"a", "b c", "d \"e\" \\", "f g", "", "xyz"}));
    EXPECT_FALSE(QORV::LMV::SplitShellWords("a \"b", words, error));
    EXPECT_FALSE(QORV::LMV::SplitShellWords("a\\", words, error));
}

// Standard error names paths inside the input's folder by their path in it and that folder
// itself as the user typed it, whether the input is a folder or a file in it, typed relative or
// absolute, with or without a trailing slash; other paths stay whole.
TEST(TypedPaths, InputFolderReadsAsTypedAndPathsInsideByTheirPathInIt) {
    namespace fs = std::filesystem;
    TempFolder root;
    const fs::path st = root.Path() / "st";
    fs::create_directories(st / "0_A1");
    fs::create_directories(root.Path() / "st2");
    std::ofstream(st / "FID") << "x";
    const std::string abs = st.string();
    const std::string rel = fs::relative(st, fs::current_path()).string();
    const std::string above = root.Path().string();
    const struct {
        std::string input;
        std::string reason;
        std::string shown;
    } cases[] = {
        // The input folder itself.
        {rel, "cannot list " + abs + ": Too many open files", "cannot list " + rel + ": Too many open files"},
        {rel + "/", "could not read it (file: " + abs + ")", "could not read it (file: " + rel + ")"},
        {abs, "cannot list " + abs, "cannot list " + abs},
        // A file in it, and the folder of an input file.
        {abs + "/", abs + "/0_A1/ACQUS line 4: TD = -5", "0_A1/ACQUS line 4: TD = -5"},
        {rel + "/FID", "spectrum folder " + abs + " skipped: it has no PDATA/1/PROCS",
         "spectrum folder " + rel + " skipped: it has no PDATA/1/PROCS"},
        {abs + "/FID", abs + "/PDATA/1/PROCS: cannot be read; and " + abs,
         "PDATA/1/PROCS: cannot be read; and " + abs},
        // The folder above, a sibling whose name starts alike, a path that holds the folder's.
        {rel, "no analysis below " + above + " in " + abs + "2/x or " + abs + ".d",
         "no analysis below " + above + " in " + abs + "2/x or " + abs + ".d"},
        {rel, "/other" + abs + "/x", "/other" + abs + "/x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QORV::LMV::InsideInput(c.reason, c.input), c.shown) << c.input << ": " << c.reason;
}

}  // namespace
}  // namespace test
}  // namespace lumivane
