#pragma once
// File input and output of the system: the one place that opens, reads, writes and replaces
// files through POSIX calls.
//
// Opening never waits. A FIFO without a peer would otherwise hold open() until a writer or
// reader appeared, so every open is non-blocking and the flag is cleared again once the
// descriptor exists and its kind was checked. By default only regular files are accepted; a
// caller that really works on devices or pipes asks for them (OpenOptions::acceptSpecialFiles).
// Folders are never opened. Descriptors are close-on-exec and never become a controlling
// terminal.
//
// Errors. Every operation that can fail returns a FileError, which is empty on success and
// otherwise holds what failed (FileErrorKind), the errno value when the system reported one,
// and the path of the file. Callers branch on the kind; Message() gives the text:
//   "cannot open /a/b: No such file or directory", "/a/b is not a regular file",
//   "/a/b is larger than 1024 bytes". The path is given once, where a file is opened: the
// descriptor carries it to every later operation.
//
// Interrupted calls (EINTR) are repeated and partial reads and writes resumed; a write that
// makes no progress counts as an error (EIO).

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lumivane {
namespace platform {

/// What failed. The text of each kind is in FileError::Message.
enum class FileErrorKind {
    None,            ///< no error
    Open,            ///< open(2) (or setting the descriptor up) failed: "cannot open"
    Examine,         ///< fstat(2) failed: "cannot examine"
    NotRegularFile,  ///< the path names a folder, or a device, FIFO or socket not asked for
    TooLarge,        ///< the file holds more bytes than the caller allows
    Lock,            ///< the OFD write lock was refused (another writer holds the file): "cannot lock"
    Read,            ///< "cannot read"
    Write,           ///< "cannot write"
    Truncate,        ///< "cannot truncate"
    Flush,           ///< fsync(2) failed: "cannot flush"
    Close,           ///< close(2) reported an error (a write may be lost): "cannot close"
    Create,          ///< a temporary file could not be created: "cannot create"
    Replace,         ///< the rename over the target failed: "cannot replace"
};

/// The outcome of a file operation: empty (false) on success, else the failure.
class [[nodiscard]] FileError {
public:
    /// No error.
    FileError() = default;
    /// A failure of `kind` on `path`; `error` is the errno value (0 when there is none).
    FileError(FileErrorKind kind, std::string path, int error = 0);

    /// True when the operation failed.
    explicit operator bool() const noexcept { return m_kind != FileErrorKind::None; }

    FileErrorKind Kind() const noexcept { return m_kind; }
    /// The errno value, or 0 for the kinds the system did not report (NotRegularFile, TooLarge).
    int Errno() const noexcept { return m_errno; }
    const std::string& Path() const noexcept { return m_path; }
    /// The byte limit a TooLarge error exceeded; 0 for other kinds.
    std::size_t Limit() const noexcept { return m_limit; }

    /// "cannot <verb> <path>: <strerror>" for the kinds the system reports, "<path> is not a
    /// regular file", "<path> is larger than <limit> bytes"; empty on success.
    std::string Message() const;
    /// What the system said ("Permission denied") for the kinds it reports; Message() for the
    /// others. The reason alone, for a text that names the file itself.
    std::string SystemReason() const;

    /// A TooLarge error for `path` and `limit`.
    static FileError TooLarge(std::string path, std::size_t limit);

private:
    FileErrorKind m_kind = FileErrorKind::None;
    int m_errno = 0;
    std::size_t m_limit = 0;
    std::string m_path;
};

/// An open file: owns one descriptor, closes it on destruction, and remembers the path it was
/// opened with for error texts. Move-only.
class FileDescriptor {
public:
    /// Holds nothing.
    FileDescriptor() noexcept = default;
    /// Takes ownership of `fd` (may be negative: holds nothing).
    FileDescriptor(int fd, std::string path) noexcept;
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept;
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    bool IsOpen() const noexcept { return m_fd >= 0; }
    int Get() const noexcept { return m_fd; }
    const std::string& Path() const noexcept { return m_path; }

    /// Gives the descriptor up without closing it; the holder is empty afterwards.
    int Release() noexcept;
    /// Closes now. A Close error means data written earlier may not have reached the file; the
    /// descriptor is released in every case. Closing an empty holder succeeds.
    FileError Close();

private:
    int m_fd = -1;
    std::string m_path;
};

enum class FileAccess { Read, Write, ReadWrite };

/// How OpenFile opens. The default opens an existing regular file for reading.
struct OpenOptions {
    FileAccess access = FileAccess::Read;
    bool create = false;     ///< create the file when missing (permissions 0666 less the umask)
    bool exclusive = false;  ///< with `create`: fail when the file exists (EEXIST)
    bool append = false;     ///< every write goes to the end of the file
    /// With write access, on a regular file: take the OFD write lock of
    /// platform/files/write_lock_probe.h before anything else happens to the file; a file
    /// another writer holds gives a Lock error. There is no truncating open: truncate with
    /// Truncate once the lock is held, so a file someone else is writing is never emptied.
    bool lockForWriting = false;
    /// Also accept character and block devices, FIFOs and sockets (still without waiting for a
    /// peer: a FIFO opened for writing without a reader fails with ENXIO).
    bool acceptSpecialFiles = false;
};

/// Opens `path` as `options` say. On success `file` holds the descriptor (in blocking mode);
/// on failure `file` is left empty. Errors: Open, Examine, NotRegularFile, Lock.
FileError OpenFile(const std::string& path, const OpenOptions& options, FileDescriptor& file);

/// Opens the regular file `path` for reading and tells its length from the same status query:
/// the short road of readers that open many small files. Unlike OpenFile the descriptor stays
/// non-blocking, which changes nothing for a regular file and spares two calls per open. On
/// failure `file` is left empty and `length` 0. Errors: Open, Examine, NotRegularFile.
FileError OpenRegularFileForReading(const std::string& path, FileDescriptor& file, std::uint64_t& length);

/// Reads the rest of `file` from its position into `content` (replaced). TooLarge, with
/// `content` emptied, when the file holds more than `maxBytes` bytes; Read when a read fails.
FileError ReadAll(const FileDescriptor& file, std::size_t maxBytes, std::string& content);

/// Opens the regular file `path` for reading and reads all of it (see OpenFile and ReadAll).
FileError ReadFile(const std::string& path, std::size_t maxBytes, std::string& content);

/// One read(2) of at most `size` bytes at the position, repeated when interrupted. `got` is the
/// count read, 0 at the end of the file. Error: Read.
FileError ReadSome(const FileDescriptor& file, void* buffer, std::size_t size, std::size_t& got);

/// The length of `file` in bytes (fstat). Error: Examine.
FileError FileLength(const FileDescriptor& file, std::uint64_t& length);

/// The bytes `file` holds from its position to its end (0 when positioned at or beyond the
/// end), so that a reader can check a count before it allocates for it. Error: Examine, also
/// for a descriptor that cannot be positioned (a pipe).
FileError BytesFromPosition(const FileDescriptor& file, std::uint64_t& remaining);

/// Writes all `size` bytes at the position (or at the end in append mode). Error: Write; the
/// count written before the failure is unknown, so the file must be treated as broken.
FileError WriteAll(const FileDescriptor& file, const void* data, std::size_t size);

/// Sets the file's length. Error: Truncate.
FileError Truncate(const FileDescriptor& file, off_t length);

/// Makes the written data durable (fsync). Error: Flush.
FileError Sync(const FileDescriptor& file);

/// Replaces the file at `path` with `size` bytes from `data` so that a reader sees either the
/// old file or the whole new one: writes a new file beside it under the OFD write lock, gives
/// it the old file's permissions (a new file takes the umask's), flushes it, closes it and
/// renames it over `path`, then flushes the folder so that the rename itself is durable (that
/// last step is best effort: the new file is in place whatever it answers). On failure the
/// temporary file is removed and `path` is as it was. The folder must exist; a symbolic link at
/// `path` is replaced by a file (resolve it first to keep it).
/// The temporary file has a short name of its own (".lumivane-<pid>-<n>.tmp"), so every name the
/// folder holds can be written, and is created exclusively, so it never replaces another file.
/// A name longer than the folder's file system holds fails at once: Create with ENAMETOOLONG
/// on `path`. Errors: Create, Lock, Write, Flush, Close (on the temporary file); Replace (on
/// `path`).
FileError ReplaceAtomically(const std::string& path, const void* data, std::size_t size);

/// A complete file waiting under its temporary name for its target name.
struct StagedFile {
    std::string temporary;
    std::string target;
};

/// A file written piece by piece that replaces `path` only when it is complete: Begin creates a
/// new file beside the target (named as ReplaceAtomically names it) under the OFD write lock;
/// Write writes at its end; Commit gives it the old file's permissions (a new file takes the umask's),
/// flushes, closes and renames it over the target, then flushes the folder (best effort).
/// Discard, a failed Commit and the destructor remove the temporary file, so a failed writer
/// leaves the target as it was. Move-only. Errors as ReplaceAtomically's.
class ReplacingFile {
public:
    ReplacingFile() noexcept = default;
    ~ReplacingFile() { Discard(); }
    ReplacingFile(ReplacingFile&& other) noexcept;
    ReplacingFile& operator=(ReplacingFile&& other) noexcept;
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    /// Discards what is open, then creates the temporary file for `path`. The folder must exist.
    FileError Begin(const std::string& path);
    /// Writes all bytes at the end. Error: Write (nothing is discarded yet: the caller decides).
    FileError Write(const void* data, std::size_t size);
    /// Makes the written bytes the file at the target path; afterwards nothing is open.
    FileError Commit();
    /// Closes and removes the temporary file; nothing is open afterwards.
    void Discard() noexcept;
    /// Closes the temporary file without flushing it and hands it to `staged`; nothing is open
    /// afterwards. A writer of many files stages each and commits them together (CommitStaged),
    /// so that the set is flushed once rather than file by file. Errors: Write (nothing open),
    /// Close (the temporary file is then removed).
    FileError Stage(StagedFile& staged);

    bool IsOpen() const noexcept { return m_file.IsOpen(); }
    /// The descriptor of the temporary file; -1 when nothing is open.
    int Descriptor() const noexcept { return m_file.Get(); }
    const std::string& TargetPath() const noexcept { return m_target; }
    /// Empty when nothing is open.
    const std::string& TemporaryPath() const noexcept { return m_file.Path(); }

private:
    FileDescriptor m_file;
    std::string m_target;
};

/// Commits staged files: flushes the file system of each folder involved once (syncfs), which
/// makes the whole set durable in one step, renames each file over its target in order, then
/// flushes each folder once (best effort). `committed` is the number of files renamed, also on
/// failure. Errors: Open or Flush (on a folder), Replace (on a target); the files not renamed
/// are left for the caller to remove.
FileError CommitStaged(const std::vector<StagedFile>& files, std::size_t& committed);

// ---- on raw descriptors ----------------------------------------------------------------------
// For owners that keep a bare descriptor (the container file access) or must not allocate (the
// log sink). Both answer 0 or the errno value of the failure.

/// Writes all `size` bytes to `fd` as WriteAll does. A write that makes no progress gives EIO.
int WriteFully(int fd, const void* data, std::size_t size) noexcept;
/// Reads until `size` bytes arrived or the end of the file; `got` is the count read.
int ReadFully(int fd, void* data, std::size_t size, std::size_t& got) noexcept;
/// ReadFully at the absolute `offset` (pread): the descriptor's position is not used or moved.
/// A descriptor that cannot be positioned (a pipe) gives ESPIPE; an offset beyond what the
/// system addresses gives EINVAL.
int ReadFullyAt(int fd, void* data, std::size_t size, std::uint64_t offset, std::size_t& got) noexcept;
/// Writes all `size` bytes at the absolute `offset` (pwrite): the descriptor's position is not
/// used or moved. A write that makes no progress gives EIO; an offset beyond what the system
/// addresses gives EINVAL.
int WriteFullyAt(int fd, const void* data, std::size_t size, std::uint64_t offset) noexcept;

}  // namespace platform
}  // namespace lumivane
