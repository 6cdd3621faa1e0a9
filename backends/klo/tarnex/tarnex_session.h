#pragma once
// One session of a Tarnex container in memory, and the reads of the blocks it holds.
//
// A session read from the file (COldSession) takes its header, then its directory block; when
// the directory cannot be used (none written because the writer died, or unreadable) the
// directory is rebuilt by scanning the blocks from the session start to its end. Problems the
// container can live with are reported through the function proxy; errors are CKPSExceptions.
//
// Block reads cost at most two positioned reads: the 48-byte header, then the stored payload
// and its checksum together. Before anything is allocated for a payload the whole block
// (header, stored size, checksum) must lie inside the file. Every block read has its MD5
// checked, once per block while the sessions stand (the container keeps it,
// CTarnex::BlockDigest): a conversion reads a spectrum's blocks more than once.

#include <array>
#include <cstdint>
#include <memory>

#include "backends/klo/tarnex/tarnex_directory.h"
#include "backends/klo/tarnex/tarnex_format.h"
#include "foundation/gvl/src/generic/binary_buffer.h"

namespace Tarnex {

class CTarnex;

/// A compressed payload may inflate to at most this many bytes; no KLO block comes near it,
/// and a stream that claims more is a damaged block.
inline constexpr uint32_t kMaxInflatedBlockBytes = 256u << 20;

class CSession {
public:
    virtual ~CSession() = 0;
    /// Takes over the extent of `other` (start, checksum position, status words, length) and
    /// rebuilds the directory from the blocks in place; a failed rebuild is reported.
    virtual void TransferStatus(CSession& other);
    CSession(const CSession&) = delete;
    CSession& operator=(const CSession&) = delete;

    /// Reads the block at `position` and moves `position` behind it (checksum and reserve).
    /// Delivers type, id, flags and keys (a key without presence bit is null), the payload
    /// (inflated when stored compressed) and the stored checksum; `checksumOk`, when given,
    /// tells whether the checksum matches header and stored bytes (a mismatch is reported, the
    /// payload delivered all the same); `capacity` receives stored size + reserve size.
    /// Errors: CKPSException 0xC400003C ("read error" or "magic mismatch", path) for the header,
    /// 0xC400003D for a payload or checksum the file does not hold or a compressed payload that
    /// does not inflate (within kMaxInflatedBlockBytes).
    void ReadDataBlockDirect(uint64_t& position, eDataBlockType& type, uint32_t& id, uint32_t& flags,
                             KeyArray& keys, QORV::GVL::GENERIC::CBinary& payload,
                             QORV::GVL::GENERIC::CBinary& checksum, bool* checksumOk = nullptr,
                             uint32_t* capacity = nullptr);
    /// The same read for collection blocks: the first `prefixLength` bytes of the payload go to
    /// `payload`, the rest to `rest`. A payload shorter than the prefix is CKPSException
    /// 0xC4000064 ("CSession:ReadDataBlockDirect").
    void ReadDataBlockDirect(uint64_t& position, eDataBlockType& type, uint32_t& id, uint32_t& flags,
                             KeyArray& keys, uint32_t prefixLength, QORV::GVL::GENERIC::CBinary& payload,
                             QORV::GVL::GENERIC::CBinary& rest, QORV::GVL::GENERIC::CBinary& checksum,
                             bool* checksumOk = nullptr, uint32_t* capacity = nullptr);

    /// Reads the session's directory block at `position` as the first ReadDataBlockDirect does,
    /// where the session header gives it `room` bytes (stored size + reserve) between its header
    /// and the session checksum. A header that names a directory block but whose magic or sizes
    /// are damaged is read only as its checksum confirms: recomputed with a block magic, or with
    /// the sizes that give that room (CTarnex::BlockDamage::Kind::MendedHeader is kept, and the
    /// block counts as matching its checksum). A damaged magic no reading confirms is refused as
    /// any damaged magic is.
    void ReadDirectoryBlock(uint64_t& position, uint32_t room, eDataBlockType& type, uint32_t& id,
                            uint32_t& flags, KeyArray& keys, QORV::GVL::GENERIC::CBinary& payload,
                            QORV::GVL::GENERIC::CBinary& checksum, bool* checksumOk);

    /// Whether this session holds block `id` (or it is the session's directory block); then
    /// `position` receives its offset. With `header` the block header is read and checked:
    /// CKPSException 0xC400003C with "read error", "magic mismatch" or "uniqueID mismatch" (the
    /// header names another id than the directory).
    bool FindID(uint32_t id, uint64_t* position = nullptr, DataBlockHeader* header = nullptr);

