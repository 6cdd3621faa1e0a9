#include "app/cli/run_lumivane.h"

#include <signal.h>

#include <CLI/CLI.hpp>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <istream>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app/automation/lmv_exporter.h"
#include "app/automation/server_registration.h"
#include "app/engine/conversion_log.h"
#include "app/engine/engine_paths.h"
#include "app/engine/interruption.h"
#include "calibration-core/src/utilities/calibration_console.h"
#include "foundation/gvl/src/generic/string_helper.h"
#include "foundation/sysutils/src/lib/number_text.h"
#include "foundation/sysutils/src/lib/system_info.h"
#include "platform/paths/path_separators.h"

namespace QORV {
namespace LMV {

namespace {

const char kUsage[] =
    "Usage: lumivane convert [options] INPUT   convert an analysis (lumivane convert --help)\n"
    "       lumivane /Embedding | /Automation  serve exporter calls read from standard input\n"
    "       lumivane /Regserver | /Unregserver write or remove the server's registration\n"
    "       lumivane --version                 print the version\n";

/// SIGHUP (a closed terminal, a dropped remote session), SIGINT, SIGQUIT and SIGTERM ask the
/// running conversion to stop (it removes its temporary output and logs why) for as long as the
/// object lives. Each further signal only asks again: a terminal that closes sends SIGHUP more
/// than once, and the run must still end as on the first. Once a stop was asked the handlers stay
/// until the process ends, so a late signal cannot end it before it has reported the stop.
/// SIGHUP, SIGINT and SIGQUIT that the process was started with ignored (`nohup`, a job started
/// in the background) stay ignored: the user asked the conversion to outlive them.
/// `restartCalls` restarts system calls a signal interrupts (a conversion, whose writes are
/// complete or failed); without it a blocking read returns early, so a server waiting for its
/// next call sees the stop at once.
class ScopedInterruptionHandlers {
public:
    explicit ScopedInterruptionHandlers(bool restartCalls) {
        ClearInterruption();
        struct sigaction action {};
        action.sa_handler = [](int signalNumber) { RequestInterruption(signalNumber); };
        sigemptyset(&action.sa_mask);
        for (const Handled& handled : m_handled) sigaddset(&action.sa_mask, handled.signalNumber);
        action.sa_flags = restartCalls ? SA_RESTART : 0;
        for (Handled& handled : m_handled) {
            if (::sigaction(handled.signalNumber, nullptr, &handled.previous) != 0) continue;
            if (handled.keptIgnored && handled.previous.sa_handler == SIG_IGN) continue;
            handled.installed = ::sigaction(handled.signalNumber, &action, nullptr) == 0;
        }
    }
    ~ScopedInterruptionHandlers() {
        if (InterruptionSignal() != 0) return;
        for (const Handled& handled : m_handled) {
            if (handled.installed) ::sigaction(handled.signalNumber, &handled.previous, nullptr);
        }
    }
    ScopedInterruptionHandlers(const ScopedInterruptionHandlers&) = delete;
    ScopedInterruptionHandlers& operator=(const ScopedInterruptionHandlers&) = delete;

private:
    struct Handled {
        Handled(int number, bool keptIfIgnored) : signalNumber(number), keptIgnored(keptIfIgnored) {}
        int signalNumber;
        bool keptIgnored;  ///< stays ignored when the process was started with it ignored
        struct sigaction previous {};
        bool installed = false;
    };
    Handled m_handled[4] = {Handled(SIGHUP, true), Handled(SIGINT, true), Handled(SIGQUIT, true),
                            Handled(SIGTERM, false)};
};

/// SIGXFSZ and SIGPIPE ignored for as long as the object lives. A write beyond the file-size
/// limit (`ulimit -f`) then fails with "File too large", which the conversion reports and cleans
/// up after like any failed write. A write to a closed pipe fails with EPIPE: an output file fails
/// as on any write error, and a line for a closed standard error (`… 2>&1 | head -n 1`) is
/// dropped, so the conversion still completes, writes its log whole and exits with its own code.
class ScopedWriteSignalsIgnored {
public:
    ScopedWriteSignalsIgnored() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGXFSZ, &ignore, &m_previousFileSize);
        ::sigaction(SIGPIPE, &ignore, &m_previousPipe);
    }
    ~ScopedWriteSignalsIgnored() {
        ::sigaction(SIGXFSZ, &m_previousFileSize, nullptr);
        ::sigaction(SIGPIPE, &m_previousPipe, nullptr);
    }
    ScopedWriteSignalsIgnored(const ScopedWriteSignalsIgnored&) = delete;
    ScopedWriteSignalsIgnored& operator=(const ScopedWriteSignalsIgnored&) = delete;

private:
    struct sigaction m_previousFileSize {};
    struct sigaction m_previousPipe {};
};

/// The exit code of a run ended by a signal: 128 + the number of the first one that asked (129
/// SIGHUP, 130 SIGINT, 131 SIGQUIT, 143 SIGTERM).
int InterruptedExitCode() { return 128 + InterruptionSignal(); }

/// `output` as the engine must see it: a relative path is taken from the current folder, as a
/// user means it ("" and ".d" are names of their own and stay).
std::string ResolveOutput(const std::string& output) {
    if (output.empty() || output == ".d" || output.front() == '/') return output;
    std::string absolute = MakeAbsolutePath(output);
    // A trailing separator says "folder"; keep it.
    if (lumivane::platform::IsPathSeparator(output.back()) && !absolute.empty() && absolute.back() != '/') {
        absolute += '/';
    }
    return absolute;
}

/// Paths on Linux may hold a backslash, which the engine reads as a folder separator (the
/// maker's clients write paths that way). An existing input or output folder whose path holds
/// one is handed to the engine as a symbolic link without one, in a private temporary folder
/// that lives as long as the object.
class BackslashFreePaths {
public:
    BackslashFreePaths() = default;
    ~BackslashFreePaths() {
        if (m_folder.empty()) return;
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    BackslashFreePaths(const BackslashFreePaths&) = delete;
    BackslashFreePaths& operator=(const BackslashFreePaths&) = delete;

    /// `path`, or for a path holding a backslash: the link to it when it exists, else the link
    /// to its folder followed by its name. Unchanged when no link can be made.
    std::string For(const std::string& path) {
        if (path.find('\\') == std::string::npos) return path;
        std::error_code error;
        const std::filesystem::path given(path);
        if (std::filesystem::exists(given, error)) return Link(std::filesystem::absolute(given, error));
        const std::filesystem::path parent = std::filesystem::absolute(given, error).parent_path();
        if (parent.string().find('\\') == std::string::npos ||
            !std::filesystem::is_directory(parent, error)) {
            return path;
        }
        const std::string folder = Link(parent);
        return folder == parent.string() ? path : folder + "/" + given.filename().string();
    }

    /// `text` with each link replaced by what it stands for (for messages to the user).
    std::string Original(std::string text) const {
        for (const auto& [link, target] : m_links) {
            if (text.compare(0, link.size(), link) == 0) return target + text.substr(link.size());
        }
        return text;
    }

    /// `text` with every occurrence of a link replaced by what it stands for (a reason that names
    /// the input).
    std::string OriginalIn(std::string text) const {
        for (const auto& [link, target] : m_links) {
            for (std::size_t at = text.find(link); at != std::string::npos;
                 at = text.find(link, at + target.size()))
                text.replace(at, link.size(), target);
        }
        return text;
    }

private:
    std::string Link(const std::filesystem::path& target) {
        if (m_folder.empty()) {
            std::string pattern = (std::filesystem::temp_directory_path() / "lumivane-XXXXXX").string();
            if (::mkdtemp(pattern.data()) == nullptr) return target.string();
            m_folder = pattern;
        }
        std::string name = target.filename().string();
        for (char& c : name) {
            if (c == '\\') c = '_';
        }
        const std::string link = m_folder + "/" + std::to_string(m_links.size()) + "/" + name;
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(link).parent_path(), error);
        std::filesystem::create_directory_symlink(target, link, error);
        if (error) return target.string();
        m_links.emplace_back(link, target.string());
        return link;
    }

