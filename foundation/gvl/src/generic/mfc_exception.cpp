/*
 * Builds a GVL exception from an optional file error, with a fixed text where the error is absent
 * or has no message.
 */
#include "foundation/gvl/src/generic/mfc_exception.h"

namespace QORV {
namespace GVL {
namespace GENERIC {

CMFCException::CMFCException(const lumivane::platform::FileError* error, const CSourceLocation& location)
    : CGvlException("MFCException", -1, location) {
    if (error == nullptr) {
        m_message = kNoErrorText;
        return;
    }
    // Keeps a copy, so Error() does not depend on the caller's object.
    m_error = *error;
    m_message = error->Message();
    if (m_message.empty()) m_message = kNoMessageText;
}

}  // namespace GENERIC
}  // namespace GVL
}  // namespace QORV
