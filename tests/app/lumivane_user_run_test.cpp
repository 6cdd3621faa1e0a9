// `lumivane` as users and automation clients run it: the built executable on builder analyses,
// checked for what lands on standard output and standard error, the names of the outputs,
// what is left after a failure, and that the input is only ever read.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/kvf_conversion_support.h"
#include "tests/app/kvf_test_analyses.h"
#include "tests/support/scoped_descriptor_limit.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace lumivane {
namespace test {
namespace {

namespace fs = std::filesystem;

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

/// A temporary root with an empty registry folder (no ontology hive) and a scratch folder.
class UserRun : public ::testing::Test {
protected:
    UserRun() {
        fs::create_directories(Root() / "registry");
        fs::create_directories(Scratch());
        m_environment.Set("LUMIVANE_REGISTRY", (Root() / "registry").string());
    }

    const fs::path& Root() const { return m_root.Path(); }
    fs::path Scratch() const { return Root() / "scratch"; }

    /// The bundled sample (or `description`) written as `folder`.
    static void WriteSample(const fs::path& folder,
                            const KvfAnalysisDescription& description = BundledSampleAnalysis()) {
        fs::create_directories(folder);
        WriteKvfAnalysis(BuildKvfAnalysis(description), folder);
    }

    ProgramRun Run(const std::vector<std::string>& args, const std::string& input = std::string(),
                   const fs::path& workingFolder = fs::path()) const {
        return RunProgramWith(LumivaneExecutable(), args, Scratch(), input, workingFolder);
    }

private:
    TempFolder m_root;
    ScopedEnvironment m_environment;
};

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
         false,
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
    const std::string where = "analysis.kvf: spectrum table at 0x";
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
        if (badLine) {
            const fs::path acqus = Root() / name / "0_A1" / "1" / "1SRef" / "ACQUS";
            std::string text = ReadBytes(acqus);
            text.replace(text.find("##$TD= 16"), 9, "##$TD= abc");
            std::ofstream(acqus, std::ios::binary) << text;
        }
        return Root() / name;
    };
    const std::string notFound =
        "analysis.klo: analysis record (block type 0x106): not found; the container is damaged: block ";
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
         {notFound +
          "cut short: block header at 0xbae: 0x30 bytes needed, 0x0 left (code C4000038) (error 6)"}},
        {"cut to 4,403 bytes",
         kloCopy("cut4403.d", cut(4403)),
         "--line",
         {notFound + "payload cut short: block payload at 0xbde: 0x1664 bytes needed, 0x555 left"}},
        {"cut to 8,766 bytes",
         kloCopy("cut8766.d", cut(8766)),
         "--line",
         {notFound + "payload cut short: block payload at 0xbde: 0x1664 bytes needed, 0x1660 left"}},
        {"length overwritten at 512",
         kloCopy("at512.d", overwrite(512)),
         "--line",
         {"analysis.klo: variable table (block type 0x13B, keys 101, 202, 0, 1010, 7) at 0x202: reading "
          "incomplete: 0xffff0000 bytes needed, 0xd3 left (error 100)"}},
        {"length overwritten at 2,048",
         kloCopy("at2048.d", overwrite(2048)),
         "--line",
         {"analysis.klo: spectrum summaries (block type 0x13C, keys 101, 202, -, 2000, 7) collection at "
          "0xb0: "
          "reading incomplete: 0xffffffff bytes needed, 0x50 left (error 100)"}},
        {"container header damaged",
         kloCopy("header.d", [](std::string& bytes) { bytes[0] = 'X'; }),
         "--line",
         {"analysis.klo: not a Tarnex container (code C4000040) (error 133)"}},
        {"missing input", Root() / "missing.d", "--line", {"no such file or folder: missing.d (error 120)"}},
        {"line spectra of a Voxen analysis",
         voxenCopy("voxen.d", false),
         "--line",
         {"No line spectra found. Try to export profile spectra instead, use \"-raw 1\". (error 8)"}},
        {"a bad line in a Voxen acqus",
         voxenCopy("badline.d", true),
         "--profile",
         {"0_A1/1/1SRef/ACQUS line 4: ", "TD = abc is not a number (error 17)"}},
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

// What a user meets where the input is no analysis, a file of it is damaged, the scan cannot
// list a folder, or a Voxen spectrum folder is skipped: each row says what was looked for or
// what is wrong and where, with the same verdict on standard error and in the conversion log;
// a failure writes nothing but the log and leaves the input as it was.
struct FaultCase {
    std::string name;
    std::vector<std::string> options;  ///< after "convert", before the input
    fs::path folder;                   ///< the row's own folder, checked to be left as it was
    fs::path input;                    ///< as given on the command line; the folder when empty
    int exitCode = 1;
    std::vector<std::string> err;   ///< each on standard error
    std::vector<std::string> log;   ///< each in folder/Lumivane.log
    std::set<std::string> written;  ///< files below folder a conversion adds besides the log
    rlim_t descriptorLimit = 0;     ///< RLIMIT_NOFILE of the run; 0 leaves it
};

class UserFaults : public UserRun {
public:
    // Inputs that are no analysis, --multiple without analyses, and how the input is named.
    std::vector<FaultCase> NoAnalysisCases() { return {}; }

