/*
 * Checks 32-bit tags read from a stream and turns a mismatch into a failure that names both
 * values. Constructors that register a name fill one table shared by the whole process, and the
 * failure text looks names up in it; the comparison itself uses numbers alone.
 */
#include "foundation/binaryio/src/lib/magic_number.h"

#include <boost/format.hpp>
#include <boost/throw_exception.hpp>

#include "foundation/binaryio/src/lib/stream_error.h"

namespace qorv {
namespace binaryio {

namespace {

// A function-local static is built before its first use, so magics constructed during load in
// other source files can register without depending on initialisation order.
QORV::GVL::GENERIC::MagicNameTable& names() {
    static QORV::GVL::GENERIC::MagicNameTable table;  // binaryio's own, built once on first use
    return table;
}

}  // namespace

MagicNumber::MagicNumber(uint32_t value, const char* name) : m_value(value) { registerName(value, name); }

MagicNumber::MagicNumber(const char* name) : m_value(computeHash(name)) { registerName(m_value, name); }

void MagicNumber::registerName(uint32_t value, const char* name) { names().Register(value, name); }

std::string MagicNumber::nameOf(uint32_t value) { return names().NameOf(value); }

void MagicNumber::assertMagicIs(unsigned int found) const {
    if (found == m_value) return;
    // The trailing x is literal text after the hexadecimal digits: 0xBFA00001 prints as bfa00001x.
    BOOST_THROW_EXCEPTION(
        BinaryFailure(boost::str(boost::format("Found %|1$x|x (%2%) but expected %|3$x|x (%4%)") % found %
                                 nameOf(found) % m_value % nameOf(m_value)),
                      stream_error::unexpected_magic));
}

void MagicNumber::readFrom(IBinaryBase& in) {
    uint32_t found = 0;
    in >> found;
    // A stored 0 is adopted like any other value and leaves the magic unset, so the next read
    // adopts again instead of comparing.
    if (m_value == 0) {
        m_value = found;
    } else {
        assertMagicIs(found);
    }
}

IBinaryBase& operator>>(IBinaryBase& in, const MagicNumber& expected) {
    uint32_t found = 0;
    in >> found;
    expected.assertMagicIs(found);
    return in;
}

const MagicNumber& arrayMagic() {
    static const MagicNumber magic(0xBFA00001u, "CArray");
    return magic;
}

const MagicNumber& cStringAsciiMagic() {
    static const MagicNumber magic("CString-ASCII");
    return magic;
}

const MagicNumber& stdStringAsciiMagic() {
    static const MagicNumber magic("std_string_ascii", MagicNumber::unregistered);
    return magic;
}

namespace {
// Registers the fixed names at load, so that a mismatch met before these forms were used still
// names them.
[[maybe_unused]] const bool kFixedNamesRegistered = (arrayMagic(), cStringAsciiMagic(), true);
}  // namespace

}  // namespace binaryio
}  // namespace qorv
