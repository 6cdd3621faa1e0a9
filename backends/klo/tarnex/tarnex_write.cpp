// The write side of a container: block ids, write sessions, closing a session with its
// directory and checksums, and the repair of a session whose writer died.

#include <sys/types.h>

#include <array>
#include <boost/numeric/conversion/converter_policies.hpp>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "backends/klo/tarnex/function_proxy.h"
#include "backends/klo/tarnex/kps_exception.h"
#include "backends/klo/tarnex/tarnex.h"
#include "backends/klo/tarnex/tarnex_write_session.h"
#include "foundation/gvl/src/generic/date_time.h"
#include "foundation/gvl/src/generic/file_helper.h"
#include "foundation/gvl/src/generic/mfc_exception.h"
#include "foundation/gvl/src/generic/record_framing.h"
#include "foundation/gvl/src/generic/record_writer.h"
#include "foundation/sysutils/src/lib/number_text.h"

namespace Tarnex {

namespace GENERIC = QORV::GVL::GENERIC;
using GENERIC::CBinary;
using GENERIC::CMFCException;
using lumivane::platform::FileError;
using lumivane::platform::FileErrorKind;
using qorv::sys::formatInteger;

namespace {

/// The stored bytes of a record of fixed layout (a header, the session terminator), as the file
/// holds it.
template <std::size_t Size, class Record>
std::array<uint8_t, Size> StoredBytes(const Record& record) {
    // The array starts zeroed, so a byte the record does not fill goes to the file as zero.
    std::array<uint8_t, Size> bytes{};
    GENERIC::RecordWriter(bytes.data(), Size, "Tarnex header", GENERIC::ThrowRecordLayoutFault)
        .Store(0, record);
    return bytes;
}

/// The free space a block write needs beyond its estimate, and the space that makes any
/// estimate fit.
constexpr uint64_t kFreeSpaceMargin = 100000;
// 4294967296 bytes, one more than the highest position StoredPosition accepts.
constexpr uint64_t kAmpleFreeSpace = uint64_t{1} << 32;
/// A session holds at most this many blocks besides its directory.
constexpr std::size_t kMaxBlocksPerSession = 2000;

/// "0x0000abcd".
std::string Hex32(uint32_t value) {
    // The text takes 2 + 8 characters and the terminating zero, 11 of the 16.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08" PRIx32, value);
    return text;
}

/// Throws positive_overflow for a position a container cannot store.
uint32_t StoredPosition(uint64_t position) {
    // 0xFFFFFFFF still passes and 0x100000000 throws, so the cast below cannot lose bits.
    if (position > 0xFFFFFFFFu) throw boost::numeric::positive_overflow();
    return static_cast<uint32_t>(position);
}

[[noreturn]] void ThrowBlockNotWritten(const CTarnex& container, uint64_t position) {
    throw CKPSException(KpsError::BlockNotWritten, GVL_SOURCE_LOCATION, container.Path(),
                        formatInteger(position));
}

}  // namespace

// ---- CWriteSession -----------------------------------------------------------------------------

CWriteSession::CWriteSession(CTarnex& container, uint64_t start, uint32_t sessionType) noexcept
    : CSession(container, start), m_writePosition(start) {
    // Status words and length match the open header that OpenWriteSession writes. They replace the
    // base defaults, where the first two status words are 0xFFFFFFFF.
    m_sessionType = sessionType;
    m_status = {0, 0, 0};
    m_length = 0;
}

CWriteSession::~CWriteSession() = default;

// WriteData moves m_writePosition on success and leaves it alone on failure, so it stays at the
// beginning of the piece that could not be written.
bool CWriteSession::Write(const void* data, uint32_t count) {
    return m_container->WriteData(m_writePosition, data, count);
}

// Bytes to set aside for the directory block that closing the session still has to write. Without
// a planned size it counts 45 bytes per entry and 45 more: 10 entries give 495.
uint64_t CWriteSession::DirectoryEstimate() const noexcept {
    const uint32_t planned = m_directory.PlannedSize();
    if (planned != 0) return planned;
    return uint64_t{m_directory.Entries().size()} * 45 + 45;
}

// Writes one block at m_writePosition in the order header, payload, checksum, reserve, then enters
// it in the directory. A wildcard key or a position beyond 32 bits throws before the first byte is
// written; a failed write throws BlockNotWritten and may leave part of the block in the file.
void CWriteSession::AddDataBlockDirect(uint32_t id, uint32_t type, uint32_t flags, const KeyArray& keys,
                                       const CBinary& payload, uint32_t reserve, bool compressed) {
    const KeySet set = KeySet::From(keys);
    if (set.HasWildcard())
        throw CKPSException(KpsError::WildcardKeyInDirectory, GVL_SOURCE_LOCATION, "CDirectory::Add_T(", ")");
    DataBlockHeader header{};
    header.magic = compressed ? kCompressedBlockMagic : kRawBlockMagic;
    header.storedSize = payload.GetSize();
    header.reserveSize = reserve;
    header.type = type;
    header.id = id;
    header.flags = flags;
    header.keyPresence = set.PresenceBits();
    for (int i = 0; i < kKeyCount; ++i) header.keyValues[i] = set.values[static_cast<std::size_t>(i)];

    // Nothing is written for a block the file cannot address.
    const uint64_t start = m_writePosition;
    // Both calls are made for their exception alone. A block of 100 stored bytes with a reserve of
    // 20 takes 48 + 100 + 16 + 20 = 184 bytes, and the position behind it must fit 32 bits too,
    // since whatever is written next starts there.
    StoredPosition(start);
    StoredPosition(start + kDataBlockHeaderSize + uint64_t{header.storedSize} + kChecksumSize + reserve);

    // The checksum covers the header and the stored (possibly deflated) bytes but not the reserve.
    // The header must therefore be complete here; a field changed later would no longer match.
    const Digest checksum = BlockChecksum(header, payload.GetData(), header.storedSize);
    if (!Write(StoredBytes<kDataBlockHeaderSize>(header).data(), kDataBlockHeaderSize))
        ThrowBlockNotWritten(*m_container, start);
    if (header.storedSize != 0 && !Write(payload.GetData(), header.storedSize))
        ThrowBlockNotWritten(*m_container, start);
    if (!Write(checksum.data(), kChecksumSize)) ThrowBlockNotWritten(*m_container, start);
    if (reserve > 0) {
        const std::vector<uint8_t> spaces(reserve, kSpareByte);
        if (!Write(spaces.data(), reserve)) ThrowBlockNotWritten(*m_container, start);
    }
    // The directory block's checksum is not part of the session checksum.
    if (id != m_directory.DirectoryBlockId()) m_sessionMd5.Update(checksum.data(), kChecksumSize);
    // Entered last, so a block whose writing failed never appears in the directory. The 32-bit sum
    // cannot wrap: the position check above has already bounded stored size and reserve together.
    m_directory.Add(type, start, id, flags, keys, header.storedSize + reserve);
}

// Chooses the stored form by `kind` and hands over to the overload above. A `kind` other than the
// two named ones stores the payload raw.
void CWriteSession::AddDataBlockDirect(uint32_t id, uint32_t type, uint32_t flags, const KeyArray& keys,
                                       const CBinary& payload, int kind, uint32_t reserve) {
    if (kind == kAlreadyCompressed) {
        AddDataBlockDirect(id, type, flags, keys, payload, reserve, true);
    } else if (kind == kCompressIfSmaller) {
        CBinary deflated;
        // A tie goes to the deflated form: 500 bytes that deflate to 500 are stored compressed.
        // When Compress fails, the payload is stored as it is.
        if (payload.Compress(deflated, kCompressionLevel) && deflated.GetSize() <= payload.GetSize())
            AddDataBlockDirect(id, type, flags, keys, deflated, reserve, true);
        else
            AddDataBlockDirect(id, type, flags, keys, payload, reserve, false);
    } else {
        AddDataBlockDirect(id, type, flags, keys, payload, reserve, false);
    }
}

// Completes the session in the file: directory block, session checksum, and the header last. Until
// that last write the header holds length 0, which is how a reader recognises a session its writer
// did not finish. `checksum` and `start` are delivered even when the header cannot be updated.
void CWriteSession::Finish(CBinary& checksum, uint64_t& start) {
    start = m_start;
    checksum = m_sessionMd5.GetDigest();
    const uint64_t directoryStart = m_writePosition;
    // GetNewID rewrites the file header at the front of the file, but the session writes at its
    // own m_writePosition, so the directory still begins at directoryStart.
    m_directory.WriteOut(m_container->GetNewID(), *this);
    m_checksumPosition = m_writePosition;
    if (!Write(checksum.GetData(), checksum.GetSize()))
        ThrowBlockNotWritten(*m_container, m_checksumPosition);

    SessionHeader header{};
    // A copy, because WriteData moves the position it is given and m_start must stay.
    uint64_t at = m_start;
    if (!m_container->ReadData(at, &header, kSessionHeaderSize)) {
        // This exit and the two like it report without throwing, and leave m_length and m_checksum
        // as they were.
        ReportError("CTarnex::CWriteSession::Finish(): Cannot read in header!");
        return;
    }
    if (header.magic != kSessionMagic) {
        ReportError("Session:Finish: Magic mismatch @ " + formatInteger(m_start) +
                    " is: " + Hex32(header.magic) + " but should be: " + Hex32(kSessionMagic));
        return;
    }
    // Both values count from the session's start, and the length includes the session checksum.
    // With a start of 1000, a directory at 5000 and a write position of 5300, the length is 4300
    // and the directory offset 4000.
    header.length = StoredPosition(m_writePosition - m_start);
    header.directoryOffset = StoredPosition(directoryStart - m_start);
    at = m_start;
    if (!m_container->WriteData(at, StoredBytes<kSessionHeaderSize>(header).data(), kSessionHeaderSize)) {
        ReportError("CTarnex::CWriteSession::Finish(): Cannot re-write header!");
        return;
    }
    m_length = header.length;
    m_checksum = checksum;
}

// Continues another session's blocks. The base takes over the extent and rebuilds the directory;
// this override then prepares writing behind those blocks.
void CWriteSession::TransferStatus(CSession& other) {
    CSession::TransferStatus(other);
    // The next write goes behind the extent taken over, no longer directly behind the session
    // header, where it would overwrite the blocks.
    m_writePosition = m_start + m_length;
    // The blocks taken over belong to this session's checksum as much as the ones it writes.
    m_sessionMd5.Reset();
    // MD5 depends on order, so the checksums go in by directory order, as
    // COldSession::CalculateChecksum takes them.
    for (const DirEntry& entry : m_directory.Entries()) {
        DataBlockHeader header{};
        CBinary blockChecksum;
        if (DataBlock_LoadHeaderAndChecksum(*m_container, entry.position, header, blockChecksum))
            m_sessionMd5.Update(blockChecksum);
    }
}

// The session type is not taken over; RepairSession passes it to OpenWriteSession instead. Start
// and length must be set before the rebuild, because the scan runs from one to the end the other
// gives.
void CSession::TransferStatus(CSession& other) {
    m_start = other.m_start;
    m_checksumPosition = other.m_checksumPosition;
    m_status = other.m_status;
    m_length = other.m_length;
    uint64_t end = 0;
    bool rebuilt = false;
    try {
        // Without a ScanStop argument, a magic that no block has arrives as an exception. It is
        // treated like a scan that returns false: reported, with the caller going on.
        rebuilt = RebuildDirectory(end);
    } catch (const std::exception&) {
        rebuilt = false;
    }
    if (!rebuilt) ReportError("couldn't rebuild-directory while CSession::TransferStatus!");
}

// ---- CTarnex -----------------------------------------------------------------------------------

void AssertTarnexWritable(CTarnex& container) {
    // Refreshed first, so that a file whose read-only attribute has been removed since is not
    // refused.
    container.RefreshReadOnly();
    if (container.IsReadOnly())
        throw CKPSException(KpsError::ContainerReadOnly, GVL_SOURCE_LOCATION, container.Path());
}

// Can turn a read-only container writable, never the reverse. After a failed write session
// m_writeFailed blocks it, so this object stays read-only.
void CTarnex::RefreshReadOnly() {
    // Only a container opened for writing may become writable; one opened for reading stays so.
    if (!m_readOnly || m_access != TarnexAccess::ReadWrite || m_writeFailed) return;
    try {
        GENERIC::CFileStatus status;
        if (!GENERIC::CFileHelper::GetStatus(m_path.c_str(), status)) return;
        const uint32_t notPlain = GENERIC::kFileAttributeDirectory | GENERIC::kFileAttributeVolumeLabel |
                                  GENERIC::kFileAttributeReadOnly;
        if ((status.m_attribute & notPlain) != 0) return;
        m_readOnly = false;
        // The handle may be one opened for reading. With it closed, the next WriteHeader or
        // WriteData opens the file again for writing.
        CloseFile();
    } catch (const std::exception&) {
    }
}

// The file header is written before the id is handed out: with m_nextBlockId at 7 the file holds 8
// when 7 is returned, so a writer that dies afterwards does not lead to a second block 7. If the
// write throws, the counter has already moved and the id is skipped.
uint32_t CTarnex::GetNewID() {
    AssertTarnexWritable(*this);
    const uint32_t id = m_nextBlockId;
    m_headerDirty = true;
    ++m_nextBlockId;
    WriteHeader();
    return id;
}

void CTarnex::WriteHeader() {
    if (!IsHandleOpen()) OpenFile(true);
    FileHeader header{};
    std::memcpy(header.magic, kFileMagic, sizeof kFileMagic);
    header.nextBlockId = m_nextBlockId;
    header.reserved = 0;
    // Written straight to offset 0 without going through WriteData, so a failure is a
    // CMFCException here and not a false return.
    const int error = lumivane::platform::WriteFullyAt(
        m_file.Get(), StoredBytes<kFileHeaderSize>(header).data(), kFileHeaderSize, 0);
    if (error != 0) throw CMFCException(FileError(FileErrorKind::Write, m_path, error), GVL_SOURCE_LOCATION);
    m_filePosition = kFileHeaderSize;
    if (m_fileLength < kFileHeaderSize) m_fileLength = kFileHeaderSize;
    m_headerDirty = false;
    Touch();
    GetTarnexHooks()->Wrote(m_path);
}

// Has two ways to fail: a read-only container throws, while a write that is too long or fails
// returns false after a report. `position` moves only on success, so callers may pass their own
// running position.
bool CTarnex::WriteData(uint64_t& position, const void* data, uint32_t count) {
    RefreshReadOnly();
    if (m_readOnly) throw CKPSException(KpsError::ContainerReadOnly, GVL_SOURCE_LOCATION, m_path);
    if (!IsHandleOpen()) OpenFile(true);
    // The checks of blocks read before hold only while nothing is written.
    if (!m_blockChecks.empty()) m_blockChecks.clear();
    // Writes are positioned (pwrite): the remembered position is bookkeeping only.
    m_filePosition = position;
    // The sum is formed in 64 bits and cannot wrap for positions a container can store. A write
    // ending exactly at kMaxFileLength is allowed.
    if (position + count > kMaxFileLength) {
        ReportError("Tarnex: Write error on " + m_path + " @" + formatInteger(m_filePosition) + " for " +
                    formatInteger(count) + " bytes.");
        return false;
    }
    const int error = lumivane::platform::WriteFullyAt(m_file.Get(), data, count, position);
    if (error != 0) {
        ReportError("Tarnex: Write error on " + m_path + " @" + formatInteger(m_filePosition) + " for " +
                    formatInteger(count) + " bytes.");
        return false;
    }
    m_filePosition += count;
    position = m_filePosition;
    // The known length only grows; rewriting a header in the middle of the file leaves it alone.
    if (m_fileLength < m_filePosition) m_fileLength = m_filePosition;
    Touch();
    GetTarnexHooks()->Wrote(m_path);
    return true;
}

// Writes the file checksum at its place near the end. While a write session is open that place
// holds the session's header (OpenWriteSession starts the session there), so the write is skipped
// then. Failures, exceptions included, end as a report.
void CTarnex::WriteChecksum() {
    if (m_checksumPosition == 0 || m_checksumPosition == kUnknownPosition || m_writeSession != nullptr)
        return;
    uint8_t digest[kChecksumSize];
    m_fileChecksum.GetDigest(digest);
    // WriteData moves its argument; m_checksumPosition must keep pointing at the checksum for the
    // next rewrite.
    uint64_t position = m_checksumPosition;
    bool written = false;
    try {
        written = WriteData(position, digest, kChecksumSize);
    } catch (const std::exception&) {
        written = false;
    }
    if (!written) ReportError("CTarnex::WriteChecksum(): Failed to write checksum info");
}

// Returns the open write session or starts one where the file checksum lies, overwriting it;
// CloseWriteSession writes a new checksum behind the session. With a session already open,
// `sessionType` has no effect.
CWriteSession& CTarnex::OpenWriteSession(uint32_t sessionType) {
    if (m_readOnly) throw CKPSException(KpsError::ContainerReadOnly, GVL_SOURCE_LOCATION, m_path);
    if (m_writeSession != nullptr) return *m_writeSession;
    // A file too short to hold a checksum has no place where a session could start.
    if (m_checksumPosition == kUnknownPosition || m_checksumPosition < kFileHeaderSize)
        throw CKPSException(KpsError::WriteSessionHeaderNotWritten, GVL_SOURCE_LOCATION, m_path);
    auto session = std::make_unique<CWriteSession>(*this, m_checksumPosition, sessionType);
    // Length and directory offset stay 0 until CWriteSession::Finish fills them in.
    SessionHeader header{kSessionMagic, 0, 0, sessionType, {0, 0, 0}};
    uint64_t position = m_checksumPosition;
    bool written = false;
    try {
        written = WriteData(position, StoredBytes<kSessionHeaderSize>(header).data(), kSessionHeaderSize);
    } catch (const CMFCException&) {
        written = false;
    }
    if (!written) throw CKPSException(KpsError::WriteSessionHeaderNotWritten, GVL_SOURCE_LOCATION, m_path);
    // Blocks follow the header.
    CWriteSession* raw = session.get();
    // WriteData has moved `position` by the 28 header bytes, while the constructor had set the
    // write position to the header itself.
    raw->m_writePosition = position;
    // Ownership moves to the container but the object stays where it is, so `raw` remains valid.
    // m_writeSession is set only now, so a header that could not be written leaves no session
    // open.
    AddSession(std::move(session));
    m_writeSession = raw;
    return *raw;
}

// Finds the smallest visible free block that is large enough, over all sessions: for 100 bytes and
// capacities of 80, 300 and 120 it picks 120. Among equals the first one found stays. `id` and
// `session` are left untouched when there is none.
bool CTarnex::FindFreeBlock(uint32_t needed, uint32_t& id, CSession*& session) {
    const DirEntry* best = nullptr;
    for (const auto& candidate : m_sessions) {
        for (const DirEntry& entry : candidate->Directory().Entries()) {
            if (entry.type != static_cast<uint32_t>(DATABLOCK_FREE) ||
                (entry.flags & kHiddenBlockFlag) != 0 || entry.capacity < needed)
                continue;
            if (best == nullptr || entry.capacity < best->capacity) {
                best = &entry;
                session = candidate.get();
            }
        }
    }
    if (best == nullptr) return false;
    id = best->id;
    return true;
}

// Appends one block to the open write session, opening one if needed, and returns its new id. The
// session stays open for further blocks, up to kMaxBlocksPerSession.
uint32_t CTarnex::AddDataBlockDirect(eDataBlockType type, uint32_t flags, const KeyArray& keys,
                                     const CBinary& payload, uint32_t reserve) {
    AssertTarnexWritable(*this);
    if (KeySet::From(keys).HasWildcard())
        throw CKPSException(KpsError::WildcardKeyInDirectory, GVL_SOURCE_LOCATION, "CDirectory::Add_T(", ")");
    // The summary of this record's keys is made current before the block joins the file; the
    // record is appended to it only once the block is written.
    CSearchOptions summaryKeys;
    const bool isSummary = type == DATABLOCK_ANALYSIS_DATA_SUMMARY;
    if (isSummary) {
        // The third key is cleared so that records differing only in it share one summary.
        KeyArray withoutKey3 = keys;
        withoutKey3[2] = CKey::Null();
        summaryKeys = CSearchOptions(type, withoutKey3);
        // Filled from the blocks already present. After the write the new record could be among
        // them, and appending it below would count it twice.
        if (GetSummaryContainer(summaryKeys, false) == nullptr) FillSummaryContainerWith(summaryKeys);
    }

    // The id is used up from here on, even when the space check below throws.
    const uint32_t id = GetNewID();
    CBinary deflated;
    const bool compressed =
        payload.Compress(deflated, kCompressionLevel) && deflated.GetSize() < payload.GetSize();
    // Added in 64 bits, since reserve and payload size together may exceed 32; the free-block
    // search is skipped for such a sum.
    const uint64_t needed = uint64_t{reserve} + (compressed ? deflated.GetSize() : payload.GetSize());

    uint32_t freeId = 0;
    CSession* freeSession = nullptr;
    if (needed <= 0xFFFFFFFFu && FindFreeBlock(static_cast<uint32_t>(needed), freeId, freeSession)) {
        // Free blocks are never reused: the block is appended.
        ReportError(
            "CTarnex::AddDataBlockDirect(): Changing freeblock failed! This should not happen and indicates "
            "a "
            "program error. I will proceed by adding to the Tarnex-File, your data is most probably safe. "
            "Contact QORV!");
    }

    CWriteSession& session = OpenWriteSession(0);
    // The directory estimate is included because closing the session has to write the directory as
    // well.
    const uint64_t estimate = session.DirectoryEstimate() + needed + 2;
    // Starts at 0, so a hook that delivers no value counts as a full disk.
    uint64_t freeBytes = 0;
    GetTarnexHooks()->GetFreeBytesOn(m_path, freeBytes);
    // An estimate of 5000 bytes asks for 105000 free ones. From 4 GiB upwards the estimate is not
    // looked at.
    if (freeBytes < kAmpleFreeSpace && freeBytes < estimate + kFreeSpaceMargin)
        throw CKPSException(KpsError::DiskSpaceTooLow, GVL_SOURCE_LOCATION, m_path, formatInteger(needed));

    try {
        if (compressed)
            session.AddDataBlockDirect(id, static_cast<uint32_t>(type), flags, keys, deflated,
                                       CWriteSession::kAlreadyCompressed, reserve);
        else
            session.AddDataBlockDirect(id, static_cast<uint32_t>(type), flags, keys, payload,
                                       CWriteSession::kCompressIfSmaller, reserve);
    } catch (const CKPSException& e) {
        // A block may now lie half written in the file, so the session cannot go on. A wildcard
        // key is found before the first byte is written and leaves the session usable.
        if (e.Code() == KpsError::BlockNotWritten) AbandonWriteSession();
        throw;
    }

    if (isSummary) {
        CSummaryContainer* summary = GetSummaryContainer(summaryKeys, true);
        // The summary takes the payload as the caller gave it, not its deflated form.
        if (payload.GetSize() != 0) summary->data.doWrite(payload.GetData(), payload.GetSize());
        // Records collected one block each keep each block's bounds (this one is written whole).
        if (summary->pieces.size() == summary->count) summary->pieces.push_back({payload.GetSize(), 0, true});
        // Counted after the comparison above, which needs the old count: 3 records with 3 pieces
        // become 4 and 4, while 3 records with 1 piece keep that 1 piece, as their single bounds
        // are not known.
        ++summary->count;
    }
    // Closing destroys the object `session` refers to, so it must not be used below this line. The
    // next block opens a new session.
    if (session.Directory().Entries().size() >= kMaxBlocksPerSession) CloseWriteSession();
    FlushFiles();
    return id;
}

void CTarnex::AbandonWriteSession() noexcept {
    // The file holds an unfinished session now: no more writes through this object. A reopen
    // finds the session damaged and repairs it.
    m_writeSession = nullptr;
    // Keeps RefreshReadOnly from lifting the read-only state set below. The session object itself
    // stays in m_sessions.
    m_writeFailed = true;
    m_readOnly = true;
}

// Finishes the open session, replaces it by a COldSession read back from the file, then writes the
// terminator and the new file checksum behind it. Does nothing when no session is open.
void CTarnex::CloseWriteSession() {
    if (m_writeSession == nullptr) return;
    try {
        CWriteSession& session = *m_writeSession;
        // A session without blocks gets a free block of four zero bytes before it is finished.
        if (session.Directory().Entries().empty()) {
            try {
                const uint8_t zeros[4] = {0, 0, 0, 0};
                CBinary filler;
                filler.doWrite(zeros, sizeof zeros);
                // The typed zero selects the overload taking reserve and compressed. A plain 0
                // would make the call ambiguous with the one taking kind and reserve.
                session.AddDataBlockDirect(GetNewID(), static_cast<uint32_t>(DATABLOCK_FREE),
                                           kLibraryBlockFlags, KeyArray{}, filler, uint32_t{0}, false);
            } catch (const CKPSException&) {
                throw;
            } catch (const CMFCException&) {
                throw;
            } catch (const std::exception&) {
            }
        }
        CBinary checksum;
        uint64_t start = 0;
        session.Finish(checksum, start);
        // Copied now, because RemoveSession destroys the session.
        const uint32_t length = session.Length();
        // m_writeSession must still be set here. RemoveSession ends in WriteChecksum, and
        // m_checksumPosition still points at this session's header; with the pointer cleared
        // first, the digest would overwrite that header before it is read back.
        RemoveSession(&session);
        m_writeSession = nullptr;

        auto old = std::make_unique<COldSession>(*this, start);
        if (old->Length() != length)
            ReportError("CTarnex::CloseWriteSession: Length of WriteSession(@" + formatInteger(start) +
                        ") != OldSession!");
        // Taken before `old` is moved away; the terminator goes where the session read back from
        // the file says it ends.
        const uint32_t oldLength = old->Length();
        AddSession(std::move(old));
        SetFilePosition(start + oldLength);
        const uint32_t terminator = 0;
        uint64_t position = start + oldLength;
        if (!WriteData(position, StoredBytes<sizeof terminator>(terminator).data(), sizeof terminator))
            ReportError("Tarnex::CloseWriteSession: Cannot write pointer to next session");
        // Behind the terminator: a session at 1000 with length 4300 has its terminator at 5300 and
        // the file checksum at 5304, which is also where the next session will start.
        m_checksumPosition = m_filePosition;
        WriteChecksum();
    } catch (const CMFCException& e) {
        // Platform file errors leave here as CKPSException, and the container takes no more
        // writes.
        AbandonWriteSession();
        throw CKPSException(KpsError::PlatformFileError, GVL_SOURCE_LOCATION, e.Message());
    } catch (...) {
        // Once m_writeSession is cleared there is no session left to abandon, and the exception
        // just passes on.
        if (m_writeSession != nullptr) AbandonWriteSession();
        throw;
    }
}

// Erasing destroys the session, so the caller's pointer is dead afterwards. The file checksum is
// recomputed without it.
void CTarnex::RemoveSession(CSession* session) {
    for (auto it = m_sessions.begin(); it != m_sessions.end(); ++it) {
        if (it->get() == session) {
            m_sessions.erase(it);
            RecalculateChecksum();
            return;
        }
    }
    ReportError("Tarnex::RemoveSession: Couldn't find the given session!");
}

// Digests the session checksums in the order of m_sessions. A session without one, such as a new
// write session not yet finished, is left out.
void CTarnex::RecalculateChecksum() {
    m_fileChecksum.Reset();
    for (const auto& session : m_sessions) {
        if (session->Checksum().GetSize() != 0) m_fileChecksum.Update(session->Checksum());
    }
    WriteChecksum();
}

std::string CTarnex::RepairStampText(int64_t now) {
    const std::time_t seconds = static_cast<std::time_t>(now);
    std::tm broken{};
    if (gmtime_r(&seconds, &broken) == nullptr) return "auto-repaired";
    // std::tm counts years from 1900 and months from 0: 70 and 0 become 1970 and 1.
    const GENERIC::CDateTime when(broken.tm_year + 1900, broken.tm_mon + 1, broken.tm_mday, broken.tm_hour,
                                  broken.tm_min, broken.tm_sec, 0);
    return when.FormatUTC("auto-repaired on %A, %Y-%m-%d  %H:%M:%S");
}

// Turns a damaged session into a finished one in its old place: an open header is written over the
// old one, the blocks are taken over, and closing adds directory and checksums. No write session
// may be open on entry, since OpenWriteSession would return that one instead.
void CTarnex::RepairSession(std::unique_ptr<COldSession> damaged) {
    const uint64_t start = damaged->Start();
    SetFilePosition(start);
    // OpenWriteSession starts a session at m_checksumPosition, so this puts the new header exactly
    // on the damaged one.
    m_checksumPosition = start;
    CWriteSession& session = OpenWriteSession(damaged->SessionType());
    session.TransferStatus(*damaged);
    // Released only now, because TransferStatus reads start, length and status words from it.
    damaged.reset();
    CloseWriteSession();

    CBinary stamp;
    stamp << RepairStampText(Now());
    // The write session was closed above, so this comment block opens a new one behind the
    // repaired session.
    AddDataBlockDirect(DATABLOCK_COMMENT, 0, KeyArray{}, stamp, 0);
    // Set last, so a repair that throws does not set it.
    m_reopenAfterRepair = true;
}

}  // namespace Tarnex
