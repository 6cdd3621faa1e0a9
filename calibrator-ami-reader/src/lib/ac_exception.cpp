/*
 * Builds the text once for the std::runtime_error base and keeps message, context and code apart,
 * so a handler can query each.
 */
#include "calibrator-ami-reader/src/lib/ac_exception.h"

#include "foundation/sysutils/src/lib/number_text.h"

namespace qorv {
namespace io {

CACException::CACException(const std::string& message, const std::string& context, int32_t code)
    : std::runtime_error("CACException " + message + " " + context + " " + sys::formatInteger(code)),
      m_message(message),
      m_context(context),
      m_code(code) {}

}  // namespace io
}  // namespace qorv
