#pragma once
// The number texts of the Voxen parameter set: how a text given for an integer, float or double
// parameter becomes a number.
//
//   - Only the first kMaxNumberTextChars characters count.
//   - A trailing unit letter scales the number and is removed first: G 1e9, K or k 1e3, M 1e6,
//     m 1e-3, u 1e-6, n 1e-9, p 1e-12.
//   - Leading white space is skipped, then an optional "-".
//   - "0x" or "0X" and up to 8 hexadecimal digits are a signed 32-bit value ("0xFFFFFFFF" is -1);
//     a ninth digit makes the value -1.
//   - "0" and octal digits are a signed 32-bit value: up to 11 digits when the first is below 4,
//     up to 10 otherwise; more make the value -1.
//   - "0." starts a decimal number; "0" followed by anything else is 0.
//   - Otherwise decimal digits with an optional fraction and exponent; an exponent letter
//     without digits is ignored ("1e" is 1). No number at the start: 0.

namespace QORV {
namespace OMRA {
namespace VOXEN {

constexpr int kMaxNumberTextChars = 159;

/// The number of `text` (0 for a null text).
double ParseKeltraNumber(const char* text);

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
