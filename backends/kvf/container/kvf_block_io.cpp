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
    if (payloadLength != 0) payload.WriteTo(file);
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

}  // namespace

KvfRegionRecords ResolveRegion(const RecordView& record, uint64_t begin, uint64_t end,
                               MetaRegionDirectory& directory, const std::vector<KvfRegionSlot>& slots,
                               const char* place, KvfRecordDamageList& damage,
                               const KvfDefinedAs& definedAs) {
    using Entry = KvfRegionRecords::Entry;
    if (slots.size() > KvfRegionRecords::kMaxSlots) throw std::logic_error("ResolveRegion: too many slots");
    if (begin > end) record.Fail(begin, 0);
    record.Require(begin, end - begin);
    KvfRegionRecords result;
    std::vector<Entry>& entries = result.entries;
    entries.reserve(8);
    WalkRegionWith(begin, end, directory, [&record, &entries](uint64_t position) {
        Entry entry;
        entry.offset = position;
        entry.head = record.Load<KvfRecordHead>(position);
        entries.push_back(entry);
        return entry.head;
    });
    std::array<bool, KvfRegionRecords::kMaxSlots> filled{};
    const auto slotOf = [&slots](const KvfRecordHead& head) {
        if (head.tag != kKvfTag) return -1;
        for (std::size_t s = 0; s < slots.size(); ++s)
            if (slots[s].type == head.type) return static_cast<int>(s);
        return -1;
    };
    const auto viewOf = [&record](const Entry& entry) {
        return record.Sub(entry.offset, entry.head.size, KvfRecordKindName(entry.head.type));
    };
    const auto open = [&filled, &slots](int slot) {
        const auto s = static_cast<std::size_t>(slot);
        return !slots[s].once || !filled[s];
    };
    // The entry that took each slot read once, so that a record ahead of it finds it without a
    // walk over the records behind (a region may hold many).
    constexpr std::size_t kNoHolder = std::numeric_limits<std::size_t>::max();
    std::array<std::size_t, KvfRegionRecords::kMaxSlots> holder{};
    holder.fill(kNoHolder);
    const auto take = [&filled, &holder, &slots, &entries](Entry& entry, int slot) {
        entry.slot = slot;
        const auto s = static_cast<std::size_t>(slot);
        filled[s] = true;
        if (slots[s].once) holder[s] = static_cast<std::size_t>(&entry - entries.data());
    };
    // Gives up the slot read once that the entry behind `at` took, if one did: its index, else
    // kNoHolder.
    const auto releaseBehind = [&filled, &holder, &entries](std::size_t at, int slot) {
        const auto s = static_cast<std::size_t>(slot);
        const std::size_t later = holder[s];
        if (later == kNoHolder || later <= at) return kNoHolder;
        entries[later].slot = -1;
        filled[s] = false;
        holder[s] = kNoHolder;
        return later;
    };
    // Records whose type word their layout bears out are read as it, with the room its writer may
    // have left; a second record of a slot read once is a record of that kind, not read.
    bool damaged = false;
    // Per entry: a second record of a slot read once, which fits it only with room to spare.
    std::vector<bool> spareDuplicate;
    for (Entry& entry : entries) {
        const int own = slotOf(entry.head);
        if (own >= 0) {
            const KvfRegionSlot& slot = slots[static_cast<std::size_t>(own)];
            const bool first = open(own);
            // A value table that is the first of its kind fits it exactly, or with the room its
            // writer may leave (a calibration block's exact layout is its blob's, which is weighed
            // only where its type word is in doubt).
            const bool table = first && slot.fitsPadded != nullptr && slot.fits != nullptr &&
                               slot.type != RT_CALIBRATION_BLOCK;
            const bool exact = table && slot.fits(viewOf(entry));
            const auto fits = slot.fitsPadded != nullptr && first ? slot.fitsPadded : slot.fits;
            entry.ownFits = exact || fits == nullptr || fits(viewOf(entry));
            // A second record that fits its kind only with room to spare: weighed below.
            if (!entry.ownFits && !first && slot.fitsPadded != nullptr && slot.fitsPadded(viewOf(entry))) {
                spareDuplicate.resize(entries.size(), false);
                spareDuplicate[static_cast<std::size_t>(&entry - entries.data())] = true;
                continue;
            }
            // The first value table of its kind, which fits it only with room to spare, while it
            // is exactly a kind not yet read whose values the definitions of its parameters give
            // more often than its own kind's: that kind with a damaged type word (a record of that
            // kind behind it is then that kind's second).
            if (entry.ownFits && table && !exact && definedAs) {
                const RecordView view = viewOf(entry);
                const uint32_t ownDefined = definedAs(view, slot.type);
                int kind = -1;
                for (std::size_t s = 0; s < slots.size() && kind < 0; ++s) {
                    if (static_cast<int>(s) == own || slots[s].fits == nullptr ||
                        !open(static_cast<int>(s)) || !slots[s].fits(view) ||
                        definedAs(view, slots[s].type) <= ownDefined)
                        continue;
                    kind = static_cast<int>(s);
                }
                if (kind >= 0) {
                    take(entry, kind);
                    entry.ownFits = false;
                    const char* name = slots[static_cast<std::size_t>(kind)].name;
                    damage.push_back({name, view.Base(),
                                      "its type word " + TypeWord(entry.head) +
                                          " contradicts its size and layout, which are " + WithArticle(name) +
                                          "'s, as the definitions of its parameters are; it is read as one"});
                    damaged = true;
                    continue;
                }
            }
        }
        if (entry.ownFits && open(own)) take(entry, own);
        damaged = damaged || !entry.ownFits;
    }
    // Such a record is what its type word says, with room to spare, and is passed over as the
    // exact-fitting duplicate is. Its type word is damaged only where the record is exactly one of
    // a kind still open, or of a kind read from a record behind it (which would then be that
    // kind's second, not read), and the parameter definitions of its entries give that kind's
    // values more often than its own kind's: the room a writer may leave makes no other word.
    if (!spareDuplicate.empty()) {
        for (Entry& entry : entries) {
            const auto at = static_cast<std::size_t>(&entry - entries.data());
            if (!spareDuplicate[at]) continue;
            const RecordView view = viewOf(entry);
            const int own = slotOf(entry.head);
            bool other = false;
            for (std::size_t s = 0; s < slots.size() && !other && definedAs; ++s) {
                const int slot = static_cast<int>(s);
                if (slot == own || slots[s].fits == nullptr || !slots[s].fits(view)) continue;
                const bool behind = !open(slot) && holder[s] != kNoHolder && holder[s] > at;
                if (!open(slot) && !behind) continue;
                if (definedAs(view, slots[s].type) <=
                    definedAs(view, slots[static_cast<std::size_t>(own)].type))
                    continue;
                other = true;
                if (behind) releaseBehind(at, slot);
            }
            entry.ownFits = !other;
            damaged = damaged || other;
        }
    }
    if (!damaged) return result;
    // The others: read as the one open slot whose layout they fit exactly.
    for (Entry& entry : entries) {
        if (entry.slot >= 0 || entry.ownFits) continue;
        const RecordView view = viewOf(entry);
        int fitting = -1;
        int fits = 0;
        for (std::size_t s = 0; s < slots.size(); ++s) {
            const int slot = static_cast<int>(s);
            if (slot == slotOf(entry.head) || slots[s].fits == nullptr || !open(slot) || !slots[s].fits(view))
                continue;
            fitting = slot;
            ++fits;
        }
        if (fits != 1) continue;
        take(entry, fitting);
        const char* name = slots[static_cast<std::size_t>(fitting)].name;
        damage.push_back({name, view.Base(),
                          "its type word " + TypeWord(entry.head) +
                              " contradicts its size and layout, which are " + WithArticle(name) +
                              "'s; it is read as one"});
    }
    // Records whose own type word's kind does not fit them at all, which one other kind fits (with
    // the room its writer may leave) and the parameter definitions of whose ids give that kind's
    // values more often than their own kind's: that kind with a damaged type word. Read as it
    // where it is still open, or where it was read from a record behind them (which is then its
    // second); where it was read from a record ahead of them, they are its second, not read.
    for (Entry& entry : entries) {
        if (entry.slot >= 0 || entry.ownFits || !definedAs) continue;
        const auto at = static_cast<std::size_t>(&entry - entries.data());
        const int own = slotOf(entry.head);
        const RecordView view = viewOf(entry);
        const auto fitsSlot = [&view, &slots](std::size_t s) {
            return (slots[s].fits != nullptr && slots[s].fits(view)) ||
                   (slots[s].fitsPadded != nullptr && slots[s].fitsPadded(view));
        };
        if (own >= 0 && fitsSlot(static_cast<std::size_t>(own))) continue;
        const uint32_t ownDefined = own >= 0 ? definedAs(view, slots[static_cast<std::size_t>(own)].type) : 0;
        int kind = -1;
        int kinds = 0;
        for (std::size_t s = 0; s < slots.size(); ++s) {
            if (static_cast<int>(s) == own || !fitsSlot(s) || definedAs(view, slots[s].type) <= ownDefined)
                continue;
            kind = static_cast<int>(s);
            ++kinds;
        }
        if (kinds != 1) continue;
        const auto k = static_cast<std::size_t>(kind);
        const std::string told = "its type word " + TypeWord(entry.head) +
                                 " contradicts its size and layout, which are " + WithArticle(slots[k].name) +
                                 "'s, as the definitions of its parameters are";
        if (open(kind) || releaseBehind(at, kind) != kNoHolder) {
            take(entry, kind);
            damage.push_back({slots[k].name, view.Base(), told + "; it is read as one"});
        } else {
            // Its kind's second: passed over, as a second of its kind is.
            entry.ownFits = true;
            damage.push_back(
                {slots[k].name, view.Base(), told + "; it is that kind's second, which is not read"});
        }
    }
    // A slot still open takes the first record of its own type word, as stored, and says so: its
    // counts or offsets do not lay out its size as written.
    for (Entry& entry : entries) {
        const int own = slotOf(entry.head);
        if (entry.slot >= 0 || own < 0 || entry.ownFits || !open(own)) continue;
        take(entry, own);
        const char* name = slots[static_cast<std::size_t>(own)].name;
        damage.push_back({name, record.Base() + entry.offset,
                          "its counts and offsets do not lay out its size " +
                              qorv::sys::formatHex(entry.head.size) + " as " + WithArticle(name) +
                              "'s are written; it is read as they stand"});
    }
    // A record left out ahead of the one its kind was read from: that one may be the kind's
    // second, which is not read, so it is not read as the first either.
    std::vector<std::size_t> behind(entries.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const int own = slotOf(entries[i].head);
        if (entries[i].slot >= 0 || entries[i].ownFits || own < 0 ||
            !slots[static_cast<std::size_t>(own)].once)
            continue;
        if (const std::size_t later = releaseBehind(i, own); later != kNoHolder) behind[i] = later;
    }
    // What is left is told, with what the slots left open lose.
    std::string lost;
    for (std::size_t s = 0; s < slots.size(); ++s) {
        if (filled[s] || *slots[s].lostText == '\0') continue;
        lost += std::string(lost.empty() ? "" : "; ") + slots[s].lostText;
    }
    for (const Entry& entry : entries) {
        if (entry.slot >= 0 || entry.ownFits) continue;
        const int own = slotOf(entry.head);
        std::string text = "its type word " + TypeWord(entry.head) +
                           (own >= 0 ? " names " + WithArticle(slots[static_cast<std::size_t>(own)].name) +
                                           ", but its size and layout are not one's"
                                     : " names no record " + WithArticle(place) + " holds") +
                           ", and they are those of no record that may stand there; it is left out";
        const std::size_t later = behind[static_cast<std::size_t>(&entry - entries.data())];
        if (later != entries.size())
            text += ", and so is the " + std::string(slots[static_cast<std::size_t>(own)].name) + " at " +
                    qorv::sys::formatHex(record.Base() + entries[later].offset) +
                    " behind it, which may be its kind's second";
        if (!lost.empty()) text += ": " + lost;
        damage.push_back({"record", record.Base() + entry.offset, text});
    }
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
