#include "omra/src/omrahelper/enumeration_equality.h"

namespace QORV {
namespace OMRA {

namespace {

template <class Enumeration>
bool EqualEnumerations(const Enumeration& a, const Enumeration& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Values with == (a NaN value is never equal), labels byte by byte.
        if (!(a[i].first == b[i].first) || a[i].second != b[i].second) return false;
    }
    return true;
}

}  // namespace

bool EqualIntEnumerations(const IntEnumeration& a, const IntEnumeration& b) {
    return EqualEnumerations(a, b);
}

bool EqualDoubleEnumerations(const DoubleEnumeration& a, const DoubleEnumeration& b) {
    return EqualEnumerations(a, b);
}

bool EqualTextEnumerations(const TextEnumeration& a, const TextEnumeration& b) {
    return EqualEnumerations(a, b);
}

}  // namespace OMRA
}  // namespace QORV
