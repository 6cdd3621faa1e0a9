#include "platform/files/write_lock_probe.h"

#include <fcntl.h>
#include <unistd.h>

namespace lumivane {
namespace platform {

namespace {

bool SetWholeFileLock(int fd, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;  // to the end of the file, however it grows
    lock.l_pid = 0;  // required for OFD locks
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Opens without blocking (a FIFO would otherwise wait for a peer), tries the lock and closes,
// which releases the lock again.
bool ProbeLock(const std::string& path, int openFlags, short lockType) {
    const int fd = ::open(path.c_str(), openFlags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    const bool granted = SetWholeFileLock(fd, lockType);
    ::close(fd);
    return granted;
}

}  // namespace

bool CanReadDenyingWriters(const std::string& path) { return ProbeLock(path, O_RDONLY, F_RDLCK); }

bool CanWriteExclusively(const std::string& path) { return ProbeLock(path, O_WRONLY, F_WRLCK); }

bool LockForWriting(int fd) { return SetWholeFileLock(fd, F_WRLCK); }

}  // namespace platform
}  // namespace lumivane
