// `lumivane` as users and automation clients run it: the built executable on builder analyses,
// checked for what lands on standard output and standard error, the names of the outputs,
// what is left after a failure, and that the input is only ever read. The fault table's rows
// of the driver: inputs that are no analysis, the folder scan, outputs, paths and signals.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/klo_test_analyses.h"
#include "tests/app/kvf_conversion_support.h"
#include "tests/app/kvf_test_analyses.h"
#include "tests/app/user_run_support.h"
#include "tests/support/klo_analysis_builder.h"
#include "tests/support/sanitized_build.h"
#include "tests/support/voxen_analysis_builder.h"

namespace lumivane {
namespace test {
namespace {

// The spectra of the analyses signalled while they are written: enough that writing them outlasts
// the watcher's reaction to the temporary file on a loaded machine, so the signal comes while the
// output is still being written.
constexpr std::size_t kSpectraWhileSignalled = 30000;

/// Every regular file below `folder`, relative to it.
std::set<std::string> FilesBelow(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) names.insert(fs::relative(entry.path(), folder).string());
    }
    return names;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Standard output of the automation mode carries one line per call, whatever the conversions
// log: no Calibrator.ami beside the analysis, no ontology hive for mzML.
TEST_F(UserRun, AutomationGivesOneLinePerCall) {
    const fs::path sample = Root() / "run1.d";
    WriteSample(sample);
    const std::string calls =
        "SetTargetFormat 0\n"
        "ConvertAndLog '" +
        sample.string() +
        "' '' 2\n"
        "SetTargetFormat 2\n"
        "ConvertAndLog '" +
        sample.string() +
        "' '' 2\n"
        "SetTargetFormat 1\n";
    const ProgramRun run = Run({"/automation"}, calls, Scratch());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Lines(run.out), (std::vector<std::string>{"1", "1", "1", "0", "1"})) << run.out;
    EXPECT_TRUE(fs::exists(sample / "Sample.mzXML"));
    EXPECT_FALSE(fs::exists(sample / "Sample.mzML"));
}

// In automation mode the warnings of a conversion reach standard error too, once, as on the
// command line; standard output still carries one line per call.
TEST_F(UserRun, AutomationTellsWarningsOnStandardError) {
    const fs::path voxen = Root() / "voxen";
    fs::copy(LMV_VOXEN_SAMPLE_ANALYSIS, voxen, fs::copy_options::recursive);
    fs::remove(voxen / "0_A1" / "1" / "2SLin" / "PDATA" / "1" / "PROCS");
    const std::string calls =
        "SetTargetFormat 3\nConvertAndLog2 '" + voxen.string() + "' '' 2 1\nSetTargetFormat 0\n";
    const ProgramRun run = Run({"/Automation"}, calls, Scratch());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Lines(run.out), (std::vector<std::string>{"1", "1", "1"})) << run.out;
    const std::string prefix = "lumivane: " + voxen.string() + ": warning: ";
    EXPECT_EQ(run.err, prefix + "spectrum folder 0_A1/1/2SLin skipped: it has no PDATA/1/PROCS\n" + prefix +
                           "1 of 2 spectra written\n");
    EXPECT_TRUE(fs::exists(voxen / "Analysis.dx"));
}

