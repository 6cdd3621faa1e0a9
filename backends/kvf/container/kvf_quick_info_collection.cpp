#include "backends/kvf/container/kvf_quick_info_collection.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "backends/kvf/container/kvf_block_io.h"
#include "backends/kvf/container/kvf_platform_hooks.h"
#include "foundation/gvl/src/generic/guid.h"
#include "foundation/gvl/src/generic/heap_binary.h"
#include "foundation/sysutils/src/lib/number_text.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"
#include "omra/src/omrahelper/plausible_values.h"
#include "platform/paths/path_separators.h"

namespace QORV {
namespace OMRA {
namespace KVF {

namespace {

using GVL::GENERIC::CGuid;

// Room made in every column when a table is opened, and in each typed object list.
constexpr std::size_t kReservedEntries = 1000;
constexpr float kUnsetValue = -1.0f;
constexpr int32_t kUnsetCode = 255;
constexpr double kMicrosecondsPerSecond = 1e6;

// The type GUIDs of the sub-entries the collection takes.
const CGuid& EnhancedGuid() {
    static const CGuid guid(EnhancedMSMSDataEx::GetTypeGuidString());
    return guid;
}
template <class T>
const CGuid& CollectionGuid() {
    static const CGuid guid(ParameterValueCollectionEx<T>::GetTypeGuidString());
    return guid;
}

template <class T>
bool AnyDiffers(const std::vector<T>& column, T unset) {
    return std::any_of(column.begin(), column.end(), [unset](T value) { return value != unset; });
}

// Reads one typed object from a sub-entry's payload and appends it to `objects`.
template <class Object>
void DeserializeInto(const std::vector<uint8_t>& payload, std::vector<Object>& objects) {
    Object object;
    GVL::GENERIC::IHeapBinary in(payload.empty() ? nullptr : payload.data(),
                                 static_cast<uint32_t>(payload.size()));
    object.Deserialize(in);
    objects.push_back(std::move(object));
}

// Moves the row's objects of one type to the end of `list`; the entry's index is the last one
// (a later sub-entry of a type wins).
template <class Object>
int32_t Commit(std::vector<Object>& pending, std::vector<Object>& list) {
    if (pending.empty()) return -1;
    if (list.capacity() < kReservedEntries) list.reserve(kReservedEntries);
    for (Object& object : pending) list.push_back(std::move(object));
    pending.clear();
    return static_cast<int32_t>(list.size() - 1);
}

template <class T>
void TrimColumn(std::vector<T>& column, uint32_t count) {
    if (column.size() != count) column.clear();
}

}  // namespace

CQuickInfoCollectionImpl::CQuickInfoCollectionImpl(const std::vector<uint8_t>& listRecord, uint64_t base,
                                                   std::optional<int32_t> timeStampBase,
                                                   std::optional<std::size_t> listedSpectra)
    : m_table(KvfSideFileKind::kTable), m_listedSpectra(listedSpectra) {
    const RecordView view =
        DeclaredRecord(ViewOf(listRecord, "quick-information list", base), RT_QUICK_INFO_HEADER,
                       sizeof(KvfQuickInfoListHead), sizeof(KvfQuickInfoListHead));
    const auto head = view.Load<KvfQuickInfoListHead>(0);
    // Where the entries begin, and how long each is taken to be: checked against the list's
    // size before the columns make room for them.
    std::vector<uint64_t> starts;
    std::vector<uint64_t> lengths;
    LayOutEntries(view, head.entryCount, starts, lengths);

    m_timeResolution = static_cast<int32_t>(head.timeStampBase);
    Reserve(starts.size());
    KvfQuickInfoRecord entry;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        std::string damage;
        ParseQuickInfoEntry(view.Sub(starts[i], lengths[i], "quick-information entry"), entry, &damage,
                            lengths[i]);
        if (!damage.empty())
            m_damage.push_back({"quick-information entry of spectrum " + qorv::sys::formatInteger(i + 1),
                                view.Base() + starts[i], damage});
        AppendEntry(entry);
    }
    // The list keeps a copy of the analysis's time-stamp base, by which its times are taken. Where
    // the meta information's differs, one of the two is damaged: the list's is kept unless it
    // gives a time beyond a day and the meta information's does not.
    if (timeStampBase && *timeStampBase != m_timeResolution) {
        uint64_t own = 0;
        const bool other = OnlyOtherBaseWithinADay(m_timeResolution, *timeStampBase, own);
        std::string text = "its time-stamp base " + qorv::sys::formatInteger(head.timeStampBase) +
                           " contradicts the analysis meta information's " +
                           qorv::sys::formatInteger(*timeStampBase) + "; ";
        if (other && m_timeResolution == 0) {
            text += "a base of 0 gives no time: its times are taken with the meta information's";
            RetakeTimesAt(*timeStampBase);
        } else if (other) {
            text += "by its own the latest spectrum would be taken at " +
                    qorv::sys::formatShortest(static_cast<double>(own) / kMicrosecondsPerSecond) +
                    " s, beyond a day; its times are taken with the meta information's";
            RetakeTimesAt(*timeStampBase);
        } else {
            text += "its times are taken with its own";
        }
        m_damage.push_back({"quick-information list", view.Base(), text});
    }
    m_count = static_cast<uint32_t>(starts.size());
    Trim();
}

namespace {

// Entry starts from `from` by the entries' own lengths up to the list's end: false when an entry
// is shorter than its fixed part, reaches past the end, or (`asWritten`) is not laid out as
// written.
bool WalkEntries(const RecordView& view, uint64_t from, bool asWritten, std::vector<uint64_t>& starts) {
    for (uint64_t at = from; at < view.size();) {
        if (!view.Holds(at, sizeof(KvfQuickInfoEntry))) return false;
        const uint64_t length = view.Load<uint16_t>(at);
        if (length < sizeof(KvfQuickInfoEntry) || !view.Holds(at, length)) return false;
        if (asWritten && !QuickInfoEntryLaidOut(view, at)) return false;
        starts.push_back(at);
        at += length;
    }
    return true;
}

uint64_t LengthAt(const RecordView& view, uint64_t at) { return view.Load<uint16_t>(at); }

std::string Entries(uint64_t n) { return qorv::sys::formatInteger(n) + (n == 1 ? " entry" : " entries"); }

}  // namespace

// Each entry as long as the distance to the next start, the last one up to the list's end.
void CQuickInfoCollectionImpl::EntryLengths(const RecordView& view, const std::vector<uint64_t>& starts,
                                            std::vector<uint64_t>& lengths) {
    lengths.clear();
    for (std::size_t i = 0; i < starts.size(); ++i)
        lengths.push_back((i + 1 < starts.size() ? starts[i + 1] : view.size()) - starts[i]);
}

bool CQuickInfoCollectionImpl::FindFirstEntry(const RecordView& view, uint32_t count, uint64_t& first) {
    using qorv::sys::formatHex;
    using qorv::sys::formatInteger;
    first = view.Load<uint16_t>(8);
    const uint64_t size = view.size();
    // As written the entries begin right behind the list's head. An offset elsewhere that does
    // not lead to the entries, while the entries walk from there, is told and read past.
    constexpr uint64_t kHead = sizeof(KvfQuickInfoListHead);
    if (first == kHead) return true;
    std::vector<uint64_t> fromOffset;
    std::vector<uint64_t> fromHead;
    const bool offsetWalks =
        first > kHead && WalkEntries(view, first, true, fromOffset) && fromOffset.size() == count;
    if (!offsetWalks && WalkEntries(view, kHead, true, fromHead) && fromHead.size() == count) {
        m_damage.push_back({"quick-information list", view.Base(),
                            "its first-entry offset " + formatHex(first) +
                                " does not lead to its entries, which fill its size " + formatHex(size) +
                                " from right behind its " + formatInteger(kHead) +
                                "-byte head; they are read from there"});
        first = kHead;
    } else if (first < kHead || first > size) {
        m_damage.push_back({"quick-information list", view.Base(),
                            "its first-entry offset " + formatHex(first) + " lies " +
                                (first < kHead ? "inside its " + formatInteger(kHead) + "-byte head"
                                               : "past its end at " + formatHex(size)) +
                                "; no quick information is read from it"});
        return false;
    }
    return true;
}

CQuickInfoCollectionImpl::LengthWeighing CQuickInfoCollectionImpl::WeighEntryLengths(
    const RecordView& view, uint64_t first, uint32_t count, const std::vector<uint64_t>& walked) {
    LengthWeighing result;
    const uint64_t size = view.size();
    const std::size_t m = walked.size();
    result.earliest = m;
    result.behind = m == 0 ? first : walked.back() + LengthAt(view, walked.back());
    // How many entries laid out as written run from each place to the list's end (-1: none do),
    // found from the end backwards. An entry is at most 0xffff bytes long, so that only the
    // places that far ahead are kept. The places from which some do are noted with that number:
    // each entry in doubt then asks only for the places its own count leaves, within its reach,
    // rather than trying every length it may have.
    constexpr uint64_t kAhead = uint64_t{UINT16_MAX} + 1;
    std::vector<int32_t> ahead(kAhead, -1);
    std::vector<std::pair<int32_t, uint64_t>> reaching;  // (entries to the end, place), place < size
    ahead[size % kAhead] = 0;
    for (uint64_t at = size; at-- > 0;) {
        int32_t n = -1;
        if (QuickInfoEntryLaidOut(view, at)) {
            const int32_t behindIt = ahead[(at + LengthAt(view, at)) % kAhead];
            if (behindIt >= 0) n = behindIt == INT32_MAX ? INT32_MAX : behindIt + 1;
        }
        ahead[at % kAhead] = n;
        if (n >= 0) reaching.emplace_back(n, at);
    }
    std::sort(reaching.begin(), reaching.end());
    for (std::size_t k = 0; k <= m && k < count && result.solutions < 2; ++k) {
        const uint64_t at = k < m ? walked[k] : result.behind;
        if (k == m && (at >= size || !QuickInfoEntryLaidOut(view, at, false))) break;
        const auto fixed = view.Load<KvfQuickInfoEntry>(at);
        const uint64_t least = sizeof(KvfQuickInfoEntry) + uint64_t{fixed.arrayCount} * sizeof(float);
        // Without a blob an entry as written ends behind its array; a blob runs to its end.
        const uint64_t most = std::min<uint64_t>(fixed.blobOffset == 0 ? least : UINT16_MAX, size - at);
        if (least > most) continue;
        const uint64_t written = at + LengthAt(view, at);
        const uint64_t left = count - k - 1;
        const auto take = [&](uint64_t place) {
            if (place == written) return;
            result.earliest = std::min(result.earliest, k);
            if (++result.solutions > 1) return;
            result.doubtful = k;
            result.next = place;
        };
        if (left == 0) {
            // Only the list's end has no entry behind it.
            if (at + most == size) take(size);
            continue;
        }
        if (left > static_cast<uint64_t>(INT32_MAX)) continue;
        const auto want = static_cast<int32_t>(left);
        auto it = std::lower_bound(reaching.begin(), reaching.end(), std::make_pair(want, at + least));
        for (; it != reaching.end() && it->first == want && it->second <= at + most && result.solutions < 2;
             ++it)
            take(it->second);
    }
    return result;
}

void CQuickInfoCollectionImpl::TakeWeighedLength(const RecordView& view, const std::vector<uint64_t>& walked,
                                                 const LengthWeighing& weighed, std::vector<uint64_t>& starts,
                                                 std::vector<uint64_t>& lengths) {
    using qorv::sys::formatHex;
    using qorv::sys::formatInteger;
    const uint64_t size = view.size();
    const std::size_t doubtful = weighed.doubtful;
    starts.assign(walked.begin(), walked.begin() + static_cast<std::ptrdiff_t>(doubtful));
    const uint64_t at = doubtful < walked.size() ? walked[doubtful] : weighed.behind;
    starts.push_back(at);
    std::vector<uint64_t> rest;
    if (weighed.next < size) WalkEntries(view, weighed.next, true, rest);
    m_damage.push_back({"quick-information entry of spectrum " + formatInteger(doubtful + 1),
                        view.Base() + at,
                        "its length " + formatHex(LengthAt(view, at)) +
                            (weighed.next == size ? " contradicts the end of its list at "
                                                  : " contradicts the entries behind it, which begin at ") +
                            formatHex(view.Base() + weighed.next) + "; it is read as " +
                            formatHex(weighed.next - at) + " bytes long"});
    starts.insert(starts.end(), rest.begin(), rest.end());
    EntryLengths(view, starts, lengths);
}

void CQuickInfoCollectionImpl::TakeEntriesUpToTheDoubt(const RecordView& view, uint64_t first, uint32_t count,
                                                       const std::vector<uint64_t>& walked,
                                                       const LengthWeighing& weighed,
                                                       std::vector<uint64_t>& starts,
                                                       std::vector<uint64_t>& lengths) {
    using qorv::sys::formatHex;
    using qorv::sys::formatInteger;
    const uint64_t size = view.size();
    const std::size_t m = walked.size();
    if (m == 0) {
        // Not even the first entry is laid out as written: where any entry begins cannot be told.
        m_damage.push_back(
            {"quick-information list", view.Base(),
             "its first entry at " + formatHex(view.Base() + first) +
                 " is not laid out as an entry is written, and its entries' lengths do not fill "
                 "its size " +
                 formatHex(size) + "; no quick information is read from it"});
        starts.clear();
        lengths.clear();
        return;
    }
    // The entries up to the first one in doubt are read; that one keeps no more than its own
    // length.
    const std::size_t k = weighed.solutions > 1 ? weighed.earliest : m - 1;
    const uint64_t at = k < m ? walked[k] : weighed.behind;
    const std::string doubt = "the length " + formatHex(LengthAt(view, at)) + " of the entry of spectrum " +
                              formatInteger(k + 1) + " at " + formatHex(view.Base() + at);
    if (weighed.solutions > 1) {
        m_damage.push_back({"quick-information list", view.Base(),
                            doubt +
                                " or one behind it leads astray, and the entries behind it can be laid "
                                "out to the list's end in more than one way; the entries of spectra " +
                                formatInteger(k + 2) + " to " + formatInteger(count) + " are not read"});
    } else if (k + 1 >= count) {
        m_damage.push_back({"quick-information list", view.Base(),
                            doubt + " does not end at the list's end at " + formatHex(view.Base() + size) +
                                "; the entry is read up to its length or the list's end"});
    } else {
        m_damage.push_back({"quick-information list", view.Base(),
                            doubt + " leads to no entry, and where the entry of spectrum " +
                                formatInteger(k + 2) + " begins cannot be told; the entries of spectra " +
                                formatInteger(k + 2) + " to " + formatInteger(count) + " are not read"});
    }
    starts.assign(walked.begin(), walked.begin() + static_cast<std::ptrdiff_t>(std::min(k, m)));
    starts.push_back(at);
    EntryLengths(view, starts, lengths);
    if (lengths.back() > LengthAt(view, at) && LengthAt(view, at) >= sizeof(KvfQuickInfoEntry))
        lengths.back() = LengthAt(view, at);
}

void CQuickInfoCollectionImpl::LayOutEntries(const RecordView& view, uint32_t count,
                                             std::vector<uint64_t>& starts, std::vector<uint64_t>& lengths) {
    using qorv::sys::formatHex;
    starts.clear();
    lengths.clear();
    uint64_t first = 0;
    if (!FindFirstEntry(view, count, first)) return;
    // As written: the entries one behind the other, each laid out as written and as long as it
    // says, the last ending at the list's end, as many as the list counts.
    std::vector<uint64_t> walked;
    const bool allAsWritten = WalkEntries(view, first, true, walked);
    if (allAsWritten && walked.size() == count) {
        starts = std::move(walked);
        EntryLengths(view, starts, lengths);
        return;
    }
    // Otherwise every entry is weighed as the one whose length is in doubt: the entries before it
    // laid out as written from the first on, it laid out as written for a length that ends where
    // entries laid out as written begin and run to the list's end, as many as the list counts.
    const LengthWeighing weighed = WeighEntryLengths(view, first, count, walked);
    if (allAsWritten) {
        // Every entry laid out as written, but fewer or more than counted. Where one length
        // ends inside its entry's blob at entries laid out as written up to the list's end, as
        // many as the list counts and as many as the analysis lists spectra, the count and the
        // spectra outweigh that one length.
        if (weighed.solutions == 1 && m_listedSpectra && *m_listedSpectra == count)
            return TakeWeighedLength(view, walked, weighed, starts, lengths);
        m_damage.push_back({"quick-information list", view.Base(),
                            "its entry count " + qorv::sys::formatInteger(count) + " contradicts its size " +
                                formatHex(view.size()) + ", which its entries' lengths fill with " +
                                Entries(walked.size()) + "; the " + Entries(walked.size()) +
                                (walked.size() == 1 ? " is read" : " are read")});
        starts = std::move(walked);
        EntryLengths(view, starts, lengths);
        return;
    }
    // A layout with one such solution is read.
    if (weighed.solutions == 1) return TakeWeighedLength(view, walked, weighed, starts, lengths);
    // No length is in doubt where the lengths alone lead from entry to entry to the list's end,
    // as many as it counts: an entry not laid out as written has an offset or count its own
    // reading weighs.
    std::vector<uint64_t> byLength;
    if (WalkEntries(view, first, false, byLength) && byLength.size() == count) {
        starts = std::move(byLength);
        EntryLengths(view, starts, lengths);
        return;
    }
    // Otherwise where the entries behind begin cannot be told.
    TakeEntriesUpToTheDoubt(view, first, count, walked, weighed, starts, lengths);
}

CQuickInfoCollectionImpl::CQuickInfoCollectionImpl(const std::string& folder, int32_t timeResolution,
                                                   bool oldAcquisitionSoftware, bool holdDamage,
                                                   const std::optional<CGuid>& analysisGuid,
                                                   bool writerTailIsEnd)
    : m_table(KvfSideFileKind::kTable),
      m_timeResolution(timeResolution),
      m_oldAcquisitionSoftware(oldAcquisitionSoftware) {
    m_holdDamage = holdDamage;
    m_writerTailIsEnd = writerTailIsEnd;
    m_table.TakeWriterTailAsEnd(writerTailIsEnd);
    Open(folder, analysisGuid);
}

std::vector<std::string> CQuickInfoCollectionImpl::TakeHeldDamage() {
    m_holdDamage = false;
    return std::move(m_heldDamage);
}

CQuickInfoCollectionImpl::~CQuickInfoCollectionImpl() = default;

void CQuickInfoCollectionImpl::Open(const std::string& folder, const std::optional<CGuid>& analysisGuid) {
    try {
        m_status = m_table.TryOpen(folder, kTableFileName);
    } catch (const COMRAContentException& e) {
        // Header frames that no writer will complete: the table cannot be read, and an owner
        // that holds the damage decides whether anything stands in for it.
        if (!m_holdDamage || e.GetErrorCode() != OmraError::SideFileHeaderTimeout ||
            m_table.GetHeaderDamage().empty())
            throw;
        m_openFailure = std::current_exception();
        m_status = OmraError::SideFileHeaderTimeout;
        m_heldDamage.push_back(m_table.GetFileName() + ": " + m_table.GetHeaderDamage() +
                               "; the table is not read");
        return;
    }
    if (m_status != 0) {
        const std::string path = m_table.GetPath().empty()
                                     ? lumivane::platform::JoinNative(folder, kTableFileName)
                                     : m_table.GetPath();
        const COMRAFileException warning(m_status, __FILE__, __LINE__, path, "table open failed");
        GetKvfPlatformHooks()->Log(warning.what(), kLogWarning);
        return;
    }
    if (analysisGuid && m_table.GetGuid() != *analysisGuid) {
        // Rows of another analysis say nothing of this one's spectra: the table is not read.
        m_status = OmraError::IndexGuidMismatch;
        m_foreignTable = "library header frame at " + qorv::sys::formatHex(kSideFileHeaderFrameLength) +
                         ": container GUID " + m_table.GetGuid().ToString() + " instead of " +
                         kAnalysisFileName + "'s " + analysisGuid->ToString();
        const std::string text = m_table.GetFileName() + ": " + m_foreignTable + "; the table is not read";
        if (m_holdDamage)
            m_heldDamage.push_back(text);
        else
            ReportDamage(text);
        return;
    }
    Reserve(kReservedEntries);
    if (ReadTableHead()) {
        Load();
    } else if (m_writerTailIsEnd && m_table.LacksFileEnd() && !m_table.IsBeingAcquired() &&
               (m_table.LastFrameNotBegun() || m_table.LastFrameCut(kTableHeadFrameLength))) {
        // A writer that has just begun the table has not written its head frame whole yet.
        m_headTail = m_table.DescribeLastFrameAsWriterTail("table head frame");
        m_headTailDamage = m_table.DescribeLastFrameFault("table head frame", kTableHeadFrameLength);
    } else if (!m_table.IsBeingAcquired() && !m_table.LastFrameNotBegun()) {
        // A head frame that is there but does not read is damaged: a writer completes a frame it
        // has not finished, but does not mend one; and in a file no one writes, none completes a
        // frame the file's end cuts either. The rows behind it cannot be reached.
        const std::string text = m_table.GetFileName() + ": " +
                                 m_table.DescribeLastFrameFault("table head frame", kTableHeadFrameLength) +
                                 "; the rows behind it are not read";
        if (m_holdDamage)
            m_heldDamage.push_back(text);
        else
            ReportDamage(text + ", 0 rows read");
    }
}

bool CQuickInfoCollectionImpl::ReadTableHead() {
    if (!m_tableHeadRead) {
        KvfTableHead head{};
        m_tableHeadRead = m_table.ReadTableHead(head);
    }
    return m_tableHeadRead;
}

void CQuickInfoCollectionImpl::AppendEntries(const std::vector<KvfQuickInfoRecord>& entries) {
    const uint32_t loaded = m_count;
    m_rowsClosed = true;
    PendingSubEntries none;
    for (const KvfQuickInfoRecord& entry : entries) {
        AppendEntry(entry);
        AppendSubEntries(none);
        ++m_count;
    }
    Trim();
    if (!m_loneBase.empty()) WithholdTimesFrom(loaded);
}

void CQuickInfoCollectionImpl::Load() {
    if (m_status != 0 || m_rowsClosed) return;
    // An acquisition that had not written the table head when the file was opened may have
    // written it since; rows are only read after it.
    if (!ReadTableHead()) return;
    const uint32_t loaded = m_count;
    PendingSubEntries pending;
    for (;;) {
        const uint64_t rowStart = m_table.GetFile().Tell();
        // Rows belong to the spectra by their place, so none is skipped: damage ends the table.
        KvfListFrame frame = KvfListFrame::kEnd;
        try {
            frame = m_table.ReadListFrame([&](CCRCBufferAccess& payload) { ParseTableRow(payload, m_row); },
                                          "table row frame", false);
        } catch (...) {
            TranslateCurrentException();
        }
        if (frame != KvfListFrame::kRead) {
            if (frame != KvfListFrame::kEnd && m_toldDamage.insert(m_table.GetListDamageOffset()).second) {
                const std::string text = m_table.GetFileName() + ": " + m_table.GetListDamage() +
                                         "; the rows behind it are not read";
                if (m_holdDamage)
                    m_heldDamage.push_back(text);
                else
                    ReportDamage(text + ", " + qorv::sys::formatInteger(m_count) +
                                 (m_count == 1 ? " row read" : " rows read"));
            }
            break;
        }
        try {
            DeserializeSubEntries(m_row.subEntries, pending);
        } catch (...) {
            // The row is not taken: the next Load reads it again.
            m_table.GetFile().Seek(rowStart);
            Trim();
            throw;
        }
        AppendEntry(m_row.entry);
        AppendSubEntries(pending);
        ++m_count;
    }
    Trim();
    if (!m_loneBase.empty()) WithholdTimesFrom(loaded);
}

void CQuickInfoCollectionImpl::Reserve(std::size_t entries) {
    m_times.reserve(entries);
    m_ticks.reserve(entries);
    m_transformators.reserve(entries);
    m_enhancedIndex.reserve(entries);
    m_intIndex.reserve(entries);
    m_doubleIndex.reserve(entries);
    m_vectorIndex.reserve(entries);
    m_segmentNumbers.reserve(entries);
    m_spectrumNumbers.reserve(entries);
    m_dataFlags.reserve(entries);
    m_polarities.reserve(entries);
    m_acquisitionModes.reserve(entries);
    m_arrayCounts.reserve(entries);
    m_scanModes.reserve(entries);
    m_positionRanges.reserve(entries);
    m_firstLineValues.reserve(entries);
    m_highestIntensities.reserve(entries);
    m_intensitySums.reserve(entries);
    m_conditionValues.reserve(entries);
    m_precursorLists.reserve(entries);
    m_blobs.reserve(entries);
}

void CQuickInfoCollectionImpl::AppendEntry(const KvfQuickInfoRecord& entry) {
    const KvfQuickInfoEntry& fixed = entry.fixed;
    // Unsigned arithmetic: a product beyond 64 bits wraps instead of being undefined.
    m_ticks.push_back(int64_t{fixed.timeStamp});
    m_times.push_back(TimeOf(fixed.timeStamp));
    m_positionRanges.emplace_back(fixed.firstPeakPosition, fixed.lastPeakPosition);
    if (fixed.segmentNumber == 0) m_allHaveSegmentNumbers = false;
    if (fixed.spectrumNumber == 0) m_allHaveSpectrumNumbers = false;
    m_segmentNumbers.push_back(static_cast<int32_t>(fixed.segmentNumber - 1));
    m_spectrumNumbers.push_back(static_cast<int32_t>(fixed.spectrumNumber - 1));
    m_dataFlags.push_back(static_cast<int32_t>(fixed.dataFlags));
    m_polarities.push_back(fixed.polarity);
    m_acquisitionModes.push_back(fixed.acquisitionMode);
    m_scanModes.push_back(fixed.scanMode);
    m_arrayCounts.push_back(fixed.arrayCount);
    m_firstLineValues.push_back(fixed.firstLineValue);
    m_highestIntensities.push_back(fixed.highestIntensity);
    m_intensitySums.push_back(fixed.intensitySum);
    m_conditionValues.push_back(fixed.conditionValue);
    m_precursorLists.push_back(entry.values);
    m_blobs.push_back(entry.blob);
}

uint64_t CQuickInfoCollectionImpl::LatestTimeAt(int32_t perTick) const {
    uint64_t latest = 0;
    for (int64_t ticks : m_ticks) latest = std::max(latest, TimeAt(ticks, perTick));
    return latest;
}

bool CQuickInfoCollectionImpl::OnlyOtherBaseWithinADay(int32_t kept, int32_t other, uint64_t& latest) const {
    latest = LatestTimeAt(kept);
    // A base of 0 gives no time at all: the other copy is taken in its place, never it in the
    // other's.
    if (kept == 0 || other == 0) return kept == 0 && other != 0;
    return latest > kDayInMicroseconds && LatestTimeAt(other) <= kDayInMicroseconds;
}

void CQuickInfoCollectionImpl::RetakeTimesAt(int32_t perTick) {
    m_timeResolution = perTick;
    for (std::size_t i = 0; i < m_ticks.size() && i < m_times.size(); ++i) m_times[i] = TimeOf(m_ticks[i]);
}

void CQuickInfoCollectionImpl::WithholdTimesBeyondADay(const std::string& base) {
    m_loneBase = base;
    WithholdTimesFrom(0);
}

void CQuickInfoCollectionImpl::WithholdTimesFrom(uint32_t from) {
    using qorv::sys::formatInteger;
    if (m_timeResolution == 0) return;  // no times are given
    const uint32_t end = std::min<uint32_t>(m_count, static_cast<uint32_t>(m_times.size()));
    if (from >= end) return;
    if (!m_loneBaseInDoubt) {
        // Judged once, on the first rows that have a time stamp. A damaged base scales every time
        // alike: it puts even the first spectrum beyond a day, or wraps the products out of the
        // order of their time stamps. A late spectrum beyond a day is no sign of it: an
        // acquisition may run longer than a day.
        if (m_loneBaseJudged) return;
        std::optional<uint32_t> first;
        std::optional<uint32_t> wrapped;
        bool everyBeyond = true;
        for (uint32_t row = 0, previous = end; row < end; ++row) {
            if (m_ticks[row] == 0) continue;  // 0 whatever the base
            if (!first) first = row;
            if (m_times[row] <= kDayInMicroseconds) everyBeyond = false;
            if (previous != end && !wrapped && m_ticks[previous] > 0 && m_ticks[row] >= m_ticks[previous] &&
                m_times[row] < m_times[previous])
                wrapped = row;
            previous = row;
        }
        if (!first) return;
        m_loneBaseJudged = true;
        if (!everyBeyond && !wrapped) return;
        const uint32_t shown = everyBeyond ? *first : *wrapped;
        const std::string named =
            end == 1 ? "the retention time of spectrum 1 is"
                     : "the retention times of spectra 1 to " + formatInteger(std::size_t{end}) + " are";
        for (uint32_t row = 0; row < end; ++row) m_timeWithheld.insert(row);
        m_loneBaseInDoubt = true;
        ReportDamage(m_loneBase + ", of which the analysis keeps no other copy, puts spectrum " +
                     formatInteger(std::size_t{shown} + 1) + " at " +
                     qorv::sys::formatShortest(static_cast<double>(m_times[shown]) / kMicrosecondsPerSecond) +
                     (everyBeyond ? " s, beyond a day"
                                  : " s, before the spectrum in front of it, whose time stamp is not later") +
                     ": the base is damaged, and " + named + " withheld");
        return;
    }
    // Every time the damaged base gives is withheld, also those of rows loaded later.
    for (uint32_t row = from; row < end; ++row) m_timeWithheld.insert(row);
    const std::string named =
        from + 1 == end ? "the retention time of spectrum " + formatInteger(std::size_t{end}) + " is"
                        : "the retention times of spectra " + formatInteger(std::size_t{from} + 1) + " to " +
                              formatInteger(std::size_t{end}) + " are";
    ReportDamage(m_loneBase + " is in doubt, as told: " + named + " withheld");
}

void CQuickInfoCollectionImpl::DeserializeSubEntries(const std::vector<KvfSubEntry>& subEntries,
                                                     PendingSubEntries& pending) {
    pending.enhanced.clear();
    pending.integers.clear();
    pending.doubles.clear();
    pending.vectors.clear();
    for (const KvfSubEntry& subEntry : subEntries) {
        const CGuid type = CGuid::FromBytes(subEntry.head.typeGuid);
        if (type == EnhancedGuid()) {
            DeserializeInto(subEntry.payload, pending.enhanced);
        } else if (type == CollectionGuid<int32_t>()) {
            DeserializeInto(subEntry.payload, pending.integers);
        } else if (type == CollectionGuid<double>()) {
            DeserializeInto(subEntry.payload, pending.doubles);
        } else if (type == CollectionGuid<std::vector<double>>()) {
            DeserializeInto(subEntry.payload, pending.vectors);
        }
        // Sub-entries of other types are not ours to read.
    }
}

void CQuickInfoCollectionImpl::AppendSubEntries(PendingSubEntries& pending) {
    m_enhancedIndex.push_back(Commit(pending.enhanced, m_enhancedRecords));
    m_intIndex.push_back(Commit(pending.integers, m_intCollections));
    m_doubleIndex.push_back(Commit(pending.doubles, m_doubleCollections));
    m_vectorIndex.push_back(Commit(pending.vectors, m_vectorCollections));
}

void CQuickInfoCollectionImpl::Trim() {
    TrimColumn(m_times, m_count);
    TrimColumn(m_ticks, m_count);
    TrimColumn(m_transformators, m_count);
    TrimColumn(m_enhancedIndex, m_count);
    TrimColumn(m_intIndex, m_count);
    TrimColumn(m_doubleIndex, m_count);
    TrimColumn(m_vectorIndex, m_count);
    TrimColumn(m_segmentNumbers, m_count);
    TrimColumn(m_spectrumNumbers, m_count);
    TrimColumn(m_dataFlags, m_count);
    TrimColumn(m_polarities, m_count);
    TrimColumn(m_acquisitionModes, m_count);
    TrimColumn(m_arrayCounts, m_count);
    TrimColumn(m_scanModes, m_count);
    TrimColumn(m_positionRanges, m_count);
    TrimColumn(m_firstLineValues, m_count);
    TrimColumn(m_highestIntensities, m_count);
    TrimColumn(m_intensitySums, m_count);
    TrimColumn(m_conditionValues, m_count);
    TrimColumn(m_precursorLists, m_count);
    TrimColumn(m_blobs, m_count);
}

bool CQuickInfoCollectionImpl::HasTimes() const {
    return m_timeResolution != 0 && AnyDiffers<uint64_t>(m_times, 0);
}

bool CQuickInfoCollectionImpl::HasDataFlags() const { return AnyDiffers(m_dataFlags, 0); }

bool CQuickInfoCollectionImpl::HasPositionRanges() const {
    return std::any_of(m_positionRanges.begin(), m_positionRanges.end(),
                       [](const std::pair<float, float>& range) {
                           return range.first != kUnsetValue || range.second != kUnsetValue;
                       });
}

bool CQuickInfoCollectionImpl::HasFirstLineValues() const {
    return AnyDiffers(m_firstLineValues, kUnsetValue);
}
bool CQuickInfoCollectionImpl::HasHighestIntensities() const {
    return AnyDiffers(m_highestIntensities, kUnsetValue);
}
bool CQuickInfoCollectionImpl::HasIntensitySums() const { return AnyDiffers(m_intensitySums, kUnsetValue); }
bool CQuickInfoCollectionImpl::HasPolarities() const { return AnyDiffers(m_polarities, kUnsetCode); }
bool CQuickInfoCollectionImpl::HasAcquisitionModes() const {
    return AnyDiffers(m_acquisitionModes, kUnsetCode);
}
bool CQuickInfoCollectionImpl::HasScanModes() const { return AnyDiffers(m_scanModes, kUnsetCode); }
bool CQuickInfoCollectionImpl::HasConditionValues() const {
    return AnyDiffers(m_conditionValues, kUnsetValue);
}

bool CQuickInfoCollectionImpl::HasPrecursorLists() const {
    return std::any_of(m_precursorLists.begin(), m_precursorLists.end(),
                       [](const std::vector<float>& list) { return !list.empty(); });
}

bool CQuickInfoCollectionImpl::HasTransformators() const {
    return std::any_of(m_transformators.begin(), m_transformators.end(),
                       [](const ::QORV::OMRA::READ::CalibrationTransformatorPtr& t) { return t != nullptr; });
}

bool CQuickInfoCollectionImpl::HasEnhancedMSMS() const { return AnyDiffers(m_enhancedIndex, -1); }

const EnhancedMSMSDataEx* CQuickInfoCollectionImpl::EnhancedRecord(uint32_t index) const {
    return EntryCollection(m_enhancedRecords, m_enhancedIndex, index);
}

template <class Collection>
const Collection* CQuickInfoCollectionImpl::EntryCollection(const std::vector<Collection>& collections,
                                                            const std::vector<int32_t>& indexColumn,
                                                            uint32_t index) const {
    // The index column holds count values or none; an index past it has no object.
    if (index >= indexColumn.size()) return nullptr;
    const int32_t position = indexColumn[index];
    if (position < 0 || static_cast<std::size_t>(position) >= collections.size()) return nullptr;
    return &collections[static_cast<std::size_t>(position)];
}

bool CQuickInfoCollectionImpl::GetEnhancedMSMSHead(int32_t& value, std::pair<int32_t, int32_t>& pairA,
                                                   std::pair<int32_t, int32_t>& pairB, uint32_t index) const {
    const EnhancedMSMSDataEx* record = EnhancedRecord(index);
    if (record == nullptr) return false;
    value = record->GetValue();
    pairA = record->GetSecondPair();
    pairB = record->GetFirstPair();
    return true;
}

bool CQuickInfoCollectionImpl::NodeValues(std::vector<int32_t> (EnhancedMSMSDataEx::*getter)() const,
                                          std::vector<int32_t>& values, uint32_t index) const {
    const EnhancedMSMSDataEx* record = EnhancedRecord(index);
    if (record == nullptr) return false;
    values = (record->*getter)();
    // Older acquisition software stored -1 where it meant 1.
    if (m_oldAcquisitionSoftware) std::replace(values.begin(), values.end(), -1, 1);
    return true;
}

bool CQuickInfoCollectionImpl::NodeArrays(std::vector<std::vector<float>> (EnhancedMSMSDataEx::*getter)()
                                              const,
                                          std::vector<std::vector<float>>& arrays, uint32_t index) const {
    const EnhancedMSMSDataEx* record = EnhancedRecord(index);
    if (record == nullptr) return false;
    if (!m_oldAcquisitionSoftware) {
        arrays = (record->*getter)();
        return true;
    }
    // Older acquisition software left these arrays empty; the precursors stand in for them.
    if (index >= m_precursorLists.size() || m_precursorLists[index].empty()) return false;
    const std::vector<float>& precursors = m_precursorLists[index];
    arrays.clear();
    arrays.reserve(precursors.size());
    for (float precursor : precursors) arrays.push_back({precursor});
    return true;
}

bool CQuickInfoCollectionImpl::GetEnhancedMSMSValues1(std::vector<int32_t>& values, uint32_t index) const {
    return NodeValues(&EnhancedMSMSDataEx::GetNodeValues1, values, index);
}
bool CQuickInfoCollectionImpl::GetEnhancedMSMSArrays1(std::vector<std::vector<float>>& arrays,
                                                      uint32_t index) const {
    return NodeArrays(&EnhancedMSMSDataEx::GetNodeArrays1, arrays, index);
}
bool CQuickInfoCollectionImpl::GetEnhancedMSMSValues2(std::vector<int32_t>& values, uint32_t index) const {
    return NodeValues(&EnhancedMSMSDataEx::GetNodeValues2, values, index);
}
bool CQuickInfoCollectionImpl::GetEnhancedMSMSArrays2(std::vector<std::vector<float>>& arrays,
                                                      uint32_t index) const {
    return NodeArrays(&EnhancedMSMSDataEx::GetNodeArrays2, arrays, index);
}

bool CQuickInfoCollectionImpl::GetEnhancedMSMSValues3(std::vector<int32_t>& values, uint32_t index) const {
    const EnhancedMSMSDataEx* record = EnhancedRecord(index);
    if (record == nullptr) return false;
    values = record->GetNodeValues3();
    return true;
}

bool CQuickInfoCollectionImpl::GetEnhancedMSMSArrays3(std::vector<std::vector<float>>& arrays,
                                                      uint32_t index) const {
    const EnhancedMSMSDataEx* record = EnhancedRecord(index);
    if (record == nullptr) return false;
    arrays = record->GetNodeArrays3();
    return true;
}

bool CQuickInfoCollectionImpl::GetEnhancedMSMSPairs(std::vector<std::pair<int32_t, int32_t>>& pairs,
                                                    uint32_t index) const {
    const EnhancedMSMSDataEx* record = EnhancedRecord(index);
    if (record == nullptr) return false;
    pairs = record->GetPairList();
    return true;
}

bool CQuickInfoCollectionImpl::HasParameter(int32_t parameterId) const {
    const auto holds = [parameterId](const auto& collections) {
        return std::any_of(collections.begin(), collections.end(), [parameterId](const auto& collection) {
            return std::any_of(collection.begin(), collection.end(),
                               [parameterId](const auto& pair) { return pair.first == parameterId; });
        });
    };
    return holds(m_intCollections) || holds(m_doubleCollections) || holds(m_vectorCollections);
}

void CQuickInfoCollectionImpl::CheckIndex(uint32_t index) const {
    if (index >= m_count) {
        throw COMRAInvalidIndexException(
            OmraError::InvalidIndex, __FILE__, __LINE__,
            "invalid quick info index : " + qorv::sys::formatInteger(index) +
                " , maximum number of entries : " + qorv::sys::formatInteger(m_count));
    }
}

bool CQuickInfoCollectionImpl::GetParameterValue(std::vector<double>& value, int32_t parameterId,
                                                 uint32_t index) const {
    CheckIndex(index);
    const auto* collection = EntryCollection(m_vectorCollections, m_vectorIndex, index);
    return collection != nullptr && collection->Find(parameterId, value);
}

bool CQuickInfoCollectionImpl::GetParameterValue(double& value, int32_t parameterId, uint32_t index) const {
    CheckIndex(index);
    const auto* collection = EntryCollection(m_doubleCollections, m_doubleIndex, index);
    return collection != nullptr && collection->Find(parameterId, value);
}

bool CQuickInfoCollectionImpl::GetParameterValue(int32_t& value, int32_t parameterId, uint32_t index) const {
    CheckIndex(index);
    const auto* collection = EntryCollection(m_intCollections, m_intIndex, index);
    return collection != nullptr && collection->Find(parameterId, value);
}

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
