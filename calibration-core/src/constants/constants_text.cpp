#include "calibration-core/src/constants/constants_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace calibration {
namespace Constants {

namespace {

// The white-space characters of the C locale.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// At most this many characters of an unreadable value are quoted in an error message.
constexpr std::size_t kQuotedLength = 32;

}  // namespace

bool AreEqualWithinTolerance(double a, double b) {
    return std::fabs(b - a) <= std::max(std::fabs(a), std::fabs(b)) * kEqualityTolerance;
}

std::string FormatReal(double value, int significantDigits) {
    // Ample for the precisions the constants use (18 digits take at most 25 characters); to_chars
    // reports a buffer that is too small instead of overrunning it.
    char buffer[128];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, significantDigits);
    if (result.ec != std::errc()) {
        QORV_THROW_WITH_TRACE(std::invalid_argument("FormatReal: precision " +
                                                    FormatInteger(significantDigits) + " is too large."));
    }
    return std::string(buffer, result.ptr);
}

std::string FormatInteger(std::int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

void AppendReal(std::string& text, double value, int significantDigits) {
    text += FormatReal(value, significantDigits);
    text += ' ';
}

void AppendInteger(std::string& text, std::int64_t value) {
    text += FormatInteger(value);
    text += ' ';
}

ConstantsTextReader::ConstantsTextReader(std::string_view text, std::string context)
    : text_(text), context_(std::move(context)) {}

void ConstantsTextReader::SkipWhiteSpace() {
    while (position_ < text_.size() && IsSpace(text_[position_])) {
        ++position_;
    }
}

double ConstantsTextReader::ReadReal(const char* what) {
    SkipWhiteSpace();
    const std::size_t start = position_;
    const char* const end = text_.data() + text_.size();
    const char* first = text_.data() + start;
    // from_chars takes a minus sign but no plus sign; a stream takes either, once.
    if (first != end && *first == '+') {
        ++first;
        if (first != end && *first == '-') {
            ThrowUnreadable(what, start);
        }
    }
    double value = 0.0;
    const auto result = std::from_chars(first, end, value, std::chars_format::general);
    if (result.ec != std::errc()) {
        ThrowUnreadable(what, start);
    }
    position_ = static_cast<std::size_t>(result.ptr - text_.data());
    return value;
}

std::int32_t ConstantsTextReader::ReadTruncatedInteger(const char* what) {
    SkipWhiteSpace();
    const std::size_t start = position_;
    const double value = ReadReal(what);
    // Only values whose truncation fits the type may be converted (NaN fails both tests).
    if (!(value > -2147483649.0 && value < 2147483648.0)) {
        ThrowUnreadable(what, start);
    }
    return static_cast<std::int32_t>(value);
}

std::int32_t ConstantsTextReader::ReadInteger(const char* what) {
    SkipWhiteSpace();
    const std::size_t start = position_;
    const char* const end = text_.data() + text_.size();
    const char* first = text_.data() + start;
    if (first != end && *first == '+') {
        ++first;
        if (first != end && *first == '-') {
            ThrowUnreadable(what, start);
        }
    }
    std::int32_t value = 0;
    const auto result = std::from_chars(first, end, value, 10);
    if (result.ec != std::errc()) {
        ThrowUnreadable(what, start);
    }
    position_ = static_cast<std::size_t>(result.ptr - text_.data());
    return value;
}

double ConstantsTextReader::ReadRealWord(const char* what) {
    SkipWhiteSpace();
    const std::size_t start = position_;
    const double value = ReadReal(what);
    if (position_ < text_.size() && !IsSpace(text_[position_])) {
        ThrowUnreadable(what, start);
    }
    return value;
}

bool ConstantsTextReader::HasMore() {
    SkipWhiteSpace();
    return position_ < text_.size();
}

bool ConstantsTextReader::ConsumeWord(std::string_view word) {
    SkipWhiteSpace();
    const std::size_t end = position_ + word.size();
    if (text_.compare(position_, word.size(), word) != 0 || (end < text_.size() && !IsSpace(text_[end]))) {
        return false;
    }
    position_ = end;
    return true;
}

std::string ConstantsTextReader::RestOfLine() {
    const std::size_t newline = text_.find('\n', position_);
    std::string rest;
    if (newline == std::string_view::npos) {
        rest.assign(text_.substr(position_));
        position_ = text_.size();
    } else {
        rest.assign(text_.substr(position_, newline - position_));
        position_ = newline + 1;
    }
    return rest;
}

void ConstantsTextReader::ThrowUnreadable(const char* what, std::size_t at) const {
    std::string message = context_ + ": the calibration text ";
    if (at >= text_.size()) {
        message += "ended where ";
    } else {
        // Quote the unreadable word, with anything unprintable shown as '?'.
        std::string quoted;
        std::size_t i = at;
        for (; i < text_.size() && !IsSpace(text_[i]) && quoted.size() < kQuotedLength; ++i) {
            const unsigned char c = static_cast<unsigned char>(text_[i]);
            quoted += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
        }
        if (i < text_.size() && !IsSpace(text_[i])) {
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
