#pragma once
// The conversion log, Lumivane.log, beside the analysis being converted: the only place where
// a client learns why a conversion failed. Also the engine's own exception, MZXMLException,
// and ReportExportError, which turns a caught exception into the log's error line.
//
// The main export, the writers and their utilities log through the conversion context of their
// job (conversion_context.h).

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/file_io.h"

namespace QORV {
namespace LMV {

/// Kinds of a log line. Other kinds are accepted and ignored.
enum LogKind : int32_t {
    kLogMessage = 0,
    kLogError = 1,
};

class ILogMessage {
public:
    virtual void Log(const std::string& text, int32_t kind) = 0;
    virtual ~ILogMessage() = default;
};

using ILogMessagePtr = std::shared_ptr<ILogMessage>;

/// The file log. Level 0 creates no file; level 1 writes errors, level 2 errors and messages;
/// any other level creates the file with its first line only. Lines end with CR LF and each
/// line is one write, so the log is complete even when the process dies later. A file that
/// cannot be created or written is not an error: the log then writes nothing.
class CFileLog : public ILogMessage {
public:
    /// The log goes into the input when it is a folder, else beside it; a relative input is
    /// taken from the current folder.
    CFileLog(const std::string& inputPath, int32_t logLevel);

    void Log(const std::string& text, int32_t kind) override;

    /// The file the log writes to; empty for level 0.
    const std::string& GetLogPath() const noexcept { return m_logPath; }
    /// Whether the log file was created (false for level 0 and when it could not be).
    bool IsWritten() const noexcept { return m_file.IsOpen(); }
    /// Why the file could not be created; empty when it was, or for level 0.
    const std::string& GetOpenError() const noexcept { return m_openError; }
    /// Why a line could not be written (the first such failure: "cannot write …: No space left
    /// on device"); empty while every line was written. The log is then incomplete.
    const std::string& GetWriteError() const noexcept { return m_writeError; }

private:
    void WriteLine(const std::string& line);

    lumivane::platform::FileDescriptor m_file;
    int32_t m_logLevel;
    std::string m_logPath;
    std::string m_openError;
    std::string m_writeError;
};

/// The product name and version: the log's first line, and what `lumivane --version` prints.
inline constexpr const char* kProductLine = "Lumivane 4.0.0.8";

/// The log's file name.
inline constexpr const char* kLogFileName = "Lumivane.log";

/// The path of the conversion log of `inputPath`: inside it when it is a folder, else in the
/// folder that holds it (the current folder for a bare name).
std::string GetLogPathFor(const std::string& inputPath);

/// Identifiers of MZXMLException. The values are printed in the conversion log.
enum MzxmlErrorId : int32_t {
    kAnalysisNotOpened = 1,        ///< text: the analysis file name
    kOutputNotOpened = 2,          ///< text: the output path
    kInputNotReadable = 3,         ///< text: the analysis file name
    kNoMetaInfo = 4,               ///< "analysis has no meta info"
    kSpectrumCorrupted = 5,        ///< "vecMZ.size() != vecIntensities.size()"
    kNoSpectra = 6,                ///< "analysis has no spectra"
    kNoWriterForFormat = 7,        ///< text: the target format code
    kSpectraNotExportable = 8,     ///< text: the analysis file name
    kOutputWriteFailed = 9,        ///< text: the output path
    kOntologyFileMissing = 10,     ///< text: the ontology file's path or registry value
    kArrayCompressionFailed = 11,  ///< text: what failed
    kConversionInterrupted = 12,   ///< "conversion interrupted" (SIGHUP, SIGINT, SIGQUIT or SIGTERM)
    kUnknownListFailure = 65535,   ///< "Unknown"
};

/// The conversion engine's exception: an identifier and a text (what()), and, where the text
/// alone does not tell a user what to do, a reason that does (the refusal's hint).
class MZXMLException : public std::exception {
public:
    MZXMLException(int32_t errorId, std::string text) : m_errorId(errorId), m_text(std::move(text)) {}
    MZXMLException(int32_t errorId, std::string text, std::string reason)
        : m_errorId(errorId), m_text(std::move(text)), m_reason(std::move(reason)) {}

    const char* what() const noexcept override { return m_text.c_str(); }
    int32_t GetErrorId() const noexcept { return m_errorId; }
    /// What the reason line and standard error say: the reason when one was given, else the text.
    const std::string& GetReason() const noexcept { return m_reason.empty() ? m_text : m_reason; }

private:
    int32_t m_errorId;
    std::string m_text;
    std::string m_reason;
};

/// A failed conversion as a front end reports it: the input, the reason (the exception's own
/// text) and the error identifier of the log line (0 when the line carries none).
struct ConversionFailure {
    std::string input;
    std::string reason;
    int32_t errorId = 0;
};

/// A conversion that went on without part of its input (a spectrum without the data its flags
/// announce, a spectrum folder left out, a description value that could not be read): the
/// analysis and what its user must know.
struct ConversionWarning {
    std::string input;
    std::string text;
};

/// Called inside a catch-all handler: classifies the exception being handled and writes its
/// error line to `log`, followed, when the line does not already hold it, by a detail line with
/// the exception's own text ("Reason: ..."). Returns the failure it classified, without input
/// (a run keeps it: ConversionRun::ReportError). Nothing is written when `log` is empty. Never
/// throws.
ConversionFailure ReportExportError(const ILogMessagePtr& log) noexcept;

}  // namespace LMV
}  // namespace QORV
