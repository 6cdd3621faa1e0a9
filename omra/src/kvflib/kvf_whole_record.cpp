/*
 * Reads a typed record in two steps, its fixed part first, so the declared size is checked before
 * it sizes the buffer.
 */
#include "omra/src/kvflib/kvf_whole_record.h"

#include "omra/src/kvflib/kvf_block_io.h"
#include "omra/src/kvflib/kvf_record_format.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"

namespace QORV {
namespace OMRA {
namespace KVF {

void ReadWholeRecord(CONTAINER::CFileAccessLOWSTDIO& file, uint16_t type, uint32_t fixedLength,
                     std::vector<uint8_t>& record) {
    const uint64_t start = file.Tell();
    record.resize(fixedLength);
    ReadFromFile(file, record.data(), fixedLength);
    const KvfRecordHead head = ReadRecordHead(record.data());
    CheckResourceType(head, type, start + fixedLength);
    const uint64_t fileLength = file.GetFileLength();
    // Testing fileLength < start first keeps the subtraction from wrapping: with start 100 and
    // length 160, sizes up to 60 pass.
    if (head.size < fixedLength || fileLength < start || head.size > fileLength - start)
        throw COMRAContentException(OmraError::ReadingIncomplete, __FILE__, __LINE__, "reading incomplete");
    // Growing keeps the fixed bytes already read, so only the remainder is fetched.
    record.resize(head.size);
    ReadFromFile(file, record.data() + fixedLength, head.size - fixedLength);
}

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
