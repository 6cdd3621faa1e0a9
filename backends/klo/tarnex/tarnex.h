#pragma once
// CTarnex: one open Tarnex container file (analysis.klo), read-only unless asked otherwise.
//
// The constructor opens the file, checks its header, walks every session (reading each
// session's directory, or rebuilding it from the blocks when it cannot be used) and verifies
// the file checksum. Afterwards blocks are read by id through the sessions held in memory.
//
//   CTarnex container("/data/run.d/analysis.klo", true);
//   const CBinary payload = container.ReadDataBlock(id);
//
// By default every handle is opened for reading and the container is marked read-only: nothing
// then writes, truncates or creates a file, and every write operation is refused (0xC4000061).
// Only an explicit TarnexAccess::ReadWrite (tests, tools) opens for writing, creates a missing
// container and repairs a session a dead writer left. Reads and writes are positioned
// (pread / pwrite), so the position the
// container remembers is bookkeeping only. The handle may be closed while the object lives
// (CloseFile); the next read reopens it, unless the file changed in between (0xC4000032).
//
// Files of 4 GiB or more are refused at open: every position stored in a container is a u32.
// Problems the container can live with are reported through the function proxy; errors are
// CKPSExceptions; file errors of the platform surface as CMFCException from reads after
// construction (the constructor turns them into CKPSException 0xC400005F).
//
// Containers are shared through one process-wide cache (GetTarnex / ReleaseTarnex): every user
// of a path works on the same object, idle handles are closed after 20 s, unused containers
// are destroyed after 300 s, and the process keeps at most CTarnexHooks::HandleCap handles
// open. The cache key is the path with its separators normalised, compared exactly (Linux
// names are case-sensitive: callers resolve a name's case before they ask).
//
//   CTarnex* container = CTarnex::GetTarnex(path, true);
//   const uint32_t id = container->FindSingleIDOf(CTarnex::CSearchOptions(type, keys), true);
//   ...
//   CTarnex::ReleaseTarnex(container, true, false);  // the last release destroys it
//
// The cache is guarded by one re-entrant lock; a container itself has no lock of its own: one
// thread at a time.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "backends/klo/tarnex/file_state.h"
#include "backends/klo/tarnex/kps_exception.h"
#include "backends/klo/tarnex/tarnex_directory.h"
#include "backends/klo/tarnex/tarnex_format.h"
#include "backends/klo/tarnex/tarnex_hooks.h"
#include "backends/klo/tarnex/tarnex_search.h"
#include "backends/klo/tarnex/tarnex_session.h"
#include "backends/klo/tarnex/tarnex_write_session.h"
#include "foundation/gvl/src/generic/binary_buffer.h"
#include "foundation/gvl/src/generic/binary_stream.h"
#include "foundation/gvl/src/generic/md5.h"
#include "platform/files/file_io.h"

namespace Tarnex {

/// How a container opens its file. Every conversion reads: ReadOnly is the default everywhere,
/// and ReadWrite is asked for explicitly (tests and tools that write containers).
enum class TarnexAccess { ReadOnly, ReadWrite };

class CTarnex {
public:
    using CKey = Tarnex::CKey;
    using DataBlockHeader = Tarnex::DataBlockHeader;
    using CDirectory = Tarnex::CDirectory;
    using CSession = Tarnex::CSession;
    using COldSession = Tarnex::COldSession;
    using CSearchOptions = Tarnex::CSearchOptions;

    /// A merged collection of small records: the element count and the records back to back.
    struct CSummaryContainer {
        uint32_t count = 0;
        QORV::GVL::GENERIC::CBinary data;
        /// A block the records were read from does not match its checksum.
        bool damaged = false;
        /// One record block merged into `data`: its payload's size there, where the block starts
        /// in the file and whether it matches its checksum.
        struct Piece {
            uint32_t size = 0;
            uint64_t start = 0;
            bool checksumOk = true;
        };
        /// The blocks merged into `data`, in order, where the records were collected from one
        /// block each (empty for a collection block): each block's own bounds.
        std::vector<Piece> pieces;
    };

    /// Seconds an idle handle stays open, and an unused container stays cached.
    static constexpr int64_t kIdleHandleSeconds = 20;
    static constexpr int64_t kUnusedContainerSeconds = 300;
    /// Seconds between two flush passes.
    static constexpr int64_t kFlushIntervalSeconds = 4;

    /// The checksum position of a file too short to hold one.
    static constexpr uint64_t kUnknownPosition = 0xFFFFFFFFu;
    /// Bytes that must be free to create a container.
    static constexpr uint64_t kCreateFreeSpace = 150000;
    /// Files of this size or more cannot be containers.
    static constexpr uint64_t kMaxFileLength = uint64_t{1} << 32;

