/*
 * Passes block bytes on to a file or a device, and reports a refused device write or a size too
 * large for its field through one shared exception.
 */
#include "backends/kvf/container/kvf_byte_sink.h"

#include <limits>

#include "backends/kvf/container/kvf_block_io.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"

namespace QORV {
namespace OMRA {
namespace KVF {

void CFileByteSink::Write(const void* bytes, uint32_t n) { WriteToFile(m_file, bytes, n); }

void CDeviceByteSink::Write(const void* bytes, uint32_t n) {
    // Returns before the device is asked, so a null buffer counts as success whatever its length.
    if (bytes == nullptr) return;
    if (!m_device.Write(bytes, n)) ThrowBlockWritingIncomplete(__LINE__);
}

void ThrowBlockWritingIncomplete(int line) {
    throw COMRAContentException(OmraError::WritingIncomplete, __FILE__, line, "writing incomplete");
}

// 65535 still passes and 65536 throws; a bare cast would store 0.
uint16_t CheckedSize16(uint64_t size) {
    if (size > std::numeric_limits<uint16_t>::max()) ThrowBlockWritingIncomplete(__LINE__);
    return static_cast<uint16_t>(size);
}

uint32_t CheckedSize32(uint64_t size) {
    if (size > std::numeric_limits<uint32_t>::max()) ThrowBlockWritingIncomplete(__LINE__);
    return static_cast<uint32_t>(size);
}

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
