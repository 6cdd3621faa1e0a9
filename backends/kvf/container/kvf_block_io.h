#pragma once
// Byte-level I/O of the KVF container: raw reads and writes with the container's error codes,
// record-head checks, checksummed frames and the walk over a region of records.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "backends/kvf/container/kvf_record_format.h"
#include "foundation/gvl/src/generic/record_view.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omracontainer/crc_buffer_access.h"
#include "omra/src/omracontainer/file_access_low_stdio.h"

namespace QORV {
namespace OMRA {
namespace KVF {

using CONTAINER::CCRCBufferAccess;
using CONTAINER::CFileAccessLOWSTDIO;
using GVL::GENERIC::RecordFault;
using GVL::GENERIC::RecordView;

/// Throws COMRAContentException 100 "reading incomplete" naming the record kind, the file
/// offset of the read and the bytes wanted and left. The record views of the KVF readers fail
/// through it.
[[noreturn]] void ThrowKvfRecordFault(const RecordFault& fault);
/// ThrowKvfRecordFault for a read of `wanted` bytes at file offset `offset` of a `kind` record
/// where only `left` bytes were there.
[[noreturn]] void ThrowReadingIncomplete(const char* kind, uint64_t offset, uint64_t wanted, uint64_t left);

/// The checked view of a record held in memory, `kind` naming it in failures; `base` is where
/// its first byte lies in the file (0 when the caller does not know).
inline RecordView ViewOf(const std::vector<uint8_t>& record, const char* kind, uint64_t base = 0) {
    return RecordView(record.data(), record.size(), kind, ThrowKvfRecordFault, base);
}

/// The record at the start of `whole` checked and cut to its declared size: `whole` must hold
/// its `fixedLength` bytes, its head must carry `type` (CheckResourceType, naming
/// `typeCheckOffset`), and its declared size must hold the fixed part and lie inside `whole`.
RecordView DeclaredRecord(const RecordView& whole, uint16_t type, uint32_t fixedLength,
                          uint64_t typeCheckOffset);

/// The name of a record type in failures ("spectrum table"); "record" for a type without one.
const char* KvfRecordKindName(uint16_t type) noexcept;

/// Whether records of `type` have a name (KvfRecordKindName): a type this library knows.
[[nodiscard]] bool IsKnownRecordType(uint16_t type) noexcept;
/// Whether `head`, read at `at` of a file of `length` bytes, is the head of a record this
/// library knows: the tag 0xBFA0, a type with a name, and a size that holds the head and lies
/// inside the file. A record whose end is in doubt is confirmed by the record its end leads to.
[[nodiscard]] bool IsKnownRecordHead(const KvfRecordHead& head, uint64_t at, uint64_t length) noexcept;
/// What lies where a record of the file ends.
enum class KvfRecordEnd {
    kNothing,     ///< no record begins there, and the file goes on
    kNextRecord,  ///< a known record head (IsKnownRecordHead) begins there
    kFileEnd,     ///< the file ends there
};
/// What lies at `at` of the file, as the end of a record. The file's position is unchanged.
[[nodiscard]] KvfRecordEnd RecordEndsAt(CFileAccessLOWSTDIO& file, uint64_t at);

/// Writes `n` bytes at the file's position. False, writing nothing, when `bytes` is null.
/// Throws COMRAContentException 101 "writing incomplete" when the write fails or is short.
bool WriteToFile(CFileAccessLOWSTDIO& file, const void* bytes, uint32_t n);
/// Appends `n` bytes at the buffer's position; nothing when `bytes` is null or `n` is 0.
/// Throws COMRAContentException 101 "writing incomplete" when the buffer refuses them.
void WriteToCrcBuffer(CCRCBufferAccess& buffer, const void* bytes, uint32_t n);
/// Reads `n` bytes. Throws COMRAContentException 100 "reading incomplete", naming `kind` and
/// the offset where the read began, when the read fails or delivers fewer bytes.
void ReadFromFile(CFileAccessLOWSTDIO& file, void* bytes, uint32_t n, const char* kind = "record");
/// Copies `n` bytes from the buffer's position and advances it. Throws COMRAContentException
/// 100 "reading incomplete" when fewer than `n` bytes remain (n = 0 reads nothing).
void ReadFromCrcBuffer(CCRCBufferAccess& buffer, void* bytes, uint32_t n);
/// Makes the buffer `n` bytes long and fills it from the file, position 0 afterwards. False
/// when the read fails or is short.
[[nodiscard]] bool FillCrcBuffer(CCRCBufferAccess& buffer, CFileAccessLOWSTDIO& file, uint32_t n);
/// Writes the file-end record {12, 0xBFA05003, 0}.
void WriteFileEnd(CFileAccessLOWSTDIO& file);

/// Whether the next record head holds `type` (the tag is not looked at); the position is
/// unchanged. False when fewer than 8 bytes remain.
[[nodiscard]] bool PeekResourceType(CFileAccessLOWSTDIO& file, uint16_t type);
[[nodiscard]] bool PeekResourceType(CCRCBufferAccess& buffer, uint16_t type);

/// Passes when the head carries `expectedType` and the tag 0xBFA0. Otherwise throws
/// COMRAContentException 8 naming both types, `offset` (the position after the bytes read)
/// and both tags.
void CheckResourceType(const KvfRecordHead& head, int32_t expectedType, uint64_t offset);

/// Outcome of reading one checksummed frame.
enum FrameResult : int32_t {
    kFrameAbsent = 0,       ///< no complete, well-formed frame here
    kFrameCrcMismatch = 1,  ///< a complete frame whose payload does not match its CRC
    kFrameRead = 2,         ///< frame read and payload parsed
};

/// Reads checksummed frames into working buffers that are cleared and reused for every frame,
/// so reading a long side file allocates nothing per frame once the buffers have grown. One
/// reader serves one thread.
///
/// The file's bytes are read ahead in windows of kReadAhead bytes (or one frame, when larger): the
/// frames inside a window are taken from memory, so a side file of thousands of small frames
/// costs two position calls per frame instead of two reads, a length query and two position
/// calls. The window holds bytes up to the file's length when it was read; a frame that reaches
/// beyond reads a new window, and a result other than kFrameRead drops it, so that bytes an
/// acquisition appends or completes later are read from the file. Forget drops it too; the owner
/// of the reader calls it before the reader meets another file, and whenever it closes and opens
/// its file again (a new file may get the old descriptor number).
class CCrcFrameReader {
public:
    /// The bytes a window reads ahead.
    static constexpr uint32_t kReadAhead = 64 * 1024;