    /// Opens the container at `path` (separators normalised). Errors, all CKPSException:
    /// 0xC4000060 the path is a folder; 0xC4000063 the path is missing and `mustExist`;
    /// 0xC400005F the path is missing otherwise (nothing is created), the file cannot be opened
    /// or read, is 4 GiB or larger, or holds a block type beyond the indexed ones; 0xC4000040 a
    /// short header, a wrong magic or a nonzero reserved word. A damaged session is walked
    /// around as ReadSessions says and makes the checksum invalid, not the open fail.
    ///
    /// With TarnexAccess::ReadWrite the handle opens for reading and writing under the OFD
    /// write lock (a file another writer holds: 0xC400005F with the lock error), unless the
    /// file's owner may not write it: then it opens for reading and the container stays
    /// read-only. A missing path with `mustExist` false is then created as an empty container
    /// (34 bytes) when at least 150000 bytes are free (0xC400007E otherwise, nothing created),
    /// and a single session left unfinished by a writer that died is repaired and stamped (see
    /// ReopenAfterRepair).
    CTarnex(const std::string& path, bool mustExist, TarnexAccess access = TarnexAccess::ReadOnly);
    ~CTarnex();
    CTarnex(const CTarnex&) = delete;
    CTarnex& operator=(const CTarnex&) = delete;

    /// Opens the handle if it is closed; with `checkChanged` a file changed since the handle
    /// was closed is CKPSException 0xC4000032 (path). With more container handles open than
    /// the hooks' cap, idle cached ones are closed first (or the one with the oldest access).
    /// A file that cannot be opened throws CMFCException.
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
    /// once and neither is added). A single rebuilt session is added at the end, unrepaired. In a
    /// read-only container the last session is kept as being written
    /// (WalkStop::Reason::BeingWritten) where the file holds what a writer leaves between two of
    /// its writes: an open session (COldSession::IsBeingWritten), or a whole last session the
    /// file ends behind, or behind its terminator, with no file checksum yet. Where 16 bytes that match the
    /// sessions walked as their file checksum stand in place of the next session header, the
    /// walk ends there and the bytes behind them are kept as not read (ChecksumDamage::trailing).
    bool ReadSessions();
    /// Compares the file checksum on disk with the MD5 over the sessions' checksums.
    bool CheckChecksum();
    /// Appends `session` and feeds its checksum to the file MD5.
    void AddSession(std::unique_ptr<CSession> session);
    /// Closes the handle and remembers the file's state for the change check.
    void CloseFile();
    /// Forgets every session and walks the file again (the file checksum is not tested again).
    bool ReReadSessions();
    /// ReReadSessions, then forgets every cached summary.
    void Refresh();
    /// Whether the file changed (or vanished) since the handle was closed. With the handle open
    /// the container's own view counts: false.
    bool WasChangedWithoutUs();

    /// The session holding block `id`, with the block's position (and header, checked, when
    /// asked). An id in no session is CKPSException 0xC4000038.
    CSession& FindSessionFor(uint32_t id, uint64_t& position, DataBlockHeader* header = nullptr);
    /// Reads block `id` (whole form). The header must name the type, id and keys of the
    /// directory entry of `id`; where it names others, the block the entry names is looked for
    /// by walking the session's blocks and read when found (both kept as BlockDamage), else
    /// CKPSException 0xC400003C "uniqueID mismatch". Errors as FindSessionFor and
    /// CSession::ReadDataBlockDirect. `payloadOffset`, when given, receives the file offset of the stored
    /// payload, for messages about its content; `compressed`, when given, whether the payload was stored
    /// compressed (offsets in the delivered payload are then not file offsets).
    void ReadDataBlockDirect(uint32_t id, eDataBlockType& type, uint32_t& flags, KeyArray& keys,
                             QORV::GVL::GENERIC::CBinary& payload, bool* checksumOk = nullptr,
                             uint64_t* payloadOffset = nullptr, bool* compressed = nullptr);
    /// The payload of block `id`.
    QORV::GVL::GENERIC::CBinary ReadDataBlock(uint32_t id);

    // ---- searches ----------------------------------------------------------------------------

    /// The ids of every block matching `search`, session by session in file order, each
    /// session's in its walk order. A typed search beyond the indexed types throws
    /// std::invalid_argument.
    void FindIDsOf(const CSearchOptions& search, std::vector<uint32_t>& ids);
    /// The one block `search` names, 0 for none. An exact search (type and keys, no wildcard)
    /// asks each session's search index in file order: the oldest session holding such a block
    /// wins, within a session the block written last; hidden blocks count. Any other search
    /// takes FindIDsOf and throws CKPSException 0xC4000039 for more than one block. A block
    /// that does not match its checksum gives way to one of a later session that names the same
    /// type and keys and matches its own: a damaged header must not stand for a spectrum whose
    /// own block is intact elsewhere. Nothing found: 0, or CKPSException 0xC4000038 with
    /// `mustExist`.
    uint32_t FindSingleIDOf(const CSearchOptions& search, bool mustExist);

