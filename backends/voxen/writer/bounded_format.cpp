// The bounded formatter: conversions parsed and written here, numbers through number_text.h.
#include "backends/voxen/writer/bounded_format.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "foundation/sysutils/src/lib/number_text.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

namespace {

/// Collects the output up to `limit` characters; whatever would go beyond is dropped, and
/// reaching the limit tells the caller that the text was cut.
class Output {
public:
    explicit Output(std::size_t limit) : m_limit(limit) {}

    void Append(std::string_view text) {
        if (m_text.size() < m_limit) m_text.append(text.substr(0, m_limit - m_text.size()));
    }
    void Repeat(char c, std::size_t count) {
        // A width costs no more than the room left: "%2000000000d" for a buffer of 16 grows the
        // text to 16 characters and no further.
        if (m_text.size() < m_limit) m_text.append(std::min(count, m_limit - m_text.size()), c);
    }
    const std::string& Text() const { return m_text; }

private:
    std::size_t m_limit;
    std::string m_text;
};

// Filled afresh for each conversion, so no flag carries over. "None given" needs its own mark
// because a precision of 0 is a real request: it drops the decimals of %f and the digits of an
// integer 0.
struct Conversion {
    bool left = false;
    bool plus = false;
    bool blank = false;
    bool alternate = false;
    bool zero = false;
    std::size_t width = 0;
    int precision = -1;  ///< -1: none given
    char length = 0;     ///< 'l', 'h' or 0
    char type = 0;       ///< lower-case conversion letter
    bool upper = false;  ///< E, F, G or X
};

/// Pads `prefix` (sign, "0x") and `body` to the conversion's width.
void Emit(Output& out, const Conversion& conv, std::string_view prefix, std::string_view body,
          bool zeroAllowed) {
    // With width 6, sign "-" and digits "42" the pad is 3: left gives the number and then three
    // blanks, zero gives "-00042", neither gives three blanks and then the number. Left wins when
    // both flags are set, and the zeros go after the prefix so that the sign or "0x" stays in
    // front.
    const std::size_t length = prefix.size() + body.size();
    const std::size_t pad = conv.width > length ? conv.width - length : 0;
    if (conv.left) {
        out.Append(prefix);
        out.Append(body);
        out.Repeat(' ', pad);
    } else if (conv.zero && zeroAllowed) {
        out.Append(prefix);
        out.Repeat('0', pad);
        out.Append(body);
    } else {
        out.Repeat(' ', pad);
        out.Append(prefix);
        out.Append(body);
    }
}

// 72 characters hold a 64-bit value even in base 2, so the bases used here fit and the error code
// needs no check.
std::string Digits(unsigned long long value, int base) {
    char digits[72];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value, base);
    return std::string(digits, end.ptr);
}

std::string SignOf(bool negative, const Conversion& conv) {
    if (negative) return "-";
    if (conv.plus) return "+";
    if (conv.blank) return " ";
    return "";
}

void EmitInteger(Output& out, const Conversion& conv, bool negative, unsigned long long magnitude,
                 std::size_t limit) {
    const int base = conv.type == 'o' ? 8 : conv.type == 'x' ? 16 : 10;
    std::string body = conv.precision == 0 && magnitude == 0 ? std::string() : Digits(magnitude, base);
    if (conv.precision > 0 && body.size() < static_cast<std::size_t>(conv.precision)) {
        // Adds leading zeros up to the precision: "%.3d" of -5 gives "-005". The cap by `limit`
        // keeps a huge precision from sizing the text; that many zeros already overfill the
        // output.
        body.insert(0, std::min(static_cast<std::size_t>(conv.precision) - body.size(), limit), '0');
    }
    std::string prefix = conv.type == 'd' ? SignOf(negative, conv) : std::string();
    // Runs after the precision zeros, so "%#.3o" of 8 is already "010" and gains nothing, while
    // "%#o" of 8 goes from "10" to "010".
    if (conv.alternate && conv.type == 'o' && (body.empty() || body[0] != '0')) body.insert(0, 1, '0');
    if (conv.alternate && conv.type == 'x' && magnitude != 0) prefix = "0x";
    if (conv.upper) {
        std::transform(body.begin(), body.end(), body.begin(), [](char c) { return std::toupper(c); });
        std::transform(prefix.begin(), prefix.end(), prefix.begin(), [](char c) { return std::toupper(c); });
    }
    // A given precision switches the zero flag off, so "%08.3d" of 5 is padded with blanks.
    Emit(out, conv, prefix, body, conv.precision < 0);
}

