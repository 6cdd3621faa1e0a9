#include "foundation/gvl/src/generic/wildcard_match.h"

#include <cstddef>
#include <string_view>

namespace QORV {
namespace GVL {
namespace GENERIC {

namespace {

/// Tests `c` against the set that opens at pattern[open] ('['); `end` receives the position
/// after the set.
bool SetMatches(std::string_view pattern, std::size_t open, unsigned char c, std::size_t& end) {
    std::size_t i = open + 1;
    bool negated = false;
    if (i < pattern.size() && pattern[i] == '!') {
        negated = true;
        ++i;
    }
    bool member = false;
    bool first = true;
    end = pattern.size();  // an unclosed set runs to the end of the pattern
    while (i < pattern.size()) {
        const unsigned char x = static_cast<unsigned char>(pattern[i]);
        if (x == ']' && !first) {
            end = i + 1;
            break;
        }
        first = false;
        if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']' &&
            x < static_cast<unsigned char>(pattern[i + 2])) {
            const unsigned char y = static_cast<unsigned char>(pattern[i + 2]);
            if (c >= x && c <= y) member = true;
            i += 3;
        } else {
            if (c == x) member = true;
            ++i;
        }
    }
    return member != negated;
}

}  // namespace

bool MatchWildcard(const char* patternText, const char* textText) {
    const std::string_view pattern = patternText != nullptr ? patternText : "";
    const std::string_view text = textText != nullptr ? textText : "";

    // Every element other than '*' matches exactly one character, so remembering only the
    // latest '*' and letting it take one more character on a mismatch finds every match that
    // trying all runs would find, in time bounded by pattern length x text length.
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t starPattern = kNone;
    std::size_t starText = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starPattern = ++p;
            starText = t;
            continue;
        }
        if (p < pattern.size()) {
            const unsigned char c = static_cast<unsigned char>(text[t]);
            std::size_t next = p + 1;
            bool matched = false;
            if (pattern[p] == '?') {
                matched = true;
            } else if (pattern[p] == '[') {
                matched = SetMatches(pattern, p, c, next);
            } else {
                matched = static_cast<unsigned char>(pattern[p]) == c;
            }
            if (matched) {
                p = next;
                ++t;
                continue;
            }
        }
        if (starPattern == kNone) return false;
        p = starPattern;
        t = ++starText;
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace GENERIC
}  // namespace GVL
}  // namespace QORV