    // ---- summaries ---------------------------------------------------------------------------
    //
    // A search for DATABLOCK_OLD_LINESPECQUICK, DATABLOCK_OLD_SCANSPECQUICK or
    // DATABLOCK_ANALYSIS_DATA_SUMMARY stands for all records of that kind for its keys, stored
    // in one collection block (0x22, 0x23, 0x13D) or one per block. They are merged once and
    // cached under the search until Refresh.

    /// Fills the summary of `search`: from its collection block when there is one (result 0),
    /// else from the single blocks (their number). A type without collection type is
    /// CKPSException 0xC4000002; a collection payload shorter than its count is 0xC4000064.
    uint32_t FillSummaryContainerWith(const CSearchOptions& search);
    /// Appends the payloads of the single blocks of `search` to its summary, one element per
    /// block, and answers their number. Old quick blocks match all five keys; summary blocks
    /// keys 1, 2, 4 and 5, with any key 3.
    uint32_t CollectSummaryFromBlocks(const CSearchOptions& search);
    /// The summary cached under `search`; without one null, or with `create` a new empty one.
    CSummaryContainer* GetSummaryContainer(const CSearchOptions& search, bool create);
    /// Writes the summary of `search` as an array frame: u32 0xBFA00001 ("CArray"), u32 count,
    /// the records. `builtFromBlocks` tells whether this call merged single blocks. Answers the
    /// count.
    uint32_t GetSummary(const CSearchOptions& search, QORV::GVL::GENERIC::OBinaryBase& out,
                        bool& builtFromBlocks);

    // ---- writing (containers opened with TarnexAccess::ReadWrite) ----------------------------
    //
    // Every operation that writes refuses a read-only container with CKPSException 0xC4000061
    // (path). Blocks are appended in a write session, which is closed after 2000 blocks, by
    // CloseFile and by the destructor. A block part that cannot be written abandons the write
    // session (0xC400003E) and the container writes no more.

    /// When the container was opened for writing but is marked read-only and its file is now a
    /// plain file its owner may write, clears the mark and closes the handle so that the next
    /// access reopens it for writing. Anything else changes nothing.
    void RefreshReadOnly();
    /// Takes the next block id and writes the header holding the one after it.
    uint32_t GetNewID();
    /// Writes the 18-byte file header (reopening a closed handle). File errors throw
    /// CMFCException.
    void WriteHeader();
    /// Writes `count` bytes at `position` and moves `position` behind them; false, after a
    /// report, when the write failed.
    bool WriteData(uint64_t& position, const void* data, uint32_t count);
    /// Writes the file checksum at the checksum position, unless a write session is open.
    void WriteChecksum();
    /// The write session, opened at the checksum position when there is none (its header
    /// not written: 0xC400003B).
    CWriteSession& OpenWriteSession(uint32_t sessionType);
    /// Appends a block and answers its id. The payload is stored compressed when level-1
    /// compression is smaller. Errors: 0xC4000061, 0xC4000033 (a wildcard key, nothing
    /// written), 0xC400007E (too little free space: the hooks' free bytes must reach 4 GiB or
    /// the estimate + 100000), 0xC400003E. A summary record joins the cached summary of its
    /// keys once written.
    uint32_t AddDataBlockDirect(eDataBlockType type, uint32_t flags, const KeyArray& keys,
                                const QORV::GVL::GENERIC::CBinary& payload, uint32_t reserve);
    /// The smallest visible DATABLOCK_FREE block of at least `needed` bytes (the first on
    /// ties): its id and session.
    bool FindFreeBlock(uint32_t needed, uint32_t& id, CSession*& session);
    /// Closes the write session: a filler block when it holds none, its directory, session
    /// checksum and header, the terminator and the file checksum. A file error abandons the
    /// session and throws 0xC400005F.
    void CloseWriteSession();
    /// Takes `session` out of the list and recomputes the file checksum.
    void RemoveSession(CSession* session);
    /// The file MD5 anew over the sessions in the list, then WriteChecksum.
    void RecalculateChecksum();
    /// The write session, null when none is open.
    CWriteSession* WriteSession() const noexcept { return m_writeSession; }
    /// "auto-repaired on Monday, 2026-12-14  10:00:00 UTC" for `now` (seconds since the epoch).
    static std::string RepairStampText(int64_t now);

    // ---- the process-wide cache --------------------------------------------------------------

