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

}  // namespace OMRA
}  // namespace QORV
