#pragma once
// Case-insensitive text helpers of the GVL base library. Both sides are lower-cased before they
// are compared; only the ASCII letters are folded, byte by byte, independent of the locale.

#include <string>

namespace QORV {
namespace GVL {
namespace GENERIC {

class CStringHelper {
public:
    CStringHelper() = delete;

    static bool EqualsNoCase(const std::string& a, const std::string& b);
    /// Index of the first occurrence of `pattern` in `text`, -1 when there is none. An empty
    /// pattern is found at 0.
    static int FindNoCase(const std::string& text, const std::string& pattern);
    /// The text without `suffix` when it ends with it, else the text unchanged.
    static std::string TrimRightNoCase(const std::string& text, const std::string& suffix);
    /// Every non-overlapping occurrence of `pattern`, found from left to right, replaced by
    /// `replacement`. An empty pattern changes nothing.
    static std::string ReplaceNoCase(const std::string& text, const std::string& pattern,
                                     const std::string& replacement);

    /// A lower-cased copy (ASCII letters only).
    static std::string ToLowerAscii(std::string text);
};

}  // namespace GENERIC
}  // namespace GVL
}  // namespace QORV
