/*
 * Opens, reads, writes and replaces files through POSIX calls, retrying interrupted reads and
 * writes and reporting failures as values instead of throwing them. The low-level loops return an
 * errno number, 0 for success; the functions above them wrap it in a FileError, which tests true
 * when something failed. A FileDescriptor owns one descriptor and closes it once. Replacement
 * writes a temporary file in the target's folder and renames it over the target, so the target's
 * name leads to the old content or the new. ReplacingFile spreads this over Begin, Write and then
 * Commit, or Stage followed by CommitStaged for a set of files.
 */
#include "platform/files/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/files/write_lock_probe.h"

namespace lumivane {
namespace platform {

namespace {

// Supplies the verb for the "cannot ..." sentence of Message. The kinds that give an empty text
// are worded by Message itself and do not reach this function from there.
const char* Verb(FileErrorKind kind) {
    switch (kind) {
        case FileErrorKind::Open:
            return "open";
        case FileErrorKind::Examine:
            return "examine";
        case FileErrorKind::Lock:
            return "lock";
        case FileErrorKind::Read:
            return "read";
        case FileErrorKind::Write:
            return "write";
        case FileErrorKind::Truncate:
            return "truncate";
        case FileErrorKind::Flush:
            return "flush";
        case FileErrorKind::Close:
            return "close";
        case FileErrorKind::Create:
            return "create";
        case FileErrorKind::Replace:
            return "replace";
        case FileErrorKind::None:
        case FileErrorKind::NotRegularFile:
        case FileErrorKind::TooLarge:
            break;
    }
    return "";
}

/// The largest count one read(2) or write(2) is asked for.
constexpr std::size_t kMaxCallBytes = SSIZE_MAX;

/// Bytes read per call when the size of a file is not known in advance.
constexpr std::size_t kReadPieceBytes = 64 * 1024;

int AccessFlags(FileAccess access) {
    switch (access) {
        case FileAccess::Read:
            return O_RDONLY;
        case FileAccess::Write:
            return O_WRONLY;
        case FileAccess::ReadWrite:
            return O_RDWR;
    }
    // Reached only with a value outside the enumeration; it then asks for the access that cannot
    // change a file.
    return O_RDONLY;
}

}  // namespace

// ---- FileError -------------------------------------------------------------------------------

FileError::FileError(FileErrorKind kind, std::string path, int error)
    : m_kind(kind), m_errno(error), m_path(std::move(path)) {}

// The limit is stored beside the kind because Message prints it; the sentence for this kind uses
// no error number.
FileError FileError::TooLarge(std::string path, std::size_t limit) {
    FileError error(FileErrorKind::TooLarge, std::move(path));
    error.m_limit = limit;
    return error;
}

// An open that failed with ENOENT on "/a/b" reads "cannot open /a/b: " followed by the system's
// text for that number. The kinds with a sentence of their own return before the error number is
// looked at.
std::string FileError::Message() const {
    switch (m_kind) {
        case FileErrorKind::None:
            return std::string();
        case FileErrorKind::NotRegularFile:
            return m_path + " is not a regular file";
        case FileErrorKind::TooLarge:
            return m_path + " is larger than " + std::to_string(m_limit) + " bytes";
        case FileErrorKind::Open:
        case FileErrorKind::Examine:
        case FileErrorKind::Lock:
        case FileErrorKind::Read:
        case FileErrorKind::Write:
        case FileErrorKind::Truncate:
        case FileErrorKind::Flush:
        case FileErrorKind::Close:
        case FileErrorKind::Create:
        case FileErrorKind::Replace:
            break;
    }
    return std::string("cannot ") + Verb(m_kind) + " " + m_path + ": " + std::strerror(m_errno);
}

// Gives the system's words without verb or path. Kinds that carry no error number, such as
// TooLarge, fall back to the full message, so the result is empty only when there is no error to
// tell.
std::string FileError::SystemReason() const {
    return m_errno != 0 ? std::string(std::strerror(m_errno)) : Message();
}

// ---- FileDescriptor --------------------------------------------------------------------------

FileDescriptor::FileDescriptor(int fd, std::string path) noexcept
    : m_fd(fd < 0 ? -1 : fd), m_path(std::move(path)) {}

FileDescriptor::~FileDescriptor() {
    // A failure to close is not reported here: call Close to learn it.
    if (m_fd >= 0) static_cast<void>(::close(m_fd));
}

// The source is left with -1, so only the new owner closes the descriptor.
FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_path(std::move(other.m_path)) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    // Without this test a self-assignment would close the descriptor it is meant to keep.
    if (this != &other) {
        if (m_fd >= 0) static_cast<void>(::close(m_fd));
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
    }
    return *this;
}

// The caller takes over the duty to close; the destructor then finds -1 and does nothing. The path
// stays readable.
int FileDescriptor::Release() noexcept { return std::exchange(m_fd, -1); }

FileError FileDescriptor::Close() {
    // The member is cleared before the close, so a second Close, or the destructor after it, has
    // nothing left to do and Close then reports success. The error paths of the replacing code
    // rely on this.
    const int fd = std::exchange(m_fd, -1);
    // The descriptor is released even when close reports an error; retrying could close a
    // descriptor another thread has been given in the meantime.
    if (fd >= 0 && ::close(fd) != 0) return FileError(FileErrorKind::Close, m_path, errno);
    return FileError();
}

// ---- opening ---------------------------------------------------------------------------------

FileError OpenFile(const std::string& path, const OpenOptions& options, FileDescriptor& file) {
    // Whatever the caller's object held is closed first, and it receives the new descriptor only
    // when every step below has succeeded. On an early return `opened` closes what was opened so
    // far.
    file = FileDescriptor();
    // O_NONBLOCK keeps the open from waiting on a FIFO without a partner, O_NOCTTY keeps a
    // terminal from becoming the controlling one, and O_CLOEXEC keeps the descriptor out of
    // programs started by exec.
    int flags = AccessFlags(options.access) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (options.create) flags |= O_CREAT;
    // O_EXCL is passed only together with O_CREAT, as its effect is undefined without it for
    // ordinary files; `exclusive` alone changes nothing.
    if (options.create && options.exclusive) flags |= O_EXCL;
    if (options.append) flags |= O_APPEND;

    // 0666 applies only when the file is created, and the process's umask takes bits away: with
    // 022 it becomes 0644.
    FileDescriptor opened(::open(path.c_str(), flags, 0666), path);
    if (!opened.IsOpen()) return FileError(FileErrorKind::Open, path, errno);

    struct stat status {};
    if (::fstat(opened.Get(), &status) != 0) return FileError(FileErrorKind::Examine, path, errno);
    const bool regular = S_ISREG(status.st_mode);
    // Directories are refused even when special files are accepted; devices, pipes and the like
    // pass only with acceptSpecialFiles.
    if (!regular && (S_ISDIR(status.st_mode) || !options.acceptSpecialFiles)) {
        return FileError(FileErrorKind::NotRegularFile, path);
    }

    // The descriptor blocks again from here on, as readers and writers expect.
    const int statusFlags = ::fcntl(opened.Get(), F_GETFL);
    // Only O_NONBLOCK is taken out of the flags read back, so O_APPEND remains in force.
    if (statusFlags < 0 || ::fcntl(opened.Get(), F_SETFL, statusFlags & ~O_NONBLOCK) != 0) {
        return FileError(FileErrorKind::Open, path, errno);
    }

    // A lock is taken only on regular files opened for writing. When it fails, errno is read at
    // once, before another call can change it.
    if (options.lockForWriting && options.access != FileAccess::Read && regular &&
        !LockForWriting(opened.Get())) {
        return FileError(FileErrorKind::Lock, path, errno);
    }
    file = std::move(opened);
    return FileError();
}

// Combines open, type check and length query on one descriptor, so the length belongs to the file
// that was opened even if the path is renamed meanwhile. On failure `file` is closed and `length`
// is 0.
FileError OpenRegularFileForReading(const std::string& path, FileDescriptor& file, std::uint64_t& length) {
    file = FileDescriptor();
    length = 0;
    // O_NONBLOCK keeps a FIFO from holding the open; the status query then turns it away.
    FileDescriptor opened(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK), path);
    if (!opened.IsOpen()) return FileError(FileErrorKind::Open, path, errno);
    struct stat status {};
    if (::fstat(opened.Get(), &status) != 0) return FileError(FileErrorKind::Examine, path, errno);
    if (!S_ISREG(status.st_mode)) return FileError(FileErrorKind::NotRegularFile, path);
    length = status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
    // The descriptor keeps O_NONBLOCK, unlike one from OpenFile; for reads of a regular file the
    // flag makes no difference.
    file = std::move(opened);
    return FileError();
}