    /// The cached container of `path` with one more reference, opened (CTarnex constructor)
    /// when none is cached or the cached one is unused and its file changed behind it.
    /// Construction errors pass through and leave the cache as it was.
    /// A writable request for a path cached read-only and unused reopens it writable; a used
    /// one is returned as it is. A container repaired while opening is built once more from the
    /// repaired file, with a notice of success or a report of failure.
    static CTarnex* GetTarnex(const std::string& path, bool mustExist,
                              TarnexAccess access = TarnexAccess::ReadOnly);
    /// Takes one reference away. The last one with `removeFromCache` destroys the container;
    /// otherwise `closeFile` closes its handle. A release at count 0 is reported and counts as
    /// the last; a container the cache does not hold is reported and left alone.
    static void ReleaseTarnex(CTarnex* container, bool removeFromCache, bool closeFile);
    /// Closes idle handles and destroys unused idle containers.
    static void ClearOldest();
    /// At most every kFlushIntervalSeconds: flushes every cached container with an open handle
    /// and a write session.
    static void FlushFiles();
    /// Whether the cache holds a container of `path` (separators normalised).
    static bool IsCached(const std::string& path);

    const std::string& Path() const noexcept { return m_path; }
    bool IsReadOnly() const noexcept { return m_readOnly; }
    /// Marks the container read-only (a session that could not be rebuilt).
    void MarkReadOnly() noexcept { m_readOnly = true; }
    bool IsHandleOpen() const noexcept { return m_file.IsOpen(); }
    /// The outcome of the walk and the file checksum test at open.
    bool IsChecksumValid() const noexcept { return m_checksumValid; }
    /// The first failure the last session walk tolerated (a cut or damaged session, directory
    /// or block), kept for the reason of a later failure: its code, 0 for none, and its texts.
    struct WalkDamage {
        uint32_t code = 0;
        CKPSException::STexts texts;
    };
    const WalkDamage& FirstWalkDamage() const noexcept { return m_walkDamage; }
    /// Keeps `e` as the walk's damage unless one is kept already.
    void NoteWalkDamage(const CKPSException& e);

    /// Where the last session walk stopped short of the file checksum, and why; `reason` None
    /// when every session was walked to it. What lies behind the stop is not in the sessions held:
    /// its blocks cannot be found, and the file checksum was not tested.
    struct WalkStop {
        enum class Reason {
            None,
            FileEnds,       ///< the file ends at `end`, inside session `session`
            HeaderMagic,    ///< the session header's magic is `value`
            HeaderLength,   ///< the header's length `value` differs from the `end` its directory gives
            ZeroLength,     ///< the header's length is 0 though the session has a directory
            BlocksDamaged,  ///< no usable directory, and the blocks cannot be walked past `end`
                            ///< (the walk goes on behind the session)
            SecondRebuild,  ///< a second session without usable directory (the first at
                            ///< `value`): neither is held
            BlockHeader,    ///< the header of the block at `block` (the session's directory when
                            ///< `directory`) has magic `value`, which no block magic its
                            ///< checksum confirms replaces: its session cannot be walked (see
                            ///< `blocksBeforeHeld` for a session reaching to the end of the file)
            /// the last session, session `session`, is still being written: its writer is
            /// between two writes of it, or in the middle of one (its header open, holding length
            /// 0 and directory offset 0, or filled in with no terminator or file checksum behind
            /// yet). What the writer finished ends at `end`; behind it `value` more bytes up to the
            /// end of the file: the first part of the block at `block` still being written, with
            /// `reserved` zero bytes behind that block's end, or (`block` 0) zero bytes reserved
            /// ahead. No file checksum follows yet, and blocks still to be written are not there.
            BeingWritten,
            Other,  ///< another container failure: `damage`
        };
        Reason reason = Reason::None;
        uint32_t session = 0;  ///< 1-based, in file order
        uint64_t start = 0;    ///< of that session
        uint64_t value = 0;
        uint64_t end = 0;
        /// The failure that stopped the walk, for Other.
        WalkDamage damage;
        /// BlockHeader: where the refused header lies, and whether it is the session's directory.
        /// BeingWritten: where the block still being written begins (0 for none).
        uint64_t block = 0;
        bool directory = false;
        /// BlockHeader and BlocksDamaged: the stop was met by the scan of a session whose header
        /// gives no length (it reaches to the end of the file, so nothing lies behind it), at the
        /// block at `block`, which is not read; the session's blocks before it are held. `header`
        /// is that block's header as stored. BlockHeader: its magic is no block's (`value`), not
        /// tried against its checksum; or, a block magic in `header`, its stored size and reserve
        /// reach past the end of the file while its checksum confirms sizes that end it within.
        /// BlocksDamaged: the block does not match its checksum.
        bool blocksBeforeHeld = false;
        DataBlockHeader header{};
        /// BeingWritten with `block`: the zero bytes between that block's end and the end of the
        /// file, space reserved ahead; 0 where the file ends inside the block.
        uint64_t reserved = 0;
    };
    const WalkStop& SessionWalkStop() const noexcept { return m_walkStop; }