    /// Where a scan of the blocks (RebuildDirectory) stopped short of the session's end, and why.
    struct ScanStop {
        enum class Why {
            None,
            Magic,     ///< the header's magic is no block's
            Checksum,  ///< the block does not match its checksum
            Sizes,     ///< its stored size and reserve reach past the end of the file, while its
                       ///< checksum confirms sizes that end it within the file (EndsWithinFile)
        };
        Why why = Why::None;
        uint64_t position = 0;
        DataBlockHeader header{};  ///< as stored
    };
    /// Rebuilds the directory by scanning the blocks from the session start to start + length.
    /// True when the scan ended exactly at the session's end (or at a directory block there);
    /// false at a block whose checksum does not match, one that reaches past the end, or one the
    /// file ends inside (a file cut short; `cutShort` is then set); the blocks entered before
    /// stay. With `stop`, a header whose magic is no block's ends the scan alike, and `stop` says
    /// where and why the scan ended at a block that cannot be read (a block the file ends inside
    /// is a cut, not such a block, unless its checksum confirms it whole): the stop tells that
    /// block's damage, so nothing more is kept of it. Without `stop`, a magic no block has is
    /// CKPSException 0xC400003C "magic mismatch". `end` receives the position behind the last
    /// good block. Other block read errors pass through.
    bool RebuildDirectory(uint64_t& end, bool* cutShort = nullptr, ScanStop* stop = nullptr);

    CTarnex& Container() const noexcept { return *m_container; }
    uint64_t Start() const noexcept { return m_start; }
    /// Offset of the session checksum; 0 when unknown.
    uint64_t ChecksumPosition() const noexcept { return m_checksumPosition; }
    CDirectory& Directory() noexcept { return m_directory; }
    const CDirectory& Directory() const noexcept { return m_directory; }
    uint32_t SessionType() const noexcept { return m_sessionType; }
    const std::array<uint32_t, 3>& StatusWords() const noexcept { return m_status; }
    uint32_t Length() const noexcept { return m_length; }
    /// Normally the 16 bytes of the session checksum; empty when it could not be had.
    const QORV::GVL::GENERIC::CBinary& Checksum() const noexcept { return m_checksum; }

protected:
    CSession(CTarnex& container, uint64_t start) noexcept : m_container(&container), m_start(start) {}

    CTarnex* m_container;
    uint64_t m_start;
    uint64_t m_checksumPosition = 0;
    CDirectory m_directory;
    uint32_t m_sessionType = 0;
    std::array<uint32_t, 3> m_status{0xFFFFFFFFu, 0xFFFFFFFFu, 0};
    uint32_t m_length = 0;
    QORV::GVL::GENERIC::CBinary m_checksum;

private:
    friend class CTarnex;
    friend class CWriteSession;
    friend class COldSession;

    /// How ReadBlock reads.
    struct BlockRead {
        uint32_t expectedId = 0;       ///< nonzero: the header must name this id
        bool deliverPayload = true;    ///< false: only the checksum is wanted (no inflating)
        bool split = false;            ///< the collection form
        uint32_t prefixLength = 0;     ///< with split
        bool reportSplitForm = false;  ///< the split form's report texts
        /// The directory entry that led to the block: its header must name the entry's type, id
        /// and keys. Where it does not, `entryDisagrees` is set and nothing more is read (without
        /// `entryDisagrees`: CKPSException 0xC400003C "uniqueID mismatch").
        const DirEntry* entry = nullptr;
        bool* entryDisagrees = nullptr;
        /// With `entry`: a header whose magic alone is damaged (it names the entry's type, id and
        /// keys, and its sizes give the room the entry gives) is read past. The magic it had is
        /// the one the checksum confirms (the damage is then kept as
        /// CTarnex::BlockDamage::Kind::MendedHeader and the block counts as matching its
        /// checksum); without that, the form its bytes have settles it, its payload is used as
        /// stored and the damage is kept as CTarnex::BlockDamage::Kind::DamagedSummaryHeader.
        bool pastDamagedMagic = false;
        /// With `pastDamagedMagic`: a magic the checksum does not confirm is refused as a magic
        /// that is no block magic is (CKPSException 0xC400003C "magic mismatch"); nothing is used
        /// as stored behind it.
        bool confirmedMagicOnly = false;
        /// The session's directory block, which its session header gives `room` bytes: a header
        /// naming a directory block is mended as ReadDirectoryBlock says.
        bool directoryRoom = false;
        uint32_t room = 0;
    };

