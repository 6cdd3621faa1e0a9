#pragma once
// CCalibratorDataFile: the file Calibrator.ami itself, while the reader opens it.
//
//   offset 0  u32 file version (2 is read; 1 is an older layout the reader refuses)
//   offset 4  u32 a word without known meaning, read and not used
//   offset 8  u32 blob length N (version 2)
//   offset 12 N bytes: the organizer record
//
// The file is opened read-only without any lock, so the analysis software may read and write
// it meanwhile; it is closed when the object goes.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/logger/src/lib/logger.h"
#include "platform/files/file_io.h"

namespace qorv {
namespace io {

class CCalibratorDataFile {
public:
    /// Checks the path, opens the file and reads the two header words. False, with an INFO line
    /// through `logger`, when the path does not exist, is not a regular file or cannot be opened.
    /// A file too short for its header words fails with the stream library's read failure.
    bool Open(const std::string& path, const logging::Logger& logger);

    /// Reads the blob length and the blob. Only the bytes the file holds are read (at most the
    /// length), so a length beyond the file allocates nothing for the missing bytes; a parse
    /// that needs them fails on the short blob. A file that ends inside the length word fails
    /// with the stream library's read failure.
    bool ReadBlob(std::vector<uint8_t>& blob);

    bool IsOpened() const noexcept { return m_opened; }
    uint32_t GetVersion() const noexcept { return m_version; }

private:
    std::string m_path;
    lumivane::platform::FileDescriptor m_file;
    bool m_opened = false;
    uint32_t m_version = 0;
    uint32_t m_secondWord = 0;
};

}  // namespace io
}  // namespace qorv
