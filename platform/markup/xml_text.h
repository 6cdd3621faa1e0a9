#pragma once
// Writing text into XML: the escaping rules of the system's XML output, shared by the markup
// document class and the writers of the open formats.
//
// Each function appends to a caller's string, so a writer can reuse one buffer for a whole
// document; nothing else is allocated. Whatever the input holds, the output is well-formed:
// what XML 1.0 cannot carry at all (control characters other than tab, line feed and CR, NUL,
// bytes that do not form UTF-8, surrogates, overlong forms, U+FFFE and U+FFFF) is written as
// U+FFFD, once for each byte that is not part of a well-formed character.
//
//                      <     &      >     '       "       tab    LF      CR
//   element text       &lt;  &amp;  &gt;  '       "       tab    LF      &#13;
//   attribute value    &lt;  &amp;  &gt;  &apos;  &quot;  &#9;   &#10;   &#13;
//   verbatim           <     &      >     '       "       tab    LF      CR
//
// A reader turns a literal CR into a line feed, and in an attribute value tab, line feed and
// CR into blanks: character references keep them. Verbatim text is for what is not escaped in
// XML (names, comments, CDATA sections, processing instructions); the caller keeps the markup
// of those well-formed.

#include <string>
#include <string_view>

namespace lumivane {
namespace platform {

/// U+FFFD in UTF-8, written for each byte XML cannot carry.
inline constexpr std::string_view kXmlReplacementCharacter = "\xEF\xBF\xBD";

/// Appends `text` escaped as element content (table above).
void AppendEscapedText(std::string& out, std::string_view text);

/// Appends `text` escaped as an attribute value to be put between double or single quotes.
void AppendEscapedAttribute(std::string& out, std::string_view text);

/// As AppendEscapedText and AppendEscapedAttribute, in one pass to pure ASCII: every character
/// above U+007F, and U+FFFD for what XML cannot carry, as a decimal character reference
/// (&#252;, &#65533;). The text reads the same under any ASCII-compatible declaration.
void AppendEscapedTextAscii(std::string& out, std::string_view text);
void AppendEscapedAttributeAscii(std::string& out, std::string_view text);

/// Appends `text` as it is, except that what XML cannot carry becomes U+FFFD.
void AppendValidXmlCharacters(std::string& out, std::string_view text);

/// True when `name` is well-formed UTF-8 and an XML 1.0 name: a name start character (a
/// letter, '_', ':' or one of the ranges XML lists) followed by name characters (those, digits,
/// '-', '.', U+00B7 and the combining ranges). Only such a name can stand as an element or
/// attribute name in text that XML readers accept.
bool IsXmlName(std::string_view name);

}  // namespace platform
}  // namespace lumivane
