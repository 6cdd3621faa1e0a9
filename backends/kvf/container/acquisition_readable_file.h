#pragma once
// CAcquisitionReadableFile: opens a KVF side file that an acquisition may still be writing,
// waits for its header frames, checks its version and its file-end record, and repairs a file
// whose file-end record is missing.
//
// The repair cuts the file after its last complete frame and appends a file-end record. By
// default it works on a private copy outside the analysis folder (a temporary file, unlinked
// as soon as it is open), so reading never changes the input: a file that is still being
// written is not truncated and a read-only folder still opens. The in-place repair (".repair"
// copy rebuilt, the original kept as ".corrupt", the copy moved over it) is only done when the
// caller asks for it.

#include <cstdint>
#include <string>
#include <vector>

#include "backends/kvf/container/kvf_block_io.h"
#include "backends/kvf/container/kvf_record_format.h"
#include "backends/kvf/container/kvf_table_row.h"
#include "foundation/gvl/src/generic/guid.h"

namespace QORV {
namespace OMRA {
namespace KVF {

/// Which side file: the header identifier expected and the rebuild step of the repair.
enum class KvfSideFileKind {
    kGeneric,  ///< extension.kvf (0xBFA06001); no rebuild
    kTable,    ///< analysis.kvf_xtr (0xBFA07003); rows rebuilt
    kIndex,    ///< analysis.kvf_idx (0xBFA07001); entries rebuilt
};

/// The identifier a side file of `kind` carries in its header.
uint32_t SideFileIdentifier(KvfSideFileKind kind) noexcept;

/// A frame of a list read one frame after another (index entries, table rows, anonymous data
/// blocks), told apart from the list's end.
enum class KvfListFrame {
    kRead,     ///< read and parsed
    kEnd,      ///< the list's end: the file-end record, or the unwritten end of a file being acquired
    kSkipped,  ///< a whole frame refused (CRC mismatch or payload refused), the file now past it
    kDamaged,  ///< damage reading cannot go past; the file is back where the frame starts
};

/// Where a missing file-end record is repaired.
enum class KvfRepairMode {
    kPrivateCopy,  ///< a temporary copy outside the analysis folder; the input stays untouched
    kInPlace,      ///< the file itself, keeping the damaged bytes under ".corrupt"
};

class CAcquisitionReadableFile {
public:
    explicit CAcquisitionReadableFile(KvfSideFileKind kind,
                                      KvfRepairMode repairMode = KvfRepairMode::kPrivateCopy);
    CAcquisitionReadableFile(const CAcquisitionReadableFile&) = delete;
    CAcquisitionReadableFile& operator=(const CAcquisitionReadableFile&) = delete;

    /// Opens `fileName` in `folder` and positions it at its first record. Throws
    /// COMRAFileException with the code (120, 123, 124, 98, 112) and the message "opening " +
    /// path + " for reading failed"; COMRAContentException 1537 or 164 when the header frames
    /// never become readable (20 tries, 200 ms apart), 164 naming the file, the frame and its
    /// offset and what is wrong there; COMRAVersionException 304 for a version word other than
    /// 0xBFA00005.
    void Open(const std::string& folder, const std::string& fileName);
    /// Open that returns the open code instead of throwing it: 0 when the file is open at its
    /// first record, else 120, 123, 124, 98 or 112 with the file closed. Timeouts and bad
    /// versions are thrown as by Open.
    [[nodiscard]] int32_t TryOpen(const std::string& folder, const std::string& fileName);

    /// The container GUID of the library header; nil until a file was opened.
    const GVL::GENERIC::CGuid& GetGuid() const noexcept { return m_guid; }
    /// Moves to the first record after the header frames.
    void SeekToFirstRecord();
    /// True when exactly the file-end record is left. With 12 bytes left that are not yet a
    /// file-end record, waits (20 times 200 ms) for the writer to append data (false) or the
    /// record (true).
    bool AtFileEnd();
    /// True when the last 12 bytes of the file are its file-end record: the writer has completed
    /// it. The file's position is kept.
    bool EndsWithFileEnd();

