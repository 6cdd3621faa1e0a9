#include "omra/src/omrahelper/text_helper.h"

#include <array>

#include "foundation/gvl/src/generic/string_helper.h"

namespace QORV {
namespace OMRA {

namespace {

std::array<bool, 256> MarkSet(const std::string& set) {
    std::array<bool, 256> marked{};
    for (char c : set) marked[static_cast<unsigned char>(c)] = true;
    return marked;
}

}  // namespace

void TrimWhitespace(std::string& text) {
    if (text.empty()) return;
    if (text.front() == '\n') text.erase(0, 1);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    const std::string::size_type first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    const std::string::size_type last = text.find_last_not_of(" \t");
    text = text.substr(first, last - first + 1);
}

std::string TrimLeftOf(const std::string& text, const std::string& set) {
    if (text.empty()) return std::string();
    const std::array<bool, 256> marked = MarkSet(set);
    std::string::size_type i = 0;
    while (i < text.size() && marked[static_cast<unsigned char>(text[i])]) ++i;
    return text.substr(i);
}

std::string TrimRightOf(const std::string& text, const std::string& set) {
    if (text.empty()) return std::string();
    const std::array<bool, 256> marked = MarkSet(set);
    std::string::size_type end = text.size();
    while (end > 0 && marked[static_cast<unsigned char>(text[end - 1])]) --end;
    return text.substr(0, end);
}

void ToUpper(std::string& text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
}

void ToLower(std::string& text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
}

void StripEnclosing(std::string& text, char leading, char trailing) {
    if (text.size() < 2) return;
    if (text.back() == trailing) text.pop_back();
    if (!text.empty() && text.front() == leading) text.erase(0, 1);
}

int32_t FindText(const std::string& text, const std::string& pattern) {
    if (text.empty() || pattern.empty() || text.size() < pattern.size()) return -1;
    const std::string::size_type at = text.find(pattern);
    return at == std::string::npos ? -1 : static_cast<int32_t>(at);
}

void SplitText(std::vector<std::string>& pieces, char separator, const std::string& text) {
    pieces.clear();
    pieces.reserve(20);
    std::string::size_type start = 0;
    while (start <= text.size()) {
        std::string::size_type end = text.find(separator, start);
        if (end == std::string::npos) end = text.size();
        if (end > start) pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

void RemoveTextNoCase(std::string& text, const std::string& pattern) {
    text = QORV::GVL::GENERIC::CStringHelper::ReplaceNoCase(text, pattern, std::string());
}

bool IsValidUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        uint32_t value = 0;
        uint32_t minimum = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, value = lead & 0x1Fu, minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, value = lead & 0x0Fu, minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, value = lead & 0x07u, minimum = 0x10000;
        } else {
            return false;
        }
        if (text.size() - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0u) != 0x80u) return false;
            value = (value << 6) | (next & 0x3Fu);
        }
        if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

std::string DecodeMakerText(const std::string& text) {
    if (IsValidUtf8(text)) return text;
    // Windows-1252 0x80..0x9F; the rest of the upper half is Latin-1, the code point itself.
    static const uint16_t kHighControls[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::string utf8;
    utf8.reserve(text.size() + text.size() / 2);
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        const uint32_t value = (byte >= 0x80 && byte <= 0x9F) ? kHighControls[byte - 0x80] : byte;
        if (value < 0x80) {
            utf8 += static_cast<char>(value);
        } else if (value < 0x800) {
            utf8 += static_cast<char>(0xC0 | (value >> 6));
            utf8 += static_cast<char>(0x80 | (value & 0x3F));
        } else {
            utf8 += static_cast<char>(0xE0 | (value >> 12));
            utf8 += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (value & 0x3F));
        }
    }
    return utf8;
}

}  // namespace OMRA
}  // namespace QORV