// Output names: a relative -o is taken from the current folder, an existing folder (with or
// without a trailing separator) receives <sample>.<ext> or the CSV set, and an extension given
// in any case is kept.
TEST_F(UserRun, OutputNamesAreTheSameForEveryFormat) {
    WriteSample(Root() / "run1.d");
    struct Case {
        const char* format;
        const char* output;
        std::set<std::string> files;  ///< below the working folder "work"
    };
    const std::vector<Case> cases = {
        {"mzData", "run1.MZDATA", {"run1.MZDATA"}},
        {"mzXML", "out", {"out/Sample.mzXML"}},
        {"jcamp", "out/", {"out/Sample.dx"}},
        {"csv",
         "out",
         {"out/Sample_00000_60.00.csv", "out/Sample_00001_62.00.csv", "out/Sample_00002_70.00.csv",
          "out/Sample_00003_72.00.csv"}},
        {"csv",
         "sub/r",
         {"sub/r_00000_60.00.csv", "sub/r_00001_62.00.csv", "sub/r_00002_70.00.csv",
          "sub/r_00003_72.00.csv"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.output);
        const fs::path work = Root() / "work";
        fs::remove_all(work);
        fs::create_directories(work / "out");
        fs::create_directories(work / "sub");
        const ProgramRun run = Run({"convert", "-f", c.format, "-o", c.output, (Root() / "run1.d").string()},
                                   std::string(), work);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(FilesBelow(work), c.files);
    }
}

// Two analyses of the same sample converted into one folder keep both outputs; the second is
// named after its analysis folder.
TEST_F(UserRun, MultipleConversionWritesNoOutputTwice) {
    WriteSample(Root() / "in" / "a.d");
    WriteSample(Root() / "in" / "b.d");
    fs::create_directories(Root() / "out");
    const ProgramRun run =
        Run({"convert", "--multiple", "-o", (Root() / "out").string(), (Root() / "in").string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(FilesBelow(Root() / "out"), (std::set<std::string>{"Sample.mzXML", "b.mzXML"}));
}

// A failure says why on standard error, with the error number of the log line; without a log
// (level 0, or a folder that cannot hold one) no log is named.
TEST_F(UserRun, FailureGivesItsReasonOnStandardError) {
    fs::create_directories(Root() / "empty.d");
    fs::create_directories(Root() / "nothing");
    const std::string empty = (Root() / "empty.d").string();
    const std::string missing = (Root() / "gone" / "run9.d").string();
    struct Case {
        std::vector<std::string> args;
        std::string reason;  ///< expected on standard error
        bool errorNumber;    ///< "(error N)" follows the reason
        bool namesLog;
    };
    const std::vector<Case> cases = {
        {{"convert", empty}, "lumivane: " + empty + ": ", true, true},
        {{"convert", "--log-level", "0", empty}, "lumivane: " + empty + ": ", true, false},
        {{"convert", missing}, "lumivane: " + missing + ": ", true, false},
        {{"convert", "--multiple", (Root() / "nothing").string()},
         "no analysis found below " + (Root() / "nothing").string(),
         true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const ProgramRun run = Run(c.args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("(error ") != std::string::npos, c.errorNumber) << run.err;
        EXPECT_EQ(run.err.find("Lumivane.log") != std::string::npos, c.namesLog) << run.err;
    }
    EXPECT_NE(Run({"convert", missing}).err.find("no conversion log was written"), std::string::npos);
    // The log holds the fixed line and, after it, the reason.
    const std::vector<std::string> log = ReadLines(Root() / "empty.d" / "Lumivane.log");
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.back().rfind("Lumivane Error: Reason: ", 0), 0u) << log.back();
    EXPECT_NE(log[log.size() - 2].find("Error ID:  "), std::string::npos) << log[log.size() - 2];
}

// A damaged analysis names the file, the record and its offset, on standard error and in the log.
TEST_F(UserRun, DamagedAnalysisNamesTheRecordAndItsOffset) {
    KvfAnalysisImage image = BuildKvfAnalysis(BundledSampleAnalysis());
    image.analysis.resize(image.spectrumTable + 40);
    const fs::path folder = Root() / "cut.d";
    fs::create_directories(folder);
    WriteKvfAnalysis(image, folder);

    const ProgramRun run = Run({"convert", folder.string()});
    EXPECT_EQ(run.exitCode, 1);
    const std::string where =
        "analysis.kvf: cut short at " + hex(image.spectrumTable + 40) + ", inside its spectrum table at 0x";
    EXPECT_NE(run.err.find(where), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("(error 100)"), std::string::npos) << run.err;
    const std::vector<std::string> log = ReadLines(folder / "Lumivane.log");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().rfind("Lumivane Error: Reason: ", 0), 0u) << log.back();
    EXPECT_NE(log.back().find(where), std::string::npos) << log.back();
}

// Each damage a user may meet gives a reason to act on: the file, the record or spectrum folder,
// the offset or line where there is one, or the option to use instead; exit 1 and nothing but the
// log written. Files inside the input are named by their path inside it.
TEST_F(UserRun, DamagedKloAndVoxenAnalysesSayWhatAndWhere) {
    const fs::path klo = fs::path(LMV_KLO_SAMPLE_ANALYSIS) / "analysis.klo";
    const auto kloCopy = [&](const std::string& name, const std::function<void(std::string&)>& damage) {
        std::string bytes = ReadBytes(klo);
        damage(bytes);
        fs::create_directories(Root() / name);
        std::ofstream(Root() / name / "analysis.klo", std::ios::binary) << bytes;
        return Root() / name;
    };
    const auto cut = [](std::size_t size) { return [size](std::string& bytes) { bytes.resize(size); }; };
    const auto overwrite = [](std::size_t offset) {
        return [offset](std::string& bytes) { bytes.replace(offset, 8, 8, '\xFF'); };
    };
    const auto voxenCopy = [&](const std::string& name, bool badLine) {
        fs::copy(LMV_VOXEN_SAMPLE_ANALYSIS, Root() / name, fs::copy_options::recursive);
        // A point count that is no number costs its spectrum: in both folders, nothing is left.
        if (badLine) {
            for (const auto& [spectrum, count] :
                 {std::pair<const char*, const char*>{"1SRef", "##$TD= 16"},
                  std::pair<const char*, const char*>{"2SLin", "##$TD= 12"}}) {
                const fs::path acqus = Root() / name / "0_A1" / "1" / spectrum / "ACQUS";
                std::string text = ReadBytes(acqus);
                text.replace(text.find(count), 9, "##$TD= abc");
                std::ofstream(acqus, std::ios::binary) << text;
            }
        }
        return Root() / name;
    };
    const std::string notFound =
        "analysis.klo: analysis record (block type 0x106): not found; the container is damaged: cut short: ";
    struct Case {
        const char* name;
        fs::path input;
        const char* mode;
        std::vector<std::string> words;  ///< each on standard error, after "lumivane: <input>: "
    };
    const std::vector<Case> cases = {
        {"cut to 300 bytes",
         kloCopy("cut300.d", cut(300)),
         "--line",
         {"analysis.klo: variable table (block type 0x13B, keys 101, 202, 0, 1010, 0): not found; the "
          "container is damaged: cut short: the file ends at 0x12c in session 1 at 0x12 (error 144)"}},
        {"cut to 40 bytes",
         kloCopy("cut40.d", cut(40)),
         "--line",
         {notFound + "the file ends at 0x28 in session 1 at 0x12 (error 6)"}},
        {"length overwritten at 512",
         kloCopy("at512.d", overwrite(512)),
         "--line",
         {"analysis.klo: variable table (block type 0x13B, keys 101, 202, 0, 1010, 7) at 0x202: reading "
          "incomplete: 0xffff0000 bytes needed, 0xd3 left (error 100)"}},
        {"container header damaged",
         kloCopy("header.d", [](std::string& bytes) { bytes[0] = 'X'; }),
         "--line",
         {"analysis.klo: not a Tarnex container (error 133)"}},
        {"missing input", Root() / "missing.d", "--line", {"no such file or folder: missing.d (error 120)"}},
        {"line spectra of a Voxen analysis",
         voxenCopy("voxen.d", false),
         "--line",
         {"No line spectra found. Try to export profile spectra instead, use \"-raw 1\". (error 8)"}},
        {"a bad line in a Voxen acqus",
         voxenCopy("badline.d", true),
         "--profile",
         {"0_A1/1/1SRef/ACQUS line 4: no point count: TD = abc is not a number",
          "the profile data of all 2 spectra are lost"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::set<std::string> before =
            fs::exists(c.input) ? FilesBelow(c.input) : std::set<std::string>{};
        const ProgramRun run = Run({"convert", c.mode, c.input.string()});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        const std::string start = "lumivane: " + c.input.string() + ": ";
        ASSERT_EQ(run.err.rfind(start, 0), 0u) << run.err;
        for (const std::string& word : c.words) EXPECT_NE(run.err.find(word), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("Error ID"), std::string::npos) << run.err;
        if (!fs::exists(c.input)) continue;
        std::set<std::string> after = FilesBelow(c.input);
        EXPECT_EQ(after.erase("Lumivane.log"), 1u);
        EXPECT_EQ(after, before);
    }
}

// Texts of the acquisition computer's code page keep their characters in the output and in its
// name.
TEST_F(UserRun, Windows1252TextsKeepTheirCharacters) {
    KvfAnalysisDescription description = BundledSampleAnalysis();
    description.sampleName =
        "Pr\xF8"
        "be \xB5L";
    description.sampleComment = "3 \x80 per \xB5L";
    description.operatorName = "No\xEBl Dub\xF8is";
    WriteSample(Root() / "run1.d", description);
    const ProgramRun run = Run({"convert", "-f", "mzData", (Root() / "run1.d").string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const fs::path output = Root() / "run1.d" /
                            "Pr\xC3\xB8"
                            "be \xC2\xB5L.mzData";
    ASSERT_TRUE(fs::exists(output)) << ::testing::PrintToString(FilesBelow(Root() / "run1.d"));
    const std::string text = ReadBytes(output);
    for (const char* expected : {"Pr&#248;be &#181;L", "3 &#8364; per &#181;L", "No&#235;l", "Dub&#248;is"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    }
    EXPECT_EQ(text.find("&#65533;"), std::string::npos);
}

// A conversion opens no input file for writing: analysis.kvf is watched for a close after
// writing and for a change.
TEST_F(UserRun, InputIsOnlyRead) {
    WriteSample(Root() / "run1.d");
    const int watcher = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watcher, 0);
    const fs::path input = Root() / "run1.d" / "analysis.kvf";
    ASSERT_GE(::inotify_add_watch(watcher, input.c_str(), IN_CLOSE_WRITE | IN_MODIFY | IN_OPEN), 0);
    for (const char* format : {"mzXML", "csv"}) {
        const ProgramRun run = Run({"convert", "-f", format, (Root() / "run1.d").string()});
        EXPECT_EQ(run.exitCode, 0) << run.err;
    }
    alignas(inotify_event) char buffer[4096];
    int opens = 0;
    for (;;) {
        const ssize_t got = ::read(watcher, buffer, sizeof buffer);
        if (got <= 0) break;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            EXPECT_EQ(event->mask & (IN_CLOSE_WRITE | IN_MODIFY), 0u) << std::hex << event->mask;
            if (event->mask & IN_OPEN) ++opens;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watcher);
    EXPECT_GT(opens, 0) << "the watch saw the conversions read the input";
}

// The bundled sample holds profile spectra after its first: both exports work on it.
TEST_F(UserRun, BundledSampleExportsProfileAndLineSpectra) {
    for (const char* mode : {"--profile", "--line"}) {
        SCOPED_TRACE(mode);
        const fs::path copy = Root() / (std::string("sample") + mode + ".d");
        fs::create_directories(copy);
        fs::copy_file(fs::path(LMV_SAMPLE_ANALYSIS) / "analysis.kvf", copy / "analysis.kvf");
        const ProgramRun run = Run({"convert", mode, "-f", "mzXML", copy.string()});
        EXPECT_EQ(run.exitCode, 0) << run.err << ReadBytes(copy / "Lumivane.log");
        EXPECT_TRUE(fs::exists(copy / "Sample.mzXML"));
    }
}

// A folder name holding a backslash converts, output and log landing in it.
TEST_F(UserRun, FolderWithABackslashConverts) {
    const fs::path folder = Root() / "a\\b" / "run\\1.d";
    WriteSample(folder);
    const ProgramRun run = Run({"convert", "-f", "jcamp", folder.string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(FilesBelow(folder), (std::set<std::string>{"analysis.kvf", "Lumivane.log", "Sample.dx"}));
    const ProgramRun failed = Run({"convert", "-f", "jcamp", (Root() / "a\\b").string()});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_NE(failed.err.find("lumivane: " + (Root() / "a\\b").string() + ": "), std::string::npos)
        << failed.err;
}

// The small things: the version, switches in any case, a switch given an argument.
TEST_F(UserRun, VersionAndSwitches) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string out;
        std::string err;  ///< part of standard error
    };
    const std::vector<Case> cases = {
        {{"--version"}, 0, "Lumivane 4.0.0.8\n", ""},
        {{"convert", "--version"}, 0, "Lumivane 4.0.0.8\n", ""},
        {{"/AUTOMATION"}, 0, "", ""},
        {{"/Automation", "extra"}, 2, "", "/Automation takes no argument, got extra"},
        {{"convert", "--LOG-LEVEL", "9", "x"}, 2, "", "log-level"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        const ProgramRun run = Run(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_EQ(run.out, c.out);
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
    // Without arguments: registered, and the usage shown.
    const ProgramRun bare = Run({});
    EXPECT_EQ(bare.exitCode, 0) << bare.err;
    EXPECT_NE(bare.out.find("Usage: lumivane convert"), std::string::npos) << bare.out;
}

class DriverUserFaultFamily : public UserFaults,
                              public ::testing::WithParamInterface<FaultFamily<DriverUserFaultFamily>> {
public:
    // Inputs that are no analysis, --multiple without analyses, and how the input is named.
    std::vector<FaultCase> NoAnalysisCases() {
        const fs::path text = Root() / "text";
        fs::create_directories(text);
        std::ofstream(text / "notes.txt") << "not an analysis\n";
        const fs::path empty = Root() / "empty";
        fs::create_directories(empty);
        // A Voxen tree whose spectrum folders lost their FID.
        const fs::path noFid = Root() / "nofid";
        fs::copy(LMV_VOXEN_SAMPLE_ANALYSIS, noFid, fs::copy_options::recursive);
        for (const char* spectrum : {"1SRef", "2SLin"}) fs::remove(noFid / "0_A1" / "1" / spectrum / "FID");
        // Two analyses below the folder given, a KVF and a KLO one.
        const fs::path runs = Root() / "runs";
        WriteSample(runs / "a.d");
        fs::create_directories(runs / "b.d");
        fs::copy_file(fs::path(LMV_KLO_SAMPLE_ANALYSIS) / "analysis.klo", runs / "b.d" / "analysis.klo");
        // A file of a format known by its extension but without a reader, one analysis below.
        const fs::path one = Root() / "one";
        WriteSample(one / "sub");
        std::ofstream(one / "peaks.csv") << "1,2\n";
        // A tree without analyses, converted with --multiple.
        const fs::path none = Root() / "none";
        fs::create_directories(none / "sub");
        std::ofstream(none / "sub" / "notes.txt") << "not an analysis\n";
        // Analyses that convert with a warning: a KVF analysis whose index side file lost the
        // line entry of spectrum 3, and a Voxen analysis whose second spectrum folder lacks PROCS.
        const fs::path kvfWarned = Root() / "kvfwarned.d";
        KvfAnalysisDescription cut = SmallAnalysis();
        cut.withIndex = true;
        cut.withSpectrumTable = false;  // the index alone lists the spectra
        cut.indexFileEnd = false;
        cut.indexCutBytes = 3;
        WriteSample(kvfWarned, cut);
        const fs::path voxenWarned = Root() / "voxenwarned";
        fs::copy(LMV_VOXEN_SAMPLE_ANALYSIS, voxenWarned, fs::copy_options::recursive);
        fs::remove(voxenWarned / "0_A1" / "1" / "2SLin" / "PDATA" / "1" / "PROCS");
        // A Voxen analysis that holds what an earlier CSV conversion wrote beside its spectra.
        const fs::path voxenCsv = Root() / "voxencsv";
        fs::copy(LMV_VOXEN_SAMPLE_ANALYSIS, voxenCsv, fs::copy_options::recursive);
        std::ofstream(voxenCsv / "Analysis_00000.csv") << "1,2\n";

        const auto logged = [](const std::string& reason, int code) {
            return "Lumivane Error: An error has occured while accessing input data. Error ID:  " +
                   std::to_string(code) + "\r\nLumivane Error: Reason: " + reason + "\r\n";
        };
        const std::string lookedFor = " (no analysis.kvf, analysis.klo or Voxen fid)";
        const std::string notes = (text / "notes.txt").string();
        // Standard error names a file inside the input's folder by its name, as every failure does.
        const std::string notAnAnalysis = " (not analysis.kvf, analysis.klo or a Voxen fid)";
        const std::string inText = "no analysis found in notes.txt" + notAnAnalysis;
        const std::string inTextLogged = "no analysis found in " + notes + notAnAnalysis;
        const std::string inEmpty = "no analysis found in " + empty.string() + lookedFor;
        const std::string inNoFid = "no analysis found in " + noFid.string() + lookedFor;
        const std::string inRuns = "no analysis found in " + runs.string() + lookedFor +
                                   "; 2 analyses lie below it: add --multiple to convert them";
        const std::string inOne = "no analysis found in " + one.string() + lookedFor +
                                  "; 1 analysis lies below it: add --multiple to convert it";
        const std::string belowNone = "no analysis found below " + none.string() + lookedFor;
        const std::string kvfWarning = "spectrum 3 announces line data but has none; it is left out";
        const std::string voxenWarning = "spectrum folder 0_A1/1/2SLin skipped: it has no PDATA/1/PROCS";
        std::vector<FaultCase> cases = {
            {"a text file", {}, text, notes, 1, {failure(notes, inText, 48)}, {logged(inTextLogged, 48)}, {}},
            {"an empty folder", {}, empty, {}, 1, {failure(empty, inEmpty, 48)}, {logged(inEmpty, 48)}, {}},
            {"a Voxen tree without fid",
             {},
             noFid,
             {},
             1,
             {failure(noFid, inNoFid, 48)},
             {logged(inNoFid, 48)},
             {}},
            {"two analyses below, without --multiple",
             {},
             runs,
             {},
             1,
             {failure(runs, inRuns, 48)},
             {logged(inRuns, 48)},
             {}},
            {"a csv file and one analysis below",
             {},
             one,
             {},
             1,
             {failure(one, inOne, 51)},
             {logged(inOne, 51)},
             {}},
            {"--multiple over a tree without analyses",
             {"--multiple"},
             none,
             {},
             1,
             {failure(none, belowNone, 48)},
             {logged(belowNone, 48)},
             {}},
            // Warnings name the input as failures do: as given, files inside it by their path in it.
            {"a KVF warning",
             {"-f", "mzData", "-o", (kvfWarned / "w.mzData").string()},
             kvfWarned,
             {},
             0,
             {"lumivane: " + kvfWarned.string() + ": warning: " + kvfWarning + "\n"},
             {"Lumivane Message: WARNING: " + kvfWarning + "\r\n"},
             {"w.mzData"}},
            {"a Voxen warning",
             {"--profile", "-f", "mzData", "-o", (voxenWarned / "w.mzData").string()},
             voxenWarned,
             {},
             0,
             {"lumivane: " + voxenWarned.string() + ": warning: " + voxenWarning + "\n"},
             {"Lumivane Message: WARNING: spectrum folder " +
              (voxenWarned / "0_A1" / "1" / "2SLin").string() + " skipped: it has no PDATA/1/PROCS\r\n"},
             {"w.mzData"}},
            {"a Voxen analysis beside an earlier conversion's CSV files",
             {"--profile", "-f", "mzXML"},
             voxenCsv,
             {},
             0,
             {},
             {},
             {"Analysis.mzXML"}},
        };
        return cases;
    }

    // Folders the scan cannot list, and deep trees under a low descriptor limit.
    std::vector<FaultCase> FolderScanCases() {
        std::vector<FaultCase> rows;
        // A tree deeper than the descriptors the process may open: the scan gives back the
        // folders it holds and opens each by its path.
        std::vector<VoxenAnalysisSpectrum> spectra = BundledVoxenSample();
        std::string levels;
        for (int level = 1; level <= 37; ++level) levels += "d" + std::to_string(level) + "/";
        for (VoxenAnalysisSpectrum& spectrum : spectra)
            spectrum.relativePath = levels + spectrum.relativePath;
        const fs::path deep = Root() / "deep40";
        WriteVoxenAnalysis(deep, spectra);
        {
            FaultCase row;
            row.name = "a Voxen tree 40 folders deep under a limit of 24 descriptors";
            row.options = {"--profile"};
            row.folder = deep;
            row.exitCode = 0;
            row.written = {"Analysis.mzXML"};
            row.descriptorLimit = 24;
            rows.push_back(row);
        }
        // So few descriptors that not even a folder opened by its path can be listed: one for
        // the log, the lowest a child of this process finds free (descriptors without
        // FD_CLOEXEC pass to it), and none beyond. Not under the sanitizers, whose runtime needs
        // free descriptors of its own.
        if (!kSanitizedBuild) {
            int firstFreeOfAChild = 3;
            for (int flags = ::fcntl(firstFreeOfAChild, F_GETFD); flags >= 0 && (flags & FD_CLOEXEC) == 0;
                 flags = ::fcntl(firstFreeOfAChild, F_GETFD))
                ++firstFreeOfAChild;
            const fs::path starved = Root() / "starved";
            WriteVoxenAnalysis(starved, BundledVoxenSample());
            FaultCase row;
            row.name = "no descriptor left to list a folder";
            row.folder = starved;
            row.err = {"lumivane: " + starved.string() + ": cannot list " + starved.string() +
                       ": Too many open files (error 97)"};
            row.log = {"Error ID:  97", "Reason: cannot list " + starved.string() + ": Too many open files"};
            row.descriptorLimit = static_cast<rlim_t>(firstFreeOfAChild) + 1;
            rows.push_back(row);
        }
        // A spectrum folder its owner may not list; root may list it whatever its permissions.
        if (::geteuid() != 0) {
            const fs::path locked = Root() / "locked";
            WriteVoxenAnalysis(locked, BundledVoxenSample());
            FaultCase row;
            row.name = "a spectrum folder without permissions";
            row.folder = locked;
            row.unreadable = "0_A1/1/1SRef";
            row.err = {"lumivane: " + locked.string() +
                       ": cannot list 0_A1/1/1SRef: Permission denied (error 97)"};
            row.log = {"Error ID:  97", "0_A1/1/1SRef: Permission denied"};
            rows.push_back(row);
        }
        return rows;
    }

    // What the drivers make of an input: a name ending in ".xml" decides nothing, a folder the
    // search of a multiple conversion cannot list fails alone, and a Voxen tree converted beside
    // other analyses says what it leaves out.
    std::vector<FaultCase> DriverCases() {
        std::vector<FaultCase> rows;
        const fs::path namedXml = Root() / "run.xml";
        WriteSample(namedXml);
        const fs::path xmlText = Root() / "xmltext";
        fs::create_directories(xmlText);
        const fs::path results = xmlText / "results.xml";
        std::ofstream(results) << "<results/>\n";
        const std::string notAnalysis =
            "no analysis found in results.xml (not analysis.kvf, analysis.klo or a Voxen fid)";
        rows.push_back(
            {"a folder named run.xml holding an analysis", {}, namedXml, {}, 0, {}, {}, {"Sample.mzXML"}});
        rows.push_back({"a text file named results.xml",
                        {},
                        xmlText,
                        results,
                        1,
                        {"lumivane: " + results.string() + ": " + notAnalysis + " (error 48)\n"},
                        {"Error ID:  48\r\nLumivane Error: Reason: no analysis found in " + results.string() +
                         " (not analysis.kvf, analysis.klo or a Voxen fid)\r\n"},
                        {}});
        // The bundled Voxen tree with a KVF and a KLO analysis below it, converted without --multiple.
        const fs::path mixed = Root() / "mixed";
        fs::copy(LMV_VOXEN_SAMPLE_ANALYSIS, mixed, fs::copy_options::recursive);
        WriteSample(mixed / "k.d");
        fs::create_directories(mixed / "l.d");
        fs::copy_file(fs::path(LMV_KLO_SAMPLE_ANALYSIS) / "analysis.klo", mixed / "l.d" / "analysis.klo");
        const std::string leftOut =
            "only the Voxen spectra below it are converted, 2 other analyses are left out: add --multiple to "
            "convert them";
        rows.push_back({"a Voxen tree beside a KVF and a KLO analysis, without --multiple",
                        {"--profile"},
                        mixed,
                        {},
                        0,
                        {"lumivane: " + mixed.string() + ": warning: " + leftOut + "\n"},
                        {"Lumivane Message: WARNING: " + leftOut + "\r\n"},
                        {"Analysis.mzXML"}});
        // A folder its owner may not list beside a KVF and a KLO analysis; root may list it.
        if (::geteuid() != 0) {
            const fs::path multi = Root() / "multi";
            WriteSample(multi / "a.d");
            fs::create_directories(multi / "b.d");
            fs::copy_file(fs::path(LMV_KLO_SAMPLE_ANALYSIS) / "analysis.klo", multi / "b.d" / "analysis.klo");
            fs::create_directories(multi / "zz_private");
            FaultCase row;
            row.name = "--multiple over a folder holding one it cannot list";
            row.options = {"--multiple"};
            row.folder = multi;
            row.unreadable = "zz_private";
            row.err = {"zz_private: Permission denied (error 97)\n"};
            row.log = {"Error ID:  97", "zz_private: Permission denied\r\n"};
            row.written = {"a.d/Sample.mzXML", "b.d/Sample.mzXML"};
            rows.push_back(row);
        }
        return rows;
    }

    // Inputs typed relative, absolute, as a folder or a file in it: the input itself in a
    // message reads as typed, paths inside it by their path in it. And Voxen parameter files
    // that are there but cannot be read: handled as absent ones, with the reason told.
    std::vector<FaultCase> TypedPathAndVoxenCases() {
        std::vector<FaultCase> rows;
        const fs::path typedFrom = Root() / "typed";
        fs::create_directories(typedFrom);
        // The input folder itself cannot be listed: no descriptor left (not under the
        // sanitizers, whose runtime needs descriptors of its own).
        if (!kSanitizedBuild) {
            int firstFreeOfAChild = 3;
            for (int flags = ::fcntl(firstFreeOfAChild, F_GETFD); flags >= 0 && (flags & FD_CLOEXEC) == 0;
                 flags = ::fcntl(firstFreeOfAChild, F_GETFD))
                ++firstFreeOfAChild;
            WriteVoxenAnalysis(typedFrom / "st", BundledVoxenSample());
            FaultCase row;
            row.name = "the input folder typed relative cannot be listed";
            row.folder = typedFrom / "st";
            row.input = "st/";
            row.workingFolder = typedFrom;
            row.err = {"lumivane: st/: cannot list st: Too many open files (error 97)\n"};
            row.log = {"Reason: cannot list " + (typedFrom / "st").string() + ": Too many open files"};
            row.descriptorLimit = static_cast<rlim_t>(firstFreeOfAChild) + 1;
            rows.push_back(row);
        }
        // A damaged calib.bin: its failure names the analysis folder, typed as a folder and as
        // the analysis file in it.
        const fs::path calib = typedFrom / "k.d";
        WriteSample(calib);
        std::ofstream(calib / "calib.bin", std::ios::binary) << std::string(37, '\x5a');
        for (const auto& [typed, shown] : {std::pair<std::string, std::string>{"k.d/analysis.kvf", "k.d"},
                                           {calib.string() + "/", calib.string()}}) {
            FaultCase row;
            row.name = "a damaged calib.bin, typed " + typed;
            row.folder = calib;
            row.input = typed;
            row.workingFolder = typedFrom;
            row.err = {"lumivane: " + typed + ": could not read existing calibration information file: ",
                       "(file: calib.bin) (error 98)\n", "lumivane: see " + shown + "/Lumivane.log\n"};
            // Standard error tells the stream's words, not where in the program it gave up.
            row.notInErr = {" in line ", " of file ", " in function ", "Exception"};
            row.log = {"(file: " + (calib / "calib.bin").string() + ")"};
            rows.push_back(row);
        }
        // --multiple over a tree whose Voxen spectrum folder lacks PROCS: each FID is an analysis
        // of its own, and the folder skipped is that of the input.
        const fs::path multi = typedFrom / "multi";
        fs::create_directories(multi);
        fs::copy(LMV_VOXEN_SAMPLE_ANALYSIS, multi / "vox", fs::copy_options::recursive);
        fs::remove(multi / "vox" / "0_A1" / "1" / "2SLin" / "PDATA" / "1" / "PROCS");
        {
            FaultCase row;
            row.name = "--multiple over a Voxen tree with a skipped folder";
            row.options = {"--multiple", "--profile", "-o", (multi / "out").string() + "/"};
            fs::create_directories(multi / "out");
            row.folder = multi;
            row.input = "multi";
            row.workingFolder = typedFrom;
            row.err = {
                "lumivane: multi/vox/0_A1/1/2SLin/FID: warning: spectrum folder multi/vox/0_A1/1/2SLin "
                "skipped: it has no PDATA/1/PROCS\n"};
            row.written = {"out/Analysis.mzXML"};
            rows.push_back(row);
        }
        // Voxen parameter files that are there but cannot be read skip their folder as absent
        // ones do, and the conversion goes on: a PROCS that is a folder (for root as for anyone),
        // and one without permissions (root reads it whatever they are).
        const auto voxenWith = [&](const std::string& name,
                                   const std::function<void(const fs::path&)>& change) {
            const fs::path folder = Root() / name;
            fs::copy(LMV_VOXEN_SAMPLE_ANALYSIS, folder, fs::copy_options::recursive);
            change(folder / "0_A1" / "1" / "2SLin");
            return folder;
        };
        const auto skippedRow = [&](const std::string& name, const fs::path& folder, const std::string& why) {
            FaultCase row;
            row.name = name;
            row.options = {"--profile", "-f", "mzData", "-o", (folder / "w.mzData").string()};
            row.folder = folder;
            row.exitCode = 0;
            const std::string skipped =
                "spectrum folder 0_A1/1/2SLin skipped: its PDATA/1/PROCS cannot be read: " + why;
            row.err = {"lumivane: " + folder.string() + ": warning: " + skipped + "\n",
                       "lumivane: " + folder.string() + ": warning: 1 of 2 spectra written\n"};
            row.log = {"Lumivane Message: WARNING: spectrum folder " +
                       (folder / "0_A1" / "1" / "2SLin").string() +
                       " skipped: its PDATA/1/PROCS cannot be read: " + why + "\r\n"};
            row.written = {"w.mzData"};
            return row;
        };
        rows.push_back(skippedRow("a Voxen PROCS that is a folder",
                                  voxenWith("procs-folder",
                                            [](const fs::path& spectrum) {
                                                const fs::path procs = spectrum / "PDATA" / "1" / "PROCS";
                                                fs::remove(procs);
                                                fs::create_directories(procs);
                                            }),
                                  "not a regular file"));
        if (::geteuid() != 0) {
            FaultCase row =
                skippedRow("a Voxen PROCS without permissions",
                           voxenWith("procs-locked", [](const fs::path&) {}), "Permission denied");
            row.unreadable = "0_A1/1/2SLin/PDATA/1/PROCS";
            rows.push_back(row);
        }
        return rows;
    }

    // Failures whose reason is the system's (a read-only or missing output folder, a full disk,
    // files without read permission, no ontology), each on standard error with the output as
    // typed and in the log's reason line; and settings that cannot be stored, which are no
    // failure at all.
    std::vector<FaultCase> HiddenReasonCases() {
        std::vector<FaultCase> rows;
        const auto logged = [](int code, const std::string& reason) {
            return std::vector<std::string>{"Error ID:  " + std::to_string(code) + "\r\n",
                                            "Lumivane Error: Reason: " + reason + "\r\n"};
        };
        {
            // "-o nodir/": the folder the user named is missing.
            const fs::path folder = Root() / "nodir.d";
            WriteSample(folder);
            FaultCase row;
            row.name = "an output folder that does not exist";
            row.options = {"-o", "nodir/"};
            row.folder = folder;
            row.workingFolder = folder;
            row.err = {failure(folder, "could not open output file nodir/.mzXML: no such folder", 2)};
            row.log = logged(2, "could not open output file " + (folder / "nodir" / ".mzXML").string() +
                                    ": no such folder");
            rows.push_back(row);
        }
        {
            // A full disk, as the file-size limit stands in for one: the output's write fails with
            // what the system says, the log beside the analysis has room for every line.
            const fs::path folder = Root() / "full.d";
            WriteSample(folder);
            FaultCase row;
            row.name = "an output that does not fit";
            row.folder = folder;
            row.fileSizeLimit = 2048;
            row.err = {failure(folder, "could not write output file Sample.mzXML: File too large", 9),
                       "lumivane: see " + (folder / "Lumivane.log").string() + "\n"};
            row.log = logged(
                9, "could not write output file " + (folder / "Sample.mzXML").string() + ": File too large");
            rows.push_back(row);
        }
        {
            // The log lies on the same full disk: standard error carries the reason and says that
            // the log is incomplete, instead of pointing at it.
            const fs::path folder = Root() / "fulllog.d";
            WriteSample(folder);
            FaultCase row;
            row.name = "an output and a log that do not fit";
            row.folder = folder;
            row.fileSizeLimit = 768;
            row.err = {failure(folder, "could not write output file Sample.mzXML: File too large", 9),
                       "lumivane: the conversion log is incomplete: cannot write " +
                           (folder / "Lumivane.log").string() + ": File too large\n"};
            row.notInErr = {"lumivane: see "};
            rows.push_back(row);
        }
        {
            const fs::path folder = Root() / "noontology.d";
            WriteSample(folder);
            FaultCase row;
            row.name = "no ontology in the registry";
            row.options = {"-f", "mzML"};
            row.folder = folder;
            row.err = {failure(folder, "ontology file not found: psi-ms.obo", 10)};
            row.log = logged(10, "ontology file not found: psi-ms.obo");
            rows.push_back(row);
        }
        // Settings that cannot be stored (the writers' lock file is a folder, which stops root
        // too): the conversions succeed with one warning in the run, and none when every
        // setting is stored already.
        const std::string settingsWarning =
            "warning: the default settings could not be stored; they are used all the same: cannot create "
            "key "
            "SOFTWARE\\Keltra Quorvine\\Lumivane: cannot open the lock file ";
        {
            const fs::path folder = Root() / "unstored";
            WriteSample(folder / "a.d");
            WriteSample(folder / "b.d");
            fs::create_directories(folder / "registry" / "HKEY_CURRENT_USER.reg.lock");
            FaultCase row;
            row.name = "settings that cannot be stored";
            row.options = {"--multiple"};
            row.folder = folder;
            row.exitCode = 0;
            row.environment = {{"LUMIVANE_REGISTRY", (folder / "registry").string()}};
            row.err = {"lumivane: " + (folder / "a.d" / "analysis.kvf").string() + ": " + settingsWarning};
            row.notInErr = {"[ERROR]", "b.d/analysis.kvf: warning"};
            row.log = {"Lumivane Message: WARNING: the default settings could not be stored"};
            row.written = {"a.d/Sample.mzXML", "b.d/Sample.mzXML"};
            rows.push_back(row);
        }
        {
            const fs::path folder = Root() / "stored.d";
            WriteSample(folder);
            fs::create_directories(folder / "registry" / "HKEY_CURRENT_USER.reg.lock");
            std::ofstream(folder / "registry" / "HKEY_CURRENT_USER.reg", std::ios::binary)
                << "Windows Registry Editor Version 5.00\r\n\r\n"
                   "[HKEY_CURRENT_USER\\SOFTWARE\\Keltra Quorvine\\Lumivane]\r\n"
                   "\"UseEnhancedMSMS\"=dword:00000001\r\n\"UseRecalibratedSpectra\"=dword:00000001\r\n"
                   "\"UseRecalibratedPrecursor\"=dword:00000001\r\n\"ExportPrecision64Bit\"=dword:"
                   "00000000\r\n";
            FaultCase row;
            row.name = "settings stored already, in a store that cannot be written";
            row.folder = folder;
            row.exitCode = 0;
            row.environment = {{"LUMIVANE_REGISTRY", (folder / "registry").string()}};
            row.notInErr = {"[ERROR]", "warning"};
            row.written = {"Sample.mzXML"};
            rows.push_back(row);
        }
        // Root reads and writes whatever the permissions say, and could create /nonexistent.
        if (::geteuid() == 0) return rows;
        {
            const fs::path folder = Root() / "rodir.d";
            WriteSample(folder);
            fs::create_directories(folder / "rodir");
            FaultCase row;
            row.name = "a read-only output folder";
            row.options = {"-o", "rodir"};
            row.folder = folder;
            row.workingFolder = folder;
            row.unreadable = "rodir";
            row.err = {
                failure(folder, "could not open output file rodir/Sample.mzXML: Permission denied", 2)};
            row.log = logged(2, "could not open output file " + (folder / "rodir" / "Sample.mzXML").string() +
                                    ": Permission denied");
            rows.push_back(row);
        }
        {
            const fs::path folder = Root() / "kvfperm.d";
            WriteSample(folder);
            FaultCase row;
            row.name = "analysis.kvf without read permission";
            row.folder = folder;
            row.unreadable = "analysis.kvf";
            row.err = {
                failure(folder, "opening KVF analysis error (file: analysis.kvf): Permission denied", 129)};
            row.log = logged(129, "opening KVF analysis error (file: " + (folder / "analysis.kvf").string() +
                                      "): Permission denied");
            rows.push_back(row);
        }
        {
            const fs::path folder = Root() / "fidperm";
            fs::copy(LMV_VOXEN_SAMPLE_ANALYSIS, folder, fs::copy_options::recursive);
            FaultCase row;
            // Its folder is skipped as one whose parameter files cannot be read; the other is
            // written, and the input's checksum covers it alone.
            row.name = "a Voxen FID without read permission";
            row.options = {"--profile"};
            row.folder = folder;
            row.unreadable = "0_A1/1/1SRef/FID";
            row.exitCode = 0;
            row.err = {
                warning(folder,
                        "spectrum folder 0_A1/1/1SRef skipped: its FID cannot be read: Permission denied"),
                warning(folder, "1 of 2 spectra written")};
            row.notInErr = {"cannot hash"};
            row.written = {"Analysis.mzXML"};
            rows.push_back(row);
        }
        {
            const fs::path folder = Root() / "nohome.d";
            WriteSample(folder);
            FaultCase row;
            row.name = "a user without a home";
            row.folder = folder;
            row.exitCode = 0;
            row.environment = {{"HOME", "/nonexistent"},
                               {"XDG_CONFIG_HOME", std::nullopt},
                               {"LUMIVANE_REGISTRY", std::nullopt}};
            row.err = {
                "warning: the default settings could not be stored; they are used all the same: "
                "cannot create key SOFTWARE\\Keltra Quorvine\\Lumivane: cannot create the folder "
                "/nonexistent/.config/lumivane: Permission denied\n"};
            row.notInErr = {"[ERROR]"};
            row.written = {"Sample.mzXML"};
            rows.push_back(row);
        }
        return rows;
    }

    // Output names and the lines that name paths: an output name longer than a file name may be
    // fails as typed and writes nothing else in its place; the log is named as the input was
    // typed; and a file-size limit fails the write with its reason and leaves no temporary file, the program
    // meeting the limit with SIGXFSZ at its default, as a user's shell hands it over.
    std::vector<FaultCase> OutputAndReasonCases() {
        std::vector<FaultCase> rows;
        {
            // 256 bytes: no file system holds the name. An unrelated Analysis.mzXML lies where a
            // default name in its place would land, and stays as it is.
            const fs::path folder = Root() / "longname.d";
            WriteSample(folder);
            std::ofstream(folder / "Analysis.mzXML") << "not an output of this run\n";
            const std::string name = std::string(250, 'n') + ".mzXML";
            FaultCase row;
            row.name = "-o with a name of 256 bytes";
            row.options = {"-o", name};
            row.folder = folder;
            row.input = "../longname.d";
            row.workingFolder = folder;
            row.err = {
                failure("../longname.d", "could not open output file " + name + ": File name too long", 2),
                "lumivane: see ../longname.d/Lumivane.log\n"};
            row.log = {"Error ID:  2\r\n", "Reason: could not open output file " + (folder / name).string() +
                                               ": File name too long\r\n"};
            rows.push_back(row);
        }
        {
            // The CSV set of a name that fits, whose files' names do not: named as typed too.
            const fs::path folder = Root() / "longcsv.d";
            WriteSample(folder);
            const std::string name = std::string(248, 'c') + ".csv";
            FaultCase row;
            row.name = "-o with a CSV base whose file names are too long";
            row.options = {"-f", "csv", "-o", name};
            row.folder = folder;
            row.input = "longcsv.d/analysis.kvf";
            row.workingFolder = Root();
            row.err = {
                failure("longcsv.d/analysis.kvf",
                        "could not open output file " + name + "_00000_60.00.csv: File name too long", 2),
                "lumivane: see longcsv.d/Lumivane.log\n"};
            row.log = {"Reason: could not open output file " + (Root() / name).string() +
                       "_00000_60.00.csv: File name too long\r\n"};
            rows.push_back(row);
        }
        {
            // A relative input whose folder is missing: the log's folder is named as typed.
            const fs::path folder = Root() / "typedlog";
            fs::create_directories(folder);
            FaultCase row;
            row.name = "a missing input typed relative";
            row.folder = folder;
            row.input = "gone/run9.d";
            row.workingFolder = folder;
            row.err = {failure("gone/run9.d", "no such file or folder: run9.d", 120),
                       "lumivane: no conversion log was written: cannot write into gone: No such file or "
                       "directory\n"};
            row.notInErr = {folder.string()};
            rows.push_back(row);
        }
        {
            // The conversion of many spectra to mzML under `ulimit -f 8` (8 KiB): the write
            // fails with the system's reason and the temporary output is removed.
            const fs::path folder = Root() / "many.d";
            fs::create_directories(folder);
            WriteKvfAnalysis(LargeAnalysisImage(), folder);
            FaultCase row;
            row.name = "an mzML output beyond the file-size limit";
            row.options = {"-f", "mzML"};
            row.folder = folder;
            row.ontologies = true;
            row.fileSizeLimit = 8192;
            row.err = {failure(folder.string(), "could not write output file Sample.mzML: File too large", 9),
                       "lumivane: see " + (folder / "Lumivane.log").string() + "\n"};
            row.log = {"Error ID:  9\r\n", "Reason: could not write output file " +
                                               (folder / "Sample.mzML").string() + ": File too large\r\n"};
            rows.push_back(row);
        }
        return rows;
    }

    // What a conversion leaves out it says: a folder's other analyses when it converts one (as it
    // says beside a Voxen tree), a Voxen spectrum folder without its FID file; and a Voxen
    // spectrum that cannot be read says why in the reader's words.
    std::vector<FaultCase> LeftOutCases() {
        std::vector<FaultCase> rows;
        const auto warned =
            [](const std::string& name, const fs::path& folder, const std::vector<std::string>& options,
               const std::vector<std::string>& warnings, const std::set<std::string>& written) {
                FaultCase row;
                row.name = name;
                row.options = options;
                row.folder = folder;
                row.exitCode = 0;
                for (const std::string& warning : warnings) {
                    row.err.push_back("lumivane: " + folder.string() + ": warning: " + warning + "\n");
                    row.log.push_back("Lumivane Message: WARNING: " + warning + "\r\n");
                }
                row.written = written;
                return row;
            };
        // A folder holding a KVF and a KLO analysis converts the KVF analysis.
        const fs::path both = Root() / "kvf-and-klo";
        WriteSample(both);
        fs::copy_file(fs::path(LMV_KLO_SAMPLE_ANALYSIS) / "analysis.klo", both / "analysis.klo");
        rows.push_back(
            warned("a folder holding analysis.kvf and analysis.klo", both, {},
                   {"only analysis.kvf is converted, 1 other analysis is left out: add --multiple to "
                    "convert it"},
                   {"Sample.mzXML"}));
        // A KVF analysis with a Voxen tree below it: each Voxen spectrum folder is an analysis of
        // a multiple conversion.
        const fs::path kvfOverVoxen = Root() / "kvf-over-voxen";
        WriteSample(kvfOverVoxen);
        fs::copy(LMV_VOXEN_SAMPLE_ANALYSIS, kvfOverVoxen / "vox", fs::copy_options::recursive);
        rows.push_back(
            warned("a KVF analysis with a Voxen tree below it", kvfOverVoxen, {},
                   {"only analysis.kvf is converted, 2 other analyses are left out: add --multiple to "
                    "convert them"},
                   {"Sample.mzXML"}));
        // A KLO analysis with a KVF analysis and a Voxen tree below it.
        const fs::path kloOverOthers = Root() / "klo-over-others";
        fs::create_directories(kloOverOthers);
        fs::copy_file(fs::path(LMV_KLO_SAMPLE_ANALYSIS) / "analysis.klo", kloOverOthers / "analysis.klo");
        WriteSample(kloOverOthers / "k.d");
        fs::copy(LMV_VOXEN_SAMPLE_ANALYSIS, kloOverOthers / "vox", fs::copy_options::recursive);
        rows.push_back(
            warned("a KLO analysis with a KVF analysis and a Voxen tree below it", kloOverOthers, {},
                   {"only analysis.klo is converted, 3 other analyses are left out: add --multiple to "
                    "convert them"},
                   {"Sample.mzXML"}));
        // A Voxen spectrum folder with its parameter files but without a FID file (deleted, or a
        // folder in its place) is no spectrum folder: the other is written, and nothing is said.
        const auto withoutFid = [&](const std::string& name,
                                    const std::function<void(const fs::path&)>& change) {
            const fs::path folder = Root() / name;
            fs::copy(LMV_VOXEN_SAMPLE_ANALYSIS, folder, fs::copy_options::recursive);
            const fs::path fid = folder / "0_A1" / "1" / "2SLin" / "FID";
            fs::remove(fid);
            change(fid);
            FaultCase row;
            row.name = name;
            row.options = {"--profile", "-f", "mzData", "-o", (folder / "w.mzData").string()};
            row.folder = folder;
            row.exitCode = 0;
            row.notInErr = {"lumivane"};
            row.written = {"w.mzData"};
            row.writtenHolds = {{"w.mzData", "<spectrumList count=\"1\">"}};
            return row;
        };
        rows.push_back(withoutFid("voxen-fid-deleted", [](const fs::path&) {}));
        rows.push_back(
            withoutFid("voxen-fid-folder", [](const fs::path& fid) { fs::create_directories(fid); }));
        // A Voxen spectrum that cannot be read: the reader's words, not its function names (the
        // log keeps where in the source it failed).
        const auto unreadable = [&](const std::string& name, const std::string& file,
                                    const std::function<void(std::string&)>& damage,
                                    const std::string& reason, int code) {
            const fs::path folder = Root() / name;
            fs::copy(LMV_VOXEN_SAMPLE_ANALYSIS, folder, fs::copy_options::recursive);
            const fs::path path = folder / "0_A1" / "1" / "1SRef" / file;
            std::string bytes = ReadBytes(path);
            damage(bytes);
            std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
            FaultCase row;
            row.name = name;
            row.options = {"--profile"};
            row.folder = folder;
            row.err = {"lumivane: " + folder.string() + ": " + reason + " (error " + std::to_string(code) +
                       ")\n"};
            row.log = {"Error ID:  " + std::to_string(code)};
            row.notInErr = {"CVoxen", "::"};
            return row;
        };
        // An FID cut short costs its own spectrum: the other is written.
        {
            FaultCase row = unreadable(
                "voxen-fid-short", "FID", [](std::string& bytes) { bytes.resize(62); }, "", 0);
            row.exitCode = 0;
            row.err = {warning(row.folder,
                               "spectrum folder 0_A1/1/1SRef skipped: 0_A1/1/1SRef/FID: intensity file "
                               "cut short: 16 points need 64 bytes, the file holds 62"),
                       warning(row.folder, "1 of 2 spectra written")};
            row.log.clear();
            row.written = {"Analysis.mzXML"};
            rows.push_back(std::move(row));
        }
        // So does a point count of 0.
        {
            FaultCase row = unreadable(
                "voxen-td-zero", "ACQUS",
                [](std::string& text) { text.replace(text.find("##$TD= 16"), 9, "##$TD= 0"); }, "", 0);
            row.exitCode = 0;
            row.err = {warning(row.folder,
                               "spectrum folder 0_A1/1/1SRef skipped: 0_A1/1/1SRef/ACQUS line 4: no "
                               "intensities: TD = 0 leaves no point to read"),
                       warning(row.folder, "1 of 2 spectra written")};
            row.log.clear();
            row.written = {"Analysis.mzXML"};
            rows.push_back(std::move(row));
        }
        return rows;
    }

    // Names the program makes and the signals that end it: a sample name too long for a file
    // name gives way to "Analysis", told; names up to the longest a file name may be are written,
    // typed or made from the sample name, the CSV set's too; SIGHUP ends a conversion as SIGTERM
    // does, leaving no temporary file; an unreadable calib.bin says why; a KLO spectrum whose
    // line data were never stored is named and counted when a line export leaves it out.
    std::vector<FaultCase> DriverNameAndSignalCases() {
        std::vector<FaultCase> rows;
        const auto sampleNamed = [&](const std::string& name, const std::string& sampleName) {
            const fs::path folder = Root() / name;
            KvfAnalysisDescription description = BundledSampleAnalysis();
            description.sampleName = sampleName;
            WriteSample(folder, description);
            return folder;
        };
        {
            const fs::path folder = sampleNamed("longsample.d", std::string(250, 's'));
            std::ofstream(folder / "Analysis.mzXML") << "not an output of this run\n";
            const std::string why =
                ": a name after the sample would be 256 bytes long, more than the 255 a file name may have";
            FaultCase row;
            row.name = "a sample name of 250 bytes";
            row.folder = folder;
            row.exitCode = 0;
            row.err = {warning(folder, "the output is named Analysis.mzXML" + why)};
            row.log = {"Lumivane Message: WARNING: the output is named " +
                       (folder / "Analysis.mzXML").string() + why + "\r\n"};
            row.written = {"Analysis.mzXML"};
            row.writtenHolds = {{"Analysis.mzXML", "<mzXML"}};
            rows.push_back(row);
        }
        // The files of a CSV set take the same name where the sample's name with "_NNNNN_T.csv"
        // would be too long for a file name; a sample name that leaves room for them names them.
        {
            const fs::path folder = sampleNamed("longsample-csv.d", std::string(250, 's'));
            const std::string why =
                "_NNNNN_T.csv: a name after the sample would be 266 bytes long, more than the 255 a file "
                "name may have";
            FaultCase row;
            row.name = "a sample name of 250 bytes, CSV";
            row.folder = folder;
            row.options = {"-f", "csv"};
            row.exitCode = 0;
            row.err = {warning(folder, "the output files are named Analysis" + why)};
            row.log = {"Lumivane Message: WARNING: the output files are named " +
                       (folder / "Analysis").string() + why + "\r\n"};
            for (const char* file :
                 {"_00000_60.00.csv", "_00001_62.00.csv", "_00002_70.00.csv", "_00003_72.00.csv"})
                row.written.insert(std::string("Analysis") + file);
            rows.push_back(row);
        }
        {
            const std::string sample(239, 'k');
            FaultCase row;
            row.name = "a sample name that makes CSV file names of 255 bytes";
            row.folder = sampleNamed("samplecsv255.d", sample);
            row.options = {"-f", "csv"};
            row.exitCode = 0;
            row.notInErr = {"warning", "too long"};
            for (const char* file :
                 {"_00000_60.00.csv", "_00001_62.00.csv", "_00002_70.00.csv", "_00003_72.00.csv"})
                row.written.insert(sample + file);
            rows.push_back(row);
        }
        // 255 bytes, the longest name a file may have: mzXML named by the sample, or typed, and
        // the files of a CSV set typed.
        {
            const std::string sample(249, 'm');
            FaultCase row;
            row.name = "a sample name that makes a name of 255 bytes";
            row.folder = sampleNamed("sample255.d", sample);
            row.exitCode = 0;
            row.notInErr = {"warning", "too long"};
            row.written = {sample + ".mzXML"};
            rows.push_back(row);
        }
        {
            const std::string name = std::string(249, 'o') + ".mzXML";
            FaultCase row;
            row.name = "-o with a name of 255 bytes";
            row.folder = sampleNamed("typed255.d", "Sample");
            row.options = {"-o", (row.folder / name).string()};
            row.exitCode = 0;
            row.notInErr = {"warning", "too long"};
            row.written = {name};
            rows.push_back(row);
        }
        {
            const std::string base(239, 'c');
            FaultCase row;
            row.name = "-o with a CSV base whose file names are 255 bytes";
            row.folder = sampleNamed("typedcsv.d", "Sample");
            row.options = {"-f", "csv", "-o", (row.folder / base).string()};
            row.exitCode = 0;
            row.notInErr = {"warning", "too long"};
            for (const char* file :
                 {"_00000_60.00.csv", "_00001_62.00.csv", "_00002_70.00.csv", "_00003_72.00.csv"})
                row.written.insert(base + file);
            rows.push_back(row);
        }
        // SIGHUP, as a closed terminal sends it, once the output is being written: the
        // conversion ends as on SIGTERM, its temporary files removed and the log saying why.
        const KvfAnalysisImage many = BuildKvfAnalysis(RepeatedSmallAnalysis(kSpectraWhileSignalled));
        for (const char* format : {"mzML", "csv"}) {
            FaultCase row;
            row.name = std::string("SIGHUP while writing ") + format;
            row.folder = Root() / (std::string("hangup-") + format + ".d");
            fs::create_directories(row.folder);
            WriteKvfAnalysis(many, row.folder);
            row.options = {"-f", format};
            row.ontologies = true;
            row.signalsWhileWriting = {SIGHUP};
            row.exitCode = 129;
            row.err = {"lumivane: " + row.folder.string() + ": conversion interrupted\n"};
            row.notInErr = {"lumivane: see "};
            row.log = {"Lumivane Error: Reason: conversion interrupted\r\n"};
            rows.push_back(row);
        }
        // A KLO analysis whose spectrum 3 has a profile but no line data: the line export names
        // it and counts it; the profile export, which reads no line data, is silent.
        KloAnalysisDescription noLines = KloBundledSampleAnalysis();
        noLines.spectra.at(2).blocks.linePayload.reset();
        const TarnexImage noLinesImage = BuildKloAnalysis(noLines);
        const auto kloRow = [&](const std::string& name, const std::vector<std::string>& options) {
            FaultCase row;
            row.name = name;
            row.folder = Root() / ("klo-" + std::to_string(rows.size()) + ".d");
            WriteKloAnalysis(noLinesImage, row.folder);
            row.options = options;
            row.exitCode = 0;
            return row;
        };
        {
            FaultCase row = kloRow("a KLO spectrum without line data, line export", {"--line"});
            const std::string skipped = "spectrum 3 skipped: it has no line data";
            row.err = {warning(row.folder, skipped), warning(row.folder, "2 of 3 spectra written")};
            row.log = {"Lumivane Message: WARNING: " + skipped + "\r\n",
                       "Lumivane Message: WARNING: 2 of 3 spectra written\r\n"};
            row.written = {"Sample.mzXML"};
            row.writtenHolds = {{"Sample.mzXML", "scanCount=\"2\""}};
            rows.push_back(row);
        }
        {
            FaultCase row = kloRow("a KLO spectrum without line data, line export to CSV", {"-f", "csv"});
            // The spectrum counted as not written has no file.
            const std::string skipped = "spectrum 3 skipped: it has no line data";
            row.err = {warning(row.folder, skipped), warning(row.folder, "2 of 3 spectra written")};
            row.written = {"Sample_00000_1.00.csv", "Sample_00001_2.00.csv"};
            rows.push_back(row);
        }
        {
            FaultCase row = kloRow("a KLO spectrum without line data, profile export", {"--profile"});
            row.notInErr = {"warning"};
            row.written = {"Sample.mzXML"};
            rows.push_back(row);
        }
        // Root reads whatever the permissions say.
        if (::geteuid() != 0) {
            FaultCase row;
            row.name = "calib.bin without read permission";
            row.folder = sampleNamed("calibperm.d", "Sample");
            std::ofstream(row.folder / "calib.bin", std::ios::binary) << std::string(37, '\x5a');
            row.unreadable = "calib.bin";
            const std::string reason =
                "could not read existing calibration information file: Permission denied";
            row.err = {"lumivane: " + row.folder.string() + ": " + reason +
                       " (file: calib.bin) (error 98)\n"};
            row.log = {"Error ID:  98\r\n", reason + " (file: " + (row.folder / "calib.bin").string() + ")"};
            rows.push_back(row);
        }
        return rows;
    }

    // Signals that ask a conversion to stop, however many come and in whatever mix, end it as one
    // SIGTERM does: exit 128 + the first one's number, nothing left but the log, the log ending
    // with why. A run started with SIGHUP, SIGINT or SIGQUIT ignored keeps them ignored; a closed
    // standard error ends no conversion; a link planted at a temporary output name is never
    // written through; JCAMP-DX gives the time range of the spectra it writes.
    std::vector<FaultCase> SignalAndTemporaryNameCases() {
        std::vector<FaultCase> rows;
        const KvfAnalysisImage many = BuildKvfAnalysis(RepeatedSmallAnalysis(kSpectraWhileSignalled));
        const auto manyRow = [&](const std::string& name, const std::string& format) {
            FaultCase row;
            row.name = name;
            row.folder = Root() / ("signal-" + std::to_string(rows.size()) + ".d");
            fs::create_directories(row.folder);
            WriteKvfAnalysis(many, row.folder);
            row.options = {"-f", format};
            row.ontologies = format == "mzML";
            return row;
        };
        struct Stop {
            const char* name;
            const char* format;
            std::vector<int> signals;
            int exitCode;
        };
        for (const Stop& stop :
             {Stop{"two SIGHUPs 1 ms apart", "mzML", {SIGHUP, SIGHUP}, 129},
              Stop{"SIGHUP then SIGTERM", "csv", {SIGHUP, SIGTERM}, 129},
              Stop{"SIGTERM, SIGHUP, SIGINT, SIGQUIT", "mzXML", {SIGTERM, SIGHUP, SIGINT, SIGQUIT}, 143},
              Stop{"SIGQUIT", "csv", {SIGQUIT}, 131}}) {
            FaultCase row = manyRow(std::string(stop.name) + " while writing " + stop.format, stop.format);
            row.signalsWhileWriting = stop.signals;
            row.exitCode = stop.exitCode;
            row.err = {"lumivane: " + row.folder.string() + ": conversion interrupted\n"};
            row.notInErr = {"lumivane: see "};
            row.logEnd = "Lumivane Error: Reason: conversion interrupted\r\n";
            rows.push_back(row);
        }
        for (const std::vector<int>& ignored :
             {std::vector<int>{SIGHUP}, std::vector<int>{SIGINT, SIGQUIT}}) {
            std::string names;
            for (const int signalNumber : ignored)
                names += std::string(" SIG") + ::sigabbrev_np(signalNumber);
            FaultCase row = manyRow("a run started with" + names + " ignored, sent them", "mzXML");
            row.ignoredAtStart = ignored;
            row.signalsWhileWriting = ignored;
            row.exitCode = 0;
            row.notInErr = {"interrupted", "signal"};
            row.logEnd = "Lumivane Message: ...finished conversion.\r\n";
            row.written = {"Sample.mzXML"};
            row.writtenHolds = {{"Sample.mzXML", "</mzXML>"}};
            rows.push_back(row);
        }
        {
            FaultCase row;
            row.name = "symbolic links at the temporary output names";
            row.folder = Root() / "planted.d";
            WriteSample(row.folder);
            const fs::path outside = Root() / "outside.txt";
            std::ofstream(outside, std::ios::binary) << "a file outside the output folder\n";
            row.temporaryNamesLinkTo = outside;
            row.exitCode = 0;
            row.notInErr = {"warning"};
            row.written = {"Sample.mzXML"};
            row.writtenHolds = {{"Sample.mzXML", "</mzXML>"}};
            rows.push_back(row);
        }
        // A KLO analysis whose spectrum 3 has no line data: a line export leaves it out.
        KloAnalysisDescription noLines = KloBundledSampleAnalysis();
        noLines.spectra.at(2).blocks.linePayload.reset();
        const TarnexImage noLinesImage = BuildKloAnalysis(noLines);
        {
            // Each analysis warns twice; what follows the first line is more than the pipe holds.
            FaultCase row;
            row.name = "standard error closed after its first line, --multiple";
            row.folder = Root() / "closed-error";
            for (int i = 0; i < 40; ++i) {
                const std::string name = std::string(i < 10 ? "a0" : "a") + std::to_string(i) + ".d";
                WriteKloAnalysis(noLinesImage, row.folder / name);
                row.written.insert(name + "/Sample.mzXML");
            }
            row.options = {"--multiple", "--line"};
            row.errorClosedAfterFirstLine = true;
            row.exitCode = 0;
            row.err = {
                warning(row.folder / "a00.d" / "analysis.klo", "spectrum 3 skipped: it has no line data")};
            row.logEnd = "Lumivane Message: WARNING: 2 of 3 spectra written\r\n";
            rows.push_back(row);
        }
        {
            FaultCase row;
            row.name = "a KLO spectrum without line data, line export to JCAMP-DX";
            row.folder = Root() / "klo-nolines-jcamp.d";
            WriteKloAnalysis(noLinesImage, row.folder);
            row.options = {"--line", "-f", "jcamp"};
            row.exitCode = 0;
            row.err = {warning(row.folder, "2 of 3 spectra written")};
            row.written = {"Sample.dx"};
            row.writtenHolds = {{"Sample.dx",
                                 "##VAR_DIM= , , 2\r\n##UNITS= M/Z, RELATIVE ABUNDANCE, "
                                 "SECONDS\r\n##FIRST= 1.000000\r\n##LAST= 2.000000\r\n"}};
            rows.push_back(row);
        }
        return rows;
    }
};

TEST_P(DriverUserFaultFamily, EachFaultSaysWhatAndWhere) {
    for (const FaultCase& c : (this->*GetParam().rows)()) CheckFault(c);
}

using DriverFamily = FaultFamily<DriverUserFaultFamily>;

INSTANTIATE_TEST_SUITE_P(
    Table, DriverUserFaultFamily,
    ::testing::Values(DriverFamily{"NoAnalysis", &DriverUserFaultFamily::NoAnalysisCases},
                      DriverFamily{"FolderScan", &DriverUserFaultFamily::FolderScanCases},
                      DriverFamily{"Driver", &DriverUserFaultFamily::DriverCases},
                      DriverFamily{"TypedPathAndVoxen", &DriverUserFaultFamily::TypedPathAndVoxenCases},
                      DriverFamily{"HiddenReason", &DriverUserFaultFamily::HiddenReasonCases},
                      DriverFamily{"OutputAndReason", &DriverUserFaultFamily::OutputAndReasonCases},
                      DriverFamily{"LeftOut", &DriverUserFaultFamily::LeftOutCases},
                      DriverFamily{"DriverNameAndSignal", &DriverUserFaultFamily::DriverNameAndSignalCases},
                      DriverFamily{"SignalAndTemporaryName",
                                   &DriverUserFaultFamily::SignalAndTemporaryNameCases}),
    FaultFamilyName<DriverUserFaultFamily>);

// SIGTERM ends the automation server with 128 + 15 once the call in progress is over.
TEST_F(UserRun, TerminationEndsTheServerWithItsExitCode) {
    int toChild[2];
    int fromChild[2];
    ASSERT_EQ(::pipe2(toChild, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(fromChild, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    std::string program = LumivaneExecutable().string();
    std::string argument = "/Automation";
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, argv[0], &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    // One answered call shows the server is serving (and its handlers are in place).
    const std::string call = "SetTargetFormat 3\n";
    ASSERT_EQ(::write(toChild[1], call.data(), call.size()), static_cast<ssize_t>(call.size()));
    char answer[2] = {};
    ssize_t got = 0;
    do {
        got = ::read(fromChild[0], answer, sizeof answer);
    } while (got < 0 && errno == EINTR);
    EXPECT_EQ(std::string(answer, got > 0 ? static_cast<std::size_t>(got) : 0), "1\n");
    ASSERT_EQ(::kill(child, SIGTERM), 0);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ::close(toChild[1]);
    ::close(fromChild[0]);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 143);
}

}  // namespace
}  // namespace test
}  // namespace lumivane
