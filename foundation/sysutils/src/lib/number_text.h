#pragma once
// Decimal text of integers and doubles in the C locale, whatever the process or global locale is.
//
// Parsing is std::from_chars with the few choices callers differ on made explicit: whether the
// number must be the whole text or only its front, whether a '+' sign, leading white space, "nan"
// and "inf" are accepted, and the two places where formatted stream extraction differs from
// from_chars (an exponent marker without digits, a real too small for a double). Formatting is
// std::to_chars: the shortest text that reads back to the same double, or the text of
// printf("%.*g") for a given number of significant digits; fixed notation with up to 9 decimals
// (the peak tables of the text formats) rounds in integer arithmetic where the value allows.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

namespace qorv {
namespace sys {

/// What the number text may hold besides an optional '-' and the number itself.
struct NumberTextOptions {
    /// The number must make up the whole text; otherwise it is read from the front of the text and
    /// ends at the first character that cannot continue it.
    bool wholeText = false;
    /// One '+' may stand where a '-' may ("+-1" is refused).
    bool leadingPlus = false;
    /// White space of the C locale (blank, \t, \n, \v, \f, \r) before the number is skipped.
    bool leadingSpace = false;
    /// Reals only: "nan", "nan(chars)", "inf" and "infinity", in any case, are numbers.
    bool nanAndInfinity = false;
    /// Reals only: an 'e' or 'E' right after the number that starts no complete exponent ("1e",
    /// "1e+") makes the text unreadable instead of ending the number before it.
    bool completeExponent = false;
    /// Reals only: a value too small for a double (1e-400) reads as a zero of its sign instead of
    /// being out of range.
    bool underflowToZero = false;

    constexpr NumberTextOptions WholeText() const { return With(&NumberTextOptions::wholeText); }
    constexpr NumberTextOptions LeadingPlus() const { return With(&NumberTextOptions::leadingPlus); }
    constexpr NumberTextOptions LeadingSpace() const { return With(&NumberTextOptions::leadingSpace); }
    constexpr NumberTextOptions NanAndInfinity() const { return With(&NumberTextOptions::nanAndInfinity); }
    constexpr NumberTextOptions CompleteExponent() const {
        return With(&NumberTextOptions::completeExponent);
    }
    constexpr NumberTextOptions UnderflowToZero() const { return With(&NumberTextOptions::underflowToZero); }

    /// What formatted extraction (operator>> of a C-locale stream with default flags) accepts:
    /// leading white space, '+' or '-', no "nan" or "inf", complete exponents only, underflow to
    /// zero, a value out of the type's range refused.
    static constexpr NumberTextOptions StreamExtraction() {
        return NumberTextOptions().LeadingSpace().LeadingPlus().CompleteExponent().UnderflowToZero();
    }

private:
    constexpr NumberTextOptions With(bool NumberTextOptions::*option) const {
        NumberTextOptions copy = *this;
        copy.*option = true;
        return copy;
    }
};

enum class NumberTextError {
    None,
    NoNumber,      ///< no number where one was expected (nothing, a letter, a lone sign, "+-1", ...)
    OutOfRange,    ///< a number the type cannot hold
    TrailingText,  ///< a whole-text parse found characters after the number
};

/// The outcome of a parse. `used` counts the characters read, leading white space and sign
/// included (0 when error is NoNumber). On OutOfRange `value` is the nearest value of its sign
/// the way strtol and strtod give it: the type's limit for an integer, infinity or zero for a
/// real. On TrailingText `value` holds the number that was read.
template <class T>
struct ParsedNumber {
    T value{};
    std::size_t used = 0;
    NumberTextError error = NumberTextError::NoNumber;

    bool ok() const { return error == NumberTextError::None; }
};

/// Reads a decimal integer (digits only: no exponent, no "0x"). An unsigned type takes no '-'.
/// Implemented for the 16, 32 and 64-bit signed and unsigned types.
template <class Integer>
ParsedNumber<Integer> parseInteger(std::string_view text, const NumberTextOptions& options = {});

/// Reads a real in decimal or exponent notation ("12", "-.5", "1.e5", "2E-3"); hexadecimal
/// notation is not read ("0x10" reads as 0 followed by "x10").
ParsedNumber<double> parseReal(std::string_view text, const NumberTextOptions& options = {});

/// `value`, or the largest int32_t when it is larger: a count or position as 32-bit fields and
/// documents carry it.
constexpr int32_t clampToInt32(std::size_t value) noexcept {
    return value > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())
               ? std::numeric_limits<int32_t>::max()
               : static_cast<int32_t>(value);
}

/// Appends the decimal text of an integer.
template <class Integer>
void appendInteger(std::string& text, Integer value) {
    static_assert(std::is_integral_v<Integer> && !std::is_same_v<Integer, bool>, "an integer type");
    char digits[24];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
    text.append(digits, end.ptr);
}

/// The decimal text of an integer.
template <class Integer>
std::string formatInteger(Integer value) {
    std::string text;
    appendInteger(text, value);
    return text;
}

/// "0x1c0": an offset or size in lower-case hexadecimal, as messages about file contents print it.
inline std::string formatHex(uint64_t value) {
    char digits[16];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value, 16);
    return "0x" + std::string(digits, end.ptr);
}

/// Appends the shortest text that parseReal reads back to the same value ("0.1", "1e+21", "-0",
/// "inf", "-nan").
void appendShortest(std::string& text, double value);
std::string formatShortest(double value);

/// Appends the text printf("%.*g", significantDigits, value) gives in the C locale, for any
/// precision (a negative one stands for 6, 0 for 1, as in printf).
void appendReal(std::string& text, double value, int significantDigits);
std::string formatReal(double value, int significantDigits);

/// Appends the text printf("%#.*g", significantDigits, value) gives in the C locale: the general
/// notation with the decimal point and the trailing zeros always shown ("500.00000" for 500 with 8
/// digits, "1.e+20" for 1e20 with 1). Infinities and NaN are written as by appendReal.
void appendRealShowPoint(std::string& text, double value, int significantDigits);
std::string formatRealShowPoint(double value, int significantDigits);

/// Appends the text printf("%.*f", decimals, value) gives in the C locale ("-0.00000000" for
/// -1e-9 with 8 decimals, "1e+300" written out in full). A negative count stands for 6.
void appendFixed(std::string& text, double value, int decimals);
std::string formatFixed(double value, int decimals);

/// The room writeFixed may need for `decimals` (0 to 9) decimals: a sign, 309 integer digits,
/// the point and the decimals.
constexpr std::size_t kFixedTextRoom(int decimals) { return 311 + static_cast<std::size_t>(decimals); }

/// Writes the text printf("%.*f", decimals, value) gives to `first`, which must have
/// kFixedTextRoom(decimals) bytes of room, and returns the end. `decimals` 0 to 9. Values below
/// 1.8e13 in magnitude are rounded exactly in integer arithmetic (ties to even on the binary
/// value, as printf does), several times faster than std::to_chars, which writes the others.
char* writeFixed(char* first, double value, int decimals);
/// writeFixed for a finite value; for infinity or NaN nothing is written and the result is null.
/// One test in front of writeFixed: a caller that writes many values checks them once (their sum)
/// and calls writeFixed.
char* writeFiniteFixed(char* first, double value, int decimals);

}  // namespace sys
}  // namespace qorv
