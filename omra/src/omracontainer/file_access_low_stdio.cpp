#include "omra/src/include/container/file_access_low_stdio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <limits>
#include <optional>

#include "omra/src/omrabase/omra_exception.h"
#include "platform/files/write_lock_probe.h"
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

void CloseQuietly(int handle) noexcept {
    // The descriptor is released even when close reports an error; there is nothing to retry.
    static_cast<void>(::close(handle));
}

[[noreturn]] void ThrowLowLevelFailure(const char* message) {
    throw COMRAFileException(116, __FILE__, __LINE__, std::string(), message);
}

}  // namespace

CFileAccessLOWSTDIO::~CFileAccessLOWSTDIO() {
    if (m_open) Close();
}

bool CFileAccessLOWSTDIO::Open(const std::string& path, FileAccessMode mode) {
    if (m_open) return true;

    int accessFlags = 0;
    bool truncate = false;
    switch (static_cast<int32_t>(mode)) {
        case kOpenRead:
            accessFlags = O_RDONLY;
            break;
        case kOpenReadWrite:
            accessFlags = O_RDWR;
            break;
        case kOpenWrite:
            accessFlags = O_WRONLY;
            break;
        case kCreateReadWrite:
            accessFlags = O_RDWR | O_CREAT;
            truncate = true;
            break;
        case kCreateWrite:
            accessFlags = O_WRONLY | O_CREAT;
            truncate = true;
            break;
        default:
            throw COMRAFileException(98, __FILE__, __LINE__, path, "invalid access mode");
    }

    // Non-blocking only while opening, so that a FIFO in place of a file cannot hang the open.
    const int handle = ::open(ResolvePath(path).c_str(), accessFlags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (handle < 0) return false;

    struct stat status {};
    const int statusFlags = ::fcntl(handle, F_GETFL);
    if (::fstat(handle, &status) != 0 || S_ISDIR(status.st_mode) || statusFlags < 0 ||
        ::fcntl(handle, F_SETFL, statusFlags & ~O_NONBLOCK) != 0) {
        CloseQuietly(handle);
        return false;
    }
    if (accessFlags != O_RDONLY && S_ISREG(status.st_mode)) {
        // Others may still read; a second writer is refused. Truncate only once the lock is
        // held, so that a file another writer holds is left as it is.
        if (!lumivane::platform::LockForWriting(handle) || (truncate && ::ftruncate(handle, 0) != 0)) {
            CloseQuietly(handle);
            return false;
        }
    }
    m_handle = handle;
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
    if (::lseek(m_handle, target, SEEK_SET) != target) ThrowLowLevelFailure("seeking failed for low level IO");
}

uint64_t CFileAccessLOWSTDIO::GetFileLength() {
    const char* const message = "file length failed for low level IO";
    const off_t position = ::lseek(m_handle, 0, SEEK_CUR);
    if (position < 0) ThrowLowLevelFailure(message);
    const off_t length = ::lseek(m_handle, 0, SEEK_END);
    if (length < 0) ThrowLowLevelFailure(message);
    if (length != position && ::lseek(m_handle, position, SEEK_SET) != position) ThrowLowLevelFailure(message);
    return static_cast<uint64_t>(length);
}

bool CFileAccessLOWSTDIO::WriteFully(int handle, const void* data, std::size_t size) noexcept {
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const std::size_t chunk = std::min<std::size_t>(size, SSIZE_MAX);
        const ssize_t written = ::write(handle, bytes, chunk);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

int64_t CFileAccessLOWSTDIO::ReadFully(int handle, void* data, std::size_t size) noexcept {
    auto* bytes = static_cast<unsigned char*>(data);
    int64_t total = 0;
    while (size > 0) {
        const std::size_t chunk = std::min<std::size_t>(size, SSIZE_MAX);
        const ssize_t count = ::read(handle, bytes, chunk);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return -1;
        if (count == 0) break;
        bytes += count;
        size -= static_cast<std::size_t>(count);
        total += count;
    }
    return total;
}

}  // namespace CONTAINER
}  // namespace OMRA
}  // namespace QORV
