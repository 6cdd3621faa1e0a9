#pragma once
// CFileAccessLOWSTDIO: the owner of one operating-system file descriptor on which the KVF
// container reads and writes whole blocks, with five open modes and 64-bit positioning.
//
// The modes keep the access and creation rules of the container's files. Sharing between
// processes follows the port's rule for "open for writing": a mode with write access places an
// open-file-description write lock on a regular file (platform/files/write_lock_probe.h), so a
// second writer - in this process or another - cannot open it, while readers (mode 0) still can.
// A mode that truncates takes the lock first and truncates afterwards, so a file that another
// writer holds is never emptied.

#include <cstddef>
#include <cstdint>
#include <string>

namespace QORV {
namespace OMRA {
namespace CONTAINER {

/// How Open opens a file. The value is stored and passed as a 32-bit number.
enum FileAccessMode : int32_t {
    kOpenRead = 0,         ///< read; others may read and write; the file must exist
    kOpenReadWrite = 1,    ///< read and write; others may read; the file must exist
    kOpenWrite = 2,        ///< write; others may read; the file must exist
    kCreateReadWrite = 3,  ///< read and write; others may read; truncated, or created when missing
    kCreateWrite = 4,      ///< write; others may read; truncated, or created when missing
};

class CFileAccessLOWSTDIO {
public:
    /// The value of the handle while nothing is open.
    static constexpr int kInvalidHandle = -1;

    /// Closed.
    CFileAccessLOWSTDIO() noexcept = default;
    /// Closes the file when one is open (a failure to close is not reported here: call Close
    /// to learn it).
    ~CFileAccessLOWSTDIO();

    CFileAccessLOWSTDIO(const CFileAccessLOWSTDIO&) = delete;
    CFileAccessLOWSTDIO& operator=(const CFileAccessLOWSTDIO&) = delete;

    /// Opens `path` in `mode`. On an object that is already open nothing happens and the result
    /// is true (the first file stays open). Paths accept '/' and '\' as separators, and the last
    /// component is looked up in its folder without regard to case. Folders are not opened;
    /// devices and FIFOs are, without waiting for a peer (platform/files/file_io.h).
    /// Returns whether a file is open; a file that cannot be opened (missing, no permission,
    /// held by another writer) gives false and throws nothing.
    /// Throws COMRAFileException 98 "invalid access mode" with the path as file name for a mode
    /// other than 0 to 4.
    bool Open(const std::string& path, FileAccessMode mode);

    /// Closes the file. True when an open file was closed without error (a failed close can
    /// report a lost write); false when nothing was open or the close failed. The object is
    /// closed afterwards in every case.
    bool Close() noexcept;

    /// The current position. Throws COMRAFileException 116 "telling failed for low level IO"
    /// (empty file name) when it cannot be read (for example when nothing is open).
    uint64_t Tell() const;

    /// Moves to the absolute `offset`. Throws COMRAFileException 116 "seeking failed for low
    /// level IO" when the move fails or the offset is beyond what the system can address.
    void Seek(uint64_t offset);

    /// The file's length; the position is the same afterwards. Throws COMRAFileException 116
    /// "file length failed for low level IO" when it cannot be determined.
    uint64_t GetFileLength();

    bool IsOpen() const noexcept { return m_open; }
    /// The errno value of the last Open that gave false (EACCES for a file without read
    /// permission); 0 after a successful Open, or when the system gave no reason.
    int LastOpenError() const noexcept { return m_openError; }
    /// The descriptor for the container's block reads and writes; kInvalidHandle when closed.
    int GetHandle() const noexcept { return m_handle; }

    /// Writes all `size` bytes at the descriptor's position, resuming after interrupted or
    /// partial writes. False when any write call fails or makes no progress; the count written
    /// before is then unknown to the caller, so the output must be treated as broken.
    static bool WriteFully(int handle, const void* data, std::size_t size) noexcept;

    /// Reads up to `size` bytes at the descriptor's position, resuming after interrupted or
    /// partial reads until `size` bytes arrived or the end of the file. Returns the count read,
    /// or -1 when a read call fails.
    static int64_t ReadFully(int handle, void* data, std::size_t size) noexcept;
    /// ReadFully at the absolute `offset`, leaving the descriptor's position alone. Returns the
    /// count read, or -1 when a read call fails (`error` then holds its errno value: ESPIPE for a
    /// file that cannot be positioned).
    static int64_t ReadFullyAt(int handle, void* data, std::size_t size, uint64_t offset,
                               int& error) noexcept;

private:
    int m_handle = kInvalidHandle;
    bool m_open = false;
    int m_openError = 0;
};

}  // namespace CONTAINER
}  // namespace OMRA
}  // namespace QORV
