#pragma once
// The exception family of the data-access library.
//
// Every failure the library and its back ends report is a COMRABaseException or one of its
// subclasses. Each carries an error code (the conversion log reports it as "Error ID"), the
// source file and line of the throw site and a message. Subclasses with more fields compose
// their text when they are built. Raise throws a copy of the object as its own dynamic type, so
// a handler holding a base reference rethrows the full exception.
//
// Besides the code and the message, an exception can say where in the input it happened: the
// path of the file being read (added once, where the analysis is opened, by whichever handler
// sees the exception first) and, for damaged content, the record kind, its file offset and a
// detail such as "0x4000 bytes needed, 0x120 left"; for a text file, the line. what() then reads
//   "<path>: <record kind> at 0x<offset>: <message>: <detail>"  or
//   "<path> line <n>: <message>: <detail>"
// with each part present only when known; GetMessage() keeps the bare message.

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

    /// The message ("" when empty), or the subclass's composed text, with the input's path,
    /// record and offset before it and the detail after it when they are known.
    const char* what() const noexcept override;
    [[noreturn]] virtual void Raise() const;

    int32_t GetErrorCode() const noexcept { return m_errorCode; }
    const std::string& GetMessage() const noexcept { return m_message; }
    const std::string& GetSourceFile() const noexcept { return m_sourceFile; }
    int32_t GetSourceLine() const noexcept { return m_line; }

    /// Names the input file the failure happened in, unless one is named already (the reader
    /// nearest the bytes knows the file best).
    void AddFilePath(const std::string& path);
    /// Names the record kind and the file offset where damaged content was found, and what was
    /// wrong there ("0x4000 bytes needed, 0x120 left"; may be empty).
    void SetRecordContext(const std::string& kind, uint64_t offset, const std::string& detail);
    /// Names the line of the text file named by the path where the failure was found (from 1).
    void SetFileLine(int32_t line);
    /// Says what was wrong, unless a detail is said already ("TD = \"abc\" is not a number").
    void AddDetail(const std::string& detail);

    /// The input file's path; empty when none was added.
    const std::string& GetFilePath() const noexcept { return m_filePath; }
    /// The record kind; empty when no record context was set.
    const std::string& GetRecordKind() const noexcept { return m_recordKind; }
    /// The file offset of the damage; meaningful when GetRecordKind() is not empty.
    uint64_t GetRecordOffset() const noexcept { return m_recordOffset; }
    const std::string& GetDetail() const noexcept { return m_detail; }
    /// The line of the text file; 0 when none was set.
    int32_t GetFileLine() const noexcept { return m_fileLine; }

protected:
    /// A subclass's own text in place of the message (the message itself stays as it was).
    void SetText(std::string text);
    /// For exceptions whose own text already names the file: AddFilePath records the path but
    /// what() does not repeat it.
    void SetPathInText(const std::string& path);

private:
    void Compose();

    std::string m_message;
    std::string m_sourceFile;
    int32_t m_line;
    int32_t m_errorCode;
    std::string m_text;
    std::string m_filePath;
    bool m_pathInText = false;
    std::string m_recordKind;
    uint64_t m_recordOffset = 0;
    int32_t m_fileLine = 0;
    std::string m_detail;
    std::string m_what;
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
    [[noreturn]] void Raise() const override;

    int32_t GetFirstVersion() const noexcept { return m_first; }
    int32_t GetSecondVersion() const noexcept { return m_second; }

private:
    int32_t m_first;
    int32_t m_second;
};

/// A compression plug-in failed or is missing. what(): message " (compressor: " name ")".
class COMRACompressionException : public COMRAContentException {
public:
    COMRACompressionException(int32_t errorCode, const std::string& sourceFile, int32_t line,
                              const std::string& message, const std::string& compressorName);
    [[noreturn]] void Raise() const override;

    const std::string& GetCompressorName() const noexcept { return m_compressorName; }

private:
    std::string m_compressorName;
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
    [[noreturn]] void Raise() const override;
    virtual std::string GetFileName() const;

private:
    std::string m_fileName;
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
