#pragma once
// Whole-text wildcard matching of the GVL base library.

namespace QORV {
namespace GVL {
namespace GENERIC {

/// True when the whole text matches the whole pattern. Byte-wise and case-sensitive:
/// '*' matches any run of characters (also an empty one), '?' exactly one character, and
/// '[' opens a set matching one character ('!' right after '[' negates it; a ']' directly after
/// '[' or '[!' is a member; "x-y" with x < y and y not ']' is an inclusive range; a set without
/// its closing ']' runs to the end of the pattern). There is no escape character. A null
/// pointer counts as an empty text.
bool MatchWildcard(const char* pattern, const char* text);

}  // namespace GENERIC
}  // namespace GVL
}  // namespace QORV
