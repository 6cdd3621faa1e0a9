#pragma once
// The fault table of `lumivane` as users run it, shared by its files (one per reader, and one for
// the driver): the temporary root a run works in, a row of the table and what it checks, and the
// helpers that write the rows' analyses and build their expected lines.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/kvf_conversion_support.h"
#include "tests/app/kvf_test_analyses.h"
#include "tests/support/klo_analysis_builder.h"
#include "tests/support/kvf_analysis_builder.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace lumivane {
namespace test {

namespace fs = std::filesystem;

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

/// "0x1c0", as the program prints offsets.
std::string hex(uint64_t value);

/// A warning line of the conversion of `input` on standard error.
std::string warning(const fs::path& input, const std::string& text);

/// The failure line of the conversion of `input` on standard error.
std::string failure(const fs::path& input, const std::string& reason, int code);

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
    /// RLIMIT_CPU of the run in seconds (a run beyond it is ended by a signal, without a core
    /// file); 0 leaves it.
    rlim_t cpuSeconds = 0;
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

/// The table's rows are written below the root of a UserRun; each family of rows is a member of a
/// class derived from this one.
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

    /// Runs the row's conversion and checks what it says and writes.
    void CheckFault(const FaultCase& c);
};

// One family of rows of the fault table: each family runs as a test of its own, so the
// families run side by side and each stays well inside a test's time, also under sanitizers.
// `Families` is the class of a file's families (a fixture derived from UserFaults).
template <class Families>
struct FaultFamily {
    const char* name;
    std::vector<FaultCase> (Families::*rows)();
};

/// The test name of a family.
template <class Families>
std::string FaultFamilyName(const ::testing::TestParamInfo<FaultFamily<Families>>& family) {
    return family.param.name;
}

}  // namespace test
}  // namespace lumivane
