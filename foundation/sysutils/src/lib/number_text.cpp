#include "foundation/sysutils/src/lib/number_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace qorv {
namespace sys {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isExponentMarker(char c) { return c == 'e' || c == 'E'; }

/// Skips the white space and the '+' the options allow. Null when a '+' is followed by a '-',
/// which from_chars would otherwise read as the sign.
const char* skipPrologue(const char* first, const char* last, const NumberTextOptions& options) {
    if (options.leadingSpace) {
        while (first != last && isSpace(*first)) ++first;
    }
    if (options.leadingPlus && first != last && *first == '+') {
        ++first;
        if (first != last && *first == '-') return nullptr;
    }
    return first;
}

/// True when the decimal text [first, last) (digits, an optional '.', an optional complete
/// exponent; no sign) that from_chars found out of range lies below the smallest double rather
/// than above the largest. The decimal order of its first non-zero digit plus its exponent
/// decides: the two ranges lie hundreds of orders apart.
bool isUnderflow(const char* first, const char* last) {
    long order = 0;
    bool seenPoint = false;
    bool seenNonZero = false;
    const char* p = first;
    for (; p != last && !isExponentMarker(*p); ++p) {
        if (*p == '.') {
            seenPoint = true;
        } else if (!seenNonZero) {
            if (*p != '0') {
                seenNonZero = true;
                if (seenPoint) --order;  // first non-zero after the point: counted below
            } else if (seenPoint) {
                --order;
            }
        } else if (!seenPoint) {
            ++order;
        }
    }
    long exponent = 0;
    if (p != last) {
        ++p;
        const bool negative = *p == '-';
        if (*p == '+' || *p == '-') ++p;
        constexpr long kSaturation = 100000000;
        for (; p != last; ++p) exponent = std::min(exponent * 10 + (*p - '0'), kSaturation);
        if (negative) exponent = -exponent;
    }
    return order + exponent < 0;
}

void appendFormatted(std::string& text, double value, std::size_t room, bool shortest,
                     int significantDigits) {
    const std::size_t start = text.size();
    text.resize(start + room);
    char* const first = &text[start];
    const std::to_chars_result end =
        shortest ? std::to_chars(first, first + room, value)
                 : std::to_chars(first, first + room, value, std::chars_format::general, significantDigits);
    // The room always suffices; should it not, the text stays as it was rather than holding junk.
    text.resize(end.ec == std::errc() ? static_cast<std::size_t>(end.ptr - text.data()) : start);
}

/// printf("%.*e", decimals, value) for a finite value.
void appendScientific(std::string& text, double value, int decimals) {
    // A sign, one digit, the point, the decimals and "e-308".
    const std::size_t room = 8 + static_cast<std::size_t>(decimals);
    const std::size_t start = text.size();
    text.resize(start + room);
    char* const first = &text[start];
    const std::to_chars_result end =
        std::to_chars(first, first + room, value, std::chars_format::scientific, decimals);
    text.resize(end.ec == std::errc() ? static_cast<std::size_t>(end.ptr - text.data()) : start);
}

}  // namespace

template <class Integer>
ParsedNumber<Integer> parseInteger(std::string_view text, const NumberTextOptions& options) {
    ParsedNumber<Integer> parsed;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* const first = skipPrologue(begin, end, options);
    if (first == nullptr) return parsed;
    Integer value{};
    const std::from_chars_result result = std::from_chars(first, end, value, 10);
    if (result.ec == std::errc::invalid_argument) return parsed;
    parsed.used = static_cast<std::size_t>(result.ptr - begin);
    if (result.ec == std::errc::result_out_of_range) {
        parsed.value =
            *first == '-' ? std::numeric_limits<Integer>::min() : std::numeric_limits<Integer>::max();
        parsed.error = NumberTextError::OutOfRange;
        return parsed;
    }
    parsed.value = value;
    parsed.error =
        options.wholeText && result.ptr != end ? NumberTextError::TrailingText : NumberTextError::None;
    return parsed;
}

template ParsedNumber<std::int16_t> parseInteger(std::string_view, const NumberTextOptions&);
template ParsedNumber<std::int32_t> parseInteger(std::string_view, const NumberTextOptions&);
template ParsedNumber<std::int64_t> parseInteger(std::string_view, const NumberTextOptions&);
template ParsedNumber<std::uint16_t> parseInteger(std::string_view, const NumberTextOptions&);
template ParsedNumber<std::uint32_t> parseInteger(std::string_view, const NumberTextOptions&);
template ParsedNumber<std::uint64_t> parseInteger(std::string_view, const NumberTextOptions&);