    /// Why the last frame was not read, for a failure that has to say so: the file offset where
    /// the frame starts, what was wrong there ("reading incomplete", "CRC mismatch", ...) and
    /// the numbers that show it ("0xc bytes needed, 0x0 left"; may be empty), and whether the
    /// file ended inside the frame. Only a result other than kFrameRead sets it.
    struct Fault {
        uint64_t offset = 0;
        const char* what = "";
        std::string detail;
        bool cut = false;  ///< "reading incomplete": the file ends before the frame does
        /// The length the frame's start record gives, once that record has read; else 0.
        uint32_t frameLength = 0;
    };

    CCrcFrameReader();

    /// Reads the frame at the file's position. On kFrameRead `parse` has been called with the
    /// payload buffer at position 0; it reads the payload with ReadFromCrcBuffer and may throw
    /// COMRAContentException for a payload it refuses, which makes the frame absent. Unless the
    /// result is kFrameRead the file is back at the frame's start; after kFrameRead it is just
    /// past the frame.
    /// A start record whose length is below 24 or reaches past the file's end is no frame.
    template <class Parser>
    FrameResult ReadCrcFramed(CFileAccessLOWSTDIO& file, Parser&& parse) {
        const uint64_t start = file.Tell();
        FrameResult result = kFrameAbsent;
        bool parsing = false;
        m_wholeFrameRefused = false;
        try {
            result = LoadFrame(file, start);
            if (result == kFrameRead) {
                parsing = true;
                parse(m_payload);
            }
        } catch (const COMRAContentException& e) {
            result = kFrameAbsent;
            NoteFault(start, parsing ? "payload refused" : "frame record refused", e.what());
            m_wholeFrameRefused = parsing;  // its start and end records read, and its CRC matched
        }
        if (result == kFrameRead) {
            file.Seek(m_frameEnd);
        } else {
            Forget();
            file.Seek(start);
        }
        return result;
    }