    /// Table variant: the table head and the next row; true when read (result 2).
    bool ReadTableHead(KvfTableHead& head);
    bool ReadTableRow(KvfTableRow& row);
    /// Index variant: the index-table head and the next entry; true when read.
    bool ReadIndexHead(KvfIndexTableHead& head);
    bool ReadIndexEntry(KvfIndexEntry& entry);

    /// Reads the next frame with `parse` (see CCrcFrameReader).
    template <class Parser>
    FrameResult ReadFramed(Parser&& parse) {
        return m_frameReader.ReadCrcFramed(m_file, parse);
    }

    /// Reads the next frame of a list with `parse` and tells what a frame not read means. A
    /// whole frame refused is skipped when `skipRefused` allows it (the list's items do not
    /// depend on their place in it), else it is damage. No frame is the list's end at the
    /// file-end record and, in a file being acquired, wherever the writer has got to; anywhere
    /// else, and where a repair cut the file, it is damage. After kSkipped and kDamaged,
    /// GetListDamage says what is wrong and where; `frameName` names the frame there.
    /// A list whose frames all have one length passes it as `fixedFrameLength` (0: they vary): a
    /// frame whose start record gives another length is damage at its length, and is skipped
    /// by its own length when a frame or the file-end record begins behind it.
    template <class Parser>
    KvfListFrame ReadListFrame(Parser&& parse, const char* frameName, bool skipRefused,
                               uint32_t fixedFrameLength = 0) {
        return ClassifyListFrame(m_frameReader.ReadCrcFramed(m_file, parse), frameName, skipRefused,
                                 fixedFrameLength);
    }
    /// After ReadListFrame gave kSkipped or kDamaged: what is wrong and where ("index entry frame
    /// at 0x1f4: CRC mismatch: ...", "cut short at 0x2a0, inside the index entry frame at 0x274").
    const std::string& GetListDamage() const noexcept { return m_listDamage; }
    /// After a Read...Head or Read...Row that gave false: what is wrong with the frame, named
    /// `frameName`, and where ("index head frame at 0x98: no frame start record"). A frame of one
    /// fixed length passes it as `fixedFrameLength` (0: it varies): a start record whose other
    /// length runs past the file's end is what is said to be damaged.
    std::string DescribeLastFrameFault(const char* frameName, uint32_t fixedFrameLength = 0);
    /// After a Read...Head or Read...Row that gave false: whether the file ends before the frame
    /// does (a writer may still be adding it). A frame of one fixed length whose start record
    /// gives another length, passed as `fixedFrameLength`, is damaged there, and shows no cut.
    bool LastFrameCut(uint32_t fixedFrameLength = 0) const noexcept {
        const CCrcFrameReader::Fault& fault = m_frameReader.LastFault();
        return fault.cut && !LengthDamaged(fault, fixedFrameLength);
    }
    /// After a Read...Head or Read...Row that gave false: whether the file ends where the frame
    /// would begin, nothing of it written yet.
    bool LastFrameNotBegun() noexcept {
        const CCrcFrameReader::Fault& fault = m_frameReader.LastFault();
        return fault.cut && fault.offset == m_file.GetFileLength();
    }
    /// After a Read...Head that gave false: where a frame or the file-end record begins
    /// `frameLength` bytes on (the length such a frame always has), moves the file there and
    /// returns true; else keeps the file where the frame begins.
    bool PassDamagedFrame(uint32_t frameLength);
    /// After a Read...Head that gave false on a file whose end cuts the frame or lies where it
    /// would begin: that place in the words of GetWriterTail.
    std::string DescribeLastFrameAsWriterTail(const char* frameName);
    /// After ReadListFrame gave kSkipped or kDamaged: where the frame starts.
    uint64_t GetListDamageOffset() const noexcept { return m_listDamageOffset; }
    /// After ReadListFrame gave kSkipped for a frame whose start record gives another length than
    /// each frame of its list has, or whose start or end record lost its type: its payload where
    /// its CRC holds (what the frame listed, though it is not read); else empty.
    const std::vector<uint8_t>& GetSkippedPayload() const noexcept { return m_skippedPayload; }

