/*
 * Checks the 32-bit tags that mark serialized records. Construction and reading work on the number
 * alone; names sit in one process-wide table that is consulted when a check fails, to build the
 * error text. Each shared magic is a function-local static behind an accessor, and the initializer
 * at the end calls the accessors whose names must be known from load on.
 */
#include "foundation/gvl/src/generic/magic_number.h"

#include <cstdio>
#include <map>
#include <mutex>

#include "foundation/gvl/src/generic/gvl_exception.h"

namespace QORV {
namespace GVL {
namespace GENERIC {

void MagicNameTable::Register(uint32_t value, const char* name) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A value registered twice keeps the later name, so two names with the same hash show up as
    // the last one.
    m_names[value] = name != nullptr ? name : "";
}

// Returns a copy, because a reference into the map could change under the caller once the lock is
// released.
std::string MagicNameTable::NameOf(uint32_t value) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_names.find(value);
    return it != m_names.end() ? it->second : std::string("<unknown number>");
}

namespace {

MagicNameTable& Names() {
    static MagicNameTable table;  // built once, thread-safely, on first use
    return table;
}

}  // namespace

CMagicNumber::CMagicNumber(uint32_t value, const char* name) : m_value(value) { RegisterName(value, name); }

// For "A", 0x41 rotates left to 0x82, prefix and shift make 0xBFA00820, and the length 1 turns
// that into 0xBFA00821.
CMagicNumber::CMagicNumber(const char* name) : m_value(ComputeHash(name)) { RegisterName(m_value, name); }

void CMagicNumber::RegisterName(uint32_t value, const char* name) { Names().Register(value, name); }

std::string CMagicNumber::NameOf(uint32_t value) { return Names().NameOf(value); }

void CMagicNumber::AssertMagicIs(uint32_t found) const {
    if (found == m_value) return;
    const std::string foundName = NameOf(found);
    const std::string expectedName = NameOf(m_value);
    // The first pass only measures the text, so names of any length fit.
    const int size = std::snprintf(nullptr, 0, "Found 0x%lx (%s) but expected 0x%lx (%s)",
                                   static_cast<unsigned long>(found), foundName.c_str(),
                                   static_cast<unsigned long>(m_value), expectedName.c_str());
    std::string detail(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
    if (size > 0) {
        // The extra byte is the terminator, which lands on the string's own closing NUL.
        std::snprintf(&detail[0], detail.size() + 1, "Found 0x%lx (%s) but expected 0x%lx (%s)",
                      static_cast<unsigned long>(found), foundName.c_str(),
                      static_cast<unsigned long>(m_value), expectedName.c_str());
    }
    throw CGvlSuppException(GvlError::WrongMagicNumber, GVL_SOURCE_LOCATION, detail);
}

void CMagicNumber::ReadFrom(IBinaryBase& in) {
    uint32_t found = 0;
    in >> found;
    // Zero means unset, so a magic that adopts a stored 0 stays unset and adopts again on the next
    // read.
    if (m_value == 0) {
        m_value = found;
    } else {
        AssertMagicIs(found);
    }
}

IBinaryBase& operator>>(IBinaryBase& in, const CMagicNumber& expected) {
    uint32_t found = 0;
    in >> found;
    expected.AssertMagicIs(found);
    return in;
}

// Passes the plain number on; streaming the magic itself would call this operator again.
OBinaryBase& operator<<(OBinaryBase& out, const CMagicNumber& magic) { return out << magic.GetValue(); }

const CMagicNumber& CArrayMagic() {
    static const CMagicNumber magic(0xBFA00001u, "CArray");
    return magic;
}

const CMagicNumber& CStringArrayMagic() {
    static const CMagicNumber magic(0xBFA00003u, "CStringArray");
    return magic;
}

const CMagicNumber& CMapMagic() {
    static const CMagicNumber magic(0xBFA00004u, "CMap");
    return magic;
}

const CMagicNumber& CStringAsciiMagic() {
    static const CMagicNumber magic("CString-ASCII");
    return magic;
}

const CMagicNumber& StdStringAsciiMagic() {
    static const CMagicNumber magic("std_string_ascii", CMagicNumber::Unregistered);
    return magic;
}

namespace {
// Registers the fixed names at load, so that a mismatch met before any of these forms was used
// still names them.
[[maybe_unused]] const bool kFixedNamesRegistered =
    (CArrayMagic(), CStringArrayMagic(), CMapMagic(), CStringAsciiMagic(), true);
}  // namespace

}  // namespace GENERIC
}  // namespace GVL
}  // namespace QORV
