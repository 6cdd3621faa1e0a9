#pragma once
// Hive texts shaped as large exports are, shared by the registry tests and benchmarks.

#include <cstddef>
#include <string>

namespace lumivane {
namespace test {

/// A hive holding key "A" with one binary value "Blob" of `bytes` bytes 0x5a, written over
/// continuation lines of 25 bytes each as an export writes a large binary value.
inline std::string LongHexValueHive(std::size_t bytes) {
    std::string text = "Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\A]\r\n\"Blob\"=hex:";
    text.reserve(text.size() + bytes * 3 + bytes / 25 * 6 + 2);
    for (std::size_t i = 0; i < bytes; ++i) {
        text += "5a";
        if (i + 1 == bytes) break;
        text += ',';
        if ((i + 1) % 25 == 0) text += "\\\r\n  ";
    }
    text += "\r\n";
    return text;
}

}  // namespace test
}  // namespace lumivane