    /// Checksums above the blocks that do not match, found at open when the file checksum
    /// differs from the one its sessions give: the starts of the sessions whose stored checksum
    /// differs from the one their blocks give, and, when no session does, the file checksum
    /// itself. Empty for a container whose checksum matches or whose walk failed, but for the
    /// session words the last walk found damaged, which leave the file checksum untested, and the
    /// bytes it found behind the file checksum.
    struct ChecksumDamage {
        std::vector<uint64_t> sessions;
        bool fileChecksum = false;
        /// A damaged word of a session: its place in the file and the value it holds.
        struct SessionWord {
            uint32_t session = 0;  ///< 1-based, in file order
            uint64_t start = 0;    ///< of that session
            uint64_t position = 0;
            uint32_t value = 0;
        };
        /// A word behind a session that is not 0: the walk goes on behind it.
        std::vector<SessionWord> terminators;
        /// A session whose directory is not where its header's directory offset (`value`)
        /// points, though every block up to its session checksum was found by its own header:
        /// the file checksum is not tested.
        std::vector<SessionWord> directoryOffsets;
        /// A session whose directory and checksum end it after `value` bytes, where its header's
        /// length (`position` - `start`) leads to the next session or the file checksum: its
        /// directory block is the damaged word, and the file checksum is not tested.
        std::vector<SessionWord> directoryEnds;
        /// Bytes behind the file checksum: where the walk of the sessions met, in place of a session
        /// header, 16 bytes that match the sessions walked as their file checksum does, the file
        /// checksum at `checksum` is taken for the file's and the `length` bytes behind it, which
        /// begin no session, are not read (a copy or file system that pads files leaves them).
        struct TrailingBytes {
            uint64_t checksum = 0;
            uint64_t length = 0;
        };
        TrailingBytes trailing;
        /// Whether anything is found damaged: there is something to tell.
        bool Any() const noexcept {
            return !sessions.empty() || fileChecksum || !terminators.empty() || !directoryOffsets.empty() ||
                   !directoryEnds.empty() || trailing.length != 0;
        }
        /// Forgets the session words a walk found, before the sessions are walked again.
        void ForgetSessionWords() noexcept {
            terminators.clear();
            directoryOffsets.clear();
            directoryEnds.clear();
            trailing = TrailingBytes{};
        }
    };
    const ChecksumDamage& FoundChecksumDamage() const noexcept { return m_checksumDamage; }
    /// Drops the checksum damage noted for a block at `start` that is not there.
    void ForgetBlockDamageAt(uint64_t start);
    /// Forgets every damage kept of the block at `start`, told or not: the next read of the block
    /// notes it again.
    void ForgetAllBlockDamageAt(uint64_t start);
    /// Keeps the header at `position`, whose magic `magic` is no block magic, as the last one a
    /// block read refused: a session walk that stops there names it.
    void NoteRefusedHeader(uint64_t position, uint32_t magic) noexcept {
        m_refusedHeader = {position, magic};
    }
    /// True once for a container with checksum damage: the first caller tells it.
    bool ClaimChecksumDamageReport() noexcept;
    /// True the first time `text` is claimed for this container: what a reader tells of a
    /// block's data each time it decodes them is told once, however often they are read.
    bool ClaimReport(const std::string& text);

    /// The MD5 of the block at `start` (header and stored bytes), once computed: each block is
    /// hashed once while the sessions stand, though a conversion reads it several times; every
    /// read still compares it with the checksum it read. Forgotten when the sessions are walked
    /// again and when the container writes.
    const Digest* BlockDigest(uint64_t start) const;
    void NoteBlockDigest(uint64_t start, const Digest& digest);

