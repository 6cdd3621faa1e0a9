/*
 * Appends bytes to the caller's vector and turns a refused append into a std::runtime_error.
 */
#include "calibration-core/src/legacycalibration/serialization/calib_blob_write_access.h"

#include <stdexcept>

#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace nrxlegacy {
namespace CALIBRATION {

bool CalibBlobWriteAccess::Write(const unsigned char* buffer, std::uint64_t bytes) {
    // Subtracting cannot wrap, since size() never exceeds max_size(); adding `bytes` to the size
    // could.
    if (bytes > m_blob.max_size() - m_blob.size()) {
        return false;
    }
    // A failed allocation leaves here as the vector's own exception, not as false; `buffer` must
    // not point into m_blob.
    m_blob.insert(m_blob.end(), buffer, buffer + bytes);
    return true;
}

namespace CalibratorUtil {

void WriteAndThrow(CalibBlobWriteAccess& fileAccess, const unsigned char* buffer, std::uint64_t bytes) {
    if (buffer == nullptr) {
        return;
    }
    if (!fileAccess.Write(buffer, bytes)) {
        QORV_THROW_WITH_TRACE(
            std::runtime_error("WriteAndThrow: fileAccess.Write(pBuffer, Bytes) is false: "
                               "CNRXBaseException::WRITE_NUMBER_OF_BYTES"));
    }
}

}  // namespace CalibratorUtil

}  // namespace CALIBRATION
}  // namespace nrxlegacy
}  // namespace qorv