/// %e of a non-negative finite value with `precision` decimals.
std::string Scientific(double value, int precision) {
    // The 32 spare characters cover the leading digit, the point and the exponent, so to_chars has
    // room for every finite double.
    std::string text(static_cast<std::size_t>(precision) + 32, '\0');
    const std::to_chars_result end = std::to_chars(text.data(), text.data() + text.size(), value,
                                                   std::chars_format::scientific, precision);
    text.resize(static_cast<std::size_t>(end.ptr - text.data()));
    return text;
}

/// %#g of a non-negative finite value: %e or %f as %g chooses, trailing zeros kept.
std::string GeneralKeepingZeros(double value, int precision) {
    const int significant = precision == 0 ? 1 : precision;
    const std::string scientific = Scientific(value, significant - 1);
    // The exponent is read from the rounded text, not from the value: 999999.9 with 6 digits
    // becomes "1.00000e+06", so 6 is compared with 6 and the scientific form is kept.
    const int exponent = std::atoi(scientific.c_str() + scientific.find('e') + 1);
    std::string text = significant > exponent && exponent >= -4
                           ? qorv::sys::formatFixed(value, significant - 1 - exponent)
                           : scientific;
    // Reached when no decimals are left: 100000 with 6 digits is "100000" and becomes "100000.";
    // in scientific form the point goes before the 'e'.
    if (text.find('.') == std::string::npos) {
        const std::size_t e = text.find('e');
        text.insert(e == std::string::npos ? text.size() : e, 1, '.');
    }
    return text;
}

void EmitReal(Output& out, const Conversion& conv, double value) {
    // signbit rather than a comparison with 0, so that negative zero keeps its "-".
    const std::string prefix = SignOf(std::signbit(value), conv);
    const double magnitude = std::fabs(value);
    std::string body;
    bool finite = std::isfinite(value);
    if (!finite) {
        body = std::isnan(value) ? "nan" : "inf";
    } else {
        const int precision = conv.precision < 0 ? 6 : std::min(conv.precision, kMaxRealPrecision);
        if (conv.type == 'f') {
            body = qorv::sys::formatFixed(magnitude, precision);
            if (conv.alternate && precision == 0) body += '.';
        } else if (conv.type == 'e') {
            body = Scientific(magnitude, precision);
            if (conv.alternate && precision == 0) body.insert(body.find('e'), 1, '.');
        } else {
            body = conv.alternate ? GeneralKeepingZeros(magnitude, precision)
                                  : qorv::sys::formatReal(magnitude, precision);
        }
    }
    if (conv.upper)
        std::transform(body.begin(), body.end(), body.begin(), [](char c) { return std::toupper(c); });
    Emit(out, conv, prefix, body, finite);
}

// Clamping at each digit keeps the result within an int, which the cast of the precision relies
// on. Without digits the answer is 0, so "%.f" means precision 0.
std::size_t ReadCount(const char*& p) {
    std::size_t value = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        value = std::min<std::size_t>(value * 10 + static_cast<std::size_t>(*p - '0'), INT_MAX);
        ++p;
    }
    return value;
}

/// Parses the conversion after a '%' at `p`, taking "*" arguments from `args`; false when it
/// is malformed. `p` is left after the conversion letter.
bool ParseConversion(const char*& p, va_list& args, Conversion& conv) {
    // Flags come in any order and may repeat. Leading zeros are taken here as the flag, so in
    // "%08d" the width read afterwards is 8.
    for (;; ++p) {
        if (*p == '-') {
            conv.left = true;
        } else if (*p == '+') {
            conv.plus = true;
        } else if (*p == ' ') {
            conv.blank = true;
        } else if (*p == '#') {
            conv.alternate = true;
        } else if (*p == '0') {
            conv.zero = true;
        } else {
            break;
        }
    }
    if (*p == '*') {
        ++p;
        const int width = va_arg(args, int);
        // A negative "*" width means left alignment in a field of its magnitude; INT_MIN has no
        // positive counterpart in an int, so it becomes INT_MAX.
        if (width < 0) conv.left = true;
        conv.width = width < 0 ? (width == INT_MIN ? static_cast<std::size_t>(INT_MAX)
                                                   : static_cast<std::size_t>(-width))
                               : static_cast<std::size_t>(width);
    } else {
        conv.width = ReadCount(p);
    }
    if (*p == '.') {
        ++p;
        if (*p == '*') {
            ++p;
            const int precision = va_arg(args, int);
            conv.precision = precision < 0 ? -1 : precision;
        } else {
            conv.precision = static_cast<int>(ReadCount(p));
        }
    }
    // Takes one length letter only: in "%lld" the second 'l' is then read as the conversion letter
    // and refused.
    if (*p == 'l' || *p == 'h') conv.length = *p++;
    const char letter = *p;
    // The end of the format is tested first because strchr would find the terminating NUL in the
    // list. Letters outside the list, 'i', 'p' and 'n' among them, are malformed.
    if (letter == '\0' || std::strchr("cdefgosuxCDEFGOSUX", letter) == nullptr) return false;
    ++p;
    conv.type = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    conv.upper = std::strchr("EFGX", letter) != nullptr;
    // Wide characters and texts are not ours to write.
    return !(conv.length != 0 && (conv.type == 'c' || conv.type == 's'));
}

}  // namespace