    /// Damage met while reading blocks, kept until the reader of the container tells it: a block
    /// whose checksum does not match (its data are delivered all the same), or a directory entry
    /// whose block's header names another type, id or keys. Each is kept once while the
    /// container lives, however often the block is read or the sessions walked.
    struct BlockDamage {
        enum class Kind {
            Checksum,        ///< the block's MD5 differs from its stored checksum
            EntryDisagrees,  ///< the directory entry `entry` leads to a block whose header is `header`
            /// the directory block at `start` matches its checksum but holds `entry`, whose type
            /// no directory holds; the blocks' own headers stand for it
            ImpossibleEntry,
            /// the directory block at `start` matches its checksum but lists `listed` blocks where
            /// the session holds more: `unlisted` more were found by their own headers, and the
            /// walk of the headers stopped at `walkStop` (0: it reached the directory)
            UnlistedBlocks,
            /// the summary block `entry` at `start` (a single one or a collection) could not be read
            /// (`reason`); its records are left out of the merged summary
            UnreadableSummary,
            /// the block `entry` at `start`, which holds data of one spectrum, could not be read
            /// (`reason`); its data are lost, the other blocks are read
            UnreadableData,
            /// the summary block `entry` at `start` (a single one or a collection) has a header
            /// damaged only where its payload is still found by its directory entry (`reason`);
            /// its records are used as stored and the summary counts as damaged
            DamagedSummaryHeader,
            /// the block `entry` at `start` has a header damaged (`reason`) where its checksum,
            /// recomputed with what its directory entry gives (the room, a block magic), confirms
            /// one reading: its data are read, and match their checksum
            MendedHeader,
        };
        Kind kind = Kind::Checksum;
        uint64_t sessionStart = 0;  ///< of the session holding the block
        uint64_t start = 0;         ///< of the block's header
        DataBlockHeader header{};   ///< as read at `start`
        DirEntry entry;             ///< EntryDisagrees: what the directory says
        /// EntryDisagrees: where the block the entry names was found by walking the session's
        /// blocks; 0 when no block names it.
        uint64_t foundAt = 0;
        /// EntryDisagrees: found when the session's directory did not match its checksum and
        /// was replaced by the blocks' own headers (the entry is then not used at all).
        bool directoryReplaced = false;
        /// UnlistedBlocks: the blocks the directory lists, those found besides them, and where
        /// the walk of the headers stopped short of the directory (0 when it did not).
        uint32_t listed = 0;
        uint32_t unlisted = 0;
        uint64_t walkStop = 0;
        /// UnreadableSummary, UnreadableData, DamagedSummaryHeader, MendedHeader: what is wrong,
        /// in words.
        std::string reason;
    };
    /// The block damage not yet taken by the reader, and every (block, kind) kept so far, so
    /// that a block read again or a session walked again adds nothing. Each rule of what is
    /// kept, dropped or replaced is a step of its own.
    class BlockDamageLog {
    public:
        /// Keeps `damage` unless the same damage of the same block was kept before; damage that
        /// tells what became of a block (SupersedesChecksum) replaces its checksum damage.
        void Note(const BlockDamage& damage);
        /// Whether damage of `kind` is told in place of the block's checksum damage: a block left
        /// out or mended is told as such, not as data used as stored.
        static bool SupersedesChecksum(BlockDamage::Kind kind) noexcept;
        /// Drops the checksum damage not yet taken of the block at `start`.
        void ForgetChecksumAt(uint64_t start);
        /// Drops every damage of the block at `start`, taken or not, and that it was kept.
        void ForgetAllAt(uint64_t start);
        /// Drops the damage not yet taken of the blocks of the session at `sessionStart`.
        void ForgetSession(uint64_t sessionStart);
        /// The damage kept since the last call, in the order met.
        std::vector<BlockDamage> Take();
        /// Puts `damage` back before the damage kept since.
        void Hold(std::vector<BlockDamage> damage);

    private:
        /// Marks `kind` kept for the block at `start`; false when it was kept before.
        bool MarkKept(uint64_t start, BlockDamage::Kind kind);
        /// Drops the damage not yet taken that `drop` picks.
        template <typename Predicate>
        void DropUntaken(Predicate drop);

