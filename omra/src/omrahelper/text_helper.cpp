#include "omra/src/omrahelper/text_helper.h"

#include <array>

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

}  // namespace OMRA
}  // namespace QORV
