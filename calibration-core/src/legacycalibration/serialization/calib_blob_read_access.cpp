/*
 * Copies blob bytes all or nothing and turns a refused copy into a std::runtime_error.
 */
#include "calibration-core/src/legacycalibration/serialization/calib_blob_read_access.h"

#include <cstring>
#include <stdexcept>

#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace nrxlegacy {
namespace CALIBRATION {

bool CalibBlobReadAccess::Read(unsigned char* destination, std::uint64_t bytes) {
    // With 16 bytes and the position at 10, 6 remain, so asking for 7 fails.
    if (bytes > Remaining()) {
        return false;
    }
    // A zero-byte read succeeds even past the end; skipping the copy avoids forming a pointer
    // outside the blob.
    if (bytes != 0) {
        std::memcpy(destination, m_begin + m_position, static_cast<std::size_t>(bytes));
    }
    m_position += bytes;
    return true;
}

namespace CalibratorUtil {

void ThrowShortRead() { QORV_THROW_WITH_TRACE(std::runtime_error(kReadNumberOfBytesText)); }

void ReadAndThrow(CalibBlobReadAccess& fileAccess, unsigned char* buffer, std::uint64_t bytes) {
    if (!fileAccess.Read(buffer, bytes)) {
        ThrowShortRead();
    }
}

}  // namespace CalibratorUtil

}  // namespace CALIBRATION
}  // namespace nrxlegacy
}  // namespace qorv
