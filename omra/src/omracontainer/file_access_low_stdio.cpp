#include "omra/src/omracontainer/file_access_low_stdio.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <optional>

#include "omra/src/omrabase/omra_exception.h"
#include "platform/files/file_io.h"
#include "platform/paths/case_insensitive_lookup.h"
#include "platform/paths/path_separators.h"

namespace QORV {
namespace OMRA {
namespace CONTAINER {

namespace {

// The path with '/' separators and its last component spelled as the folder spells it, so
// that a name written in another case by the system the files come from is found.
std::string ResolvePath(const std::string& path) {
    std::string native = lumivane::platform::ToNativeSeparators(path);
    const std::string::size_type slash = native.rfind('/');
    const std::string name = slash == std::string::npos ? native : native.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return native;
    std::string folder;
    if (slash == std::string::npos) {
        folder = ".";
    } else if (slash == 0) {
        folder = "/";
    } else {
        folder = native.substr(0, slash);
    }
    const std::optional<std::string> real = lumivane::platform::FindEntryNameNoCase(folder, name);
    if (!real || *real == name) return native;
    return native.substr(0, slash == std::string::npos ? 0 : slash + 1) + *real;
}

[[noreturn]] void ThrowLowLevelFailure(const char* message) {
    throw COMRAFileException(OmraError::LowLevelIoFailed, __FILE__, __LINE__, std::string(), message);
}

}  // namespace

CFileAccessLOWSTDIO::~CFileAccessLOWSTDIO() {
    if (m_open) Close();
}

bool CFileAccessLOWSTDIO::Open(const std::string& path, FileAccessMode mode) {
    if (m_open) return true;

    namespace platform = lumivane::platform;
    platform::OpenOptions options;
    bool truncate = false;
    switch (static_cast<int32_t>(mode)) {
        case kOpenRead:
            options.access = platform::FileAccess::Read;
            break;
        case kOpenReadWrite:
            options.access = platform::FileAccess::ReadWrite;
            break;
        case kOpenWrite:
            options.access = platform::FileAccess::Write;
            break;
        case kCreateReadWrite:
            options.access = platform::FileAccess::ReadWrite;
            options.create = true;
            truncate = true;
            break;
        case kCreateWrite:
            options.access = platform::FileAccess::Write;
            options.create = true;
            truncate = true;
            break;
        default:
            throw COMRAFileException(OmraError::InvalidAccessMode, __FILE__, __LINE__, path,
                                     "invalid access mode");
    }
    // Devices are files to the container too; folders are not. Others may still read a file
    // opened for writing, a second writer is refused.
    options.acceptSpecialFiles = true;
    options.lockForWriting = options.access != platform::FileAccess::Read;

    platform::FileDescriptor file;
    m_openError = 0;
    if (const platform::FileError error = platform::OpenFile(ResolvePath(path), options, file)) {
        m_openError = error.Errno();
        return false;
    }
    if (truncate) {
        // Only once the lock is held, so that a file another writer holds is left as it is.
        // A device has no length to cut. A file that is empty already (the usual case: it was
        // just created) is not cut either: that changes nothing, and ext4 takes a cut to length 0
        // for a file being replaced, so it would start writing the whole file back to disk when
        // it is closed, which costs a writer as much as its own writes.
        struct stat status {};
        if (::fstat(file.Get(), &status) != 0) {
            m_openError = errno;
            return false;
        }
        if (S_ISREG(status.st_mode) && status.st_size != 0) {
            if (const platform::FileError error = platform::Truncate(file, 0)) {
                m_openError = error.Errno();
                return false;
            }
        }
    }
    m_handle = file.Release();
    m_open = true;
    return true;
}

bool CFileAccessLOWSTDIO::Close() noexcept {
    const int handle = m_handle;
    m_open = false;
    m_handle = kInvalidHandle;
    if (handle == kInvalidHandle) return false;
    return ::close(handle) == 0;
}

uint64_t CFileAccessLOWSTDIO::Tell() const {
    const off_t position = ::lseek(m_handle, 0, SEEK_CUR);
    if (position < 0) ThrowLowLevelFailure("telling failed for low level IO");
    return static_cast<uint64_t>(position);
}

void CFileAccessLOWSTDIO::Seek(uint64_t offset) {
    static_assert(sizeof(off_t) == 8, "64-bit file offsets are required");
    if (offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) {
        ThrowLowLevelFailure("seeking failed for low level IO");
    }
    const off_t target = static_cast<off_t>(offset);
    if (::lseek(m_handle, target, SEEK_SET) != target)
        ThrowLowLevelFailure("seeking failed for low level IO");
}

uint64_t CFileAccessLOWSTDIO::GetFileLength() {
    const char* const message = "file length failed for low level IO";
    // A regular file knows its length without moving the position (one call where the frame
    // reader asks for every frame); other files are measured by seeking to their end.
    struct stat status {};
    if (::fstat(m_handle, &status) == 0 && S_ISREG(status.st_mode))
        return static_cast<uint64_t>(status.st_size);
    const off_t position = ::lseek(m_handle, 0, SEEK_CUR);
    if (position < 0) ThrowLowLevelFailure(message);
    const off_t length = ::lseek(m_handle, 0, SEEK_END);
    if (length < 0) ThrowLowLevelFailure(message);
    if (length != position && ::lseek(m_handle, position, SEEK_SET) != position)
        ThrowLowLevelFailure(message);
    return static_cast<uint64_t>(length);
}

bool CFileAccessLOWSTDIO::WriteFully(int handle, const void* data, std::size_t size) noexcept {
    return lumivane::platform::WriteFully(handle, data, size) == 0;
}

int64_t CFileAccessLOWSTDIO::ReadFully(int handle, void* data, std::size_t size) noexcept {
    std::size_t got = 0;
    if (lumivane::platform::ReadFully(handle, data, size, got) != 0) return -1;
    return static_cast<int64_t>(got);
}

int64_t CFileAccessLOWSTDIO::ReadFullyAt(int handle, void* data, std::size_t size, uint64_t offset,
                                         int& error) noexcept {
    std::size_t got = 0;
    error = lumivane::platform::ReadFullyAt(handle, data, size, offset, got);
    if (error != 0) return -1;
    return static_cast<int64_t>(got);
}

}  // namespace CONTAINER
}  // namespace OMRA
}  // namespace QORV
