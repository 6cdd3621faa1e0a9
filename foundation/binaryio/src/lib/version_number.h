#pragma once
// VersionNumber: the record version that follows a magic, two unsigned 16-bit parts stored
// major first. A default-constructed version is empty (not valid) until a value is given or
// read. Reading into a VersionNumber never compares; reading into expected(version) checks the
// stored version against the one accepted.

#include <cstdint>
#include <string>

#include "foundation/binaryio/src/lib/binary_stream.h"

namespace qorv {
namespace binaryio {

class VersionNumber {
public:
    /// Empty.
    VersionNumber() noexcept = default;
    VersionNumber(uint16_t majorPart, uint16_t minorPart) noexcept
        : m_major(majorPart), m_minor(minorPart), m_valid(true) {}

    /// The parts (0 for an empty version).
    uint16_t getMajor() const noexcept { return m_major; }
    uint16_t getMinor() const noexcept { return m_minor; }
    /// False for an empty version.
    bool isValid() const noexcept { return m_valid; }

    /// True when both are empty, or both are valid with equal parts.
    bool operator==(const VersionNumber& other) const noexcept;
    bool operator!=(const VersionNumber& other) const noexcept { return !(*this == other); }
    /// An empty version is less than every valid one; valid versions compare by major, then
    /// minor.
    bool operator<(const VersionNumber& other) const noexcept;

    /// "major.minor" in decimal; the empty string for an empty version.
    std::string toString() const;

    /// Reads major then minor and makes the version valid.
    friend IBinaryBase& operator>>(IBinaryBase& in, VersionNumber& version);

private:
    uint16_t m_major = 0;
    uint16_t m_minor = 0;
    bool m_valid = false;
};

/// A constant value that selects the checking form of operator>>.
template <class T>
class expected_type {
public:
    explicit expected_type(const T& value) : m_value(value) {}
    const T& get() const noexcept { return m_value; }

private:
    const T m_value;
};

/// expected_type<T> of `value`: `in >> expected(kVersion)`.
template <class T>
expected_type<T> expected(const T& value) {
    return expected_type<T>(value);
}

/// Checks the stored version against the expected one. An empty expectation throws
/// BinaryFailure code 4 "Invalid empty version" before reading; a stored version that differs
/// throws code 5 "Found V<major>.<minor> but expecting V<major>.<minor>".
IBinaryBase& operator>>(IBinaryBase& in, const expected_type<VersionNumber>& expectedVersion);

}  // namespace binaryio
}  // namespace qorv
