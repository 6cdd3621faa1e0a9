#pragma once
// Stored forms shared by the records of the GVL and data-access libraries: size fields,
// strings and collection headers.
//
// Size fields (lengths and counts) take 4 bytes, or 8 when the stream's FormatFlags has
// StorageAlignment64; an 8-byte size whose high word is not zero throws
// boost::numeric::positive_overflow. Readers check a size against what the stream holds before
// they allocate or loop, and fail with the stream's read error when it is larger.
//
// Strings: MFC CString maps to std::string, CStringArray to std::vector<std::string>.
//   "CString-ASCII"    magic, size = characters + 1, the characters, a NUL (written and read)
//   "std_string_ascii" magic, 4-byte size = characters, the characters (read only)
// Collections: fixed magic ("CArray", "CStringArray", "CMap"), a count, then the elements.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/gvl/src/generic/binary_stream.h"
#include "foundation/gvl/src/generic/magic_number.h"

namespace QORV {
namespace GVL {
namespace GENERIC {

/// Reads a size field; an 8-byte one with a nonzero high word throws positive_overflow.
uint32_t ReadStoredLength(IBinaryBase& in);
/// Reads a count: as ReadStoredLength, and a value negative as a signed 32-bit number throws
/// positive_overflow as well.
uint32_t ReadStoredCount(IBinaryBase& in);
/// Writes a size field in the width the stream's FormatFlags choose.
void WriteStoredSize(OBinaryBase& out, uint32_t size);

/// Reads `expected`'s magic (code 25 otherwise) and a count, and checks that the stream still
/// holds at least count * minElementBytes bytes (the stream's read error otherwise).
uint32_t ReadCollectionHeader(IBinaryBase& in, const CMagicNumber& expected, uint32_t minElementBytes = 1);
/// Writes the magic and the count.
void WriteCollectionHeader(OBinaryBase& out, const CMagicNumber& magic, uint32_t count);

/// Writes the "CString-ASCII" form. A null pointer writes the empty string.
OBinaryBase& operator<<(OBinaryBase& out, const std::string& text);
OBinaryBase& operator<<(OBinaryBase& out, const char* text);

/// Reads either string form into `text` (replaced only once the whole form was read):
/// "CString-ASCII" keeps all size - 1 characters and skips the terminator unchecked (a size of
/// 0 is a read error, GVL code 21); "std_string_ascii" on a stream with 8-byte sizes raises
/// code 22; any other magic raises code 25 against "CString-ASCII".
IBinaryBase& operator>>(IBinaryBase& in, std::string& text);

/// Reads the "CString-ASCII" form the way an MFC CString is read: `size` bytes, terminator
/// included, whose text ends at the first NUL; a size negative as a 32-bit number throws
/// positive_overflow; any other magic raises code 25.
void ReadCString(IBinaryBase& in, std::string& text);

/// The "CStringArray" form: the fixed magic, a count and the texts in the "CString-ASCII"
/// form, each read as ReadCString reads it. The array is replaced only on success.
IBinaryBase& operator>>(IBinaryBase& in, std::vector<std::string>& texts);
OBinaryBase& operator<<(OBinaryBase& out, const std::vector<std::string>& texts);

}  // namespace GENERIC
}  // namespace GVL
}  // namespace QORV
