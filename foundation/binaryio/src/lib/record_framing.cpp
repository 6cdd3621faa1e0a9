/*
 * Reads size fields, collection headers and strings of stored records, leaving the size and string
 * decoding to shared code in detail::reading. The string reader receives StringFormFailures as a
 * template argument, so the shared code reports its errors as this library's exceptions.
 */
#include "foundation/binaryio/src/lib/record_framing.h"

#include <boost/throw_exception.hpp>

#include "foundation/binaryio/src/lib/stream_error.h"

namespace qorv {
namespace binaryio {

namespace {

// The binaryio failures of the string forms.
struct StringFormFailures {
    [[noreturn]] static void ZeroLength() {
        BOOST_THROW_EXCEPTION(BinaryFailure("CString-ASCII length 0 leaves no room for its terminator",
                                            stream_error::out_of_bounds));
    }
    [[noreturn]] static void WideStdString() {
        BOOST_THROW_EXCEPTION(
            BinaryFailure("Incompatible container size alignment", stream_error::unspecified));
    }
    [[noreturn]] static void WrongMagic(uint32_t found) {
        // This throws for any value but the CString-ASCII magic itself; the throw below covers
        // that case, because a noreturn function must not return.
        cStringAsciiMagic().assertMagicIs(found);
        BOOST_THROW_EXCEPTION(BinaryFailure("Unexpected magic number", stream_error::unexpected_magic));
    }
};

}  // namespace

uint32_t readStoredLength(IBinaryBase& in) { return detail::reading::ReadStoredLength(in); }

uint32_t readStoredCount(IBinaryBase& in) { return detail::reading::ReadStoredCount(in); }

uint32_t readCollectionHeader(IBinaryBase& in, const MagicNumber& expected, uint32_t minElementBytes) {
    in >> expected;
    const uint32_t count = readStoredCount(in);
    // The count is widened to 64 bits before multiplying: 0x20000000 records of 8 bytes would wrap
    // to 0 in 32 bits and pass the check.
    in.doRequire(uint64_t{count} * minElementBytes);
    return count;
}

IBinaryBase& operator>>(IBinaryBase& in, std::string& text) {
    detail::reading::ReadStringForm<StringFormFailures>(in, text, cStringAsciiMagic().value(),
                                                        stdStringAsciiMagic().value());
    return in;
}

}  // namespace binaryio
}  // namespace qorv
