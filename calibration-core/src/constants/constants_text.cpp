#include "calibration-core/src/constants/constants_text.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "foundation/diagnostics/throw_with_trace.h"
#include "foundation/sysutils/src/lib/number_text.h"

namespace qorv {
namespace calibration {
namespace Constants {

namespace {

// The white-space characters of the C locale.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// At most this many characters of an unreadable value are quoted in an error message.
constexpr std::size_t kQuotedLength = 32;

// A value is read from the front of the text with one '+' or '-' before it; a real may also be
// "nan" or "inf" (any case, "infinity" too). A value out of the type's range is unreadable, and
// so is a real below the smallest double.
constexpr sys::NumberTextOptions kIntegerText = sys::NumberTextOptions().LeadingPlus();
constexpr sys::NumberTextOptions kRealText = kIntegerText.NanAndInfinity();

}  // namespace

bool AreEqualWithinTolerance(double a, double b) {
    return std::fabs(b - a) <= std::max(std::fabs(a), std::fabs(b)) * kEqualityTolerance;
}

std::string FormatReal(double value, int significantDigits) {
    return sys::formatReal(value, significantDigits);
}

std::string FormatInteger(std::int64_t value) { return sys::formatInteger(value); }

void AppendReal(std::string& text, double value, int significantDigits) {
    sys::appendReal(text, value, significantDigits);
    text += ' ';
}

void AppendInteger(std::string& text, std::int64_t value) {
    sys::appendInteger(text, value);
    text += ' ';
}

ConstantsTextReader::ConstantsTextReader(std::string_view text, std::string context)
    : m_text(text), m_context(std::move(context)) {}

void ConstantsTextReader::SkipWhiteSpace() {
    while (m_position < m_text.size() && IsSpace(m_text[m_position])) {
        ++m_position;
    }
}

double ConstantsTextReader::ReadReal(const char* what) {
    SkipWhiteSpace();
    const sys::ParsedNumber<double> parsed = sys::parseReal(m_text.substr(m_position), kRealText);
    if (!parsed.ok()) {
        ThrowUnreadable(what, m_position);
    }
    m_position += parsed.used;
    return parsed.value;
}

std::int32_t ConstantsTextReader::ReadTruncatedInteger(const char* what) {
    SkipWhiteSpace();
    const std::size_t start = m_position;
    const double value = ReadReal(what);
    // Only values whose truncation fits the type may be converted (NaN fails both tests).
    if (!(value > -2147483649.0 && value < 2147483648.0)) {
        ThrowUnreadable(what, start);
    }
    return static_cast<std::int32_t>(value);
}

std::int32_t ConstantsTextReader::ReadInteger(const char* what) {
    SkipWhiteSpace();
    const sys::ParsedNumber<std::int32_t> parsed =
        sys::parseInteger<std::int32_t>(m_text.substr(m_position), kIntegerText);
    if (!parsed.ok()) {
        ThrowUnreadable(what, m_position);
    }
    m_position += parsed.used;
    return parsed.value;
}

double ConstantsTextReader::ReadRealWord(const char* what) {
    SkipWhiteSpace();
    const std::size_t start = m_position;
    const double value = ReadReal(what);
    if (m_position < m_text.size() && !IsSpace(m_text[m_position])) {
        ThrowUnreadable(what, start);
    }
    return value;
}

bool ConstantsTextReader::HasMore() {
    SkipWhiteSpace();
    return m_position < m_text.size();
}

bool ConstantsTextReader::ConsumeWord(std::string_view word) {
    SkipWhiteSpace();
    const std::size_t end = m_position + word.size();
    if (m_text.compare(m_position, word.size(), word) != 0 ||
        (end < m_text.size() && !IsSpace(m_text[end]))) {
        return false;
    }
    m_position = end;
    return true;
}

std::string ConstantsTextReader::RestOfLine() {
    const std::size_t newline = m_text.find('\n', m_position);
    std::string rest;
    if (newline == std::string_view::npos) {
        rest.assign(m_text.substr(m_position));
        m_position = m_text.size();
    } else {
        rest.assign(m_text.substr(m_position, newline - m_position));
        m_position = newline + 1;
    }
    return rest;
}

void ConstantsTextReader::ThrowUnreadable(const char* what, std::size_t at) const {
    std::string message = m_context + ": the calibration text ";
    if (at >= m_text.size()) {
        message += "ended where ";
    } else {
        // Quote the unreadable word, with anything unprintable shown as '?'.
        std::string quoted;
        std::size_t i = at;
        for (; i < m_text.size() && !IsSpace(m_text[i]) && quoted.size() < kQuotedLength; ++i) {
            const unsigned char c = static_cast<unsigned char>(m_text[i]);
            quoted += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
        }
        if (i < m_text.size() && !IsSpace(m_text[i])) {
            quoted += "...";
        }
        message += "holds '" + quoted + "' where ";
    }
    message += std::string("a value for ") + what + " was expected.";
    QORV_THROW_WITH_TRACE(std::runtime_error(message));
}

}  // namespace Constants
}  // namespace calibration
}  // namespace qorv
