#include "foundation/binaryio/src/lib/record_framing.h"

#include <boost/numeric/conversion/converter_policies.hpp>
#include <boost/throw_exception.hpp>

#include "foundation/binaryio/src/lib/stream_error.h"

namespace qorv {
namespace binaryio {

uint32_t readStoredLength(IBinaryBase& in) {
    if (in.hasStorageAlignment64()) {
        uint64_t size = 0;
        in >> size;
        if ((size >> 32) != 0) throw boost::numeric::positive_overflow();
        return static_cast<uint32_t>(size);
    }
    uint32_t size = 0;
    in >> size;
    return size;
}

uint32_t readStoredCount(IBinaryBase& in) {
    const uint32_t count = readStoredLength(in);
    if (count > 0x7FFFFFFFu) throw boost::numeric::positive_overflow();
    return count;
}

uint32_t readCollectionHeader(IBinaryBase& in, const MagicNumber& expected, uint32_t minElementBytes) {
    in >> expected;
    const uint32_t count = readStoredCount(in);
    in.doRequire(uint64_t{count} * minElementBytes);
    return count;
}

IBinaryBase& operator>>(IBinaryBase& in, std::string& text) {
    uint32_t magic = 0;
    in >> magic;
    if (magic == cStringAsciiMagic().value()) {
        const uint32_t length = readStoredLength(in);
        if (length == 0) {
            BOOST_THROW_EXCEPTION(BinaryFailure("CString-ASCII length 0 leaves no room for its terminator",
                                                stream_error::out_of_bounds));
        }
        in.doRequire(length);  // the characters and the terminator
        std::string characters;
        readByteString(in, length - 1, characters);
        uint8_t terminator = 0;
        in >> terminator;  // not checked: the characters are taken as stored
        text.swap(characters);
    } else if (magic == stdStringAsciiMagic().value()) {
        if (in.hasStorageAlignment64()) {
            BOOST_THROW_EXCEPTION(
                BinaryFailure("Incompatible container size alignment", stream_error::unspecified));
        }
        uint32_t length = 0;
        in >> length;
        std::string characters;
        readByteString(in, length, characters);
        text.swap(characters);
    } else {
        cStringAsciiMagic().assertMagicIs(magic);
    }
    return in;
}

}  // namespace binaryio
}  // namespace qorv
