/*
 * Turns a stream of blank-separated calibration tokens into typed values for the section readers.
 * The token object keeps only a reference to the caller's stream, so several readers can work on
 * one text in turn, each starting where the previous one stopped. Number and flag reads take one
 * whole token and hand a bad one to a single error routine. That routine picks between a default
 * text and a message the section has set beforehand, so the message must be set before the values
 * it covers are read.
 */
#include "calibration-core/src/serialization/calibration_text_tokens.h"

#include <locale>
#include <stdexcept>
#include <utility>

#include "calibration-core/src/constants/vector_serialization.h"
#include "foundation/diagnostics/throw_with_trace.h"
#include "foundation/sysutils/src/lib/number_text.h"

namespace qorv {
namespace calibration {
namespace Transformation {

namespace {

// A number is the whole token, with one optional sign; reals may also be "nan" and "inf", which
// the writer produces for values that are not finite.
constexpr sys::NumberTextOptions kIntegerToken = sys::NumberTextOptions().WholeText().LeadingPlus();
constexpr sys::NumberTextOptions kRealToken =
    sys::NumberTextOptions::StreamExtraction().WholeText().NanAndInfinity();

// At most this many characters of an unreadable token are quoted in an error message.
constexpr std::size_t kQuotedLength = 32;

// A token of exactly 32 characters is quoted in full. One of 40 gives its first 32 characters
// followed by "...". Bytes outside printable ASCII become '?', one for each byte.
std::string Quote(const std::string& token) {
    std::string quoted;
    for (const char c : token) {
        if (quoted.size() == kQuotedLength) {
            quoted += "...";
            break;
        }
        const auto code = static_cast<unsigned char>(c);
        quoted += (code >= 0x20 && code < 0x7F) ? c : '?';
    }
    return quoted;
}

}  // namespace

std::istringstream OpenCalibrationText(const std::string& text) {
    std::istringstream stream;
    stream.imbue(std::locale::classic());
    stream.str(text);
    return stream;
}

bool IsOneOf(std::string_view token, std::initializer_list<std::string_view> accepted) {
    for (const std::string_view candidate : accepted) {
        if (token == candidate) {
            return true;
        }
    }
    return false;
}

CalibrationTextTokens::CalibrationTextTokens(std::istringstream& stream, std::string context)
    : m_stream(stream), m_context(std::move(context)) {
    // The stream may come from a caller under another locale, where a decimal comma or digit
    // grouping could change how numbers are read. The change stays on the caller's stream after
    // this object is gone.
    if (m_stream.getloc() != std::locale::classic()) {
        m_stream.imbue(std::locale::classic());
    }
}

std::string CalibrationTextTokens::ReadToken() {
    std::string token;
    // Extraction stops before the blank that ends the token and leaves it in the stream. Once the
    // text has run out the stream stays failed, so further calls keep returning an empty token.
    if (!(m_stream >> token)) {
        token.clear();
    }
    return token;
}

std::string CalibrationTextTokens::ReadRestOfLine() {
    std::string rest;
    // Called after ReadToken, the result begins with the blank that ended that token.
    if (!std::getline(m_stream, rest)) {
        rest.clear();
    }
    return rest;
}

std::int32_t CalibrationTextTokens::ReadInt(const char* what) {
    const std::string token = ReadToken();
    const auto parsed = sys::parseInteger<std::int32_t>(token, kIntegerToken);
    if (!parsed.ok()) {
        ThrowUnreadable(what, token);
    }
    return parsed.value;
}

std::uint32_t CalibrationTextTokens::ReadUnsigned(const char* what) {
    const std::string token = ReadToken();
    const auto parsed = sys::parseInteger<std::uint32_t>(token, kIntegerToken);
    if (!parsed.ok()) {
        ThrowUnreadable(what, token);
    }
    return parsed.value;
}

double CalibrationTextTokens::ReadReal(const char* what) {
    const std::string token = ReadToken();
    const auto parsed = sys::parseReal(token, kRealToken);
    if (!parsed.ok()) {
        ThrowUnreadable(what, token);
    }
    return parsed.value;
}

// The limits lie one beyond the integer range and are excluded, so 2147483647.9 is accepted and
// gives 2147483647, while 2147483648 is refused.
std::int32_t CalibrationTextTokens::ReadTruncatedInt(const char* what) {
    const std::string token = ReadToken();
    const auto parsed = sys::parseReal(token, kRealToken);
    // Only values whose truncation fits may be converted (NaN fails both tests).
    if (!parsed.ok() || !(parsed.value > -2147483649.0 && parsed.value < 2147483648.0)) {
        ThrowUnreadable(what, token);
    }
    return static_cast<std::int32_t>(parsed.value);
}

bool CalibrationTextTokens::ReadFlag(const char* what) {
    const std::string token = ReadToken();
    if (token == "0") {
        return false;
    }
    if (token == "1") {
        return true;
    }
    ThrowUnreadable(what, token);
}

std::vector<double> CalibrationTextTokens::ReadVector(const char* what) {
    std::vector<double> values;
    if (!m_hasFailureMessage) {
        DeserializeVector(values, m_stream);
        return values;
    }
    try {
        DeserializeVector(values, m_stream);
    } catch (const std::runtime_error&) {
        // The token is left empty because it is never quoted here: this branch runs only with a
        // failure message set, which replaces the default text.
        ThrowUnreadable(what, std::string());
    }
    return values;
}

void CalibrationTextTokens::SetFailureMessage(std::string message, FailureKind kind) {
    m_failureMessage = std::move(message);
    m_failureKind = kind;
    m_hasFailureMessage = true;
}

void CalibrationTextTokens::ClearFailureMessage() {
    m_failureMessage.clear();
    m_hasFailureMessage = false;
}

// With no message set, a bad token "1,5" for c0 gives "<context>: the calibration text holds '1,5'
// where a value for c0 was expected."
void CalibrationTextTokens::ThrowUnreadable(const char* what, const std::string& token) const {
    if (m_hasFailureMessage) {
        if (m_failureKind == FailureKind::InvalidArgument) {
            QORV_THROW_WITH_TRACE(std::invalid_argument(m_failureMessage));
        }
        QORV_THROW_WITH_TRACE(std::runtime_error(m_failureMessage));
    }
    std::string message = m_context + ": the calibration text ";
    message += token.empty() ? std::string("ended") : "holds '" + Quote(token) + "'";
    message += std::string(" where a value for ") + what + " was expected.";
    QORV_THROW_WITH_TRACE(std::runtime_error(message));
}

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
