#pragma once
// CACException: the failure of the Calibrator.ami reader for a record it does not accept (a
// record version it does not know). A std::runtime_error whose text is
// "CACException <message> <context> <code>", the code in decimal.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace qorv {
namespace io {

class CACException : public std::runtime_error {
public:
    CACException(const std::string& message, const std::string& context, int32_t code);

    const std::string& message() const noexcept { return m_message; }
    const std::string& context() const noexcept { return m_context; }
    int32_t code() const noexcept { return m_code; }

private:
    std::string m_message;
    std::string m_context;
    int32_t m_code;
};

}  // namespace io
}  // namespace qorv
