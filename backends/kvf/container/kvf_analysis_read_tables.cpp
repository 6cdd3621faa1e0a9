// CAnalysisReadImpl: analysis.kvf's own lists, which a finished analysis writes. The spectrum
// table (the offsets of the segments and spectra where no index gives them, its keys and list
// layout mended where the rest of the table settles them), the quick-information list read by its
// entries where its head contradicts them, and whether a copy cut short ends before them.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>

#include "backends/kvf/container/kvf_analysis_read.h"
#include "backends/kvf/container/kvf_analysis_read_helpers.h"
#include "backends/kvf/container/kvf_block_io.h"
#include "backends/kvf/container/kvf_quick_info_collection.h"
#include "foundation/sysutils/src/lib/number_text.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"

namespace QORV {
namespace OMRA {
namespace KVF {

void CAnalysisReadImpl::TakeFinishedTables() {
    if (m_directory.spectrumTableOffset == 0)
        ThrowContent(OmraError::MissingContent, m_path + " missing index", __LINE__);
    const uint64_t tableOffset = m_directory.spectrumTableOffset;  // a copy: the packed field is unaligned
    m_file.Seek(tableOffset);
    KvfRecordDamageList sizeDamage;
    std::vector<uint8_t> table = ReadSpectrumTableByItsLists(tableOffset, sizeDamage);
    if (table.empty()) {
        try {
            table = ReadWholeRecord(m_file, RT_SPECTRUM_TABLE, sizeof(KvfSpectrumTableHead));
        } catch (const COMRAContentException& e) {
            if (e.GetErrorCode() != OmraError::ReadingIncomplete) throw;
            // Without an index the spectrum table is the only list of the records: a file that
            // ends before the table's end cannot be read, and the reason is that it was cut short.
            const std::string cut = DescribeCutBeforeTableEnd();
            if (cut.empty()) throw;
            ThrowContent(OmraError::ReadingIncomplete,
                         cut + "; without " + kIndexFileName + " its spectra cannot be found", __LINE__);
        }
    }
    ReportRecordDamage(sizeDamage, 0);
    TakeSpectrumTable(table, tableOffset);

    // The list itself is read once the meta information gives the time-stamp base to hold its
    // own against.
    if (m_directory.quickInfoOffset == 0)
        ThrowContent(OmraError::MissingContent, m_path + " missing q-information", __LINE__);

    if (m_directory.metaInfoOffset == 0)
        ThrowContent(OmraError::MissingContent, m_path + " missing analysis header", __LINE__);
    m_metaHeadOffset = m_directory.metaInfoOffset;
}

std::string CAnalysisReadImpl::DescribeCutBeforeTableEnd() {
    using qorv::sys::formatHex;
    const uint64_t length = m_file.GetFileLength();
    const uint64_t table = m_directory.spectrumTableOffset;
    const uint64_t list = m_directory.quickInfoOffset;
    const std::string cut = "cut short at " + formatHex(length);
    // What is left of the table's head: its identifier says it is the table, and both its size
    // and the lists it lays out must reach past the end, so that a damaged size is not taken
    // for a cut.
    KvfSpectrumTableHead head{};
    const std::size_t left =
        table < length ? static_cast<std::size_t>(std::min<uint64_t>(length - table, sizeof head)) : 0;
    if (left >= sizeof(KvfRecordHead)) {
        try {
            m_records.ReadAt(table, &head, left);
        } catch (const COMRABaseException&) {
            return std::string();
        }
        if (head.identifier != MakeKvfIdentifier(RT_SPECTRUM_TABLE)) return std::string();
        const std::string inside = cut + ", inside its spectrum table at " + formatHex(table);
        // A fixed part the file cannot hold is cut whatever its words say.
        if (left < sizeof head) return inside;
        uint64_t laidOut = sizeof head;
        for (uint32_t i = 0; i < kSpectrumTableListCount; ++i) {
            const KvfListDescriptor& d = head.lists[i];
            if (i == kReservedList || d.count == 0 || d.offset == 0) continue;
            laidOut = std::max<uint64_t>(
                laidOut, uint64_t{d.offset} + uint64_t{d.count} * sizeof(KvfSpectrumTableEntry));
        }
        return head.size > length - table && laidOut > length - table ? inside : std::string();
    }
    // The file ends before the table's head is whole: the quick-information list, which the
    // directory names too, must show it as well (it ends past the file's end, or where the table
    // begins), so that one damaged offset is not taken for a cut. A list whose head the file
    // cannot hold ends past it.
    bool shown = list != 0 && (list >= length || length - list < sizeof(KvfRecordHead));
    if (list != 0 && list < table && list < length && length - list >= sizeof(KvfRecordHead)) {
        KvfRecordHead listHead{};
        try {
            m_records.ReadAt(list, &listHead, sizeof listHead);
            shown = listHead.type == RT_QUICK_INFO_HEADER && listHead.tag == kKvfTag &&
                    (listHead.size > length - list || list + listHead.size == table);
        } catch (const COMRABaseException&) {
            shown = false;
        }
    }
    if (!shown) return std::string();
    if (table == length) return cut + ", where its spectrum table should begin";
    return cut + (left != 0 ? ", inside" : ", before") + " its spectrum table at " + formatHex(table);
}

bool CAnalysisReadImpl::OwnListCutAway() {
    const uint64_t list = m_directory.quickInfoOffset;  // a copy: the packed field is unaligned
    if (list == 0 || DescribeCutBeforeTableEnd().empty()) return false;
    const uint64_t length = m_file.GetFileLength();
    if (list >= length) return true;
    KvfRecordHead head{};
    if (!ReadRecordHeadAt(list, head)) return false;
    return head.type == RT_QUICK_INFO_HEADER && head.tag == kKvfTag && head.size > length - list;
}

std::shared_ptr<READ::IQuickInfoCollection> CAnalysisReadImpl::QuickInfoFromList() {
    if (m_directory.quickInfoOffset == 0) return nullptr;
    const uint64_t offset = m_directory.quickInfoOffset;  // a copy: the packed field is unaligned
    std::optional<int32_t> timeStampBase;
    if (m_metaInfo) timeStampBase = m_timeStampBase;
    KvfRecordDamageList headDamage;
    std::vector<uint8_t> record = ReadQuickInfoListByItsEntries(offset, headDamage);
    if (record.empty()) {
        m_file.Seek(offset);
        record = ReadWholeRecord(m_file, RT_QUICK_INFO_HEADER, sizeof(KvfQuickInfoListHead));
    }
    auto list = std::make_shared<CQuickInfoCollectionImpl>(record, offset, timeStampBase, m_spectra.size());
    ReportRecordDamage(headDamage, 0);
    ReportRecordDamage(list->GetDamage(), 0);
    return list;
}

std::vector<uint8_t> CAnalysisReadImpl::ReadQuickInfoListByItsEntries(uint64_t offset,
                                                                      KvfRecordDamageList& damage) {
    using qorv::sys::formatHex;
    using qorv::sys::formatInteger;
    const uint64_t fileLength = m_file.GetFileLength();
    KvfQuickInfoListHead head{};
    if (offset > fileLength || fileLength - offset < sizeof head) return {};
    m_records.ReadAt(offset, &head, sizeof head);
    const uint64_t table = m_directory.spectrumTableOffset;
    const bool ownType = head.identifier == MakeKvfIdentifier(RT_QUICK_INFO_HEADER);
    // A list whose type word and size are its own, and whose size ends where the spectrum table
    // begins (or, with no record behind it, at the file's end or short of it), is read as it stands.
    // A last list whose size ends short of the file's end is held against its entries: where they
    // end exactly at the file's end, the size is what was damaged.
    const uint64_t declaredEnd = offset + head.size;
    const bool sizeReadable = head.size >= sizeof head && declaredEnd <= fileLength;
    const bool last = table <= offset && m_directory.metaInfoOffset <= offset;
    if (ownType && sizeReadable && (table == declaredEnd || (table <= offset && !last))) return {};
    if (ownType && sizeReadable && last && declaredEnd == fileLength) return {};
    // Where the entries laid out as written end, as many as the list counts, from behind its
    // head; none where one is not laid out as written or reaches past the file.
    if (head.firstEntryOffset != sizeof head) return {};
    uint64_t at = offset + sizeof head;
    for (uint32_t i = 0; i < head.entryCount; ++i) {
        KvfQuickInfoEntry fixed{};
        if (at > fileLength || fileLength - at < sizeof fixed) return {};
        m_records.ReadAt(at, &fixed, sizeof fixed);
        const uint64_t array = uint64_t{fixed.arrayCount} * sizeof(float);
        const uint64_t length = fixed.entryLength;
        if (fixed.arrayOffset != (array != 0 ? sizeof fixed : 0)) return {};
        if (fixed.blobOffset != 0 && fixed.blobOffset != sizeof fixed + array) return {};
        if (length < sizeof fixed + array || (fixed.blobOffset == 0 && length != sizeof fixed + array))
            return {};
        if (fileLength - at < length) return {};
        at += length;
    }
    const uint64_t entriesEnd = at;
    const uint64_t size = entriesEnd - offset;
    // The entries confirm the size, or the spectrum table begins right behind them. A list behind
    // which the directory names no record, and whose size does not end at the file's end, may end
    // there instead: its entries ending exactly there give its size.
    const bool sizeConfirmed = declaredEnd == entriesEnd;
    const bool atTable = table == entriesEnd;
    const bool atEnd = last && entriesEnd == fileLength;
    if (!sizeConfirmed && !atTable && !atEnd) return {};
    if (ownType && sizeConfirmed) return {};
    const std::string boundary =
        atTable ? "the spectrum table at " + formatHex(table) : "the file's end at " + formatHex(fileLength);
    const std::string entries =
        formatInteger(head.entryCount) + (head.entryCount == 1 ? " entry" : " entries");
    std::string text;
    if (!ownType) {
        char type[16];
        std::snprintf(type, sizeof type, "0x%08x", static_cast<unsigned>(head.identifier));
        text = "its type word " + std::string(type) +
               " is not a quick-information list's, but the directory names it one and its " + entries +
               " are laid out as a list's are written" +
               (sizeConfirmed ? " up to its size " + formatHex(size) : " up to " + boundary) +
               "; it is read as one";
    }
    if (!sizeConfirmed) {
        text += (text.empty() ? "" : "; ") + std::string("its size ") + formatHex(head.size) +
                " contradicts its " + entries + ", which are laid out as written up to " + boundary +
                "; it is read as " + formatHex(size) + " bytes long";
    }
    if (size > UINT32_MAX) return {};
    std::vector<uint8_t> record(size);
    m_records.ReadAt(offset, record.data(), record.size());
    KvfQuickInfoListHead mended = head;
    mended.size = static_cast<uint32_t>(size);
    mended.identifier = MakeKvfIdentifier(RT_QUICK_INFO_HEADER);
    std::memcpy(record.data(), &mended, sizeof mended);
    damage.push_back({"quick-information list", offset, text});
    return record;
}

std::vector<uint8_t> CAnalysisReadImpl::ReadSpectrumTableByItsLists(uint64_t offset,
                                                                    KvfRecordDamageList& damage) {
    using qorv::sys::formatHex;
    constexpr uint64_t kEntry = sizeof(KvfSpectrumTableEntry);
    const uint64_t fileLength = m_file.GetFileLength();
    KvfSpectrumTableHead head{};
    if (offset > fileLength || fileLength - offset < sizeof head) return {};
    m_records.ReadAt(offset, &head, sizeof head);
    if (head.identifier != MakeKvfIdentifier(RT_SPECTRUM_TABLE)) return {};
    const bool sizeReadable = head.size >= sizeof head && head.size <= fileLength - offset;
    // The lists as written: one behind the other from the end of the fixed part, in list order,
    // each as long as its count; a list without entries has no offset.
    uint64_t laidOut = sizeof head;
    for (uint32_t i = 0; i < kSpectrumTableListCount; ++i) {
        const KvfListDescriptor& d = head.lists[i];
        if (d.offset == 0) {
            if (d.count != 0 && i != kReservedList) return {};
            continue;
        }
        if (d.count == 0 || d.offset != laidOut) return {};
        laidOut += uint64_t{d.count} * kEntry;
    }
    // They must end exactly where the next record the directory names begins, or, where it
    // names none behind the table, at the file's end.
    uint64_t next = fileLength;
    std::string boundary = "the file's end at " + formatHex(fileLength);
    const uint64_t list = m_directory.quickInfoOffset;
    const uint64_t meta = m_directory.metaInfoOffset;
    if (meta > offset && meta < next) {
        next = meta;
        boundary = "the record at " + formatHex(meta);
    }
    if (list > offset && list <= next) {
        next = list;
        boundary = "the quick-information list at " + formatHex(list);
    }
    // A size that ends at that boundary is read as it stands, and so is one that can be read where
    // the lists do not end there (its lists are held against it then). A size that can be read but
    // ends elsewhere while the lists end exactly there is the damaged word: no table as written
    // overlaps the record behind it, and none ends short of its own lists.
    if (sizeReadable && offset + head.size == next) return {};
    if (next > fileLength || laidOut > UINT32_MAX || offset + laidOut != next) return {};
    std::vector<uint8_t> record(laidOut);
    m_records.ReadAt(offset, record.data(), record.size());
    const uint32_t size = static_cast<uint32_t>(laidOut);
    std::memcpy(record.data(), &size, sizeof size);
    damage.push_back({"spectrum table", offset,
                      "its size " + formatHex(head.size) +
                          " contradicts its lists, which are laid out as written by their counts up to " +
                          boundary + "; it is read as " + formatHex(laidOut) + " bytes long"});
    return record;
}

void CAnalysisReadImpl::TakeSpectrumTable(const std::vector<uint8_t>& record, uint64_t base) {
    m_segmentOffsets.clear();
    m_spectra.clear();
    KvfRecordDamageList damage;
    ParseSpectrumTable(record, base, m_segmentOffsets, m_spectra, damage);
    ReportRecordDamage(damage, 0);
    // The table is what lists the spectra's data records: which spectra held the kind whose
    // entries were not all read cannot be known, so an export of that kind claims no total.
    for (const KvfRecordDamage& d : damage) {
        if ((d.kindsUncounted & 1) != 0) ReportSpectraCountUnknown(SpectrumDataKind::Profile);
        if ((d.kindsUncounted & 2) != 0) ReportSpectraCountUnknown(SpectrumDataKind::Line);
    }
}

namespace {

// The spectrum conditions define the spectra: their keys are the spectrum numbers 1 to N. A key
// outside them, or one another entry holds too, is damage; where every other entry holds the key
// of its place, the place gives the damaged one's number. Otherwise which condition is which
// spectrum cannot be told, and nothing is read under a number that may be another's.
void MendConditionKeys(std::vector<KvfSpectrumTableEntry>& conditions, uint64_t listStart,
                       KvfRecordDamageList& damage, uint64_t tableStart) {
    const std::size_t count = conditions.size();
    std::vector<bool> seen(count + 1, false);
    bool numbers = true;
    for (const KvfSpectrumTableEntry& entry : conditions) {
        const uint32_t key = entry.key;
        if (key == 0 || key > count || seen[key]) {
            numbers = false;
            break;
        }
        seen[key] = true;
    }
    if (numbers) return;
    std::size_t misplaced = count;
    std::size_t others = 0;
    for (std::size_t j = 0; j < count; ++j) {
        if (conditions[j].key == j + 1) continue;
        misplaced = j;
        ++others;
    }
    const std::string list = "its spectrum-condition list at " + qorv::sys::formatHex(listStart);
    if (others != 1) {
        ThrowContent(OmraError::IdentifierMismatch,
                     "spectrum table at " + qorv::sys::formatHex(tableStart) + ": the keys of " + list +
                         " are not the spectrum numbers 1 to " + qorv::sys::formatInteger(count) +
                         ", and their places do not tell them; which condition is which spectrum cannot be "
                         "told",
                     __LINE__);
    }
    const std::string number = qorv::sys::formatInteger(misplaced + 1);
    damage.push_back(
        {"spectrum table", tableStart,
         "entry " + number + " of " + list + " has key " +
             qorv::sys::formatInteger(conditions[misplaced].key) +
             ", while the other entries hold the keys of their places; its place gives spectrum " + number +
             ", and it is read as spectrum " + number});
    conditions[misplaced].key = static_cast<uint32_t>(misplaced + 1);
}

// The profile, line and extension records are matched to the spectra by their keys: a key that
// names no spectrum of the spectrum-condition list, or one an entry before it holds, leaves its
// record unread, which is told with the record that is not read. A list with an entry for every
// spectrum in which every other entry holds the key of its place gives the damaged one's number,
// as for the spectrum conditions; the record's own spectrum number is still held against its
// condition when it is read.
void TellUnplacedKeys(std::vector<KvfSpectrumTableEntry>& entries, std::size_t spectra, uint32_t list,
                      uint64_t listStart, KvfRecordDamageList& damage, uint64_t tableStart) {
    using qorv::sys::formatHex;
    using qorv::sys::formatInteger;
    static constexpr const char* kListNames[kSpectrumTableListCount] = {
        "", "", "profile-record", "line-record", "", "extension-record"};
    static constexpr const char* kRecordNames[kSpectrumTableListCount] = {
        "", "", "profile record", "line record", "", "extension record"};
    // The condition keys are the spectrum numbers 1 to `spectra` (MendConditionKeys).
    const std::size_t count = entries.size();
    std::size_t misplaced = count;
    std::size_t others = 0;
    bool rising = true;
    for (std::size_t j = 0; j < count; ++j) {
        const uint32_t key = entries[j].key;
        if (key == 0 || key > spectra || (j > 0 && key <= entries[j - 1].key)) rising = false;
        if (key == j + 1) continue;
        misplaced = j;
        ++others;
    }
    // As written: each key a spectrum's, each once, in order.
    if (rising) return;
    const std::string in = " of its " + std::string(kListNames[list]) + " list at " + formatHex(listStart);
    if (count == spectra && others == 1) {
        const std::string number = formatInteger(misplaced + 1);
        damage.push_back(
            {"spectrum table", tableStart,
             "entry " + number + in + " has key " + formatInteger(entries[misplaced].key) +
                 ", while the other entries hold the keys of their places; its place gives spectrum " +
                 number + ", and its " + kRecordNames[list] + " is read as spectrum " + number + "'s"});
        entries[misplaced].key = static_cast<uint32_t>(misplaced + 1);
        return;
    }
    std::vector<std::size_t> holder(spectra + 1, count);
    for (std::size_t j = 0; j < count; ++j) {
        const uint32_t key = entries[j].key;
        const uint64_t record = entries[j].offset;  // a copy: the packed field is unaligned
        std::string text = "entry " + formatInteger(j + 1) + in + " has key " + formatInteger(key);
        if (key == 0 || key > spectra) {
            text += ", which names no spectrum of its spectrum-condition list";
        } else if (holder[key] != count) {
            text += ", which entry " + formatInteger(holder[key] + 1) + " holds too";
        } else {
            holder[key] = j;
            continue;
        }
        damage.push_back(
            {"spectrum table", tableStart,
             text + "; the " + kRecordNames[list] + " at " + formatHex(record) + " is not read"});
        // Read under no number: past every key.
        entries[j].key = UINT32_MAX;
    }
}

// As written, the lists of a spectrum table lie one behind the other from the end of its fixed
// part to its end, in list order, each holding its count's entries; a list without entries has
// no offset. One count, or one offset, that breaks this while the others and the size hold the
// layout is mended from them and told; any other break is left to the reads, which refuse what
// does not fit the record.
void MendListLayout(KvfSpectrumTableHead& head, uint64_t size, KvfRecordDamageList& damage,
                    uint64_t tableStart) {
    using qorv::sys::formatHex;
    using qorv::sys::formatInteger;
    static constexpr const char* kListNames[kSpectrumTableListCount] = {
        "segment-condition", "spectrum-condition", "profile-record",
        "line-record",       "reserved",           "extension-record"};
    constexpr uint64_t kEntry = sizeof(KvfSpectrumTableEntry);
    constexpr uint64_t kFixed = sizeof(KvfSpectrumTableHead);
    std::array<uint32_t, kSpectrumTableListCount> order{};
    std::size_t present = 0;
    std::size_t orphans = 0;
    uint32_t orphan = 0;
    for (uint32_t list = 0; list < kSpectrumTableListCount; ++list) {
        const KvfListDescriptor& d = head.lists[list];
        if (d.offset == 0) {
            if (d.count != 0 && list != kReservedList) {
                ++orphans;
                orphan = list;
            }
            continue;
        }
        std::size_t at = present++;
        for (; at > 0 && head.lists[order[at - 1]].offset > d.offset; --at) order[at] = order[at - 1];
        order[at] = list;
    }
    const auto entriesOf = [](uint64_t n) { return formatInteger(n) + (n == 1 ? " entry" : " entries"); };
    const auto listAt = [&](uint32_t list) {
        return "its " + std::string(kListNames[list]) + " list at " +
               formatHex(tableStart + head.lists[list].offset);
    };
    // The room of each present list: up to the next one, the last up to the record's end.
    const auto room = [&](std::size_t i) -> uint64_t {
        const uint64_t from = head.lists[order[i]].offset;
        const uint64_t to = i + 1 < present ? uint64_t{head.lists[order[i + 1]].offset} : size;
        return to >= from ? to - from : UINT64_MAX;
    };
    bool written = present == 0 || head.lists[order[0]].offset == kFixed;
    std::size_t wrong = present;
    std::size_t wrongCount = 0;
    for (std::size_t i = 0; i < present && written; ++i) {
        const uint64_t r = room(i);
        if (r == UINT64_MAX || r % kEntry != 0) written = false;
        if (r != uint64_t{head.lists[order[i]].count} * kEntry) {
            wrong = i;
            ++wrongCount;
        }
    }
    if (present == 0 && orphans == 0) return;
    if (written && wrongCount == 0 && orphans == 0) return;
    if (written && wrongCount == 1 && orphans == 0) {
        KvfListDescriptor& d = head.lists[order[wrong]];
        const uint64_t entries = room(wrong) / kEntry;
        if (entries > UINT32_MAX) return;
        const std::string held = entriesOf(entries);
        // Fewer entries than counted: the count or the size is damaged, and nothing tells which.
        // Where that is a list of the spectra's data records, the spectra the entries not read
        // would name may have held data of its kind.
        int32_t uncounted = 0;
        if (entries < d.count)
            uncounted = order[wrong] == kScanDataList ? 1 : order[wrong] == kLineDataList ? 2 : 0;
        damage.push_back({"spectrum table", tableStart,
                          listAt(order[wrong]) + " counts " + entriesOf(d.count) +
                              ", but the offsets of its lists and its size " + formatHex(size) +
                              " leave room for " + held + "; the " + held + " are read",
                          uncounted});
        d.count = static_cast<uint32_t>(entries);
        return;
    }
    if (orphans == 1 && wrongCount == 1 && present != 0) {
        // The list whose room holds more than its count: the orphan's entries may be the rest.
        // As written the orphan lies right behind the present list of the lower number before it.
        const std::size_t i = wrong;
        const KvfListDescriptor& before = head.lists[order[i]];
        const uint64_t gap = room(i) - uint64_t{before.count} * kEntry;
        const bool inOrder = order[i] < orphan && (i + 1 == present || order[i + 1] > orphan);
        if (written && inOrder && room(i) != UINT64_MAX && room(i) > uint64_t{before.count} * kEntry &&
            gap == uint64_t{head.lists[orphan].count} * kEntry) {
            const uint64_t offset = before.offset + uint64_t{before.count} * kEntry;
            damage.push_back(
                {"spectrum table", tableStart,
                 "its " + std::string(kListNames[orphan]) + " list counts " +
                     entriesOf(head.lists[orphan].count) + " but has no offset, and the " +
                     entriesOf(head.lists[orphan].count) + " behind its " + kListNames[order[i]] +
                     " list fill the room up to " +
                     formatHex(i + 1 < present ? uint64_t{head.lists[order[i + 1]].offset} : size) +
                     "; they are read as its entries at " + formatHex(tableStart + offset)});
            head.lists[orphan].offset = static_cast<uint32_t>(offset);
            return;
        }
    }
    for (uint32_t list = 0; list < kSpectrumTableListCount; ++list) {
        const KvfListDescriptor& d = head.lists[list];
        if (d.offset != 0 || d.count == 0 || list == kReservedList) continue;
        damage.push_back({"spectrum table", tableStart,
                          "its " + std::string(kListNames[list]) + " list counts " + entriesOf(d.count) +
                              " but has no offset; it is not read"});
    }
}

}  // namespace

void CAnalysisReadImpl::ParseSpectrumTable(const std::vector<uint8_t>& record, uint64_t base,
                                           std::vector<uint64_t>& segments,
                                           std::vector<SpectrumOffsets>& spectra,
                                           KvfRecordDamageList& damage) {
    const RecordView view = ViewOf(record, "spectrum table", base);
    auto head = view.Load<KvfSpectrumTableHead>(0);
    MendListLayout(head, view.size(), damage, base);
    std::array<std::vector<KvfSpectrumTableEntry>, kSpectrumTableListCount> lists;
    for (uint32_t list = 0; list < kSpectrumTableListCount; ++list) {
        const KvfListDescriptor& d = head.lists[list];
        if (list == kReservedList || d.count == 0 || d.offset == 0) continue;
        // Count and offset checked against the record before anything is reserved.
        const uint64_t bytes = uint64_t{d.count} * sizeof(KvfSpectrumTableEntry);
        if (d.offset > view.size() || bytes > view.size() - d.offset) {
            static constexpr const char* kLists[kSpectrumTableListCount] = {
                "segment-condition", "spectrum-condition", "profile-record", "line-record", "",
                "extension-record"};
            static constexpr const char* kRecords[kSpectrumTableListCount] = {
                "", "", "profile records", "line records", "", "spectrum extensions"};
            const std::string text =
                "its " + std::string(kLists[list]) + " list at " + qorv::sys::formatHex(base + d.offset) +
                " of " + qorv::sys::formatInteger(d.count) + (d.count == 1 ? " entry" : " entries") +
                " runs past its end at " + qorv::sys::formatHex(base + view.size());
            // Which spectra have records of this kind, and where, cannot be told: said in words.
            std::string cost = "; the " + std::string(kRecords[list]) + " it lists cannot be found";
            if (list == kSpectrumConditionList) cost = "; which spectra the analysis holds cannot be told";
            if (list == kSegmentConditionList) cost = "; the segments' parameters cannot be read";
            ThrowContent(OmraError::ReadingIncomplete,
                         "spectrum table at " + qorv::sys::formatHex(base) + ": " + text + cost, __LINE__);
        }
        lists[list].resize(d.count);
        view.Copy(d.offset, lists[list].data(), bytes);
        if (list == kSpectrumConditionList) MendConditionKeys(lists[list], base + d.offset, damage, base);
        if (list == kScanDataList || list == kLineDataList || list == kExtensionList)
            TellUnplacedKeys(lists[list], lists[kSpectrumConditionList].size(), list, base + d.offset, damage,
                             base);
        std::stable_sort(
            lists[list].begin(), lists[list].end(),
            [](const KvfSpectrumTableEntry& a, const KvfSpectrumTableEntry& b) { return a.key < b.key; });
    }
    segments.reserve(segments.size() + lists[kSegmentConditionList].size());
    for (const KvfSpectrumTableEntry& entry : lists[kSegmentConditionList])
        segments.push_back(uint64_t{entry.offset});  // a copy: the packed field is unaligned

    // Walk the conditions in key order; each other list advances while its key matches.
    std::size_t line = 0, scan = 0, extension = 0;
    // A key that names no spectrum (told above) is passed, so that it holds up none of the entries
    // behind it.
    const auto take = [](const std::vector<KvfSpectrumTableEntry>& list, std::size_t& at,
                         uint32_t key) -> uint64_t {
        while (at < list.size() && list[at].key < key) ++at;
        if (at < list.size() && list[at].key == key) return list[at++].offset;
        return 0;
    };
    spectra.reserve(spectra.size() + lists[kSpectrumConditionList].size());
    for (const KvfSpectrumTableEntry& condition : lists[kSpectrumConditionList]) {
        SpectrumOffsets offsets;
        offsets.condition = condition.offset;
        offsets.line = take(lists[kLineDataList], line, condition.key);
        offsets.scan = take(lists[kScanDataList], scan, condition.key);
        offsets.extension = take(lists[kExtensionList], extension, condition.key);
        spectra.push_back(offsets);
    }
}

uint32_t CAnalysisReadImpl::OwnSpectrumCount() {
    // Only a count is wanted here: the heads are read, and a head that does not read gives none.
    // Nor does a count of more entries than the record holds room for behind its head, within
    // analysis.kvf: it is damaged (told where the list is read), and no total is taken from it.
    const uint64_t length = m_file.GetFileLength();
    const auto holds = [length](uint64_t offset, uint32_t size, std::size_t head, uint64_t count,
                                std::size_t entry) {
        const uint64_t room = offset < length ? std::min<uint64_t>(size, length - offset) : 0;
        return room >= head && count <= (room - head) / entry;
    };
    try {
        const uint64_t tableOffset = m_directory.spectrumTableOffset;
        if (tableOffset != 0) {
            KvfSpectrumTableHead head{};
            m_records.ReadAt(tableOffset, &head, sizeof head);
            CheckResourceType(ReadRecordHead(&head), RT_SPECTRUM_TABLE, tableOffset + sizeof head);
            const uint32_t count = head.lists[kSpectrumConditionList].count;
            return holds(tableOffset, head.size, sizeof head, count, sizeof(KvfSpectrumTableEntry)) ? count
                                                                                                    : 0;
        }
        const uint64_t listOffset = m_directory.quickInfoOffset;
        if (listOffset != 0) {
            KvfQuickInfoListHead head{};
            m_records.ReadAt(listOffset, &head, sizeof head);
            CheckResourceType(ReadRecordHead(&head), RT_QUICK_INFO_HEADER, listOffset + sizeof head);
            const uint32_t count = head.entryCount;
            return holds(listOffset, head.size, sizeof head, count, sizeof(KvfQuickInfoEntry)) ? count : 0;
        }
    } catch (const COMRABaseException&) {
    }
    return 0;
}

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
