#include "app/engine/conversion_log.h"

#include <utility>

#include "app/engine/engine_paths.h"
#include "foundation/gvl/src/generic/gvl_exception.h"
#include "foundation/sysutils/src/lib/number_text.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrahelper/path_helper.h"
#include "platform/paths/path_separators.h"

namespace QORV {
namespace LMV {

namespace {

/// The reason a user reads for a data-access failure: the exception's text, except that an input
/// that does not exist, or a folder that cannot be listed, says so in plain words.
std::string AccessReason(const OMRA::COMRABaseException& e) {
    const auto* file = dynamic_cast<const OMRA::COMRAFileException*>(&e);
    if (file != nullptr && e.GetErrorCode() == OMRA::OmraError::FileMissing)
        return "no such file or folder: " + file->GetFileName();
    if (file != nullptr && e.GetErrorCode() == OMRA::OmraError::FolderNotListable) {
        // The folder and what the system said of it ("Permission denied"), not the search
        // pattern and the walk that asked.
        std::string reason = "cannot list " + OMRA::FolderOfSearchPattern(file->GetFileName());
        if (!e.GetDetail().empty()) reason += ": " + e.GetDetail();
        return reason;
    }
    return e.what();
}

}  // namespace

std::string GetLogPathFor(const std::string& inputPath) {
    // A relative input is made absolute first: its folder is then a real one, never the root
    // that an input without folder would otherwise give.
    const std::string absolute = MakeAbsolutePath(inputPath);
    const std::string folder =
        OMRA::GetPathKind(absolute) == OMRA::PathKind::Folder ? absolute : ParentPath(absolute);
    return lumivane::platform::JoinNative(folder, kLogFileName);
}

CFileLog::CFileLog(const std::string& inputPath, int32_t logLevel) : m_logLevel(logLevel) {
    if (m_logLevel == 0) return;
    m_logPath = GetLogPathFor(inputPath);
    lumivane::platform::OpenOptions options;
    options.access = lumivane::platform::FileAccess::Write;
    options.create = true;
    lumivane::platform::FileDescriptor file;
    // Why no log exists is told by its folder, so that no report names a log that is not there.
    const auto failed = [this](const lumivane::platform::FileError& error) {
        m_openError = "cannot write into " + ParentPath(m_logPath) + ": " + error.SystemReason();
    };
    if (const lumivane::platform::FileError error = lumivane::platform::OpenFile(m_logPath, options, file)) {
        failed(error);
        return;
    }
    if (const lumivane::platform::FileError error = lumivane::platform::Truncate(file, 0)) {
        failed(error);
        return;
    }
    m_file = std::move(file);
    WriteLine(kProductLine);
    if (m_logLevel == 1) {
        WriteLine("log level: errors only");
        WriteLine("");
    } else if (m_logLevel == 2) {
        WriteLine("log level: errors and messages");
        WriteLine("");
    }
}

void CFileLog::Log(const std::string& text, int32_t kind) {
    if (!m_file.IsOpen()) return;
    if (kind == kLogError && (m_logLevel == 1 || m_logLevel == 2)) {
        WriteLine("Lumivane Error: " + text);
    } else if (kind == kLogMessage && m_logLevel == 2) {
        WriteLine("Lumivane Message: " + text);
    }
}

void CFileLog::WriteLine(const std::string& line) {
    std::string bytes;
    bytes.reserve(line.size() + 2);
    bytes += line;
    bytes += "\r\n";
    // A log line that cannot be written is lost; the conversion goes on, and the front end says
    // that the log is incomplete (the first failure tells why).
    const lumivane::platform::FileError error =
        lumivane::platform::WriteAll(m_file, bytes.data(), bytes.size());
    if (error && m_writeError.empty()) m_writeError = error.Message();
}

ConversionFailure ReportExportError(const ILogMessagePtr& log) noexcept {
    ConversionFailure classified;
    try {
        std::string line = "An unknown error has occurred.";
        std::string reason;
        int32_t errorId = 0;
        if (!std::current_exception()) {
            // Called outside a handler: there is nothing to classify, and a rethrow would end
            // the process.
            classified.reason = line;
            if (log) log->Log(line, kLogError);
            return classified;
        }
        try {
            throw;
        } catch (const MZXMLException& e) {
            errorId = e.GetErrorId();
            line =
                "An error has occured while exporting data. Error ID:  " + qorv::sys::formatInteger(errorId);
            reason = e.GetReason();
        } catch (const OMRA::COMRABaseException& e) {
            errorId = e.GetErrorCode();
            line = "An error has occured while accessing input data. Error ID:  " +
                   qorv::sys::formatInteger(errorId);
            reason = AccessReason(e);
        } catch (const std::exception& e) {
            line = std::string("An error has occured during export: ") + e.what();
            // The log keeps where a base-library exception was thrown; the user reads its words.
            reason = GVL::GENERIC::UserMessage(e);
        } catch (...) {
        }
        classified.reason = reason.empty() ? line : reason;
        classified.errorId = errorId;
        if (log) {
            log->Log(line, kLogError);
            // The fixed line names only a number; the detail says what happened.
            if (!reason.empty() && line.find(reason) == std::string::npos)
                log->Log("Reason: " + reason, kLogError);
        }
    } catch (...) {
        // Reporting must not fail the caller's handler (no exception handled, or a log that throws).
    }
    return classified;
}

}  // namespace LMV
}  // namespace QORV