ParsedNumber<double> parseReal(std::string_view text, const NumberTextOptions& options) {
    ParsedNumber<double> parsed;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* const first = skipPrologue(begin, end, options);
    if (first == nullptr) return parsed;
    const bool negative = first != end && *first == '-';
    const char* const unsignedFirst = negative ? first + 1 : first;
    const bool decimal = unsignedFirst != end && (isDigit(*unsignedFirst) || *unsignedFirst == '.');
    if (!decimal && !options.nanAndInfinity) return parsed;

    double value = 0.0;
    const std::from_chars_result result = std::from_chars(first, end, value, std::chars_format::general);
    if (result.ec == std::errc::invalid_argument) return parsed;
    if (options.completeExponent && decimal && result.ptr != end && isExponentMarker(*result.ptr) &&
        std::find_if(first, result.ptr, isExponentMarker) == result.ptr) {
        return parsed;
    }
    parsed.used = static_cast<std::size_t>(result.ptr - begin);
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars leaves the value alone; give the one strtod gives.
        const bool underflow = isUnderflow(unsignedFirst, result.ptr);
        const double magnitude = underflow ? 0.0 : std::numeric_limits<double>::infinity();
        parsed.value = negative ? -magnitude : magnitude;
        if (!underflow || !options.underflowToZero) {
            parsed.error = NumberTextError::OutOfRange;
            return parsed;
        }
    } else {
        parsed.value = value;
    }
    parsed.error =
        options.wholeText && result.ptr != end ? NumberTextError::TrailingText : NumberTextError::None;
    return parsed;
}

void appendShortest(std::string& text, double value) {
    // The longest shortest form, "-2.2250738585072014e-308", takes 24 characters.
    appendFormatted(text, value, 32, true, 0);
}

std::string formatShortest(double value) {
    std::string text;
    appendShortest(text, value);
    return text;
}

void appendReal(std::string& text, double value, int significantDigits) {
    // %g prints at most the requested digits plus a sign, a point and "e-308", or, in fixed
    // notation, "0.0000" before them; the zeros it drops only make the text shorter.
    const std::size_t digits = significantDigits < 0 ? 6 : static_cast<std::size_t>(significantDigits);
    appendFormatted(text, value, digits + 16, false, significantDigits);
}

std::string formatReal(double value, int significantDigits) {
    std::string text;
    appendReal(text, value, significantDigits);
    return text;
}

namespace {

constexpr uint64_t kPowersOfTen[] = {1,      10,      100,      1000,      10000,
                                     100000, 1000000, 10000000, 100000000, 1000000000};

const char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

/// Writes the two digits of `pair` (0 to 99) at `at`.
inline void writePair(char* at, uint64_t pair) { std::memcpy(at, kDigitPairs + 2 * pair, 2); }

/// Writes `value` (below 10^Digits, Digits at most 9) with exactly `Digits` digits (leading
/// zeros) ending at `last`. Each pair comes from its own quotient of the value, so the divisions
/// (multiplications by constants, in 32 bits) do not wait for one another.
template <int Digits>
inline void writeDigitsBackwards(char* last, uint64_t wide) {
    static_assert(Digits >= 1 && Digits <= 9, "a 32-bit value");
    const auto value = static_cast<uint32_t>(wide);
    if constexpr (Digits >= 2) writePair(last - 2, value % 100);
    if constexpr (Digits >= 4) writePair(last - 4, value / 100 % 100);
    if constexpr (Digits >= 6) writePair(last - 6, value / 10000 % 100);
    if constexpr (Digits >= 8) writePair(last - 8, value / 1000000 % 100);
    if constexpr (Digits % 2 == 1) {
        constexpr uint32_t below = static_cast<uint32_t>(kPowersOfTen[Digits - 1]);
        last[-Digits] = static_cast<char>('0' + value / below % 10);
    }
}

/// The number of decimal digits of `value` (1 for 0).
inline int decimalDigits(uint64_t value) {
    int digits = 1;
    while (value >= 10000) {
        value /= 10000;
        digits += 4;
    }
    if (value >= 1000) return digits + 3;
    if (value >= 100) return digits + 2;
    if (value >= 10) return digits + 1;
    return digits;
}

/// Writes the decimal digits of `value` at `first`, straight into place from the last digit on;
/// returns the end.
inline char* writeWhole(char* first, uint64_t value) {
    char* const end = first + decimalDigits(value);
    char* at = end;
    while (value > 0xFFFFFFFFu) {
        at -= 2;
        writePair(at, value % 100);
        value /= 100;
    }
    auto small = static_cast<uint32_t>(value);
    while (small >= 100) {
        at -= 2;
        writePair(at, small % 100);
        small /= 100;
    }
    if (small >= 10) {
        writePair(at - 2, small);
    } else {
        at[-1] = static_cast<char>('0' + small);
    }
    return end;
}

/// round(|value| * 10^decimals) to nearest, ties to even, when the value is finite and the result
/// fits 64 bits; false otherwise.
bool scaledMagnitude(double value, int decimals, uint64_t& scaled) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    if (biased == 0x7FF) return false;  // inf, nan
    uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
    int exponent = biased - 1075;
    if (biased == 0) {
        exponent = -1074;
    } else {
        mantissa |= uint64_t{1} << 52;
    }
    const uint64_t power = kPowersOfTen[static_cast<std::size_t>(decimals)];
    if (exponent >= 0) {
        // An integer: exact while it and its scaled form fit.
        if (exponent > 10) return false;
        const unsigned __int128 whole = static_cast<unsigned __int128>(mantissa << exponent) * power;
        if (whole >> 64) return false;
        scaled = static_cast<uint64_t>(whole);
        return true;
    }
    // mantissa * 10^decimals < 2^53 * 2^30: exact in 128 bits, then divided by 2^-exponent.
    const unsigned __int128 product = static_cast<unsigned __int128>(mantissa) * power;
    const int shift = -exponent;
    if (shift >= 100) {
        scaled = 0;  // below half a unit of the last decimal
        return true;
    }
    const unsigned __int128 quotient = product >> shift;
    const unsigned __int128 remainder = product - (quotient << shift);
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
    unsigned __int128 rounded = quotient;
    if (remainder > half || (remainder == half && (quotient & 1) != 0)) ++rounded;
    if (rounded >> 64) return false;
    scaled = static_cast<uint64_t>(rounded);
    return true;
}

}  // namespace

