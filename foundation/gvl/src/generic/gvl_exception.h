#pragma once
// Error-code exceptions of the GVL base library.
//
// CGvlSuppException is built from a code of the fixed error table (GetErrorText) plus an
// optional detail text; every exception of the family can carry the throwing function,
// source file and line, and its what() joins class name, message and location.

#include <exception>
#include <string>

#include "foundation/gvl/src/generic/gvl_error_codes.h"

namespace QORV {
namespace GVL {
namespace GENERIC {

/// Throw-location record: the texts are the compiler's static strings and are not owned.
struct CSourceLocation {
    const char* function;
    const char* file;
    long line;
};

/// Builds a CSourceLocation for the current throw site.
#define GVL_SOURCE_LOCATION \
    ::QORV::GVL::GENERIC::CSourceLocation { __PRETTY_FUNCTION__, __FILE__, __LINE__ }

/// Root of the family. Holds the location only; what() is "GVL Base Exception".
class GVLBaseException : public std::exception {
public:
    GVLBaseException() noexcept : GVLBaseException("", "", -1) {}
    GVLBaseException(const char* function, const char* file, long line) noexcept
        : m_function(function ? function : ""), m_file(file ? file : ""), m_line(line) {}
    ~GVLBaseException() override = default;
    const char* what() const noexcept override;

    const char* Function() const noexcept { return m_function; }
    const char* File() const noexcept { return m_file; }
    long Line() const noexcept { return m_line; }

protected:
    const char* m_function;
    const char* m_file;
    long m_line;
};

/// Exception with a class name, a number and a message; what() is
/// class name "::" message [" in line " N " of file " F] [" in function " S].
class CGvlException : public GVLBaseException {
public:
    CGvlException(std::string className, long number, const char* file, long line);
    CGvlException(std::string className, long number, const CSourceLocation& location);
    ~CGvlException() override = default;

    /// The joined text; valid until the next what() on this object or its destruction.
    const char* what() const noexcept override;

    long Number() const noexcept { return m_number; }
    const std::string& Message() const noexcept { return m_message; }
    const std::string& ClassName() const noexcept { return m_className; }

protected:
    long m_number;
    std::string m_message;
    std::string m_className;

private:
    mutable std::string m_built;
};

/// Exception whose message is GetErrorText(code, detail). Number is -1.
class CGvlSuppException : public CGvlException {
public:
    explicit CGvlSuppException(long code);
    CGvlSuppException(long code, const std::string& detail);
    CGvlSuppException(long code, const char* detail);  // a null pointer counts as empty
    CGvlSuppException(long code, const CSourceLocation& location, const std::string& detail = std::string());
    ~CGvlSuppException() override = default;

    long Code() const noexcept { return m_code; }

private:
    long m_code;
};

/// Marks a failure as "read past the end of the stored data" (GVL code 21), whatever stream the
/// data came from. The in-memory streams throw CGvlReadPastEnd (a CGvlSuppException), the file
/// stream throws a std::ios_base::failure (file_binary.h); both also derive from this class, so a
/// reader that wants to tell a truncated record from other failures catches it once for every
/// kind of stream. Like boost::exception it is a mixin: it does not derive from std::exception,
/// so each thrown object keeps exactly one std::exception base.
class CReadPastEndError {
public:
    virtual ~CReadPastEndError() = default;
    /// Always GvlError::ReadOutOfBounds.
    long Code() const noexcept { return GvlError::ReadOutOfBounds; }
    /// The thrown object's what().
    virtual const char* Text() const noexcept = 0;

protected:
    CReadPastEndError() = default;
    CReadPastEndError(const CReadPastEndError&) = default;
    CReadPastEndError& operator=(const CReadPastEndError&) = default;
};

/// Code 21 of the in-memory and history streams: a CGvlSuppException and a CReadPastEndError.
class CGvlReadPastEnd final : public CGvlSuppException, public CReadPastEndError {
public:
    explicit CGvlReadPastEnd(const CSourceLocation& location, const std::string& detail = std::string())
        : CGvlSuppException(GvlError::ReadOutOfBounds, location, detail) {}
    using CGvlSuppException::Code;
    const char* Text() const noexcept override { return what(); }
};

/// Raised when a GUID cannot be created; what() is "GVL Base Exception".
class GuidGenerationException : public GVLBaseException {
public:
    GuidGenerationException() noexcept : GVLBaseException("", "", 0) {}
};

/// What `e` says, in words for a user: a CGvlException's message, without the class name and
/// the throw site (source file, line, function) its what() joins to it; any other exception's
/// what().
std::string UserMessage(const std::exception& e);

/// The message of an error code with the detail inserted where the code's text takes one.
/// Codes outside 0..52 give "Error code <n> without known error code".
std::string GetErrorText(long code, const std::string& detail = std::string());

}  // namespace GENERIC
}  // namespace GVL
}  // namespace QORV
