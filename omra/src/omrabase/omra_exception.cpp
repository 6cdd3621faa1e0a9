/*
 * Builds the text of the library's exceptions eagerly: the base constructor and each setter that
 * changes a part end in Compose, which joins path, line, record context, text and detail into one
 * stored string. Subclasses first let the base constructor run with the bare message, then replace
 * the displayed text through SetText, leaving the message itself untouched. Handlers may add
 * context later and rethrow through Raise.
 */
#include "omra/src/omrabase/omra_exception.h"

#include <cinttypes>
#include <cstdio>
#include <utility>

namespace QORV {
namespace OMRA {

COMRABaseException::COMRABaseException(int32_t errorCode, const std::string& sourceFile, int32_t line,
                                       const std::string& message)
    : m_message(message), m_sourceFile(sourceFile), m_line(line), m_errorCode(errorCode), m_text(message) {
    Compose();
}

COMRABaseException::~COMRABaseException() = default;

// The pointer refers to m_what, so a later setter call can invalidate it; fetch it again after
// adding context.
const char* COMRABaseException::what() const noexcept { return m_what.c_str(); }

void COMRABaseException::AddFilePath(const std::string& path) {
    // An empty path is ignored rather than stored, so a later handler can still supply one.
    if (!m_filePath.empty() || path.empty()) return;
    m_filePath = path;
    Compose();
}

// Unlike AddDetail, this overwrites an earlier detail; passing an empty one lets a later AddDetail
// fill it.
void COMRABaseException::SetRecordContext(const std::string& kind, uint64_t offset,
                                          const std::string& detail) {
    m_recordKind = kind;
    m_recordOffset = offset;
    m_detail = detail;
    Compose();
}

void COMRABaseException::SetFileLine(int32_t line) {
    m_fileLine = line;
    Compose();
}

void COMRABaseException::AddDetail(const std::string& detail) {
    if (!m_detail.empty()) return;
    m_detail = detail;
    Compose();
}

void COMRABaseException::SetText(std::string text) {
    m_text = std::move(text);
    Compose();
}

void COMRABaseException::SetPathInText(const std::string& path) {
    m_filePath = path;
    m_pathInText = true;
    Compose();
}

void COMRABaseException::Compose() {
    std::string what;
    if (!m_filePath.empty() && !m_pathInText) {
        what += m_filePath;
        // The line number appears only behind a path prefix; without one, or with the path in the
        // text, it is left out.
        if (m_fileLine > 0) what += " line " + std::to_string(m_fileLine);
        what += ": ";
    }
    if (!m_recordKind.empty()) {
        char offset[32];
        // The longest result, 16 hex digits, takes 24 characters plus the terminator, so 32 bytes
        // suffice. Offset 16384 gives " at 0x4000: ".
        std::snprintf(offset, sizeof offset, " at 0x%" PRIx64 ": ", m_recordOffset);
        what += m_recordKind + offset;
    }
    what += m_text;
    if (!m_detail.empty()) what += (m_text.empty() ? "" : ": ") + m_detail;
    m_what = std::move(what);
}

// A throw expression copies the static type, so each subclass overrides Raise; an inherited
// version would slice the object to its base.
void COMRABaseException::Raise() const { throw *this; }

void COMRAFactoryException::Raise() const { throw *this; }

void COMRAContentException::Raise() const { throw *this; }

COMRAVersionException::COMRAVersionException(int32_t errorCode, const std::string& sourceFile, int32_t line,
                                             const std::string& message, int32_t first, int32_t second)
    : COMRAContentException(errorCode, sourceFile, line, message), m_first(first), m_second(second) {
    // The casts print negative versions as unsigned: -1 appears as 4294967295.
    SetText(message + " (version " + std::to_string(static_cast<uint32_t>(first)) + "/" +
            std::to_string(static_cast<uint32_t>(second)) + ")");
}

void COMRAVersionException::Raise() const { throw *this; }

COMRACompressionException::COMRACompressionException(int32_t errorCode, const std::string& sourceFile,
                                                     int32_t line, const std::string& message,
                                                     const std::string& compressorName)
    : COMRAContentException(errorCode, sourceFile, line, message), m_compressorName(compressorName) {
    SetText(message + " (compressor: " + compressorName + ")");
}

void COMRACompressionException::Raise() const { throw *this; }

COMRACalibrationException::COMRACalibrationException(int32_t errorCode, const std::string& sourceFile,
                                                     int32_t line, const std::string& message,
                                                     int32_t calibrationType)
    : COMRABaseException(errorCode, sourceFile, line, message), m_calibrationType(calibrationType) {}

void COMRACalibrationException::Raise() const { throw *this; }

void COMRAGvlException::Raise() const { throw *this; }

COMRAFileException::COMRAFileException(int32_t errorCode, const std::string& sourceFile, int32_t line,
                                       const std::string& fileName, const std::string& message)
    : COMRABaseException(errorCode, sourceFile, line, message), m_fileName(fileName) {
    SetText(message + " (file: " + fileName + ")");
    // With a non-empty file name stored here, a later AddFilePath changes nothing.
    SetPathInText(fileName);
}

void COMRAFileException::Raise() const { throw *this; }

std::string COMRAFileException::GetFileName() const { return m_fileName; }

void COMRAInvalidIndexException::Raise() const { throw *this; }

void COMRAXMLException::Raise() const { throw *this; }

}  // namespace OMRA
}  // namespace QORV
