#pragma once
// CMFCException: a file error of the platform layer carried as a GVL exception, so that code
// that reports GVL exceptions by class name, code and message also reports failed file
// operations. Class name "MFCException", number -1; the message is the file error's text.

#include <optional>

#include "foundation/gvl/src/generic/gvl_exception.h"
#include "platform/files/file_io.h"

namespace QORV {
namespace GVL {
namespace GENERIC {

class CMFCException : public CGvlException {
public:
    /// Message of an exception made from no file error.
    static constexpr const char* kNoErrorText = "<MFCException: NULL>";
    /// Message of an exception made from a file error that holds no failure (and so no text).
    static constexpr const char* kNoMessageText = "<unable to retrieve message text from MFC-Exception>";

    /// From the file error `error` points at, or from none when it is null.
    CMFCException(const lumivane::platform::FileError* error, const CSourceLocation& location);
    CMFCException(const lumivane::platform::FileError& error, const CSourceLocation& location)
        : CMFCException(&error, location) {}
    ~CMFCException() override = default;

    /// The file error the exception was made from; null when it was made from none.
    const lumivane::platform::FileError* Error() const noexcept { return m_error ? &*m_error : nullptr; }

private:
    std::optional<lumivane::platform::FileError> m_error;
};

}  // namespace GENERIC
}  // namespace GVL
}  // namespace QORV