    /// Drops the bytes read ahead.
    void Forget() noexcept;

    /// Whether the frame just refused lies whole in the file between a start and an end record
    /// that both read: its payload does not match its CRC, or the parser refused a payload that
    /// does. Its start record's length then tells where the next frame begins, so the frames
    /// behind it can be read (SkipRefusedFrame). Only a result other than kFrameRead sets it.
    bool CanSkipRefusedFrame() const noexcept { return m_wholeFrameRefused; }
    /// Moves the file past the frame just refused; only after CanSkipRefusedFrame said true.
    void SkipRefusedFrame(CFileAccessLOWSTDIO& file) { file.Seek(m_frameEnd); }
    /// For a frame at the file's position that did not read because its start or end record is
    /// damaged: whether its bounds still hold, that is the length its start record gives leads to
    /// 12 bytes whose third u32 is the CRC of the payload between them. The records' types are
    /// not looked at, so a frame whose start or end record lost its type or tag is found whole;
    /// a damaged length leads elsewhere, where the CRC does not match. When they hold,
    /// CanSkipRefusedFrame says true and SkipRefusedFrame passes the frame. The file's position
    /// is unchanged.
    bool ProbeFrameBounds(CFileAccessLOWSTDIO& file);

    /// Why the last frame was not read (see Fault).
    const Fault& LastFault() const noexcept { return m_fault; }
    /// After ProbeFrameBounds said true: the payload its CRC holds.
    const CCRCBufferAccess& ProbedPayload() const noexcept { return m_payload; }

private:
    // Keeps why the frame at `offset` was not read; returns kFrameAbsent.
    FrameResult NoteFault(uint64_t offset, const char* what, std::string detail = std::string());
    // NoteFault for a frame of `needed` bytes at `offset` that the file does not hold.
    FrameResult NoteCut(uint64_t offset, uint64_t needed);
    // Reads the frame that starts at `start`, the file's position; on kFrameRead m_frameEnd is
    // where it ends.
    FrameResult LoadFrame(CFileAccessLOWSTDIO& file, uint64_t start);
    // The `n` bytes at `offset` from the window, read anew from `offset` when they are not all in
    // it; null when the file (by its length now) does not hold them or the read fails, with
    // m_available the bytes the file held from `offset` (0 when unknown).
    const uint8_t* WindowBytes(CFileAccessLOWSTDIO& file, uint64_t offset, uint32_t n);