// ---- reading ---------------------------------------------------------------------------------

int ReadFully(int fd, void* data, std::size_t size, std::size_t& got) noexcept {
    auto* bytes = static_cast<unsigned char*>(data);
    got = 0;
    // A read may deliver less than asked, so the loop goes on until the buffer is full or the file
    // ends. A result of 0 with `got` below `size` means the end came early; after an error `got`
    // still counts the bytes that arrived.
    while (got < size) {
        const ssize_t count = ::read(fd, bytes + got, std::min(size - got, kMaxCallBytes));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return errno;
        if (count == 0) break;
        got += static_cast<std::size_t>(count);
    }
    return 0;
}

// Reads at a given offset without moving the descriptor's own position, so calls on one descriptor
// do not disturb each other's place. The end of the file is reported as in ReadFully, by a short
// `got`.
int ReadFullyAt(int fd, void* data, std::size_t size, std::uint64_t offset, std::size_t& got) noexcept {
    static_assert(sizeof(off_t) == 8, "64-bit file offsets are required");
    auto* bytes = static_cast<unsigned char*>(data);
    got = 0;
    while (got < size) {
        const std::uint64_t at = offset + got;
        // The first test catches a sum that wrapped round 64 bits, the second an offset that off_t
        // cannot hold and that would turn negative in the cast below.
        if (at < offset || at > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return EINVAL;
        const ssize_t count =
            ::pread(fd, bytes + got, std::min(size - got, kMaxCallBytes), static_cast<off_t>(at));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return errno;
        if (count == 0) break;
        got += static_cast<std::size_t>(count);
    }
    return 0;
}

// The counterpart of ReadFullyAt. It reports no count, so after an error the caller cannot tell
// how much of the range was written.
int WriteFullyAt(int fd, const void* data, std::size_t size, std::uint64_t offset) noexcept {
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t written = 0;
    while (written < size) {
        const std::uint64_t at = offset + written;
        if (at < offset || at > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return EINVAL;
        const ssize_t count =
            ::pwrite(fd, bytes + written, std::min(size - written, kMaxCallBytes), static_cast<off_t>(at));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return errno;
        // No progress without an error would otherwise keep the loop running for ever.
        if (count == 0) return EIO;
        written += static_cast<std::size_t>(count);
    }
    return 0;
}

// Makes one successful read and returns what it brought, which may be less than `size`. With a
// `size` above 0, `got` of 0 and no error means the end of the file.
FileError ReadSome(const FileDescriptor& file, void* buffer, std::size_t size, std::size_t& got) {
    got = 0;
    for (;;) {
        const ssize_t count = ::read(file.Get(), buffer, std::min(size, kMaxCallBytes));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return FileError(FileErrorKind::Read, file.Path(), errno);
        got = static_cast<std::size_t>(count);
        return FileError();
    }
}

FileError ReadAll(const FileDescriptor& file, std::size_t maxBytes, std::string& content) {
    content.clear();
    // The size is a hint only: the file may grow or shrink while it is read, and special
    // files report none. The limit is checked against what arrives.
    struct stat status {};
    if (::fstat(file.Get(), &status) != 0) return FileError(FileErrorKind::Examine, file.Path(), errno);
    if (S_ISREG(status.st_mode) && status.st_size > 0) {
        const auto size = static_cast<std::uintmax_t>(status.st_size);
        // Refuses an oversized regular file before reading it and before reserving memory for it.
        if (size > maxBytes) return FileError::TooLarge(file.Path(), maxBytes);
        content.reserve(static_cast<std::size_t>(size));
    }
    char piece[kReadPieceBytes];
    for (;;) {
        std::size_t got = 0;
        if (FileError error = ReadSome(file, piece, sizeof piece, got)) {
            content.clear();
            return error;
        }
        if (got == 0) return FileError();
        // The room left is computed by subtraction, which cannot overflow as adding the sizes
        // could. With a limit of 100 and 90 bytes held, 10 more are accepted and 11 are refused.
        if (got > maxBytes - std::min(maxBytes, content.size())) {
            content.clear();
            return FileError::TooLarge(file.Path(), maxBytes);
        }
        // Nothing is appended beyond the limit, and the error paths above empty `content`, so a
        // caller never gets part of a file.
        content.append(piece, got);
    }
}

FileError ReadFile(const std::string& path, std::size_t maxBytes, std::string& content) {
    content.clear();
    FileDescriptor file;
    // The default options decide how the file is opened; the descriptor closes itself when this
    // function returns.
    if (FileError error = OpenFile(path, OpenOptions(), file)) return error;
    return ReadAll(file, maxBytes, content);
}

// Asks the descriptor, not the path, so the answer stays right after a rename. A size that is not
// positive is given as 0.
FileError FileLength(const FileDescriptor& file, std::uint64_t& length) {
    length = 0;
    struct stat status {};
    if (::fstat(file.Get(), &status) != 0) return FileError(FileErrorKind::Examine, file.Path(), errno);
    length = status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
    return FileError();
}

// With a length of 100 and a position of 30 the result is 70; at position 120 it is 0 rather than
// a wrapped difference. Something that cannot seek, such as a pipe, gives an Examine error.
FileError BytesFromPosition(const FileDescriptor& file, std::uint64_t& remaining) {
    remaining = 0;
    std::uint64_t length = 0;
    if (FileError error = FileLength(file, length)) return error;
    const off_t position = ::lseek(file.Get(), 0, SEEK_CUR);
    if (position < 0) return FileError(FileErrorKind::Examine, file.Path(), errno);
    const auto at = static_cast<std::uint64_t>(position);
    remaining = at < length ? length - at : 0;
    return FileError();
}

// ---- writing ---------------------------------------------------------------------------------

int WriteFully(int fd, const void* data, std::size_t size) noexcept {
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Each pass advances the pointer and shrinks the rest by what was accepted, so a partial write
    // continues where it stopped. A size of 0 makes no call and succeeds.
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, std::min(size, kMaxCallBytes));
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return errno;
        if (written == 0) return EIO;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

// Writes at the descriptor's current position and adds the path to the bare error number. After a
// failure part of the data may already be in the file.
FileError WriteAll(const FileDescriptor& file, const void* data, std::size_t size) {
    const int error = WriteFully(file.Get(), data, size);
    if (error != 0) return FileError(FileErrorKind::Write, file.Path(), error);
    return FileError();
}

FileError Truncate(const FileDescriptor& file, off_t length) {
    // Only an interrupted call is repeated; any other error is reported.
    while (::ftruncate(file.Get(), length) != 0) {
        if (errno != EINTR) return FileError(FileErrorKind::Truncate, file.Path(), errno);
    }
    return FileError();
}

FileError Sync(const FileDescriptor& file) {
    if (::fsync(file.Get()) != 0) return FileError(FileErrorKind::Flush, file.Path(), errno);
    return FileError();
}

// ---- replacing -------------------------------------------------------------------------------

namespace {

/// The longest file name the file system of `folder` holds; NAME_MAX when it does not say.
long LongestNameIn(const std::string& folder) {
    errno = 0;
    const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    // pathconf gives -1 both for "no fixed limit" and for a failure, such as a missing folder;
    // both take NAME_MAX here, and a missing folder then shows when the temporary file is opened.
    return longest > 0 ? longest : NAME_MAX;
}

/// Creates the temporary file for the target `name` in `folder` ("" for the root folder). It has
/// a short name of its own, ".lumivane-<pid>-<n>.tmp", so that every name the folder holds can be
/// written (the target's name with a suffix could be one too long); it is created exclusively,
/// so it never replaces a file, and further names are tried while one exists. A target name
/// longer than the folder's file system holds fails here, before anything is written, with what
/// creating it would say (Create, ENAMETOOLONG, the target's path).
FileError CreateTemporary(const std::string& folder, const std::string& name, FileDescriptor& file) {
    // Shared by all threads of the process: the atomic increment gives each attempt its own
    // number, and the process id separates processes.
    static std::atomic<unsigned> counter{0};
    if (name.size() > static_cast<std::size_t>(LongestNameIn(folder.empty() ? "/" : folder)))
        return FileError(FileErrorKind::Create, folder + "/" + name, ENAMETOOLONG);
    OpenOptions options;
    options.access = FileAccess::Write;
    options.create = true;
    options.exclusive = true;
    options.lockForWriting = true;
    for (int attempt = 0;; ++attempt) {
        const std::string temporary = folder + "/.lumivane-" + std::to_string(::getpid()) + "-" +
                                      std::to_string(counter.fetch_add(1)) + ".tmp";
        FileError error = OpenFile(temporary, options, file);
        if (!error) return error;
        // Only a name that already exists is worth another try; a missing folder or denied
        // permission would fail again under each new name.
        const bool taken = error.Kind() == FileErrorKind::Open && error.Errno() == EEXIST;
        // Attempts 0 to 100 are made, 101 in all, before an existing name is reported as the
        // failure.
        if (!taken || attempt >= 100) {
            // Reported as what it is: a file that could not be created.
            if (error.Kind() == FileErrorKind::Open)
                return FileError(FileErrorKind::Create, temporary, error.Errno());
            ::unlink(temporary.c_str());
            return error;
        }
    }
}

}  // namespace

// The order carries the guarantee: write, set permissions, flush, close, rename, then flush the
// folder. A rename before the flush could leave the target's name on incomplete data after a
// crash.
FileError ReplaceAtomically(const std::string& path, const void* data, std::size_t size) {
    const std::string::size_type slash = path.rfind('/');
    // "/a" gives the folder "/" and the name "a", and a bare "a" gives ".". The temporary file
    // goes into this same folder because rename does not work across file systems.
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    struct stat existing {};
    const bool hasExisting = ::stat(path.c_str(), &existing) == 0;

    FileDescriptor file;
    // The root is passed as "", since CreateTemporary adds the slash itself.
    if (FileError error = CreateTemporary(folder == "/" ? "" : folder, name, file)) return error;
    const std::string temporary = file.Path();
    FileError error = WriteAll(file, data, size);
    // The replaced file keeps its permissions; a new one takes the process's umask.
    if (!error && hasExisting) static_cast<void>(::fchmod(file.Get(), existing.st_mode & 07777));
    if (!error) error = Sync(file);
    // Closing ends the lock; the file is complete by then.
    if (!error) error = file.Close();
    // rename swaps the name in one step, so someone opening the path finds the old file or the
    // complete new one.
    if (!error && ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = FileError(FileErrorKind::Replace, path, errno);
    }
    if (error) {
        // Does nothing when the file was closed before the rename failed.
        static_cast<void>(file.Close());
        ::unlink(temporary.c_str());
        return error;
    }
    // Make the rename itself durable.
    const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The content is in place by now, so a folder that cannot be opened or flushed does not turn
    // the result into a failure.
    if (directory >= 0) {
        static_cast<void>(::fsync(directory));
        static_cast<void>(::close(directory));
    }
    return FileError();
}

ReplacingFile::ReplacingFile(ReplacingFile&& other) noexcept
    : m_file(std::move(other.m_file)), m_target(std::move(other.m_target)) {}

ReplacingFile& ReplacingFile::operator=(ReplacingFile&& other) noexcept {
    if (this != &other) {
        // Removes the temporary file this object was still writing, which would otherwise lose its
        // owner and stay in the folder.
        Discard();
        m_file = std::move(other.m_file);
        m_target = std::move(other.m_target);
    }
    return *this;
}

FileError ReplacingFile::Begin(const std::string& path) {
    // Starting anew gives up an unfinished replacement; its target is left as it was.
    Discard();
    const std::string::size_type slash = path.rfind('/');
    // For a file in the root this is the empty text, the form CreateTemporary expects.
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (FileError error = CreateTemporary(folder, name, m_file)) return error;
    m_target = path;
    return FileError();
}

FileError ReplacingFile::Write(const void* data, std::size_t size) {
    // An open descriptor is the sign that a replacement is in progress. Before Begin, and after
    // Commit, Stage or Discard, the call fails with EBADF.
    if (!m_file.IsOpen()) return FileError(FileErrorKind::Write, m_target, EBADF);
    // A failed write is not remembered, so the caller must follow it with Discard, not Commit.
    return WriteAll(m_file, data, size);
}

FileError ReplacingFile::Commit() {
    if (!m_file.IsOpen()) return FileError(FileErrorKind::Write, m_target, EBADF);
    const std::string temporary = m_file.Path();
    struct stat existing {};
    if (::stat(m_target.c_str(), &existing) == 0) {
        // Permissions are taken from the target as it stands at commit time, not at Begin; 07777
        // drops the file type bits from the mode. This comes before the flush so that the flush
        // covers it too.
        static_cast<void>(::fchmod(m_file.Get(), existing.st_mode & 07777));
    }
    FileError error = Sync(m_file);
    // Closing ends the lock; the file is complete by then.
    if (!error) error = m_file.Close();
    if (!error && ::rename(temporary.c_str(), m_target.c_str()) != 0) {
        error = FileError(FileErrorKind::Replace, m_target, errno);
    }
    // On failure the temporary file is removed and the target keeps its old content. The object is
    // then idle and can Begin again.
    if (error) {
        static_cast<void>(m_file.Close());
        ::unlink(temporary.c_str());
        return error;
    }
    const std::string::size_type slash = m_target.rfind('/');
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : m_target.substr(0, slash));
    const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        static_cast<void>(::fsync(directory));
        static_cast<void>(::close(directory));
    }
    return FileError();
}

