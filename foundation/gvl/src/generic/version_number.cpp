/*
 * Guards, compares and streams a two-part version number. The accessors, comparisons and the
 * writer throw while no value is set. One reader can adopt the stored version, the other only
 * checks it, and both report a mismatch through the same helper.
 */
#include "foundation/gvl/src/generic/version_number.h"

#include <cstdio>
#include <string>

#include "foundation/gvl/src/generic/gvl_exception.h"

namespace QORV {
namespace GVL {
namespace GENERIC {

namespace {

[[noreturn]] void ThrowWrongVersion(uint16_t foundMajor, uint16_t foundMinor, uint16_t major,
                                    uint16_t minor) {
    // The longest text, with four parts of 65535, takes 45 characters and the terminator, so it
    // fits.
    char detail[64];
    std::snprintf(detail, sizeof detail, "Found V%d.%d but expecting V%d.%d", foundMajor, foundMinor, major,
                  minor);
    throw CGvlSuppException(GvlError::WrongVersionNumber, GVL_SOURCE_LOCATION, detail);
}

}  // namespace

uint16_t CVersionNumber::GetMajorNumber() const {
    if (!m_initialised) throw CGvlSuppException(GvlError::VersionMajorUninitialised, GVL_SOURCE_LOCATION);
    return m_major;
}

uint16_t CVersionNumber::GetMinorNumber() const {
    if (!m_initialised) throw CGvlSuppException(GvlError::VersionMinorUninitialised, GVL_SOURCE_LOCATION);
    return m_minor;
}

uint32_t CVersionNumber::AsLong() const {
    if (!m_initialised) throw CGvlSuppException(GvlError::VersionAsLongUninitialised, GVL_SOURCE_LOCATION);
    // Widening before the shift keeps a major of 0x8000 or more out of the sign bit of an int.
    // Version 2.5 becomes 0x00020005.
    return (uint32_t{m_major} << 16) | m_minor;
}

bool CVersionNumber::operator==(const CVersionNumber& other) const {
    if (!m_initialised || !other.m_initialised)
        throw CGvlSuppException(GvlError::VersionCompareUninitialised, GVL_SOURCE_LOCATION);
    // The check above comes first, so an uninitialised version throws even when compared with
    // itself.
    return this == &other || AsLong() == other.AsLong();
}

bool CVersionNumber::operator>(const CVersionNumber& other) const {
    if (!m_initialised || !other.m_initialised)
        throw CGvlSuppException(GvlError::VersionAsLongUninitialised, GVL_SOURCE_LOCATION);
    // Major fills the high half and so decides first: 2.0 (131072) is greater than 1.65535
    // (131071).
    return AsLong() > other.AsLong();
}

OBinaryBase& operator<<(OBinaryBase& out, const CVersionNumber& version) {
    if (!version.m_initialised)
        throw CGvlSuppException(GvlError::VersionWriteUninitialised, GVL_SOURCE_LOCATION);
    return out << version.m_major << version.m_minor;
}

IBinaryBase& operator>>(IBinaryBase& in, CVersionNumber& version) {
    // The parts go into locals first, so an exception while reading leaves the version as it was.
    uint16_t major = 0;
    uint16_t minor = 0;
    in >> major >> minor;
    if (!version.m_initialised) {
        version = CVersionNumber(major, minor);
    } else if (major != version.m_major || minor != version.m_minor) {
        ThrowWrongVersion(major, minor, version.m_major, version.m_minor);
    }
    return in;
}

// A temporary binds to this overload, so an expected version can be written directly in a read
// chain.
IBinaryBase& operator>>(IBinaryBase& in, const CVersionNumber& expected) {
    if (!expected.m_initialised)
        throw CGvlSuppException(GvlError::VersionWriteUninitialised, GVL_SOURCE_LOCATION,
                                "Variable not initialized");
    uint16_t major = 0;
    uint16_t minor = 0;
    in >> major >> minor;
    // Both parts have been consumed by now, so after a mismatch the stream stands behind the
    // version.
    if (major != expected.m_major || minor != expected.m_minor) {
        ThrowWrongVersion(major, minor, expected.m_major, expected.m_minor);
    }
    return in;
}

}  // namespace GENERIC
}  // namespace GVL
}  // namespace QORV
