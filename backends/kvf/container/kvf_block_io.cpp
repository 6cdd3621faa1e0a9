#include "backends/kvf/container/kvf_block_io.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#include "backends/kvf/container/kvf_platform_hooks.h"
#include "foundation/sysutils/src/lib/number_text.h"
#include "omra/src/omrabase/omra_error_codes.h"

namespace QORV {
namespace OMRA {
namespace KVF {

namespace {

[[noreturn]] void ThrowWritingIncomplete() {
    throw COMRAContentException(OmraError::WritingIncomplete, __FILE__, __LINE__, "writing incomplete");
}

void WriteFrameRecord(CFileAccessLOWSTDIO& file, uint16_t type, uint32_t value) {
    const KvfFrameRecord record{kFrameRecordSize, MakeKvfIdentifier(type), value};
    WriteToFile(file, &record, sizeof record);
}

// Reads a 12-byte frame record from `buffer` and checks its type.
KvfFrameRecord TakeFrameRecord(CCRCBufferAccess& buffer, uint16_t type, uint64_t offset) {
    KvfFrameRecord record{};
    GetLayout(buffer, record);
    CheckResourceType(ReadRecordHead(&record), type, offset);
    return record;
}

}  // namespace

bool WriteToFile(CFileAccessLOWSTDIO& file, const void* bytes, uint32_t n) {
    if (bytes == nullptr) return false;
    if (!file.IsOpen() || !CFileAccessLOWSTDIO::WriteFully(file.GetHandle(), bytes, n))
        ThrowWritingIncomplete();
    GetKvfPlatformHooks()->Wrote();
    return true;
}

void WriteToCrcBuffer(CCRCBufferAccess& buffer, const void* bytes, uint32_t n) {
    if (bytes == nullptr || n == 0) return;
    bool written = false;
    try {
        written = buffer.Write(bytes, n);
    } catch (const std::length_error&) {
        written = false;
    }
    if (!written) ThrowWritingIncomplete();
}

void ReadFromFile(CFileAccessLOWSTDIO& file, void* bytes, uint32_t n, const char* kind) {
    if (n == 0) return;
    if (!file.IsOpen()) ThrowReadingIncomplete(kind, 0, n, 0);
    const int64_t got = CFileAccessLOWSTDIO::ReadFully(file.GetHandle(), bytes, n);
    if (got != static_cast<int64_t>(n)) {
        // The failure names where the read began: the position moved by what arrived.
        const uint64_t arrived = got > 0 ? static_cast<uint64_t>(got) : 0;
        ThrowReadingIncomplete(kind, file.Tell() - arrived, n, arrived);
    }
}

void ReadFromCrcBuffer(CCRCBufferAccess& buffer, void* bytes, uint32_t n) {
    if (n == 0) return;
    if (!buffer.Read(bytes, n)) {
        const uint64_t position = buffer.Tell();
        const uint64_t size = buffer.GetSize();
        ThrowReadingIncomplete("frame payload", position, n, size > position ? size - position : 0);
    }
}

bool FillCrcBuffer(CCRCBufferAccess& buffer, CFileAccessLOWSTDIO& file, uint32_t n) {
    buffer.Resize(n);
    if (n == 0) return true;
    if (!file.IsOpen()) return false;
    return CFileAccessLOWSTDIO::ReadFully(file.GetHandle(), buffer.GetMutableData(), n) ==
           static_cast<int64_t>(n);
}

void WriteFileEnd(CFileAccessLOWSTDIO& file) { WriteFrameRecord(file, RT_FILE_END, 0); }

bool PeekResourceType(CFileAccessLOWSTDIO& file, uint16_t type) {
    const uint64_t position = file.Tell();
    KvfRecordHead head{};
    const bool complete =
        file.IsOpen() && CFileAccessLOWSTDIO::ReadFully(file.GetHandle(), &head, sizeof head) ==
                             static_cast<int64_t>(sizeof head);
    file.Seek(position);
    return complete && head.type == type;
}

bool PeekResourceType(CCRCBufferAccess& buffer, uint16_t type) {
    const uint64_t position = buffer.Tell();
    KvfRecordHead head{};
    const bool complete = buffer.Read(&head, sizeof head);
    buffer.Seek(position);
    return complete && head.type == type;
}

void CheckResourceType(const KvfRecordHead& head, int32_t expectedType, uint64_t offset) {
    if (static_cast<int32_t>(head.type) == expectedType && head.tag == kKvfTag) return;
    // Said as the type words the record has and should have, with the kind it should be.
    const auto expected = static_cast<uint16_t>(expectedType);
    std::string should = "the one expected there";
    if (IsKnownRecordType(expected)) {
        const char* const kind = KvfRecordKindName(expected);
        should = std::string(std::strchr("aeiou", *kind) != nullptr ? "an " : "a ") + kind + "'s";
    }
    char text[192];
    std::snprintf(text, sizeof text,
                  "record at 0x%" PRIx64 ": its type word 0x%04" PRIx16 "%04" PRIx16
                  " is not %s, 0x%04" PRIx16 "%04" PRIx16,
                  offset, head.tag, head.type, should.c_str(), kKvfTag, expected);
    throw COMRAContentException(OmraError::WrongResourceType, __FILE__, __LINE__, text);
}

CCrcFrameReader::CCrcFrameReader() {
    m_start.Reserve(kFrameRecordSize);
    m_end.Reserve(kFrameRecordSize);
    m_payload.Reserve(100);
}

void CCrcFrameReader::Forget() noexcept {
    m_window.clear();
    m_windowStart = 0;
    m_windowHandle = CFileAccessLOWSTDIO::kInvalidHandle;
}

FrameResult CCrcFrameReader::NoteFault(uint64_t offset, const char* what, std::string detail) {
    m_fault.offset = offset;
    m_fault.what = what;
    m_fault.detail = std::move(detail);
    m_fault.cut = false;
    return kFrameAbsent;
}

FrameResult CCrcFrameReader::NoteCut(uint64_t offset, uint64_t needed) {
    char detail[64];
    std::snprintf(detail, sizeof detail, "0x%" PRIx64 " bytes needed, 0x%" PRIx64 " left", needed,
                  m_available);
    NoteFault(offset, "reading incomplete", detail);
    m_fault.cut = true;
    return kFrameAbsent;
}

const uint8_t* CCrcFrameReader::WindowBytes(CFileAccessLOWSTDIO& file, uint64_t offset, uint32_t n) {
    m_available = 0;
    if (!file.IsOpen()) return nullptr;
    const bool inWindow = file.GetHandle() == m_windowHandle && offset >= m_windowStart &&
                          offset - m_windowStart <= m_window.size() &&
                          n <= m_window.size() - (offset - m_windowStart);
    if (inWindow) return m_window.data() + (offset - m_windowStart);

    Forget();
    const uint64_t length = file.GetFileLength();
    m_available = length > offset ? length - offset : 0;
    if (length < offset || n > length - offset) return nullptr;
    const uint64_t wanted = std::min<uint64_t>(length - offset, std::max<uint64_t>(n, kReadAhead));
    m_window.resize(static_cast<std::size_t>(wanted));
    int error = 0;
    const int64_t got =
        CFileAccessLOWSTDIO::ReadFullyAt(file.GetHandle(), m_window.data(), m_window.size(), offset, error);
    if (got < static_cast<int64_t>(n)) {
        Forget();
        m_available = got > 0 ? static_cast<uint64_t>(got) : 0;
        return nullptr;
    }
    m_window.resize(static_cast<std::size_t>(got));
    m_windowStart = offset;
    m_windowHandle = file.GetHandle();
    return m_window.data();
}

FrameResult CCrcFrameReader::LoadFrame(CFileAccessLOWSTDIO& file, uint64_t start) {
    m_start.Clear();
    m_end.Clear();
    m_payload.Clear();
    m_fault.frameLength = 0;
    const uint8_t* startBytes = WindowBytes(file, start, kFrameRecordSize);
    if (startBytes == nullptr) return NoteCut(start, kFrameRecordSize);
    m_start.Resize(kFrameRecordSize);
    std::memcpy(m_start.GetMutableData(), startBytes, kFrameRecordSize);
    if (!PeekResourceType(m_start, RT_CRC_FRAME_START)) return NoteFault(start, "no frame start record");
    const uint64_t position = start + kFrameRecordSize;
    const KvfFrameRecord startRecord = TakeFrameRecord(m_start, RT_CRC_FRAME_START, position);
    const uint32_t frameLength = startRecord.value;
    m_fault.frameLength = frameLength;
    // A length that cannot hold the two records, or that reaches past the end, is no frame: it
    // must neither wrap below 24 nor size a buffer from what the file does not hold. The window
    // knows the length the file had when it was read; WindowBytes measures again when the frame
    // reaches beyond it.
    if (frameLength < kFrameOverhead) {
        char detail[32];
        std::snprintf(detail, sizeof detail, "length 0x%" PRIx32, frameLength);
        return NoteFault(start, "frame length below its two records", detail);
    }
    const uint32_t rest = frameLength - kFrameRecordSize;
    const uint8_t* restBytes = WindowBytes(file, position, rest);
    if (restBytes == nullptr) {
        m_available += kFrameRecordSize;  // the start record was there
        return NoteCut(start, frameLength);
    }

    // Payload and end record together; the end record is then moved to its own buffer.
    const uint32_t payloadLength = frameLength - kFrameOverhead;
    m_payload.Resize(payloadLength);
    if (payloadLength != 0) std::memcpy(m_payload.GetMutableData(), restBytes, payloadLength);
    m_end.Resize(kFrameRecordSize);
    std::memcpy(m_end.GetMutableData(), restBytes + payloadLength, kFrameRecordSize);
    const uint64_t endOffset = start + frameLength - kFrameRecordSize;
    if (!PeekResourceType(m_end, RT_CRC_FRAME_END)) {
        char detail[48];
        std::snprintf(detail, sizeof detail, "expected at 0x%" PRIx64, endOffset);
        return NoteFault(start, "no frame end record", detail);
    }
    const KvfFrameRecord end = TakeFrameRecord(m_end, RT_CRC_FRAME_END, endOffset + kFrameRecordSize);
    const uint32_t crc = m_payload.GetCRC();
    m_frameEnd = start + frameLength;
    if (crc != end.value) {
        char detail[64];
        std::snprintf(detail, sizeof detail, "0x%08" PRIx32 " stored, 0x%08" PRIx32 " computed", end.value,
                      crc);
        NoteFault(start, "CRC mismatch", detail);
        m_wholeFrameRefused = true;
        return kFrameCrcMismatch;
    }
    m_payload.Seek(0);
    return kFrameRead;
}

bool CCrcFrameReader::ProbeFrameBounds(CFileAccessLOWSTDIO& file) {
    const uint64_t start = file.Tell();
    const uint8_t* startBytes = WindowBytes(file, start, kFrameRecordSize);
    if (startBytes == nullptr) return false;
    uint32_t frameLength = 0;
    std::memcpy(&frameLength, startBytes + 8, sizeof frameLength);
    if (frameLength < kFrameOverhead) return false;
    const uint8_t* restBytes = WindowBytes(file, start + kFrameRecordSize, frameLength - kFrameRecordSize);
    if (restBytes == nullptr) return false;
    const uint32_t payloadLength = frameLength - kFrameOverhead;
    uint32_t stored = 0;
    std::memcpy(&stored, restBytes + payloadLength + 8, sizeof stored);
    m_payload.Clear();
    m_payload.Resize(payloadLength);
    if (payloadLength != 0) std::memcpy(m_payload.GetMutableData(), restBytes, payloadLength);
    if (m_payload.GetCRC() != stored) return false;
    m_frameEnd = start + frameLength;
    m_wholeFrameRefused = true;
    return true;
}

void WriteCrcFramed(CFileAccessLOWSTDIO& file, const CCRCBufferAccess& payload) {
    if (payload.GetSize() > std::numeric_limits<uint32_t>::max() - kFrameOverhead) ThrowWritingIncomplete();
    const uint32_t payloadLength = static_cast<uint32_t>(payload.GetSize());
    WriteFrameRecord(file, RT_CRC_FRAME_START, payloadLength + kFrameOverhead);
    if (payloadLength != 0) {
        payload.WriteTo(file);
        GetKvfPlatformHooks()->Wrote();
    }
    WriteFrameRecord(file, RT_CRC_FRAME_END, payload.GetCRC());
}

bool MetaRegionDirectory::Take(uint16_t type, uint64_t& offset) {
    // Equal keys keep their insertion order, so the lower bound is the first one met.
    const auto found = m_entries.lower_bound(type);
    if (found == m_entries.end() || found->first != type) return false;
    offset = found->second;
    m_entries.erase(found);
    return true;
}

std::vector<uint64_t> MetaRegionDirectory::TakeAll(uint16_t type) {
    std::vector<uint64_t> offsets;
    const auto range = m_entries.equal_range(type);
    for (auto it = range.first; it != range.second; ++it) offsets.push_back(it->second);
    m_entries.erase(range.first, range.second);
    return offsets;
}

void ThrowRegionHeadCut(uint64_t position) {
    throw COMRAContentException(
        OmraError::WrongResourceType, __FILE__, __LINE__,
        "KVF: record head cut by the region end at offset " + qorv::sys::formatInteger(position));
}

void ThrowRegionRecordMisfit(uint32_t size, uint64_t position) {
    throw COMRAContentException(OmraError::WrongResourceType, __FILE__, __LINE__,
                                "KVF: record size " + qorv::sys::formatInteger(size) +
                                    " does not fit the region at offset " +
                                    qorv::sys::formatInteger(position));
}

void WalkRegion(CFileAccessLOWSTDIO& file, uint64_t begin, uint64_t end, MetaRegionDirectory& directory) {
    WalkRegionWith(begin, end, directory, [&file](uint64_t position) {
        file.Seek(position);
        KvfRecordHead head{};
        ReadFromFile(file, &head, sizeof head);
        return head;
    });
}

void WalkRegionBytes(const RecordView& record, uint64_t begin, uint64_t end, MetaRegionDirectory& directory) {
    if (begin > end) record.Fail(begin, 0);
    record.Require(begin, end - begin);
    WalkRegionWith(begin, end, directory,
                   [&record](uint64_t position) { return record.Load<KvfRecordHead>(position); });
}

namespace {

std::string WithArticle(const char* name) {
    return (std::strchr("aeiou", *name) != nullptr && *name != '\0' ? "an " : "a ") + std::string(name);
}

std::string TypeWord(const KvfRecordHead& head) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04" PRIx16 "%04" PRIx16, head.tag, head.type);
    return text;
}

// The start of what is told of a record read as another kind than its type word names.
std::string TypeWordContradiction(const KvfRecordHead& head, const char* name) {
    return "its type word " + TypeWord(head) + " contradicts its size and layout, which are " +
           WithArticle(name) + "'s";
}

// Decides which record of a region each slot is read as (ResolveRegion), step by step over the
// region's records: what each record's own type word and layout say, then, where they disagree
// somewhere, which other kind a record is, which slots take records as stored, and what is told.
// The steps share the slots taken so far. Beyond the list of records, memory is taken only for a
// record in doubt and for what is told.
class RegionResolver {
public:
    using Entry = KvfRegionRecords::Entry;

