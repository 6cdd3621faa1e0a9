#pragma once
// A standard exception that carries nothing but a message text.
//
// Used where a library boundary hands a failure on as a plain std::exception: the caller sees
// the original text through what(), while the original type and any attached information
// (throw location, stack trace) are left behind.

#include <exception>
#include <memory>
#include <string>

namespace qorv {
namespace math {

class MessageException : public std::exception {
public:
    explicit MessageException(const std::string& message)
        : m_pText(std::make_shared<const std::string>(message)) {}
    explicit MessageException(const char* message) : MessageException(std::string(message ? message : "")) {}

    // Copies share the text, so copying (as throw and catch by value do) cannot fail.
    MessageException(const MessageException&) noexcept = default;
    MessageException& operator=(const MessageException&) noexcept = default;
    ~MessageException() override = default;

    const char* what() const noexcept override { return m_pText->c_str(); }

private:
    std::shared_ptr<const std::string> m_pText;
};

}  // namespace math
}  // namespace qorv
