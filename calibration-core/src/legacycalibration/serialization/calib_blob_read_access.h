#pragma once
// A bounded cursor over the bytes of a calibration blob. Every legacy block is read through it, so
// that no offset or count found in a blob can move a read outside the blob.

#include <cstdint>

namespace qorv {
namespace nrxlegacy {
namespace CALIBRATION {

/// Holds the blob's first byte, its size and the current position (bytes from the first byte).
/// Positions past the end are allowed; the next read from there fails.
class CalibBlobReadAccess {
public:
    CalibBlobReadAccess(const unsigned char* begin, std::uint64_t size) : m_begin(begin), m_size(size) {}

    std::uint64_t GetPosition() const { return m_position; }
    /// Moves to `offset` bytes from the first byte.
    void SetPosition(std::uint64_t offset) { m_position = offset; }
    /// Bytes between the position and the end (0 when the position is past the end).
    std::uint64_t Remaining() const { return m_position < m_size ? m_size - m_position : 0; }

    /// Copies `bytes` bytes to `destination` and advances; false, moving nothing, when fewer remain.
    bool Read(unsigned char* destination, std::uint64_t bytes);

private:
    const unsigned char* m_begin;
    std::uint64_t m_size;
    std::uint64_t m_position = 0;
};

namespace CalibratorUtil {

/// Reads `bytes` bytes through `fileAccess`; a short read raises std::runtime_error.
void ReadAndThrow(CalibBlobReadAccess& fileAccess, unsigned char* buffer, std::uint64_t bytes);

/// Raises the std::runtime_error of a short read.
[[noreturn]] void ThrowShortRead();

/// The text of a short read.
constexpr const char* kReadNumberOfBytesText =
    "ReadAndThrow: fileAccess.Read(pBuffer, Bytes) is false: CNRXBaseException::READ_NUMBER_OF_BYTES";

}  // namespace CalibratorUtil

}  // namespace CALIBRATION
}  // namespace nrxlegacy
}  // namespace qorv