    RegionResolver(const RecordView& record, const std::vector<KvfRegionSlot>& slots, const char* place,
                   KvfRecordDamageList& damage, const KvfDefinedAs& definedAs, std::vector<Entry>& entries)
        : m_record(record),
          m_slots(slots),
          m_place(place),
          m_damage(damage),
          m_definedAs(definedAs),
          m_entries(entries) {
        m_holder.fill(kNoHolder);
    }

    // Lists the records from `begin` to `end` in file order, with their heads (WalkRegionWith).
    void WalkRecords(uint64_t begin, uint64_t end, MetaRegionDirectory& directory);
    // Reads each record whose type word its layout bears out as that kind, the first of a slot
    // read once only. Whether any record is left in doubt: its type word names no slot, names
    // one its layout does not fit, or its layout is another kind's.
    [[nodiscard]] bool ReadByTypeWords();
    // Settles the second records of slots read once that fit their kind only with room to spare.
    // Whether any of them is another kind with a damaged type word.
    [[nodiscard]] bool WeighSpareSeconds();
    // Reads each record left in doubt as the one open slot whose layout it fits exactly.
    void ReadAsOnlyExactFit();
    // Reads each record left whose own kind's layout it fits not at all as the one other kind
    // that fits it and whose values its parameter definitions give more often.
    void ReadAsDefinedKind();
    // Gives each slot still open the first record of its own type word, as stored.
    void TakeAsStored();
    // Tells every record still left out, with what the slots left open lose.
    void TellLeftOut();

private:
    static constexpr std::size_t kNoHolder = std::numeric_limits<std::size_t>::max();

