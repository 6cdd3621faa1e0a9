#pragma once
// Conversions between wide and narrow text through a locale's codecvt<wchar_t, char> facet.

#include <locale>
#include <string>

namespace qorv {
namespace sys {

/// Wide to narrow with the current global locale. Throws std::range_error "bad conversion"
/// when the text cannot be represented.
std::string narrow(const wchar_t* first, const wchar_t* last);

/// Narrow to wide with the current global locale. Throws std::range_error "bad conversion" for
/// an invalid or incomplete multibyte sequence.
std::wstring widen(const char* first, const char* last);

std::string do_narrow(const wchar_t* first, const wchar_t* last, const std::locale& locale);
std::wstring do_widen(const char* first, const char* last, const std::locale& locale);

}  // namespace sys
}  // namespace qorv
