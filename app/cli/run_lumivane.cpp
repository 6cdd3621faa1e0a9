#include "app/cli/run_lumivane.h"

#include <CLI/CLI.hpp>
#include <cstdint>
#include <exception>
#include <istream>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "app/automation/lmv_exporter.h"
#include "app/automation/server_registration.h"
#include "app/engine/conversion_log.h"
#include "calibration-core/src/utilities/calibration_console.h"
#include "foundation/sysutils/src/lib/number_text.h"
#include "foundation/sysutils/src/lib/system_info.h"

namespace QORV {
namespace LMV {

namespace {

const char kUsage[] =
    "Usage: lumivane convert [options] INPUT   convert an analysis (lumivane convert --help)\n"
    "       lumivane /Embedding | /Automation  serve exporter calls read from standard input\n"
    "       lumivane /Regserver | /Unregserver write or remove the server's registration\n";

std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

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
        UnregisterServer();
        return 0;
    } catch (const std::exception& e) {
        err << "lumivane: cannot remove the server's registration: " << e.what() << "\n";
        return 1;
    }
}

/// The format code of a name or digit; -1 when it is neither.
int32_t ParseFormat(const std::string& text) {
    const std::string name = Lower(text);
    if (name == "mzxml" || name == "0") return kFormatMzXml;
    if (name == "mzdata" || name == "1") return kFormatMzData;
    if (name == "mzml" || name == "2") return kFormatMzMl;
    if (name == "jcamp" || name == "jcamp-dx" || name == "dx" || name == "3") return kFormatJcampDx;
    if (name == "csv" || name == "4") return kFormatCsv;
    return -1;
}

int RunConvert(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    CLI::App app(
        "Converts a mass-spectrometry analysis (a folder holding analysis.kvf, analysis.klo or a Voxen "
        "fid, or that file itself) into an open format.",
        "lumivane convert");
    std::string format = "mzXML";
    std::string output;
    int32_t logLevel = 2;
    bool multiple = false;
    bool profile = false;
    bool line = false;
    int32_t raw = -1;
    std::string input;
    app.add_option("-f,--format", format, "Output format: mzXML, mzData, mzML, jcamp, csv, or 0-4")
        ->capture_default_str()
        ->check([](const std::string& value) {
            return ParseFormat(value) < 0 ? std::string("unknown format: ") + value : std::string();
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
        "Exit codes: 0 converted, 1 conversion failed (see Lumivane.log beside the input), 2 usage error.");

    // "-raw" is the spelling conversion logs suggest.
    std::vector<std::string> words;
    for (const std::string& arg : args) words.push_back(arg == "-raw" ? "--raw" : arg);
    std::vector<std::string> reversed(words.rbegin(), words.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return 0;
    } catch (const CLI::ParseError& e) {
        err << "lumivane convert: " << e.what() << "\n"
            << "Run 'lumivane convert --help' for the options.\n";
        return 2;
    }

    InitializeProcess();
    CLMVExporter exporter;
    exporter.SetTargetFormat(ParseFormat(format));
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
    if (result == 1) return 0;
    err << "lumivane convert: the conversion of " << input << " failed";
    if (logLevel > 0) {
        err << "; see " << GetLogPathFor(input) << "\n";
    } else {
        err << " (log level 0 writes no log)\n";
    }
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

/// One automation call: the method's result as text, or "error: …".
std::string Dispatch(CLMVExporter& exporter, const std::vector<std::string>& words) {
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
    return qorv::sys::formatInteger(result);
}

int Serve(std::istream& in, std::ostream& out) {
    InitializeProcess();
    CLMVExporter exporter;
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
            out << Dispatch(exporter, words) << std::endl;
        } catch (const std::exception& e) {
            out << "error: " << e.what() << std::endl;
        }
    }
    return 0;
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
    if (args.empty()) {
        const int result = Register(err);
        out << kUsage;
        return result;
    }
    if (args[0] == "convert")
        return RunConvert(std::vector<std::string>(args.begin() + 1, args.end()), out, err);
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        out << kUsage;
        return 0;
    }
    const std::string name = SwitchName(args[0]);
    if (args.size() == 1) {
        if (name == "embedding" || name == "automation") {
            // Standard output carries the call results here: the calibration code's warnings go to
            // the error stream for the life of the server.
            const qorv::calibration::ScopedCalibrationConsoleStream warnings(err);
            return Serve(in, out);
        }
        if (name == "regserver" || name == "register") return Register(err);
        if (name == "unregserver" || name == "unregister") return Unregister(err);
    }
    err << "lumivane: unknown command or switch: " << args[0] << "\n" << kUsage;
    return 2;
}

}  // namespace LMV
}  // namespace QORV
