#include "platform/markup/xml_text.h"

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>

namespace lumivane {
namespace platform {

namespace {

constexpr char32_t kReplacementCodePoint = 0xFFFD;

/// How text is written (see the table in the header).
enum class TextKind { Content, Attribute, Verbatim };

/// The length of the well-formed UTF-8 sequence of a character XML allows that starts at
/// `s[0]` (a lead byte of 0x80 or more), or 0. `left` bytes are available from `s` on.
std::size_t SequenceLength(const unsigned char* s, std::size_t left) {
    const unsigned char lead = s[0];
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong forms
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong forms
        if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
    } else {
        return 0;
    }
    if (length > left) return 0;
    if (s[1] < low || s[1] > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (s[i] < 0x80 || s[i] > 0xBF) return 0;
    }
    if (lead == 0xEF && s[1] == 0xBF && (s[2] == 0xBE || s[2] == 0xBF)) return 0;  // U+FFFE, U+FFFF
    return length;
}

/// The replacement of an ASCII byte that `kind` does not write as it is; empty for none.
std::string_view Replacement(unsigned char c, TextKind kind) {
    using namespace std::string_view_literals;
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return kXmlReplacementCharacter;
    if (kind == TextKind::Verbatim) return {};
    const bool attribute = kind == TextKind::Attribute;
    switch (c) {
        case '<':
            return "&lt;"sv;
        case '&':
            return "&amp;"sv;
        case '>':
            return "&gt;"sv;
        case '\'':
            return attribute ? "&apos;"sv : std::string_view();
        case '"':
            return attribute ? "&quot;"sv : std::string_view();
        case '\r':
            return "&#13;"sv;
        case '\t':
            return attribute ? "&#9;"sv : std::string_view();
        case '\n':
            return attribute ? "&#10;"sv : std::string_view();
        default:
            return {};
    }
}

/// One bit per kind: set when the byte is not simply copied in text of that kind (bytes of 0x80
/// and above are set for every kind: they are checked as UTF-8).
constexpr std::uint8_t Bit(TextKind kind) {
    return static_cast<std::uint8_t>(1u << static_cast<unsigned>(kind));
}

std::array<std::uint8_t, 256> ClassTable() {
    std::array<std::uint8_t, 256> table{};
    for (unsigned c = 0; c < 256; ++c) {
        const auto byte = static_cast<unsigned char>(c);
        for (const TextKind kind : {TextKind::Content, TextKind::Attribute, TextKind::Verbatim}) {
            if (byte >= 0x80 || !Replacement(byte, kind).empty()) table[c] |= Bit(kind);
        }
    }
    return table;
}

const std::array<std::uint8_t, 256> kClass = ClassTable();

/// "&#N;" with N the decimal code point.
void AppendCharacterReference(std::string& out, char32_t c) {
    char digits[16];
    const std::to_chars_result end =
        std::to_chars(digits, digits + sizeof digits, static_cast<std::uint32_t>(c));
    out += "&#";
    out.append(digits, end.ptr);
    out += ';';
}

/// The code point of the well-formed sequence of `length` bytes at `s`.
char32_t DecodeSequence(const unsigned char* s, std::size_t length) {
    char32_t c = s[0] & (0x3Fu >> (length - 1));  // the lead byte's payload bits
    for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (s[k] & 0x3Fu);
    return c;
}

/// `ascii`: every character above U+007F, U+FFFD included, becomes a character reference, so
/// that the output is pure ASCII.
void Append(std::string& out, std::string_view text, TextKind kind, bool ascii = false) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    const std::uint8_t bit = Bit(kind);
    std::size_t run = 0;  // start of the bytes not yet appended that stay as they are
    std::size_t i = 0;
    while (i < size) {
        const unsigned char c = s[i];
        if ((kClass[c] & bit) == 0) {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            const std::size_t length = SequenceLength(s + i, size - i);
            if (length != 0 && !ascii) {
                i += length;
                continue;
            }
            out.append(text.data() + run, i - run);
            if (length != 0) {
                AppendCharacterReference(out, DecodeSequence(s + i, length));
                run = i += length;
                continue;
            }
            if (ascii) {
                AppendCharacterReference(out, kReplacementCodePoint);
            } else {
                out += kXmlReplacementCharacter;
            }
            run = ++i;
            continue;
        }
        // Only bytes below 0x80 that the table marks for this kind arrive here.
        out.append(text.data() + run, i - run);
        const std::string_view replacement = Replacement(c, kind);
        if (ascii && replacement == kXmlReplacementCharacter) {
            AppendCharacterReference(out, kReplacementCodePoint);
        } else {
            out += replacement;
        }
        run = ++i;
    }
    out.append(text.data() + run, size - run);
}

/// XML 1.0 (fifth edition) NameStartChar.
bool IsNameStart(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
    return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
           (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

/// XML 1.0 (fifth edition) NameChar.
bool IsNameCharacter(char32_t c) {
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

}  // namespace

bool IsXmlName(std::string_view name) {
    const auto* s = reinterpret_cast<const unsigned char*>(name.data());
    const std::size_t size = name.size();
    if (size == 0) return false;
    for (std::size_t i = 0; i < size;) {
        char32_t c = s[i];
        std::size_t length = 1;
        if (c >= 0x80) {
            length = SequenceLength(s + i, size - i);
            if (length == 0) return false;
            c &= 0x3Fu >> (length - 1);  // the lead byte's payload bits
            for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (s[i + k] & 0x3Fu);
        }
        if (!(i == 0 ? IsNameStart(c) : IsNameCharacter(c))) return false;
        i += length;
    }
    return true;
}

void AppendEscapedText(std::string& out, std::string_view text) { Append(out, text, TextKind::Content); }

void AppendEscapedAttribute(std::string& out, std::string_view text) {
    Append(out, text, TextKind::Attribute);
}

void AppendEscapedTextAscii(std::string& out, std::string_view text) {
    Append(out, text, TextKind::Content, true);
}

void AppendEscapedAttributeAscii(std::string& out, std::string_view text) {
    Append(out, text, TextKind::Attribute, true);
}

void AppendValidXmlCharacters(std::string& out, std::string_view text) {
    Append(out, text, TextKind::Verbatim);
}

}  // namespace platform
}  // namespace lumivane
