#pragma once
// Reads one whole typed record at a file's position, after checking its head, so that a record
// parser works on bytes whose length is the record's own.

#include <cstdint>
#include <vector>

#include "omra/src/include/container/file_access_low_stdio.h"

namespace QORV {
namespace OMRA {
namespace KVF {

/// Reads the record at the file's position into `record` (resized to the record's size; its
/// allocation is reused). `fixedLength` bytes are read first and the head checked: a wrong type
/// or tag is COMRAContentException 8; a size below `fixedLength`, a record that reaches past the
/// file's end, or a short read is 100 "reading incomplete". Nothing is allocated for the rest
/// before the size has been checked against the file.
void ReadWholeRecord(CONTAINER::CFileAccessLOWSTDIO& file, uint16_t type, uint32_t fixedLength,
                     std::vector<uint8_t>& record);

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
