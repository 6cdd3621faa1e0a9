#pragma once
// VoxenRawIntensities: the intensities of a raw intensity file (FID, PDATA/1/1R) as a spectrum
// delivers them, made in one pass over the file's bytes.
//
// The file holds signed 32-bit values in the byte order the parameter files name. A reading
// takes the bytes of the values asked for into a buffer the thread keeps for the next reading
// (a spectrum's intensities are read once per spectrum, thousands of times per conversion); a
// pass then puts the byte order right, scales each value by a power of two into the doubles the
// caller receives and gathers their sum, smallest and largest value on the way.
//
// The doubles are those of scaling the values one by one, in every vector width the processor
// offers. The statistics are those of the doubles taken in file order: where every value and
// every partial sum is held exactly (the usual case) they come from the integers, scaled once,
// else from a pass over the doubles in file order.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files/file_io.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

/// Sum (from 0.0, in file order), first smallest and first largest of delivered intensities.
struct VoxenIntensityStatistics {
    double sum = 0.0;
    double minimum = 0.0;
    double maximum = 0.0;
};

/// COMRAFileException FileReadIncomplete naming the file unless the `available` bytes of `file`
/// hold `count` values: the check of a count from a parameter file before anything is allocated
/// for it. The messages here are those of CVoxenUtil::ReadRawYData.
void CheckRawValueBytes(const lumivane::platform::FileDescriptor& file, int count, std::uint64_t available);
/// Reads the bytes of `count` (> 0) values of `file` from its position into `into` (room for
/// count * 4 bytes). COMRAFileException FileReadIncomplete when the read fails or the file
/// delivers fewer bytes (it shrank meanwhile).
void ReadRawValueBytes(void* into, const lumivane::platform::FileDescriptor& file, int count);

class VoxenRawIntensities {
public:
    /// Takes the thread's buffer unless another reading of the thread holds it.
    VoxenRawIntensities();
    /// Gives the thread's buffer back; a very large one is released.
    ~VoxenRawIntensities();
    VoxenRawIntensities(const VoxenRawIntensities&) = delete;
    VoxenRawIntensities& operator=(const VoxenRawIntensities&) = delete;

    /// Opens `path` and reads its first `count` values (nothing for a count of 0 or less).
    /// COMRAFileException FileNotOpened naming the path when the file cannot be opened or is no
    /// regular file; the errors of ReadRawValueBytes.
    void Read(const std::string& path, int count);

    /// The values read (0 before a reading).
    std::size_t Count() const noexcept { return m_count; }
    /// The file's length when it was read.
    std::uint64_t FileBytes() const noexcept { return m_fileBytes; }

    /// `out` becomes the first `delivered` values, each the value (byte order `littleEndian`)
    /// times `scale`, padded with 0.0 beyond the values read; `statistics` those of `out`.
    void Scale(bool littleEndian, double scale, std::size_t delivered, std::vector<double>& out,
               VoxenIntensityStatistics& statistics) const;

private:
    std::vector<unsigned char>* m_bytes;
    std::vector<unsigned char> m_own;  // when the thread's buffer is taken
    bool m_borrowed = false;
    std::size_t m_count = 0;
    std::uint64_t m_fileBytes = 0;
};

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
