// `lumivane` as users and automation clients run it: the built executable on builder analyses,
// checked for what lands on standard output and standard error, the names of the outputs,
// what is left after a failure, and that the input is only ever read.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "foundation/gvl/src/generic/guid.h"
#include "foundation/gvl/src/generic/heap_binary.h"
#include "foundation/sysutils/src/lib/number_text.h"
#include "omra/src/omrageneric/calibration_information.h"
#include "tests/app/klo_test_analyses.h"
#include "tests/app/kvf_conversion_support.h"
#include "tests/app/kvf_test_analyses.h"
#include "tests/support/calibration_blobs.h"
#include "tests/support/klo_analysis_builder.h"
#include "tests/support/sanitized_build.h"
#include "tests/support/scoped_descriptor_limit.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/scoped_file_size_limit.h"
#include "tests/support/temp_folder.h"
#include "tests/support/voxen_analysis_builder.h"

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
                   const fs::path& workingFolder = fs::path(),
                   const std::function<void(pid_t)>& whileRunning = {}) const {
        return RunProgramWith(LumivaneExecutable(), args, Scratch(), input, workingFolder, whileRunning);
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
         {notFound + "the file ends at 0x12c in session 1 at 0x12 (error 6)"}},
        {"cut to 4,403 bytes",
         kloCopy("cut4403.d", cut(4403)),
         "--line",
         {notFound + "the file ends at 0x1133 in session 1 at 0x12 (error 6)"}},
        {"cut to 8,766 bytes",
         kloCopy("cut8766.d", cut(8766)),
         "--line",
         {notFound + "the file ends at 0x223e in session 1 at 0x12 (error 6)"}},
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

/// "0x1c0", as the program prints offsets.
std::string hex(uint64_t value) { return qorv::sys::formatHex(value); }

/// A warning line of the conversion of `input` on standard error.
std::string warning(const fs::path& input, const std::string& text) {
    return "lumivane: " + input.string() + ": warning: " + text + "\n";
}

/// The failure line of the conversion of `input` on standard error.
std::string failure(const fs::path& input, const std::string& reason, int code) {
    return "lumivane: " + input.string() + ": " + reason + " (error " + std::to_string(code) + ")\n";
}

/// The 32-bit word at `at` of a built KLO file.
uint32_t WordAt(const TarnexImage& image, std::size_t at) {
    uint32_t value = 0;
    std::memcpy(&value, image.bytes.data() + at, sizeof value);
    return value;
}

/// The first block of session 1 of type `type` whose key `key` (1-5) holds `value` (any for key
/// 0), with its index (also its directory entry's).
std::pair<std::size_t, TarnexBlockInfo> FindKloBlock(const TarnexImage& image, uint32_t type, int key,
                                                     uint32_t value) {
    const auto& blocks = image.sessions.at(0).blocks;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (WordAt(image, blocks[i].offset + 12) == type &&
            (key == 0 || WordAt(image, blocks[i].offset + 24 + 4 * key) == value))
            return std::make_pair(i, blocks[i]);
    }
    throw std::runtime_error("no such block");
}

/// What the mzXML output of the bundled KLO sample shows of its spectra, and the texts the
/// warnings about its damaged blocks share.
struct KloSampleTexts {
    /// The scan at `position` up to its lowest m/z: `known` (its time, then its polarity and
    /// precursor where they are known), then `peaks` (its peak count and lowest m/z).
    static std::string Scan(int position, const std::string& known, const std::string& peaks) {
        return "<scan num=\"" + std::to_string(position) + "\" centroided=\"1\" retentionTime=\"" + known +
               "\" peaksCount=\"" + peaks;
    }
    /// The line data of spectrum `number` in the block with id `id`, as a warning names them.
    std::string Line(uint32_t number, uint32_t id) const {
        return "line data " + keys + std::to_string(number) + ", 2000, 7) of spectrum " +
               std::to_string(number) + " (id " + std::to_string(id) + ")";
    }

    // Spectra 1-3 with what their summaries hold, and their peaks.
    std::string scan1 = "PT1.00000000S\" polarity=\"+\" msLevel=\"1";
    std::string peaks1 = "2\" lowMz=\"150.50000000\"";
    std::string scan2 = "PT2.00000000S\" polarity=\"-\" msLevel=\"2\" collisionEnergy=\"35";
    std::string peaks2 = "2\" lowMz=\"250.50000000\"";
    std::string scan3 = "PT3.00000000S\" polarity=\"-\" msLevel=\"2\" collisionEnergy=\"20";
    std::string peaks3 = "1\" lowMz=\"350.12500000\"";
    // From their own blocks alone: no time, polarity or precursor.
    std::string unknown2 = "PT0.00000000S\" msLevel=\"1\" collisionEnergy=\"35";
    std::string unknown3 = "PT0.00000000S\" msLevel=\"1\" collisionEnergy=\"20";
    /// How a data block is named, up to its key 3.
    std::string keys = "(block type 0x13B, keys 101, 202, ";
    /// Ends the warning that spectra are written without their summaries.
    std::string alone =
        " own data blocks alone, without the retention time, polarity, scan mode and precursor m/z the "
        "summaries hold";
};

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
    fs::path unreadable{};          ///< below folder: no permissions during the run; none when empty
    bool ontologies = false;        ///< the registry names the ontologies an mzML output needs
    std::vector<std::pair<std::string, std::string>> writtenHolds{};  ///< a written file, a text it holds
    rlim_t fileSizeLimit = 0;  ///< RLIMIT_FSIZE of the run (SIGXFSZ at its default); 0 leaves it
    /// Variables set (or, without a value, removed) for the run.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment{};
    std::vector<std::string> notInErr{};  ///< each absent from standard error
    fs::path workingFolder{};             ///< the run's current folder; the test's when empty
    /// Sent to the run in this order, 1 ms apart, as soon as a temporary output file of the run
    /// appears in `folder`. The run starts with SIGHUP at its default and nothing blocked.
    std::vector<int> signalsWhileWriting{};
    /// The run starts with these signals ignored, as `nohup` and a shell's background job start it.
    std::vector<int> ignoredAtStart{};
    /// Before the run starts, `.lumivane-<pid>-<n>.tmp` (n 0 to 19) in `folder` are symbolic
    /// links to this file, which the run must leave as it was (the links are removed afterwards);
    /// none when empty.
    fs::path temporaryNamesLinkTo{};
    /// Standard error is a pipe of 4096 bytes whose reader takes the first line and then closes
    /// it, as `… 2>&1 | head -n 1` does; `err` is checked against that first line.
    bool errorClosedAfterFirstLine = false;
    std::string logEnd{};  ///< what folder/Lumivane.log ends with; not checked when empty
};

/// Sends `signals` to `child` in order, 1 ms apart, as soon as a temporary output file of it
/// (".lumivane-<pid>-") is created in `folder`; returns without sending them when the child ends
/// first. The folder is watched with inotify, so the first signal follows the file's creation at
/// once.
/// Waits (at most 5 s) until `signal` is no longer pending for the process `child`.
void WaitUntilTaken(pid_t child, int signal) {
    const uint64_t bit = uint64_t{1} << (signal - 1);
    for (int tries = 0; tries < 5000; ++tries) {
        std::ifstream status("/proc/" + std::to_string(child) + "/status");
        std::string line;
        bool pending = false;
        bool running = false;
        while (std::getline(status, line)) {
            if (line.rfind("State:", 0) == 0) running = line.find('Z') == std::string::npos;
            if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0)
                pending |= (std::stoull(line.substr(7), nullptr, 16) & bit) != 0;
        }
        if (!running || !pending) return;
        ::usleep(1000);
    }
}

void SignalOnceWriting(pid_t child, const fs::path& folder, const std::vector<int>& signals) {
    const int watcher = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watcher, 0);
    ASSERT_GE(::inotify_add_watch(watcher, folder.c_str(), IN_CREATE), 0);
    const std::string prefix = ".lumivane-" + std::to_string(child) + "-";
    const auto named = [&](const std::string& name) { return name.rfind(prefix, 0) == 0; };
    // Created before the watch began: found in the listing.
    bool created = false;
    for (const auto& entry : fs::directory_iterator(folder))
        created |= named(entry.path().filename().string());
    while (!created) {
        siginfo_t ended{};
        if (::waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            ended.si_pid == child)
            break;
        pollfd ready{watcher, POLLIN, 0};
        if (::poll(&ready, 1, 10) <= 0) continue;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got = ::read(watcher, buffer, sizeof buffer); got > 0;
             got = ::read(watcher, buffer, sizeof buffer)) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0) created |= named(event->name);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }
    ::close(watcher);
    EXPECT_TRUE(created) << "the run ended before it created a temporary output file";
    if (!created) return;
    for (std::size_t i = 0; i < signals.size(); ++i) {
        if (i > 0) ::usleep(1000);
        // A child that has ended is still there to signal until it is waited for.
        EXPECT_EQ(::kill(child, signals[i]), 0);
        // Signals pending together are taken lowest number first: the next one goes once the
        // first has been taken, so the first sent is the first the run meets.
        if (i == 0) WaitUntilTaken(child, signals[0]);
    }
}

/// The name of the temporary output file `n` of the run `child`.
std::string TemporaryName(pid_t child, int n) {
    return ".lumivane-" + std::to_string(child) + "-" + std::to_string(n) + ".tmp";
}

/// How many temporary names of a run a row takes with links before the run goes on.
constexpr int kPlantedTemporaryNames = 20;

/// Waits until `child`, started stopped, has stopped; makes the first temporary names of its
/// output files in `folder` symbolic links to `target`; lets it go on.
void PlantLinksThenContinue(pid_t child, const fs::path& folder, const fs::path& target) {
    siginfo_t stopped{};
    while (::waitid(P_PID, static_cast<id_t>(child), &stopped, WSTOPPED | WNOWAIT) != 0 && errno == EINTR) {
    }
    for (int n = 0; n < kPlantedTemporaryNames; ++n)
        fs::create_symlink(target, folder / TemporaryName(child, n));
    EXPECT_EQ(::kill(child, SIGCONT), 0);
}

