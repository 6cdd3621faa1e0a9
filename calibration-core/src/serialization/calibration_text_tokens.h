#pragma once
// Reading the tokens of a calibration text ("V3.0CCalibrator ..."): the primitives every section
// reader uses.
//
// A calibration text is one line of blank-separated tokens. Each value is read as a whole token
// and must be a number of the kind expected: a token that is missing or cannot be read raises an
// error at once, never leaves a zero or a half-read value behind. The error is
// std::runtime_error "<context>: the calibration text ended where a value for <what> was
// expected." (or "... holds '<token>' where ..."), unless the section reader has set a message of
// its own for the stretch it reads (SetFailureMessage). Everything works in the C locale,
// whatever the locale of the process.

#include <cstdint>
#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace qorv {
namespace calibration {
namespace Transformation {

/// An input string stream over `text` in the C locale.
std::istringstream OpenCalibrationText(const std::string& text);

/// True when `token` equals one of `accepted` whole.
bool IsOneOf(std::string_view token, std::initializer_list<std::string_view> accepted);

/// The token reader of one section of a calibration text. It reads from the caller's stream, so
/// a section reader hands the stream on to the next section where it stopped.
class CalibrationTextTokens {
public:
    /// The exception a section's own failure message is raised as.
    enum class FailureKind { RuntimeError, InvalidArgument };

    /// `context` opens the default error messages (e.g. "DeserializeFromStringTOF"). The stream is
    /// switched to the C locale.
    CalibrationTextTokens(std::istringstream& stream, std::string context);

    /// The next blank-separated token; empty when the stream holds no more.
    std::string ReadToken();

    /// Everything after the current position up to the next line feed, which is consumed; nothing
    /// after it is part of the result. Empty when the stream holds no more.
    std::string ReadRestOfLine();

    /// A decimal integer in the 32-bit signed range.
    std::int32_t ReadInt(const char* what);
    /// A decimal integer in the 32-bit unsigned range (no sign).
    std::uint32_t ReadUnsigned(const char* what);
    /// A real in decimal or exponent notation; "nan" and "inf" as the writer writes them.
    double ReadReal(const char* what);
    /// A real truncated toward zero to a 32-bit integer ("3.9" gives 3); a value whose truncation
    /// does not fit, or NaN, is refused.
    std::int32_t ReadTruncatedInt(const char* what);
    /// A flag: the token "0" or "1".
    bool ReadFlag(const char* what);
    /// A list in the vector text form ("V1.0VectorDouble", the count, the values). Its own errors
    /// ("vector deserialization", ...) pass through unless a failure message is set.
    std::vector<double> ReadVector(const char* what);

    /// From now on every unreadable value raises `message` as `kind` instead of the default text,
    /// for sections whose format names one message for a whole stretch of values.
    void SetFailureMessage(std::string message, FailureKind kind = FailureKind::RuntimeError);
    /// Back to the default messages.
    void ClearFailureMessage();

    /// The stream read from.
    std::istringstream& Stream() { return m_stream; }
    const std::string& Context() const { return m_context; }

private:
    /// Raises the section's failure message, or the default text naming `what` and quoting `token`
    /// (empty: the text ended).
    [[noreturn]] void ThrowUnreadable(const char* what, const std::string& token) const;

    std::istringstream& m_stream;
    std::string m_context;
    std::string m_failureMessage;
    FailureKind m_failureKind = FailureKind::RuntimeError;
    bool m_hasFailureMessage = false;
};

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