    CCRCBufferAccess m_start;
    CCRCBufferAccess m_end;
    CCRCBufferAccess m_payload;
    std::vector<uint8_t> m_window;
    uint64_t m_windowStart = 0;
    int m_windowHandle = CFileAccessLOWSTDIO::kInvalidHandle;
    uint64_t m_frameEnd = 0;
    uint64_t m_available = 0;
    bool m_wholeFrameRefused = false;
    Fault m_fault;
};

/// Writes `payload` (the whole buffer) as one frame: start record {12, 0xBFA05001, length + 24},
/// the payload bytes, end record {12, 0xBFA05002, CRC}. Throws COMRAContentException 101 for a
/// short write or a payload too long for a frame.
void WriteCrcFramed(CFileAccessLOWSTDIO& file, const CCRCBufferAccess& payload);

/// Fills `buffer` (cleared first) with the bytes of a fixed layout.
template <class Layout>
void PutLayout(CCRCBufferAccess& buffer, const Layout& layout) {
    buffer.Clear();
    WriteToCrcBuffer(buffer, &layout, static_cast<uint32_t>(sizeof(Layout)));
}

/// Reads a fixed layout from the buffer's position (COMRAContentException 100 when short).
template <class Layout>
void GetLayout(CCRCBufferAccess& buffer, Layout& layout) {
    ReadFromCrcBuffer(buffer, &layout, static_cast<uint32_t>(sizeof(Layout)));
}

/// Type-to-offset map of the records of a region, in the order they were met.
class MetaRegionDirectory {
public:
    void Add(uint16_t type, uint64_t offset) { m_entries.emplace(type, offset); }
    /// Removes the first remaining offset of `type` and stores it in `offset`; false when there is none.
    [[nodiscard]] bool Take(uint16_t type, uint64_t& offset);
    /// Removes and returns every offset of `type`, in order.
    std::vector<uint64_t> TakeAll(uint16_t type);
    bool Contains(uint16_t type) const { return m_entries.count(type) != 0; }
    std::size_t Size() const noexcept { return m_entries.size(); }

private:
    std::multimap<uint16_t, uint64_t> m_entries;
};

[[noreturn]] void ThrowRegionHeadCut(uint64_t position);
[[noreturn]] void ThrowRegionRecordMisfit(uint32_t size, uint64_t position);

/// The region walk of the file and the in-memory forms: from `begin` to `end`, `readHead`
/// (position) gives the 8-byte head at a position that has 8 bytes before `end`; each head's
/// type and position are recorded and the walk advances by its size. A head cut by `end`, or a
/// size below 8 (which would never advance) or reaching past `end`, leaves the region damaged:
/// COMRAContentException 8.
template <class HeadReader>
void WalkRegionWith(uint64_t begin, uint64_t end, MetaRegionDirectory& directory, HeadReader&& readHead) {
    uint64_t position = begin;
    while (position < end) {
        if (end - position < sizeof(KvfRecordHead)) ThrowRegionHeadCut(position);
        const KvfRecordHead head = readHead(position);
        if (head.size < sizeof head || head.size > end - position)
            ThrowRegionRecordMisfit(head.size, position);
        directory.Add(head.type, position);
        position += head.size;
    }
}

/// Walks the records of the file from `begin` to `end` (absolute offsets). The file's position
/// afterwards is unspecified.
void WalkRegion(CFileAccessLOWSTDIO& file, uint64_t begin, uint64_t end, MetaRegionDirectory& directory);

/// Walks the records of `record` (one whole record in memory) from `begin` to `end`, offsets
/// relative to its start; an `end` past the view is COMRAContentException 100.
void WalkRegionBytes(const RecordView& record, uint64_t begin, uint64_t end, MetaRegionDirectory& directory);

/// The sub-record of `record` whose head starts at `offset`, named after its type; a head or
/// size past the view is COMRAContentException 100.
RecordView SubRecord(const RecordView& record, uint64_t offset);

/// A contradiction a record states about itself that its reader went past: which record
/// ("line record"), where it starts in the file, what contradicts what and what was done. The
/// analysis reader tells it, naming the file and the spectrum.
struct KvfRecordDamage {
    std::string record;
    uint64_t offset = 0;
    std::string text;
    /// The kinds of data (1 profile, 2 lines, as in the data flags) of which the damage leaves
    /// unknown which spectra held some: a list of their records whose entries are not all read.
    int32_t kindsUncounted = 0;
};
using KvfRecordDamageList = std::vector<KvfRecordDamage>;

/// One kind of record a region may hold: its type, its name in reports, whether a record's
/// layout is exactly one of this kind (offsets, counts and lengths that fill its size), what is
/// lost without it (empty: nothing worth saying), and whether the region holds at most one. A
/// kind without `fits` takes every record of its type word and no other. `fitsPadded`, where
/// set, is what a record whose type word names the kind may be: its layout with the room a
/// writer may leave (padding inside an entry's length); a record of another type word is read
/// as this kind only when it fits exactly.
struct KvfRegionSlot {
    uint16_t type = 0;
    const char* name = "";
    bool (*fits)(const RecordView& record) = nullptr;
    const char* lostText = "";
    bool once = true;
    bool (*fitsPadded)(const RecordView& record) = nullptr;
};

/// The records of a region in file order (offsets relative to the region's record), and the slot
/// each is read as.
struct KvfRegionRecords {
    struct Entry {
        uint64_t offset = 0;
        KvfRecordHead head{};
        int slot = -1;         ///< the slot it is read as; -1: none
        bool ownFits = false;  ///< its type word names a slot whose layout it fits
    };
    /// At most this many slots.
    static constexpr std::size_t kMaxSlots = 16;

