#pragma once
// CTarnex: one open Tarnex container file (analysis.klo), read-only.
//
// The constructor opens the file, checks its header, walks every session (reading each
// session's directory, or rebuilding it from the blocks when it cannot be used) and verifies
// the file checksum. Afterwards blocks are read by id through the sessions held in memory.
//
//   CTarnex container("/data/run.d/analysis.klo", true);
//   const CBinary payload = container.ReadDataBlock(id);
//
// Every handle is opened for reading and the container is marked read-only: nothing here
// writes, truncates or creates a file. Reads are positioned (pread), so the position the
// container remembers is bookkeeping only. The handle may be closed while the object lives
// (CloseFile); the next read reopens it, unless the file changed in between (0xC4000032).
//
// Files of 4 GiB or more are refused at open: every position stored in a container is a u32.
// Problems the container can live with are reported through the function proxy; errors are
// CKPSExceptions; file errors of the platform surface as CMFCException from reads after
// construction (the constructor turns them into CKPSException 0xC400005F).
//
// A container has no lock of its own: one thread at a time.

#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "backends/klo/tarnex/file_state.h"
#include "backends/klo/tarnex/tarnex_directory.h"
#include "backends/klo/tarnex/tarnex_format.h"
#include "backends/klo/tarnex/tarnex_session.h"
#include "foundation/gvl/src/generic/binary_buffer.h"
#include "foundation/gvl/src/generic/md5.h"
#include "platform/files/file_io.h"

namespace Tarnex {

class CTarnex {
public:
    using CKey = Tarnex::CKey;
    using DataBlockHeader = Tarnex::DataBlockHeader;
    using CDirectory = Tarnex::CDirectory;
    using CSession = Tarnex::CSession;
    using COldSession = Tarnex::COldSession;

    /// The checksum position of a file too short to hold one.
    static constexpr uint64_t kUnknownPosition = 0xFFFFFFFFu;
    /// Files of this size or more cannot be containers.
    static constexpr uint64_t kMaxFileLength = uint64_t{1} << 32;

    /// Opens the container at `path` (separators normalised). Errors, all CKPSException:
    /// 0xC4000060 the path is a folder; 0xC4000063 the path is missing and `mustExist`;
    /// 0xC400005F the path is missing otherwise (nothing is created), the file cannot be opened
    /// or read, is 4 GiB or larger, or holds a block type beyond the indexed ones; 0xC4000040 a
    /// short header, a wrong magic or a nonzero reserved word. A damaged session is walked
    /// around as ReadSessions says and makes the checksum invalid, not the open fail.
    CTarnex(const std::string& path, bool mustExist);
    ~CTarnex();
    CTarnex(const CTarnex&) = delete;
    CTarnex& operator=(const CTarnex&) = delete;

    /// Opens the handle if it is closed; with `checkChanged` a file changed since the handle
    /// was closed is CKPSException 0xC4000032 (path). A file that cannot be opened throws
    /// CMFCException.
    void OpenFile(bool checkChanged);
    /// Reads `count` bytes at `position`, reopening the handle when it is closed; `position`
    /// moves behind what was read. True only when all bytes were read. A failed read throws
    /// CMFCException.
    bool ReadData(uint64_t& position, void* buffer, uint32_t count);
    /// Remembers `position` as the handle's.
    void SetFilePosition(uint64_t position);
    /// Checks the 18-byte file header and takes the next block id from it.
    void CheckTarnexHeader();
    /// Walks every session from offset 18 to the checksum position, adding each to the list.
    /// False when a session is damaged: zero length, unverified, followed by a nonzero
    /// terminator, unreadable (the walk ends there), or a second rebuilt one (the walk ends at
    /// once and neither is added). A single rebuilt session is added at the end, unrepaired.
    bool ReadSessions();
    /// Compares the file checksum on disk with the MD5 over the sessions' checksums.
    bool CheckChecksum();
    /// Appends `session` and feeds its checksum to the file MD5.
    void AddSession(std::unique_ptr<CSession> session);
    /// Closes the handle and remembers the file's state for the change check.
    void CloseFile();
    /// Forgets every session and walks the file again (the file checksum is not tested again).
    bool ReReadSessions();
    /// ReReadSessions.
    void Refresh();
    /// Whether the file changed (or vanished) since the handle was closed. With the handle open
    /// the container's own view counts: false.
    bool WasChangedWithoutUs();

