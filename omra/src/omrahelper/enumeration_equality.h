#pragma once
// Enumerations of parameter definitions (ordered lists of value and label) and their equality.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace QORV {
namespace OMRA {

using IntEnumeration = std::vector<std::pair<int32_t, std::string>>;
using DoubleEnumeration = std::vector<std::pair<double, std::string>>;
using TextEnumeration = std::vector<std::pair<std::string, std::string>>;

/// Equal when both lists have the same length and, position by position, equal values (numbers
/// with ==, texts byte by byte) and equal labels.
bool EqualIntEnumerations(const IntEnumeration& a, const IntEnumeration& b);
bool EqualDoubleEnumerations(const DoubleEnumeration& a, const DoubleEnumeration& b);
bool EqualTextEnumerations(const TextEnumeration& a, const TextEnumeration& b);

}  // namespace OMRA
}  // namespace QORV