// Ends the writing but leaves the target alone. No flush happens here: CommitStaged does that for
// the whole set, so a staged file is not yet durable.
FileError ReplacingFile::Stage(StagedFile& staged) {
    if (!m_file.IsOpen()) return FileError(FileErrorKind::Write, m_target, EBADF);
    const std::string temporary = m_file.Path();
    struct stat existing {};
    if (::stat(m_target.c_str(), &existing) == 0) {
        static_cast<void>(::fchmod(m_file.Get(), existing.st_mode & 07777));
    }
    if (FileError error = m_file.Close()) {
        ::unlink(temporary.c_str());
        return error;
    }
    // From here the temporary file belongs to the holder of `staged`, who must commit or delete
    // it; with the descriptor closed, Discard no longer touches it.
    staged.temporary = temporary;
    staged.target = m_target;
    return FileError();
}

namespace {

/// The folder part of `path`: "." for a bare name, "/" for a file in the root.
std::string FolderOf(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

}  // namespace

// The set is not replaced as one unit. If the third rename fails, `committed` is 2, the first two
// targets have their new content, and the remaining temporary files are still there for the caller
// to deal with.
FileError CommitStaged(const std::vector<StagedFile>& files, std::size_t& committed) {
    committed = 0;
    std::vector<std::string> folders;
    for (const StagedFile& file : files) folders.push_back(FolderOf(file.temporary));
    // unique drops only neighbours that are equal, so the list is sorted first; three files in one
    // folder then need one flush.
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    // One flush of each file system holding the set, rather than one per file: the data is
    // durable before any file takes its name.
    for (const std::string& folder : folders) {
        const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (directory < 0) return FileError(FileErrorKind::Open, folder, errno);
        const int synced = ::syncfs(directory);
        // Saved before the close, which may overwrite errno.
        const int syncError = errno;
        static_cast<void>(::close(directory));
        // A failed flush returns before the first rename, with `committed` at 0 and the targets
        // untouched.
        if (synced != 0) return FileError(FileErrorKind::Flush, folder, syncError);
    }
    for (const StagedFile& file : files) {
        if (::rename(file.temporary.c_str(), file.target.c_str()) != 0) {
            return FileError(FileErrorKind::Replace, file.target, errno);
        }
        ++committed;
    }
    // Make the renames durable (best effort, as for a single file).
    for (const std::string& folder : folders) {
        const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (directory >= 0) {
            static_cast<void>(::fsync(directory));
            static_cast<void>(::close(directory));
        }
    }
    return FileError();
}

void ReplacingFile::Discard() noexcept {
    // After Commit or Stage the descriptor is closed, so this returns without deleting a file that
    // has been installed or handed over.
    if (!m_file.IsOpen()) return;
    const std::string temporary = m_file.Path();
    static_cast<void>(m_file.Close());
    ::unlink(temporary.c_str());
}

}  // namespace platform
}  // namespace lumivane