    std::vector<Entry> entries;

    /// The first record read as `slot`; false when there is none.
    bool First(std::size_t slot, uint64_t& offset) const {
        for (const Entry& entry : entries) {
            if (entry.slot != static_cast<int>(slot)) continue;
            offset = entry.offset;
            return true;
        }
        return false;
    }
    /// Every record read as `slot`, in file order.
    std::vector<uint64_t> All(std::size_t slot) const {
        std::vector<uint64_t> offsets;
        for (const Entry& entry : entries)
            if (entry.slot == static_cast<int>(slot)) offsets.push_back(entry.offset);
        return offsets;
    }
};

/// Walks the records of `record` from `begin` to `end` as WalkRegionBytes does (filling
/// `directory`), and picks the record read for each slot. A record whose type word is its
/// slot's is taken when its layout fits (`fitsPadded` where the slot has it); records whose type
/// word names no slot, or a slot whose layout they do not fit, are read as the one empty slot
/// whose layout they fit exactly, told in `damage`; a slot still empty then takes the first
/// record of its own type word, as stored.
/// Records of a type that names no slot and fit none are told and left out, saying what the
/// empty slots lose (`place` names the region's record in the reports: "spectrum condition").
/// Undamaged regions read as by type alone: the first record of each type word.
/// A second record of a slot read once that fits it only with room to spare is that slot's
/// second, not read, even where it fits another slot's layout exactly: its type word is taken as
/// damaged only where `definedAs`(record, type), the number of its entries whose parameter
/// definitions give values of a table of `type`, is larger for that other slot's type than for
/// its own (none given: never).
using KvfDefinedAs = std::function<uint32_t(const RecordView& record, uint16_t type)>;
KvfRegionRecords ResolveRegion(const RecordView& record, uint64_t begin, uint64_t end,
                               MetaRegionDirectory& directory, const std::vector<KvfRegionSlot>& slots,
                               const char* place, KvfRecordDamageList& damage,
                               const KvfDefinedAs& definedAs = {});

/// Whether the `count` entries of a table record, the first at `first` behind a header of
/// `headerSize` bytes, fill the record exactly: each entry starts with its 16-bit length, at
/// least `entryHead` bytes, and `fits`(entry start, entry length) accepts it. A layout check:
/// nothing is read beyond the record.
template <class EntryFits>
bool EntriesFillRecord(const RecordView& view, uint32_t headerSize, uint64_t first, uint32_t count,
                       uint32_t entryHead, EntryFits&& fits) {
    if (first < headerSize || first > view.size()) return false;
    uint64_t start = first;
    for (uint32_t i = 0; i < count; ++i) {
        if (view.size() - start < entryHead) return false;
        const uint16_t length = view.Load<uint16_t>(start);
        if (length < entryHead || length > view.size() - start || !fits(start, length)) return false;
        start += length;
    }
    return start == view.size();
}

/// Parses `view` with `parse` as a record of `type`: a record that ResolveRegion reads as
/// another type than its type word names is parsed from a copy that bears the right one.
template <class Parse>
auto ParseAs(const RecordView& view, uint16_t type, Parse&& parse) -> decltype(parse(view)) {
    const auto head = view.Load<KvfRecordHead>(0);
    if (head.type == type && head.tag == kKvfTag) return parse(view);
    const uint8_t* first = view.Bytes(0, view.size());
    std::vector<uint8_t> bytes(first, first + view.size());
    const KvfRecordHead named{head.size, type, kKvfTag};
    std::memcpy(bytes.data(), &named, sizeof named);
    return parse(RecordView(bytes.data(), bytes.size(), view.Kind(), ThrowKvfRecordFault, view.Base()));
}

/// Parses a table record of a condition region into its table.
template <class Table>
using TableParser = std::shared_ptr<Table> (*)(const RecordView&, uint16_t);

/// The first record of `type` in the region, taken from `directory` and parsed; null when the
/// region has none.
template <class Table>
std::shared_ptr<Table> ReadFirst(MetaRegionDirectory& directory, const RecordView& record, uint16_t type,
                                 TableParser<Table> parse) {
    uint64_t at = 0;
    if (!directory.Take(type, at)) return nullptr;
    return parse(SubRecord(record, at), type);
}

/// Parses a list of `count` sized entries that starts at `first` inside `view` (the extension
/// record's entries, the instrument information's block list; the view ends at the record's
/// declared size). Each entry has a 24-byte head {u16 entry length, u16 data offset, 20 further
/// bytes}; its data are the (entry length - data offset) bytes at its start + data offset, and
/// the next entry starts entry-length bytes after it. `make`(head, data, dataLength), given
/// pointers into the view's bytes, returns the entry that is appended to `entries`.
/// COMRAContentException 100 "reading incomplete" when `first` passes the view, the `count`
/// heads cannot fit after it (checked before `entries` is reserved), or an entry's head or length
/// passes the view, or its length is 0 (it would be read again) or below its data offset (the
/// data length would wrap).
template <class Entry, class Make>
void ParseSizedEntries(const RecordView& view, uint64_t first, uint32_t count, std::vector<Entry>& entries,
                       Make&& make) {
    constexpr uint64_t kHeadLength = sizeof(KvfSubEntryHead);
    view.Require(first, uint64_t{count} * kHeadLength);
    entries.reserve(entries.size() + count);
    uint64_t start = first;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* head = view.Bytes(start, kHeadLength);
        const uint16_t length = view.Load<uint16_t>(start);
        const uint16_t dataOffset = view.Load<uint16_t>(start + 2);
        // A zero length would read the same entry again; one below the data offset would wrap.
        if (length == 0 || length < dataOffset) view.Fail(start, std::max<uint64_t>(dataOffset, kHeadLength));
        view.Require(start, length);
        entries.push_back(make(head, head + dataOffset, static_cast<uint32_t>(length - dataOffset)));
        start += length;
    }
}

/// Checks the record that starts at `start` in the file, whose 8-byte `head` has been read and
/// whose first `fixedLength` bytes (at least the head) make its fixed part. In this order: the
/// file must hold the fixed part (COMRAContentException 100 "reading incomplete"); the head must
/// carry `expectedType` and the tag (8, naming start + fixedLength, where the fixed part ends);
/// the declared size must hold the fixed part and lie inside the file (100). Returns the declared
/// size, which may then be allocated for.
uint32_t CheckRecordInFile(CFileAccessLOWSTDIO& file, const KvfRecordHead& head, uint16_t expectedType,
                           uint64_t start, uint32_t fixedLength);

/// Reads the whole record at the file's position, the buffer its offsets address. The head and
/// the record's size are checked as CheckRecordInFile says (`fixedLength` is the record's fixed
/// part, 8 when only the head is fixed), before anything is allocated for the record. A short
/// read is 100 "reading incomplete". The file is left after the record.
std::vector<uint8_t> ReadWholeRecord(CFileAccessLOWSTDIO& file, uint16_t expectedType,
                                     uint32_t fixedLength = sizeof(KvfRecordHead));

/// Positional reads of an open container file, for a reader that knows where its records are.
/// Nothing seeks, so the file's position is neither used nor moved; the file's length is read
/// again only when a record seems to reach past the length read last (a file being acquired
/// grows), so the checks give the answers CheckRecordInFile gives against the current length.
/// Small records come in one read: a window from the record's start is read first, and only a
/// record larger than the window needs a second read. A record read whole sizes the window for
/// the next record of its type (the records of one type in an analysis are mostly of one size),
/// up to kLargestWindow. One reader serves one thread; its owner serialises the calls.
class CPositionalRecordReader {
public:
    /// Bytes read at once from a record's start, at least.
    static constexpr std::size_t kWindow = 4096;
    /// The largest window a record read whole makes for the next one of its type.
    static constexpr std::size_t kLargestWindow = std::size_t{1} << 20;

