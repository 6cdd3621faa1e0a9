#pragma once
// CAcquisitionWritableFile: creates a KVF side file (index or quick-information table), writes
// its header frames, guards free disk space while the writer appends, and closes it with the
// file-end record. While it is open the file carries the write lock, so readers see it as
// being acquired.

#include <cstdint>
#include <string>
#include <vector>

#include "backends/kvf/container/acquisition_readable_file.h"
#include "backends/kvf/container/kvf_block_io.h"
#include "backends/kvf/container/kvf_record_format.h"
#include "foundation/gvl/src/generic/guid.h"

namespace QORV {
namespace OMRA {
namespace KVF {

class CAcquisitionWritableFile {
public:
    /// `kind` is kTable or kIndex.
    explicit CAcquisitionWritableFile(KvfSideFileKind kind);
    /// Close, whose failure is not reported.
    ~CAcquisitionWritableFile();
    CAcquisitionWritableFile(const CAcquisitionWritableFile&) = delete;
    CAcquisitionWritableFile& operator=(const CAcquisitionWritableFile&) = delete;

    /// CheckForWriting, then creates `fileName` in `folder` and writes the header frame (first
    /// record at 152) and the library-header frame carrying `guid`. Throws what CheckForWriting
    /// throws, COMRAFileException 98 when the file cannot be created, and 101 for a short write.
    void Create(const std::string& folder, const std::string& fileName, const GVL::GENERIC::CGuid& guid);

    /// Makes sure `bytes` plus a reserve of 1,000,000 bytes are free on the folder's file system.
    /// Otherwise writes the file-end record and throws COMRAFileException 121 (with the check's
    /// text) or 127 "GetDiskFreeSpaceEx failed" when the free space is unknown.
    void EnsureDiskSpace(uint64_t bytes);

    /// Writes the table head (table files) or index-table head (index files) as a frame.
    void WriteTableHead();
    void WriteIndexHead();
    /// Appends one index entry as a frame.
    void WriteIndexEntry(const KvfIndexEntry& entry);
    /// Appends `payload` as a frame, in one write.
    void WriteFramed(const CCRCBufferAccess& payload);

    /// Writes the file-end record (unless it was the last write) and closes the file, which is
    /// closed afterwards in every case. False when the record or the close failed; true, doing
    /// nothing, when no file is open.
    bool Close() noexcept;

    const std::string& GetPath() const noexcept { return m_path; }
    CFileAccessLOWSTDIO& GetFile() noexcept { return m_file; }

private:
    void WriteFileEndRecord();

    KvfSideFileKind m_kind;
    std::string m_folder;
    std::string m_path;
    GVL::GENERIC::CGuid m_guid;
    CFileAccessLOWSTDIO m_file;
    KvfSideFileHeader m_fileHeader;
    KvfLibraryHeader m_libraryHeader;
    CCRCBufferAccess m_payload;
    // A whole frame as it is written, reused from frame to frame.
    std::vector<uint8_t> m_frame;
    bool m_fileEndIsLast = false;
};

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