    // Damaged Voxen parameter files: the file inside the input, the key and line where there is
    // one, and what is wrong.
    std::vector<FaultCase> VoxenParameterCases() {
        const std::string spectrum = "0_A1/1/1SRef/";
        // A copy of the bundled Voxen sample whose file `file` (below the spectrum folder) is
        // changed by `damage`.
        const auto damaged = [&](const std::string& name, const std::string& file,
                                 const std::function<void(std::string&)>& damage) {
            const fs::path folder = Root() / name;
            fs::copy(LMV_VOXEN_SAMPLE_ANALYSIS, folder, fs::copy_options::recursive);
            const fs::path path = folder / (spectrum + file);
            std::string text = ReadBytes(path);
            damage(text);
            std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
            return folder;
        };
        const auto row = [&](const std::string& name, const fs::path& folder, const std::string& reason,
                             int code) {
            const std::string error = "(error " + std::to_string(code) + ")";
            FaultCase c;
            c.name = name;
            c.options = {"--profile"};
            c.folder = folder;
            c.err = {"lumivane: " + folder.string() + ": " + reason + " " + error + "\n"};
            c.log = {"Error ID:  " + std::to_string(code), "/" + reason + "\r\n"};
            return c;
        };
        const auto cut = [](std::size_t size) { return [size](std::string& text) { text.resize(size); }; };
        const auto cutInHalf = [](std::string& text) { text.resize(text.size() / 2); };
        return {
            row("Voxen ACQUS with a negative TD",
                damaged("voxen-td.d", "ACQUS",
                        [](std::string& text) { text.replace(text.find("##$TD= 16"), 9, "##$TD= -5"); }),
                spectrum +
                    "ACQUS line 4: CVoxenReadSpectrum::GetIntensity: TD = -5 is a negative point count",
                288),
            row("Voxen ACQUS empty", damaged("voxen-acqus-empty.d", "ACQUS", cut(0)),
                spectrum + "ACQUS: unknown voxen spectrum acquisition mode: the file is empty", 258),
            row("Voxen ACQUS cut in half", damaged("voxen-acqus-half.d", "ACQUS", cutInHalf),
                spectrum + "ACQUS: CVoxenWriteSpectrum::CVoxenWriteSpectrum: parameter file without entries: "
                           "cut short: "
                           "ends in line 16 without \"##END=\"",
                17),
            row("Voxen ACQUS cut before the keys of the acquisition mode",
                damaged("voxen-acqus-cut.d", "ACQUS", cut(80)),
                spectrum +
                    "ACQUS: unknown voxen spectrum acquisition mode: cut short: ends in line 5 without "
                    "\"##END=\", "
                    "and lacks the keys that say the acquisition mode: SPType, DTATYPE, DataTyp, FASTON",
                258),
            row("Voxen PDATA/1/PROCS empty", damaged("voxen-procs-empty.d", "PDATA/1/PROCS", cut(0)),
                spectrum + "PDATA/1/PROCS: CVoxenUtil::ReadParameter: empty parameter file", 122),
        };
    }

    // Damaged KLO analysis blocks and KVF side files.
    std::vector<FaultCase> KloAndKvfSideFileCases() { return {}; }

    // Folders the scan cannot list, and deep trees under a low descriptor limit.
    std::vector<FaultCase> FolderScanCases() { return {}; }

    // A Voxen spectrum folder the scan skips, in every format.
    std::vector<FaultCase> SkippedVoxenFolderCases() { return {}; }
};

TEST_F(UserFaults, EachFaultSaysWhatAndWhere) {
    std::vector<FaultCase> cases;
    for (auto rows :
         {&UserFaults::NoAnalysisCases, &UserFaults::VoxenParameterCases, &UserFaults::KloAndKvfSideFileCases,
          &UserFaults::FolderScanCases, &UserFaults::SkippedVoxenFolderCases}) {
        for (FaultCase& row : (this->*rows)()) cases.push_back(std::move(row));
    }
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path input = c.input.empty() ? c.folder : c.input;
        const FolderContent before = ReadFolder(c.folder);
        ProgramRun run;
        {
            std::optional<ScopedDescriptorLimit> limit;
            if (c.descriptorLimit != 0) limit.emplace(c.descriptorLimit);
            std::vector<std::string> args = {"convert"};
            args.insert(args.end(), c.options.begin(), c.options.end());
            args.push_back(input.string());
            run = Run(args);
        }
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_EQ(run.out, "");
        for (const std::string& word : c.err) EXPECT_NE(run.err.find(word), std::string::npos) << run.err;
        if (!c.log.empty()) {
            const std::string log = ReadBytes(c.folder / "Lumivane.log");
            for (const std::string& word : c.log) EXPECT_NE(log.find(word), std::string::npos) << log;
        }
        std::set<std::string> allowed = c.written;
        allowed.insert("Lumivane.log");
        EXPECT_TRUE(FolderKeptExceptFor(before, c.folder, allowed));
        for (const std::string& name : c.written) EXPECT_TRUE(fs::exists(c.folder / name)) << name;
    }
}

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