/// Runs `program` with `args`, standard input and output /dev/null, and standard error a pipe of
/// 4096 bytes whose reader takes the first line and then closes it (`… 2>&1 | head -n 1`); `err`
/// is that line. What the run writes after it cannot all wait in the pipe, so it meets the closed
/// pipe. The child starts with SIGPIPE, SIGHUP and SIGXFSZ at their defaults and nothing blocked.
ProgramRun RunWithErrorClosedAfterFirstLine(const fs::path& program, const std::vector<std::string>& args) {
    ProgramRun run;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe2: " << std::strerror(errno);
        return run;
    }
    EXPECT_GE(::fcntl(ends[0], F_SETPIPE_SZ, 4096), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 2);
    pid_t child = 0;
    const int spawned = SpawnProgram(program, args, &actions, {SIGPIPE, SIGHUP, SIGXFSZ}, &child);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (spawned != 0) {
        ::close(ends[0]);
        ADD_FAILURE() << "cannot start " << program.string() << ": " << std::strerror(spawned);
        return run;
    }
    for (char c = 0; c != '\n';) {
        const ssize_t got = ::read(ends[0], &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        run.err += c;
    }
    ::close(ends[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

/// Takes every permission from a folder for its scope (a folder its owner cannot list, as long
/// as the owner is not root); gives them back at its end.
class ScopedUnreadableFolder {
public:
    explicit ScopedUnreadableFolder(fs::path folder) : m_folder(std::move(folder)) {
        if (m_folder.empty()) return;
        m_permissions = fs::status(m_folder).permissions();
        fs::permissions(m_folder, fs::perms::none);
    }
    ~ScopedUnreadableFolder() {
        std::error_code ignored;
        if (!m_folder.empty()) fs::permissions(m_folder, m_permissions, ignored);
    }
    ScopedUnreadableFolder(const ScopedUnreadableFolder&) = delete;
    ScopedUnreadableFolder& operator=(const ScopedUnreadableFolder&) = delete;

private:
    fs::path m_folder;
    fs::perms m_permissions = fs::perms::none;
};

class UserFaults : public UserRun {
public:
    /// Points the registry at the ontologies of Debian's openms-common, as an install does.
    void WriteOntologyHive() const {
        std::ofstream(Root() / "registry" / "HKEY_LOCAL_MACHINE.reg", std::ios::binary)
            << "Windows Registry Editor Version 5.00\r\n\r\n"
               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Keltra Quorvine\\Lumivane\\CV]\r\n"
               "\"MS\"=\"/usr/share/openms/CV/psi-ms.obo\"\r\n"
               "\"UO\"=\"/usr/share/openms/CV/unit.obo\"\r\n";
    }

    /// A conversion of `folder` with `options` that succeeds with warnings: exit 0, each of
    /// `warnings` as a warning line on standard error and in the log after its warning mark.
    static FaultCase WarnedRow(const std::string& name, const fs::path& folder,
                               const std::vector<std::string>& options,
                               const std::vector<std::string>& warnings) {
        FaultCase c;
        c.name = name;
        c.options = options;
        c.folder = folder;
        c.exitCode = 0;
        c.log = {"Lumivane Message: WARNING: "};
        for (const std::string& text : warnings) {
            c.err.push_back(warning(folder, text));
            c.log.push_back(text);
        }
        return c;
    }

    /// `image` with the bits `flips` (offset, mask) flipped, written as the KLO analysis folder
    /// `name` below the root.
    fs::path WriteKlo(const std::string& name, TarnexImage image,
                      const std::vector<std::pair<uint32_t, uint8_t>>& flips = {}) const {
        for (const auto& [at, bit] : flips) image.bytes.at(at) ^= bit;
        WriteKloAnalysis(image, Root() / name);
        return Root() / name;
    }

    /// `image` written as the KVF analysis folder `name` below the root.
    fs::path WriteKvf(const std::string& name, const KvfAnalysisImage& image) const {
        const fs::path folder = Root() / name;
        fs::create_directories(folder);
        WriteKvfAnalysis(image, folder);
        return folder;
    }

    /// `image` written as the KVF analysis folder `name`, converted with `options`: exit 0, each
    /// of `warnings` on standard error and in the log right after the warning mark, and `output`
    /// written, holding each of `holds`.
    FaultCase KvfWarnedRow(const std::string& name, const KvfAnalysisImage& image,
                           const std::vector<std::string>& options, const std::vector<std::string>& warnings,
                           const std::vector<std::string>& holds, const std::string& output) const {
        FaultCase c;
        c.name = name;
        c.options = options;
        c.folder = WriteKvf(name, image);
        c.exitCode = 0;
        for (const std::string& text : warnings) {
            c.err.push_back(warning(c.folder, text));
            c.log.push_back("Lumivane Message: WARNING: " + text);
        }
        c.written = {output};
        for (const std::string& text : holds) c.writtenHolds.push_back({output, text});
        return c;
    }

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
                spectrum + "ACQUS line 4: no intensities: TD = -5 is a negative point count", 288),
            row("Voxen ACQUS empty", damaged("voxen-acqus-empty.d", "ACQUS", cut(0)),
                spectrum + "ACQUS: damaged parameter file: the file is empty", 258),
            row("Voxen ACQUS cut in half", damaged("voxen-acqus-half.d", "ACQUS", cutInHalf),
                spectrum + "ACQUS: damaged parameter file: cut short: ends in line 16 without \"##END=\"",
                17),
            row("Voxen ACQUS cut before the keys of the acquisition mode",
                damaged("voxen-acqus-cut.d", "ACQUS", cut(80)),
                spectrum +
                    "ACQUS: unknown voxen spectrum acquisition mode: cut short: ends in line 5 without "
                    "\"##END=\", "
                    "and lacks the keys that say the acquisition mode: SPType, DTATYPE, DataTyp, FASTON",
                258),
            row("Voxen PDATA/1/PROCS empty", damaged("voxen-procs-empty.d", "PDATA/1/PROCS", cut(0)),
                spectrum + "PDATA/1/PROCS: damaged parameter file: the file is empty", 122),
        };
    }

    // Damaged KLO analysis blocks and KVF side files.
    std::vector<FaultCase> KloAndKvfSideFileCases() {
        const fs::path klo = fs::path(LMV_KLO_SAMPLE_ANALYSIS) / "analysis.klo";
        const fs::path kvf = fs::path(LMV_SAMPLE_ANALYSIS) / "analysis.kvf";
        // `analysis` copied into a folder of its own, with `sideFile` holding `bytes` beside it.
        const auto folderWith = [&](const std::string& name, const fs::path& analysis,
                                    const std::string& sideFile, const std::string& bytes) {
            const fs::path folder = Root() / name;
            fs::create_directories(folder);
            fs::copy_file(analysis, folder / analysis.filename());
            if (!sideFile.empty()) std::ofstream(folder / sideFile, std::ios::binary) << bytes;
            return folder;
        };
        std::string garbage(320, '\0');
        for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 37 + 11);
        const std::vector<uint8_t> extension = KloExtensionImage({});
        const std::string headerFrame(extension.begin(), extension.begin() + 52);
        KvfAnalysisDescription indexed = BundledSampleAnalysis();
        indexed.withIndex = true;
        const KvfAnalysisImage image = BuildKvfAnalysis(indexed);
        const fs::path indexFolder = Root() / "kvf-index-cut.d";
        fs::create_directories(indexFolder);
        WriteKvfAnalysis(image, indexFolder);
        std::ofstream(indexFolder / "analysis.kvf_idx", std::ios::binary)
            << std::string(image.index.begin(), image.index.begin() + 100);

        // The analysis record's first key, 101, changed to 100 in the bundled KLO sample.
        const fs::path keyFolder = folderWith("klo-key.d", klo, "", "");
        std::string changed = ReadBytes(keyFolder / "analysis.klo");
        changed[0x66] = static_cast<char>(changed[0x66] ^ 0x01);
        std::ofstream(keyFolder / "analysis.klo", std::ios::binary) << changed;

        const std::string noStart = "extension.kvf: side-file header frame at 0x0: no frame start record";
        return {
            {"a changed byte in the KLO analysis record",
             {"--line"},
             keyFolder,
             {},
             1,
             {"analysis.klo: analysis record (block type 0x106, keys 101, 202, -, -, -) at 0x2e: block "
              "checksum does not match: no variable table (block type 0x13B, keys 100, 202, 0, 1010, 7) "
              "for the keys it holds (error 144)"},
             {"Error ID:  144",
              "analysis record (block type 0x106, keys 101, 202, -, -, -) at 0x2e: block "
              "checksum does not match"},
             {}},
            {"an empty extension.kvf beside a KLO analysis",
             {"--line"},
             folderWith("klo-ext-empty.d", klo, "extension.kvf", ""),
             {},
             1,
             {"extension.kvf: side-file header frame at 0x0: reading incomplete: 0xc bytes needed, 0x0 left "
              "(error 164)"},
             {"Error ID:  164", "extension.kvf: side-file header frame at 0x0: reading incomplete"},
             {}},
            {"an extension.kvf holding its header frame only",
             {"--line"},
             folderWith("klo-ext-header.d", klo, "extension.kvf", headerFrame),
             {},
             1,
             {"extension.kvf: library header frame at 0x34: reading incomplete: 0xc bytes needed, 0x0 left "
              "(error 164)"},
             {"Error ID:  164", "extension.kvf: library header frame at 0x34: reading incomplete"},
             {}},
            {"an extension.kvf of 320 bytes of garbage beside a KLO analysis",
             {"--line"},
             folderWith("klo-ext-garbage.d", klo, "extension.kvf", garbage),
             {},
             1,
             {noStart + " (error 164)"},
             {"Error ID:  164", noStart},
             {}},
            // The KVF reader takes nothing from extension.kvf.
            {"an extension.kvf of 320 bytes of garbage beside a KVF analysis",
             {},
             folderWith("kvf-ext-garbage.d", kvf, "extension.kvf", garbage),
             {},
             0,
             {},
             {},
             {"Sample.mzXML"}},
            // No writer holds it: it is damaged, not waited for, and analysis.kvf lists its spectra.
            {"an analysis.kvf_idx cut inside its library-header frame",
             {},
             indexFolder,
             {},
             0,
             {"warning: analysis.kvf_idx: cut short at 0x64, inside the library header frame at 0x34; the "
              "index "
              "is not read: all 4 spectra are taken from analysis.kvf's own spectrum table\n"},
             {"WARNING: analysis.kvf_idx: cut short at 0x64, inside the library header frame at 0x34"},
             {"Sample.mzXML"}},
        };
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

    // A KVF analysis of 200 spectra whose index side file is damaged: a whole frame whose CRC
    // differs is skipped, a cut is told where the file ends, and an index that lists no spectrum
    // fails naming it. Each converts what the index lists, and says how many spectra are lost.
    std::vector<FaultCase> KvfFrameDamageCases() {
        KvfAnalysisDescription d = RepeatedSmallAnalysis(200);
        d.withIndex = true;
        // Without a spectrum table of its own, the index is all that lists the spectra.
        d.withSpectrumTable = false;
        const KvfAnalysisImage image = BuildKvfAnalysis(d);
        // Where the entry frame of `type` for spectrum `number` starts: each frame is 48 bytes, its
        // payload {u16 type, 6 bytes, u32 spectrum number, ...} 12 bytes in.
        const auto entryFrame = [&](uint16_t type, uint32_t number) -> uint64_t {
            for (uint64_t at = image.firstIndexEntry; at + 48 <= image.index.size(); at += 48) {
                const uint8_t* payload = image.index.data() + at + 12;
                uint32_t spectrum = 0;
                std::memcpy(&spectrum, payload + 8, sizeof spectrum);
                if ((payload[0] | payload[1] << 8) == type && spectrum == number) return at;
            }
            ADD_FAILURE() << "no entry " << type << " for spectrum " << number;
            return 0;
        };
        const auto damaged = [&](const std::string& name,
                                 const std::function<void(std::vector<uint8_t>&)>& damage) {
            KvfAnalysisImage copy = image;
            damage(copy.index);
            return WriteKvf(name, copy);
        };
        const uint64_t condition101 = entryFrame(0x2002, 101);
        const uint64_t line101 = entryFrame(0x1002, 101);
        const uint64_t half = image.index.size() / 2;
        const uint64_t halfFrame = image.firstIndexEntry + (half - image.firstIndexEntry) / 48 * 48;
        const uint64_t condition1 = entryFrame(0x2002, 1);

        const fs::path conditionFlipped = damaged(
            "kvf-idx-condition-bit.d", [&](std::vector<uint8_t>& i) { i[condition101 + 12 + 16] ^= 0x01; });
        const fs::path lineFlipped =
            damaged("kvf-idx-line-bit.d", [&](std::vector<uint8_t>& i) { i[line101 + 12 + 16] ^= 0x01; });
        const fs::path cutInHalf =
            damaged("kvf-idx-half.d", [&](std::vector<uint8_t>& i) { i.resize(half); });
        const fs::path cutBeforeSpectra =
            damaged("kvf-idx-no-spectra.d", [&](std::vector<uint8_t>& i) { i.resize(condition1 + 20); });

        const auto warned = [](const fs::path& folder, const std::string& warning, uint32_t scans) {
            FaultCase c;
            c.name = folder.filename().string();
            c.folder = folder;
            c.exitCode = 0;
            c.err = {"lumivane: " + folder.string() + ": warning: " + warning};
            c.log = {"Lumivane Message: WARNING: " + warning};
            c.written = {"Sample.mzXML"};
            c.writtenHolds = {{"Sample.mzXML", "scanCount=\"" + std::to_string(scans) + "\""}};
            return c;
        };
        const std::string crc = ": CRC mismatch: 0x";
        FaultCase conditionRow = warned(
            conditionFlipped, "analysis.kvf_idx: index entry frame at " + hex(condition101) + crc, 100);
        conditionRow.err.push_back("; one entry skipped, 100 of 200 spectra lost: spectra 101 to 200\n");
        FaultCase lineRow =
            warned(lineFlipped, "analysis.kvf_idx: index entry frame at " + hex(line101) + crc, 199);
        lineRow.err.push_back("; one entry skipped, the index still lists all 200 spectra\n");
        lineRow.err.push_back("warning: spectrum 101 announces line data but has none; it is left out\n");
        lineRow.err.push_back("warning: 199 of 200 spectra written\n");
        // Each spectrum has three entries, its condition first: the one whose condition was read
        // last is listed, and without its line entry left out of the line export.
        const uint64_t entriesBefore = (halfFrame - condition1) / 48;
        const auto listed = static_cast<uint32_t>((entriesBefore + 2) / 3);
        FaultCase halfRow =
            warned(cutInHalf,
                   "analysis.kvf_idx: cut short at " + hex(half) + ", inside the index entry frame at " +
                       hex(halfFrame) + "; the entries behind it are not read, " +
                       std::to_string(200 - listed) + " of 200 spectra lost",
                   listed - (entriesBefore % 3 != 0 ? 1 : 0));

        const std::string noSpectra = "analysis.kvf_idx: cut short at " + hex(condition1 + 20) +
                                      ", inside the index entry frame at " + hex(condition1) +
                                      "; the index lists no spectrum";
        FaultCase noSpectraRow;
        noSpectraRow.name = "an index cut before its first spectrum";
        noSpectraRow.folder = cutBeforeSpectra;
        noSpectraRow.err = {"lumivane: " + cutBeforeSpectra.string() + ": " + noSpectra + " (error 133)\n"};
        noSpectraRow.log = {"Error ID:  133", "Reason: " + (cutBeforeSpectra / "analysis.kvf_idx").string() +
                                                  ": " + noSpectra.substr(18)};
        return {conditionRow, lineRow, halfRow, noSpectraRow};
    }

    // KLO files whose sessions cannot all be walked to the file checksum: cut inside a later
    // session, a flipped bit in a session header's length or magic, a single session cut short.
    // The warning says where the walk stopped and why, and which spectra lost their data by it;
    // no file or scan is written for those. An analysis left without any spectrum fails with the
    // cut as its reason, whichever kind of data is asked for.
    std::vector<FaultCase> KloSessionCases() {
        // The bundled sample with the data of the spectra from `firstMoved` on in session 2, or,
        // with `third`, spectrum 2 in session 2 and spectrum 3 in session 3.
        const auto spread = [](std::size_t firstMoved, bool third) {
            KloAnalysisDescription d = KloBundledSampleAnalysis();
            for (std::size_t i = firstMoved; i < d.spectra.size(); ++i)
                d.spectra[i].blocks.session = third ? i : 1;
            return BuildKloAnalysis(d);
        };
        const auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
            const fs::path folder = Root() / name;
            TarnexImage image;
            image.bytes = bytes;
            WriteKloAnalysis(image, folder);
            return folder;
        };
        const auto patched = [](std::vector<uint8_t> bytes, std::size_t at, uint8_t bit) {
            bytes[at] ^= bit;
            return bytes;
        };
        const std::string checksumUntested = ", and the file checksum cannot be tested";
        std::vector<FaultCase> rows;

        // Two sessions: records, summaries and spectrum 1 in the first, spectra 2 and 3 in the
        // second, cut 20 bytes into its second block.
        const TarnexImage two = spread(1, false);
        const uint32_t cut = two.sessions.at(1).blocks.at(1).offset + 20;
        const std::string cutWarning = "analysis.klo: cut short: the file ends at " + hex(cut) +
                                       " in session 2 at " + hex(two.sessions.at(1).start) +
                                       "; spectra 2-3 are lost (2 of 3)" + checksumUntested;
        for (const char* format : {"mzXML", "csv"}) {
            FaultCase row;
            row.name = std::string("a KLO file cut inside its second session, to ") + format;
            row.options = {"-f", format};
            row.folder = write(std::string("klo-cut-session-") + format + ".d", two.Truncated(cut));
            row.exitCode = 0;
            row.err = {warning(row.folder, cutWarning), warning(row.folder, "1 of 3 spectra written")};
            row.log = {"Lumivane Message: WARNING: ", cutWarning};
            if (std::string(format) == "csv") {
                row.written = {"Sample_00000_1.00.csv"};
            } else {
                row.written = {"Sample.mzXML"};
                row.writtenHolds = {{"Sample.mzXML", "scanCount=\"1\""}};
            }
            rows.push_back(row);
        }

        // Three sessions, one spectrum's data in each of sessions 2 and 3.
        const TarnexImage three = spread(1, true);
        const auto& first = three.sessions.at(0);
        const auto& second = three.sessions.at(1);
        const std::string lengthWarning =
            "analysis.klo: session 1 at " + hex(first.start) + ": session header damaged: length " +
            hex(first.length ^ 0x4u) + ", but its directory and checksum end it after " + hex(first.length) +
            " bytes; the sessions behind it cannot be read; spectra 2-3 are lost (2 of 3)" + checksumUntested;
        const std::string magicWarning =
            "analysis.klo: session 2 at " + hex(second.start) +
            ": session header damaged: magic 0xee000bf2 instead of 0xee000bfa; the "
            "sessions from there on cannot be read; spectra 2-3 are lost (2 of 3)" +
            checksumUntested;
        for (const auto& [name, folder, text] :
             {std::tuple{"a flipped bit in the length of the first of three KLO sessions",
                         write("klo-session-length.d", patched(three.bytes, first.start + 4, 0x4)),
                         lengthWarning},
              std::tuple{"a flipped bit in the magic of the second of three KLO sessions",
                         write("klo-session-magic.d", patched(three.bytes, second.start, 0x08)),
                         magicWarning}}) {
            FaultCase row;
            row.name = name;
            row.options = {"-f", "csv"};
            row.folder = folder;
            row.exitCode = 0;
            row.err = {warning(folder, text), warning(folder, "1 of 3 spectra written")};
            row.log = {"Lumivane Message: WARNING: ", text};
            row.written = {"Sample_00000_1.00.csv"};
            rows.push_back(row);
        }

        // Records in session 1, the data of every spectrum in session 2, cut as above: nothing is
        // left to convert, line or profile data alike.
        const TarnexImage allData = spread(0, false);
        const uint32_t allCut = allData.sessions.at(1).blocks.at(1).offset + 20;
        const std::string allLost = "analysis.klo: cut short: the file ends at " + hex(allCut) +
                                    " in session 2 at " + hex(allData.sessions.at(1).start) +
                                    "; the data of all 3 spectra are lost";
        for (const char* mode : {"--line", "--profile"}) {
            FaultCase row;
            row.name = std::string("a KLO file cut where all its spectrum data lie, ") + mode;
            row.options = {mode};
            row.folder = write(std::string("klo-cut-all-data") + mode + ".d", allData.Truncated(allCut));
            row.err = {failure(row.folder, allLost, 100)};
            row.notInErr = {"Try to export", "warning"};
            row.log = {"Error ID:  100", "Reason: ", allLost};
            rows.push_back(row);
        }

        // A single session cut short: the failure names where the file ends.
        {
            FaultCase row;
            row.name = "a single-session KLO file cut to 300 bytes";
            row.folder = write("klo-cut-300.d", BuildKloAnalysis(KloBundledSampleAnalysis()).Truncated(300));
            const std::string reason =
                "analysis.klo: analysis record (block type 0x106): not found; the container is damaged: cut "
                "short: the file ends at 0x12c in session 1 at 0x12";
            row.err = {failure(row.folder, reason, 6)};
            row.log = {"Error ID:  6", reason};
            rows.push_back(row);
        }
        return rows;
    }

    // A damaged index beside a finished analysis.kvf: what the index cannot list is taken from
    // the analysis's own spectrum table, so every spectrum is written as without the index, and
    // the warning says how many were taken. A repair copy that cannot be made is told and changes
    // nothing. Damage told once with its count and with what it costs: an analysis.kvf cut short,
    // an index frame whose length is damaged, a quick-information row whose loss the list makes
    // good, an extension.kvf block whose MS/MS spectra lose their records; and failures that say
    // what is missing instead of "analysis has no spectra".
    std::vector<FaultCase> KvfIndexCases() {
        // The scans of an mzXML output: what the conversion wrote of the spectra, without the
        // input's path.
        const auto scansOf = [](const fs::path& output) {
            const std::string text = ReadBytes(output);
            const std::size_t from = text.find("<scan ");
            const std::size_t to = text.find("</msRun>");
            return from == std::string::npos || to == std::string::npos ? text : text.substr(from, to - from);
        };
        // The mzXML scans of `image` converted whole and without its side files.
        const auto cleanScans = [&](const std::string& name, KvfAnalysisImage image) {
            image.index.clear();
            image.table.clear();
            const fs::path folder = WriteKvf(name, image);
            const ProgramRun run = Run({"convert", folder.string()});
            EXPECT_EQ(run.exitCode, 0) << run.err;
            const std::string scans = scansOf(folder / "Sample.mzXML");
            fs::remove_all(folder);
            return scans;
        };
        const auto converted = [](const fs::path& folder, const std::vector<std::string>& warnings,
                                  uint32_t scans, const std::string& written) {
            FaultCase c;
            c.name = folder.filename().string();
            c.folder = folder;
            c.exitCode = 0;
            // The first text begins a warning; the rest are parts of the warnings told.
            for (std::size_t i = 0; i < warnings.size(); ++i) {
                c.err.push_back(i == 0 ? "lumivane: " + folder.string() + ": warning: " + warnings[i]
                                       : warnings[i]);
                if (i == 0) {
                    const std::string& w = warnings[i];
                    c.log.push_back("Lumivane Message: WARNING: " +
                                    w.substr(0, w.size() - (w.back() == '\n')));
                }
            }
            c.written = {"Sample.mzXML"};
            c.writtenHolds = {{"Sample.mzXML", "scanCount=\"" + std::to_string(scans) + "\""}};
            if (!written.empty()) c.writtenHolds.push_back({"Sample.mzXML", written});
            return c;
        };
        const auto failed = [](const fs::path& folder, const std::string& reason, int code) {
            FaultCase c;
            c.name = folder.filename().string();
            c.folder = folder;
            c.err = {"lumivane: " + folder.string() + ": " + reason + " (error " + std::to_string(code) +
                     ")\n"};
            c.log = {"Error ID:  " + std::to_string(code), reason};
            return c;
        };
        // Where the index frame of `type` for spectrum `number` starts (frames of 48 bytes, the
        // payload {u16 type, 6 bytes, u32 spectrum number, ...} 12 bytes in).
        const auto entryFrame = [](const KvfAnalysisImage& image, uint16_t type,
                                   uint32_t number) -> uint64_t {
            for (uint64_t at = image.firstIndexEntry; at + 48 <= image.index.size(); at += 48) {
                const uint8_t* payload = image.index.data() + at + 12;
                uint32_t spectrum = 0;
                std::memcpy(&spectrum, payload + 8, sizeof spectrum);
                if ((payload[0] | payload[1] << 8) == type && spectrum == number) return at;
            }
            ADD_FAILURE() << "no entry " << type << " for spectrum " << number;
            return 0;
        };
        std::vector<FaultCase> rows;

        // 200 spectra with an index and a quick-information table beside analysis.kvf.
        KvfAnalysisDescription d200 = RepeatedSmallAnalysis(200);
        d200.withIndex = true;
        d200.withTable = true;
        const KvfAnalysisImage image200 = BuildKvfAnalysis(d200);
        const std::string scans200 = cleanScans("kvf-index-clean.d", image200);
        const std::string taken = " spectra taken from analysis.kvf's spectrum table, none lost\n";
        {
            KvfAnalysisImage image = image200;
            const uint64_t condition101 = entryFrame(image, 0x2002, 101);
            image.index[condition101 + 12 + 16] ^= 0x01;
            rows.push_back(converted(
                WriteKvf("kvf-index-bit.d", image),
                {"analysis.kvf_idx: index entry frame at " + hex(condition101) + ": CRC mismatch: 0x",
                 "; one entry skipped; 1 of 200" + taken},
                200, scans200));
        }
        {
            KvfAnalysisImage image = image200;
            const uint64_t half = image.index.size() / 2;
            const uint64_t frame = image.firstIndexEntry + (half - image.firstIndexEntry) / 48 * 48;
            image.index.resize(half);
            FaultCase row = converted(
                WriteKvf("kvf-index-half.d", image),
                {"analysis.kvf_idx: cut short at " + hex(half) + ", inside the index entry frame at " +
                 hex(frame) + "; the entries behind it are not read; "},
                200, scans200);
            row.err.push_back(" of 200" + taken);
            rows.push_back(row);
        }
        {
            // The index frame of spectrum 101's condition with a damaged length: one that ends
            // where a later frame ends, and one past the end of the whole file. Each is one entry.
            for (const auto& [name, length] : {std::pair<std::string, uint32_t>{"kvf-index-length.d", 48 * 3},
                                               {"kvf-index-length-past.d", 0x30000}}) {
                KvfAnalysisImage image = image200;
                const uint64_t condition101 = entryFrame(image, 0x2002, 101);
                PatchU32(image.index, condition101 + 8, length);
                FaultCase row =
                    converted(WriteKvf(name, image),
                              {"analysis.kvf_idx: index entry frame at " + hex(condition101) + ": length " +
                               hex(length) + " where each has 0x30; one entry skipped; 1 of 200" + taken},
                              200, scans200);
                row.notInErr = {"cut short"};
                rows.push_back(row);
            }
        }
        {
            // analysis.kvf cut at 30 %: the index names records beyond its end, told once.
            KvfAnalysisImage image = image200;
            image.analysis.resize(image.analysis.size() * 3 / 10);
            // Spectrum 81's condition is the record the cut goes through: spectra 1 to 80 are written.
            FaultCase row =
                converted(WriteKvf("kvf-analysis-cut.d", image),
                          {"analysis.kvf: cut short at " + hex(image.analysis.size()) +
                               ": 359 entries of analysis.kvf_idx name records beyond its end and are "
                               "skipped, and the spectrum condition of spectrum 81 at ",
                           " reaches past it and is left out, 120 of 200 spectra lost: spectra 81 to 200\n"},
                          80, std::string());
            row.err.push_back("warning: 80 of 200 spectra written\n");
            row.notInErr = {"payload refused", "announces"};
            rows.push_back(row);
        }

        // 3 spectra whose index is cut inside its last frame: the same spectra whether or not the
        // repair copy can be made.
        KvfAnalysisDescription d3 = SmallAnalysis();
        d3.withIndex = true;
        KvfAnalysisImage image3 = BuildKvfAnalysis(d3);
        const std::string scans3 = cleanScans("kvf-index3-clean.d", image3);
        image3.index.resize(image3.index.size() - 12 - 20);
        const uint64_t lastFrame = image3.index.size() + 20 - 48;
        const std::string cut3 =
            "analysis.kvf_idx: cut short at " + hex(image3.index.size()) +
            ", inside the index entry frame at " + hex(lastFrame) +
            "; the entries behind it are not read; 1 of 3 spectra taken from analysis.kvf's "
            "spectrum table, none lost\n";
        rows.push_back(converted(WriteKvf("kvf-index-cut3.d", image3), {cut3}, 3, scans3));
        {
            const fs::path folder = WriteKvf("kvf-index-cut3-notmp.d", image3);
            // Standard error names the folder inside the input by its path in it, the log whole.
            const std::string noCopy =
                "analysis.kvf_idx: lacks its file-end record and no repair copy can be made "
                "(cannot create ";
            const std::string read = ": No such file or directory); it is read as it stands";
            FaultCase row = converted(
                folder,
                {noCopy + "no-tmp" + read + "\n", "lumivane: " + folder.string() + ": warning: " + cut3}, 3,
                scans3);
            row.log = {"Lumivane Message: WARNING: " + noCopy + (folder / "no-tmp").string() + read,
                       "Lumivane Message: WARNING: " + cut3.substr(0, cut3.size() - 1)};
            row.environment = {{"TMPDIR", (folder / "no-tmp").string()}};
            rows.push_back(row);
        }

        {
            // A damaged quick-information row: analysis.kvf's own list has every row.
            KvfAnalysisImage image = image200;
            uint64_t row = 196;
            for (int k = 0; k < 100; ++k) {
                uint32_t length = 0;
                std::memcpy(&length, image.table.data() + row + 8, 4);
                row += length;
            }
            image.table[row + 12 + 20] ^= 0x01;
            FaultCase c = converted(
                WriteKvf("kvf-xtr-row.d", image),
                {"analysis.kvf_xtr: table row frame at " + hex(row) + ": CRC mismatch: 0x"}, 200, scans200);
            c.err.push_back(
                "; the rows behind it are not read; analysis.kvf's own quick-information list is read "
                "instead, nothing lost\n");
            rows.push_back(c);
        }
        {
            KvfAnalysisDescription d = SmallAnalysis();
            d.withIndex = true;
            d.withQuickInfoList = false;
            rows.push_back(
                failed(WriteKvf("kvf-index-no-quick.d", BuildKvfAnalysis(d)),
                       "analysis.kvf_idx: lists 3 spectra, but there is no analysis.kvf_xtr and analysis.kvf "
                       "has no quick-information list: the quick information of every spectrum is missing",
                       133));
        }
        {
            // A KLO analysis (MS1, then two MS/MS spectra of it) whose enhanced MS/MS records lie in
            // extension.kvf: a block skipped names the spectrum it costs, damage that ends the scan
            // every spectrum behind it.
            const std::vector<uint8_t> extension = KloMsmsExtension();
            // The blocks' frames follow the two header frames.
            uint32_t first = 0;
            std::memcpy(&first, extension.data() + 152 + 8, 4);
            const uint64_t block2 = 152 + first;
            const std::string frame = "extension.kvf: anonymous data block frame at " + hex(block2);
            for (const bool ends : {false, true}) {
                const fs::path folder = Root() / (ends ? "klo-ext-stop.d" : "klo-ext-block.d");
                WriteKloAnalysis(BuildKloAnalysis(KloConversionAnalysis()), folder);
                std::vector<uint8_t> bytes = extension;
                bytes[block2 + 12 + 40] ^= 0x10;      // its data: the CRC differs
                if (ends) bytes[block2 + 4] ^= 0x10;  // its start record: no frame bounds it
                std::ofstream(folder / "extension.kvf", std::ios::binary)
                    .write(reinterpret_cast<const char*>(bytes.data()),
                           static_cast<std::streamsize>(bytes.size()));
                std::vector<std::string> warning = {frame + ": CRC mismatch: 0x",
                                                    "; the block is skipped: spectrum 2 loses its precursor "
                                                    "reference and intensity\n"};
                if (ends)
                    warning = {frame +
                               ": no frame start record; the blocks behind it are not read: spectra 2 and 3 "
                               "lose their precursor references and intensities\n"};
                FaultCase row = converted(folder, warning, 3, std::string());
                row.options = {"--line"};
                rows.push_back(row);
            }
        }
        {
            // The spectrum table's count of conditions one below, or one above, what the offsets
            // of its lists leave room for: the count is mended from them, and no spectrum is lost.
            for (const uint32_t count : {2u, 4u}) {
                KvfAnalysisImage image = BuildKvfAnalysis(SmallAnalysis());
                PatchU32(image.analysis, image.spectrumTable + 16, count);
                uint32_t size = 0, list = 0;
                std::memcpy(&size, image.analysis.data() + image.spectrumTable, 4);
                std::memcpy(&list, image.analysis.data() + image.spectrumTable + 20, 4);
                FaultCase row = converted(
                    WriteKvf(count == 2 ? "kvf-table-count-short.d" : "kvf-table-count.d", image),
                    {"analysis.kvf: spectrum table at " + hex(image.spectrumTable) +
                     ": its spectrum-condition list at " + hex(image.spectrumTable + list) + " counts " +
                     std::to_string(count) + " entries, but the offsets of its lists and its size " +
                     hex(size) + " leave room for 3 entries; the 3 entries are read\n"},
                    3, std::string());
                row.notInErr = {"lost", "spectra written"};
                rows.push_back(row);
            }
        }
        return rows;
    }

    // Damage a KLO conversion goes on past: a flipped bit in the payload of a spectrum's line
    // data (150.5 becomes 150.5625), in the session checksum and in the file checksum of the
    // bundled sample. The output is written as the bytes stand, and the warning names the block,
    // its spectrum and offset, or the checksum and its offset.
    std::vector<FaultCase> KloChecksumCases() {
        const TarnexImage image = BuildKloAnalysis(KloBundledSampleAnalysis());
        uint32_t lineBlock = 0;
        for (const TarnexBlockInfo& block : image.sessions.at(0).blocks) {
            // Type at 12, key 3 (the spectrum) at 36, key 4 (the data kind) at 40 of the header.
            if (WordAt(image, block.offset + 12) == kKloAnalysisData &&
                WordAt(image, block.offset + 36) == 1 && WordAt(image, block.offset + 40) == kKloLineDataKind)
                lineBlock = block.offset;
        }
        // The sample with one bit flipped at `at`, in a folder of its own.
        const auto flipped = [&](const std::string& name, uint32_t at, uint8_t bit) {
            return WriteKlo(name, image, {{at, bit}});
        };
        const uint32_t sessionStart = image.sessions.at(0).start;
        const std::string lineWarning =
            "analysis.klo: line data (block type 0x13B, keys 101, 202, 1, 2000, 7) of spectrum 1 at " +
            hex(lineBlock) + ": block checksum does not match; its data are used as stored";
        const std::string sessionWarning = "analysis.klo: session at " + hex(sessionStart) +
                                           ": session checksum does not match its blocks; the analysis is "
                                           "read as stored";
        const std::string fileWarning = "analysis.klo: file checksum at " + hex(image.fileChecksumOffset) +
                                        ": does not match the sessions; the analysis is read as stored";
        // The first line's m/z follows the block header and the 72-byte head of the line data.
        const fs::path line = flipped("klo-line-flip.d", lineBlock + 48 + 72 + 1, 0x10);
        return {
            {"a flipped bit in a KLO line-data block, to CSV",
             {"-f", "csv"},
             line,
             {},
             0,
             {"line-flip.d: warning: " + lineWarning + "\n"},
             {"Lumivane Message: WARNING: ", lineWarning},
             {"Sample_00000_1.00.csv", "Sample_00001_2.00.csv", "Sample_00002_3.00.csv"}},
            {"a flipped bit in a KLO line-data block, to mzXML",
             {"-f", "mzXML"},
             flipped("klo-line-flip-mzxml.d", lineBlock + 48 + 72 + 1, 0x10),
             {},
             0,
             {"line-flip-mzxml.d: warning: " + lineWarning + "\n"},
             {"Lumivane Message: WARNING: ", lineWarning},
             {"Sample.mzXML"}},
            {"a flipped bit in a KLO session checksum",
             {},
             flipped("klo-session-flip.d", image.sessions.at(0).checksumOffset, 0x01),
             {},
             0,
             {"session-flip.d: warning: " + sessionWarning + "\n"},
             {"Lumivane Message: WARNING: ", sessionWarning},
             {"Sample.mzXML"}},
            {"a flipped bit in a KLO file checksum",
             {},
             flipped("klo-file-flip.d", image.fileChecksumOffset, 0x01),
             {},
             0,
             {"file-flip.d: warning: " + fileWarning + "\n"},
             {"Lumivane Message: WARNING: ", fileWarning},
             {"Sample.mzXML"}},
        };
    }

    // Damage in the KLO blocks the reader uses to find and describe spectra, and in a block it
    // cannot read: every block is checked against its checksum where it is read, a mismatch told
    // with what the block holds and its offset; a directory entry leads only to a block whose
    // header names it, or to the block found by walking the session, never to another spectrum's.
    std::vector<FaultCase> KloBlockCases() {
        const TarnexImage image = BuildKloAnalysis(KloBundledSampleAnalysis());
        const TarnexSessionInfo& session = image.sessions.at(0);
        // The flat directory: magic, version, count, then 44-byte entries (type, position, id,
        // flags, null bits, five key values, capacity).
        const uint32_t directory = session.directoryOffset + 48;
        const auto entry = [&](std::size_t index) {
            return directory + 12 + 44 * static_cast<uint32_t>(index);
        };
        const auto flipped = [&](const std::string& name, uint32_t at, uint8_t bit) {
            return WriteKlo(name, image, {{at, bit}});
        };
        const auto warned = [](const std::string& name, const fs::path& folder,
                               const std::vector<std::string>& warnings) {
            FaultCase row;
            row.name = name;
            row.folder = folder;
            row.exitCode = 0;
            row.log.push_back("Lumivane Message: WARNING: ");
            for (const std::string& warning : warnings) {
                row.err.push_back("warning: " + warning + "\n");
                row.log.push_back(warning);
            }
            row.written = {"Sample.mzXML"};
            return row;
        };
        const std::string keys = "keys 101, 202, ";
        const std::string directoryWarning =
            "analysis.klo: directory (block type 0x1) of session 1 at " + hex(session.directoryOffset) +
            ": block checksum does not match; the session's blocks are found "
            "by their own headers";
        std::vector<FaultCase> rows;

        const auto [summaryIndex, summary] = FindKloBlock(image, kKloSummaryCollection, 0, 0);
        static_cast<void>(summaryIndex);
        // The collection: its count, then each item as a byte block; value 1 of spectrum 1 at 4.
        rows.push_back(warned("a flipped bit in the KLO summary collection",
                              flipped("klo-summary-flip.d", summary.offset + 48 + 12, 0x01),
                              {"analysis.klo: spectrum summaries (block type 0x13D, " + keys +
                               "-, 2000, 7) of spectra 1-3 at " + hex(summary.offset) +
                               ": block checksum does not match; its data are used as stored"}));

        {
            // Only the magic is damaged: the sizes agree with the directory entry, so the records
            // are read past the damage as a damaged payload's are, and no spectrum loses them.
            FaultCase row = warned("a KLO summary collection whose header magic is damaged",
                                   flipped("klo-summary-magic.d", summary.offset, 0x01),
                                   {"analysis.klo: spectrum summaries (block type 0x13D, " + keys +
                                    "-, 2000, 7) of spectra 1-3 (id " + std::to_string(summary.id) +
                                    ") in session 1 at " + hex(summary.offset) +
                                    ": block header damaged: magic 0xdada0bfb instead of 0xdada0bfa; its "
                                    "data are used as stored"});
            row.notInErr = {"no spectrum summary names", "left out"};
            row.writtenHolds = {{"Sample.mzXML", "scanCount=\"3\""},
                                {"Sample.mzXML", "PT2.00000000S\" polarity=\"-\" msLevel=\"2\""}};
            rows.push_back(row);
        }

        const auto [moduleIndex, module] = FindKloBlock(image, kKloModuleRecord, 0, 0);
        static_cast<void>(moduleIndex);
        rows.push_back(warned(
            "a flipped bit in the KLO module record", flipped("klo-module-flip.d", module.offset + 48, 0x01),
            {"analysis.klo: module record (block type 0x121, keys 303, 404, 7, 1000, 1) at " +
             hex(module.offset) + ": block checksum does not match; its data are used as stored"}));

        const auto [line2Index, line2] = FindKloBlock(image, kKloAnalysisData, 3, 2);
        const auto [line3Index, line3] = FindKloBlock(image, kKloAnalysisData, 3, 3);
        static_cast<void>(line3Index);
        const std::string line2Name = "line data (block type 0x13B, " + keys + "2, 2000, 7) of spectrum 2";
        const std::string line3Name = "line data (block type 0x13B, " + keys + "3, 2000, 7) of spectrum 3";
        // Key 3 of spectrum 2's entry names spectrum 3: the entry would lead spectrum 3 to
        // spectrum 2's peaks, and spectrum 2 nowhere.
        FaultCase keyRow = warned(
            "a flipped bit in key 3 of a KLO directory entry",
            flipped("klo-entry-key.d", entry(line2Index) + 28, 0x01),
            {directoryWarning, "analysis.klo: the directory of session 1 names " + line3Name + " (id " +
                                   std::to_string(line2.id) + ") at " + hex(line2.offset) +
                                   ", but the block's header there names " + line2Name + " (id " +
                                   std::to_string(line2.id) + "); the block is read as its header names it"});
        keyRow.writtenHolds = {{"Sample.mzXML", "scanCount=\"3\""}};
        rows.push_back(keyRow);
        FaultCase idRow = warned(
            "a flipped bit in the id of a KLO directory entry",
            flipped("klo-entry-id.d", entry(line2Index) + 8, 0x01),
            {directoryWarning, "analysis.klo: the directory of session 1 names " + line2Name + " (id " +
                                   std::to_string(line2.id ^ 1) + ") at " + hex(line2.offset) +
                                   ", but the block's header there names " + line2Name + " (id " +
                                   std::to_string(line2.id) + "); the block is read as its header names it"});
        idRow.writtenHolds = {{"Sample.mzXML", "scanCount=\"3\""}};
        rows.push_back(idRow);
        {
            // A count that lost its high bit lists only the first entries.
            TarnexImage damaged = image;
            const uint32_t count = WordAt(image, directory + 8);
            uint32_t high = 1;
            while ((high << 1) <= count) high <<= 1;
            const uint32_t cut = count ^ high;
            std::memcpy(damaged.bytes.data() + directory + 8, &cut, sizeof cut);
            FaultCase row = warned("a KLO directory whose count is damaged",
                                   WriteKlo("klo-directory-count.d", damaged), {directoryWarning});
            row.writtenHolds = {{"Sample.mzXML", "scanCount=\"3\""}};
            rows.push_back(row);
        }
        {
            // A block header naming spectrum 3 where spectrum 2's line data lie: spectrum 2's
            // entry leads to no block that names it, and spectrum 3 keeps its own.
            FaultCase row =
                warned("a flipped bit in key 3 of a KLO block header",
                       flipped("klo-header-key.d", line2.offset + 36, 0x01),
                       {"analysis.klo: the directory of session 1 leads " + line2Name + " (id " +
                        std::to_string(line2.id) + ") to " + hex(line2.offset) +
                        ", but the block there names " + line3Name + " (id " + std::to_string(line2.id) +
                        "); no block of the session names it: the line data of spectrum 2 are lost"});
            row.err.push_back("warning: 2 of 3 spectra written\n");
            rows.push_back(row);
        }
        const auto [line1Index, line1] = FindKloBlock(image, kKloAnalysisData, 3, 1);
        static_cast<void>(line1Index);
        const std::string line1Name = "line data (block type 0x13B, " + keys + "1, 2000, 7) of spectrum 1";
        {
            FaultCase row = warned("a KLO block header whose magic is damaged",
                                   flipped("klo-header-magic.d", line1.offset, 0x01),
                                   {"analysis.klo: " + line1Name + " (id " + std::to_string(line1.id) +
                                        ") in session 1 at " + hex(line1.offset) +
                                        ": block header damaged: magic 0xdada0bfb instead of 0xdada0bfa; the "
                                        "line data of spectrum 1 are lost",
                                    "2 of 3 spectra written"});
            row.writtenHolds = {{"Sample.mzXML", "scanCount=\"2\""}};
            rows.push_back(row);
        }
        {
            KloAnalysisDescription d = KloBundledSampleAnalysis();
            d.spectra.at(0).blocks.compress = true;
            const TarnexImage packed = BuildKloAnalysis(d);
            const auto [index, block] = FindKloBlock(packed, kKloAnalysisData, 3, 1);
            static_cast<void>(index);
            if (!block.compressed) throw std::runtime_error("the line data are not stored compressed");
            TarnexImage damaged = packed;
            damaged.bytes[block.offset + 48] ^= 0x01;  // the zlib stream's first byte
            FaultCase row =
                warned("a flipped bit in a compressed KLO block", WriteKlo("klo-packed-flip.d", damaged),
                       {"analysis.klo: " + line1Name + " (id " + std::to_string(block.id) +
                            ") in session 1 at " + hex(block.offset) + ": block payload damaged: the " +
                            std::to_string(block.storedSize) + " bytes stored at " + hex(block.offset + 48) +
                            " are not a zlib stream; the line data of spectrum 1 are lost",
                        "2 of 3 spectra written"});
            rows.push_back(row);
        }
        return rows;
    }

    // A Voxen spectrum folder the scan skips, in every format: one without its processed files
    // whose FID is a link to nothing. The input's checksum and the source files cover the spectra
    // listed, so no format reads the skipped FID; each converts the rest with the same warnings.
    std::vector<FaultCase> SkippedVoxenFolderCases() {
        struct Row {
            const char* format;
            std::set<std::string> written;
        };
        const std::vector<Row> rows = {
            {"mzXML", {"Analysis.mzXML"}},
            {"mzML", {"Analysis.mzML"}},
            {"mzData", {"Analysis.mzData"}},
            {"jcamp", {"Analysis.dx"}},
            {"csv", {"Analysis_00000.csv", "Analysis_00001.csv"}},
        };
        std::vector<FaultCase> cases;
        for (const Row& row : rows) {
            const fs::path folder = Root() / (std::string("skipped-") + row.format);
            fs::copy(LMV_VOXEN_SAMPLE_ANALYSIS, folder, fs::copy_options::recursive);
            const fs::path kept = folder / "0_A1" / "1" / "1SRef";
            const fs::path skipped = folder / "0_A1" / "1" / "3SRef";
            fs::create_directories(skipped);
            fs::copy_file(kept / "ACQUS", skipped / "ACQUS");
            fs::copy_file(kept / "SPTYPE", skipped / "SPTYPE");
            fs::create_symlink("gone", skipped / "FID");
            FaultCase c;
            c.name = std::string("skipped Voxen folder to ") + row.format;
            c.options = {"-f", row.format, "--profile"};
            c.folder = folder;
            c.exitCode = 0;
            c.err = {"0_A1/1/3SRef skipped: it has no FID\n", "warning: 2 of 3 spectra written\n"};
            c.log = {"Lumivane Message: WARNING: spectrum folder ", "0_A1/1/3SRef skipped: it has no FID",
                     "Lumivane Message: WARNING: 2 of 3 spectra written"};
            c.written = row.written;
            c.ontologies = std::string(row.format) == "mzML";
            cases.push_back(std::move(c));
        }
        return cases;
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
            row.name = "a Voxen FID without read permission";
            row.options = {"--profile"};
            row.folder = folder;
            row.unreadable = "0_A1/1/1SRef/FID";
            row.err = {
                failure(folder, "cannot hash the input: cannot open 0_A1/1/1SRef/FID: Permission denied", 3)};
            row.log = logged(3, "cannot hash the input: cannot open " +
                                    (folder / "0_A1/1/1SRef/FID").string() + ": Permission denied");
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
        // A Voxen spectrum folder with its parameter files but without FID: deleted, or a folder
        // in its place. Each is told as the folder with a dangling FID link is.
        const auto withoutFid = [&](const std::string& name,
                                    const std::function<void(const fs::path&)>& change,
                                    const std::string& why) {
            const fs::path folder = Root() / name;
            fs::copy(LMV_VOXEN_SAMPLE_ANALYSIS, folder, fs::copy_options::recursive);
            const fs::path fid = folder / "0_A1" / "1" / "2SLin" / "FID";
            fs::remove(fid);
            change(fid);
            FaultCase row = warned(
                name, folder, {"--profile", "-f", "mzData", "-o", (folder / "w.mzData").string()},
                {"spectrum folder 0_A1/1/2SLin skipped: " + why, "1 of 2 spectra written"}, {"w.mzData"});
            row.log = {"Lumivane Message: WARNING: spectrum folder " +
                       (folder / "0_A1" / "1" / "2SLin").string() + " skipped: " + why + "\r\n"};
            return row;
        };
        rows.push_back(withoutFid(
            "voxen-fid-deleted", [](const fs::path&) {}, "it has no FID"));
        rows.push_back(withoutFid(
            "voxen-fid-folder", [](const fs::path& fid) { fs::create_directories(fid); },
            "its FID is a folder"));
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
        rows.push_back(unreadable(
            "voxen-fid-short", "FID", [](std::string& bytes) { bytes.resize(62); },
            "intensity file cut short: 64 bytes expected, 62 delivered (file: 0_A1/1/1SRef/FID)", 100));
        rows.push_back(unreadable(
            "voxen-td-zero", "ACQUS",
            [](std::string& text) { text.replace(text.find("##$TD= 16"), 9, "##$TD= 0"); },
            "0_A1/1/1SRef/ACQUS line 4: no intensities: TD = 0 leaves no point to read", 288));
        return rows;
    }
    // Failures whose reason named the wrong file, or a function in place of a reason: damage in
    // extension.kvf beside a KLO analysis names extension.kvf; an extension.kvf that cannot be
    // opened says what the system said; an index whose header does not fit its analysis (another
    // format version, another container's GUID) is not read, analysis.kvf's own tables are, and
    // the warning says why; an analysis.kvf that is a FIFO says so, without waiting on it.
    std::vector<FaultCase> KvfReasonCases() {
        std::vector<FaultCase> rows;
        const auto failed = [](const std::string& name, const fs::path& folder, const std::string& reason,
                               int code) {
            FaultCase row;
            row.name = name;
            row.folder = folder;
            row.err = {"lumivane: " + folder.string() + ": " + reason + " (error " + std::to_string(code) +
                       ")\n"};
            row.log = {"Error ID:  " + std::to_string(code) + "\r\n"};
            return row;
        };
        const auto writeBytes = [](const fs::path& file, const std::vector<uint8_t>& bytes) {
            std::ofstream(file, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
        };
        // A KLO analysis with an extension.kvf of no blocks: header frames at 0 and 0x34, the
        // file-end record at 0x98.
        const auto kloWith = [&](const std::string& name, const std::vector<uint8_t>& extension) {
            const fs::path folder = Root() / name;
            WriteKloAnalysis(BuildKloAnalysis(KloConversionAnalysis()), folder);
            writeBytes(folder / "extension.kvf", extension);
            return folder;
        };
        const std::vector<uint8_t> extension = KloExtensionImage({});
        {
            std::vector<uint8_t> bytes = extension;
            bytes[bytes.size() - 12 + 6] ^= 0x40;  // the tag 0xBFA0 becomes 0xBFE0
            FaultCase row =
                failed("an extension.kvf whose file-end tag is damaged", kloWith("klo-ext-end-tag.d", bytes),
                       "extension.kvf: file-end record at 0x98: tag damaged: 0xbfe0 instead of 0xbfa0", 8);
            row.options = {"--line"};
            row.log.push_back("extension.kvf: file-end record at 0x98: tag damaged");
            row.notInErr = {"analysis.klo", "resource type"};
            rows.push_back(row);
        }
        // Root reads whatever the permissions say.
        if (::geteuid() != 0) {
            FaultCase row = failed(
                "an extension.kvf without read permission", kloWith("klo-ext-perm.d", extension),
                "opening extension.kvf for reading failed (file: extension.kvf): Permission denied", 98);
            row.options = {"--line"};
            row.unreadable = "extension.kvf";
            rows.push_back(row);
        }

        // Three spectra with an index beside analysis.kvf.
        KvfAnalysisDescription indexed = SmallAnalysis();
        indexed.withIndex = true;
        const std::string fromTable =
            "; the index is not read: all 3 spectra are taken from analysis.kvf's own spectrum table";
        const auto converted = [&](const std::string& name, const fs::path& folder,
                                   const std::string& warning) {
            FaultCase row;
            row.name = name;
            row.folder = folder;
            row.exitCode = 0;
            row.err = {"lumivane: " + folder.string() + ": warning: " + warning + fromTable + "\n"};
            row.log = {"Lumivane Message: WARNING: " + warning + fromTable + "\r\n"};
            row.written = {"Sample.mzXML"};
            row.writtenHolds = {{"Sample.mzXML", "scanCount=\"3\""}};
            row.notInErr = {"expected version", "guid mismatch"};
            return row;
        };
        {
            // Version word 0xBFA00006 in the header frame, its CRC made to match.
            KvfAnalysisImage image = BuildKvfAnalysis(indexed);
            std::vector<uint8_t> payload(image.index.begin() + 12, image.index.begin() + 40);
            PatchU32(payload, 8, 0xBFA00006u);
            const std::vector<uint8_t> frame = KvfFrame(payload);
            std::copy(frame.begin(), frame.end(), image.index.begin());
            rows.push_back(converted(
                "an index of another format version", WriteKvf("kvf-idx-version.d", image),
                "analysis.kvf_idx: side-file header frame at 0x0: version 0xbfa00006 instead of 0xbfa00005"));
        }
        const std::array<uint8_t, 16> otherGuid{{9}};
        const std::string guids = "analysis.kvf_idx: library header frame at 0x34: container GUID " +
                                  QORV::GVL::GENERIC::CGuid::FromBytes(otherGuid.data()).ToString() +
                                  " instead of analysis.kvf's " +
                                  QORV::GVL::GENERIC::CGuid::FromBytes(indexed.guid.data()).ToString();
        {
            KvfAnalysisDescription d = indexed;
            d.indexGuid = otherGuid;
            rows.push_back(converted("an index of another container",
                                     WriteKvf("kvf-idx-guid.d", BuildKvfAnalysis(d)), guids));
        }
        {
            // Without a spectrum table only the index could list the spectra.
            KvfAnalysisDescription d = indexed;
            d.indexGuid = otherGuid;
            d.withSpectrumTable = false;
            FaultCase row =
                failed("an index of another container, and no spectrum table",
                       WriteKvf("kvf-idx-guid-no-table.d", BuildKvfAnalysis(d)),
                       guids + "; analysis.kvf has no spectrum table of its own to read in its place", 131);
            row.notInErr = {"guid mismatch"};
            rows.push_back(row);
        }

        // analysis.kvf a FIFO, the input given as its folder and as the file itself. No writer
        // ever opens it: a conversion that opened it would wait for one.
        const fs::path fifo = Root() / "kvf-fifo.d";
        fs::create_directories(fifo);
        EXPECT_EQ(::mkfifo((fifo / "analysis.kvf").c_str(), 0644), 0) << std::strerror(errno);
        FaultCase folderRow =
            failed("an analysis.kvf that is a FIFO", fifo, "analysis.kvf: no regular file (a FIFO)", 124);
        folderRow.notInErr = {"CheckForReading"};
        rows.push_back(folderRow);
        FaultCase fileRow = folderRow;
        fileRow.name = "an analysis.kvf that is a FIFO, typed as the file";
        fileRow.input = fifo / "analysis.kvf";
        fileRow.err = {"lumivane: " + fileRow.input.string() +
                       ": analysis.kvf: no regular file (a FIFO) (error 124)\n"};
        fileRow.notInErr = {"IAcquiredData"};
        rows.push_back(fileRow);
        return rows;
    }

    // Texts of KLO and Voxen analyses stored in Windows-1252 keep their characters, in the
    // outputs and in the names made from them, as UTF-8 texts do.
    std::vector<FaultCase> KloAndVoxenTextCases() {
        // "Échantillon é", "Opérateur", "Acquière" and "Piège_1" in Windows-1252, or as given.
        const auto kloWith = [&](const std::string& name, const std::string& sample, const std::string& user,
                                 const std::string& software) {
            KloAnalysisDescription d = KloConversionAnalysis();
            d.sample->sampleName = sample;
            d.users.front().userName = user;
            d.registration->text1 = software;
            d.instrument->text2 = "Pi\xE8ge_1";
            const fs::path folder = Root() / name;
            WriteKloAnalysis(BuildKloAnalysis(d), folder);
            return folder;
        };
        const std::string sample1252 =
            "\xC9"
            "chantillon \xE9";
        const std::string sampleUtf8 =
            "\xC3\x89"
            "chantillon \xC3\xA9";
        const std::string sampleXml = "&#201;chantillon &#233;";
        const auto klo = [&](const std::string& name, const std::string& format,
                             const std::set<std::string>& written,
                             const std::vector<std::pair<std::string, std::string>>& holds) {
            FaultCase row;
            row.name = name;
            row.options = {"--line", "-f", format};
            row.folder = kloWith(name, sample1252, "Op\xE9rateur", "Acqui\xE8re");
            row.exitCode = 0;
            row.written = written;
            row.writtenHolds = holds;
            row.ontologies = format == "mzML";
            return row;
        };
        std::vector<FaultCase> rows = {
            klo("klo-1252-mzml", "mzML", {sampleUtf8 + ".mzML"},
                {{sampleUtf8 + ".mzML", "name=\"" + sampleXml + "\""},
                 {sampleUtf8 + ".mzML", "Op&#233;rateur"},
                 {sampleUtf8 + ".mzML", "Acqui&#232;re"},
                 {sampleUtf8 + ".mzML", "Pi&#232;ge"}}),
            klo("klo-1252-mzxml", "mzXML", {sampleUtf8 + ".mzXML"},
                {{sampleUtf8 + ".mzXML", "last=\"Op&#233;rateur\""},
                 {sampleUtf8 + ".mzXML", "Acqui&#232;re"}}),
            klo("klo-1252-mzdata", "mzData", {sampleUtf8 + ".mzData"},
                {{sampleUtf8 + ".mzData", "<sampleName>" + sampleXml + "</sampleName>"},
                 {sampleUtf8 + ".mzData", "Op&#233;rateur"}}),
            klo("klo-1252-csv", "csv",
                {sampleUtf8 + "_00000_1.00.csv", sampleUtf8 + "_00001_2.00.csv",
                 sampleUtf8 + "_00002_3.00.csv"},
                {}),
        };
        // The same texts stored as UTF-8 are taken as they are.
        FaultCase utf8;
        utf8.name = "KLO texts in UTF-8";
        utf8.options = {"--line", "-f", "mzData"};
        utf8.folder = kloWith("klo-utf8", sampleUtf8, "Op\xC3\xA9rateur", "Acqui\xC3\xA8re");
        utf8.exitCode = 0;
        utf8.written = {sampleUtf8 + ".mzData"};
        utf8.writtenHolds = {{sampleUtf8 + ".mzData", "<sampleName>" + sampleXml + "</sampleName>"},
                             {sampleUtf8 + ".mzData", "Op&#233;rateur"}};
        rows.push_back(utf8);

        // The bundled Voxen sample whose ACQUS files name the operator "Opérateur Ann" in
        // Windows-1252.
        const auto voxen = [&](const std::string& name, const std::string& format, const std::string& output,
                               const std::string& holds) {
            const fs::path folder = Root() / name;
            fs::copy(LMV_VOXEN_SAMPLE_ANALYSIS, folder, fs::copy_options::recursive);
            for (const char* spectrum : {"0_A1/1/1SRef/ACQUS", "0_A1/1/2SLin/ACQUS"}) {
                std::string text = ReadBytes(folder / spectrum);
                text.replace(text.find("<Ann Smith>"), 11, "<Op\xE9rateur Ann>");
                std::ofstream(folder / spectrum, std::ios::binary | std::ios::trunc) << text;
            }
            FaultCase row;
            row.name = name;
            row.options = {"--profile", "-f", format};
            row.folder = folder;
            row.exitCode = 0;
            row.written = {output};
            row.writtenHolds = {{output, holds}};
            return row;
        };
        rows.push_back(voxen("voxen-1252-mzdata", "mzData", "Analysis.mzData", "Op&#233;rateur Ann"));
        rows.push_back(voxen("voxen-1252-mzxml", "mzXML", "Analysis.mzXML", "first=\"Op&#233;rateur\""));
        rows.push_back(voxen("voxen-1252-jcamp", "jcamp", "Analysis.dx", "##ORIGIN= Op\xC3\xA9rateur Ann"));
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
        const KvfAnalysisImage many = BuildKvfAnalysis(RepeatedSmallAnalysis(3000));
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
            const std::string skipped =
                "spectrum 3 skipped: it has no line data; its file holds the header line only";
            row.err = {warning(row.folder, skipped), warning(row.folder, "2 of 3 spectra written")};
            row.written = {"Sample_00000_1.00.csv", "Sample_00001_2.00.csv", "Sample_00002_3.00.csv"};
            row.writtenHolds = {{"Sample_00002_3.00.csv", "\"M/Z\", \"Intensity\"\r\n"}};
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

    // Spectra lost to a damaged or cut KLO file are lost for the kind of data exported: one that
    // keeps that kind is written, one without it is counted (`N of M spectra written`) and
    // reaches no writer (no CSV file of its header line alone, no JCAMP-DX time); nothing is told
    // whole that is not, and a file whose profiles are all lost fails on its damage, not on a hint
    // to export lines. A directory entry beyond the types a directory holds is told in words.
    std::vector<FaultCase> KloLossCases() {
        const auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
            TarnexImage image;
            image.bytes = bytes;
            WriteKloAnalysis(image, Root() / name);
            return Root() / name;
        };
        const auto flipped = [](std::vector<uint8_t> bytes, std::size_t at, uint8_t bit) {
            bytes[at] ^= bit;
            return bytes;
        };
        // The bundled sample with a profile for every spectrum; the profiles of the spectra from
        // `movedFrom` on in session 2.
        const auto analysis = [](std::size_t movedFrom) {
            KloAnalysisDescription d = KloWithEveryProfile();
            for (std::size_t i = movedFrom; i < d.spectra.size(); ++i) d.spectra[i].blocks.profileSession = 1;
            return BuildKloAnalysis(d);
        };
        // Session 1's line-data block of spectrum `number`: the first block with that key 3.
        const auto lineBlock = [](const TarnexImage& image, uint32_t number) {
            for (const TarnexBlockInfo& block : image.sessions.at(0).blocks) {
                uint32_t type = 0;
                uint32_t key3 = 0;
                uint32_t key4 = 0;
                std::memcpy(&type, image.bytes.data() + block.offset + 12, 4);
                std::memcpy(&key3, image.bytes.data() + block.offset + 36, 4);
                std::memcpy(&key4, image.bytes.data() + block.offset + 40, 4);
                if (type == kKloAnalysisData && key3 == number && key4 == kKloLineDataKind) return block;
            }
            throw std::runtime_error("no line block");
        };
        const std::string untested = ", and the file checksum cannot be tested";
        std::vector<FaultCase> rows;

        // Lines and profiles 1-2 in session 1, profile 3 in session 2: the magic of session 2
        // damaged, or the file cut inside it.
        const TarnexImage third = analysis(2);
        const auto& second = third.sessions.at(1);
        const std::string magicStop = "analysis.klo: session 2 at " + hex(second.start) +
                                      ": session header damaged: magic 0xee000bf2 instead of 0xee000bfa; "
                                      "the sessions from there on cannot be read; spectrum 3 has no "
                                      "profile data in what can be read" +
                                      untested;
        const std::vector<uint8_t> magic = flipped(third.bytes, second.start, 0x08);
        {
            FaultCase row;
            row.name = "a KLO file whose session 2 holds profile 3, its magic damaged, profiles to CSV";
            row.options = {"--profile", "-f", "csv"};
            row.folder = write("klo-loss-magic-csv.d", magic);
            row.exitCode = 0;
            row.err = {warning(row.folder, magicStop), warning(row.folder, "2 of 3 spectra written")};
            row.notInErr = {"no spectrum it lists is lost"};
            row.log = {"Lumivane Message: WARNING: ", magicStop, "WARNING: 2 of 3 spectra written"};
            row.written = {"Sample_00000_1.00.csv", "Sample_00001_2.00.csv"};
            rows.push_back(row);
        }
        {
            FaultCase row;
            row.name = "a KLO file whose session 2 holds profile 3, its magic damaged, lines";
            row.options = {"--line"};
            row.folder = write("klo-loss-magic-lines.d", magic);
            row.exitCode = 0;
            row.err = {warning(row.folder, magicStop)};
            row.log = {"Lumivane Message: WARNING: ", magicStop};
            row.notInErr = {"spectra written", "is lost"};
            row.written = {"Sample.mzXML"};
            row.writtenHolds = {{"Sample.mzXML", "scanCount=\"3\""}};
            rows.push_back(row);
        }
        {
            const uint32_t cut = second.blocks.at(0).offset + 20;
            const std::string cutStop = "analysis.klo: cut short: the file ends at " + hex(cut) +
                                        " in session 2 at " + hex(second.start) +
                                        "; spectrum 3 has no profile data in what can be read" + untested;
            FaultCase row;
            row.name = "a KLO file cut inside session 2, which holds profile 3, profiles";
            row.options = {"--profile"};
            row.folder = write("klo-loss-cut.d", third.Truncated(cut));
            row.exitCode = 0;
            row.err = {warning(row.folder, cutStop), warning(row.folder, "2 of 3 spectra written")};
            row.log = {"Lumivane Message: WARNING: ", cutStop, "WARNING: 2 of 3 spectra written"};
            row.written = {"Sample.mzXML"};
            row.writtenHolds = {{"Sample.mzXML", "scanCount=\"2\""}};
            rows.push_back(row);
        }
        {
            // Every profile in session 2: the profile export has nothing left but the damage.
            const TarnexImage all = analysis(0);
            const uint32_t cut = all.sessions.at(1).blocks.at(1).offset + 20;
            const std::string reason = "analysis.klo: cut short: the file ends at " + hex(cut) +
                                       " in session 2 at " + hex(all.sessions.at(1).start) +
                                       "; the profile data of all 3 spectra are lost";
            FaultCase row;
            row.name = "a KLO file cut where every profile lies, profiles";
            row.options = {"--profile"};
            row.folder = write("klo-loss-all-profiles.d", all.Truncated(cut));
            row.err = {"lumivane: " + row.folder.string() + ": " + reason + " (error 100)\n"};
            row.notInErr = {"Try to export"};
            row.log = {"Error ID:  100", reason};
            rows.push_back(row);
        }

        // A line block's header names another spectrum: the line data its entry names are lost.
        const TarnexImage whole = analysis(3);
        const auto named = [&](uint32_t number, uint32_t id) {
            return "line data (block type 0x13B, keys 101, 202, " + std::to_string(number) +
                   ", 2000, 7) of spectrum " + std::to_string(number) + " (id " + std::to_string(id) + ")";
        };
        const auto headerDamage = [&](uint32_t number, uint32_t other) {
            const TarnexBlockInfo block = lineBlock(whole, number);
            return "analysis.klo: the directory of session 1 leads " + named(number, block.id) + " to " +
                   hex(block.offset) + ", but the block there names " + named(other, block.id) +
                   "; no block of the session names it: the line data of spectrum " + std::to_string(number) +
                   " are lost";
        };
        {
            // In a profile export the spectrum is written from its profile.
            const TarnexBlockInfo line1 = lineBlock(whole, 1);
            FaultCase row;
            row.name = "a KLO line block whose header names another spectrum, profiles";
            row.options = {"--profile"};
            row.folder =
                write("klo-loss-line-header-profiles.d", flipped(whole.bytes, line1.offset + 36, 0x02));
            row.exitCode = 0;
            row.err = {warning(row.folder, headerDamage(1, 3))};
            row.log = {"Lumivane Message: WARNING: ", headerDamage(1, 3)};
            row.notInErr = {"spectra written", "is lost"};
            row.written = {"Sample.mzXML"};
            row.writtenHolds = {{"Sample.mzXML", "scanCount=\"3\""}};
            rows.push_back(row);
        }
        const TarnexBlockInfo line3 = lineBlock(whole, 3);
        const std::vector<uint8_t> namesTwo = flipped(whole.bytes, line3.offset + 36, 0x01);
        for (const auto& [format, written] :
             {std::pair<std::string, std::set<std::string>>{
                  "csv", {"Sample_00000_1.00.csv", "Sample_00001_2.00.csv"}},
              std::pair<std::string, std::set<std::string>>{"jcamp", {"Sample.dx"}}}) {
            FaultCase row;
            row.name = "a KLO line block whose header names another spectrum, lines to " + format;
            row.options = {"--line", "-f", format};
            row.folder = write("klo-loss-line-header-" + format + ".d", namesTwo);
            row.exitCode = 0;
            row.err = {warning(row.folder, headerDamage(3, 2)),
                       warning(row.folder, "2 of 3 spectra written")};
            row.log = {"Lumivane Message: WARNING: ", headerDamage(3, 2), "WARNING: 2 of 3 spectra written"};
            row.written = written;
            if (format == "jcamp")
                row.writtenHolds = {{"Sample.dx", "##VAR_DIM= , , 2\r\n"},
                                    {"Sample.dx", "##LAST= 2.000000\r\n"}};
            rows.push_back(row);
        }

        {
            // A directory whose count is one above its entries reads an entry from its spare
            // spaces (type 0x20202020); the blocks' own headers stand for it.
            KloAnalysisDescription d = KloBundledSampleAnalysis();
            d.firstDirectoryCount =
                static_cast<uint32_t>(BuildKloAnalysis(d).sessions.at(0).blocks.size() + 1);
            const TarnexImage image = BuildKloAnalysis(d);
            const std::string text = "analysis.klo: directory (block type 0x1) of session 1 at " +
                                     hex(image.sessions.at(0).directoryOffset) +
                                     ": an entry names block type 538976288, beyond the types a directory "
                                     "holds; the session's blocks are found by their own headers";
            FaultCase row;
            row.name = "a KLO directory whose count is one above its entries";
            row.folder = write("klo-directory-count-above.d", image.bytes);
            row.exitCode = 0;
            row.err = {warning(row.folder, text)};
            row.notInErr = {"CTarnex", "::", "indexed types"};
            row.log = {"Lumivane Message: WARNING: ", text};
            row.written = {"Sample.mzXML"};
            row.writtenHolds = {{"Sample.mzXML", "scanCount=\"3\""}};
            rows.push_back(row);
        }
        return rows;
    }

    // Damage that could put one spectrum's values or peaks under another's number: summaries that
    // name a spectrum twice, a number no data block carries, or fewer spectra than there are; a
    // summary layout the items contradict; block headers standing in for a damaged directory; a
    // directory whose entries share an id. Each spectrum is written from its own data block with
    // what can be trusted, or told lost and counted; its scan shows its own peaks.
    std::vector<FaultCase> KloSummaryCases() {
        const TarnexImage image = BuildKloAnalysis(KloBundledSampleAnalysis());
        const TarnexSessionInfo& session = image.sessions.at(0);
        const auto row = [](const std::string& name, const fs::path& folder, const char* format,
                            const std::vector<std::string>& warnings) {
            return WarnedRow(name, folder, {"-f", format}, warnings);
        };
        const KloSampleTexts klo;
        std::vector<FaultCase> rows;

        // The collection's payload: the count, then each item as a byte block (length, bytes), the
        // spectrum number at 8 of an item.
        const TarnexBlockInfo collection = FindKloBlock(image, kKloSummaryCollection, 0, 0).second;
        const uint32_t count = collection.offset + 48;
        std::vector<uint32_t> items;
        for (uint32_t at = count + 4, i = 0; i < WordAt(image, count); ++i, at += 4 + WordAt(image, at))
            items.push_back(at + 4);
        const auto summaryWarning = [&](const std::string& spectra) {
            return "analysis.klo: spectrum summaries (block type 0x13D, keys 101, 202, -, 2000, 7) of " +
                   spectra + " at " + hex(collection.offset) +
                   ": block checksum does not match; its data are used as stored";
        };
        {
            // Spectrum 2's number becomes 3.
            FaultCase c =
                row("a flipped bit turning spectrum 2's number into 3 in the KLO summaries",
                    WriteKlo("klo-summary-number.d", image, {{items.at(1) + 8, 0x01}}), "csv",
                    {summaryWarning("spectra 1-3"),
                     "analysis.klo: the spectrum summaries name spectrum 3 twice; no spectrum summary names "
                     "spectrum 2, whose data blocks are there; spectra 2-3 are written from their" +
                         klo.alone});
            c.written = {"Sample_00000_1.00.csv", "Sample_00001.csv", "Sample_00002.csv"};
            c.writtenHolds = {{"Sample_00000_1.00.csv", "150.500000,20.000000"},
                              {"Sample_00001.csv", "499.750000,12.000000"},
                              {"Sample_00002.csv", "350.125000,13.000000"}};
            c.notInErr = {"spectra written"};
            rows.push_back(c);
        }
        {
            // The count says 1 of 3.
            FaultCase c =
                row("a flipped bit turning the KLO summaries' count 3 into 1",
                    WriteKlo("klo-summary-count.d", image, {{count, 0x02}}), "mzXML",
                    {summaryWarning("spectrum 1"),
                     "analysis.klo: no spectrum summary names spectra 2-3, whose data blocks are there; "
                     "spectra 2-3 are written from their" +
                         klo.alone});
            c.written = {"Sample.mzXML"};
            c.writtenHolds = {{"Sample.mzXML", "scanCount=\"3\""},
                              {"Sample.mzXML", klo.Scan(1, klo.scan1, klo.peaks1)},
                              {"Sample.mzXML", klo.Scan(2, klo.unknown2, klo.peaks2)},
                              {"Sample.mzXML", klo.Scan(3, klo.unknown3, klo.peaks3)}};
            c.notInErr = {"spectra written"};
            rows.push_back(c);
        }
        {
            // Spectrum 1's number becomes 32769.
            FaultCase c =
                row("a flipped bit turning spectrum 1's number into 32769 in the KLO summaries",
                    WriteKlo("klo-summary-32769.d", image, {{items.at(0) + 9, 0x80}}), "csv",
                    {summaryWarning("spectra 1-3"),
                     "analysis.klo: the spectrum summaries name spectrum 32769, which no data block "
                     "carries; no spectrum summary names spectrum 1, whose data blocks are there; "
                     "spectrum 1 is written from its" +
                         klo.alone});
            c.written = {"Sample_00000.csv", "Sample_00001_2.00.csv", "Sample_00002_3.00.csv"};
            c.writtenHolds = {{"Sample_00000.csv", "300.250000,40.000000"},
                              {"Sample_00001_2.00.csv", "499.750000,12.000000"},
                              {"Sample_00002_3.00.csv", "350.125000,13.000000"}};
            c.notInErr = {"spectra written"};
            rows.push_back(c);
        }
        {
            // The global data's layout word 0xBFA00005 becomes 0xBFA00001 (items of 76 and more
            // bytes read as the 8 of the first layout would number the spectra 0, 1, 2), or a
            // layout this reader does not know.
            const TarnexBlockInfo global =
                FindKloBlock(image, kKloAnalysisData, 4, kKloGlobalDataKind).second;
            for (const auto& [name, bit, told] :
                 {std::tuple{
                      "1", uint8_t{0x04},
                      "the spectrum summaries do not fit the summary layout 0xBFA00001 of the global data "
                      "(summaries 1-3)"},
                  std::tuple{"7", uint8_t{0x02},
                             "the global data name an unknown summary layout 0xBFA00007"}}) {
                FaultCase c =
                    row(std::string("a flipped bit turning the KLO summary layout 5 into ") + name,
                        WriteKlo(std::string("klo-summary-layout-") + name + ".d", image,
                                 {{global.offset + 48, bit}}),
                        "mzXML",
                        {"analysis.klo: global data " + klo.keys + "0, 1000, 7) at " + hex(global.offset) +
                             ": block checksum does not match; its data are used as stored",
                         "analysis.klo: " + std::string(told) + "; spectra 1-3 are written from their" +
                             klo.alone});
                c.written = {"Sample.mzXML"};
                c.writtenHolds = {{"Sample.mzXML", "scanCount=\"3\""},
                                  {"Sample.mzXML", klo.Scan(2, klo.unknown2, klo.peaks2)},
                                  {"Sample.mzXML", klo.Scan(3, klo.unknown3, klo.peaks3)}};
                c.notInErr = {"spectra written"};
                rows.push_back(c);
            }
        }

        // A directory that fails its checksum (a bit of its spare room) is replaced by the blocks'
        // headers; a second bit in a line block's key 3 makes two headers name one spectrum. The
        // header that matches its checksum is taken; the other spectrum is lost.
        const auto [line2Index, line2] = FindKloBlock(image, kKloAnalysisData, 3, 2);
        const auto [line3Index, line3] = FindKloBlock(image, kKloAnalysisData, 3, 3);
        const uint32_t spare = session.directoryOffset + 48 + session.directoryPayloadSize - 1;
        const std::string directoryWarning =
            "analysis.klo: directory (block type 0x1) of session 1 at " + hex(session.directoryOffset) +
            ": block checksum does not match; the session's blocks are found "
            "by their own headers";
        const auto lostWarning = [&](uint32_t lost, uint32_t named, const TarnexBlockInfo& block) {
            return "analysis.klo: the directory of session 1 leads " + klo.Line(lost, block.id) + " to " +
                   hex(block.offset) + ", but the block there names " + klo.Line(named, block.id) +
                   "; no block of the session names it: the line data of spectrum " + std::to_string(lost) +
                   " are lost";
        };
        {
            FaultCase c =
                row("a damaged KLO directory and spectrum 3's line block naming spectrum 2",
                    WriteKlo("klo-headers-3-as-2.d", image, {{spare, 0x01}, {line3.offset + 36, 0x01}}),
                    "mzXML", {directoryWarning, lostWarning(3, 2, line3), "2 of 3 spectra written"});
            c.written = {"Sample.mzXML"};
            c.writtenHolds = {{"Sample.mzXML", "scanCount=\"2\""},
                              {"Sample.mzXML", klo.Scan(2, klo.scan2, klo.peaks2)}};
            rows.push_back(c);
        }
        {
            FaultCase c =
                row("a damaged KLO directory and spectrum 2's line block naming spectrum 3",
                    WriteKlo("klo-headers-2-as-3.d", image, {{spare, 0x01}, {line2.offset + 36, 0x01}}),
                    "mzXML", {directoryWarning, lostWarning(2, 3, line2), "2 of 3 spectra written"});
            c.written = {"Sample.mzXML"};
            c.writtenHolds = {{"Sample.mzXML", "scanCount=\"2\""},
                              {"Sample.mzXML", klo.Scan(3, klo.scan3, klo.peaks3)}};
            rows.push_back(c);
        }
        {
            // The lost spectrum keeps its place in a CSV set too: spectrum 3 keeps its own name.
            FaultCase c =
                row("a damaged KLO directory and spectrum 2's line block naming spectrum 3, CSV",
                    WriteKlo("klo-headers-2-as-3-csv.d", image, {{spare, 0x01}, {line2.offset + 36, 0x01}}),
                    "csv", {directoryWarning, lostWarning(2, 3, line2), "2 of 3 spectra written"});
            c.written = {"Sample_00000_1.00.csv", "Sample_00002_3.00.csv"};
            c.writtenHolds = {{"Sample_00002_3.00.csv", "\r\n350.125000,"}};
            rows.push_back(c);
        }
        {
            // Spectrum 2's entry holds the id of spectrum 3's block, and spectrum 1's profile block
            // header a damaged magic: the session cannot be walked, so the stored entries stand, and
            // the search for spectrum 2's line data leads to spectrum 3's block.
            const TarnexBlockInfo profile1 =
                FindKloBlock(image, kKloAnalysisData, 4, kKloProfileDataKind).second;
            TarnexImage damaged = image;
            const uint32_t entryId =
                session.directoryOffset + 48 + 12 + 44 * static_cast<uint32_t>(line2Index) + 8;
            std::memcpy(damaged.bytes.data() + entryId, &line3.id, sizeof line3.id);
            damaged.bytes.at(profile1.offset) ^= 0x01;
            const fs::path folder = Root() / "klo-duplicate-id.d";
            WriteKloAnalysis(damaged, folder);
            FaultCase c = row(
                "a KLO directory whose entries of spectra 2 and 3 share an id, in a session that "
                "cannot be walked",
                folder, "mzXML",
                {"analysis.klo: directory (block type 0x1) of session 1 at " + hex(session.directoryOffset) +
                     ": block checksum does not match; its entries are used as stored, each checked "
                     "against its block",
                 "analysis.klo: the directory of session 1 leads " + klo.Line(2, line3.id) + " to " +
                     hex(line3.offset) + ", but the block there names " + klo.Line(3, line3.id) +
                     "; no block of the session names it: the line data of spectrum 2 are lost",
                 "2 of 3 spectra written"});
            c.options.push_back("--line");
            c.written = {"Sample.mzXML"};
            c.writtenHolds = {{"Sample.mzXML", "scanCount=\"2\""},
                              {"Sample.mzXML", klo.Scan(3, klo.scan3, klo.peaks3)}};
            rows.push_back(c);
        }
        static_cast<void>(line3Index);
        return rows;
    }

    // Blocks of a KLO file found where their directory does not lead: a spectrum's intact block in
    // a later session against a damaged header in session 1 naming it, blocks a directory does not
    // list, and single summary blocks that fail their checksum or cannot be read at all. Each
    // spectrum is written from its own block or told lost and counted; never under another's
    // number.
    std::vector<FaultCase> KloSessionBlockCases() {
        const auto row = [](const std::string& name, const fs::path& folder, const std::string& format,
                            const std::vector<std::string>& warnings) {
            return WarnedRow(name, folder, {"-f", format}, warnings);
        };
        const KloSampleTexts klo;
        const auto directoryOf = [](const TarnexImage& image, std::size_t session) {
            return "analysis.klo: directory (block type 0x1) of session " + std::to_string(session + 1) +
                   " at " + hex(image.sessions.at(session).directoryOffset);
        };
        std::vector<FaultCase> rows;

        // Spectrum 3's blocks in a later session; session 1's directory fails its checksum (a bit
        // of its spare room) and spectrum 1's line header names spectrum 3. Spectrum 3 is read
        // from its own block; spectrum 1's line data are lost.
        for (const std::size_t later : {std::size_t{1}, std::size_t{2}}) {
            KloAnalysisDescription d = KloBundledSampleAnalysis();
            d.spectra.at(2).blocks.session = later;
            if (later == 2) d.spectra.at(1).blocks.session = 1;
            const TarnexImage image = BuildKloAnalysis(d);
            const TarnexSessionInfo& first = image.sessions.at(0);
            const TarnexBlockInfo line1 = FindKloBlock(image, kKloAnalysisData, 3, 1).second;
            const std::vector<std::pair<uint32_t, uint8_t>> flips = {
                {first.directoryOffset + 48 + first.directoryPayloadSize - 1, 0x01},
                {line1.offset + 36, 0x02}};
            const std::vector<std::string> told = {
                directoryOf(image, 0) +
                    ": block checksum does not match; the session's blocks are found by "
                    "their own headers",
                "analysis.klo: the directory of session 1 leads " + klo.Line(1, line1.id) + " to " +
                    hex(line1.offset) + ", but the block there names " + klo.Line(3, line1.id) +
                    "; no block of the session names it: the line data of spectrum 1 are lost",
                "2 of 3 spectra written"};
            const std::string where = " in session " + std::to_string(later + 1);
            FaultCase c =
                row("a damaged KLO header in session 1 naming spectrum 3, whose own block is" + where,
                    WriteKlo("klo-later-session-" + std::to_string(later + 1) + ".d", image, flips), "mzXML",
                    told);
            c.written = {"Sample.mzXML"};
            c.writtenHolds = {{"Sample.mzXML", "scanCount=\"2\""},
                              {"Sample.mzXML", klo.Scan(2, klo.scan2, klo.peaks2)},
                              {"Sample.mzXML", klo.Scan(3, klo.scan3, klo.peaks3)}};
            rows.push_back(c);
            if (later == 2) continue;
            FaultCase csv = row(
                "a damaged KLO header in session 1 naming spectrum 3, whose own block is" + where + ", CSV",
                WriteKlo("klo-later-session-csv.d", image, flips), "csv", told);
            csv.written = {"Sample_00001_2.00.csv", "Sample_00002_3.00.csv"};
            csv.writtenHolds = {{"Sample_00002_3.00.csv", "\r\n350.125000,13.000000"}};
            rows.push_back(csv);
        }

        // A directory listing the first blocks of its session only, its checksum matching: the
        // others are found by their headers; where they cannot be walked, what they held is lost.
        {
            KloAnalysisDescription d = KloBundledSampleAnalysis();
            const TarnexImage whole = BuildKloAnalysis(d);
            const auto total = static_cast<uint32_t>(whole.sessions.at(0).blocks.size());
            d.firstDirectoryCount = total - 3;
            const TarnexImage image = BuildKloAnalysis(d);
            FaultCase c = row(
                "a KLO directory that lists all but the last three blocks of its session",
                WriteKlo("klo-directory-lists-fewer.d", image, {}), "mzXML",
                {directoryOf(image, 0) + ": it lists " + std::to_string(total - 3) + " of the session's " +
                 std::to_string(total) + " blocks; the other 3 are found by their own headers"});
            c.notInErr = {"has no line data", "spectra written", "lost"};
            c.written = {"Sample.mzXML"};
            c.writtenHolds = {{"Sample.mzXML", "scanCount=\"3\""},
                              {"Sample.mzXML", klo.Scan(2, klo.scan2, klo.peaks2)},
                              {"Sample.mzXML", klo.Scan(3, klo.scan3, klo.peaks3)}};
            rows.push_back(c);

            // The second block it does not list (spectrum 3's line data) has a damaged magic: the
            // walk stops there.
            const TarnexBlockInfo stop = image.sessions.at(0).blocks.at(total - 2);
            FaultCase lost =
                row("a KLO directory that lists all but the last three blocks, the second of them damaged",
                    WriteKlo("klo-directory-lists-fewer-damaged.d", image, {{stop.offset, 0x01}}), "mzXML",
                    {directoryOf(image, 0) + ": it lists " + std::to_string(total - 3) +
                         " blocks, fewer than the session holds; 1 more is found by its own header; the "
                         "session's block headers cannot be walked past " +
                         hex(stop.offset) + ": blocks behind it that it does not list are lost",
                     "2 of 3 spectra written"});
            lost.notInErr = {"has no line data"};
            lost.written = {"Sample.mzXML"};
            lost.writtenHolds = {{"Sample.mzXML", "scanCount=\"2\""},
                                 {"Sample.mzXML", klo.Scan(2, klo.scan2, klo.peaks2)}};
            rows.push_back(lost);
        }

        // Single summary blocks, new and old kind: spectrum 2's number turned into 3 (its block
        // then fails its checksum), or its block header damaged. Spectrum 2 is written from its
        // own data blocks, never with spectrum 3's peaks.
        for (const KloSummaryForm form : {KloSummaryForm::SingleBlocks, KloSummaryForm::OldQuick}) {
            const bool single = form == KloSummaryForm::SingleBlocks;
            const std::string kind = single ? "single" : "old single";
            KloAnalysisDescription d = KloBundledSampleAnalysis();
            d.summaryForm = form;
            const TarnexImage image = BuildKloAnalysis(d);
            std::vector<TarnexBlockInfo> summaries;
            for (const TarnexBlockInfo& block : image.sessions.at(0).blocks)
                if (WordAt(image, block.offset + 12) == (single ? kKloSummary : kKloOldLineQuick))
                    summaries.push_back(block);
            const TarnexBlockInfo second = summaries.at(1);
            const std::string summary = single
                                            ? "spectrum summary (block type 0x13C, keys 101, 202, 1, 2000, 7)"
                                            : "spectrum summary (block type 0x20, keys 7, -, -, -, -)";
            FaultCase number =
                row("a flipped bit turning spectrum 2's number into 3 in " + kind + " KLO summary blocks",
                    WriteKlo("klo-" + std::string(single ? "single" : "old") + "-summary-number.d", image,
                             {{second.offset + 48 + 4 + 8, 0x01}}),
                    "mzXML",
                    {"analysis.klo: " + summary + " at " + hex(second.offset) +
                         ": block checksum does not match; its data are used as stored",
                     "analysis.klo: the spectrum summaries name spectrum 3 twice; no spectrum summary names "
                     "spectrum 2, whose data blocks are there; spectra 2-3 are written from their" +
                         klo.alone});
            number.written = {"Sample.mzXML"};
            number.writtenHolds = {{"Sample.mzXML", "scanCount=\"3\""},
                                   {"Sample.mzXML", klo.Scan(1, klo.scan1, klo.peaks1)},
                                   {"Sample.mzXML", klo.Scan(2, klo.unknown2, klo.peaks2)}};
            number.notInErr = {"spectra written"};
            rows.push_back(number);

            FaultCase header =
                row("a damaged header of spectrum 2's block in " + kind + " KLO summary blocks",
                    WriteKlo("klo-" + std::string(single ? "single" : "old") + "-summary-header.d", image,
                             {{second.offset, 0x01}}),
                    "mzXML",
                    {"analysis.klo: " + summary + " (id " + std::to_string(second.id) + ") in session 1 at " +
                     hex(second.offset) +
                     ": block header damaged: magic 0xdada0bfb instead of 0xdada0bfa; its data are used as "
                     "stored"});
            header.written = {"Sample.mzXML"};
            header.writtenHolds = {{"Sample.mzXML", "scanCount=\"3\""},
                                   {"Sample.mzXML", klo.Scan(2, klo.scan2, klo.peaks2)},
                                   {"Sample.mzXML", klo.Scan(3, klo.scan3, klo.peaks3)}};
            header.notInErr = {"spectra written", "(error", "left out", "no spectrum summary names"};
            rows.push_back(header);
            if (single) continue;

            // The old single summaries share their type and klo.keys: where the header of spectrum 1's
            // block names another type, spectrum 3's block, which its own entry lists, must not
            // stand for it.
            const TarnexBlockInfo first = summaries.at(0);
            FaultCase type =
                row("a damaged type in the header of spectrum 1's block in old single KLO summary blocks",
                    WriteKlo("klo-old-summary-type.d", image, {{first.offset + 12, 0x40}}), "mzXML",
                    {"analysis.klo: the directory of session 1 leads " + summary + " (id " +
                         std::to_string(first.id) + ") to " + hex(first.offset) +
                         ", but the block there names block (block type 0x60, keys 7, "
                         "-, -, -, -) (id " +
                         std::to_string(first.id) + "); no block of the session names it",
                     "analysis.klo: " + summary + " (id " + std::to_string(first.id) + ") in session 1 at " +
                         hex(first.offset) +
                         ": no block of the session answers to its directory entry; the spectrum summary it "
                         "holds "
                         "is left out",
                     "analysis.klo: no spectrum summary names spectrum 1, whose data blocks are there; "
                     "spectrum 1 "
                     "is written from its" +
                         klo.alone});
            type.written = {"Sample.mzXML"};
            type.writtenHolds = {{"Sample.mzXML", "scanCount=\"3\""},
                                 {"Sample.mzXML", klo.Scan(1, "PT0.00000000S\" msLevel=\"1", klo.peaks1)},
                                 {"Sample.mzXML", klo.Scan(3, klo.scan3, klo.peaks3)}};
            type.notInErr = {"spectra written"};
            rows.push_back(type);
        }
        return rows;
    }

    // A KLO spectrum that is not written keeps its place, whichever damage costs it: its data
    // behind a session that cannot be read, a summary number that names no spectrum beside a
    // stopped walk, a summary layout the items contradict beside a stopped walk, a condition value
    // from summaries that fail their checksum. It is named and counted, the spectra after it keep
    // their scan numbers and CSV names, and no count exceeds the spectra the analysis lists.
    std::vector<FaultCase> KloPlaceCases() {
        // The sample with the blocks of spectrum `moved` (1-based) in a second session, whose magic
        // is damaged so that the walk stops there, and the bits `flips` (offset, mask) flipped.
        const auto stopped = [&](uint32_t moved) {
            KloAnalysisDescription d = KloBundledSampleAnalysis();
            d.spectra.at(moved - 1).blocks.session = 1;
            return BuildKloAnalysis(d);
        };
        const auto magicStop = [](const TarnexImage& image, const std::string& lost) {
            return "analysis.klo: session 2 at " + hex(image.sessions.at(1).start) +
                   ": session header damaged: magic 0xee000bf2 instead of 0xee000bfa; the sessions from "
                   "there on cannot be read; " +
                   lost + ", and the file checksum cannot be tested";
        };
        const auto scanOf = [](int num, const std::string& time) {
            return "<scan num=\"" + std::to_string(num) + "\" centroided=\"1\" retentionTime=\"PT" + time +
                   "S\"";
        };
        const KloSampleTexts klo;
        std::vector<FaultCase> rows;

        // Spectrum 2's only block in a session that cannot be read.
        const TarnexImage second = stopped(2);
        const uint32_t magic = second.sessions.at(1).start;
        for (const char* format : {"mzXML", "csv"}) {
            FaultCase c = WarnedRow(
                std::string("a KLO spectrum whose only block lies behind a damaged session, ") + format,
                WriteKlo(std::string("klo-place-lost-") + format + ".d", second, {{magic, 0x08}}),
                {"-f", format}, {magicStop(second, "spectrum 2 is lost (1 of 3)"), "2 of 3 spectra written"});
            c.notInErr = {"no spectrum"};
            if (std::string(format) == "csv") {
                c.written = {"Sample_00000_1.00.csv", "Sample_00002_3.00.csv"};
                c.writtenHolds = {{"Sample_00002_3.00.csv", "\r\n350.125000,"}};
            } else {
                c.written = {"Sample.mzXML"};
                c.writtenHolds = {{"Sample.mzXML", "scanCount=\"2\""},
                                  {"Sample.mzXML", scanOf(3, "3.00000000")}};
            }
            rows.push_back(c);
        }

        // Spectrum 3 behind the stop, and spectrum 2's summary number 2 turned into 6: 6 is no
        // spectrum, so it is not counted among the lost; spectrum 2 is written from its blocks.
        const TarnexImage third = stopped(3);
        const TarnexBlockInfo collection = FindKloBlock(third, kKloSummaryCollection, 0, 0).second;
        const uint32_t count = collection.offset + 48;
        std::vector<uint32_t> items;
        for (uint32_t at = count + 4, i = 0; i < WordAt(third, count); ++i, at += 4 + WordAt(third, at))
            items.push_back(at + 4);
        const std::string summaryWarning =
            "analysis.klo: spectrum summaries (block type 0x13D, keys 101, 202, -, 2000, 7) of spectra 1-3 "
            "at " +
            hex(collection.offset) + ": block checksum does not match; its data are used as stored";
        {
            FaultCase c = WarnedRow(
                "a KLO summary number 2 turned into 6 and spectrum 3 behind a damaged session",
                WriteKlo("klo-place-number-6.d", third,
                         {{items.at(1) + 8, 0x04}, {third.sessions.at(1).start, 0x08}}),
                {"-f", "mzXML"},
                {summaryWarning,
                 "analysis.klo: the spectrum summaries name spectrum 6, which no data block carries; no "
                 "spectrum "
                 "summary names spectrum 2, whose data blocks are there; spectrum 2 is written from its" +
                     klo.alone,
                 magicStop(third,
                           "spectrum 3 is lost (1 of 3)"
                           "; spectrum 2 has no profile data in what can be read"),
                 "2 of 3 spectra written"});
            c.notInErr = {"spectrum 6 is", "spectra 6", "of 4"};
            c.written = {"Sample.mzXML"};
            c.writtenHolds = {{"Sample.mzXML", "scanCount=\"2\""}, {"Sample.mzXML", scanOf(2, "0.00000000")}};
            rows.push_back(c);
        }
        {
            // The layout word 5 turned into 1: the summaries are not read, and spectrum 3, which
            // only its summary named, is counted lost.
            const TarnexBlockInfo global =
                FindKloBlock(third, kKloAnalysisData, 4, kKloGlobalDataKind).second;
            FaultCase c = WarnedRow(
                "a KLO summary layout 5 turned into 1 and spectrum 3 behind a damaged session",
                WriteKlo("klo-place-layout.d", third,
                         {{global.offset + 48, 0x04}, {third.sessions.at(1).start, 0x08}}),
                {"-f", "mzXML"},
                {"analysis.klo: global data (block type 0x13B, keys 101, 202, 0, 1000, 7) at " +
                     hex(global.offset) + ": block checksum does not match; its data are used as stored",
                 "analysis.klo: the spectrum summaries do not fit the summary layout 0xBFA00001 of the "
                 "global "
                 "data (summaries 1-3); spectra 1-2 are written from their" +
                     klo.alone,
                 magicStop(third,
                           "the spectrum of 1 summary is lost (1 of 3)"
                           "; spectrum 2 has no profile data in what can be read"),
                 "2 of 3 spectra written"});
            c.written = {"Sample.mzXML"};
            c.writtenHolds = {{"Sample.mzXML", "scanCount=\"2\""}};
            rows.push_back(c);
        }

        // A bit of spectrum 1's condition value in summaries that then fail their checksum: the
        // spectrum is named and counted, and spectra 2 and 3 keep their places.
        const TarnexImage sample = BuildKloAnalysis(KloBundledSampleAnalysis());
        const TarnexBlockInfo sampleCollection = FindKloBlock(sample, kKloSummaryCollection, 0, 0).second;
        const uint32_t first = sampleCollection.offset + 48 + 4 + 4;
        // The item's byte blocks end with the codes, then the auxiliary number: code 4 is the
        // 8 bytes before the item's end.
        const uint32_t condition = first + WordAt(sample, first - 4) - 8;
        for (const char* format : {"mzXML", "csv"}) {
            FaultCase c = WarnedRow(
                std::string("a flipped bit of spectrum 1's condition value in the KLO summaries, ") + format,
                WriteKlo(std::string("klo-place-condition-") + format + ".d", sample,
                         {{condition + 1, 0x01}}),
                {"-f", format},
                {"analysis.klo: spectrum summaries (block type 0x13D, keys 101, 202, -, 2000, 7) of spectra "
                 "1-3 "
                 "at " +
                     hex(sampleCollection.offset) +
                     ": block checksum does not match; its data are used as stored",
                 "analysis.klo: the spectrum summaries, which do not match their checksum, give spectrum 1 "
                 "the "
                 "condition value 3.58732e-43, by which a spectrum is left out; spectrum 1 is not written",
                 "2 of 3 spectra written"});
            if (std::string(format) == "csv") {
                c.written = {"Sample_00001_2.00.csv", "Sample_00002_3.00.csv"};
            } else {
                c.written = {"Sample.mzXML"};
                c.writtenHolds = {{"Sample.mzXML", "scanCount=\"2\""},
                                  {"Sample.mzXML", scanOf(2, "2.00000000")},
                                  {"Sample.mzXML", scanOf(3, "3.00000000")}};
            }
            rows.push_back(c);
        }
        return rows;
    }

    // Records of analysis.kvf that contradict themselves (one flipped bit each, in an analysis of
    // three spectra with its side files): what the record's own fields support is read, or the
    // record is left out, and either is told.
    // The analysis the KVF record rows damage: three spectra with profile and line data, the two
    // last with a precursor and a collision energy (typed and legacy), an index and a table.
    static KvfAnalysisDescription RecordRowAnalysis() {
        KvfAnalysisDescription d;
        d.calibrationBlob = LinearCalibrationBlob(100.0, 0.5);
        d.sampleName = "Sample One";
        d.operatorName = "Ann Smith";
        d.withIndex = true;
        d.withTable = true;
        for (uint32_t s = 0; s < 3; ++s) {
            KvfSpectrumDescription spectrum;
            spectrum.retentionTicks = 10000u * (s + 1);
            spectrum.profile = KvfProfileDescription{9, {}, {}};
            for (uint32_t i = 0; i < 40; ++i) spectrum.profile->values.push_back(1.0 + i + 100.0 * s);
            KvfLinesDescription lines{1, {}, {}};
            for (uint32_t i = 0; i < 11; ++i) {
                lines.positions.push_back(4.0 + 3.0 * i);
                lines.intensities.push_back(10.0 + i + 100.0 * s);
            }
            spectrum.lines = lines;
            if (s != 0) {
                spectrum.msLevel = 2;
                spectrum.precursors = {s == 1 ? 500.25f : 300.5f};
                spectrum.collisionEnergyForm =
                    s == 1 ? KvfCollisionEnergyForm::kTyped : KvfCollisionEnergyForm::kLegacy;
                spectrum.collisionEnergy = s == 1 ? 35.0 : 20.0;
            }
            d.spectra.push_back(spectrum);
        }
        return d;
    }

    std::vector<FaultCase> KvfRecordCases() {
        const KvfAnalysisImage clean = BuildKvfAnalysis(RecordRowAnalysis());
        // What an mzXML output says of the analysis and its spectra, without the input's path,
        // its checksum and the output's own.
        const auto contentOf = [](const fs::path& file) {
            const std::string text = ReadBytes(file);
            const std::size_t from = text.find("<msInstrument>");
            const std::size_t to = text.find("</msRun>");
            return from == std::string::npos || to == std::string::npos ? text : text.substr(from, to - from);
        };
        const auto scansOf = [](const std::string& content) {
            const std::size_t from = content.find("<scan ");
            return from == std::string::npos ? content : content.substr(from);
        };
        const auto convertedClean = [&](const std::string& name, const std::vector<std::string>& options) {
            const fs::path folder = WriteKvf(name, clean);
            std::vector<std::string> args = {"convert"};
            args.insert(args.end(), options.begin(), options.end());
            args.push_back(folder.string());
            const ProgramRun run = Run(args);
            EXPECT_EQ(run.exitCode, 0) << run.err;
            EXPECT_EQ(run.err, "");
            const std::string content = contentOf(folder / "Sample One.mzXML");
            fs::remove_all(folder);
            return content;
        };
        const std::string lineContent = convertedClean("kvf-record-clean.d", {});
        const std::string profileContent = convertedClean("kvf-record-clean-profile.d", {"--profile"});
        EXPECT_NE(lineContent.find("<operator first=\"Ann\" last=\"Smith\"/>"), std::string::npos)
            << lineContent;
        EXPECT_NE(lineContent.find("collisionEnergy=\"35\""), std::string::npos) << lineContent;
        EXPECT_NE(lineContent.find("collisionEnergy=\"20\""), std::string::npos) << lineContent;
        EXPECT_NE(lineContent.find(">500.25000000</precursorMz>"), std::string::npos) << lineContent;

        // The sub-record of `type` in the region of the condition at `condition`.
        const auto subRecord = [&clean](uint64_t condition, uint16_t type) -> uint64_t {
            uint32_t size = 0, region = 0;
            std::memcpy(&size, clean.analysis.data() + condition, 4);
            std::memcpy(&region, clean.analysis.data() + condition + 8, 4);
            for (uint64_t at = condition + region; at + 8 <= condition + size;) {
                uint32_t length = 0;
                uint16_t found = 0;
                std::memcpy(&length, clean.analysis.data() + at, 4);
                std::memcpy(&found, clean.analysis.data() + at + 4, 2);
                if (found == type) return at;
                if (length < 8) break;
                at += length;
            }
            ADD_FAILURE() << "no record " << type << " in the condition at " << condition;
            return 0;
        };
        std::vector<FaultCase> rows;
        // One row: `bit` of the byte at `at` flipped; each text of `warnings` on standard error, the
        // first of them also in the log; the output holds each of `holds`.
        // `first` to `last` (inclusive) zeroed in place of a bit flipped when `last` is given;
        // without the side files while `ownListsOnly` holds, so analysis.kvf's own lists are read.
        bool ownListsOnly = false;
        const auto row = [&](const std::string& name, uint64_t at, uint8_t bit,
                             const std::vector<std::string>& options,
                             const std::vector<std::string>& warnings, const std::vector<std::string>& holds,
                             const std::string& output = "Sample One.mzXML", uint64_t zeroedTo = 0) {
            KvfAnalysisImage image = clean;
            if (ownListsOnly) {
                image.index.clear();
                image.table.clear();
            }
            if (zeroedTo != 0)
                std::fill(image.analysis.begin() + static_cast<std::ptrdiff_t>(at),
                          image.analysis.begin() + static_cast<std::ptrdiff_t>(zeroedTo) + 1, uint8_t{0});
            else
                image.analysis[at] ^= bit;
            rows.push_back(KvfWarnedRow(name, image, options, warnings, holds, output));
        };
        const std::string kvf = "analysis.kvf: ";
        const KvfSpectrumOffsets& second = clean.spectra[1];

        // Type words: the record is read as the kind its size and layout are exactly, and the
        // output is the undamaged analysis's.
        row("kvf-record-description-type.d", clean.description + 4, 0x01, {},
            {kvf + "analysis description at " + hex(clean.description) +
             ": its type word 0xbfa03002 contradicts its size and layout, which are an analysis "
             "description's; it is read as one"},
            {lineContent});
        row("kvf-record-definitions-type.d", clean.definitions + 4, 0x10, {},
            {kvf + "parameter-definition table at " + hex(clean.definitions) +
             ": its type word 0xbfa03012 contradicts its size and layout, which are a parameter-definition "
             "table's; it is read as one"},
            {lineContent});
        const uint64_t valueTable = subRecord(second.condition, 0x0012);
        row("kvf-record-value-table-type.d", valueTable + 4, 0x01, {},
            {kvf + "double value table of spectrum 2 at " + hex(valueTable) +
             ": its type word 0xbfa00013 contradicts its size and layout, which are a double value table's; "
             "it is read as one"},
            {lineContent});
        const uint64_t precursors = subRecord(second.condition, 0x0005);
        row("kvf-record-precursor-type.d", precursors + 4, 0x04, {},
            {kvf + "precursor list of spectrum 2 at " + hex(precursors) +
             ": its type word 0xbfa00001 contradicts its size and layout, which are a precursor list's; "
             "it is read as one"},
            {lineContent});

        // Offsets past their record: the text is not read, and none runs into the next.
        const uint64_t sampleNameOffset = clean.description + 8 + 4 * 8;
        uint32_t sampleNameAt = 0;
        std::memcpy(&sampleNameAt, clean.analysis.data() + sampleNameOffset, 4);
        uint32_t descriptionSize = 0;
        std::memcpy(&descriptionSize, clean.analysis.data() + clean.description, 4);
        row("kvf-record-description-text.d", sampleNameOffset + 1, 0x01, {},
            {kvf + "analysis description at " + hex(clean.description) + ": the offset " +
             hex(sampleNameAt + 0x100) + " of its sample name lies past its end at " + hex(descriptionSize) +
             "; the sample name is not read, and the acquisition software version before it ends at its "
             "first zero byte"},
            {"<software type=\"acquisition\" name=\"AcquisitionControl\" version=\"4.1\"/>",
             scansOf(lineContent)},
            "Analysis.mzXML");
        const uint64_t firstEntry = clean.definitions + 12;
        row("kvf-record-definition-text.d", firstEntry + 8, 0x40, {},
            {kvf + "parameter-definition table at " + hex(clean.definitions) + ": entry 1 (parameter 7) at " +
             hex(firstEntry) +
             ": the offset 0x54 of its name lies past its end at 0x29; the entry is left out: parameter 7 is "
             "not defined, and its values are not written"},
            {"msLevel=\"2\" peaksCount=\"11\""});

        // Zeroed offsets and texts: what the record still holds is told, never a name changed
        // without a word.
        uint32_t metaSize = 0;
        uint16_t metaNameLength = 0;
        std::memcpy(&metaSize, clean.analysis.data() + clean.metaHead, 4);
        std::memcpy(&metaNameLength, clean.analysis.data() + clean.metaHead + 24, 2);
        row("kvf-record-meta-region.d", clean.metaHead + 16, 0, {},
            {kvf + "analysis meta info at " + hex(clean.metaHead) +
             ": its region offset 0 contradicts its size " + hex(metaSize) + ", which holds " +
             hex(metaSize - 60 - metaNameLength) +
             " bytes behind its fixed part and name; its region is not read; no analysis description is "
             "read: "
             "the instrument name, operator, acquisition software, ion source, sample name and comment are "
             "not "
             "written; no parameter-definition table is read: parameters stored through it (such as the "
             "collision energy) are not written"},
            {"msLevel=\"2\" peaksCount=\"11\""}, "Analysis.mzXML", clean.metaHead + 19);
        row("kvf-record-description-offsets.d", clean.description + 8, 0, {},
            {kvf + "analysis description at " + hex(clean.description) +
             ": its bytes from 0x40 to its end at " + hex(descriptionSize) +
             " hold text, but none of its text offsets names any; no text is read"},
            {scansOf(lineContent)}, "Analysis.mzXML", clean.description + 47);
        // The head of the sample name zeroed: the characters behind the zeros are no text of
        // their own. (All of it zeroed is an empty text stored as its zero bytes, which a writer
        // may leave.)
        uint32_t sampleCommentAt = 0;
        std::memcpy(&sampleCommentAt, clean.analysis.data() + clean.description + 8 + 4 * 9, 4);
        row("kvf-record-sample-name-zeroed.d", clean.description + sampleNameAt, 0, {},
            {kvf + "analysis description at " + hex(clean.description) + ": its sample name at " +
             hex(sampleNameAt) + " holds a zero byte at " + hex(sampleNameAt) + " before its end at " +
             hex(sampleCommentAt) + "; it is read up to that zero byte"},
            {"<operator first=\"Ann\" last=\"Smith\"/>", scansOf(lineContent)}, "Analysis.mzXML",
            clean.description + sampleNameAt + 3);

        // A value table whose entry count was zeroed: its layout no longer fills its size, which
        // is told with what is read.
        uint32_t valueTableSize = 0;
        std::memcpy(&valueTableSize, clean.analysis.data() + valueTable, 4);
        row("kvf-record-value-table-count.d", valueTable + 12, 0, {},
            {kvf + "double value table of spectrum 2 at " + hex(valueTable) +
             ": its counts and offsets do not lay out its size " + hex(valueTableSize) +
             " as a double value table's are written; it is read as they stand"},
            {"msLevel=\"2\" peaksCount=\"11\""}, "Sample One.mzXML", valueTable + 13);
        // A spectrum-condition key its place mends, and data flags that leave out a record the
        // analysis lists: the spectra are read as the undamaged analysis's.
        uint32_t conditionList = 0;
        std::memcpy(&conditionList, clean.analysis.data() + clean.spectrumTable + 8 + 8 + 4, 4);
        const uint64_t secondKey = clean.spectrumTable + conditionList + 12;
        ownListsOnly = true;
        row("kvf-record-condition-key.d", secondKey, 0x02, {},
            {kvf + "spectrum table at " + hex(clean.spectrumTable) +
             ": entry 2 of its spectrum-condition list at " + hex(clean.spectrumTable + conditionList) +
             " has key 0, while the other entries hold the keys of their places; its place gives spectrum 2, "
             "and it is read as spectrum 2"},
            {scansOf(lineContent)});
        uint16_t firstQuickEntry = 0, quickEntryLength = 0;
        std::memcpy(&firstQuickEntry, clean.analysis.data() + clean.quickInfoList + 8, 2);
        std::memcpy(&quickEntryLength, clean.analysis.data() + clean.quickInfoList + firstQuickEntry, 2);
        const uint64_t secondFlags = clean.quickInfoList + firstQuickEntry + quickEntryLength + 24;
        const uint32_t flagsLeft = clean.analysis[secondFlags] & ~2u;
        row("kvf-record-data-flags.d", secondFlags, 0x02, {},
            {kvf + "the data flags " + hex(flagsLeft) + " of spectrum 2 leave out the line record at " +
             hex(second.line) + " listed for it; it is read"},
            {scansOf(lineContent)});
        ownListsOnly = false;

        // A column offset that alone breaks the layout the others and the size give: the column is
        // read where they put it, and the spectrum is written whole.
        const uint64_t block = second.line + 52;
        row("kvf-record-line-column.d", block + 8, 0x04, {},
            {kvf + "line record of spectrum 2 at " + hex(second.line) +
             ": the offset 0x50 of its intensity column contradicts its size 0xb4 and its other columns of "
             "11 "
             "peaks, which put it at 0x54; it is read from there"},
            {lineContent});
        // A zero run over the peak count and the column offsets: the peaks the size still holds
        // have no count to be read by, and the spectrum is counted lost.
        row("kvf-record-line-zeroed.d", block, 0, {},
            {kvf + "line record of spectrum 2 at " + hex(second.line) +
                 ": its peak count 0 contradicts its size 0xb4, which holds 0x58 bytes behind its column "
                 "header; the line record is left out",
             "2 of 3 spectra written"},
            {"scanCount=\"2\""}, "Sample One.mzXML", block + 27);
        // The column offsets zeroed under a count: peaks without positions cannot be read.
        row("kvf-record-line-no-columns.d", block + 4, 0, {},
            {kvf + "line record of spectrum 2 at " + hex(second.line) +
                 ": its peak count 11 contradicts its column offsets, which give it no position column; the "
                 "line record is left out",
             "2 of 3 spectra written"},
            {"scanCount=\"2\""}, "Sample One.mzXML", block + 27);

        // Counts that contradict the size: what the size holds is read.
        row("kvf-record-profile-count.d", second.scan + 24, 0x08, {"--profile"},
            {kvf + "profile record of spectrum 2 at " + hex(second.scan) +
             ": its point count 32 contradicts its size 0xcc, which holds 40 points; the 40 points its size "
             "holds are read"},
            {profileContent});
        row("kvf-record-line-count.d", block, 0x02, {},
            {kvf + "line record of spectrum 2 at " + hex(second.line) +
             ": its peak count 9 contradicts its size 0xb4 and its column offsets, which are those of 11 "
             "peaks; the 11 peaks are read"},
            {lineContent});
        return rows;
    }

    // Signals that ask a conversion to stop, however many come and in whatever mix, end it as one
    // SIGTERM does: exit 128 + the first one's number, nothing left but the log, the log ending
    // with why. A run started with SIGHUP, SIGINT or SIGQUIT ignored keeps them ignored; a closed
    // standard error ends no conversion; a link planted at a temporary output name is never
    // written through; JCAMP-DX gives the time range of the spectra it writes.
    std::vector<FaultCase> SignalAndTemporaryNameCases() {
        std::vector<FaultCase> rows;
        const KvfAnalysisImage many = BuildKvfAnalysis(RepeatedSmallAnalysis(3000));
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

    // Voxen numbers that go on with characters of no number are read as far as they go and told
    // with file, line and parameter (comment lines after a value are no part of it), as is a name
    // damaged into one no parameter has; --multiple
    // tells and counts a spectrum folder without FID as the conversion of its tree does.
    std::vector<FaultCase> VoxenNumberAndMultipleCases() {
        struct Damage {
            const char* name;
            const char* spectrum;
            std::string entry;
            std::string damaged;
            std::string told;  ///< empty: nothing is said
        };
        const std::vector<Damage> damages = {
            {"voxen-ml1", "1SRef", "##$ML1= 2000000\n", "##$ML1= 200p000\n",
             "0_A1/1/1SRef/ACQUS line 10: ML1 = 200p000 is read as 200: \"p000\" after the number belongs to "
             "no number"},
            {"voxen-dw", "1SRef", "##$DW= 0.5\n", "##$DW= 0.u\n",
             "0_A1/1/1SRef/ACQUS line 9: DW = 0.u is read as 0.: \"u\" after the number belongs to no "
             "number"},
            {"voxen-td", "1SRef", "##$TD= 16\n", "##$TD= 1v\n",
             "0_A1/1/1SRef/ACQUS line 4: TD = 1v is read as 1: \"v\" after the number belongs to no number"},
            {"voxen-parent", "2SLin", "##$Parent= 350.5\n", "##$Parent= 35p.5\n",
             "0_A1/1/2SLin/ACQUS line 10: Parent = 35p.5 is read as 35: \"p.5\" after the number belongs to "
             "no number"},
            {"voxen-comment-after-number", "1SRef", "##$TD= 16\n", "##$TD= 16 \n$$ 16 points\n", ""},
            {"voxen-name", "1SRef", "##$POLARI= 1\n", "##$POLARI} 1\n",
             "0_A1/1/1SRef/ACQUS line 13: the parameter name \"POLARI} 1\\x0a##$InstTyp\" holds characters "
             "no "
             "name holds; its value is read as no parameter's"},
        };
        std::vector<FaultCase> rows;
        for (const Damage& damage : damages) {
            const fs::path folder = Root() / damage.name;
            fs::copy(LMV_VOXEN_SAMPLE_ANALYSIS, folder, fs::copy_options::recursive);
            const fs::path acqus = folder / "0_A1" / "1" / damage.spectrum / "ACQUS";
            std::string text = ReadBytes(acqus);
            text.replace(text.find(damage.entry), damage.entry.size(), damage.damaged);
            std::ofstream(acqus, std::ios::binary | std::ios::trunc) << text;
            FaultCase row;
            row.name = damage.name;
            row.options = {"--profile"};
            row.folder = folder;
            row.exitCode = 0;
            row.written = {"Analysis.mzXML"};
            if (damage.told.empty()) {
                row.notInErr = {"warning"};
            } else {
                row.err = {warning(folder, damage.told)};
                row.log = {"Lumivane Message: WARNING: " + (folder / "0_A1" / "1").string() + "/" +
                           damage.told.substr(std::string("0_A1/1/").size()) + "\r\n"};
            }
            rows.push_back(std::move(row));
        }

        const fs::path tree = Root() / "voxen-multiple-no-fid";
        fs::copy(LMV_VOXEN_SAMPLE_ANALYSIS, tree, fs::copy_options::recursive);
        fs::remove(tree / "0_A1" / "1" / "2SLin" / "FID");
        FaultCase multiple;
        multiple.name = "--multiple over a Voxen folder without FID";
        multiple.options = {"--multiple", "--profile"};
        multiple.folder = tree;
        multiple.exitCode = 0;
        multiple.err = {warning(tree, "spectrum folder 0_A1/1/2SLin skipped: it has no FID"),
                        warning(tree, "1 of 2 spectra written")};
        multiple.log = {"Lumivane Message: WARNING: spectrum folder " +
                            (tree / "0_A1" / "1" / "2SLin").string() + " skipped: it has no FID\r\n",
                        "Lumivane Message: WARNING: 1 of 2 spectra written\r\n"};
        multiple.written = {"0_A1/1/1SRef/Analysis.mzXML"};
        rows.push_back(std::move(multiple));
        return rows;
    }

    // A Voxen spectrum folder without FID before another keeps its place: the spectrum after it
    // keeps its scan number and file name, in a document and in a file set alike.
    std::vector<FaultCase> VoxenPlaceCases() {
        std::vector<FaultCase> rows;
        const std::pair<const char*, const char*> formats[] = {{"mzXML", "Analysis.mzXML"},
                                                               {"csv", "Analysis_00001.csv"}};
        for (const auto& [format, file] : formats) {
            const fs::path folder = Root() / (std::string("voxen-place-") + format);
            fs::copy(LMV_VOXEN_SAMPLE_ANALYSIS, folder, fs::copy_options::recursive);
            fs::remove(folder / "0_A1" / "1" / "1SRef" / "FID");
            FaultCase row;
            row.name = std::string("a Voxen folder without FID keeps its place in ") + format;
            row.options = {"--profile", "-f", format};
            row.folder = folder;
            row.exitCode = 0;
            row.err = {warning(folder, "spectrum folder 0_A1/1/1SRef skipped: it has no FID"),
                       warning(folder, "1 of 2 spectra written")};
            row.written = {file};
            if (std::string(format) == "mzXML") {
                // The second folder's spectrum (MS/MS, 8 peaks) as scan 2, and no scan 1.
                row.writtenHolds = {{file,
                                     "<scan num=\"2\" centroided=\"0\" retentionTime=\"PT0.00000000S\" "
                                     "polarity=\"+\" msLevel=\"2\" peaksCount=\"8\""}};
            } else {
                row.writtenHolds = {{file, "100.000000,"}};
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }

    // An mzML document of a Voxen tree whose first spectrum folder is skipped (it has no
    // PDATA/1/PROCS) names one source file per FID written, and each spectrum's id names its own:
    // the ids stay unique.
    std::vector<FaultCase> VoxenSkippedSourceFileCases() {
        const fs::path folder = Root() / "voxen-first-skipped-mzml";
        WriteVoxenAnalysis(folder, CycledVoxenAnalysis(1, 8));
        fs::remove(folder / "0_A1" / "1" / "1SRef" / "PDATA" / "1" / "PROCS");
        const auto sourceFile = [&](int number, const std::string& spectrum) {
            return "<sourceFile id=\"sourceFile" + std::to_string(number) + "\" location=\"file://" +
                   (folder / spectrum).string() + "\" name=\"FID\">";
        };
        FaultCase row;
        row.name = "a Voxen tree whose first folder is skipped, to mzML";
        row.options = {"--profile", "-f", "mzML"};
        row.folder = folder;
        row.exitCode = 0;
        row.ontologies = true;
        row.err = {warning(folder, "spectrum folder 0_A1/1/1SRef skipped: it has no PDATA/1/PROCS"),
                   warning(folder, "2 of 3 spectra written")};
        row.written = {"Analysis.mzML"};
        row.writtenHolds = {{"Analysis.mzML", "<sourceFileList count=\"2\">"},
                            {"Analysis.mzML", sourceFile(1, "0_A1/1/2SLin")},
                            {"Analysis.mzML", sourceFile(2, "0_A1/2/deep/er/1SLin")},
                            {"Analysis.mzML", "<spectrum index=\"0\" id=\"file=sourceFile1\""},
                            {"Analysis.mzML", "<spectrum index=\"1\" id=\"file=sourceFile2\""}};
        return {row};
    }

    // A calibration constant of one Voxen spectrum that does not read costs that spectrum alone:
    // it is told with its folder, file, line and constant, counted, and keeps its place (the
    // other spectrum is scan 2). And a number with stray text is told wherever it stands.
    // A precursor mass or polarity that starts as no number, and a last entry whose "=" is
    // damaged, are told with their folder, file, line and value, and what the scan then lacks;
    // the scan is written without it.
    std::vector<FaultCase> VoxenValueCases() {
        struct Damage {
            const char* name;
            std::string entry;
            std::string damaged;
            std::string told;  ///< after "0_A1/1/2SLin/ACQUS "
        };
        const std::string precursor =
            "is no number: it is read as no value, and the precursor mass is not written";
        const std::string polarity = "is no number: it is read as no value, and the polarity is not written";
        const std::vector<Damage> damages = {
            {"voxen-parent-letter", "##$Parent= 350.5\n", "##$Parent= s350.5\n",
             "line 10: Parent = s350.5 " + precursor},
            {"voxen-parent-semicolon", "##$Parent= 350.5\n", "##$Parent= ;350.5\n",
             "line 10: Parent = ;350.5 " + precursor},
            {"voxen-polari-letter", "##$POLARI= 1\n", "##$POLARI= q\n", "line 11: POLARI = q " + polarity},
            {"voxen-polari-bracket", "##$POLARI= 1\n", "##$POLARI=(1\n", "line 11: POLARI = (1 " + polarity},
            // The damaged entry moved last, before the end marker.
            {"voxen-last-equals", "##$POLARI= 1\n", "",
             "line 19: the parameter name \"POLARI< 1\\x0a##END\" holds characters no name holds; its value "
             "is "
             "read as no parameter's"},
        };
        std::vector<FaultCase> rows;
        for (const Damage& damage : damages) {
            const fs::path folder = Root() / damage.name;
            fs::copy(LMV_VOXEN_SAMPLE_ANALYSIS, folder, fs::copy_options::recursive);
            const fs::path acqus = folder / "0_A1" / "1" / "2SLin" / "ACQUS";
            std::string text = ReadBytes(acqus);
            text.replace(text.find(damage.entry), damage.entry.size(), damage.damaged);
            if (damage.damaged.empty()) text.insert(text.find("##END="), "##$POLARI< 1\n");
            std::ofstream(acqus, std::ios::binary | std::ios::trunc) << text;
            FaultCase row;
            row.name = damage.name;
            row.options = {"--profile"};
            row.folder = folder;
            row.exitCode = 0;
            row.err = {warning(folder, "0_A1/1/2SLin/ACQUS " + damage.told)};
            row.written = {"Analysis.mzXML"};
            rows.push_back(std::move(row));
        }
        return rows;
    }

    std::vector<FaultCase> VoxenCalibrationCases() {
        struct Damage {
            const char* name;
            std::string entry;
            std::string damaged;
            std::string told;  ///< after "0_A1/1/1SRef/ACQUS "
        };
        const std::string tof = "calibration constants not found: TOF linear/reflector: ";
        const std::vector<Damage> damages = {
            {"voxen-ml1-letter", "##$ML1= 2000000\n", "##$ML1= x2000000\n",
             "line 10: " + tof + "ML1 = x2000000 is not a number"},
            {"voxen-ml1-text", "##$ML1= 2000000\n", "##$ML1= <2000000>\n",
             "line 10: " + tof + "ML1 = <2000000> is not a number"},
            {"voxen-ml1-empty", "##$ML1= 2000000\n", "##$ML1= \n", "line 10: " + tof + "ML1 has no value"},
            {"voxen-dw-nan", "##$DW= 0.5\n", "##$DW= nan\n", "line 9: " + tof + "DW = nan is not a number"},
            {"voxen-dw-inf", "##$DW= 0.5\n", "##$DW= inf\n", "line 9: " + tof + "DW = inf is not a number"},
            {"voxen-dw-1e999", "##$DW= 0.5\n", "##$DW= 1e999\n",
             "line 9: " + tof + "DW = 1e999 lies beyond the range of a number"},
        };
        std::vector<FaultCase> rows;
        for (const Damage& damage : damages) {
            const fs::path folder = Root() / damage.name;
            fs::copy(LMV_VOXEN_SAMPLE_ANALYSIS, folder, fs::copy_options::recursive);
            const fs::path spectrum = folder / "0_A1" / "1" / "1SRef";
            std::string text = ReadBytes(spectrum / "ACQUS");
            text.replace(text.find(damage.entry), damage.entry.size(), damage.damaged);
            std::ofstream(spectrum / "ACQUS", std::ios::binary | std::ios::trunc) << text;
            FaultCase row;
            row.name = damage.name;
            row.options = {"--profile"};
            row.folder = folder;
            row.exitCode = 0;
            row.err = {
                warning(folder, "spectrum folder 0_A1/1/1SRef skipped: 0_A1/1/1SRef/ACQUS " + damage.told),
                warning(folder, "1 of 2 spectra written")};
            row.log = {"Lumivane Message: WARNING: spectrum folder " + spectrum.string() +
                           " skipped: " + (spectrum / "ACQUS").string() + " " + damage.told + "\r\n",
                       "Lumivane Message: WARNING: 1 of 2 spectra written\r\n"};
            row.written = {"Analysis.mzXML"};
            row.writtenHolds = {{"Analysis.mzXML",
                                 "<scan num=\"2\" centroided=\"0\" retentionTime=\"PT0.00000000S\" "
                                 "polarity=\"+\" msLevel=\"2\" peaksCount=\"8\""}};
            rows.push_back(std::move(row));
        }

        // Stray text after a number is told, also before a comment on its line, in the second
        // spectrum's ACQUS and in a file set: the value is read as far as its number goes.
        const fs::path stray = Root() / "voxen-stray-before-comment";
        fs::copy(LMV_VOXEN_SAMPLE_ANALYSIS, stray, fs::copy_options::recursive);
        const fs::path acqus = stray / "0_A1" / "1" / "2SLin" / "ACQUS";
        std::string text = ReadBytes(acqus);
        text.replace(text.find("##$TD= 12\n"), 10, "##$TD= 12v $$ points\n");
        std::ofstream(acqus, std::ios::binary | std::ios::trunc) << text;
        FaultCase row;
        row.name = "stray text after a Voxen number, before a comment, to CSV";
        row.options = {"--profile", "-f", "csv"};
        row.folder = stray;
        row.exitCode = 0;
        row.err = {warning(stray,
                           "0_A1/1/2SLin/ACQUS line 4: TD = 12v $$ points is read as 12: \"v\" after the "
                           "number belongs to no number")};
        row.written = {"Analysis_00000.csv", "Analysis_00001.csv"};
        rows.push_back(std::move(row));
        return rows;
    }

    // Texts of analysis.kvf that run together, definitions of a type no value is read by, an index
    // whose header frame is damaged and a cut calib.bin: each is told with its file, record, field
    // and offset, and what the record's bytes bear out is read.
    std::vector<FaultCase> KvfTextAndSideFileCases() {
        const KvfAnalysisImage clean = BuildKvfAnalysis(RecordRowAnalysis());
        const auto u32At = [&clean](uint64_t at) {
            uint32_t value = 0;
            std::memcpy(&value, clean.analysis.data() + at, 4);
            return value;
        };
        std::vector<FaultCase> rows;
        // `bit` of the byte at `at` flipped: exit 0, `warning` on standard error and in the log,
        // the output named `output` holding each of `holds`.
        const auto row = [&](const std::string& name, uint64_t at, uint8_t bit, const std::string& warning,
                             const std::vector<std::string>& holds,
                             const std::string& output = "Sample One.mzXML") {
            KvfAnalysisImage image = clean;
            image.analysis[at] ^= bit;
            rows.push_back(KvfWarnedRow(name, image, {}, {"analysis.kvf: " + warning}, holds, output));
        };
        const std::string description = "analysis description at " + hex(clean.description) + ": ";
        const auto textAt = [&](std::size_t text) { return u32At(clean.description + 8 + 4 * text); };
        const auto runTogether = [&](std::size_t text, uint8_t bit, const std::string& name,
                                     const std::string& before) {
            const uint32_t stored = textAt(text) ^ bit;
            return description + "the offset " + hex(stored) + " of its " + name +
                   " does not begin right after the zero byte that ends its " + before + " at " +
                   hex(textAt(text)) + "; its texts are zero-ended and follow one another, and the " + name +
                   " is read from " + hex(textAt(text));
        };
        // The sample name one byte off, either way: the output keeps its name.
        row("kvf-text-sample-name.d", clean.description + 8 + 4 * 8, 0x01,
            runTogether(8, 0x01, "sample name", "acquisition software version"), {"scanCount=\"3\""});
        // The comment four bytes off: the sample name keeps its end.
        row("kvf-text-sample-comment.d", clean.description + 8 + 4 * 9, 0x04,
            runTogether(9, 0x04, "sample comment", "sample name"), {"scanCount=\"3\""});
        // The software name one byte off: the operator keeps its end.
        row("kvf-text-software-name.d", clean.description + 8 + 4 * 3, 0x01,
            runTogether(3, 0x01, "acquisition software name", "operator"),
            {"<operator first=\"Ann\" last=\"Smith\"/>", "name=\"AcquisitionControl\""});

        // A definition's name one byte in: the collision energy is still written.
        const uint64_t firstEntry = clean.definitions + 12;
        const std::string entry = "parameter-definition table at " + hex(clean.definitions) +
                                  ": entry 1 (parameter 7) at " + hex(firstEntry) + ": ";
        row("kvf-text-definition-name.d", firstEntry + 8, 0x01,
            entry +
                "the offset 0x15 of its name does not begin right after its 20-byte header at 0x14; its "
                "texts are "
                "zero-ended and follow one another, and the name is read from 0x14",
            {"collisionEnergy=\"35\"", "collisionEnergy=\"20\""});
        // Its data type 10 -> 138: the collision energy cannot be written, and that is said.
        row("kvf-text-definition-type.d", firstEntry + 4, 0x80,
            entry +
                "its data type 138 is none of 5 (int32), 10 (double) and 11 (string); the entry is left out: "
                "parameter 7 is not defined, and its values are not written",
            {"scanCount=\"3\""});

        // An index whose header frame holds a table's record, its CRC matching: the index is not
        // read, at once, and the spectra come from analysis.kvf's own table.
        {
            KvfAnalysisImage image = clean;
            std::vector<uint8_t> payload(image.index.begin() + 12, image.index.begin() + 40);
            payload[4] = 0x03;
            const std::vector<uint8_t> frame = KvfFrame(payload);
            std::copy(frame.begin(), frame.end(), image.index.begin());
            const std::string warning =
                "analysis.kvf_idx: side-file header frame at 0x0: payload refused: record 0xbfa07003 instead "
                "of "
                "0xbfa07001; the index is not read: all 3 spectra are taken from analysis.kvf's own spectrum "
                "table";
            FaultCase c = KvfWarnedRow("kvf-text-index-header.d", image, {}, {warning}, {"scanCount=\"3\""},
                                       "Sample One.mzXML");
            c.notInErr = {"expected resource type", "error 164"};
            rows.push_back(c);
        }

        // The index's head frame start record reads as a file-end record: the finished index is
        // damaged there, not waited for, and analysis.kvf's own table lists the spectra.
        {
            KvfAnalysisImage image = clean;
            const uint64_t head = clean.firstIndexEntry - 42;
            image.index[head + 4] ^= 0x02;
            const std::string warning = "analysis.kvf_idx: index head frame at " + hex(head) +
                                        ": no frame start record; the entries behind it are not read; 3 of 3 "
                                        "spectra taken from analysis.kvf's spectrum table, none lost";
            FaultCase c = KvfWarnedRow("kvf-text-index-head.d", image, {}, {warning}, {"scanCount=\"3\""},
                                       "Sample One.mzXML");
            c.notInErr = {"could not open analysis meta info"};
            rows.push_back(c);
        }

        // calib.bin cut inside its second entry: what is cut, where, and what it costs.
        {
            using QORV::OMRA::CalibrationInformationMap;
            using QORV::OMRA::SpectrumTypeKey;
            const auto bytesOf = [](const CalibrationInformationMap& map) {
                QORV::GVL::GENERIC::OHeapBinary out;
                QORV::OMRA::WriteCalibrationInformationMap(out, map);
                return out.GetBytes();
            };
            CalibrationInformationMap map;
            map.emplace(SpectrumTypeKey(1, 0, 0, 0), QORV::OMRA::CreateCalibrationInformationCommon());
            const uint64_t second = bytesOf(map).size();
            map.emplace(SpectrumTypeKey(2, 0, 0, 0), QORV::OMRA::CreateCalibrationInformationCommon());
            std::vector<uint8_t> calib = bytesOf(map);
            calib.resize(second + (calib.size() - second) / 2);
            FaultCase c;
            c.name = "kvf-text-calib-cut.d";
            c.folder = WriteKvf(c.name, clean);
            std::ofstream(c.folder / "calib.bin", std::ios::binary)
                .write(reinterpret_cast<const char*>(calib.data()),
                       static_cast<std::streamsize>(calib.size()));
            const std::string reason =
                "could not read existing calibration information file: entry 2 of 2 (spectrum type and "
                "calibration "
                "information) at " +
                hex(second) + " runs past the end of the file at " + hex(calib.size()) +
                ": the file is cut short, or a size or count in it is damaged; without its calibration "
                "information "
                "the analysis is not converted";
            c.err = {failure(c.folder, reason + " (file: calib.bin)", 98)};
            c.log = {"Error ID:  98", reason};
            c.notInErr = {"iostream error", "hit EOF"};
            rows.push_back(c);
        }
        return rows;
    }

    // A spectrum-condition key that repeats another's (keys 1, 2, 2) is mended by its place, as a
    // key outside the numbers is: the spectra are read as the undamaged analysis's.
    std::vector<FaultCase> KvfRepeatedConditionKeyCases() {
        KvfAnalysisImage image = BuildKvfAnalysis(RecordRowAnalysis());
        // Without the side files, analysis.kvf's own spectrum table lists the spectra.
        image.index.clear();
        image.table.clear();
        const fs::path cleanFolder = WriteKvf("kvf-repeated-key-clean.d", image);
        const ProgramRun clean = Run({"convert", cleanFolder.string()});
        EXPECT_EQ(clean.exitCode, 0) << clean.err;
        EXPECT_EQ(clean.err, "");
        const std::string converted = ReadBytes(cleanFolder / "Sample One.mzXML");
        const std::size_t scansFrom = converted.find("<scan ");
        const std::string scans = converted.substr(scansFrom, converted.find("</msRun>") - scansFrom);
        fs::remove_all(cleanFolder);

        uint32_t conditionList = 0;
        std::memcpy(&conditionList, image.analysis.data() + image.spectrumTable + 8 + 8 + 4, 4);
        const uint64_t listAt = image.spectrumTable + conditionList;
        image.analysis[listAt + 2 * 12] ^= 0x01;  // key 3 -> 2
        return {KvfWarnedRow("kvf-repeated-condition-key.d", image, {},
                             {"analysis.kvf: spectrum table at " + hex(image.spectrumTable) +
                              ": entry 3 of its spectrum-condition list at " + hex(listAt) +
                              " has key 2, while the other entries hold the keys of their places; its place "
                              "gives spectrum 3, and it is read as spectrum 3"},
                             {scans}, "Sample One.mzXML")};
    }

    std::vector<FaultCase> KvfSpectrumRecordCases() {
        std::vector<FaultCase> rows;
        // Spectrum 2's calibration bytes name a kind of calibration there is none of: its m/z
        // values cannot be computed, so its peaks are lost and counted, not written as a CSV file
        // that holds only its header line.
        {
            KvfAnalysisImage image = BuildKvfAnalysis(SmallAnalysis());
            const uint64_t condition = image.spectra[1].condition;
            uint64_t block = condition + 40;
            while (block + 8 <= image.analysis.size() &&
                   !(image.analysis[block + 4] == 0x06 && image.analysis[block + 5] == 0x00 &&
                     image.analysis[block + 6] == 0xa0 && image.analysis[block + 7] == 0xbf))
                ++block;
            uint32_t size = 0;
            std::memcpy(&size, image.analysis.data() + block, 4);
            image.analysis[block + 12 + 1] ^= 0x04;
            FaultCase c;
            c.name = "kvf-calibration-kind.d";
            c.folder = WriteKvf(c.name, image);
            c.options = {"-f", "CSV"};
            c.exitCode = 0;
            const std::string warning = "analysis.kvf: calibration block of spectrum 2 at " + hex(block) +
                                        ": its " + std::to_string(size - 12) +
                                        " calibration bytes hold no calibration that can be read; the "
                                        "spectrum's m/z values cannot be computed and its line data are lost";
            c.err = {"lumivane: " + c.folder.string() + ": warning: " + warning + "\n",
                     "warning: 2 of 3 spectra written\n"};
            c.log = {"Lumivane Message: WARNING: " + warning};
            // Spectrum 2 is written nowhere; spectrum 3 keeps its place.
            c.written = {"Sample_00000_1.20.csv", "Sample_00002_1.40.csv"};
            rows.push_back(c);
        }
        // An analysis being acquired (no lists in analysis.kvf: the index and analysis.kvf_xtr list
        // the spectra) whose index entry of spectrum 3's condition fails its CRC: spectrum 3 is
        // counted lost, and the index is not said to list every spectrum.
        {
            KvfAnalysisDescription d = SmallAnalysis();
            d.withIndex = true;
            d.withTable = true;
            d.withSpectrumTable = false;
            d.withQuickInfoList = false;
            KvfAnalysisImage image = BuildKvfAnalysis(d);
            uint64_t frame = 0;
            for (uint64_t at = image.firstIndexEntry; at + 48 <= image.index.size(); at += 48) {
                const uint8_t* payload = image.index.data() + at + 12;
                if (payload[0] == 0x02 && payload[1] == 0x20 && payload[8] == 3) frame = at;
            }
            image.index[frame + 12 + 20] ^= 0x01;
            FaultCase c;
            c.name = "kvf-acquiring-condition-entry.d";
            c.folder = WriteKvf(c.name, image);
            c.exitCode = 0;
            const std::string warning =
                "analysis.kvf_idx: index entry frame at " + hex(frame) + ": CRC mismatch: 0x";
            c.err = {"lumivane: " + c.folder.string() + ": warning: " + warning,
                     "; one entry skipped, 1 of 3 spectra lost: spectrum 3\n",
                     "warning: 2 of 3 spectra written\n"};
            c.log = {"Lumivane Message: WARNING: " + warning};
            c.notInErr = {"still lists all"};
            c.written = {"Sample.mzXML"};
            c.writtenHolds = {{"Sample.mzXML", "scanCount=\"2\""}};
            rows.push_back(c);
        }
        return rows;
    }

    // A line record without its position column, a quick-information entry whose length leads
    // past the next one, a spectrum table whose condition count falls short of its entries, and a
    // calib.bin whose first tag is damaged: each told in words, what it damages costed and counted.
    std::vector<FaultCase> KvfListAndRecordCases() {
        KvfAnalysisImage clean = BuildKvfAnalysis(RecordRowAnalysis());
        // analysis.kvf's own lists: no index, no analysis.kvf_xtr.
        clean.index.clear();
        clean.table.clear();
        const auto u16At = [&clean](uint64_t at) {
            uint16_t value = 0;
            std::memcpy(&value, clean.analysis.data() + at, 2);
            return value;
        };
        const auto u32At = [&clean](uint64_t at) {
            uint32_t value = 0;
            std::memcpy(&value, clean.analysis.data() + at, 4);
            return value;
        };
        const auto scansOf = [](const fs::path& file) {
            const std::string text = ReadBytes(file);
            const std::size_t from = text.find("<scan ");
            const std::size_t to = text.find("</msRun>");
            return from == std::string::npos || to == std::string::npos ? text : text.substr(from, to - from);
        };
        std::string scans;
        {
            const fs::path folder = WriteKvf("kvf-list-clean.d", clean);
            const ProgramRun run = Run({"convert", folder.string()});
            EXPECT_EQ(run.exitCode, 0) << run.err;
            EXPECT_EQ(run.err, "");
            scans = scansOf(folder / "Sample One.mzXML");
            fs::remove_all(folder);
        }
        EXPECT_NE(scans.find(">500.25000000</precursorMz>"), std::string::npos) << scans;
        std::vector<FaultCase> rows;
        const std::string kvf = "analysis.kvf: ";

        // Spectrum 3's position column offset zeroed, its intensity column still where it was:
        // the peaks have no positions, so the line record is left out, told and counted.
        {
            KvfAnalysisImage image = clean;
            const uint64_t block = clean.spectra[2].line + 52;
            PatchU32(image.analysis, block + 4, 0);
            rows.push_back(KvfWarnedRow("kvf-list-line-position.d", image, {},
                                        {kvf + "line record of spectrum 3 at " + hex(clean.spectra[2].line) +
                                             ": its peak count 11 contradicts its column offsets, which give "
                                             "it no position column; the line record is left out",
                                         "2 of 3 spectra written"},
                                        {"scanCount=\"2\""}, "Sample One.mzXML"));
        }
        // The length of spectrum 2's quick-information entry two bytes too long: the entries behind
        // it are found where they begin, and every spectrum is written as in the undamaged analysis.
        {
            KvfAnalysisImage image = clean;
            const uint64_t first = clean.quickInfoList + u16At(clean.quickInfoList + 8);
            const uint64_t second = first + u16At(first);
            const uint16_t length = u16At(second);
            image.analysis[second] ^= 0x02;
            rows.push_back(KvfWarnedRow(
                "kvf-list-entry-length.d", image, {},
                {kvf + "quick-information entry of spectrum 2 at " + hex(second) + ": its length " +
                 hex(length ^ 0x02u) + " contradicts the entries behind it, which begin at " +
                 hex(second + length) + "; it is read as " + hex(length) + " bytes long"},
                {scans}, "Sample One.mzXML"));
        }
        // The sign of spectrum 2's quick-information condition value turned: a value above 0 would
        // leave the spectrum out, but its spectrum condition holds -1, which is taken.
        {
            KvfAnalysisImage image = clean;
            const uint64_t first = clean.quickInfoList + u16At(clean.quickInfoList + 8);
            const uint64_t second = first + u16At(first);
            image.analysis[second + 52 + 3] ^= 0x80;
            rows.push_back(KvfWarnedRow("kvf-list-condition-value.d", image, {},
                                        {kvf + "the condition value 1 of spectrum 2 in its quick information "
                                               "contradicts its spectrum condition's -1, which is taken"},
                                        {scans}, "Sample One.mzXML"));
        }
        // The spectrum table's count of conditions 3 -> 2 while its lists' offsets leave room for
        // three: the three are read, and no spectrum is lost.
        {
            KvfAnalysisImage image = clean;
            const uint64_t count = clean.spectrumTable + 8 + 8;
            PatchU32(image.analysis, count, 2);
            rows.push_back(KvfWarnedRow(
                "kvf-list-table-count.d", image, {},
                {kvf + "spectrum table at " + hex(clean.spectrumTable) + ": its spectrum-condition list at " +
                 hex(clean.spectrumTable + u32At(count + 4)) +
                 " counts 2 entries, but the offsets of its lists and its size " +
                 hex(u32At(clean.spectrumTable)) + " leave room for 3 entries; the 3 entries are read"},
                {scans}, "Sample One.mzXML"));
        }
        // calib.bin whose first tag (the map's) has one bit changed: where, what it reads, what it
        // should be and what that costs, in words.
        {
            using QORV::OMRA::CalibrationInformationMap;
            using QORV::OMRA::SpectrumTypeKey;
            CalibrationInformationMap map;
            map.emplace(SpectrumTypeKey(1, 0, 0, 0), QORV::OMRA::CreateCalibrationInformationCommon());
            QORV::GVL::GENERIC::OHeapBinary out;
            QORV::OMRA::WriteCalibrationInformationMap(out, map);
            std::vector<uint8_t> calib = out.GetBytes();
            calib.at(0) ^= 0x01;
            FaultCase c;
            c.name = "kvf-list-calib-tag.d";
            c.folder = WriteKvf(c.name, clean);
            std::ofstream(c.folder / "calib.bin", std::ios::binary)
                .write(reinterpret_cast<const char*>(calib.data()),
                       static_cast<std::streamsize>(calib.size()));
            const std::string reason =
                "could not read existing calibration information file: the header of its entries at 0x0: the "
                "tag at 0x0 reads 0xbfa00005 where the map of calibration information begins with the tag "
                "0xbfa00004; none of its entries can be read; without its calibration information the "
                "analysis "
                "is not converted";
            c.err = {failure(c.folder, reason + " (file: calib.bin)", 98)};
            c.log = {"Error ID:  98", reason};
            c.notInErr = {"CMagicNumber", "CBinaryReader", "CMap"};
            rows.push_back(c);
        }
        return rows;
    }

    // The collision energy's definition says its values are texts or int32 while spectrum 2 holds
    // it in a double table and spectrum 3 in a legacy value table: told once for each kind of
    // table, with what is read and what is not written.
    std::vector<FaultCase> KvfDefinitionTypeCases() {
        const KvfAnalysisImage clean = BuildKvfAnalysis(RecordRowAnalysis());
        // The first sub-record of `type` in the region of spectrum `s`'s condition.
        const auto subRecord = [&clean](std::size_t s, uint16_t type) -> uint64_t {
            const uint64_t condition = clean.spectra.at(s).condition;
            uint32_t size = 0;
            std::memcpy(&size, clean.analysis.data() + condition, 4);
            for (uint64_t at = condition + 40; at + 8 <= condition + size;) {
                uint32_t length = 0;
                uint16_t found = 0;
                std::memcpy(&length, clean.analysis.data() + at, 4);
                std::memcpy(&found, clean.analysis.data() + at + 4, 2);
                if (found == type) return at;
                if (length < 8) break;
                at += length;
            }
            ADD_FAILURE() << "no record " << type << " in spectrum " << s + 1;
            return 0;
        };
        const uint64_t entry = clean.definitions + 12;  // the collision energy's definition
        const std::string where = "analysis.kvf: parameter-definition table at " + hex(clean.definitions) +
                                  ": entry 1 (parameter 7) at " + hex(entry) + ": its data type ";
        const std::string doubles =
            "contradicts the double value table of spectrum 2 at " + hex(subRecord(1, 0x0012)) +
            ", which holds a double for it; the table's values are read as it holds them";
        const std::string legacy =
            "contradicts the legacy value table of spectrum 3 at " + hex(subRecord(2, 0x0001));
        const std::string notWritten =
            ": parameter 7 (Collision_Energy_Act) is not written for spectrum 3 or any "
            "spectrum whose legacy value table holds it";
        std::vector<FaultCase> rows;
        const auto row = [&](const std::string& name, uint8_t dataType, const std::string& format,
                             const std::string& type, const std::string& legacyText,
                             const std::vector<std::string>& holds) {
            KvfAnalysisImage image = clean;
            image.analysis.at(entry + 4) = dataType;
            FaultCase c =
                KvfWarnedRow(name, image, {"-f", format},
                             {where + type + " " + doubles, where + type + " " + legacy + legacyText}, holds,
                             "Sample One." + format);
            c.ontologies = format == "mzML";
            rows.push_back(c);
        };
        // Spectrum 2's collision energy is written, spectrum 3's is not.
        row("kvf-definition-type-string.d", 11, "mzData", "11 (string)",
            ", which holds a number for it; no legacy value table's value of it is read" + notWritten,
            {"name=\"Collision Energy\" value=\"35\"", "<activation>\r\n</activation>"});
        row("kvf-definition-type-int.d", 5, "mzML", "5 (int32)",
            ", whose value for it is no int32 (its last four bytes are not zero); legacy values of it are "
            "read "
            "as int32 from their first four bytes, not as doubles" +
                notWritten,
            {"name=\"collision energy\" value=\"35.000000\"",
             "<activation>\r\n<cvParam cvRef=\"MS\" accession=\"MS:1000044\""});
        // One bit of the double table's type word makes it a legacy string table, whose layout it
        // fits with room to spare: the definition tells that the collision energy is no text.
        {
            const uint64_t table = subRecord(1, 0x0012);
            KvfAnalysisImage image = clean;
            image.analysis.at(table + 4) ^= 0x10;
            rows.push_back(KvfWarnedRow(
                "kvf-definition-type-table.d", image, {},
                {where + "10 (double) contradicts the legacy string table of spectrum 2 at " + hex(table) +
                 ", which holds a text for it; the table's texts are read as texts, not as doubles: "
                 "parameter 7 "
                 "(Collision_Energy_Act) is not written for spectrum 2 or any spectrum whose legacy string "
                 "table holds it so"},
                {"collisionEnergy=\"20\""}, "Sample One.mzXML"));
        }
        return rows;
    }

    std::vector<FaultCase> KloEmptiedSpectrumCases() {
        std::vector<FaultCase> rows;

        // The line count of spectrum 2's block zeroed: the block fails its checksum, and its
        // lines no longer reach the end of its payload.
        {
            TarnexImage image = BuildKloAnalysis(KloBundledSampleAnalysis());
            const TarnexBlockInfo* line = nullptr;
            for (const TarnexBlockInfo& block : image.sessions.at(0).blocks)
                if (WordAt(image, block.offset + 12) == kKloAnalysisData &&
                    WordAt(image, block.offset + 36) == 2 &&
                    WordAt(image, block.offset + 40) == kKloLineDataKind)
                    line = &block;
            if (line == nullptr) throw std::runtime_error("no line block of spectrum 2");
            const std::size_t payload = line->offset + 48;
            const uint32_t area = WordAt(image, payload + 8) + WordAt(image, payload + 32);
            std::memset(image.bytes.data() + payload + 56, 0, 4);
            const std::string lost = "analysis.klo: line-data block of spectrum 2 at " + hex(line->offset) +
                                     " does not match its checksum and its 0 lines end at " + hex(area) +
                                     " of its " + hex(line->storedSize) +
                                     " payload bytes: the line data of spectrum 2 are lost";
            FaultCase row;
            row.name = "a KLO line-data block whose line count is zeroed, to CSV";
            row.options = {"-f", "csv"};
            row.folder = WriteKlo("klo-emptied-count.d", image);
            row.exitCode = 0;
            row.err = {warning(row.folder, lost), warning(row.folder, "2 of 3 spectra written")};
            row.log = {"Lumivane Message: WARNING: ", lost, "WARNING: 2 of 3 spectra written"};
            row.written = {"Sample_00000_1.00.csv", "Sample_00002_3.00.csv"};
            rows.push_back(row);
        }

        // Spectra 2 and 3's profiles in session 2, the file cut inside it: spectrum 1's profile
        // is still written.
        {
            KloAnalysisDescription d = KloWithEveryProfile();
            for (std::size_t i = 1; i < d.spectra.size(); ++i) d.spectra[i].blocks.profileSession = 1;
            const TarnexImage image = BuildKloAnalysis(d);
            const auto& second = image.sessions.at(1);
            const uint32_t cut = second.blocks.at(0).offset + 20;
            const std::string stop = "analysis.klo: cut short: the file ends at " + hex(cut) +
                                     " in session 2 at " + hex(second.start) +
                                     "; spectra 2-3 have no profile data in what can be read, and the file "
                                     "checksum cannot be tested";
            TarnexImage cutImage;
            cutImage.bytes = image.Truncated(cut);
            FaultCase row;
            row.name = "a KLO file cut inside session 2, which holds profiles 2 and 3, profiles";
            row.options = {"--profile"};
            row.folder = WriteKlo("klo-emptied-profiles-cut.d", cutImage);
            row.exitCode = 0;
            row.err = {warning(row.folder, stop), warning(row.folder, "1 of 3 spectra written")};
            row.log = {"Lumivane Message: WARNING: ", stop, "WARNING: 1 of 3 spectra written"};
            row.notInErr = {"No further profile spectra"};
            row.written = {"Sample.mzXML"};
            row.writtenHolds = {{"Sample.mzXML", "scanCount=\"1\""}};
            rows.push_back(row);
        }
        return rows;
    }

    // A damaged KLO block header costs what it damages: a line block whose magic is damaged
    // costs that spectrum's lines, counted and named, and the others are written; a spectrum lost
    // in an analysis that numbers its spectra from 0 is named by the scan number its output would
    // have carried; a damaged record the analysis is opened with is said in words, with where it
    // lies and that the analysis cannot be read without it.
    // Spectra named in the summaries' statements by the number their output carries, in an
    // analysis whose spectra the file numbers from 0.
    std::vector<FaultCase> KloSummaryPlaceCases() {
        const KloSampleTexts klo;
        std::vector<FaultCase> rows;
        const TarnexImage image = BuildKloAnalysis(KloNumberedFrom(0));
        const TarnexBlockInfo collection = FindKloBlock(image, kKloSummaryCollection, 0, 0).second;
        const uint32_t count = collection.offset + 48;
        std::vector<uint32_t> items;
        for (uint32_t at = count + 4, i = 0; i < WordAt(image, count); ++i, at += 4 + WordAt(image, at))
            items.push_back(at + 4);
        // The number of the spectrum keyed 1 (scan 2) becomes 0, which the spectrum keyed 0
        // (scan 1) has: scans 1 and 2 are written from their own data blocks.
        FaultCase c = WarnedRow(
            "a flipped bit turning the second spectrum's number into the first's in the KLO summaries, "
            "in an analysis numbered from 0",
            WriteKlo("klo-numbered-from-0-summary.d", image, {{items.at(1) + 8, 0x01}}), {"-f", "mzXML"},
            {"analysis.klo: spectrum summaries (block type 0x13D, keys 101, 202, -, 2000, 7) of spectra 1-3 "
             "at " +
                 hex(collection.offset) + ": block checksum does not match; its data are used as stored",
             "analysis.klo: the spectrum summaries name spectrum 1 twice; no spectrum summary names spectrum "
             "2, whose data blocks are there; spectra 1-2 are written from their" +
                 klo.alone});
        c.written = {"Sample.mzXML"};
        c.writtenHolds = {{"Sample.mzXML", "scanCount=\"3\""},
                          {"Sample.mzXML", klo.Scan(3, klo.scan3, klo.peaks3)}};
        c.notInErr = {"spectrum 0", "spectra 0"};
        rows.push_back(c);
        return rows;
    }

    std::vector<FaultCase> KloHeaderDamageCases() {
        const KloSampleTexts klo;
        std::vector<FaultCase> rows;
        {
            const TarnexImage image = BuildKloAnalysis(KloBundledSampleAnalysis());
            const TarnexBlockInfo line2 = FindKloBlock(image, kKloAnalysisData, 3, 2).second;
            FaultCase c = WarnedRow(
                "a damaged magic in the header of spectrum 2's KLO line block",
                WriteKlo("klo-line-magic.d", image, {{line2.offset, 0x01}}), {"-f", "mzXML"},
                {"analysis.klo: " + klo.Line(2, line2.id) + " in session 1 at " + hex(line2.offset) +
                     ": block header damaged: magic 0xdada0bfb instead of 0xdada0bfa; the line data of "
                     "spectrum 2 are lost",
                 "2 of 3 spectra written"});
            c.written = {"Sample.mzXML"};
            c.writtenHolds = {{"Sample.mzXML", "scanCount=\"2\""},
                              {"Sample.mzXML", klo.Scan(1, klo.scan1, klo.peaks1)},
                              {"Sample.mzXML", klo.Scan(3, klo.scan3, klo.peaks3)}};
            c.notInErr = {"(code", "(error"};
            rows.push_back(c);
        }
        {
            // The stored size of spectrum 2's line block shortened: the block fails its checksum
            // and its header contradicts its directory entry. Its lines are lost, not the analysis.
            const TarnexImage image = BuildKloAnalysis(KloBundledSampleAnalysis());
            const TarnexBlockInfo line2 = FindKloBlock(image, kKloAnalysisData, 3, 2).second;
            char sizes[96];
            std::snprintf(sizes, sizeof sizes,
                          "stored size 0x%x and reserve 0x0, where its directory entry gives it 0x%x",
                          line2.storedSize ^ 0x40u, line2.storedSize);
            FaultCase c = WarnedRow(
                "a shortened stored size in the header of spectrum 2's KLO line block",
                WriteKlo("klo-line-size.d", image, {{line2.offset + 4, 0x40}}), {"-f", "mzXML"},
                {"analysis.klo: " + klo.Line(2, line2.id) + " in session 1 at " + hex(line2.offset) +
                     ": block header damaged: " + sizes + " bytes; the line data of spectrum 2 are lost",
                 "2 of 3 spectra written"});
            c.written = {"Sample.mzXML"};
            c.writtenHolds = {{"Sample.mzXML", "scanCount=\"2\""},
                              {"Sample.mzXML", klo.Scan(3, klo.scan3, klo.peaks3)}};
            rows.push_back(c);

            // The summary collection's count raised past its records: the records it holds are
            // read, held against the data blocks.
            const TarnexBlockInfo collection = FindKloBlock(image, kKloSummaryCollection, 0, 0).second;
            FaultCase count = WarnedRow(
                "a KLO summary collection whose count is more than its records",
                WriteKlo("klo-collection-count.d", image, {{collection.offset + 48 + 1, 0x01}}),
                {"-f", "mzXML"},
                {"analysis.klo: spectrum summaries (block type 0x13D, keys 101, 202, -, 2000, 7) of spectra "
                 "1-3 at " +
                     hex(collection.offset) + ": block checksum does not match; its data are used as stored",
                 "analysis.klo: spectrum summaries (block type 0x13C, keys 101, 202, -, 2000, 7) collection: "
                 "the count 259 is more than the 3 spectrum summaries it holds; those are read"});
            count.written = {"Sample.mzXML"};
            count.writtenHolds = {{"Sample.mzXML", klo.Scan(2, klo.scan2, klo.peaks2)}};
            rows.push_back(count);
        }
        {
            // Numbered 0, 1, 2 in the file: the spectrum keyed 1 is scan 2. Its line block's
            // header names the number 3, which no spectrum has.
            const TarnexImage image = BuildKloAnalysis(KloNumberedFrom(0));
            const TarnexBlockInfo line = FindKloBlock(image, kKloAnalysisData, 3, 1).second;
            FaultCase c = WarnedRow(
                "a KLO line block header naming another spectrum, in an analysis numbered from 0",
                WriteKlo("klo-numbered-from-0.d", image, {{line.offset + 36, 0x02}}), {"-f", "mzXML"},
                {"analysis.klo: the directory of session 1 leads line data " + klo.keys +
                     "1, 2000, 7) of spectrum 2 (id " + std::to_string(line.id) + ") to " + hex(line.offset) +
                     ", but the block there names line data " + klo.keys + "3, 2000, 7) (id " +
                     std::to_string(line.id) +
                     "); no block of the session names it: the line data of spectrum 2 are lost",
                 "2 of 3 spectra written"});
            c.written = {"Sample.mzXML"};
            c.writtenHolds = {{"Sample.mzXML", "scanCount=\"2\""},
                              {"Sample.mzXML", klo.Scan(1, klo.scan1, klo.peaks1)},
                              {"Sample.mzXML", klo.Scan(3, klo.scan3, klo.peaks3)}};
            c.notInErr = {"of spectrum 1 are lost", "of spectrum 3"};
            rows.push_back(c);
        }
        {
            // The tag of the acquisition date zeroed: the date's version is read from the bytes
            // behind it.
            const TarnexImage image = BuildKloAnalysis(KloBundledSampleAnalysis());
            const TarnexBlockInfo record = FindKloBlock(image, kKloAnalysisRecord, 0, 0).second;
            const uint32_t date = record.offset + 48 + 0x59;
            TarnexImage damaged = image;
            std::fill(damaged.bytes.begin() + date, damaged.bytes.begin() + date + 4, uint8_t{0});
            FaultCase c;
            c.name = "a zeroed date in the KLO analysis record";
            c.folder = WriteKlo("klo-zeroed-date.d", damaged);
            const std::string name = "analysis record (block type 0x106, keys 101, 202, -, -, -)";
            c.err = {warning(c.folder, "analysis.klo: " + name + " at " + hex(record.offset) +
                                           ": block checksum does not match; its data are used as stored"),
                     failure(c.folder,
                             "analysis.klo: " + name + " at " + hex(date + 4) +
                                 ": damaged: the version stored here is 0.0, where it must be 1.0: the "
                                 "analysis cannot be read without it",
                             6)};
            c.notInErr = {"CVersion", "CBinaryReader", "CDateTime"};
            rows.push_back(c);
        }
        return rows;
    }
};

// One family of rows of the fault table: each family runs as a test of its own, so the
// families run side by side and each stays well inside a test's time, also under sanitizers.
struct FaultFamily {
    const char* name;
    std::vector<FaultCase> (UserFaults::*rows)();
};

class UserFaultFamily : public UserFaults, public ::testing::WithParamInterface<FaultFamily> {
protected:
    /// Runs the row's conversion and checks what it says and writes.
    void CheckFault(const FaultCase& c) {
        SCOPED_TRACE(c.name);
        const fs::path input = c.input.empty() ? c.folder : c.input;
        const FolderContent before = ReadFolder(c.folder);
        ProgramRun run;
        pid_t planted = 0;
        std::string outsideBefore;
        {
            const ScopedUnreadableFolder unreadable(c.unreadable.empty() ? fs::path()
                                                                         : c.folder / c.unreadable);
            std::optional<ScopedDescriptorLimit> limit;
            if (c.descriptorLimit != 0) limit.emplace(c.descriptorLimit);
            ScopedEnvironment environment;
            for (const auto& [name, value] : c.environment)
                environment.Set(name, value ? value->c_str() : nullptr);
            std::vector<std::string> args = {"convert"};
            args.insert(args.end(), c.options.begin(), c.options.end());
            args.push_back(input.string());
            if (c.ontologies) WriteOntologyHive();
            std::optional<ScopedFileSizeLimit> sizeLimit;
            if (c.fileSizeLimit != 0) sizeLimit.emplace(c.fileSizeLimit, FileSizeSignal::kAsIs);
            std::function<void(pid_t)> whileRunning;
            if (!c.signalsWhileWriting.empty())
                whileRunning = [&c](pid_t child) {
                    SignalOnceWriting(child, c.folder, c.signalsWhileWriting);
                };
            // A shell starts the run where it must start with signals ignored or stopped; it
            // execs the program, which keeps its process id.
            std::string script;
            for (const int signalNumber : c.ignoredAtStart)
                script += std::string("trap '' ") + ::sigabbrev_np(signalNumber) + "; ";
            if (!c.temporaryNamesLinkTo.empty()) {
                outsideBefore = ReadBytes(c.temporaryNamesLinkTo);
                script += "kill -s STOP $$; ";
                whileRunning = [&c, &planted](pid_t child) {
                    planted = child;
                    PlantLinksThenContinue(child, c.folder, c.temporaryNamesLinkTo);
                };
            }
            if (c.errorClosedAfterFirstLine) {
                run = RunWithErrorClosedAfterFirstLine(LumivaneExecutable(), args);
            } else if (script.empty()) {
                run = Run(args, std::string(), c.workingFolder, whileRunning);
            } else {
                std::vector<std::string> wrapped = {"-c", script + "exec \"$0\" \"$@\"",
                                                    LumivaneExecutable().string()};
                wrapped.insert(wrapped.end(), args.begin(), args.end());
                run = RunProgramWith("/bin/sh", wrapped, Scratch(), std::string(), c.workingFolder,
                                     whileRunning);
            }
            sizeLimit.reset();
            if (c.ontologies) fs::remove(Root() / "registry" / "HKEY_LOCAL_MACHINE.reg");
        }
        if (!c.temporaryNamesLinkTo.empty()) {
            EXPECT_EQ(ReadBytes(c.temporaryNamesLinkTo), outsideBefore) << "written through a link";
            for (int n = 0; n < kPlantedTemporaryNames && planted != 0; ++n) {
                const fs::path link = c.folder / TemporaryName(planted, n);
                EXPECT_TRUE(fs::is_symlink(link)) << link;
                fs::remove(link);
            }
            for (const std::string& name : c.written)
                EXPECT_FALSE(fs::is_symlink(c.folder / name)) << name << " is a link";
        }
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_EQ(run.out, "");
        for (const std::string& word : c.err) EXPECT_NE(run.err.find(word), std::string::npos) << run.err;
        for (const std::string& word : c.notInErr)
            EXPECT_EQ(run.err.find(word), std::string::npos) << run.err;
        if (!c.log.empty() || !c.logEnd.empty()) {
            const std::string log = ReadBytes(c.folder / "Lumivane.log");
            for (const std::string& word : c.log) EXPECT_NE(log.find(word), std::string::npos) << log;
            EXPECT_TRUE(log.size() >= c.logEnd.size() &&
                        log.compare(log.size() - c.logEnd.size(), c.logEnd.size(), c.logEnd) == 0)
                << log;
        }
        std::set<std::string> allowed = c.written;
        allowed.insert("Lumivane.log");
        EXPECT_TRUE(FolderKeptExceptFor(before, c.folder, allowed));
        for (const std::string& name : c.written) EXPECT_TRUE(fs::exists(c.folder / name)) << name;
        for (const auto& [name, text] : c.writtenHolds)
            EXPECT_NE(ReadBytes(c.folder / name).find(text), std::string::npos) << name << ": " << text;
    }
};

TEST_P(UserFaultFamily, EachFaultSaysWhatAndWhere) {
    for (const FaultCase& c : (this->*GetParam().rows)()) CheckFault(c);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UserFaultFamily,
    ::testing::Values(FaultFamily{"NoAnalysis", &UserFaults::NoAnalysisCases},
                      FaultFamily{"VoxenParameter", &UserFaults::VoxenParameterCases},
                      FaultFamily{"KloAndKvfSideFile", &UserFaults::KloAndKvfSideFileCases},
                      FaultFamily{"FolderScan", &UserFaults::FolderScanCases},
                      FaultFamily{"SkippedVoxenFolder", &UserFaults::SkippedVoxenFolderCases},
                      FaultFamily{"Driver", &UserFaults::DriverCases},
                      FaultFamily{"KvfFrameDamage", &UserFaults::KvfFrameDamageCases},
                      FaultFamily{"KvfIndex", &UserFaults::KvfIndexCases},
                      FaultFamily{"TypedPathAndVoxen", &UserFaults::TypedPathAndVoxenCases},
                      FaultFamily{"KloChecksum", &UserFaults::KloChecksumCases},
                      FaultFamily{"HiddenReason", &UserFaults::HiddenReasonCases},
                      FaultFamily{"KloSession", &UserFaults::KloSessionCases},
                      FaultFamily{"OutputAndReason", &UserFaults::OutputAndReasonCases},
                      FaultFamily{"KloBlock", &UserFaults::KloBlockCases},
                      FaultFamily{"LeftOut", &UserFaults::LeftOutCases},
                      FaultFamily{"KvfReason", &UserFaults::KvfReasonCases},
                      FaultFamily{"KloAndVoxenText", &UserFaults::KloAndVoxenTextCases},
                      FaultFamily{"DriverNameAndSignal", &UserFaults::DriverNameAndSignalCases},
                      FaultFamily{"KloLoss", &UserFaults::KloLossCases},
                      FaultFamily{"KloSummary", &UserFaults::KloSummaryCases},
                      FaultFamily{"KloPlace", &UserFaults::KloPlaceCases},
                      FaultFamily{"KloSessionBlock", &UserFaults::KloSessionBlockCases},
                      FaultFamily{"KvfRecord", &UserFaults::KvfRecordCases},
                      FaultFamily{"SignalAndTemporaryName", &UserFaults::SignalAndTemporaryNameCases},
                      FaultFamily{"VoxenNumberAndMultiple", &UserFaults::VoxenNumberAndMultipleCases},
                      FaultFamily{"KvfTextAndSideFile", &UserFaults::KvfTextAndSideFileCases},
                      FaultFamily{"VoxenPlace", &UserFaults::VoxenPlaceCases},
                      FaultFamily{"KvfSpectrumRecord", &UserFaults::KvfSpectrumRecordCases},
                      FaultFamily{"KloEmptiedSpectrum", &UserFaults::KloEmptiedSpectrumCases},
                      FaultFamily{"KvfRepeatedConditionKey", &UserFaults::KvfRepeatedConditionKeyCases},
                      FaultFamily{"KvfListAndRecord", &UserFaults::KvfListAndRecordCases},
                      FaultFamily{"KloHeaderDamage", &UserFaults::KloHeaderDamageCases},
                      FaultFamily{"KloSummaryPlace", &UserFaults::KloSummaryPlaceCases},
                      FaultFamily{"VoxenSkippedSourceFile", &UserFaults::VoxenSkippedSourceFileCases},
                      FaultFamily{"VoxenCalibration", &UserFaults::VoxenCalibrationCases},
                      FaultFamily{"KvfDefinitionType", &UserFaults::KvfDefinitionTypeCases},
                      FaultFamily{"VoxenValue", &UserFaults::VoxenValueCases}),
    [](const ::testing::TestParamInfo<FaultFamily>& family) { return std::string(family.param.name); });

// Layouts of analysis.kvf's own lists and line records that a writer may leave: each converts
// with nothing said and the scans the canonical layout gives.
TEST_F(UserFaults, KvfListLayoutsThePartsAllowConvertSilently) {
    KvfAnalysisImage canonical = BuildKvfAnalysis(RecordRowAnalysis());
    canonical.index.clear();
    canonical.table.clear();
    const auto u16At = [](const KvfAnalysisImage& image, uint64_t at) {
        uint16_t value = 0;
        std::memcpy(&value, image.analysis.data() + at, 2);
        return value;
    };
    const auto u32At = [](const KvfAnalysisImage& image, uint64_t at) {
        uint32_t value = 0;
        std::memcpy(&value, image.analysis.data() + at, 4);
        return value;
    };
    // The scans of the conversion of `image` as folder `name`, which must say nothing.
    const auto scansOf = [&](const std::string& name, const KvfAnalysisImage& image) {
        const fs::path folder = WriteKvf(name, image);
        const ProgramRun run = Run({"convert", folder.string()});
        EXPECT_EQ(run.exitCode, 0) << name << ": " << run.err;
        EXPECT_EQ(run.err, "") << name;
        const std::string text = ReadBytes(folder / "Sample One.mzXML");
        const std::size_t from = text.find("<scan ");
        const std::size_t to = text.find("</msRun>");
        return from == std::string::npos || to == std::string::npos ? text : text.substr(from, to - from);
    };
    const std::string expected = scansOf("kvf-layout-canonical.d", canonical);
    ASSERT_NE(expected.find("scan num=\"3\""), std::string::npos) << expected;

    // The entries of the quick-information list rebuilt by `entry` (given the entry's bytes and
    // its place), appended to analysis.kvf and named by the directory in place of the old list.
    const auto withEntries =
        [&](const std::function<std::vector<uint8_t>(std::vector<uint8_t>, std::size_t)>& entry) {
            KvfAnalysisImage image = canonical;
            const uint64_t list = canonical.quickInfoList;
            const uint32_t count = u32At(canonical, list + 16);
            std::vector<uint8_t> record(canonical.analysis.begin() + static_cast<std::ptrdiff_t>(list),
                                        canonical.analysis.begin() + static_cast<std::ptrdiff_t>(list + 20));
            uint64_t at = list + u16At(canonical, list + 8);
            for (std::size_t i = 0; i < count; ++i) {
                const uint16_t length = u16At(canonical, at);
                const std::vector<uint8_t> bytes =
                    entry(std::vector<uint8_t>(
                              canonical.analysis.begin() + static_cast<std::ptrdiff_t>(at),
                              canonical.analysis.begin() + static_cast<std::ptrdiff_t>(at + length)),
                          i);
                record.insert(record.end(), bytes.begin(), bytes.end());
                at += length;
            }
            PatchU32(record, 0, static_cast<uint32_t>(record.size()));
            PatchU64(image.analysis, 20, image.analysis.size());
            image.analysis.insert(image.analysis.end(), record.begin(), record.end());
            return image;
        };

    struct Layout {
        const char* name;
        KvfAnalysisImage image;
    };
    std::vector<Layout> layouts;
    // Reserved words of the entries set: readers ignore them.
    layouts.push_back({"kvf-layout-entry-reserved.d", withEntries([](std::vector<uint8_t> e, std::size_t) {
                           PatchU16(e, 6, 0xffff);
                           return e;
                       })});
    // Entries with a blob (the stored calibration's bytes behind the precursors, as the writer of
    // the maker's software leaves them), of a different length in each entry.
    layouts.push_back({"kvf-layout-entry-blob.d", withEntries([](std::vector<uint8_t> e, std::size_t i) {
                           const uint16_t length = static_cast<uint16_t>(e.size());
                           e.insert(e.end(), 8 + 4 * i, static_cast<uint8_t>(0xa0 + i));
                           PatchU16(e, 0, static_cast<uint16_t>(e.size()));
                           PatchU16(e, 4, length);
                           return e;
                       })});
    // The spectrum table's reserved bytes set and a count in its reserved list, which readers
    // ignore.
    {
        KvfAnalysisImage image = canonical;
        PatchU32(image.analysis, canonical.spectrumTable + 8 + 8 * 4, 7);
        PatchU64(image.analysis, canonical.spectrumTable + 56, 0x0102030405060708u);
        layouts.push_back({"kvf-layout-table-reserved.d", image});
    }
    // The spectrum table's profile and line lists in the other order: the offsets say where each is.
    {
        KvfAnalysisImage image = canonical;
        const uint64_t table = canonical.spectrumTable;
        const uint32_t scanCount = u32At(canonical, table + 8 + 8 * 2);
        const uint32_t scanAt = u32At(canonical, table + 8 + 8 * 2 + 4);
        const uint32_t lineCount = u32At(canonical, table + 8 + 8 * 3);
        const uint32_t lineAt = u32At(canonical, table + 8 + 8 * 3 + 4);
        ASSERT_EQ(lineAt, scanAt + 12 * scanCount);
        const auto bytesOf = [&](uint32_t at, uint32_t n) {
            return std::vector<uint8_t>(
                canonical.analysis.begin() + static_cast<std::ptrdiff_t>(table + at),
                canonical.analysis.begin() + static_cast<std::ptrdiff_t>(table + at + 12 * n));
        };
        std::vector<uint8_t> swapped = bytesOf(lineAt, lineCount);
        const std::vector<uint8_t> scans = bytesOf(scanAt, scanCount);
        swapped.insert(swapped.end(), scans.begin(), scans.end());
        std::copy(swapped.begin(), swapped.end(),
                  image.analysis.begin() + static_cast<std::ptrdiff_t>(table + scanAt));
        PatchU32(image.analysis, table + 8 + 8 * 3 + 4, scanAt);
        PatchU32(image.analysis, table + 8 + 8 * 2 + 4, scanAt + 12 * lineCount);
        layouts.push_back({"kvf-layout-table-order.d", image});
    }
    for (const Layout& layout : layouts)
        EXPECT_EQ(scansOf(layout.name, layout.image), expected) << layout.name;

    // A spectrum whose line record holds no peaks (count 0, no columns): written without peaks,
    // nothing said.
    KvfAnalysisDescription empty = RecordRowAnalysis();
    empty.withIndex = false;
    empty.withTable = false;
    empty.spectra[1].lines = KvfLinesDescription{2, {}, {}};
    const std::string emptyScans = scansOf("kvf-layout-no-peaks.d", BuildKvfAnalysis(empty));
    EXPECT_NE(emptyScans.find("peaksCount=\"0\""), std::string::npos) << emptyScans;

    // An analysis still being acquired whose index entries of the records of the whole analysis
    // (meta information, instrument information, analysis condition, segments) carry a spectrum
    // number above what the file can hold, which readers ignore: converted as with 0 there.
    KvfAnalysisDescription acquiring = RecordRowAnalysis();
    acquiring.instrumentIdentifier = "Instrument 7";
    acquiring.analysisConditionValue = 5;
    acquiring.withSpectrumTable = false;
    acquiring.withQuickInfoList = false;
    acquiring.withMetaOffset = false;
    const std::string numberless = scansOf("kvf-layout-index-number-0.d", BuildKvfAnalysis(acquiring));
    ASSERT_NE(numberless.find("scan num=\"3\""), std::string::npos) << numberless;
    acquiring.indexNumberOfWholeRecords = 0xfffffff0u;
    EXPECT_EQ(scansOf("kvf-layout-index-number.d", BuildKvfAnalysis(acquiring)), numberless);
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
