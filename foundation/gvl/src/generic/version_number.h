#pragma once
// CVersionNumber: the record version that follows a magic, two unsigned 16-bit parts stored
// major first. A default-constructed version is uninitialised until a value is given or read;
// using it then raises the GVL code of the operation (27 to 31).

#include <cstdint>

#include "foundation/gvl/src/generic/binary_stream.h"

namespace QORV {
namespace GVL {
namespace GENERIC {

class CVersionNumber {
public:
    CVersionNumber() noexcept = default;
    CVersionNumber(uint16_t major, uint16_t minor) noexcept
        : m_major(major), m_minor(minor), m_initialised(true) {}

    uint16_t GetMajorNumber() const;  // code 28 when uninitialised
    uint16_t GetMinorNumber() const;  // code 29 when uninitialised
    /// (major << 16) | minor; code 27 when uninitialised.
    uint32_t AsLong() const;
    bool IsInitialised() const noexcept { return m_initialised; }

    /// Equal 32-bit forms; code 30 when either side is uninitialised.
    bool operator==(const CVersionNumber& other) const;
    bool operator!=(const CVersionNumber& other) const { return !(*this == other); }
    /// The 32-bit forms compared unsigned; code 27 when either side is uninitialised.
    bool operator>(const CVersionNumber& other) const;

    friend OBinaryBase& operator<<(OBinaryBase& out, const CVersionNumber& version);
    friend IBinaryBase& operator>>(IBinaryBase& in, CVersionNumber& version);
    friend IBinaryBase& operator>>(IBinaryBase& in, const CVersionNumber& expected);

private:
    uint16_t m_major = 0;
    uint16_t m_minor = 0;
    bool m_initialised = false;
};

/// Writes major then minor; code 31 when uninitialised.
OBinaryBase& operator<<(OBinaryBase& out, const CVersionNumber& version);
/// Reads major then minor. An uninitialised version adopts them; an initialised one must equal
/// them (code 32 "Found V%d.%d but expecting V%d.%d", the version left unchanged).
IBinaryBase& operator>>(IBinaryBase& in, CVersionNumber& version);
/// Reads major then minor and checks them against `expected` (code 32 on a difference); an
/// uninitialised expectation raises code 31 before anything is read.
IBinaryBase& operator>>(IBinaryBase& in, const CVersionNumber& expected);

}  // namespace GENERIC
}  // namespace GVL
}  // namespace QORV
