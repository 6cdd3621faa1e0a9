#pragma once
// Reading text as a Windows text-mode stream delivers it.
//
// The instrument software writes its text files with CR LF line ends and some of them end in a
// Ctrl-Z, and its readers opened them in text mode, where CR LF arrives as LF and a Ctrl-Z ends
// the readable content. Parsers of such files work on the translated text, so that counts and
// positions agree with what those readers saw, whatever line end a file uses.

#include <cstddef>
#include <string>
#include <string_view>

namespace lumivane {
namespace platform {

/// The Ctrl-Z (SUB) character that ends the content of a text-mode file.
inline constexpr char kTextEndMarker = '\x1A';

/// `raw` as a text-mode read delivers it: the content ends before the first Ctrl-Z, and every
/// CR directly followed by LF is dropped. A CR not followed by LF (also one just before the
/// Ctrl-Z or at the end) stays.
std::string TranslateTextMode(std::string_view raw);

/// TranslateTextMode on the `size` bytes at `data`, written over them (the text never grows);
/// the length of the text. Bytes from that length on are left unspecified.
std::size_t TranslateTextModeInPlace(char* data, std::size_t size) noexcept;

}  // namespace platform
}  // namespace lumivane