    // The slot the type word names; -1 for none (or a foreign tag).
    int SlotOf(const KvfRecordHead& head) const {
        if (head.tag != kKvfTag) return -1;
        for (std::size_t s = 0; s < m_slots.size(); ++s)
            if (m_slots[s].type == head.type) return static_cast<int>(s);
        return -1;
    }
    const KvfRegionSlot& Slot(int slot) const { return m_slots[static_cast<std::size_t>(slot)]; }
    RecordView ViewOf(const Entry& entry) const {
        return m_record.Sub(entry.offset, entry.head.size, KvfRecordKindName(entry.head.type));
    }
    std::size_t IndexOf(const Entry& entry) const {
        return static_cast<std::size_t>(&entry - m_entries.data());
    }
    // Whether `slot` may take another record.
    bool IsOpen(int slot) const {
        const auto s = static_cast<std::size_t>(slot);
        return !m_slots[s].once || !m_filled[s];
    }
    // Whether the record's layout is the slot's, exactly or with the room its writer may leave.
    bool FitsExactOrPadded(const RecordView& view, std::size_t s) const {
        return (m_slots[s].fits != nullptr && m_slots[s].fits(view)) ||
               (m_slots[s].fitsPadded != nullptr && m_slots[s].fitsPadded(view));
    }
    void Take(Entry& entry, int slot) {
        entry.slot = slot;
        const auto s = static_cast<std::size_t>(slot);
        m_filled[s] = true;
        if (m_slots[s].once) m_holder[s] = IndexOf(entry);
    }
    // Gives up the slot read once that the record behind `at` took, if one did: its index, else
    // kNoHolder.
    std::size_t ReleaseBehind(std::size_t at, int slot) {
        const auto s = static_cast<std::size_t>(slot);
        const std::size_t later = m_holder[s];
        if (later == kNoHolder || later <= at) return kNoHolder;
        m_entries[later].slot = -1;
        m_filled[s] = false;
        m_holder[s] = kNoHolder;
        return later;
    }