    /// Whether the checksum behind the block at `start`, recomputed with the header `reading`
    /// (its stored size says where the checksum lies), matches; false where those bytes lie
    /// beyond the file or cannot be read.
    bool ChecksumConfirms(uint64_t start, const DataBlockHeader& reading);
    /// For the block at `start` led to by `entry`, whose `header` names the entry but whose stored
    /// size and reserve do not give the entry's room: where the checksum, recomputed with one of
    /// the two sizes replaced so that they give that room, confirms exactly one such reading,
    /// `header` takes it and true is returned; otherwise `header` stays and false is returned.
    bool MendSizes(uint64_t start, const DirEntry& entry, DataBlockHeader& header);
    /// For the block at `start` led to by `entry`, whose `header` has a block magic and gives the
    /// entry's room but names another type, id or keys, or holds other flags or another
    /// key-presence word: where the checksum, recomputed with the entry's type, id, flags and keys
    /// in the header, confirms them, `header` takes them and true is returned; otherwise `header`
    /// stays and false is returned.
    bool MendNaming(uint64_t start, const DirEntry& entry, DataBlockHeader& header);
    /// Whether the block at `start`, whose `header` gives it a block magic and sizes that reach
    /// past the end of the file, is whole within the file with one of its two size words damaged:
    /// its checksum confirms (MendSizes) a reading that ends it where the file ends, where the
    /// bytes written end, or where a later block begins. No state of a writer gives that: the
    /// checksum of a block being written is not there yet.
    bool EndsWithinFile(uint64_t start, const DataBlockHeader& header);
    /// With `stop`: where the block at `start`, which reaches past the end of the file by its
    /// header, ends within it as its checksum shows (EndsWithinFile), `stop` names its damaged
    /// header (ScanStop::Why::Sizes) and true is returned.
    bool StopAtWholeBlock(ScanStop* stop, uint64_t start);
    /// The scan's stop at a block that cannot be read: `why`, where, and its header as stored.
    void NoteScanStop(ScanStop& stop, ScanStop::Why why, uint64_t position);
    /// Keeps a checksum mismatch of the block at `position` whose header has no block magic, when
    /// its stored size still lies inside the file.
    void NoteDamagedHeader(uint64_t position, const DataBlockHeader& header);
    /// Reads the header at `position` and checks its magic (and id when expected).
    /// With `pastMagicOf`, a magic damaged as BlockRead::pastDamagedMagic allows is not refused:
    /// `magicDamaged` is then set. `directoryRoom` allows it alike for a header naming a
    /// directory block whose sizes give that room.
    DataBlockHeader ReadBlockHeader(uint64_t position, uint32_t expectedId,
                                    const DirEntry* pastMagicOf = nullptr, bool* magicDamaged = nullptr,
                                    const uint32_t* directoryRoom = nullptr);
    /// What a block's header says and how ReadBlock reads it: the header as stored, the header
    /// the block is read with (mended where its checksum confirms a mend), and the directory
    /// entry (or the session header's room) it is held to.
    struct HeaderReading {
        DataBlockHeader stored{};
        DataBlockHeader used{};
        /// BlockRead::entry, or `roomEntry` for a directory block held to its session's room.
        const DirEntry* entry = nullptr;
        DirEntry roomEntry;
        bool magicDamaged = false;  ///< only the magic is damaged (BlockRead::pastDamagedMagic)
        bool namingMended = false;  ///< type, id, flags or keys taken from the entry
        bool sizesMended = false;   ///< stored size or reserve taken from the entry's room
        bool Mended() const noexcept { return magicDamaged || namingMended || sizesMended; }