    std::string m_folder;
    std::vector<std::pair<std::string, std::string>> m_links;
};

}  // namespace

namespace {

/// Whether `c` may stand inside a file name next to a path in a message: a path found in a
/// text ends, and starts, where such a character does not continue it.
bool ContinuesName(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-' || c == '~' || c == '/' || c == '\\';
}

/// `path` without the separators it ends in ("/" stays).
std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

std::string InsideInput(const std::string& reason, const std::string& input) {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::absolute(input, error);
    if (error) return reason;
    std::filesystem::path typed(input);
    if (!std::filesystem::is_directory(folder, error)) {
        folder = folder.parent_path();
        typed = typed.parent_path();
    }
    const std::string absolute = WithoutTrailingSlashes(folder.lexically_normal().string());
    if (absolute.empty()) return reason;
    const std::string prefix = absolute == "/" ? absolute : absolute + "/";
    // The folder itself as the user typed it ("." for a file typed without a folder).
    std::string shown = WithoutTrailingSlashes(typed.string());
    if (shown.empty()) shown = ".";
    std::string text;
    text.reserve(reason.size());
    std::size_t from = 0;
    for (std::size_t at = reason.find(absolute); at != std::string::npos;
         at = reason.find(absolute, at + 1)) {
        if (at < from || (at > 0 && ContinuesName(reason[at - 1]))) continue;
        const std::size_t end = at + absolute.size();
        if (reason.compare(at, prefix.size(), prefix) == 0) {
            // A path inside the folder: named by its path in it.
            text.append(reason, from, at - from);
            from = at + prefix.size();
        } else if (absolute != "/" && (end == reason.size() || !ContinuesName(reason[end]))) {
            // The folder itself.
            text.append(reason, from, at - from).append(shown);
            from = end;
        }
    }
    return text.append(reason, from, std::string::npos);
}

namespace {

/// The output folder or file as the user typed it after -o, where the engine was handed it made
/// absolute (ResolveOutput): messages name the output as typed.
class TypedOutput {
public:
    TypedOutput(std::string typed, std::string resolved)
        : m_typed(std::move(typed)), m_resolved(std::move(resolved)) {
        // Compared without a trailing separator: "nodir/" names the folder "nodir".
        while (m_resolved.size() > 1 && m_resolved.back() == '/') m_resolved.pop_back();
        while (m_typed.size() > 1 && lumivane::platform::IsPathSeparator(m_typed.back())) m_typed.pop_back();
    }

