#include "omra/src/omrabase/omra_exception.h"

namespace QORV {
namespace OMRA {

COMRABaseException::COMRABaseException(int32_t errorCode, const std::string& sourceFile, int32_t line,
                                       const std::string& message)
    : m_message(message), m_sourceFile(sourceFile), m_line(line), m_errorCode(errorCode) {}

COMRABaseException::~COMRABaseException() = default;

const char* COMRABaseException::what() const noexcept { return m_message.c_str(); }

void COMRABaseException::Raise() const { throw *this; }

void COMRAFactoryException::Raise() const { throw *this; }

void COMRAContentException::Raise() const { throw *this; }

COMRAVersionException::COMRAVersionException(int32_t errorCode, const std::string& sourceFile, int32_t line,
                                             const std::string& message, int32_t first, int32_t second)
    : COMRAContentException(errorCode, sourceFile, line, message),
      m_first(first),
      m_second(second),
      m_text(message + " (version " + std::to_string(static_cast<uint32_t>(first)) + "/" +
             std::to_string(static_cast<uint32_t>(second)) + ")") {}

const char* COMRAVersionException::what() const noexcept { return m_text.c_str(); }

void COMRAVersionException::Raise() const { throw *this; }

COMRACompressionException::COMRACompressionException(int32_t errorCode, const std::string& sourceFile,
                                                     int32_t line, const std::string& message,
                                                     const std::string& compressorName)
    : COMRAContentException(errorCode, sourceFile, line, message),
      m_compressorName(compressorName),
      m_text(message + " (compressor: " + compressorName + ")") {}

const char* COMRACompressionException::what() const noexcept { return m_text.c_str(); }

void COMRACompressionException::Raise() const { throw *this; }

COMRACalibrationException::COMRACalibrationException(int32_t errorCode, const std::string& sourceFile,
                                                     int32_t line, const std::string& message,
                                                     int32_t calibrationType)
    : COMRABaseException(errorCode, sourceFile, line, message), m_calibrationType(calibrationType) {}

void COMRACalibrationException::Raise() const { throw *this; }

void COMRAGvlException::Raise() const { throw *this; }

COMRAFileException::COMRAFileException(int32_t errorCode, const std::string& sourceFile, int32_t line,
                                       const std::string& fileName, const std::string& message)
    : COMRABaseException(errorCode, sourceFile, line, message),
      m_fileName(fileName),
      m_text(message + " (file: " + fileName + ")") {}

const char* COMRAFileException::what() const noexcept { return m_text.c_str(); }

void COMRAFileException::Raise() const { throw *this; }

std::string COMRAFileException::GetFileName() const { return m_fileName; }

void COMRAInvalidIndexException::Raise() const { throw *this; }

void COMRAXMLException::Raise() const { throw *this; }

}  // namespace OMRA
}  // namespace QORV