        HeaderReading() = default;
        HeaderReading(const HeaderReading&) = delete;  // `entry` may point at `roomEntry`
        HeaderReading& operator=(const HeaderReading&) = delete;
    };
    /// Reads the header at `start` and holds it to its entry: the naming mend
    /// (MendNamingFromEntry), then the sizes mend (MendSizes). False where the header names
    /// another block than its entry and the caller asked to be told (BlockRead::entryDisagrees).
    bool ReadHeaderOfEntry(uint64_t start, const BlockRead& how, HeaderReading& reading);
    /// The naming mend of a header read for BlockRead::entry (MendNaming); a header that names
    /// another block than its entry, unmended, is false with BlockRead::entryDisagrees and
    /// CKPSException 0xC400003C "uniqueID mismatch" without it.
    bool MendNamingFromEntry(uint64_t start, const BlockRead& how, HeaderReading& reading);
    /// The stored bytes and the checksum behind them, read in one go: into the payload where a
    /// raw payload is wanted (`intoPayload` is then set), else into `scratch`. Bytes beyond the
    /// file are CKPSException 0xC400003D "read error", nothing allocated for them.
    const uint8_t* ReadStoredBytes(uint64_t start, const BlockRead& how, const HeaderReading& reading,
                                   QORV::GVL::GENERIC::CBinary* payload, std::unique_ptr<uint8_t[]>& scratch,
                                   bool& intoPayload);
    /// For a mended header: keeps its damage (CTarnex::NoteBlockDamage), settles the magic a
    /// damaged magic had (BlockRead::confirmedMagicOnly and a directory block refuse one nothing
    /// confirms), and answers whether the checksum confirms the mend.
    bool JudgeMendedHeader(uint64_t start, const BlockRead& how, HeaderReading& reading,
                           const uint8_t* stored, QORV::GVL::GENERIC::CBinary* payload);
    /// Whether the block's MD5 (computed once per block while the sessions stand) matches its
    /// stored checksum; a mismatch is reported and kept (CTarnex::NoteBlockDamage).
    bool CompareChecksum(uint64_t start, const BlockRead& how, const DataBlockHeader& header,
                         const uint8_t* stored);
    /// The payload from the stored bytes: inflated for a compressed block, split behind its prefix
    /// for the collection form.
    void DeliverPayload(uint64_t start, const BlockRead& how, const DataBlockHeader& used,
                        const uint8_t* stored, bool readIntoPayload, QORV::GVL::GENERIC::CBinary& payload,
                        QORV::GVL::GENERIC::CBinary* rest);
    /// The one block read behind both forms, the container's reads by id and the directory's
    /// read: every block read here has its MD5 compared with its checksum (computed once per
    /// block while the sessions stand), and a mismatch is kept for the container's reader
    /// (CTarnex::NoteBlockDamage) whether or not the caller asks through `checksumOk`.
    DataBlockHeader ReadBlock(uint64_t& position, const BlockRead& how, QORV::GVL::GENERIC::CBinary* payload,
                              QORV::GVL::GENERIC::CBinary* rest, QORV::GVL::GENERIC::CBinary& checksum,
                              bool* checksumOk, uint32_t* capacity);
};

/// A session read from the file.
class COldSession : public CSession {
public:
    /// Reads the session whose header lies at `start`. An unreadable header is CKPSException
    /// 0xC400003A ("read error", path), a foreign magic 0xC400003A ("magic mismatch", path). A
    /// session without usable directory is rebuilt (see RebuildDirectory); a failed rebuild
    /// keeps the blocks found before the damage and marks the container read-only.
    COldSession(CTarnex& container, uint64_t start);
    ~COldSession() override;

    /// The directory was rebuilt by scanning.
    bool IsRebuilt() const noexcept { return m_rebuilt; }
    /// Length and directory agree, or the directory was rebuilt.
    bool IsVerified() const noexcept { return m_verified; }
    /// Where the session ends by its directory and checksum when that differs from its header's
    /// length; for a session without usable directory, where the scan of its blocks ended
    /// (behind the last whole, matching block). 0 otherwise.
    uint64_t MeasuredEnd() const noexcept { return m_measuredEnd; }
    /// The scan of a dead writer's session (length 0, reaching to the end of the file) ended
    /// inside a block the file ends in.
    bool RebuildCutShort() const noexcept { return m_rebuildCutShort; }
    /// The header's length differs from the end its directory and checksum give.
    bool LengthDisagrees() const noexcept { return m_lengthDisagrees; }
    /// Where the scan of a session whose header gives no length (reaching to the end of the file,
    /// so nothing lies behind it) ended at a block that cannot be read: the blocks before it are
    /// held. Why::None otherwise.
    const ScanStop& ScanStoppedAt() const noexcept { return m_scanStop; }
    /// The session is as a writer leaves it between two of its writes: an open header, then
    /// whole blocks that match their checksums, then possibly its directory block and its
    /// session checksum (written, the header not yet filled in), and behind the last of them the
    /// end of the file, the first part of a block still being written, or zero bytes reserved
    /// ahead to the end of the file (also behind that first part). Its directory is rebuilt from those
    /// blocks. Only a container that reads takes a session so; one that may write repairs it from its blocks.
    bool IsBeingWritten() const noexcept { return m_beingWritten; }
    /// For a session being written: where what its writer finished ends (behind its last whole
    /// block, directory block or session checksum).
    uint64_t WrittenEnd() const noexcept { return m_writtenEnd; }
    /// For a session being written: where the block whose writing is not finished begins, 0 when
    /// the bytes behind WrittenEnd (if any) are zero bytes reserved ahead.
    uint64_t PartlyWrittenBlock() const noexcept { return m_partlyWrittenBlock; }
    /// For a session being written with a block whose writing is not finished: the zero bytes
    /// between that block's end (as its header gives it) and the end of the file, space reserved
    /// ahead; 0 where the file ends inside the block.
    uint64_t ReservedBehindBlock() const noexcept { return m_reservedBehindBlock; }
    /// The directory offset the session header holds.
    uint32_t StoredDirectoryOffset() const noexcept { return m_storedDirectoryOffset; }