    /// The analysis the file belongs to is not finished (or its writer may not have closed the
    /// file yet): where the file lacks its file-end record and ends behind its last whole frame,
    /// or inside a last frame it cuts, it ends where its writer has got to, and a list read there
    /// reaches its end (kEnd), as in a file being acquired; GetWriterTail then says so. A frame
    /// whose start record gives another length than each frame of its list has is damaged, and
    /// no writer's.
    void TakeWriterTailAsEnd(bool take) noexcept { m_tailIsEnd = take; }
    /// After a list read ended at such a place: where the file ends, in words ("ends at 0x2ee2
    /// without its file-end record", "ends at 0x2ef0, inside the index entry frame at 0x2ee2,
    /// without its file-end record"); empty before.
    const std::string& GetWriterTail() const noexcept { return m_writerTail; }
    /// The same place told as damage ("cut short at 0x2ef0, inside the index entry frame at
    /// 0x2ee2"), for an owner that finds the file is no writer's after all, and the offset where
    /// the frame not read begins.
    const std::string& GetWriterTailAsDamage() const noexcept { return m_writerTailDamage; }
    uint64_t GetWriterTailOffset() const noexcept { return m_writerTailOffset; }
    /// The file's length in bytes.
    uint64_t GetFileLength() { return m_file.GetFileLength(); }
    /// Whether the open found no file-end record at the file's end.
    bool LacksFileEnd() const noexcept { return m_lacksFileEnd; }

    /// After an open that failed with code 164: which header frame is damaged, where and how
    /// ("side-file header frame at 0x0: payload refused: record 0xbfa07003 instead of 0xbfa07001").
    const std::string& GetHeaderDamage() const noexcept { return m_headerDamage; }
    /// After that failure, where the file's end cuts its header frames, the same place in the
    /// words of GetWriterTail (a writer that has just begun the file leaves it so); else empty.
    const std::string& GetHeaderWriterTail() const noexcept { return m_headerWriterTail; }

    /// After an open that failed with code 164 for damaged header frames (GetHeaderDamage) in a
    /// table or index file no acquisition holds: opens the file again positioned at its first
    /// record, where the header frames are whole at their places (every side file gives them the
    /// same lengths), the head frame behind them reads, and the container GUID is `owner`'s (read
    /// where the library header's CRC holds; else given by its payload, or confirmed by that CRC
    /// once `owner`'s is put in place). A header frame whose CRC holds that names another kind of
    /// side file or another version keeps the file refused. False, the file closed, otherwise.
    bool ReopenPastDamagedHeaders(const GVL::GENERIC::CGuid& owner);

    const std::string& GetPath() const noexcept { return m_path; }
    /// The name of the file opened, as it is spelt in its folder.
    std::string GetFileName() const;
    const std::string& GetFolder() const noexcept { return m_folder; }
    bool IsBeingAcquired() const noexcept { return m_beingAcquired; }
    const KvfSideFileHeader& GetFileHeader() const noexcept { return m_fileHeader; }
    const KvfLibraryHeader& GetLibraryHeader() const noexcept { return m_libraryHeader; }
    CFileAccessLOWSTDIO& GetFile() noexcept { return m_file; }

    /// Where a rebuild ended a side file, and why there.
    struct RebuildCut {
        bool cut = false;              ///< false: the file was left unchanged
        uint64_t at = 0;               ///< where the file-end record now lies
        uint64_t oldLength = 0;        ///< the file's length before
        CCrcFrameReader::Fault fault;  ///< why the frame at `at` was not read
        /// The frames end at a whole file-end record that bytes follow, no frame among them:
        /// the file was complete, and what follows it is no part of it.
        bool atFileEnd = false;
    };