    /// `text` with the resolved output, where it stands as a whole path or folder, as typed.
    std::string In(std::string text) const {
        if (m_typed == m_resolved || m_resolved.empty() || m_typed.empty() ||
            m_typed.find('\\') != std::string::npos) {
            return text;
        }
        for (std::size_t at = text.find(m_resolved); at != std::string::npos;
             at = text.find(m_resolved, at)) {
            const std::size_t end = at + m_resolved.size();
            // Not the beginning of a longer name ("/out" in "/output/x"), except the name of a
            // file of a CSV set, the output followed by "_" and the spectrum's position.
            const bool csvFile =
                end + 1 < text.size() && text[end] == '_' && text[end + 1] >= '0' && text[end + 1] <= '9';
            if (end < text.size() && text[end] != '/' && text[end] != ':' && text[end] != ' ' && !csvFile) {
                at = end;
                continue;
            }
            text.replace(at, m_resolved.size(), m_typed);
            at += m_typed.size();
        }
        return text;
    }

private:
    std::string m_typed;
    std::string m_resolved;
};

/// The folder of the conversion log as the user typed the input, where the log names it made
/// absolute: a relative input names its log relative too ("k.d/Lumivane.log", "Lumivane.log" for
/// a file typed alone).
class TypedLogFolder {
public:
    TypedLogFolder() = default;
    TypedLogFolder(const std::string& typedInput, const std::string& engineInput) {
        // An absolute input reads as typed already; one holding a backslash is named through its
        // link (BackslashFreePaths).
        if (typedInput.empty() || typedInput.front() == '/' || typedInput.find('\\') != std::string::npos)
            return;
        m_absolute = ParentPath(GetLogPathFor(engineInput));
        // The input itself when the log lies in it, else the folder holding it.
        std::string typed = WithoutTrailingSlashes(typedInput);
        if (MakeAbsolutePath(typed) != m_absolute) {
            typed = ParentPath(typed);
            if (MakeAbsolutePath(typed.empty() ? "." : typed) != m_absolute) {
                m_absolute.clear();
                return;
            }
        }
        m_typed = typed.empty() ? "." : typed;
    }

