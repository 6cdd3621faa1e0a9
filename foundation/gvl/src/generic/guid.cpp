/*
 * Converts 16-byte identifiers between the GUID structure, its text and its stored bytes, and
 * creates random ones. Two byte orders are in use and must not be mixed: ToTextOrder and
 * FromTextOrder serve the text and the random generator, while ToBytes and FromBytes serve the
 * stored form and the stream operators. Failed parsing and failed generation both end in
 * GuidGenerationException.
 */
#include "foundation/gvl/src/generic/guid.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <cstring>
#include <exception>

#include "foundation/gvl/src/generic/gvl_exception.h"

namespace QORV {
namespace GVL {
namespace GENERIC {

namespace {

/// The text's byte order: Data1, Data2 and Data3 big-endian, then Data4.
void ToTextOrder(const GUID& guid, uint8_t (&bytes)[16]) {
    bytes[0] = static_cast<uint8_t>(guid.Data1 >> 24);
    bytes[1] = static_cast<uint8_t>(guid.Data1 >> 16);
    bytes[2] = static_cast<uint8_t>(guid.Data1 >> 8);
    bytes[3] = static_cast<uint8_t>(guid.Data1);
    bytes[4] = static_cast<uint8_t>(guid.Data2 >> 8);
    bytes[5] = static_cast<uint8_t>(guid.Data2);
    bytes[6] = static_cast<uint8_t>(guid.Data3 >> 8);
    bytes[7] = static_cast<uint8_t>(guid.Data3);
    std::memcpy(bytes + 8, guid.Data4, 8);
}

// Inverse of ToTextOrder; needs 16 readable bytes.
GUID FromTextOrder(const uint8_t* bytes) {
    GUID guid{};
    guid.Data1 =
        (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
    guid.Data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
    guid.Data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
    std::memcpy(guid.Data4, bytes + 8, 8);
    return guid;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/// Parses exactly 36 characters with dashes at 8, 13, 18 and 23; false otherwise.
bool ParseText36(const char* text, GUID& guid) {
    uint8_t bytes[16];
    std::size_t byteIndex = 0;
    // Digits are read in pairs. The groups have even lengths of 8, 4, 4, 4 and 12, so a pair never
    // straddles a dash, and the 32 digits fill exactly 16 bytes. The caller must supply 36
    // characters, as no terminator is looked for.
    for (std::size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return false;
            ++i;
            continue;
        }
        const int high = HexValue(text[i]);
        const int low = HexValue(text[i + 1]);
        if (high < 0 || low < 0) return false;
        bytes[byteIndex++] = static_cast<uint8_t>((high << 4) | low);
        i += 2;
    }
    // Reached only when the whole text was valid, so guid is unchanged on failure.
    guid = FromTextOrder(bytes);
    return true;
}

}  // namespace

CGuid::CGuid(const std::string& text) : m_guid{} {
    const char* inner = nullptr;
    // Both ends must be of the same kind: "{...)" leaves inner null and is refused below, like a
    // text of any other length.
    if (text.size() == 38 &&
        ((text.front() == '{' && text.back() == '}') || (text.front() == '(' && text.back() == ')'))) {
        inner = text.data() + 1;
    } else if (text.size() == 36) {
        inner = text.data();
    }
    GUID parsed{};
    if (inner == nullptr || !ParseText36(inner, parsed)) throw GuidGenerationException();
    m_guid = parsed;
}

CGuid CGuid::Create() {
    try {
        // The generator is local to the call, so calls share no generator state. Its errors are
        // turned into the one exception type that callers of this class handle.
        boost::uuids::random_generator generate;
        const boost::uuids::uuid id = generate();
        // The uuid's bytes are in text order, so they go through FromTextOrder and not FromBytes,
        // which would reverse the first three fields on a little-endian machine.
        return CGuid(FromTextOrder(id.data));
    } catch (const std::exception&) {
        throw GuidGenerationException();
    }
}

bool CGuid::IsNil() const noexcept { return *this == CGuid(); }

bool CGuid::operator==(const CGuid& other) const noexcept {
    return m_guid.Data1 == other.m_guid.Data1 && m_guid.Data2 == other.m_guid.Data2 &&
           m_guid.Data3 == other.m_guid.Data3 && std::memcmp(m_guid.Data4, other.m_guid.Data4, 8) == 0;
}

// Compares numbers, which differs from comparing stored bytes. Data1 of 0x100 ranks above 1 here,
// although its little-endian bytes start with 00 and those of 1 start with 01.
int CGuid::Compare(const CGuid& other) const noexcept {
    const GUID& a = m_guid;
    const GUID& b = other.m_guid;
    if (a.Data1 != b.Data1) return a.Data1 < b.Data1 ? -1 : 1;
    if (a.Data2 != b.Data2) return a.Data2 < b.Data2 ? -1 : 1;
    if (a.Data3 != b.Data3) return a.Data3 < b.Data3 ? -1 : 1;
    for (int i = 0; i < 8; ++i) {
        if (a.Data4[i] != b.Data4[i]) return a.Data4[i] < b.Data4[i] ? -1 : 1;
    }
    return 0;
}

std::string CGuid::ToString() const {
    static const char kDigits[] = "0123456789abcdef";
    uint8_t bytes[16];
    ToTextOrder(m_guid, bytes);
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < 16; ++i) {
        // Dashes before bytes 4, 6, 8 and 10 land at text positions 8, 13, 18 and 23, where
        // ParseText36 expects them.
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0xF];
    }
    return text;
}

std::array<uint8_t, CGuid::kByteSize> CGuid::ToBytes() const noexcept {
    std::array<uint8_t, kByteSize> bytes{};
    // The fields are copied one by one in the machine's own byte order, to fixed offsets 0, 4, 6
    // and 8. FromBytes has to use the same offsets.
    std::memcpy(bytes.data(), &m_guid.Data1, 4);
    std::memcpy(bytes.data() + 4, &m_guid.Data2, 2);
    std::memcpy(bytes.data() + 6, &m_guid.Data3, 2);
    std::memcpy(bytes.data() + 8, m_guid.Data4, 8);
    return bytes;
}

CGuid CGuid::FromBytes(const uint8_t* bytes) noexcept {
    GUID guid{};
    // Copying with memcpy puts no alignment demand on the source, which must hold 16 bytes.
    std::memcpy(&guid.Data1, bytes, 4);
    std::memcpy(&guid.Data2, bytes + 4, 2);
    std::memcpy(&guid.Data3, bytes + 6, 2);
    std::memcpy(guid.Data4, bytes + 8, 8);
    return CGuid(guid);
}

OBinaryBase& operator<<(OBinaryBase& out, const CGuid& guid) {
    const std::array<uint8_t, CGuid::kByteSize> bytes = guid.ToBytes();
    // Only the 16 bytes are written, without a length or tag, so the reader has to know that a
    // GUID comes next.
    out.doWrite(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return out;
}

IBinaryBase& operator>>(IBinaryBase& in, CGuid& guid) {
    uint8_t bytes[CGuid::kByteSize];
    in.doRead(bytes, CGuid::kByteSize);
    guid = CGuid::FromBytes(bytes);
    return in;
}

}  // namespace GENERIC
}  // namespace GVL
}  // namespace QORV