        std::vector<BlockDamage> m_untaken;
        std::set<std::pair<uint64_t, int>> m_kept;
    };
    /// Keeps `damage` unless the same damage of the same block was kept before.
    void NoteBlockDamage(const BlockDamage& damage);
    /// The damage kept since the last call, in the order met.
    std::vector<BlockDamage> TakeBlockDamage();
    /// Puts `damage`, taken and not told yet, back before the damage kept since: the next
    /// TakeBlockDamage delivers it first.
    void HoldBlockDamage(std::vector<BlockDamage> damage);
    /// Keeps block `id`, which `e` refused (a damaged header, a payload that cannot be read), as
    /// damage of `kind` (UnreadableSummary or UnreadableData) with the reason in words; a
    /// checksum damage kept for the same block is then not told besides it.
    void NoteUnreadableBlock(uint32_t id, const CKPSException& e, BlockDamage::Kind kind);
    /// The first text of a CKPSException 0xC400003C for a block that fails its checksum and whose
    /// header's sizes differ from the room its directory entry gives it: the header is damaged.
    static constexpr const char* kSizeMismatch = "size mismatch";
    /// Why the block whose header reads `header` could not be read, as `e` says, in words:
    /// "block header damaged: magic 0xdada0bfb instead of 0xdada0bfa", "block payload cut short:
    /// ...". `entry`, when given, is the block's directory entry, whose room tells a damaged
    /// stored size from a file that ends inside the block.
    static std::string UnreadableBlockReason(const DataBlockHeader& header, const CKPSException& e,
                                             const DirEntry* entry = nullptr);
    /// "block header damaged: magic 0xdada0bfb instead of 0xdada0bfa" for a header whose magic
    /// is no block magic, naming the block magic `had` it had (MagicItHad).
    static std::string DamagedMagicReason(const DataBlockHeader& header, uint32_t had);
    /// "block header damaged: stored size 0xe8 and reserve 0x0, where its directory entry gives it
    /// 0xa8 bytes" ("its session header" for a directory block, `roomOfSession`).
    static std::string DamagedSizesReason(const DataBlockHeader& header, const DirEntry& entry,
                                          bool roomOfSession = false);
    /// "block header damaged: type 0x13A and key 3 5, where its directory entry names 0x13B and
    /// 7": the words of the header's type, id and keys that differ from its directory entry's.
    static std::string DamagedNamingReason(const DataBlockHeader& header, const DirEntry& entry);
    /// The block magic a header whose magic is damaged had, its `stored` bytes (header.storedSize
    /// of them) and `storedChecksum` behind them: the one with which the checksum matches
    /// (`confirmed` set); otherwise the compressed magic where the bytes inflate, the raw one
    /// where they do not and the damaged magic is as near to both, else the one it is nearest.
    static uint32_t MagicItHad(const DataBlockHeader& header, const uint8_t* stored,
                               const uint8_t* storedChecksum, bool& confirmed);
    /// MagicItHad for the block at `start` whose header reads `header`, its bytes read from the
    /// file; the nearest block magic when they do not lie inside it.
    uint32_t MagicItHad(uint64_t start, const DataBlockHeader& header);
    /// The block magic `magic` differs least from (in bits): the one a damaged magic was.
    static uint32_t NearestBlockMagic(uint32_t magic) noexcept;
    /// The data block header at `start`, as stored (its magic unchecked); false when it does not
    /// lie whole inside the file or cannot be read.
    bool PeekBlockHeader(uint64_t start, DataBlockHeader& header);
    /// Whether every byte from `position` to the end of the file is zero (true where none is
    /// left). The first few bytes settle it where a block or session follows: each begins with its
    /// magic.
    bool OnlyZerosFrom(uint64_t position);
    /// The bytes from `position` up to the last one before the end of the file that is not zero:
    /// what a writer wrote there, where zero bytes behind it are space reserved ahead. 0 where
    /// every byte is zero; every byte left where they cannot be read.
    uint64_t WrittenLengthFrom(uint64_t position);
    /// Whether the block whose header lies at `start` matches its checksum (false when its header
    /// or bytes cannot be read). The digest is kept for the block's later reads.
    bool BlockMatchesChecksum(uint64_t start);
    /// The block the directory entry `entry` of `session` names (type and keys), found by walking
    /// the session's block headers from its start to its directory: its start and header. False
    /// when none names it or the walk cannot pass a block.
    bool FindBlockByWalking(const CSession& session, const DirEntry& entry, uint64_t& start,
                            DataBlockHeader& header);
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
    void Touch() { m_lastAccess = Now(); }

    /// Container handles open in the process.
    static int OpenHandleCount() noexcept { return s_openHandles.load(); }

private:
    /// The clock of the installed hooks, in seconds.
    static int64_t Now() { return GetTarnexHooks()->Now(); }

    /// The file length at the handle, refusing 4 GiB or more.
    void TakeFileLength();
    /// Closes the handle without remembering the file's state (a failed open).
    void DropHandle() noexcept;
    /// Closes handles idle for more than kIdleHandleSeconds and destroys unused containers idle
    /// for more than kUnusedContainerSeconds, except `keep`.
    static void ClearOldestExcept(const CTarnex* keep);
    /// The handle-limit step of opening: ClearOldest, and when that freed no handle, the
    /// cached handle with the oldest access is closed.
    void MakeRoomForHandle();
    bool HasWriteSession() const noexcept { return m_writeSession != nullptr; }
    /// Repairs the damaged session (the last one of the walk) and stamps the repair.
    void RepairSession(std::unique_ptr<COldSession> damaged);
    /// Forgets the write session after a failed write and stops writing.
    void AbandonWriteSession() noexcept;
    /// Creates the missing file as an empty container.
    void CreateEmptyContainer();
    /// Flushes the handle's data to the disk (CMFCException on failure).
    void FlushFile();
    /// Reads block `id` as `how` says, checking its header against the block's directory entry;
    /// `start` receives the start of the block read. Where the header names another type, id or
    /// keys, the block the entry names is found by walking the session and read instead; with
    /// none, CKPSException 0xC400003C "uniqueID mismatch". Both are kept as BlockDamage.
    DataBlockHeader ReadEntryBlock(uint32_t id, CSession::BlockRead how, QORV::GVL::GENERIC::CBinary* payload,
                                   QORV::GVL::GENERIC::CBinary* rest, QORV::GVL::GENERIC::CBinary& checksum,
                                   bool* checksumOk, uint64_t& start);
    /// Reads collection block `id`: its u32 count and the records behind it.
    void ReadCollection(uint32_t id, CSummaryContainer& into);

    /// ReadSessions, with a block type beyond the indexed ones turned into 0xC400005F.
    bool WalkSessions();

