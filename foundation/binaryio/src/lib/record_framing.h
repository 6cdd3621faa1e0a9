#pragma once
// Stored forms that binaryio readers share with the GVL records: size fields, strings and the
// "CArray" form.
//
// Size fields (lengths and counts) take 4 bytes, or 8 when the stream's FormatFlags has
// StorageAlignment64; an 8-byte size whose high word is not zero throws
// boost::numeric::positive_overflow. Every size is checked against what the stream holds before
// it allocates or loops (BinaryFailure code 2 from a heap stream).
//
//   "CString-ASCII"    magic, size = characters + 1, the characters, a NUL
//   "std_string_ascii" magic, 4-byte size = characters, the characters
//   "CArray"           magic 0xBFA00001, count, the elements one after the other

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "foundation/binaryio/src/lib/binary_stream.h"
#include "foundation/binaryio/src/lib/magic_number.h"

namespace qorv {
namespace binaryio {

/// Reads a size field; an 8-byte one with a nonzero high word throws positive_overflow.
uint32_t readStoredLength(IBinaryBase& in);
/// Reads a count: as readStoredLength, and a value negative as a signed 32-bit number throws
/// positive_overflow as well.
uint32_t readStoredCount(IBinaryBase& in);

/// Reads `expected`'s magic (code 3 otherwise) and a count, and checks that the stream still
/// holds at least count * minElementBytes bytes. Readers of arrays of records call it with the
/// smallest stored size of one record, then read the records.
uint32_t readCollectionHeader(IBinaryBase& in, const MagicNumber& expected, uint32_t minElementBytes = 1);

/// Reads either string form into `text`, which receives its new contents only once the whole
/// form was read. "CString-ASCII" keeps size - 1 characters and skips the terminator unchecked
/// (a size of 0 throws BinaryFailure code 2); "std_string_ascii" on a stream with 8-byte sizes
/// throws code 1 "Incompatible container size alignment"; any other magic throws code 3 against
/// "CString-ASCII".
IBinaryBase& operator>>(IBinaryBase& in, std::string& text);

/// Reads a "CArray" of numbers (bytes, 4-byte values, doubles, ...) into `values`, which is
/// replaced only on success.
template <class T, std::enable_if_t<detail::kIsPlainNumber<T>, int> = 0>
IBinaryBase& operator>>(IBinaryBase& in, std::vector<T>& values) {
    const uint32_t count = readCollectionHeader(in, arrayMagic(), sizeof(T));
    readVector(in, count, values);
    return in;
}

}  // namespace binaryio
}  // namespace qorv
