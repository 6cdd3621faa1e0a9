#pragma once
// Shared pieces of the end-to-end conversion tests: the built `lumivane` run as a child process,
// snapshots of an analysis folder to show that a conversion left its input alone, and an
// mzXML reader that checks the document's own bookkeeping (scan offsets, index offset, file
// SHA-1, the input's SHA-1) and hands back the scans with their decoded peaks.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/validators.h"

namespace lumivane {
namespace test {

/// The `lumivane` executable of this build.
std::filesystem::path LumivaneExecutable();
/// The checked-in finished analysis written by the golden generator (holds analysis.kvf).
std::filesystem::path GoldenFinishedAnalysis();

struct ProgramRun {
    int exitCode = -1;  ///< the exit status; -1 when the child did not exit normally
    std::string out;
    std::string err;
};

/// Starts `program` with `args` (no shell) and the file actions `actions` as the child `child`, the
/// signals `atDefault` at their defaults and no signal blocked, whatever this process does with
/// them. Returns posix_spawn's result: 0, or the error number when the child did not start.
int SpawnProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const posix_spawn_file_actions_t* actions, const std::vector<int>& atDefault, pid_t* child);

/// Runs `program` with `args` (no shell), standard input from /dev/null, its two output streams
/// kept in files under `scratch`, and waits for it. The child inherits this process's
/// environment.
ProgramRun RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::filesystem::path& scratch);

/// RunProgram with `input` as standard input, in `workingFolder` (unchanged when empty). The child
/// starts with SIGXFSZ, SIGPIPE, SIGHUP, SIGINT, SIGQUIT and SIGTERM at their defaults and no
/// signal blocked, as a user's interactive shell starts it. `whileRunning`, when given, is called with the
/// child's id once it runs and before it is waited for: it may signal the child, but must not wait for it.
ProgramRun RunProgramWith(const std::filesystem::path& program, const std::vector<std::string>& args,
                          const std::filesystem::path& scratch, const std::string& input,
                          const std::filesystem::path& workingFolder,
                          const std::function<void(pid_t)>& whileRunning = {});

/// Every regular file below `folder`, by its path relative to the folder, with its bytes.
using FolderContent = std::map<std::string, std::string>;
FolderContent ReadFolder(const std::filesystem::path& folder);

/// Succeeds when `folder` still holds every file of `before` with the same bytes and nothing
/// else; the files named in `allowedNew` (a conversion's log and output) may be new or replaced.
::testing::AssertionResult FolderKeptExceptFor(const FolderContent& before,
                                               const std::filesystem::path& folder,
                                               const std::set<std::string>& allowedNew);

std::string ReadBytes(const std::filesystem::path& file);
/// SHA-1 of `bytes` as 40 lower-case hex digits.
std::string Sha1Hex(const std::string& bytes);

/// The lines of a text file with CR LF or LF line ends.
std::vector<std::string> ReadLines(const std::filesystem::path& file);

/// One scan of an mzXML document.
struct MzXmlScan {
    std::map<std::string, std::string> attributes;
    int32_t num = 0;
    int32_t parentNum = 0;  ///< num of the enclosing scan; 0 on the top level
    std::optional<std::string> precursorMz;
    std::string precursorIntensity;
    int precision = 0;
    /// Decoded (m/z, intensity) pairs.
    std::vector<std::pair<double, double>> peaks;

    std::string Attribute(const std::string& name) const;
    bool Has(const std::string& name) const { return attributes.count(name) != 0; }
};

struct MzXmlDocument {
    std::string text;
    std::map<std::string, std::string> parentFile;  ///< attributes of parentFile
    std::string centroided;                         ///< of the first dataProcessing
    int32_t scanCount = 0;                          ///< msRun's scanCount
    std::vector<MzXmlScan> scans;                   ///< in document order
    /// The scan with this num; fails the test when there is none.
    const MzXmlScan& Scan(int32_t num) const;
};

/// Reads and checks an indexed mzXML file: it parses; every <offset> is the byte position of
/// the `<scan` with its id, in document order; indexOffset is that of `<index`; the sha1
/// element holds the SHA-1 of every byte before it; parentFile's fileSha1 is `inputSha1`; each
/// scan nests only in a scan of a lower MS level (MzXmlNestingFault).
/// Failures are reported as test failures; the parsed document is returned for further checks.
MzXmlDocument ReadCheckedMzXml(const std::filesystem::path& file, const std::string& inputSha1);

/// Whether xmllint and the mzXML 2.1 schema are installed; when not, the running test is marked
/// skipped, or failed where validators are required (tests/support/validators.h).
bool MzXmlSchemaAvailable();
/// xmllint's verdict on `file` against the mzXML 2.1 schema, with its messages on failure.
::testing::AssertionResult PassesMzXmlSchema(const std::filesystem::path& file,
                                             const std::filesystem::path& scratch);

/// One spectrum of an mzML document.
struct MzMlSpectrum {
    std::string id;
    int32_t msLevel = 0;
    std::string polarity;  ///< "+", "-" or empty
    std::vector<double> mz;
    std::vector<double> intensities;
    std::vector<double> selectedIonMz;  ///< per precursor
};

struct MzMlDocument {
    /// sourceFile id to its attributes ("location", "name") and "sha1" (the MS:1000569 value).
    std::map<std::string, std::map<std::string, std::string>> sourceFiles;
    std::vector<MzMlSpectrum> spectra;  ///< in document order
};

/// Reads an mzML file: the source files and every spectrum with its binary arrays decoded
/// (zlib-compressed or not, 32- or 64-bit). Failures are test failures.
MzMlDocument ReadMzMl(const std::filesystem::path& file);

/// Whether xmllint and the mzML 1.1 schema are installed; when not, as MzXmlSchemaAvailable.
bool MzMlSchemaAvailable();
/// xmllint's verdict on `file` against the mzML 1.1.0 schema (which also requires unique
/// spectrum and source-file ids), with its messages on failure.
::testing::AssertionResult PassesMzMlSchema(const std::filesystem::path& file,
                                            const std::filesystem::path& scratch);

/// Whether xmllint and the mzData 1.05 schema are installed; when not, as MzXmlSchemaAvailable.
bool MzDataSchemaAvailable();
/// xmllint's verdict on `file` against the mzData 1.05 schema, with its messages on failure.
::testing::AssertionResult PassesMzDataSchema(const std::filesystem::path& file,
                                              const std::filesystem::path& scratch);

}  // namespace test
}  // namespace lumivane
