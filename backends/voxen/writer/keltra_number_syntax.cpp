// Number texts of the Voxen parameter set.
#include "backends/voxen/writer/keltra_number_syntax.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "foundation/sysutils/src/lib/number_text.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

namespace {

constexpr int kMaxHexDigits = 8;
constexpr int kMaxOctalDigitsLow = 11;  ///< first digit 0 to 3: up to 37777777777
constexpr int kMaxOctalDigitsHigh = 10;

// Case matters for M (1e6) and m (1e-3) but not for k. The result 0 means "no unit letter", which
// the caller tests for.
double UnitScale(char letter) {
    switch (letter) {
        case 'G':
            return 1e9;
        case 'K':
        case 'k':
            return 1e3;
        case 'M':
            return 1e6;
        case 'm':
            return 1e-3;
        case 'u':
            return 1e-6;
        case 'n':
            return 1e-9;
        case 'p':
            return 1e-12;
        default:
            return 0;
    }
}

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/// The 32-bit pattern `bits` as a signed value.
double Signed32(std::uint32_t bits) { return static_cast<double>(static_cast<std::int32_t>(bits)); }

/// The number at the start of `text` (white space and sign already removed).
double UnsignedNumber(std::string_view text) {
    // Up to eight digits fill the 32-bit pattern, read as signed: "0x10" gives 16 and "0xFFFFFFFF"
    // gives -1. A ninth digit also gives -1, and "0x" without digits gives 0.
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        std::uint32_t bits = 0;
        int digits = 0;
        for (std::size_t i = 2; i < text.size() && HexValue(text[i]) >= 0; ++i, ++digits) {
            if (digits == kMaxHexDigits) return -1;
            bits = bits << 4 | static_cast<std::uint32_t>(HexValue(text[i]));
        }
        return Signed32(bits);
    }
    // A leading 0 means octal unless a point follows: "010" gives 8, "0.5" is read as a decimal.
    // The first character outside 0 to 7 ends the number, so "08" gives 0.
    if (!text.empty() && text[0] == '0' && !(text.size() >= 2 && text[1] == '.')) {
        std::uint32_t bits = 0;
        int digits = 0;
        int allowed = kMaxOctalDigitsLow;
        for (std::size_t i = 1; i < text.size() && text[i] >= '0' && text[i] <= '7'; ++i, ++digits) {
            // Eleven octal digits hold 33 bits; they fit 32 only when the first is at most 3. The
            // leading 0 is not counted.
            if (digits == 0 && text[i] >= '4') allowed = kMaxOctalDigitsHigh;
            if (digits == allowed) return -1;
            bits = bits << 3 | static_cast<std::uint32_t>(text[i] - '0');
        }
        return Signed32(bits);
    }
    // Text that starts with a letter, a plus sign or a point counts as 0 and does not reach
    // parseReal.
    if (text.empty() || !(text[0] >= '0' && text[0] <= '9')) return 0;
    const qorv::sys::ParsedNumber<double> parsed = qorv::sys::parseReal(text);
    return parsed.error == qorv::sys::NumberTextError::NoNumber ? 0 : parsed.value;
}

}  // namespace

// The unit is taken off first, then leading white space, then one minus sign: " -5m" becomes 5,
// negated and scaled to -0.005. A unit counts only as the very last character within the length
// limit, so "5k " has none.
double ParseKeltraNumber(const char* text) {
    if (text == nullptr) return 0;
    std::string_view number(text, strnlen(text, kMaxNumberTextChars));
    double scale = 1;
    if (!number.empty() && UnitScale(number.back()) != 0) {
        scale = UnitScale(number.back());
        number.remove_suffix(1);
    }
    while (!number.empty() && IsSpace(number.front())) number.remove_prefix(1);
    bool negative = false;
    if (!number.empty() && number.front() == '-') {
        negative = true;
        number.remove_prefix(1);
    }
    const double value = UnsignedNumber(number);
    return (negative ? -value : value) * scale;
}

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