namespace {

/// The digits of a scaled magnitude: the power of ten a constant, so that the divisions become
/// multiplications.
template <int Decimals>
char* writeScaled(char* first, uint64_t scaled) {
    constexpr uint64_t power = kPowersOfTen[Decimals];
    first = writeWhole(first, scaled / power);
    if constexpr (Decimals == 0) {
        return first;
    } else {
        *first = '.';
        writeDigitsBackwards<Decimals>(first + 1 + Decimals, scaled % power);
        return first + 1 + Decimals;
    }
}

}  // namespace

char* writeFixed(char* first, double value, int decimals) {
    uint64_t scaled = 0;
    if (decimals < 0 || decimals > 9 || !scaledMagnitude(value, decimals, scaled)) {
        const int precision = decimals < 0 ? 6 : decimals;
        return std::to_chars(first, first + kFixedTextRoom(precision), value, std::chars_format::fixed,
                             precision)
            .ptr;
    }
    if (std::signbit(value)) *first++ = '-';
    switch (decimals) {
        case 0:
            return writeScaled<0>(first, scaled);
        case 1:
            return writeScaled<1>(first, scaled);
        case 2:
            return writeScaled<2>(first, scaled);
        case 3:
            return writeScaled<3>(first, scaled);
        case 4:
            return writeScaled<4>(first, scaled);
        case 5:
            return writeScaled<5>(first, scaled);
        case 6:
            return writeScaled<6>(first, scaled);
        case 7:
            return writeScaled<7>(first, scaled);
        case 8:
            return writeScaled<8>(first, scaled);
        default:
            return writeScaled<9>(first, scaled);
    }
}

// A test in front of the one exact writer, which so stays whole, its digit writers inlined.
char* writeFiniteFixed(char* first, double value, int decimals) {
    return std::isfinite(value) ? writeFixed(first, value, decimals) : nullptr;
}

void appendRealShowPoint(std::string& text, double value, int significantDigits) {
    if (!std::isfinite(value)) {
        appendReal(text, value, significantDigits);
        return;
    }
    // %#g: P significant digits (6 when negative, 1 when 0); X is the exponent of the value
    // rounded to P digits. Fixed notation with P - 1 - X decimals when P > X >= -4, otherwise
    // exponent notation with P - 1 decimals; no zero is dropped and the point always stands.
    const int precision = significantDigits < 0 ? 6 : std::max(significantDigits, 1);
    std::string scientific;
    appendScientific(scientific, value, precision - 1);
    const std::size_t marker = scientific.find('e');
    const ParsedNumber<int> exponent =
        parseInteger<int>(std::string_view(scientific).substr(marker + 1), NumberTextOptions().LeadingPlus());
    const int x = exponent.value;
    if (precision > x && x >= -4) {
        const std::size_t start = text.size();
        appendFixed(text, value, precision - 1 - x);
        if (text.find('.', start) == std::string::npos) text.push_back('.');
        return;
    }
    if (scientific.find('.') == std::string::npos) scientific.insert(marker, 1, '.');
    text += scientific;
}

std::string formatRealShowPoint(double value, int significantDigits) {
    std::string text;
    appendRealShowPoint(text, value, significantDigits);
    return text;
}

void appendFixed(std::string& text, double value, int decimals) {
    if (decimals < 0) decimals = 6;
    if (decimals <= 9) {
        char digits[kFixedTextRoom(9)];
        text.append(digits, writeFixed(digits, value, decimals));
        return;
    }
    // A sign, 309 integer digits, the point and the decimals.
    const std::size_t room = 312 + static_cast<std::size_t>(decimals);
    char small[384];
    if (room <= sizeof small) {
        const std::to_chars_result end =
            std::to_chars(small, small + room, value, std::chars_format::fixed, decimals);
        if (end.ec == std::errc()) text.append(small, end.ptr);
        return;
    }
    const std::size_t start = text.size();
    text.resize(start + room);
    char* const first = &text[start];
    const std::to_chars_result end =
        std::to_chars(first, first + room, value, std::chars_format::fixed, decimals);
    text.resize(end.ec == std::errc() ? static_cast<std::size_t>(end.ptr - text.data()) : start);
}

std::string formatFixed(double value, int decimals) {
    std::string text;
    appendFixed(text, value, decimals);
    return text;
}

}  // namespace sys
}  // namespace qorv
