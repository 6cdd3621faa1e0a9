#pragma once
// Text helpers of the data-access library. Case conversion folds the ASCII letters byte by byte,
// independent of the locale.

#include <string>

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

}  // namespace OMRA
}  // namespace QORV