    // ---- the steps of ReadSessions -----------------------------------------------------------

    /// Where the walk stands and what it found so far that a later step needs.
    struct SessionWalk;
    /// What reading the next session came to: read (the walk goes on behind it), the walk ends
    /// here (a session of length 0), or it failed (an unreadable session, a second rebuilt one:
    /// ReadSessions answers false at once).
    enum class SessionStep { Read, Ended, Failed };
    /// Whether the 16 bytes at `position` are the file checksum of the sessions walked, with
    /// bytes appended behind it: the checksum position is then taken there and the bytes kept
    /// as not read (ChecksumDamage::trailing).
    bool EndsAtFileChecksum(uint64_t position);
    /// Reads the session at the walk's position, judges it, holds or adds it and reads the
    /// terminator behind it.
    SessionStep ReadNextSession(SessionWalk& walk);
    /// Keeps what the walk cannot trust of `session`: a stop, a doubted length, or a damaged
    /// directory offset.
    void JudgeSession(COldSession& session, SessionWalk& walk);
    /// Reads the terminator behind the session ending at `end` and moves the walk behind it:
    /// true for a terminator 0, false for one the file does not hold or that is not 0 (kept as
    /// damage).
    bool ReadTerminator(SessionWalk& walk, uint64_t end);
    /// Settles a doubted header length: `lengthLeads` when it leads to what follows the session.
    void SettleDoubtedLength(SessionWalk& walk, bool lengthLeads);
    /// The stop at the block where the scan of a session reaching to the end of the file ended
    /// (`scan`), the session's blocks before it held; `stop` gives the session.
    static WalkStop StopAtScannedBlock(const CSession::ScanStop& scan, WalkStop stop);
    /// Why the session at `start`, whose reading threw `e`, cannot be read.
    WalkStop StopAtUnreadableSession(const CKPSException& e, uint64_t start, uint32_t number);
    /// After the last session: the stop of a file that ends short of the file checksum's place,
    /// or of a last session whose writer is closing it.
    void StopWhereTheFileEnds(SessionWalk& walk);
    /// Whether the last session walked is whole and the file ends behind it or behind its
    /// terminator 0, or holds nothing but zero bytes behind it (space reserved ahead, the
    /// terminator's place included): its writer has closed it and not yet written what follows.
    bool ClosingLastSession(const SessionWalk& walk);
    /// Adds the rebuilt session held by the walk (told as being written when its writer is
    /// between two writes of it), or repairs it in a writable container.
    void KeepDamagedSession(SessionWalk& walk);
    /// Keeps `stop` as where the walk stopped unless a stop is kept already.
    void NoteWalkStop(const WalkStop& stop);
    /// Whether the 16 bytes at `position`, where the walk looks for the next session, are the MD5
    /// of the sessions walked: their file checksum.
    bool FileChecksumAt(uint64_t position);
    /// Finds which checksum above the blocks does not match (see FoundChecksumDamage), after a
    /// walk whose file checksum test failed.
    void FindChecksumDamage();

    int m_referenceCount = 0;
    std::string m_path;
    TarnexAccess m_access = TarnexAccess::ReadOnly;
    bool m_reopenAfterRepair = false;
    bool m_readOnly = false;
    CWriteSession* m_writeSession = nullptr;  ///< owned by m_sessions
    bool m_headerDirty = false;
    bool m_writeFailed = false;
    QORV::GVL::GENERIC::CMD5 m_fileChecksum;
    lumivane::platform::FileDescriptor m_file;
    CFileState m_rememberedState;
    uint64_t m_filePosition = 0;
    uint64_t m_checksumPosition = kUnknownPosition;
    int64_t m_lastAccess = 0;
    std::vector<std::unique_ptr<CSession>> m_sessions;
    bool m_checksumValid = false;
    WalkDamage m_walkDamage;
    WalkStop m_walkStop;
    ChecksumDamage m_checksumDamage;
    bool m_checksumDamageClaimed = false;
    std::set<std::string> m_claimedReports;
    /// The MD5 of each block read so far, by block start.
    std::unordered_map<uint64_t, Digest> m_blockChecks;
    BlockDamageLog m_blockDamage;
    /// The last header a block read refused for its magic: its place and magic.
    std::pair<uint64_t, uint32_t> m_refusedHeader{0, 0};
    uint32_t m_nextBlockId = 1;
    uint64_t m_fileLength = 0;
    std::map<CSearchOptions, std::unique_ptr<CSummaryContainer>, SearchOptionsPlainLess> m_summaries;

    static std::atomic<int> s_openHandles;
};

/// Refreshes the read-only mark of `container` and refuses a read-only one with CKPSException
/// 0xC4000061 (path).
void AssertTarnexWritable(CTarnex& container);

}  // namespace Tarnex