    /// MD5 over the stored checksums of the directory's blocks, hidden ones included, in
    /// directory order; empty when a block cannot be loaded.
    QORV::GVL::GENERIC::CBinary CalculateChecksum();

private:
    // ---- the steps of reading a session ------------------------------------------------------

    /// Reads and checks the 28-byte session header and takes its type, status words, length and
    /// directory offset. An unreadable header or a foreign magic throws as the constructor says.
    SessionHeader ReadHeader();
    /// Reads the directory block the header points at and the session checksum behind it; a
    /// length the two contradict is kept (LengthDisagrees) and the checksum recomputed. False,
    /// after a report, when the directory cannot be read: it is then rebuilt.
    bool ReadDirectoryAndChecksum(const SessionHeader& header);
    /// Takes the session, its header open, as its writer left it between two writes
    /// (ReadAsBeingWritten): rebuilt and verified from its blocks. False for any other content.
    bool TakeAsBeingWritten();
    /// Rebuilds the directory by scanning the blocks; a failed scan keeps the blocks before the
    /// damage and marks the container read-only. `lengthWasZero`: the header held length 0, so
    /// a block the file ends inside is a cut (RebuildCutShort), and a block that cannot be read
    /// ends the scan with the blocks before it kept (ScanStoppedAt).
    void RebuildFromBlocks(bool lengthWasZero);

    /// Reads the session, its header open, as one its writer is between two writes of (see
    /// IsBeingWritten): its directory from the blocks, the written end and what lies behind it.
    /// False, the directory left empty, for any other content.
    bool ReadAsBeingWritten();
    /// What lies behind `position` up to the end of the file: nothing or zero bytes (true), or
    /// the first part of a block still being written, any first part of its header, payload and
    /// checksum, followed by zero bytes reserved ahead or by the end of the file (true,
    /// `partlyWritten` set; `reservedBehind` the zero bytes behind the block's end, 0 where the
    /// file ends inside it). False for anything else: a whole block, a part that does not begin
    /// with a block magic, a whole checksum that does not match, a part of a checksum that is not
    /// the beginning of the payload's, or bytes other than zero behind the block.
    bool OnlyWriterLeftoverFrom(uint64_t position, bool& partlyWritten, uint64_t& reservedBehind);
    /// Whether the first `count` bytes (16 at most) of the checksum of the block at `start` are
    /// those of the MD5 of its header and stored bytes.
    bool ChecksumBeginsAs(uint64_t start, const DataBlockHeader& header, uint32_t count);

    bool m_rebuilt = false;
    bool m_verified = false;
    uint64_t m_measuredEnd = 0;
    bool m_lengthDisagrees = false;
    bool m_rebuildCutShort = false;
    ScanStop m_scanStop;
    bool m_beingWritten = false;
    uint64_t m_writtenEnd = 0;
    uint64_t m_partlyWrittenBlock = 0;
    uint64_t m_reservedBehindBlock = 0;
    uint32_t m_storedDirectoryOffset = 0;
};

/// Reads the 48-byte header at `position` and the 16 checksum bytes behind its stored payload.
/// False, after a report, when either cannot be read or the magic is not a block's.
bool DataBlock_LoadHeaderAndChecksum(CTarnex& container, uint64_t position, DataBlockHeader& header,
                                     QORV::GVL::GENERIC::CBinary& checksum);

}  // namespace Tarnex