    explicit CPositionalRecordReader(CFileAccessLOWSTDIO& file) noexcept : m_file(file) {}
    CPositionalRecordReader(const CPositionalRecordReader&) = delete;
    CPositionalRecordReader& operator=(const CPositionalRecordReader&) = delete;

    /// Reads `n` bytes at `offset`. Throws COMRAContentException 100 "reading incomplete" when
    /// the read fails or delivers fewer bytes; a file that cannot be positioned is read after a
    /// seek instead (whose failure throws as Seek does).
    void ReadAt(uint64_t offset, void* bytes, std::size_t n);
    /// CheckRecordInFile for the record at `start` whose head has been read, against the known
    /// length, which is read again first whenever the record does not fit it.
    uint32_t CheckRecord(const KvfRecordHead& head, uint16_t expectedType, uint64_t start,
                         uint32_t fixedLength);
    /// ReadWholeRecord for the record at `offset`, into a buffer of the reader's own that stays
    /// valid until the next call (its allocation is reused from record to record).
    const std::vector<uint8_t>& ReadWholeRecord(uint64_t offset, uint16_t expectedType,
                                                uint32_t fixedLength = sizeof(KvfRecordHead));

    /// Starts reading the record at `offset` piece by piece with ReadNext; the first kWindow
    /// bytes (fewer at the file's end) come in one read now, unless the bytes read last hold
    /// the record's head.
    void BeginRecord(uint64_t offset);
    /// The next `n` bytes of the record begun last: from the bytes read last as far as they
    /// reach, the rest straight from the file into `bytes`. Failures as ReadAt.
    void ReadNext(void* bytes, std::size_t n);

