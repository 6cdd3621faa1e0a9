// CVoxenUtil: the raw intensity files FID and PDATA/1/1R, plain arrays of signed 32-bit values
// in the byte order the parameter files name.
#include <cstdint>
#include <utility>

#include "backends/voxen/frontend/voxen_file_failure.h"
#include "backends/voxen/frontend/voxen_raw_intensities.h"
#include "backends/voxen/frontend/voxen_util.h"
#include "omra/src/omrabase/omra_exception.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

using lumivane::platform::FileDescriptor;
using lumivane::platform::FileError;

namespace {

static_assert(sizeof(int) == 4, "intensity values are read straight into 32-bit ints");

constexpr bool kHostIsLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

/// Reads `count` values from `file`, which holds `available` bytes from its position.
void ReadValues(std::vector<int>& out, const FileDescriptor& file, int count, bool littleEndian,
                std::uint64_t available) {
    CheckRawValueBytes(file, count, available);
    // One read for all values, then the byte order put right in memory.
    std::vector<int> values(static_cast<std::size_t>(count));
    ReadRawValueBytes(values.data(), file, count);
    if (littleEndian != kHostIsLittleEndian) {
        for (int& value : values) {
            value = static_cast<int>(__builtin_bswap32(static_cast<std::uint32_t>(value)));
        }
    }
    out.swap(values);
}

}  // namespace

void CVoxenUtil::ReadRawYData(std::vector<int>& out, const std::string& path, int count, bool littleEndian) {
    FileDescriptor file;
    std::uint64_t length = 0;
    if (FileError error = lumivane::platform::OpenRegularFileForReading(path, file, length)) {
        throw COMRAFileException(OmraError::FileNotOpened, __FILE__, __LINE__, path,
                                 "cannot open the intensity file: " + FileFailureReason(error));
    }
    if (count <= 0) {
        out.clear();
        return;
    }
    ReadValues(out, file, count, littleEndian, length);  // read from the start
}

void CVoxenUtil::ReadRawYData(std::vector<int>& out, const FileDescriptor& file, int count,
                              bool littleEndian) {
    if (count <= 0) {
        out.clear();
        return;
    }
    std::uint64_t available = 0;
    if (FileError error = lumivane::platform::BytesFromPosition(file, available)) {
        throw COMRAFileException(OmraError::FileReadIncomplete, __FILE__, __LINE__, file.Path(),
                                 "cannot read the intensity file: " + FileFailureReason(error));
    }
    ReadValues(out, file, count, littleEndian, available);
}

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
