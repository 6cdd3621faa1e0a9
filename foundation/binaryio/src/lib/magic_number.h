#pragma once
// MagicNumber: the 32-bit tag that starts a record, derived from the record's type name with
// the GVL library's name hash (CMagicNumber::ComputeHash, so a name gives the same value in both).
// Magics built with a name register (value, name) in this library's own process-wide
// MagicNameTable (the GVL table class, a separate instance), which only serves failure messages.

#include <cstdint>
#include <string>

#include "foundation/binaryio/src/lib/binary_stream.h"
#include "foundation/gvl/src/generic/magic_number.h"

namespace qorv {
namespace binaryio {

class MagicNumber {
public:
    /// Selects the constructor that hashes a name without registering it.
    struct unregistered_t {};
    static constexpr unregistered_t unregistered{};

    /// Unset (value 0).
    MagicNumber() noexcept = default;
    /// The value as given, registered under `name`.
    MagicNumber(uint32_t value, const char* name);
    /// The hash of `name`, registered under it.
    explicit MagicNumber(const char* name);
    /// The hash of `name`, not registered.
    MagicNumber(const char* name, unregistered_t) noexcept : m_value(computeHash(name)) {}

    /// The name hash shared with the GVL library. A null name hashes as the empty one.
    static constexpr uint32_t computeHash(const char* name) noexcept {
        return QORV::GVL::GENERIC::CMagicNumber::ComputeHash(name);
    }

    uint32_t value() const noexcept { return m_value; }
    bool isSet() const noexcept { return m_value != 0; }

    bool operator==(const MagicNumber& other) const noexcept { return m_value == other.m_value; }
    bool operator!=(const MagicNumber& other) const noexcept { return m_value != other.m_value; }

    /// The registered name of `value` in this library's table, or "<unknown number>".
    static std::string nameOf(uint32_t value);
    /// Registers (or renames) `value`; a null name counts as empty.
    static void registerName(uint32_t value, const char* name);

    /// Nothing when `found` is this value; otherwise BinaryFailure code 3 "Found <found>x
    /// (<name>) but expected <value>x (<name>)", values in lower-case hexadecimal.
    void assertMagicIs(unsigned int found) const;
    /// Reads a 32-bit value: an unset magic adopts it, a set one must equal it (code 3).
    void readFrom(IBinaryBase& in);

private:
    uint32_t m_value = 0;
};

/// Reads a 32-bit value and checks it against the expected magic (code 3 on a mismatch).
IBinaryBase& operator>>(IBinaryBase& in, const MagicNumber& expected);

/// The fixed magic of the array form, "CArray" 0xBFA00001 (registered at load).
const MagicNumber& arrayMagic();
/// The hashed magic of the "CString-ASCII" string form (registered).
const MagicNumber& cStringAsciiMagic();
/// The hashed magic of the "std_string_ascii" string form (not registered).
const MagicNumber& stdStringAsciiMagic();

}  // namespace binaryio
}  // namespace qorv