    /// `text` with the log's folder, where it stands as a whole path or begins one, as typed.
    std::string In(std::string text) const {
        if (m_absolute.empty() || m_absolute == "/") return text;
        for (std::size_t at = text.find(m_absolute); at != std::string::npos;
             at = text.find(m_absolute, at)) {
            const std::size_t end = at + m_absolute.size();
            const bool whole = (at == 0 || text[at - 1] == ' ') &&
                               (end == text.size() || text[end] == '/' || text[end] == ':');
            if (!whole) {
                at = end;
                continue;
            }
            // "./Lumivane.log" reads as "Lumivane.log".
            const bool dropFolder = m_typed == "." && end < text.size() && text[end] == '/';
            text.replace(at, dropFolder ? m_absolute.size() + 1 : m_absolute.size(),
                         dropFolder ? std::string() : m_typed);
            at += dropFolder ? 0 : m_typed.size();
        }
        return text;
    }

private:
    std::string m_absolute;
    std::string m_typed;
};

/// How a front end names things in its messages: the output as typed, files inside the input
/// by their path in it, and folders it linked (BackslashFreePaths) by their own path.
struct MessagePaths {
    const BackslashFreePaths& links;
    const TypedOutput& output;

    std::string Reason(const std::string& text, const std::string& input) const {
        return links.OriginalIn(InsideInput(output.In(text), input));
    }
};

/// The reasons of the failed conversions, one line each, then where the log is (unless the
/// log could not take every line: ReportMissingLog says so instead).
void ReportFailures(const CLMVExporter& exporter, int32_t logLevel, const MessagePaths& paths,
                    const TypedLogFolder& logFolder, std::ostream& err) {
    for (const ConversionFailure& failure : exporter.GetFailures()) {
        err << "lumivane: " << paths.links.Original(failure.input) << ": "
            << paths.Reason(failure.reason, failure.input);
        if (failure.errorId != 0) err << " (error " << failure.errorId << ")";
        err << "\n";
    }
    const std::shared_ptr<CFileLog>& log = exporter.GetLastLog();
    if (logLevel == 0) return;
    if (log && log->IsWritten() && log->GetWriteError().empty()) {
        err << "lumivane: see " << logFolder.In(paths.links.Original(log->GetLogPath())) << "\n";
    }
}

/// What the conversions went on without, one line each, the input named as its failures name it.
void ReportWarnings(const CLMVExporter& exporter, const MessagePaths& paths, std::ostream& err) {
    for (const ConversionWarning& warning : exporter.GetWarnings()) {
        err << "lumivane: " << paths.links.Original(warning.input)
            << ": warning: " << paths.Reason(warning.text, warning.input) << "\n";
    }
}

/// Says on standard error when the conversion log could not be written, or not whole (a full
/// disk): what it lacks is then on standard error only.
void ReportMissingLog(const CLMVExporter& exporter, int32_t logLevel, const BackslashFreePaths& paths,
                      const TypedLogFolder& logFolder, std::ostream& err) {
    const std::shared_ptr<CFileLog>& log = exporter.GetLastLog();
    if (logLevel == 0 || !log) return;
    if (!log->IsWritten()) {
        err << "lumivane: no conversion log was written: "
            << logFolder.In(paths.OriginalIn(log->GetOpenError())) << "\n";
    } else if (!log->GetWriteError().empty()) {
        err << "lumivane: the conversion log is incomplete: "
            << logFolder.In(paths.OriginalIn(log->GetWriteError())) << "\n";
    }
}

std::string Lower(std::string text) { return GVL::GENERIC::CStringHelper::ToLowerAscii(std::move(text)); }

/// The switch name of `arg` ("/Regserver" and "-regserver" give "regserver"); empty when it
/// is none.
std::string SwitchName(const std::string& arg) {
    if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-')) return std::string();
    return Lower(arg.substr(1));
}

int Register(std::ostream& err) {
    try {
        RegisterServer(qorv::sys::executablePath().string());
        return 0;
    } catch (const std::exception& e) {
        err << "lumivane: cannot register the server: " << e.what() << "\n";
        return 1;
    }
}

int Unregister(std::ostream& err) {
    try {
        // A record that was not there is as removed as one that was.
        static_cast<void>(UnregisterServer());
        return 0;
    } catch (const std::exception& e) {
        err << "lumivane: cannot remove the server's registration: " << e.what() << "\n";
        return 1;
    }
}

int RunConvert(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               const WriterOverride& writer) {
    CLI::App app(
        "Converts a mass-spectrometry analysis (a folder holding analysis.kvf, analysis.klo or a Voxen "
        "fid, or that file itself) into an open format.",
        "lumivane convert");
    // Options are matched without regard to case, as the switches are.
    app.option_defaults()->ignore_case();
    app.set_version_flag("--version", kProductLine);
    std::string format = "mzXML";
    OutputFormat outputFormat = OutputFormat::MzXml;
    std::string output;
    int32_t logLevel = 2;
    bool multiple = false;
    bool profile = false;
    bool line = false;
    int32_t raw = -1;
    std::string input;
    app.add_option("-f,--format", format, "Output format: mzXML, mzData, mzML, jcamp, csv, or 0-4")
        ->capture_default_str()
        ->check([&outputFormat](const std::string& value) {
            const std::optional<OutputFormat> parsed = ParseOutputFormat(value);
            if (!parsed) return std::string("unknown format: ") + value;
            outputFormat = *parsed;
            return std::string();
        });
    app.add_option("-o,--output", output,
                   "Output file, existing folder, or \".d\" (name after the analysis folder); "
                   "default: the sample name in the analysis folder");
    app.add_option("--log-level", logLevel, "Lumivane.log: 0 none, 1 errors, 2 errors and messages")
        ->capture_default_str()
        ->check(CLI::Range(0, 2));
    app.add_flag("--multiple", multiple, "INPUT is a folder: convert every analysis below it");
    auto* profileFlag = app.add_flag("--profile", profile, "Export profile spectra");
    auto* lineFlag = app.add_flag("--line", line, "Export line spectra (the default)");
    auto* rawOption = app.add_option("--raw", raw, "1 profile spectra, 0 line spectra (also written -raw)")
                          ->check(CLI::Range(0, 1));
    profileFlag->excludes(lineFlag)->excludes(rawOption);
    lineFlag->excludes(rawOption);
    app.add_option("INPUT", input, "The analysis file or folder (with --multiple, the folder to search)")
        ->required();
    app.footer(
        "Example:\n  lumivane convert -f mzML -o /tmp/out /data/run1.d\n"
        "What a conversion leaves out (a spectrum whose data are damaged, missing or never stored, a\n"
        "skipped spectrum folder) is named on standard error and in the log, with how many spectra were\n"
        "written; spectra the analysis marks as holding no data of the exported kind are left out\n"
        "without a word.\n"
        "Exit codes: 0 converted, 1 conversion failed (the reason on standard error and in Lumivane.log\n"
        "beside the input), 2 usage error, 129/130/131/143 interrupted by\n"
        "SIGHUP/SIGINT/SIGQUIT/SIGTERM.");

    // "-raw" is the spelling conversion logs suggest.
    std::vector<std::string> words;
    for (const std::string& arg : args) words.push_back(arg == "-raw" ? "--raw" : arg);
    std::vector<std::string> reversed(words.rbegin(), words.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return 0;
    } catch (const CLI::CallForVersion&) {
        out << kProductLine << "\n";
        return 0;
    } catch (const CLI::ParseError& e) {
        err << "lumivane convert: " << e.what() << "\n"
            << "Run 'lumivane convert --help' for the options.\n";
        return 2;
    }

    BackslashFreePaths paths;
    const std::string given = input;
    input = paths.For(input);
    const std::string typedOutput = output;
    output = ResolveOutput(paths.For(output));
    const TypedOutput typed(typedOutput, output);
    const MessagePaths messagePaths{paths, typed};
    const TypedLogFolder logFolder(given, input);
    InitializeProcess();
    const ScopedInterruptionHandlers interruption(true);
    CLMVExporter exporter(writer);
    exporter.SetOutputFormat(outputFormat);
    exporter.SetMultipleHint("add --multiple to convert them", "add --multiple to convert it");
    const bool modeGiven = profile || line || raw >= 0;
    const int32_t profileRequested = (profile || raw == 1) ? 1 : 0;
    int32_t result = 0;
    if (multiple) {
        result = modeGiven ? exporter.ConvertMultipleAndLog2(input, output, logLevel, profileRequested)
                           : exporter.ConvertMultipleAndLog(input, output, logLevel);
    } else {
        result = modeGiven ? exporter.ConvertAndLog2(input, output, logLevel, profileRequested)
                           : exporter.ConvertAndLog(input, output, logLevel);
    }
    ReportWarnings(exporter, messagePaths, err);
    // A conversion that succeeded wrote its whole output, also when a signal came after the
    // last write: the output stays, and exit code 0 says so.
    if (result == 1) {
        ReportMissingLog(exporter, logLevel, paths, logFolder, err);
        return 0;
    }
    if (InterruptionSignal() != 0) {
        ReportMissingLog(exporter, logLevel, paths, logFolder, err);
        err << "lumivane: " << given << ": conversion interrupted\n";
        return InterruptedExitCode();
    }
    ReportFailures(exporter, logLevel, messagePaths, logFolder, err);
    ReportMissingLog(exporter, logLevel, paths, logFolder, err);
    return 1;
}

bool ParseInteger(const std::string& text, int32_t& value) {
    const std::string lower = Lower(text);
    if (lower == "true") return value = 1, true;
    if (lower == "false") return value = 0, true;
    const qorv::sys::ParsedNumber<int32_t> parsed =
        qorv::sys::parseInteger<int32_t>(text, qorv::sys::NumberTextOptions().LeadingPlus());
    if (!parsed.ok()) return false;
    value = parsed.value;
    return true;
}

/// One automation call: the method's result as text, or "error: …". A conversion call's
/// warnings go to `err`, as the command line shows them.
std::string Dispatch(CLMVExporter& exporter, const std::vector<std::string>& words, std::ostream& err) {
    const std::string method = Lower(words[0]);
    const std::size_t arguments = words.size() - 1;
    const auto expect = [&](std::size_t count) {
        if (arguments != count) {
            throw std::invalid_argument(words[0] + " takes " + qorv::sys::formatInteger(count) +
                                        " arguments, got " + qorv::sys::formatInteger(arguments));
        }
    };
    const auto number = [&](std::size_t index) {
        int32_t value = 0;
        if (!ParseInteger(words[index], value)) {
            throw std::invalid_argument("not a number or boolean: " + words[index]);
        }
        return value;
    };
    int32_t result = 0;
    if (method == "convertandlog") {
        expect(3);
        result = exporter.ConvertAndLog(words[1], words[2], number(3));
    } else if (method == "convertmultipleandlog") {
        expect(3);
        result = exporter.ConvertMultipleAndLog(words[1], words[2], number(3));
    } else if (method == "convertandlog2") {
        expect(4);
        result = exporter.ConvertAndLog2(words[1], words[2], number(3), number(4));
    } else if (method == "convertmultipleandlog2") {
        expect(4);
        result = exporter.ConvertMultipleAndLog2(words[1], words[2], number(3), number(4));
    } else if (method == "setexportmode") {
        expect(1);
        result = exporter.SetExportMode(number(1));
    } else if (method == "settargetformat") {
        expect(1);
        result = exporter.SetTargetFormat(number(1));
    } else {
        throw std::invalid_argument("unknown method: " + words[0]);
    }
    if (method.rfind("convert", 0) == 0) {
        // Clients pass absolute paths: nothing to name as typed, no folder linked.
        const BackslashFreePaths noLinks;
        const TypedOutput untyped{std::string(), std::string()};
        ReportWarnings(exporter, MessagePaths{noLinks, untyped}, err);
    }
    return qorv::sys::formatInteger(result);
}

int Serve(std::istream& in, std::ostream& out, std::ostream& err, const WriterOverride& writer) {
    InitializeProcess();
    // A stop must end the wait for the next call.
    const ScopedInterruptionHandlers interruption(false);
    CLMVExporter exporter(writer);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> words;
        std::string error;
        if (!SplitShellWords(line, words, error)) {
            out << "error: " << error << std::endl;
            continue;
        }
        if (words.empty()) continue;
        try {
            out << Dispatch(exporter, words, err) << std::endl;
        } catch (const std::exception& e) {
            out << "error: " << e.what() << std::endl;
        }
        if (InterruptionSignal() != 0) break;
    }
    return InterruptionSignal() != 0 ? InterruptedExitCode() : 0;
}

}  // namespace

