#pragma once
// CMagicNumber: the 32-bit tag that starts every serialized record, derived from the record's
// type name by ComputeHash (or, for the collection forms, a fixed value). Magics built with a
// name register (value, name) in one process-wide table, which only serves error messages:
// a mismatch names both the value found and the value expected.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "foundation/gvl/src/generic/binary_stream.h"

namespace QORV {
namespace GVL {
namespace GENERIC {

/// A table of magic values and their names, for failure messages only. Each stream library
/// keeps one process-wide table of its own (a name registered with one library is unknown to the
/// other); all operations hold the table's mutex.
class MagicNameTable {
public:
    /// Registers (or renames) `value`; a null name counts as empty.
    void Register(uint32_t value, const char* name);
    /// The registered name of `value`, or "<unknown number>".
    std::string NameOf(uint32_t value) const;

private:
    mutable std::mutex m_mutex;
    std::map<uint32_t, std::string> m_names;
};

class CMagicNumber {
public:
    /// Selects the constructor that hashes a name without registering it.
    struct UnregisteredTag {};
    static constexpr UnregisteredTag Unregistered{};

    /// Unset (value 0).
    CMagicNumber() noexcept = default;
    /// The value as given, registered under `name`.
    CMagicNumber(uint32_t value, const char* name);
    /// The hash of `name`, registered under it.
    explicit CMagicNumber(const char* name);
    /// The hash of `name`, not registered.
    CMagicNumber(const char* name, UnregisteredTag) noexcept : m_value(ComputeHash(name)) {}

    /// The name hash: a 16-bit rotate-and-xor over the bytes, placed below the 0xBFA prefix and
    /// xor-ed with the length. A null name hashes as the empty one.
    static constexpr uint32_t ComputeHash(const char* name) noexcept;

    uint32_t GetValue() const noexcept { return m_value; }
    bool IsSet() const noexcept { return m_value != 0; }

    bool operator==(const CMagicNumber& other) const noexcept { return m_value == other.m_value; }
    bool operator!=(const CMagicNumber& other) const noexcept { return m_value != other.m_value; }

    /// The registered name of this magic's value, or "<unknown number>".
    std::string GetName() const { return NameOf(m_value); }
    /// The registered name of `value`, or "<unknown number>".
    static std::string NameOf(uint32_t value);
    /// Registers (or renames) `value` in the name table; a null name counts as empty.
    static void RegisterName(uint32_t value, const char* name);

    /// Nothing when `found` is this value; otherwise GVL code 25 naming both values.
    void AssertMagicIs(uint32_t found) const;
    /// Reads a 32-bit value: an unset magic adopts it, a set one must equal it (code 25).
    void ReadFrom(IBinaryBase& in);

private:
    uint32_t m_value = 0;
};

constexpr uint32_t CMagicNumber::ComputeHash(const char* name) noexcept {
    uint32_t h = 0;  // a 16-bit accumulator
    uint32_t length = 0;
    if (name != nullptr) {
        for (; name[length] != '\0'; ++length) {
            h ^= static_cast<unsigned char>(name[length]);
            h = ((h << 1) | (h >> 15)) & 0xFFFFu;
        }
    }
    return ((h | 0xFBFA0000u) << 4) ^ length;
}

/// Reads a 32-bit value and checks it against the expected magic (code 25 on a mismatch).
IBinaryBase& operator>>(IBinaryBase& in, const CMagicNumber& expected);
/// Writes the 32-bit value.
OBinaryBase& operator<<(OBinaryBase& out, const CMagicNumber& magic);

/// The fixed magics of the collection forms (registered under their names at load).
const CMagicNumber& CArrayMagic();        // "CArray" 0xBFA00001
const CMagicNumber& CStringArrayMagic();  // "CStringArray" 0xBFA00003
const CMagicNumber& CMapMagic();          // "CMap" 0xBFA00004
/// The hashed magic of the "CString-ASCII" string form (registered).
const CMagicNumber& CStringAsciiMagic();
/// The hashed magic of the "std_string_ascii" string form (not registered).
const CMagicNumber& StdStringAsciiMagic();

}  // namespace GENERIC
}  // namespace GVL
}  // namespace QORV
