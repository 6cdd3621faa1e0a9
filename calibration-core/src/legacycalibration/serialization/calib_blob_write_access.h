#pragma once
// Appending legacy calibration blocks to a byte vector.

#include <cstdint>
#include <vector>

namespace qorv {
namespace nrxlegacy {
namespace CALIBRATION {

/// A writer over a byte vector (held by reference) that appends at its end.
class CalibBlobWriteAccess {
public:
    explicit CalibBlobWriteAccess(std::vector<unsigned char>& blob) : m_blob(blob) {}
    virtual ~CalibBlobWriteAccess() = default;
    CalibBlobWriteAccess(const CalibBlobWriteAccess&) = delete;
    CalibBlobWriteAccess& operator=(const CalibBlobWriteAccess&) = delete;

    /// Appends `bytes` bytes from `buffer`; true when they were written.
    virtual bool Write(const unsigned char* buffer, std::uint64_t bytes);

private:
    std::vector<unsigned char>& m_blob;
};

namespace CalibratorUtil {

/// Writes `bytes` bytes through `fileAccess` (a null buffer writes nothing); a write that
/// reports failure raises std::runtime_error.
void WriteAndThrow(CalibBlobWriteAccess& fileAccess, const unsigned char* buffer, std::uint64_t bytes);

}  // namespace CalibratorUtil

}  // namespace CALIBRATION
}  // namespace nrxlegacy
}  // namespace qorv
