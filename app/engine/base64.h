#pragma once
// Base64 of the peak arrays: the standard alphabet, "=" padding and no line breaks, the same
// bytes as Crypto++'s Base64Encoder with line breaks off. The encoder looks up twelve bits at
// a time, so each three input bytes cost two table reads and two two-byte stores.

#include <cstddef>
#include <string>

namespace QORV {
namespace LMV {

/// Appends the base64 text of `size` bytes at `data` to `out`.
void AppendBase64(std::string& out, const unsigned char* data, std::size_t size);

/// The base64 text of the bytes.
std::string EncodeBase64(const unsigned char* data, std::size_t size);

}  // namespace LMV
}  // namespace QORV
