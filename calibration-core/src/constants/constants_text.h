#pragma once
// Number text and comparison shared by every calibration constants class.
//
// Constants are written as bare numbers, each followed by one blank: reals in the general notation
// of printf("%.18g") (printed forms use "%g", six significant digits), integers in plain decimal.
// Everything here works in the C locale whatever the process locale is. They are read back value
// by value from the front of a text; a value that is missing or not a number raises an error
// instead of leaving a zero or garbage constant behind.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace qorv {
namespace calibration {
namespace Constants {

/// Relative tolerance of the constants' equality: three times the double machine epsilon.
constexpr double kEqualityTolerance = 3.0 * std::numeric_limits<double>::epsilon();

/// Significant digits of the serialized form and of the printed form.
constexpr int kSerializedDigits = 18;
constexpr int kPrintedDigits = 6;

/// a (the receiver's value) and b (the other's) are equal when |b - a| <= max(|a|, |b|) * 3 * 2^-52.
/// Two zeros are equal, zero and any other value are not, a NaN is never equal, and neither are two
/// infinities (their difference is NaN).
bool AreEqualWithinTolerance(double a, double b);

/// The text printf("%.*g", significantDigits, value) gives in the C locale ("nan", "-inf", ... for
/// values that are not finite), for any precision.
std::string FormatReal(double value, int significantDigits);

/// Decimal text of an integer.
std::string FormatInteger(std::int64_t value);

/// Appends FormatReal(value, significantDigits) and one blank.
void AppendReal(std::string& text, double value, int significantDigits = kSerializedDigits);

/// Appends the decimal integer and one blank.
void AppendInteger(std::string& text, std::int64_t value);

/// The printed form of a real: six significant digits.
inline std::string PrintReal(double value) { return FormatReal(value, kPrintedDigits); }

/// Reads the values of a constants text from its front, the way a formatted text stream extracts
/// them: white space (blanks, tabs, line ends) is skipped before each value, and a value ends at the
/// first character that cannot continue it. A missing or unreadable value raises std::runtime_error
/// (with the throw location and a stack trace) whose text names the caller and the value expected.
/// The reader views the text; the text must outlive it.
class ConstantsTextReader {
public:
    /// `context` starts every error message, e.g. "CalibrationConstantsFunctionalTOF1::Deserialize".
    ConstantsTextReader(std::string_view text, std::string context);

    /// A real number; an optional sign, decimal or exponent notation, "inf" and "nan" included.
    double ReadReal(const char* what);

    /// A real number truncated toward zero, as calibration modes are read; the value must lie in the
    /// range of a 32-bit signed integer.
    std::int32_t ReadTruncatedInteger(const char* what);

    /// A decimal integer with an optional sign (integer extraction: "2.9" gives 2 and leaves ".9");
    /// the value must lie in the range of a 32-bit signed integer.
    std::int32_t ReadInteger(const char* what);

    /// A real number that must make up the whole next word (up to the next white space or the end):
    /// "42.25" is read, "42.25x" raises the error instead of leaving "x" behind.
    double ReadRealWord(const char* what);

    /// Skips white space; false when the text has ended.
    bool HasMore();

    /// When the next word is exactly `word`, consumes it and returns true; otherwise consumes
    /// nothing but white space and returns false.
    bool ConsumeWord(std::string_view word);

    /// The characters from the current position up to, not including, the next newline; the newline
    /// is consumed. Empty when the text has ended.
    std::string RestOfLine();

    /// The unread text.
    std::string_view Remaining() const { return m_text.substr(m_position); }

    /// The text that starts every error message.
    const std::string& Context() const { return m_context; }

private:
    void SkipWhiteSpace();
    [[noreturn]] void ThrowUnreadable(const char* what, std::size_t at) const;

    std::string_view m_text;
    std::size_t m_position = 0;
    std::string m_context;
};

}  // namespace Constants
}  // namespace calibration
}  // namespace qorv
