/*
 * Compares, searches and edits text without regard to ASCII case by working on folded copies and
 * cutting results from the caller's original. Folding keeps the length, so a position found in a
 * copy is valid in the original.
 */
#include "foundation/gvl/src/generic/string_helper.h"

namespace QORV {
namespace GVL {
namespace GENERIC {

std::string CStringHelper::ToLowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool CStringHelper::EqualsNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && ToLowerAscii(a) == ToLowerAscii(b);
}

int CStringHelper::FindNoCase(const std::string& text, const std::string& pattern) {
    const std::string::size_type at = ToLowerAscii(text).find(ToLowerAscii(pattern));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

std::string CStringHelper::TrimRightNoCase(const std::string& text, const std::string& suffix) {
    if (suffix.size() > text.size()) return text;
    // The size check above keeps this subtraction from wrapping. For "log.TXT" and ".txt" it gives
    // 7 - 4 = 3, leaving "log".
    const std::string::size_type start = text.size() - suffix.size();
    if (ToLowerAscii(text.substr(start)) != ToLowerAscii(suffix)) return text;
    return text.substr(0, start);
}

std::string CStringHelper::ReplaceNoCase(const std::string& text, const std::string& pattern,
                                         const std::string& replacement) {
    // An empty pattern would be found at every position without moving the search on, so the loop
    // would never end.
    if (pattern.empty()) return text;
    const std::string lowerText = ToLowerAscii(text);
    const std::string lowerPattern = ToLowerAscii(pattern);
    std::string result;
    result.reserve(text.size());
    std::string::size_type from = 0;
    for (;;) {
        const std::string::size_type at = lowerText.find(lowerPattern, from);
        if (at == std::string::npos) break;
        result.append(text, from, at - from).append(replacement);
        // Resumes behind the match in the original, so inserted text is not searched again: "aaa"
        // with "aa" replaced by "b" gives "ba".
        from = at + pattern.size();
    }
    result.append(text, from, std::string::npos);
    return result;
}

}  // namespace GENERIC
}  // namespace GVL
}  // namespace QORV
