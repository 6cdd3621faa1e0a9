/*
 * Reads record versions from a stream, compares them and prints them. Both stream operators take
 * the four stored bytes through readParts; one keeps whatever it finds, the other accepts a single
 * exact version. Emptiness is a separate flag, so version 0.0 is valid and differs from an empty
 * one.
 */
#include "foundation/binaryio/src/lib/version_number.h"

#include <boost/format.hpp>
#include <boost/throw_exception.hpp>

#include "foundation/binaryio/src/lib/stream_error.h"

namespace qorv {
namespace binaryio {

namespace {

/// Reads major and minor with one read, so that a failure consumes nothing.
void readParts(IBinaryBase& in, uint16_t& majorPart, uint16_t& minorPart) {
    uint8_t bytes[4];
    in.doRead(bytes, sizeof bytes);
    // The low byte comes first, whatever the host's byte order: bytes 02 01 03 00 give major 258
    // and minor 3.
    majorPart = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
    minorPart = static_cast<uint16_t>(bytes[2] | (bytes[3] << 8));
}

}  // namespace

bool VersionNumber::operator==(const VersionNumber& other) const noexcept {
    if (!m_valid || !other.m_valid) return m_valid == other.m_valid;
    return m_major == other.m_major && m_minor == other.m_minor;
}

bool VersionNumber::operator<(const VersionNumber& other) const noexcept {
    // Testing the right side first makes two empty versions compare as not less, which a strict
    // ordering needs.
    if (!other.m_valid) return false;
    if (!m_valid) return true;
    return m_major != other.m_major ? m_major < other.m_major : m_minor < other.m_minor;
}

std::string VersionNumber::toString() const {
    if (!m_valid) return std::string();
    return boost::str(boost::format("%|1$d|.%|2$d|") % m_major % m_minor);
}

IBinaryBase& operator>>(IBinaryBase& in, VersionNumber& version) {
    uint16_t majorPart = 0;
    uint16_t minorPart = 0;
    readParts(in, majorPart, minorPart);
    // Assigned only after the read succeeded, so a throwing read leaves the old version in place.
    version = VersionNumber(majorPart, minorPart);
    return in;
}

IBinaryBase& operator>>(IBinaryBase& in, const expected_type<VersionNumber>& expectedVersion) {
    const VersionNumber& wanted = expectedVersion.get();
    if (!wanted.isValid()) {
        BOOST_THROW_EXCEPTION(BinaryFailure("Invalid empty version", stream_error::empty_version));
    }
    uint16_t majorPart = 0;
    uint16_t minorPart = 0;
    readParts(in, majorPart, minorPart);
    // Both parts must match exactly: a stored 1.3 is refused when 1.2 is wanted, with its four
    // bytes already consumed.
    if (majorPart != wanted.getMajor() || minorPart != wanted.getMinor()) {
        BOOST_THROW_EXCEPTION(
            BinaryFailure(boost::str(boost::format("Found V%|1$d|.%|2$d| but expecting V%|3$d|.%|4$d|") %
                                     majorPart % minorPart % wanted.getMajor() % wanted.getMinor()),
                          stream_error::unexpected_version));
    }
    return in;
}

}  // namespace binaryio
}  // namespace qorv