    /// Cuts the side file at `path` where the first frame that is absent or incomplete begins
    /// and appends the file-end record, provided its header, library header and table or index
    /// head read. A whole frame whose payload does not match its CRC is kept: the frames behind
    /// it are whole too, and the reader tells the damaged one. So is an index entry frame whose
    /// start or end record is damaged where its CRC or its fixed length still bounds it. Where the frames end
    /// at a file-end record that bytes follow, the file is cut behind that record. Throws what the writes
    /// throw (standard exceptions).
    static RebuildCut Rebuild(KvfSideFileKind kind, const std::string& path);

private:
    static bool LengthDamaged(const CCrcFrameReader::Fault& fault, uint32_t fixedFrameLength) noexcept {
        return fixedFrameLength != 0 && fault.frameLength != 0 && fault.frameLength != fixedFrameLength;
    }
    [[nodiscard]] int32_t ReadHeaders(const std::string& fileName);
    // Reads the header frame and, when that was read, the library-header frame; the name of the
    // frame not read ("side-file header frame", "library header frame"), null when both were.
    const char* ReadHeaderFrames();
    // ReopenPastDamagedHeaders: the header frames read at their places into `header` and
    // `library` (its GUID `owner`'s); false where a sound one refuses the file or the GUID is not
    // confirmed as `owner`'s.
    bool HeadersAtTheirPlaces(KvfSideFileHeader& header, KvfLibraryHeader& library,
                              const GVL::GENERIC::CGuid& owner);
    // Whether `library` (its frame's CRC holds where `sound`) gives `owner`'s container GUID.
    bool OwnersGuidIn(const KvfLibraryHeader& library, bool sound, const GVL::GENERIC::CGuid& owner);
    // Whether the table or index head frame reads at `offset`.
    bool HeadFrameAt(uint64_t offset);
    [[nodiscard]] int32_t Repair();
    [[nodiscard]] int32_t RepairPrivateCopy();
    [[nodiscard]] int32_t RepairInPlace();
    // Runs the rebuild; a standard exception is logged and gives 112.
    [[nodiscard]] int32_t RunRebuild(const std::string& copy);
    KvfListFrame ClassifyListFrame(FrameResult result, const char* frameName, bool skipRefused,
                                   uint32_t fixedFrameLength);
    // At a place where the file ends as its writer may leave it (TakeWriterTailAsEnd): notes it
    // (GetWriterTail) from why the frame there was not read, the file's length and `frameName`,
    // and returns true; false where the place shows damage.
    bool TakeWriterTail(const CCrcFrameReader::Fault& fault, uint64_t length, const char* frameName,
                        const std::string& damage, uint32_t fixedFrameLength);

    KvfSideFileKind m_kind;
    KvfRepairMode m_repairMode;
    std::string m_folder;
    std::string m_path;
    GVL::GENERIC::CGuid m_guid;
    CFileAccessLOWSTDIO m_file;
    KvfSideFileHeader m_fileHeader;
    KvfLibraryHeader m_libraryHeader;
    bool m_beingAcquired = false;
    // The errno of the open that failed last (0: none, or no reason given).
    int m_openError = 0;
    std::string m_headerDamage;
    std::string m_headerWriterTail;
    CCrcFrameReader m_frameReader;
    // Set when the repair of the file last opened cut it: where the frame it could not read
    // begins (the file-end record it wrote lies there), and the damage there.
    bool m_repairCut = false;
    uint64_t m_repairCutAt = 0;
    std::string m_repairDamage;
    // Why the repair cut where it did, and the file's length before.
    CCrcFrameReader::Fault m_repairFault;
    uint64_t m_repairOldLength = 0;
    // The bytes the repair found behind a whole file-end record (told once, when the list's end
    // is reached), and where that record lies.
    uint64_t m_bytesBehindFileEnd = 0;
    uint64_t m_fileEndAt = 0;
    bool m_toldBytesBehindFileEnd = false;
    bool m_lacksFileEnd = false;
    bool m_tailIsEnd = false;
    std::string m_writerTail;
    std::string m_writerTailDamage;
    uint64_t m_writerTailOffset = 0;
    std::string m_listDamage;
    // A file-end record whose tag is damaged is told once, however often the file is read to its end.
    bool m_toldFileEndTag = false;
    uint64_t m_listDamageOffset = 0;
    std::vector<uint8_t> m_skippedPayload;
};

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
