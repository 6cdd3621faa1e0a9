#pragma once
// The exception family of the data-access library.
//
// Every failure the library and its back ends report is a COMRABaseException or one of its
// subclasses. Each carries an error code (the conversion log reports it as "Error ID"), the
// source file and line of the throw site and a message. Subclasses with more fields compose
// their what() text when they are built. Raise throws a copy of the object as its own dynamic
// type, so a handler holding a base reference rethrows the full exception.

#include <cstdint>
#include <exception>
#include <string>

#include "omra/src/omrabase/omra_error_codes.h"

namespace QORV {
namespace OMRA {

class COMRABaseException : public std::exception {
public:
    COMRABaseException(int32_t errorCode, const std::string& sourceFile, int32_t line,
                       const std::string& message);
    COMRABaseException(const COMRABaseException&) = default;
    COMRABaseException& operator=(const COMRABaseException&) = default;
    ~COMRABaseException() override;

    /// The message ("" when empty); subclasses with a composed text give that text.
    const char* what() const noexcept override;
    [[noreturn]] virtual void Raise() const;

    int32_t GetErrorCode() const noexcept { return m_errorCode; }
    const std::string& GetMessage() const noexcept { return m_message; }
    const std::string& GetSourceFile() const noexcept { return m_sourceFile; }
    int32_t GetSourceLine() const noexcept { return m_line; }

private:
    std::string m_message;
    std::string m_sourceFile;
    int32_t m_line;
    int32_t m_errorCode;
};

/// A registry, factory or opener is missing or invalid.
class COMRAFactoryException : public COMRABaseException {
public:
    using COMRABaseException::COMRABaseException;
    [[noreturn]] void Raise() const override;
};

/// Data that cannot be read, written or interpreted.
class COMRAContentException : public COMRABaseException {
public:
    using COMRABaseException::COMRABaseException;
    [[noreturn]] void Raise() const override;
};

/// A stored version that does not match. what(): message " (version " first "/" second ")",
/// both numbers printed as unsigned 32-bit values.
class COMRAVersionException : public COMRAContentException {
public:
    COMRAVersionException(int32_t errorCode, const std::string& sourceFile, int32_t line,
                          const std::string& message, int32_t first, int32_t second);
    const char* what() const noexcept override;
    [[noreturn]] void Raise() const override;

    int32_t GetFirstVersion() const noexcept { return m_first; }
    int32_t GetSecondVersion() const noexcept { return m_second; }

private:
    int32_t m_first;
    int32_t m_second;
    std::string m_text;
};

/// A compression plug-in failed or is missing. what(): message " (compressor: " name ")".
class COMRACompressionException : public COMRAContentException {
public:
    COMRACompressionException(int32_t errorCode, const std::string& sourceFile, int32_t line,
                              const std::string& message, const std::string& compressorName);
    const char* what() const noexcept override;
    [[noreturn]] void Raise() const override;

    const std::string& GetCompressorName() const noexcept { return m_compressorName; }

private:
    std::string m_compressorName;
    std::string m_text;
};

/// A calibration cannot be built or stored; carries the calibration type.
class COMRACalibrationException : public COMRABaseException {
public:
    COMRACalibrationException(int32_t errorCode, const std::string& sourceFile, int32_t line,
                              const std::string& message, int32_t calibrationType);
    [[noreturn]] void Raise() const override;

    int32_t GetCalibrationType() const noexcept { return m_calibrationType; }

private:
    int32_t m_calibrationType;
};

/// A failure of the base library (GVL) inside a back end.
class COMRAGvlException : public COMRABaseException {
public:
    using COMRABaseException::COMRABaseException;
    [[noreturn]] void Raise() const override;
};

/// A file or folder operation failed on a named path. The file name comes before the message.
/// what(): message " (file: " file name ")".
class COMRAFileException : public COMRABaseException {
public:
    COMRAFileException(int32_t errorCode, const std::string& sourceFile, int32_t line,
                       const std::string& fileName, const std::string& message);
    const char* what() const noexcept override;
    [[noreturn]] void Raise() const override;
    virtual std::string GetFileName() const;

private:
    std::string m_fileName;
    std::string m_text;
};

/// An index beyond a table's end.
class COMRAInvalidIndexException : public COMRABaseException {
public:
    using COMRABaseException::COMRABaseException;
    [[noreturn]] void Raise() const override;
};

/// An XML document cannot be built or read.
class COMRAXMLException : public COMRABaseException {
public:
    using COMRABaseException::COMRABaseException;
    [[noreturn]] void Raise() const override;
};

}  // namespace OMRA
}  // namespace QORV