int BoundedFormat(char* buffer, int size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int result = BoundedFormatV(buffer, size, format, args);
    va_end(args);
    return result;
}

int BoundedFormatV(char* buffer, int size, const char* format, va_list args) {
    if (buffer == nullptr || size < 1) return kBoundedFormatMalformed;
    // The text is built apart and copied only at the end, so the buffer emptied here stays empty
    // when a conversion turns out malformed, even after earlier ones succeeded.
    buffer[0] = '\0';
    if (format == nullptr) return kBoundedFormatMalformed;

    va_list rest;
    // A local copy, because ParseConversion takes the list by reference to consume "*" arguments:
    // where va_list is an array type, the parameter `args` is only a pointer and would not bind.
    // The arguments are then taken from `rest` in format order.
    va_copy(rest, args);
    const std::size_t limit = static_cast<std::size_t>(size);
    Output out(limit);
    bool malformed = false;
    for (const char* p = format; *p != '\0' && !malformed;) {
        if (*p != '%') {
            const char* next = std::strchr(p, '%');
            const std::size_t run = next == nullptr ? std::strlen(p) : static_cast<std::size_t>(next - p);
            out.Append(std::string_view(p, run));
            p += run;
            continue;
        }
        ++p;
        if (*p == '%') {
            out.Append("%");
            ++p;
            continue;
        }
        Conversion conv;
        if (!ParseConversion(p, rest, conv)) {
            malformed = true;
            break;
        }
        switch (conv.type) {
            case 'c': {
                const char c = static_cast<char>(va_arg(rest, int));
                Emit(out, conv, "", std::string_view(&c, 1), false);
                break;
            }
            case 's': {
                const char* text = va_arg(rest, const char*);
                if (text == nullptr) text = "(null)";
                // strnlen reads no further than the precision, so a text given with a precision
                // needs no terminator within it.
                const std::size_t length = conv.precision < 0
                                               ? std::strlen(text)
                                               : strnlen(text, static_cast<std::size_t>(conv.precision));
                Emit(out, conv, "", std::string_view(text, length), false);
                break;
            }
            case 'd': {
                long long value = conv.length == 'l' ? va_arg(rest, long) : va_arg(rest, int);
                if (conv.length == 'h') value = static_cast<short>(value);
                // Negating in unsigned arithmetic also works for the smallest long, whose signed
                // negation would overflow.
                const unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                                               : static_cast<unsigned long long>(value);
                EmitInteger(out, conv, value < 0, magnitude, limit);
                break;
            }
            case 'o':
            case 'u':
            case 'x': {
                unsigned long long value =
                    conv.length == 'l' ? va_arg(rest, unsigned long) : va_arg(rest, unsigned);
                if (conv.length == 'h') value = static_cast<unsigned short>(value);
                EmitInteger(out, conv, false, value, limit);
                break;
            }
            default:
                EmitReal(out, conv, va_arg(rest, double));
                break;
        }
    }
    va_end(rest);
    if (malformed) return kBoundedFormatMalformed;

    const std::string& text = out.Text();
    // The limit is the full buffer size, one more than the text may hold: with size 4, "abc" fits
    // and gives 3, while "abcd" reaches the limit and is cut to "abc".
    const bool cut = text.size() >= limit;
    const std::size_t kept = cut ? limit - 1 : text.size();
    std::memcpy(buffer, text.data(), kept);
    buffer[kept] = '\0';
    return cut ? kBoundedFormatCut : static_cast<int>(kept);
}

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