    /// RecordEndsAt for this reader's file; the bytes read last are kept.
    [[nodiscard]] KvfRecordEnd RecordEndsAt(uint64_t at);

    /// Forgets the bytes read so far (the file was opened anew).
    void Forget() noexcept {
        m_cacheFill = 0;
        m_knownLength = 0;
    }

    /// The reads of the file so far (each one positioned read, or a seek and a read on a file
    /// without positions).
    uint64_t GetReadCount() const noexcept { return m_reads; }

private:
    // Whether the bytes read last hold the `n` bytes at `offset`.
    bool Cached(uint64_t offset, std::size_t n) const noexcept;
    // Reads up to `window` bytes at `offset` into the cache.
    void Fill(uint64_t offset, std::size_t window);

    // Up to `n` bytes at `offset`; the count read. Failures as ReadAt.
    std::size_t ReadSomeAt(uint64_t offset, void* bytes, std::size_t n);

    CFileAccessLOWSTDIO& m_file;
    uint64_t m_knownLength = 0;
    std::vector<uint8_t> m_record;
    // The size of the record of each type read whole last.
    std::map<uint16_t, uint32_t> m_lastSizes;
    // The bytes read last in one go (a window from a record's start): the records of a spectrum
    // lie side by side, so the next ones are usually among them. Spectrum records are written
    // once and never changed, and a file being acquired only grows, so the bytes stay the
    // file's; a short read at the file's end holds only what was there.
    std::vector<uint8_t> m_cache;
    uint64_t m_cacheOffset = 0;
    std::size_t m_cacheFill = 0;
    // Where ReadNext goes on.
    uint64_t m_next = 0;
    uint64_t m_reads = 0;
};

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
