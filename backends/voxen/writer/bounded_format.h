#pragma once
// A printf-style formatter that never writes past its buffer, for the value texts of the Voxen
// parameter files.
//
// The result is the number of characters written (at most size - 1, then a NUL), -1 when the
// output did not fit (the buffer then holds its first size - 1 characters), and -2 when size is
// below 1 or a conversion is malformed (the buffer, when there is one, holds the empty text).
//
// Accepted conversions: flags "-", "+", blank, "#" and "0"; width and precision as digits or "*";
// length "l" or "h"; c, d, e, f, g, o, s, u, x in either case (E, F, G and X write upper-case
// letters); "%%". Numbers are written in the C locale through number_text.h, whatever the
// process locale is. A real's precision above kMaxRealPrecision is taken as that bound (every
// digit of a double is exact before it), so no caller's number sizes an allocation.

#include <cstdarg>

namespace QORV {
namespace OMRA {
namespace VOXEN {

constexpr int kBoundedFormatCut = -1;
constexpr int kBoundedFormatMalformed = -2;
constexpr int kMaxRealPrecision = 1100;

int BoundedFormat(char* buffer, int size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int BoundedFormatV(char* buffer, int size, const char* format, va_list args);

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