bool SplitShellWords(const std::string& line, std::vector<std::string>& words, std::string& error) {
    words.clear();
    std::string word;
    bool inWord = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ' ' || c == '\t') {
            if (inWord) words.push_back(word), word.clear(), inWord = false;
        } else if (c == '\'') {
            const std::size_t end = line.find('\'', i + 1);
            if (end == std::string::npos) return error = "unterminated single quote", false;
            word.append(line, i + 1, end - i - 1);
            i = end;
            inWord = true;
        } else if (c == '"') {
            inWord = true;
            for (++i;; ++i) {
                if (i >= line.size()) return error = "unterminated double quote", false;
                if (line[i] == '"') break;
                if (line[i] == '\\' && i + 1 < line.size() &&
                    (line[i + 1] == '"' || line[i + 1] == '\\' || line[i + 1] == '$' || line[i + 1] == '`')) {
                    ++i;
                }
                word += line[i];
            }
        } else if (c == '\\') {
            if (i + 1 >= line.size()) return error = "backslash at the end of the line", false;
            word += line[++i];
            inWord = true;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return true;
}

int RunLumivane(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                std::ostream& err) {
    return RunLumivane(args, in, out, err, WriterOverride());
}

int RunLumivane(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
                const WriterOverride& writer) {
    // Every file the program writes (outputs, the log, the registry) fails alike past the limit,
    // and a closed standard error or output ends no conversion.
    const ScopedWriteSignalsIgnored writeSignals;
    if (args.empty()) {
        const int result = Register(err);
        out << kUsage;
        return result;
    }
    if (Lower(args[0]) == "convert")
        return RunConvert(std::vector<std::string>(args.begin() + 1, args.end()), out, err, writer);
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        out << kUsage;
        return 0;
    }
    const std::string name = SwitchName(args[0]);
    if (name == "version" || name == "-version") {
        out << kProductLine << "\n";
        return 0;
    }
    const bool knownSwitch = name == "embedding" || name == "automation" || name == "regserver" ||
                             name == "register" || name == "unregserver" || name == "unregister";
    if (knownSwitch && args.size() > 1) {
        err << "lumivane: " << args[0] << " takes no argument, got " << args[1] << "\n" << kUsage;
        return 2;
    }
    if (args.size() == 1) {
        if (name == "embedding" || name == "automation") {
            // Standard output carries the call results here: the calibration code's warnings go to
            // the error stream for the life of the server.
            const qorv::calibration::ScopedCalibrationConsoleStream warnings(err);
            return Serve(in, out, err, writer);
        }
        if (name == "regserver" || name == "register") return Register(err);
        if (name == "unregserver" || name == "unregister") return Unregister(err);
    }
    err << "lumivane: unknown command or switch: " << args[0] << "\n" << kUsage;
    return 2;
}

}  // namespace LMV
}  // namespace QORV
