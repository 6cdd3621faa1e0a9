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

bool CanWriteExclusively(const std::string& path) {
    // Asked through a read-only descriptor: F_OFD_GETLK answers whether a write lock would be
    // granted without taking one, so probing never opens the file for writing (which a
    // read-only medium refuses and which wakes the file watchers of others). Whether this
    // process may write the file at all is asked of its permissions and medium.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    lock.l_pid = 0;
    const bool asked = ::fcntl(fd, F_OFD_GETLK, &lock) == 0;
    ::close(fd);
    if (!asked || lock.l_type != F_UNLCK) return false;
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

bool LockForWriting(int fd) { return SetWholeFileLock(fd, F_WRLCK); }

}  // namespace platform
}  // namespace lumivane
