#pragma once
// Text helpers of the data-access library. Case conversion folds the ASCII letters byte by byte,
// independent of the locale.

#include <cstdint>
#include <string>
#include <vector>

namespace QORV {
namespace OMRA {

/// Removes one leading line feed, then one trailing line feed, then every leading and trailing
/// blank and tab (a text of blanks and tabs only becomes empty).
void TrimWhitespace(std::string& text);

/// The text without the characters of `set` at its start. The set's characters are byte values
/// compared exactly; an empty set returns the text unchanged.
std::string TrimLeftOf(const std::string& text, const std::string& set);

/// The text without the characters of `set` at its end.
std::string TrimRightOf(const std::string& text, const std::string& set);

/// Upper-cases the text in place.
void ToUpper(std::string& text);

/// Lower-cases the text in place.
void ToLower(std::string& text);

/// For texts of two characters or more: removes the last character when it is `trailing`,
/// then the first when it is `leading` ("<text>" with '<' and '>' gives "text").
void StripEnclosing(std::string& text, char leading, char trailing);

/// Position of the first occurrence of `pattern` in `text`; -1 when there is none, when either
/// is empty, or when the text is shorter than the pattern.
int32_t FindText(const std::string& text, const std::string& pattern);

/// The pieces of `text` between occurrences of `separator`, in order, empty pieces dropped.
/// `pieces` is emptied first.
void SplitText(std::vector<std::string>& pieces, char separator, const std::string& text);

/// Removes every occurrence of `pattern` found without regard to case, from left to right.
void RemoveTextNoCase(std::string& text, const std::string& pattern);

/// A text of the maker's formats as UTF-8. Such texts are single-byte text of the acquisition
/// computer's code page unless they are valid UTF-8 already: valid UTF-8 stays as it is, any
/// other text is read as Windows-1252 (its five unassigned bytes become the C1 controls of the
/// same number).
std::string DecodeMakerText(const std::string& text);

/// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or values above U+10FFFF).
bool IsValidUtf8(const std::string& text);

}  // namespace OMRA
}  // namespace QORV
