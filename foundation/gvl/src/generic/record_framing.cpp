/*
 * Reads and writes the size fields, strings and collection headers that records share. Each form
 * runs magic, size, content, and the stream's alignment flag sets the width of the size on both
 * sides. Strings are written in the CString-ASCII form, while reading a single string also accepts
 * std_string_ascii. Array elements go through the stricter ReadCString.
 */
#include "foundation/gvl/src/generic/record_framing.h"

#include <boost/numeric/conversion/converter_policies.hpp>
#include <cstring>
#include <stdexcept>

#include "foundation/gvl/src/generic/gvl_exception.h"

namespace QORV {
namespace GVL {
namespace GENERIC {

namespace {

// A text array element takes at least its magic and its size field.
uint32_t MinStringFormBytes(const IBinaryBase& in) { return 4u + (in.HasStorageAlignment64() ? 8u : 4u); }

// Collection vectors grow with the elements that actually arrive beyond this many.
constexpr uint32_t kMaxUpfrontElements = 65536;

}  // namespace

uint32_t ReadStoredLength(IBinaryBase& in) { return reading::ReadStoredLength(in); }

uint32_t ReadStoredCount(IBinaryBase& in) { return reading::ReadStoredCount(in); }

void WriteStoredSize(OBinaryBase& out, uint32_t size) {
    if (out.HasStorageAlignment64()) {
        out << uint64_t{size};
    } else {
        out << size;
    }
}

uint32_t ReadCollectionHeader(IBinaryBase& in, const CMagicNumber& expected, uint32_t minElementBytes) {
    in >> expected;
    const uint32_t count = ReadStoredCount(in);
    // The product is taken in 64 bits: 0x40000000 elements of 12 bytes need 0x300000000 bytes,
    // which 32 bits would cut to 0 and let through.
    in.doRequire(uint64_t{count} * minElementBytes);
    return count;
}

void WriteCollectionHeader(OBinaryBase& out, const CMagicNumber& magic, uint32_t count) {
    out << magic;
    WriteStoredSize(out, count);
}

OBinaryBase& operator<<(OBinaryBase& out, const std::string& text) {
    // The stored size is one more than the length, so the longest accepted text, 0xFFFFFFFE
    // characters, still fits in 32 bits.
    if (text.size() >= 0xFFFFFFFFu)
        throw std::length_error("CString-ASCII: a text cannot hold 4 GiB or more");
    const uint32_t characters = static_cast<uint32_t>(text.size());
    out << CStringAsciiMagic();
    // The size counts the terminator: "abc" is stored with size 4.
    WriteStoredSize(out, characters + 1);
    detail::WriteBytes(out, reinterpret_cast<const uint8_t*>(text.data()), characters);
    out << uint8_t{0};
    return out;
}

OBinaryBase& operator<<(OBinaryBase& out, const char* text) {
    // A std::string must not be built from a null pointer, hence the substitution.
    return out << std::string(text != nullptr ? text : "");
}

namespace {

// The GVL errors of the string forms.
struct StringFormFailures {
    [[noreturn]] static void ZeroLength() {
        throw CGvlReadPastEnd(GVL_SOURCE_LOCATION,
                              "CString-ASCII length 0 leaves no room for its terminator");
    }
    [[noreturn]] static void WideStdString() {
        throw CGvlSuppException(GvlError::InvalidStorageAlignment, GVL_SOURCE_LOCATION);
    }
    [[noreturn]] static void WrongMagic(uint32_t found) {
        CStringAsciiMagic().AssertMagicIs(found);
        // Keeps the [[noreturn]] promise, since AssertMagicIs returns when the values match.
        throw CGvlSuppException(GvlError::WrongMagicNumber, GVL_SOURCE_LOCATION);  // not reached
    }
};

}  // namespace

IBinaryBase& operator>>(IBinaryBase& in, std::string& text) {
    reading::ReadStringForm<StringFormFailures>(in, text, CStringAsciiMagic().GetValue(),
                                                StdStringAsciiMagic().GetValue());
    return in;
}

void ReadCString(IBinaryBase& in, std::string& text) {
    in >> CStringAsciiMagic();
    const uint32_t length = ReadStoredCount(in);
    std::string bytes;
    ReadByteString(in, length, bytes);
    const std::size_t end = bytes.find('\0');
    // Bytes after the first NUL are dropped from the text but already consumed, so the stream
    // stands at the next field. Six bytes holding "ab", NUL, "cd", NUL give "ab".
    if (end != std::string::npos) bytes.resize(end);
    text.swap(bytes);
}

IBinaryBase& operator>>(IBinaryBase& in, std::vector<std::string>& texts) {
    const uint32_t count = ReadCollectionHeader(in, CStringArrayMagic(), MinStringFormBytes(in));
    std::vector<std::string> result;
    // A std::string usually takes more memory than the 8 or 12 stored bytes the header check
    // counts per element, so the count alone must not size the allocation.
    result.reserve(count < kMaxUpfrontElements ? count : kMaxUpfrontElements);
    for (uint32_t i = 0; i < count; ++i) {
        std::string text;
        ReadCString(in, text);
        result.push_back(std::move(text));
    }
    texts.swap(result);
    return in;
}

OBinaryBase& operator<<(OBinaryBase& out, const std::vector<std::string>& texts) {
    // ReadStoredCount refuses counts above this limit, so a larger array could not be read back.
    if (texts.size() > 0x7FFFFFFFu) throw std::length_error("CStringArray: too many texts");
    WriteCollectionHeader(out, CStringArrayMagic(), static_cast<uint32_t>(texts.size()));
    for (const std::string& text : texts) out << text;
    return out;
}

}  // namespace GENERIC
}  // namespace GVL
}  // namespace QORV