    /// The session holding block `id`, with the block's position (and header, checked, when
    /// asked). An id in no session is CKPSException 0xC4000038.
    CSession& FindSessionFor(uint32_t id, uint64_t& position, DataBlockHeader* header = nullptr);
    /// Reads block `id` (whole form). The header must name `id` (0xC400003C "uniqueID mismatch"
    /// otherwise). Errors as FindSessionFor and CSession::ReadDataBlockDirect.
    void ReadDataBlockDirect(uint32_t id, eDataBlockType& type, uint32_t& flags, KeyArray& keys,
                             QORV::GVL::GENERIC::CBinary& payload, bool* checksumOk = nullptr);
    /// The payload of block `id`.
    QORV::GVL::GENERIC::CBinary ReadDataBlock(uint32_t id);

    const std::string& Path() const noexcept { return m_path; }
    bool IsReadOnly() const noexcept { return m_readOnly; }
    /// Marks the container read-only (a session that could not be rebuilt).
    void MarkReadOnly() noexcept { m_readOnly = true; }
    bool IsHandleOpen() const noexcept { return m_file.IsOpen(); }
    /// The outcome of the walk and the file checksum test at open.
    bool IsChecksumValid() const noexcept { return m_checksumValid; }
    uint32_t NextBlockId() const noexcept { return m_nextBlockId; }
    uint64_t FilePosition() const noexcept { return m_filePosition; }
    uint64_t ChecksumPosition() const noexcept { return m_checksumPosition; }
    /// The file's length when it was opened.
    uint64_t FileLength() const noexcept { return m_fileLength; }
    const std::vector<std::unique_ptr<CSession>>& Sessions() const noexcept { return m_sessions; }
    int ReferenceCount() const noexcept { return m_referenceCount; }
    /// Set once a damaged session was repaired, so that a fresh object is built from the file;
    /// a container that only reads never repairs.
    bool ReopenAfterRepair() const noexcept { return m_reopenAfterRepair; }
    /// Seconds since the epoch of the last open, read or cache hit.
    int64_t LastAccess() const noexcept { return m_lastAccess; }
    /// Updates the last access.
    void Touch() noexcept { m_lastAccess = Now(); }

    /// Container handles open in the process.
    static int OpenHandleCount() noexcept { return s_openHandles.load(); }

private:
    static int64_t Now() noexcept { return static_cast<int64_t>(std::time(nullptr)); }

    /// The file length at the handle, refusing 4 GiB or more.
    void TakeFileLength();
    /// Closes the handle without remembering the file's state (a failed open).
    void DropHandle() noexcept;
    /// ReadSessions, with a block type beyond the indexed ones turned into 0xC400005F.
    bool WalkSessions();

    int m_referenceCount = 0;
    std::string m_path;
    bool m_reopenAfterRepair = false;
    bool m_readOnly = false;
    QORV::GVL::GENERIC::CMD5 m_fileChecksum;
    lumivane::platform::FileDescriptor m_file;
    CFileState m_rememberedState;
    uint64_t m_filePosition = 0;
    uint64_t m_checksumPosition = kUnknownPosition;
    int64_t m_lastAccess = 0;
    std::vector<std::unique_ptr<CSession>> m_sessions;
    bool m_checksumValid = false;
    uint32_t m_nextBlockId = 1;
    uint64_t m_fileLength = 0;

    static std::atomic<int> s_openHandles;
};

}  // namespace Tarnex