    // What a record's layout says of the kind its type word names (WeighOwnLayout).
    enum class OwnLayout {
        kSettled,      // ownFits says whether it is that kind
        kPaddedFirst,  // the first value table of its kind, which fits it only with room to spare
        kSpareSecond,  // a second of a slot read once, which fits it only with room to spare
    };
    // Decides whether a record fits the kind of the slot `own` its type word names (ownFits); a
    // spare second is marked for WeighSpareSeconds.
    OwnLayout WeighOwnLayout(Entry& entry, int own);
    // For the first value table of its kind that fits it only with room to spare: whether it is
    // exactly a kind not yet read whose values its parameter definitions give more often than its
    // own kind's, that kind with a damaged type word; if so it is read and told as that kind.
    bool ReadAsBetterDefinedOpenKind(Entry& entry, int own);
    // Gives up the slots that records behind a left-out record of their kind took. Per record, the
    // index of the record it made give up its slot, or the count of records.
    std::vector<std::size_t> ReleaseSecondsBehindLeftOut();
    // What the slots left open lose, joined; empty when nothing worth saying is lost.
    std::string LostToOpenSlots() const;

    const RecordView& m_record;
    const std::vector<KvfRegionSlot>& m_slots;
    const char* m_place;
    KvfRecordDamageList& m_damage;
    const KvfDefinedAs& m_definedAs;
    std::vector<Entry>& m_entries;
    std::array<bool, KvfRegionRecords::kMaxSlots> m_filled{};
    // The record that took each slot read once, so that a record ahead of it finds it without a
    // walk over the records behind (a region may hold many).
    std::array<std::size_t, KvfRegionRecords::kMaxSlots> m_holder{};
    // Per record: a second record of a slot read once, which fits it only with room to spare.
    // Sized only once there is one.
    std::vector<bool> m_spareSecond;
};

void RegionResolver::WalkRecords(uint64_t begin, uint64_t end, MetaRegionDirectory& directory) {
    m_entries.reserve(8);
    WalkRegionWith(begin, end, directory, [this](uint64_t position) {
        Entry entry;
        entry.offset = position;
        entry.head = m_record.Load<KvfRecordHead>(position);
        m_entries.push_back(entry);
        return entry.head;
    });
}

// Records whose type word their layout bears out are read as it, with the room its writer may
// have left; a second record of a slot read once is a record of that kind, not read.
bool RegionResolver::ReadByTypeWords() {
    bool damaged = false;
    for (Entry& entry : m_entries) {
        const int own = SlotOf(entry.head);
        if (own >= 0) {
            const OwnLayout layout = WeighOwnLayout(entry, own);
            if (layout == OwnLayout::kSpareSecond) continue;
            if (layout == OwnLayout::kPaddedFirst && ReadAsBetterDefinedOpenKind(entry, own)) {
                damaged = true;
                continue;
            }
        }
        if (entry.ownFits && IsOpen(own)) Take(entry, own);
        damaged = damaged || !entry.ownFits;
    }
    return damaged;
}

RegionResolver::OwnLayout RegionResolver::WeighOwnLayout(Entry& entry, int own) {
    const KvfRegionSlot& slot = Slot(own);
    const bool first = IsOpen(own);
    // A value table that is the first of its kind fits it exactly, or with the room its writer
    // may leave (a calibration block's exact layout is its blob's, which is weighed only where
    // its type word is in doubt).
    const bool table =
        first && slot.fitsPadded != nullptr && slot.fits != nullptr && slot.type != RT_CALIBRATION_BLOCK;
    const bool exact = table && slot.fits(ViewOf(entry));
    const auto fits = slot.fitsPadded != nullptr && first ? slot.fitsPadded : slot.fits;
    entry.ownFits = exact || fits == nullptr || fits(ViewOf(entry));
    // A second record that fits its kind only with room to spare: weighed later.
    if (!entry.ownFits && !first && slot.fitsPadded != nullptr && slot.fitsPadded(ViewOf(entry))) {
        m_spareSecond.resize(m_entries.size(), false);
        m_spareSecond[IndexOf(entry)] = true;
        return OwnLayout::kSpareSecond;
    }
    return entry.ownFits && table && !exact ? OwnLayout::kPaddedFirst : OwnLayout::kSettled;
}

// The first value table of its kind, which fits it only with room to spare, while it is exactly
// a kind not yet read whose values the definitions of its parameters give more often than its
// own kind's: that kind with a damaged type word (a record of that kind behind it is then that
// kind's second).
bool RegionResolver::ReadAsBetterDefinedOpenKind(Entry& entry, int own) {
    if (!m_definedAs) return false;
    const RecordView view = ViewOf(entry);
    const uint32_t ownDefined = m_definedAs(view, Slot(own).type);
    int kind = -1;
    for (std::size_t s = 0; s < m_slots.size() && kind < 0; ++s) {
        if (static_cast<int>(s) == own || m_slots[s].fits == nullptr || !IsOpen(static_cast<int>(s)) ||
            !m_slots[s].fits(view) || m_definedAs(view, m_slots[s].type) <= ownDefined)
            continue;
        kind = static_cast<int>(s);
    }
    if (kind < 0) return false;
    Take(entry, kind);
    entry.ownFits = false;
    const char* name = Slot(kind).name;
    m_damage.push_back({name, view.Base(),
                        TypeWordContradiction(entry.head, name) +
                            ", as the definitions of its parameters are; it is read as one"});
    return true;
}

// Such a record is what its type word says, with room to spare, and is passed over as the
// exact-fitting duplicate is. Its type word is damaged only where the record is exactly one of a
// kind still open, or of a kind read from a record behind it (which would then be that kind's
// second, not read), and the parameter definitions of its entries give that kind's values more
// often than its own kind's: the room a writer may leave makes no other word.
bool RegionResolver::WeighSpareSeconds() {
    if (m_spareSecond.empty()) return false;
    bool damaged = false;
    for (Entry& entry : m_entries) {
        const std::size_t at = IndexOf(entry);
        if (!m_spareSecond[at]) continue;
        const RecordView view = ViewOf(entry);
        const int own = SlotOf(entry.head);
        bool other = false;
        for (std::size_t s = 0; s < m_slots.size() && !other && m_definedAs; ++s) {
            const int slot = static_cast<int>(s);
            if (slot == own || m_slots[s].fits == nullptr || !m_slots[s].fits(view)) continue;
            const bool behind = !IsOpen(slot) && m_holder[s] != kNoHolder && m_holder[s] > at;
            if (!IsOpen(slot) && !behind) continue;
            if (m_definedAs(view, m_slots[s].type) <= m_definedAs(view, Slot(own).type)) continue;
            other = true;
            if (behind) ReleaseBehind(at, slot);
        }
        entry.ownFits = !other;
        damaged = damaged || other;
    }
    return damaged;
}

// The others: read as the one open slot whose layout they fit exactly.
void RegionResolver::ReadAsOnlyExactFit() {
    for (Entry& entry : m_entries) {
        if (entry.slot >= 0 || entry.ownFits) continue;
        const RecordView view = ViewOf(entry);
        int fitting = -1;
        int fits = 0;
        for (std::size_t s = 0; s < m_slots.size(); ++s) {
            const int slot = static_cast<int>(s);
            if (slot == SlotOf(entry.head) || m_slots[s].fits == nullptr || !IsOpen(slot) ||
                !m_slots[s].fits(view))
                continue;
            fitting = slot;
            ++fits;
        }
        if (fits != 1) continue;
        Take(entry, fitting);
        const char* name = Slot(fitting).name;
        m_damage.push_back(
            {name, view.Base(), TypeWordContradiction(entry.head, name) + "; it is read as one"});
    }
}

// Records whose own type word's kind does not fit them at all, which one other kind fits (with
// the room its writer may leave) and the parameter definitions of whose ids give that kind's
// values more often than their own kind's: that kind with a damaged type word. Read as it where
// it is still open, or where it was read from a record behind them (which is then its second);
// where it was read from a record ahead of them, they are its second, not read.
void RegionResolver::ReadAsDefinedKind() {
    for (Entry& entry : m_entries) {
        if (entry.slot >= 0 || entry.ownFits || !m_definedAs) continue;
        const std::size_t at = IndexOf(entry);
        const int own = SlotOf(entry.head);
        const RecordView view = ViewOf(entry);
        if (own >= 0 && FitsExactOrPadded(view, static_cast<std::size_t>(own))) continue;
        const uint32_t ownDefined = own >= 0 ? m_definedAs(view, Slot(own).type) : 0;
        int kind = -1;
        int kinds = 0;
        for (std::size_t s = 0; s < m_slots.size(); ++s) {
            if (static_cast<int>(s) == own || !FitsExactOrPadded(view, s) ||
                m_definedAs(view, m_slots[s].type) <= ownDefined)
                continue;
            kind = static_cast<int>(s);
            ++kinds;
        }
        if (kinds != 1) continue;
        const std::string told =
            TypeWordContradiction(entry.head, Slot(kind).name) + ", as the definitions of its parameters are";
        if (IsOpen(kind) || ReleaseBehind(at, kind) != kNoHolder) {
            Take(entry, kind);
            m_damage.push_back({Slot(kind).name, view.Base(), told + "; it is read as one"});
        } else {
            // Its kind's second: passed over, as a second of its kind is.
            entry.ownFits = true;
            m_damage.push_back(
                {Slot(kind).name, view.Base(), told + "; it is that kind's second, which is not read"});
        }
    }
}

// A slot still open takes the first record of its own type word, as stored, and says so: its
// counts or offsets do not lay out its size as written.
void RegionResolver::TakeAsStored() {
    for (Entry& entry : m_entries) {
        const int own = SlotOf(entry.head);
        if (entry.slot >= 0 || own < 0 || entry.ownFits || !IsOpen(own)) continue;
        Take(entry, own);
        const char* name = Slot(own).name;
        m_damage.push_back({name, m_record.Base() + entry.offset,
                            "its counts and offsets do not lay out its size " +
                                qorv::sys::formatHex(entry.head.size) + " as " + WithArticle(name) +
                                "'s are written; it is read as they stand"});
    }
}

// A record left out ahead of the one its kind was read from: that one may be the kind's second,
// which is not read, so it is not read as the first either.
std::vector<std::size_t> RegionResolver::ReleaseSecondsBehindLeftOut() {
    std::vector<std::size_t> behind(m_entries.size(), m_entries.size());
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const int own = SlotOf(m_entries[i].head);
        if (m_entries[i].slot >= 0 || m_entries[i].ownFits || own < 0 || !Slot(own).once) continue;
        if (const std::size_t later = ReleaseBehind(i, own); later != kNoHolder) behind[i] = later;
    }
    return behind;
}

std::string RegionResolver::LostToOpenSlots() const {
    std::string lost;
    for (std::size_t s = 0; s < m_slots.size(); ++s) {
        if (m_filled[s] || *m_slots[s].lostText == '\0') continue;
        lost += std::string(lost.empty() ? "" : "; ") + m_slots[s].lostText;
    }
    return lost;
}

// What is left is told, with what the slots left open lose.
void RegionResolver::TellLeftOut() {
    const std::vector<std::size_t> behind = ReleaseSecondsBehindLeftOut();
    const std::string lost = LostToOpenSlots();
    for (const Entry& entry : m_entries) {
        if (entry.slot >= 0 || entry.ownFits) continue;
        const int own = SlotOf(entry.head);
        std::string text =
            "its type word " + TypeWord(entry.head) +
            (own >= 0 ? " names " + WithArticle(Slot(own).name) + ", but its size and layout are not one's"
                      : " names no record " + WithArticle(m_place) + " holds") +
            ", and they are those of no record that may stand there; it is left out";
        const std::size_t later = behind[IndexOf(entry)];
        if (later != m_entries.size())
            text += ", and so is the " + std::string(Slot(own).name) + " at " +
                    qorv::sys::formatHex(m_record.Base() + m_entries[later].offset) +
                    " behind it, which may be its kind's second";
        if (!lost.empty()) text += ": " + lost;
        m_damage.push_back({"record", m_record.Base() + entry.offset, text});
    }
}

}  // namespace

KvfRegionRecords ResolveRegion(const RecordView& record, uint64_t begin, uint64_t end,
                               MetaRegionDirectory& directory, const std::vector<KvfRegionSlot>& slots,
                               const char* place, KvfRecordDamageList& damage,
                               const KvfDefinedAs& definedAs) {
    if (slots.size() > KvfRegionRecords::kMaxSlots) throw std::logic_error("ResolveRegion: too many slots");
    if (begin > end) record.Fail(begin, 0);
    record.Require(begin, end - begin);
    KvfRegionRecords result;
    RegionResolver resolver(record, slots, place, damage, definedAs, result.entries);
    resolver.WalkRecords(begin, end, directory);
    // An undamaged region reads by its type words alone.
    const bool wordsInDoubt = resolver.ReadByTypeWords();
    const bool sparesInDoubt = resolver.WeighSpareSeconds();
    if (!wordsInDoubt && !sparesInDoubt) return result;
    resolver.ReadAsOnlyExactFit();
    resolver.ReadAsDefinedKind();
    resolver.TakeAsStored();
    resolver.TellLeftOut();
    return result;
}

RecordView DeclaredRecord(const RecordView& whole, uint16_t type, uint32_t fixedLength,
                          uint64_t typeCheckOffset) {
    whole.Require(0, fixedLength);
    const auto head = whole.Load<KvfRecordHead>(0);
    CheckResourceType(head, type, typeCheckOffset);
    if (head.size < fixedLength) whole.Fail(0, fixedLength);
    return whole.Sub(0, head.size);
}

RecordView SubRecord(const RecordView& record, uint64_t offset) {
    const auto head = record.Load<KvfRecordHead>(offset);
    return record.Sub(offset, head.size, KvfRecordKindName(head.type));
}

void ThrowKvfRecordFault(const RecordFault& fault) {
    ThrowReadingIncomplete(fault.kind, fault.offset, fault.wanted, fault.left);
}

void ThrowReadingIncomplete(const char* kind, uint64_t offset, uint64_t wanted, uint64_t left) {
    COMRAContentException e(OmraError::ReadingIncomplete, __FILE__, __LINE__, "reading incomplete");
    char detail[64];
    std::snprintf(detail, sizeof detail, "0x%" PRIx64 " bytes needed, 0x%" PRIx64 " left", wanted, left);
    e.SetRecordContext(kind != nullptr ? kind : "record", offset, detail);
    throw e;
}

namespace {

// The name of a record type, or null for a type without one.
const char* KnownKindName(uint16_t type) noexcept {
    switch (type) {
        case RT_VAR_TAB_VALUES:
        case RT_VAR_TAB_STRINGS:
        case RT_SEGMENT_VAR_TAB_VALUES:
        case RT_SEGMENT_VAR_TAB_STRINGS:
        case RT_TYPED_VAR_TAB_INT:
        case RT_TYPED_VAR_TAB_DOUBLE:
        case RT_TYPED_VAR_TAB_STRING:
        case RT_TYPED_VAR_TAB_EXT_INT:
        case RT_TYPED_VAR_TAB_EXT_DOUBLE:
        case RT_TYPED_VAR_TAB_EXT_STRING:
            return "variable table";
        case RT_VALUE_LIST:
            return "value list";
        case RT_CALIBRATION_BLOCK:
            return "calibration block";
        case RT_QUICK_INFO_HEADER:
            return "quick-information list";
        case RT_ANALYSIS_DIRECTORY:
            return "analysis directory";
        case RT_SPECTRUM_TABLE:
            return "spectrum table";
        case RT_INSTRUMENT_INFO:
            return "instrument info";
        case RT_SCAN_DATA:
            return "scan spectrum";
        case RT_LINE_DATA:
            return "line spectrum";
        case RT_SEGMENT_CONDITION:
            return "segment condition";
        case RT_SPECTRUM_CONDITION:
            return "spectrum condition";
        case RT_ANALYSIS_CONDITION:
            return "analysis condition";
        case RT_META_INFO_HEADER:
            return "analysis meta info";
        case RT_PARAMETER_DEFINITIONS:
            return "parameter definitions";
        case RT_ANALYSIS_DESCRIPTION:
            return "analysis description";
        case RT_ANALYSIS_HEADER:
            return "library header";
        case RT_ANONYMOUS_DATA:
            return "anonymous data block";
        case RT_ANALYSIS_HEADER_2:
            return "compressor list";
        case RT_EXTENSION:
            return "spectrum extension";
        case RT_CRC_FRAME_START:
        case RT_CRC_FRAME_END:
            return "frame";
        case RT_INDEX_HEADER:
        case RT_INDEX_RECORD:
            return "index";
        case RT_TABLE_HEADER:
        case RT_TABLE_RECORD:
            return "table";
        default:
            return nullptr;
    }
}

}  // namespace

const char* KvfRecordKindName(uint16_t type) noexcept {
    const char* name = KnownKindName(type);
    return name != nullptr ? name : "record";
}

bool IsKnownRecordType(uint16_t type) noexcept { return KnownKindName(type) != nullptr; }

bool IsKnownRecordHead(const KvfRecordHead& head, uint64_t at, uint64_t length) noexcept {
    return head.tag == kKvfTag && IsKnownRecordType(head.type) && head.size >= sizeof head && at <= length &&
           head.size <= length - at;
}

KvfRecordEnd RecordEndsAt(CFileAccessLOWSTDIO& file, uint64_t at) {
    const uint64_t length = file.GetFileLength();
    if (at == length) return KvfRecordEnd::kFileEnd;
    if (at > length || length - at < sizeof(KvfRecordHead)) return KvfRecordEnd::kNothing;
    const uint64_t position = file.Tell();
    KvfRecordHead head{};
    file.Seek(at);
    const bool read = CFileAccessLOWSTDIO::ReadFully(file.GetHandle(), &head, sizeof head) ==
                      static_cast<int64_t>(sizeof head);
    file.Seek(position);
    return read && IsKnownRecordHead(head, at, length) ? KvfRecordEnd::kNextRecord : KvfRecordEnd::kNothing;
}

namespace {

// The checks of CheckRecordInFile against a file of `length` bytes.
uint32_t CheckRecordWithin(uint64_t length, const KvfRecordHead& head, uint16_t expectedType, uint64_t start,
                           uint32_t fixedLength) {
    const uint64_t fixed = std::max<uint64_t>(fixedLength, sizeof head);
    // A fixed part the file cannot hold is a short read, whatever its head says.
    const char* kind = KvfRecordKindName(expectedType);
    const uint64_t left = start <= length ? length - start : 0;
    if (fixed > left) ThrowReadingIncomplete(kind, start, fixed, left);
    CheckResourceType(head, expectedType, start + fixed);
    // The size comes from the file: it must hold the fixed part and lie inside the file before
    // anything is allocated for it.
    if (head.size < fixed) ThrowReadingIncomplete(kind, start, fixed, head.size);
    if (head.size > left) ThrowReadingIncomplete(kind, start, head.size, left);
    return head.size;
}

}  // namespace

uint32_t CheckRecordInFile(CFileAccessLOWSTDIO& file, const KvfRecordHead& head, uint16_t expectedType,
                           uint64_t start, uint32_t fixedLength) {
    return CheckRecordWithin(file.GetFileLength(), head, expectedType, start, fixedLength);
}

std::vector<uint8_t> ReadWholeRecord(CFileAccessLOWSTDIO& file, uint16_t expectedType, uint32_t fixedLength) {
    const uint64_t start = file.Tell();
    const char* kind = KvfRecordKindName(expectedType);
    KvfRecordHead head{};
    ReadFromFile(file, &head, sizeof head, kind);
    const uint32_t size = CheckRecordInFile(file, head, expectedType, start, fixedLength);
    std::vector<uint8_t> record(size);
    std::memcpy(record.data(), &head, sizeof head);
    ReadFromFile(file, record.data() + sizeof head, static_cast<uint32_t>(size - sizeof head), kind);
    return record;
}

std::size_t CPositionalRecordReader::ReadSomeAt(uint64_t offset, void* bytes, std::size_t n) {
    if (n == 0) return 0;
    ++m_reads;
    if (!m_file.IsOpen()) ThrowReadingIncomplete("file", offset, n, 0);
    int error = 0;
    int64_t got = CFileAccessLOWSTDIO::ReadFullyAt(m_file.GetHandle(), bytes, n, offset, error);
    if (got < 0 && error == ESPIPE) {
        // A file without positions is read where a seek puts it, as the sequential reads do.
        m_file.Seek(offset);
        got = CFileAccessLOWSTDIO::ReadFully(m_file.GetHandle(), bytes, n);
    }
    if (got < 0) ThrowReadingIncomplete("record", offset, n, 0);
    return static_cast<std::size_t>(got);
}

void CPositionalRecordReader::ReadAt(uint64_t offset, void* bytes, std::size_t n) {
    const std::size_t got = ReadSomeAt(offset, bytes, n);
    if (got != n) ThrowReadingIncomplete("record", offset, n, got);
}

uint32_t CPositionalRecordReader::CheckRecord(const KvfRecordHead& head, uint16_t expectedType,
                                              uint64_t start, uint32_t fixedLength) {
    const uint64_t fixed = std::max<uint64_t>(fixedLength, sizeof head);
    const uint64_t reach = std::max<uint64_t>(fixed, head.size);
    // Only a record inside the length read last is checked against it; anything else is checked
    // against the length the file has now.
    if (start > m_knownLength || reach > m_knownLength - start) m_knownLength = m_file.GetFileLength();
    return CheckRecordWithin(m_knownLength, head, expectedType, start, fixedLength);
}

bool CPositionalRecordReader::Cached(uint64_t offset, std::size_t n) const noexcept {
    if (offset < m_cacheOffset) return false;
    const uint64_t into = offset - m_cacheOffset;
    return into <= m_cacheFill && n <= m_cacheFill - into;
}

void CPositionalRecordReader::Fill(uint64_t offset, std::size_t window) {
    if (m_cache.size() < window) m_cache.resize(window);
    // Emptied first, so that a failed read leaves nothing to be taken for the file's bytes.
    m_cacheFill = 0;
    m_cacheOffset = offset;
    m_cacheFill = ReadSomeAt(offset, m_cache.data(), window);
}

const std::vector<uint8_t>& CPositionalRecordReader::ReadWholeRecord(uint64_t offset, uint16_t expectedType,
                                                                     uint32_t fixedLength) {
    const auto last = m_lastSizes.find(expectedType);
    const std::size_t window =
        last == m_lastSizes.end() ? kWindow : std::clamp<std::size_t>(last->second, kWindow, kLargestWindow);
    // A record inside the bytes read last (the records of one spectrum lie side by side) costs
    // no read; otherwise the window is read from the record's start.
    if (!Cached(offset, sizeof(KvfRecordHead))) Fill(offset, window);
    if (!Cached(offset, sizeof(KvfRecordHead))) {
        ThrowReadingIncomplete(KvfRecordKindName(expectedType), offset, sizeof(KvfRecordHead), m_cacheFill);
    }
    const uint8_t* head = m_cache.data() + (offset - m_cacheOffset);
    const uint32_t size = CheckRecord(ReadRecordHead(head), expectedType, offset, fixedLength);
    if (!Cached(offset, size) && offset != m_cacheOffset) {
        // Begun near the end of the bytes read last: read it from its start.
        Fill(offset, std::max<std::size_t>(window, size));
        head = m_cache.data();
    }
    const std::size_t here =
        std::min<std::size_t>(size, m_cacheFill - static_cast<std::size_t>(offset - m_cacheOffset));
    m_record.resize(size);
    std::memcpy(m_record.data(), head, here);
    // A record longer than the window: the rest after the bytes already here.
    if (size > here) ReadAt(offset + here, m_record.data() + here, size - here);
    m_lastSizes[expectedType] = size;
    return m_record;
}

KvfRecordEnd CPositionalRecordReader::RecordEndsAt(uint64_t at) {
    m_knownLength = m_file.GetFileLength();
    if (at == m_knownLength) return KvfRecordEnd::kFileEnd;
    if (at > m_knownLength || m_knownLength - at < sizeof(KvfRecordHead)) return KvfRecordEnd::kNothing;
    uint8_t bytes[sizeof(KvfRecordHead)];
    return ReadSomeAt(at, bytes, sizeof bytes) == sizeof bytes &&
                   IsKnownRecordHead(ReadRecordHead(bytes), at, m_knownLength)
               ? KvfRecordEnd::kNextRecord
               : KvfRecordEnd::kNothing;
}

void CPositionalRecordReader::BeginRecord(uint64_t offset) {
    if (!Cached(offset, sizeof(KvfRecordHead))) Fill(offset, kWindow);
    m_next = offset;
}

void CPositionalRecordReader::ReadNext(void* bytes, std::size_t n) {
    auto* out = static_cast<uint8_t*>(bytes);
    if (n != 0 && m_next >= m_cacheOffset && m_next - m_cacheOffset < m_cacheFill) {
        const uint64_t into = m_next - m_cacheOffset;
        const std::size_t take = std::min<std::size_t>(n, m_cacheFill - static_cast<std::size_t>(into));
        std::memcpy(out, m_cache.data() + into, take);
        out += take;
        n -= take;
        m_next += take;
    }
    if (n == 0) return;
    ReadAt(m_next, out, n);
    m_next += n;
}

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
