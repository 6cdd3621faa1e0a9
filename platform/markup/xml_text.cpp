#include "platform/markup/xml_text.h"

#include <cstddef>

namespace lumivane {
namespace platform {

namespace {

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

/// The replacement of an ASCII byte that `kind` does not write as it is, or null.
const char* Replacement(unsigned char c, TextKind kind) {
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return kXmlReplacementCharacter.data();
    if (kind == TextKind::Verbatim) return nullptr;
    const bool attribute = kind == TextKind::Attribute;
    switch (c) {
        case '<':
            return "&lt;";
        case '&':
            return "&amp;";
        case '>':
            return "&gt;";
        case '\'':
            return attribute ? "&apos;" : nullptr;
        case '"':
            return attribute ? "&quot;" : nullptr;
        case '\r':
            return "&#13;";
        case '\t':
            return attribute ? "&#9;" : nullptr;
        case '\n':
            return attribute ? "&#10;" : nullptr;
        default:
            return nullptr;
    }
}

void Append(std::string& out, std::string_view text, TextKind kind) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t run = 0;  // start of the bytes not yet appended that stay as they are
    std::size_t i = 0;
    while (i < size) {
        const unsigned char c = s[i];
        if (c >= 0x80) {
            const std::size_t length = SequenceLength(s + i, size - i);
            if (length != 0) {
                i += length;
                continue;
            }
            out.append(text.data() + run, i - run);
            out += kXmlReplacementCharacter;
            run = ++i;
            continue;
        }
        const char* replacement = Replacement(c, kind);
        if (replacement == nullptr) {
            ++i;
            continue;
        }
        out.append(text.data() + run, i - run);
        out += replacement;
        run = ++i;
    }
    out.append(text.data() + run, size - run);
}

}  // namespace

void AppendEscapedText(std::string& out, std::string_view text) { Append(out, text, TextKind::Content); }

void AppendEscapedAttribute(std::string& out, std::string_view text) { Append(out, text, TextKind::Attribute); }

void AppendValidXmlCharacters(std::string& out, std::string_view text) { Append(out, text, TextKind::Verbatim); }

}  // namespace platform
}  // namespace lumivane
