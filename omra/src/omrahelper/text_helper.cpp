/*
 * Trims, folds, searches, splits and decodes text for the data-access code. The functions that
 * return nothing change the text they are given or refill the caller's vector, while the trims by
 * a character set and the decoder return a new text. No changeable state is shared between calls,
 * so they can be used in any order.
 */
#include "omra/src/omrahelper/text_helper.h"

#include <utf8.h>

#include <array>
#include <iterator>

#include "foundation/gvl/src/generic/string_helper.h"

namespace QORV {
namespace OMRA {

namespace {

// The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed; the trims
// look their bytes up with the same cast.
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
    // Line feeds are not in this set, so one that stands behind a leading blank survives the trim.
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

// Each end is tested on its own, so "<text" also loses its bracket, while a text of the single
// character "<" stays as it is.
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

// The text must not be an element of `pieces`, which is emptied before the text is read. Splitting
// "a,,b" at ',' gives "a" and "b".
void SplitText(std::vector<std::string>& pieces, char separator, const std::string& text) {
    pieces.clear();
    pieces.reserve(20);
    std::string::size_type start = 0;
    while (start <= text.size()) {
        std::string::size_type end = text.find(separator, start);
        if (end == std::string::npos) end = text.size();
        if (end > start) pieces.push_back(text.substr(start, end - start));
        // After the last piece `end` is text.size(), so `start` passes it by one and the loop
        // ends.
        start = end + 1;
    }
}

void RemoveTextNoCase(std::string& text, const std::string& pattern) {
    text = QORV::GVL::GENERIC::CStringHelper::ReplaceNoCase(text, pattern, std::string());
}

bool IsValidUtf8(const std::string& text) { return utf8::is_valid(text.begin(), text.end()); }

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
        // Byte 0x80 takes entry 0, U+20AC, and is appended as the three bytes E2 82 AC; 0xE9 lies
        // outside the table and becomes U+00E9, two bytes.
        const uint32_t value = (byte >= 0x80 && byte <= 0x9F) ? kHighControls[byte - 0x80] : byte;
        utf8::append(value, std::back_inserter(utf8));
    }
    return utf8;
}

}  // namespace OMRA
}  // namespace QORV
