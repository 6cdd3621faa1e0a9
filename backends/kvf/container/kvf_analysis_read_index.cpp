// CAnalysisReadImpl: the index analysis.kvf_idx. Its header checked against the analysis, its
// entries applied as offsets of the records, and its damage told with what it costs: the spectra
// analysis.kvf's own spectrum table still lists are taken from there, the record a cut file's end
// reaches into is left out, and the spectra neither lists are counted lost.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <utility>

#include "backends/kvf/container/kvf_analysis_read.h"
#include "backends/kvf/container/kvf_analysis_read_helpers.h"
#include "backends/kvf/container/kvf_block_io.h"
#include "backends/kvf/container/kvf_extension_data.h"
#include "backends/kvf/container/kvf_line_spectrum.h"
#include "backends/kvf/container/kvf_quick_info_collection.h"
#include "backends/kvf/container/kvf_scan_spectrum.h"
#include "backends/kvf/container/kvf_spectrum_condition.h"
#include "foundation/sysutils/src/lib/number_text.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"
#include "omra/src/omrahelper/path_helper.h"

namespace QORV {
namespace OMRA {
namespace KVF {

namespace {

constexpr std::size_t kReservedSegments = 10;
constexpr std::size_t kReservedSpectra = 1000;

// The smallest spectrum condition: an index entry naming a spectrum number above the length of
// analysis.kvf divided by this cannot belong to the file.
constexpr uint64_t kSmallestConditionRecord = 40;

// The records of one spectrum, by type: where each keeps its own spectrum's number (from the
// record's start; an extension record keeps its running extension number behind it), the offset it
// fills in its spectrum's SpectrumOffsets, and its name in the reports. Its place in the table is
// the slot of the entry applied for it (m_entryFrames). Every rule that reads a record's own
// spectrum number asks here.
struct SpectrumRecordKind {
    uint16_t type;
    uint64_t numberAt;
    uint64_t SpectrumOffsets::*offset;
    const char* name;
};
constexpr SpectrumRecordKind kSpectrumRecords[] = {
    {RT_SPECTRUM_CONDITION, kConditionSpectrumNumberAt, &SpectrumOffsets::condition, "spectrum condition"},
    {RT_SCAN_DATA, offsetof(KvfScanRecordHead, spectrumNumber), &SpectrumOffsets::scan, "profile record"},
    {RT_LINE_DATA, offsetof(KvfLineRecordHead, spectrumNumber), &SpectrumOffsets::line, "line record"},
    {RT_EXTENSION, offsetof(KvfExtensionRecordHead, spectrumNumber), &SpectrumOffsets::extension,
     "extension record"},
};

// The slot of a spectrum's record of `type` in kSpectrumRecords; its size for any other type.
constexpr std::size_t SlotOf(uint16_t type) noexcept {
    std::size_t slot = 0;
    while (slot < std::size(kSpectrumRecords) && kSpectrumRecords[slot].type != type) ++slot;
    return slot;
}

// Whether an index entry of `type` belongs to one spectrum, which its spectrum number names: the
// records that keep their spectrum's number.
bool NamesSpectrum(uint16_t type) noexcept { return SlotOf(type) < std::size(kSpectrumRecords); }

// Where a spectrum's record of `type` keeps its spectrum number, from the record's start.
uint64_t NumberWordOf(uint16_t type) noexcept { return kSpectrumRecords[SlotOf(type)].numberAt; }

// Grows `list` to `size` entries, new ones value-initialized; the next entry alone, as an index
// read in order names the spectra, is appended.
template <class List>
void GrowTo(List& list, std::size_t size) {
    if (size <= list.size()) return;
    if (size == list.size() + 1)
        list.emplace_back();
    else
        list.resize(size);
}

// The data-flag bit of a record of `type`: 1 profile, 2 line, 0 for the others.
int32_t DataFlagOf(uint16_t type) noexcept { return type == RT_SCAN_DATA ? 1 : type == RT_LINE_DATA ? 2 : 0; }

// A spectrum's records behind its condition: its profile, its lines and its extension.
constexpr std::size_t kMostPartRecords = 3;
// Enough records behind the index to see three spectra's: the data of one, the conditions and data
// of the next two.
constexpr std::size_t kMostRecordsBehind = 3 * (kMostPartRecords + 1);

// The most spectra an analysis.kvf `fileLength` bytes long can hold.
uint64_t MaxSpectraIn(uint64_t fileLength) noexcept { return fileLength / kSmallestConditionRecord; }

// The most spectra an index `indexLength` bytes long can name beside an analysis.kvf `fileLength`
// bytes long: an entry beyond a copy of analysis.kvf cut short names a spectrum the index lists,
// and the index holds an entry frame for each, which bounds their number.
uint64_t MaxListedIn(uint64_t fileLength, uint64_t indexLength) noexcept {
    return std::max(MaxSpectraIn(fileLength), indexLength / kIndexEntryFrameLength);
}

}  // namespace

int32_t CAnalysisReadImpl::OpenIndex() {
    m_indexHeaderDamage.clear();
    try {
        return m_index.TryOpen(m_folder, kIndexFileName);
    } catch (const COMRAVersionException& e) {
        if (e.GetErrorCode() != OmraError::UnsupportedVersion) throw;
        // A version this reader does not know: the entries cannot be trusted to mean what they
        // would in its own, but analysis.kvf may list its records itself.
        const uint32_t version = m_index.GetFileHeader().version;
        m_indexHeaderDamage = "side-file header frame at 0x0: version " + qorv::sys::formatHex(version) +
                              " instead of " + qorv::sys::formatHex(kKvfFormatVersion);
        return OmraError::UnsupportedVersion;
    } catch (const COMRAContentException& e) {
        // Header frames that no writer will complete: the index cannot be read, but analysis.kvf
        // may list its records itself.
        if (e.GetErrorCode() != OmraError::SideFileHeaderTimeout || m_index.GetHeaderDamage().empty()) throw;
        m_indexHeaderDamage = m_index.GetHeaderDamage();
        return OmraError::SideFileHeaderTimeout;
    }
}

bool CAnalysisReadImpl::ListsItsOwnRecords() const noexcept {
    // Only a finished analysis lists its records itself: a spectrum table, a quick-information
    // list and the meta information's offset in its directory.
    return m_directory.spectrumTableOffset != 0 && m_directory.quickInfoOffset != 0 &&
           m_directory.metaInfoOffset != 0;
}

bool CAnalysisReadImpl::ReopenIndexPastHeaderDamage() {
    // A finished analysis lists its records itself, and is read from there.
    if (m_indexState != OmraError::SideFileHeaderTimeout || ListsItsOwnRecords() ||
        !m_index.ReopenPastDamagedHeaders(m_analysisGuid))
        return false;
    m_indexState = 0;
    ReportDamage(m_index.GetFileName() + ": " + m_indexHeaderDamage +
                 "; the index head frame behind it reads, and the entries are read");
    return true;
}

void CAnalysisReadImpl::TakeTablesInPlaceOfIndex() {
    const bool finished = ListsItsOwnRecords();
    const std::string analysis = kAnalysisFileName;
    // A writer writes the index's header frames before it appends any record behind
    // analysis.kvf's fixed head: header frames cut beside such records were cut short.
    const bool recordsBehindHead = m_file.GetFileLength() > FixedHeadEnd();
    if (m_unfinished && !m_index.GetHeaderWriterTail().empty() && !recordsBehindHead) {
        // A writer that has just begun the index writes its header frames first.
        COMRAContentException e(OmraError::MissingContent, __FILE__, __LINE__,
                                m_index.GetHeaderWriterTail() +
                                    ": the analysis is still being acquired and holds no spectrum yet");
        e.AddFilePath(m_index.GetPath());
        throw e;
    }
    if (m_beingAcquired || !finished) {
        COMRAContentException e(
            m_indexState, __FILE__, __LINE__,
            m_indexHeaderDamage +
                (m_unfinished && !m_index.GetHeaderWriterTail().empty()
                     ? " (" + analysis +
                           " holds records a writer appends only once the index's header frames are whole)"
                     : std::string()) +
                (m_beingAcquired
                     ? "; while " + analysis + " is being written only the index lists its spectra"
                     : "; " + analysis + " has no spectrum table of its own to read in its place"));
        e.AddFilePath(m_index.GetPath());
        throw e;
    }
    TakeFinishedTables();
    const std::size_t count = m_spectra.size();
    ReportDamage(m_index.GetFileName() + ": " + m_indexHeaderDamage + "; the index is not read: " +
                 (count == 1 ? std::string("the one spectrum is")
                             : "all " + qorv::sys::formatInteger(count) + " spectra are") +
                 " taken from " + analysis + "'s own spectrum table");
}

void CAnalysisReadImpl::TakeIndex() {
    m_segmentOffsets.reserve(kReservedSegments);
    m_spectra.reserve(kReservedSpectra);
    // The rules that judge the index ask analysis.kvf_xtr as it stands now; later readings (a
    // refresh) read it anew.
    struct KeptWhileTaken {
        CAnalysisReadImpl& reader;
        explicit KeptWhileTaken(CAnalysisReadImpl& r) : reader(r) { reader.m_keepTableGlance = true; }
        ~KeptWhileTaken() {
            reader.m_keepTableGlance = false;
            reader.m_tableGlance.reset();
        }
    } keep(*this);
    std::vector<IndexDamage> damage;
    LoadIndexEntries(&damage);
    JudgeIndexTail(damage);
    if (damage.empty()) {
        RefuseWhileNoSpectrumWritten();
        DropUnlistedSpectra();
        return;
    }
    // A damaged index of an analysis that is not being acquired lists all it ever will. What it
    // cannot list, analysis.kvf's own spectrum table still may: only what neither lists is lost.
    std::size_t taken = 0;
    const bool fromTable = !m_beingAcquired && TakeWhatTheIndexLacks(taken);
    // The directory names the meta information too: its writer sets it there as it writes it.
    if (m_metaHeadOffset == 0) m_metaHeadOffset = m_directory.metaInfoOffset;
    DropUnlistedSpectra();
    // Without a spectrum or the meta information nothing can be converted, and the reason is
    // the damage.
    const bool noSpectra = ListedSpectra() == 0;
    if (!m_beingAcquired && (noSpectra || m_metaHeadOffset == 0)) {
        COMRAContentException e(OmraError::MissingContent, __FILE__, __LINE__,
                                damage.front().text + (noSpectra ? "; the index lists no spectrum"
                                                                 : "; the index does not list the "
                                                                   "analysis meta information"));
        e.AddFilePath(damage.front().file.empty() ? m_index.GetPath() : m_path);
        throw e;
    }
    ReportIndexDamage(damage, fromTable ? &taken : nullptr);
}

void CAnalysisReadImpl::JudgeIndexTail(std::vector<IndexDamage>& damage) {
    // Where the index ends as its writer may leave it: the place in words, told as damage, and
    // where the frame not read begins.
    m_indexTail = m_index.GetWriterTail();
    std::string tailDamage = m_index.GetWriterTailAsDamage();
    uint64_t tailOffset = m_index.GetWriterTailOffset();
    if (m_unfinished && m_indexTail.empty() && !m_indexHeadRead && m_index.LacksFileEnd() &&
        (m_index.LastFrameNotBegun() || m_index.LastFrameCut(kIndexTableHeadFrameLength))) {
        m_indexTail = m_index.DescribeLastFrameAsWriterTail("index head frame");
        tailDamage = m_index.DescribeLastFrameFault("index head frame", kIndexTableHeadFrameLength);
        tailOffset = m_index.GetListDamageOffset();
    }
    // The writer of a finished analysis closes its side files last, once the index lists every
    // record: an index that lacks one analysis.kvf's spectrum table lists was cut short. A writer
    // writes a spectrum's records, its row, then its index entries: a table more than one row, or
    // analysis.kvf the records of more than one spectrum, ahead of the index shows the index cut
    // short too.
    bool nextBegun = false;
    const std::size_t behind = m_unfinished && !m_indexTail.empty() ? SpectraBehindTheIndex(nextBegun) : 0;
    m_nextSpectrumBegun = nextBegun;
    m_spectraBegun = m_spectra.size() + behind;
    const bool tableAhead = m_unfinished && !m_indexTail.empty() && TableShowsIndexCut();
    if (!tableAhead && behind > 1)
        tailDamage +=
            " (" + AnalysisFileName() + " holds records of more spectra behind the last record it lists)";
    if (!m_indexTail.empty() && (m_unfinished ? tableAhead || behind > 1 : IndexLacksWhatTheTableLists())) {
        // A head frame not begun is waited for, as a writer would add it.
        if (m_indexHeadRead || !m_index.LastFrameNotBegun()) damage.push_back({tailDamage, false});
        m_toldIndexDamage.insert(tailOffset);
        m_indexTail.clear();
        m_indexToldCut = true;
    }
    // Records analysis.kvf lacks behind those the index lists, where the table holds the row that
    // its writer appends after them: the spectrum of that row is lost, not one not written yet.
    std::string rowAhead;
    if (m_unfinished && !m_beingAcquired && !m_indexTail.empty() && !m_analysisBehindIndex &&
        m_entriesPastTheEnd == 0 && m_trailingSkippedEntries == 0 && RowAheadLacksItsRecords(rowAhead)) {
        m_rowAheadLost = true;
        // What it holds of that spectrum's records is the lost spectrum's, no further one begun.
        m_nextSpectrumBegun = false;
        IndexDamage told;
        told.text = rowAhead;
        told.skipped = true;
        told.file = AnalysisFileName();
        damage.push_back(told);
    }
}

void CAnalysisReadImpl::RefuseWhileNoSpectrumWritten() {
    if (!m_unfinished || m_indexTail.empty() || ListedSpectra() != 0) return;
    COMRAContentException e(OmraError::MissingContent, __FILE__, __LINE__,
                            m_indexTail + ": the analysis is still being acquired and holds no spectrum yet");
    e.AddFilePath(m_index.GetPath());
    throw e;
}

bool CAnalysisReadImpl::TableShowsIndexCut() {
    const TableGlance* table = GlanceAtTable(true);
    if (table == nullptr || !table->opened) return false;
    // A table its writer has closed holds no row ahead of the index: the writer closes the table
    // once every spectrum is written.
    const std::size_t rows = table->rows;
    if (!table->closed) return rows > m_spectra.size() + 1;
    if (rows > m_spectra.size()) return true;
    // Closed, it lists every kind of data of each spectrum in the index: the last spectrum
    // listed without a kind its row announces was cut away with the index's end.
    const std::vector<int32_t>& flags = table->flags;
    if (m_spectra.empty() || flags.size() < m_spectra.size()) return false;
    const SpectrumOffsets& last = m_spectra.back();
    const int32_t kinds = last.ListedKinds();
    return (flags[m_spectra.size() - 1] & 3 & ~kinds) != 0;
}

const CAnalysisReadImpl::TableGlance* CAnalysisReadImpl::GlanceAtTable(bool writerTailIsEnd) {
    if (m_tableGlance && m_tableGlance->kept && m_tableGlance->writerTailIsEnd == writerTailIsEnd)
        return &*m_tableGlance;
    m_tableGlance.reset();
    // What reading the table tells is told as it is met. A reading that told something is not
    // kept: each rule that asks reads the table, and tells it, again.
    std::vector<std::string> told;
    TableGlance glance;
    glance.writerTailIsEnd = writerTailIsEnd;
    bool read = true;
    {
        const CDamageReportSink sink([&](const std::string& text) { told.push_back(text); });
        try {
            CQuickInfoCollectionImpl table(m_folder, 1, false, true, m_analysisGuid, writerTailIsEnd);
            glance.opened = table.GetStatus() == 0;
            if (glance.opened) {
                glance.rows = table.GetEntryCount();
                glance.closed = table.IsClosed();
                glance.whole = table.TakeHeldDamage().empty();
                table.GetDataFlags(glance.flags);
            }
        } catch (const COMRABaseException&) {
            read = false;
        }
    }
    for (const std::string& text : told) ReportDamage(text);
    if (!read) return nullptr;
    glance.kept = m_keepTableGlance && told.empty();
    m_tableGlance = std::move(glance);
    return &*m_tableGlance;
}

uint64_t CAnalysisReadImpl::LastListedRecord() const {
    uint64_t last = std::max({m_metaHeadOffset, m_instrumentInfoOffset, m_analysisConditionOffset});
    for (const uint64_t segment : m_segmentOffsets) last = std::max(last, segment);
    for (const SpectrumOffsets& s : m_spectra)
        last = std::max({last, s.condition, s.scan, s.line, s.extension});
    return last;
}

std::size_t CAnalysisReadImpl::SpectraBehindTheIndex(bool& nextBegun) {
    nextBegun = false;
    // The index lists records beyond the cut: none behind the last one read is unlisted.
    if (m_entriesPastTheEnd != 0) return 0;
    // An index that lists nothing yet: what a writer adds begins behind the fixed head.
    const uint64_t last = LastListedRecord();
    const uint64_t from = last == 0 ? FixedHeadEnd() : RecordEnd(last);
    if (from == 0) return 0;
    // Records of the last spectrum's data come first; every other record begins what a writer adds
    // as one: a spectrum's condition with its data, a segment, the quick-information list with the
    // spectrum table behind it. The records the whole entry frames skipped behind the last entry
    // read stand for come before them: the index lists those, though not readably.
    const std::vector<uint16_t> types =
        ChainOfRecords(from, 0, kMostRecordsBehind + m_trailingSkippedEntries).types;
    std::size_t spectra = 0;
    for (std::size_t i = 0; i < types.size(); ++i) {
        const uint16_t type = types[i];
        const bool part = DataFlagOf(type) != 0 || type == RT_EXTENSION;
        nextBegun = nextBegun || type == RT_SPECTRUM_CONDITION;
        if (i < m_trailingSkippedEntries || (part && spectra != 0) || type == RT_SPECTRUM_TABLE) continue;
        if (++spectra > 2) break;
    }
    return spectra;
}

bool CAnalysisReadImpl::RowAheadLacksItsRecords(std::string& told) {
    const uint32_t number = static_cast<uint32_t>(m_spectra.size()) + 1;
    const TableGlance* table = GlanceAtTable(true);
    // Only a table read whole up to where its writer has got to tells which row it wrote last.
    if (table == nullptr || !table->opened || table->closed || table->rows != number || !table->whole)
        return false;
    const std::vector<int32_t>& flags = table->flags;
    const int32_t kinds = number <= flags.size() ? flags[number - 1] & 3 : 0;
    // A last record listed that does not end inside the file is told where the index is read.
    const uint64_t last = LastListedRecord();
    const uint64_t from = last == 0 ? FixedHeadEnd() : RecordEnd(last);
    if (from == 0 || HoldsWholeRecordsOf(from, number, kinds)) return false;
    told = "cut short at " + qorv::sys::formatHex(m_file.GetFileLength()) +
           " without the whole records of spectrum " + qorv::sys::formatInteger(std::size_t{number}) +
           ", which a writer appends before the row " + std::string(kTableFileName) + " holds for it";
    return true;
}

bool CAnalysisReadImpl::HoldsWholeRecordsOf(uint64_t at, uint32_t number, int32_t kinds) {
    const uint64_t length = m_file.GetFileLength();
    // Its condition first, numbered as its spectrum.
    KvfRecordHead head{};
    uint32_t owner = 0;
    if (!ReadRecordHeadAt(at, head) || head.tag != kKvfTag || head.type != RT_SPECTRUM_CONDITION ||
        head.size < kSmallestConditionRecord || head.size > length - at ||
        !ReadWordAt(at + NumberWordOf(head.type), owner) || owner != number)
        return false;
    at += head.size;
    // Then its profile, its lines and its extension, each numbered as its spectrum.
    int32_t held = 0;
    while (ReadRecordHeadAt(at, head) && head.tag == kKvfTag &&
           (DataFlagOf(head.type) != 0 || head.type == RT_EXTENSION)) {
        const uint64_t ownerAt = NumberWordOf(head.type);
        if (!ReadWordAt(at + ownerAt, owner)) return false;  // its head is cut by the file's end
        if (owner != number) break;
        if (head.size < ownerAt + sizeof owner) return false;
        if (head.size > length - at) {
            // A line record written as its column header alone counts columns it does not hold.
            if (head.type != RT_LINE_DATA || !CLineSpectrumImpl::EndsWithinTheFile(m_records, at))
                return false;
            held |= DataFlagOf(head.type);
            break;
        }
        held |= DataFlagOf(head.type);
        at += head.size;
    }
    return (kinds & ~held) == 0;
}

uint64_t CAnalysisReadImpl::FixedHeadEnd() {
    const uint64_t length = m_file.GetFileLength();
    uint64_t at = 0;
    for (const uint16_t type : {RT_ANALYSIS_DIRECTORY, RT_ANALYSIS_HEADER, RT_ANALYSIS_HEADER_2}) {
        KvfRecordHead head{};
        if (!ReadRecordHeadAt(at, head)) return length;
        // The header record and the compressor table are optional to a reader.
        if (head.tag != kKvfTag || head.type != type) {
            if (type == RT_ANALYSIS_DIRECTORY) return length;
            continue;
        }
        const uint64_t end = RecordEnd(at);
        if (end == 0) return length;
        at = end;
    }
    return at;
}

bool CAnalysisReadImpl::ParseOwnSpectrumTable(std::vector<uint64_t>& segments,
                                              std::vector<SpectrumOffsets>& spectra,
                                              KvfRecordDamageList& damage) {
    const uint64_t tableOffset = m_directory.spectrumTableOffset;  // a copy: the packed field is unaligned
    try {
        ParseSpectrumTable(
            m_records.ReadWholeRecord(tableOffset, RT_SPECTRUM_TABLE, sizeof(KvfSpectrumTableHead)),
            tableOffset, segments, spectra, damage);
    } catch (const COMRABaseException&) {
        return false;
    }
    return true;
}

bool CAnalysisReadImpl::IndexLacksWhatTheTableLists() {
    std::vector<uint64_t> segments;
    std::vector<SpectrumOffsets> spectra;
    KvfRecordDamageList damage;
    if (!ParseOwnSpectrumTable(segments, spectra, damage)) return true;
    if (segments.size() > m_segmentOffsets.size() || spectra.size() > m_spectra.size() ||
        (m_metaHeadOffset == 0 && m_directory.metaInfoOffset != 0))
        return true;
    for (std::size_t i = 0; i < spectra.size(); ++i) {
        for (const SpectrumRecordKind& kind : kSpectrumRecords) {
            if (m_spectra[i].*kind.offset == 0 && spectra[i].*kind.offset != 0) return true;
        }
    }
    return false;
}

bool CAnalysisReadImpl::TakeWhatTheIndexLacks(std::size_t& taken) {
    taken = 0;
    if (m_directory.spectrumTableOffset == 0) return false;
    std::vector<uint64_t> segments;
    std::vector<SpectrumOffsets> spectra;
    KvfRecordDamageList damage;
    // A table that does not read gives nothing; the index alone is read.
    if (!ParseOwnSpectrumTable(segments, spectra, damage)) return false;
    ReportRecordDamage(damage, 0);
    if (spectra.size() > m_spectra.size()) m_spectra.resize(spectra.size());
    for (std::size_t i = 0; i < spectra.size(); ++i) {
        SpectrumOffsets& own = m_spectra[i];
        const SpectrumOffsets& table = spectra[i];
        bool took = false;
        for (const SpectrumRecordKind& kind : kSpectrumRecords) {
            if (own.*kind.offset == 0 && table.*kind.offset != 0) {
                own.*kind.offset = table.*kind.offset;
                took = true;
            }
        }
        if (took) ++taken;
    }
    // The segments are listed by their place too: the table's list when the index lost one.
    if (segments.size() > m_segmentOffsets.size()) m_segmentOffsets = std::move(segments);
    if (m_metaHeadOffset == 0) m_metaHeadOffset = m_directory.metaInfoOffset;
    return true;
}

void CAnalysisReadImpl::LoadIndexEntries(std::vector<IndexDamage>* damage) {
    if (!ReadIndexHeadOnce(damage)) return;
    const uint64_t fileLength = m_file.GetFileLength();
    std::vector<IndexDamage> met;
    const std::size_t beyond = ReadIndexEntryFrames(fileLength, met);
    m_entriesPastTheEnd += beyond;
    // A file cut short may also cut the record that spans its end: the one listed last.
    const std::string cutRecord =
        damage != nullptr && !m_beingAcquired ? DropRecordCutByTheEnd(fileLength) : "";
    if (beyond != 0 || !cutRecord.empty()) {
        m_analysisBehindIndex = true;
        met.insert(met.begin(), RecordsPastTheEnd(beyond, cutRecord, fileLength));
    }
    if (damage != nullptr) {
        // The caller may fill in what the index lacks before the unlisted spectra are dropped.
        damage->insert(damage->end(), met.begin(), met.end());
        return;
    }
    DropUnlistedSpectra();
    if (!met.empty()) ReportIndexDamage(met);
}

bool CAnalysisReadImpl::ReadIndexHeadOnce(std::vector<IndexDamage>* damage) {
    // A head frame that was not yet written at open is read once it is there.
    if (m_indexHeadRead) return true;
    KvfIndexTableHead head{};
    if (!m_index.ReadIndexHead(head)) {
        // A head frame that is there but does not read is damaged: a writer completes a frame
        // it has not finished, but does not mend one; and where no acquisition holds the
        // analysis, none will complete a frame the file's end cuts either. The entries behind
        // it cannot be reached. (A start record that gives another length than the head's own
        // is damaged there: what it says shows no cut.) A head not begun yet is waited for.
        // Nor is one that a writer that has not finished the analysis has just begun.
        if (damage == nullptr || m_beingAcquired || m_index.LastFrameNotBegun() ||
            (m_unfinished && m_index.LacksFileEnd() && m_index.LastFrameCut(kIndexTableHeadFrameLength)))
            return false;
        const std::string fault =
            m_index.DescribeLastFrameFault("index head frame", kIndexTableHeadFrameLength);
        // Where analysis.kvf lists no records of its own, the entries are all there is to read:
        // behind a whole head frame, which holds nothing they need, they are read.
        if (!m_unfinished || !m_index.PassDamagedFrame(kIndexTableHeadFrameLength)) {
            damage->push_back({fault, false});
            return false;
        }
        IndexDamage passed;
        passed.text = fault + "; the entries behind it are read";
        passed.skipped = true;
        passed.file = m_index.GetFileName();
        damage->push_back(passed);
    }
    m_indexHeadRead = true;
    return true;
}

KvfListFrame CAnalysisReadImpl::ReadIndexEntryFrame(KvfIndexEntry& entry, bool& pastTheEnd,
                                                    uint64_t fileLength, uint64_t maxSpectra,
                                                    uint64_t maxListed) {
    // An entry that cannot address analysis.kvf as it stands is refused like a damaged frame,
    // so memory stays proportional to the file. Each entry stands on its own (it names its
    // record's type and spectrum), so one that is refused is skipped and the rest are read.
    return m_index.ReadListFrame(
        [&](CCRCBufferAccess& payload) {
            ReadFromCrcBuffer(payload, &entry, sizeof entry);
            const bool beyond =
                entry.offset > fileLength || fileLength - entry.offset < sizeof(KvfRecordHead);
            // The spectrum number means something on the records of one spectrum only; on
            // the others (meta information, instrument information, conditions of the whole
            // analysis or a segment) it is ignored, whatever it holds. One the files cannot
            // hold is damage, also on an entry beyond the end of a copy cut short, whose number
            // would otherwise count among the spectra the index knows of; so is 0, which names
            // no spectrum while the record is one spectrum's: the spectrum it was written for
            // is then lost in its place, not the spectra behind it.
            const bool ofSpectrum = NamesSpectrum(entry.type);
            if (ofSpectrum && entry.spectrumNumber == 0)
                ThrowContent(OmraError::ReadingIncomplete,
                             "index entry of a spectrum's record names spectrum 0", __LINE__);
            // Offset 0 holds analysis.kvf's directory, and stands for no record in a spectrum's
            // list: an entry of a spectrum's record there is damaged, and costs that spectrum alone.
            if (ofSpectrum && entry.offset == 0)
                ThrowContent(OmraError::ReadingIncomplete,
                             "index entry of a spectrum's record at offset 0, analysis.kvf's directory",
                             __LINE__);
            if (ofSpectrum && entry.spectrumNumber > (beyond ? maxListed : maxSpectra))
                ThrowContent(OmraError::ReadingIncomplete, "index entry beyond analysis.kvf", __LINE__);
            if (beyond) {
                pastTheEnd = true;
                ThrowContent(OmraError::ReadingIncomplete, "index entry beyond analysis.kvf", __LINE__);
            }
        },
        "index entry frame", true, kIndexEntryFrameLength);
}

std::size_t CAnalysisReadImpl::ReadIndexEntryFrames(uint64_t fileLength, std::vector<IndexDamage>& met) {
    // Entries refused because they name a record beyond the end of analysis.kvf: one cause, told
    // once with its count.
    std::size_t beyond = 0;
    const uint64_t maxSpectra = MaxSpectraIn(fileLength);
    const uint64_t maxListed = MaxListedIn(fileLength, m_index.GetFileLength());
    for (;;) {
        KvfIndexEntry entry{};
        bool pastTheEnd = false;
        const uint64_t frameAt = m_index.GetFile().Tell();
        const KvfListFrame frame = ReadIndexEntryFrame(entry, pastTheEnd, fileLength, maxSpectra, maxListed);
        if (frame == KvfListFrame::kRead) {
            // An entry another one overrules is skipped, though read whole.
            m_trailingSkippedEntries =
                ApplyIndexEntry(entry, frameAt, met) ? 0 : m_trailingSkippedEntries + 1;
            continue;
        }
        if (frame == KvfListFrame::kEnd) break;
        const bool skipped = frame == KvfListFrame::kSkipped;
        // A later load (a refresh) meets damage that stopped an earlier one again.
        if (!m_toldIndexDamage.insert(m_index.GetListDamageOffset()).second) {
            if (!skipped) break;
            continue;
        }
        NoteKindsOfEntryNotRead(entry, pastTheEnd, skipped, pastTheEnd ? maxListed : maxSpectra);
        if (skipped && pastTheEnd) {
            // Its CRC held, and its number is one the index can list (ReadIndexEntryFrame): the
            // spectrum it names is one the index knows of.
            if (entry.type == RT_SPECTRUM_CONDITION || DataFlagOf(entry.type) != 0)
                m_indexNamedSpectra = std::max(m_indexNamedSpectra, uint32_t{entry.spectrumNumber});
            if (entry.type == RT_SPECTRUM_CONDITION) m_conditionsCut.insert(entry.spectrumNumber);
            ++beyond;
            continue;
        }
        met.push_back({m_index.GetListDamage(), skipped});
        m_entryFramesStopped = m_entryFramesStopped || !skipped;
        if (!skipped) break;
        ++m_trailingSkippedEntries;
    }
    return beyond;
}

void CAnalysisReadImpl::NoteKindsOfEntryNotRead(const KvfIndexEntry& entry, bool pastTheEnd, bool skipped,
                                                uint64_t maxSpectra) {
    // An entry whose payload holds says what its spectrum held, though its record cannot be
    // read.
    KvfIndexEntry named{};
    const std::vector<uint8_t>& payload = m_index.GetSkippedPayload();
    if (pastTheEnd) {
        named = entry;
    } else if (skipped && payload.size() == sizeof named) {
        std::memcpy(&named, payload.data(), sizeof named);
    } else {
        m_entryUnnamed = true;
    }
    if (!NamesSpectrum(named.type) || named.spectrumNumber == 0 || named.spectrumNumber > maxSpectra) return;
    // A spectrum no entry read names yet is listed without a condition, and so dropped with what
    // it announces.
    if (named.spectrumNumber > m_spectra.size()) m_spectra.resize(named.spectrumNumber);
    m_spectra[named.spectrumNumber - 1].announced |= DataFlagOf(named.type);
}

CAnalysisReadImpl::IndexDamage CAnalysisReadImpl::RecordsPastTheEnd(std::size_t beyond,
                                                                    const std::string& cutRecord,
                                                                    uint64_t fileLength) {
    std::string analysis = m_path;
    std::string name;
    std::string folder;
    SplitPath(analysis, name, folder);
    IndexDamage told;
    told.file = name.empty() ? std::string(kAnalysisFileName) : name;
    told.skipped = true;
    told.count = beyond;
    const std::string cutAt = "cut short at " + qorv::sys::formatHex(fileLength) + ": ";
    if (beyond == 0) {
        told.text = cutAt + cutRecord;
        return told;
    }
    const std::string entries = qorv::sys::formatInteger(beyond) + " entr" + (beyond == 1 ? "y" : "ies") +
                                " of " + m_index.GetFileName() +
                                (beyond == 1 ? " names a record" : " name records");
    const std::string skipped = beyond == 1 ? " and is skipped" : " and are skipped";
    told.text = !cutRecord.empty() || AnalysisCutShort()
                    ? cutAt + entries + " beyond its end" + skipped
                    : entries + " beyond its end at " + qorv::sys::formatHex(fileLength) + skipped;
    if (!cutRecord.empty()) told.text += ", and " + cutRecord;
    return told;
}

bool CAnalysisReadImpl::ReadBytesAt(uint64_t offset, void* bytes, std::size_t count) {
    const uint64_t length = m_file.GetFileLength();
    if (offset > length || length - offset < count) return false;
    try {
        m_records.ReadAt(offset, bytes, count);
    } catch (const COMRABaseException&) {
        return false;
    }
    return true;
}

bool CAnalysisReadImpl::ReadRecordHeadAt(uint64_t offset, KvfRecordHead& head) {
    return ReadBytesAt(offset, &head, sizeof head);
}

bool CAnalysisReadImpl::ReadWordAt(uint64_t offset, uint32_t& value) {
    return ReadBytesAt(offset, &value, sizeof value);
}

uint64_t CAnalysisReadImpl::RecordEnd(uint64_t offset) {
    const uint64_t length = m_file.GetFileLength();
    KvfRecordHead head{};
    if (!ReadRecordHeadAt(offset, head)) return 0;
    return head.size < sizeof head || head.size > length - offset ? 0 : offset + head.size;
}

CAnalysisReadImpl::RecordChain CAnalysisReadImpl::ChainOfRecords(uint64_t from, uint64_t until,
                                                                 std::size_t most) {
    RecordChain chain;
    const uint64_t length = m_file.GetFileLength();
    uint64_t at = from;
    while (chain.types.size() < most && at < length && (until == 0 || at < until)) {
        KvfRecordHead head{};
        if (!ReadRecordHeadAt(at, head)) break;
        if (head.tag != kKvfTag || !IsKnownRecordType(head.type) || head.size < sizeof head) break;
        chain.types.push_back(head.type);
        if (head.size > length - at) {
            chain.cut = true;
            break;
        }
        at += head.size;
    }
    chain.reachesUntil = until != 0 && at == until;
    return chain;
}

int32_t CAnalysisReadImpl::UnlistedKindsOf(std::size_t index) {
    const SpectrumOffsets& listed = m_spectra[index];
    const uint64_t from = listed.condition == 0 ? 0 : RecordEnd(listed.condition);
    if (from == 0) return 0;
    // A writer appends a spectrum's data records right behind its condition: those there, up to
    // any other record, are its own. Up to the next record listed for another, the chain of
    // records has to lead exactly there.
    const uint64_t last = std::max({listed.condition, listed.scan, listed.line, listed.extension});
    const uint64_t until = NextListedRecord(static_cast<uint32_t>(index), last);
    const RecordChain chain = ChainOfRecords(from, until, kMostPartRecords);
    if (until != 0 && !chain.reachesUntil) return 0;
    int32_t kinds = 0;
    for (const uint16_t type : chain.types) {
        if (DataFlagOf(type) == 0 && type != RT_EXTENSION) break;
        kinds |= DataFlagOf(type);
    }
    return kinds & ~listed.ListedKinds();
}

std::string CAnalysisReadImpl::DropRecordCutByTheEnd(uint64_t fileLength) {
    // Records do not overlap: only the one that begins last can reach past the end.
    uint64_t* last = nullptr;
    std::size_t spectrum = 0;
    const char* part = "";
    for (std::size_t i = 0; i < m_spectra.size(); ++i) {
        SpectrumOffsets& s = m_spectra[i];
        for (const auto& [field, name] :
             {std::pair<uint64_t*, const char*>{&s.condition, "spectrum condition"},
              {&s.scan, "profile record"},
              {&s.line, "line record"},
              {&s.extension, "extension record"}}) {
            if (*field != 0 && (last == nullptr || *field > *last)) {
                last = field;
                spectrum = i + 1;
                part = name;
            }
        }
    }
    if (last == nullptr) return std::string();
    for (const uint64_t other : {m_metaHeadOffset, m_instrumentInfoOffset, m_analysisConditionOffset}) {
        if (other > *last) return std::string();
    }
    for (const uint64_t other : m_segmentOffsets) {
        if (other > *last) return std::string();
    }
    KvfRecordHead head{};
    try {
        m_records.ReadAt(*last, &head, sizeof head);
    } catch (const COMRABaseException&) {
        return std::string();  // the entry's own check let only a whole head through
    }
    if (head.size <= fileLength - *last) return std::string();
    // A line record whose peak count and column offsets end inside the file is whole, whatever its
    // size counts (a spectrum without peaks written as its column header alone counts the columns
    // it did not write).
    if (last == &m_spectra[spectrum - 1].line && CLineSpectrumImpl::EndsWithinTheFile(m_records, *last))
        return std::string();
    const std::string text = "the " + std::string(part) + " of spectrum " +
                             qorv::sys::formatInteger(spectrum) + " at " + qorv::sys::formatHex(*last) +
                             " reaches past it and is left out";
    m_toldIndexDamage.insert(*last);
    if (last == &m_spectra[spectrum - 1].scan) m_spectra[spectrum - 1].announced |= 1;
    if (last == &m_spectra[spectrum - 1].line) m_spectra[spectrum - 1].announced |= 2;
    if (last == &m_spectra[spectrum - 1].condition) m_conditionsCut.insert(static_cast<uint32_t>(spectrum));
    *last = 0;
    return text;
}

uint32_t CAnalysisReadImpl::SingleConditionGap(std::size_t tail) const {
    // Entries not read behind a stop may hold any spectrum's condition.
    if (m_entryFramesStopped) return 0;
    const auto end = m_spectra.begin() + static_cast<std::ptrdiff_t>(tail);
    // A spectrum already lost in its place is no gap here.
    const auto lacks = [&](const SpectrumOffsets& s) {
        return s.condition == 0 &&
               m_conditionGaps.count(static_cast<uint32_t>(&s - m_spectra.data()) + 1) == 0;
    };
    const auto first = std::find_if(m_spectra.begin(), end, lacks);
    if (first == end || first + 1 == end) return 0;
    const bool othersListed = std::none_of(first + 1, end, lacks);
    return othersListed ? static_cast<uint32_t>(first - m_spectra.begin()) + 1 : 0;
}

std::size_t CAnalysisReadImpl::CutTail() const {
    std::size_t tail = m_spectra.size();
    while (tail != 0 && m_spectra[tail - 1].condition == 0 &&
           m_conditionsCut.count(static_cast<uint32_t>(tail)) != 0)
        --tail;
    return tail;
}

void CAnalysisReadImpl::DropSpectraFrom(std::size_t cut) {
    for (std::size_t i = cut; i < m_spectra.size(); ++i) {
        const SpectrumOffsets& s = m_spectra[i];
        SpectrumOffsets& dropped = m_droppedSpectra[static_cast<uint32_t>(i)];
        for (const SpectrumRecordKind& kind : kSpectrumRecords)
            if (s.*kind.offset != 0) dropped.*kind.offset = s.*kind.offset;
        dropped.announced |= s.announced;
    }
    m_spectra.erase(m_spectra.begin() + static_cast<std::ptrdiff_t>(cut), m_spectra.end());
}

void CAnalysisReadImpl::LoseSpectrumOfConditionGap(uint32_t number) {
    m_conditionGaps.insert(number);
    m_lostSpectra.emplace(number - 1, m_index.GetFileName() + ": the condition entry of spectrum " +
                                          qorv::sys::formatInteger(std::size_t{number}));
}

void CAnalysisReadImpl::DropUnlistedSpectra() {
    if (m_toldIndexDamage.empty()) return;
    // The spectra whose conditions lie beyond the end of a copy cut short are lost with the cut,
    // behind all others: they leave no gap in the list.
    const std::size_t tail = CutTail();
    // A spectrum whose condition two entries list, where nothing settles which record is its own,
    // is lost in its place: the entries name it.
    m_conditionGaps.clear();
    for (const auto& [number, type] : m_contestedEntries)
        if (type == RT_SPECTRUM_CONDITION && number <= tail && m_spectra[number - 1].condition == 0)
            LoseSpectrumOfConditionGap(number);
    // A spectrum is read from its condition. The entries behind a skipped one name their spectra:
    // where every spectrum but one has its condition, the skipped entry was that spectrum's, and it
    // alone is lost in its place.
    if (const uint32_t gap = SingleConditionGap(tail); gap != 0) {
        LoseSpectrumOfConditionGap(gap);
        return DropSpectraFrom(tail);
    }
    // Else the spectra are listed by their place: a skipped entry that was a spectrum's condition
    // ends the list before that spectrum.
    const auto cut = std::find_if(m_spectra.begin(), m_spectra.end(), [&](const SpectrumOffsets& s) {
        return s.condition == 0 &&
               m_conditionGaps.count(static_cast<uint32_t>(&s - m_spectra.data()) + 1) == 0;
    });
    const std::size_t kept = static_cast<std::size_t>(cut - m_spectra.begin());
    m_conditionGaps.erase(m_conditionGaps.upper_bound(static_cast<uint32_t>(kept)), m_conditionGaps.end());
    DropSpectraFrom(kept);
}

void CAnalysisReadImpl::ReportIndexDamage(const std::vector<IndexDamage>& damage, const std::size_t* taken) {
    if (!damage.empty()) m_indexDamageTold = true;
    // Damage the reading stopped at leaves the entries behind it unread: the spectra only they
    // list cannot be known from the index.
    for (const IndexDamage& d : damage) m_indexStopped = m_indexStopped || !d.skipped;
    const std::string file = m_index.GetFileName();
    for (std::size_t i = 0; i < damage.size(); ++i) {
        const IndexDamage& d = damage[i];
        std::string text = (d.file.empty() ? file : d.file) + ": " + d.text;
        if (!d.skipped)
            text += "; the entries behind it are not read";
        else if (d.file.empty())
            text += "; one entry skipped";
        if (i + 1 == damage.size()) {
            std::size_t lost = 0;
            text += SpectraLostText(taken, lost);
            if (lost > m_spectraReportedLost) {
                ReportSpectraLost(lost - m_spectraReportedLost);
                m_spectraReportedLost = lost;
            }
            // The spectra listed are those before the lost ones.
            ReportLostSpectraPlaces(ListedSpectra(), lost);
        }
        ReportDamage(text);
    }
}

void CAnalysisReadImpl::CountUnknown() {
    if (m_countUnknown) return;
    m_countUnknown = true;
    ReportSpectraCountUnknown();
}

std::size_t CAnalysisReadImpl::ListedSpectra() const noexcept {
    // The spectrum lost in its place is listed there.
    const auto listed = std::count_if(m_spectra.begin(), m_spectra.end(),
                                      [](const SpectrumOffsets& s) { return s.condition != 0; });
    return static_cast<std::size_t>(listed) + m_conditionGaps.size();
}

std::string CAnalysisReadImpl::SpectraLostText(const std::size_t* taken, std::size_t& lost) {
    using qorv::sys::formatInteger;
    const uint64_t listed = ListedSpectra();
    uint64_t own = OwnSpectrumCount();
    // Without a count of analysis.kvf's own, the spectra the index names (its refused entries
    // included) are what the analysis holds.
    // The total is known from analysis.kvf's own count, or from an analysis.kvf_xtr read whole.
    bool known = own != 0;
    std::vector<int32_t> rowFlags;
    if (own == 0) {
        bool whole = false;
        std::size_t rows = TableRowCount(whole, &rowFlags);
        // Where the index ends as its writer leaves it, the writer has written the row of the
        // spectrum whose index entries it writes next: that spectrum is not written yet, not lost.
        // Its records stand in analysis.kvf before its row is written: where analysis.kvf lies
        // behind the index, or lacks them, the copy was taken file by file while the writer went
        // on, and that spectrum is lost with those behind analysis.kvf's end.
        if (m_unfinished && !m_indexTail.empty() && !m_analysisBehindIndex && !m_rowAheadLost &&
            rows == uint64_t{m_indexNamedSpectra} + 1)
            --rows;
        own = std::max<uint64_t>(m_indexNamedSpectra, rows);
        known = whole && rows >= m_indexNamedSpectra;
    }
    // The spectra lost are those behind the last one listed: the table's rows give their kinds,
    // or without them the index's entries, where it was read to its end and every entry it
    // skipped still named what it listed.
    if (own > listed) {
        if (rowFlags.empty() && !m_indexStopped && !m_entryUnnamed) {
            rowFlags.assign(static_cast<std::size_t>(own), 0);
            for (const auto& [index, dropped] : m_droppedSpectra)
                if (index < rowFlags.size()) rowFlags[index] |= dropped.Kinds();
        }
        ReportKindsOfLostSpectra(rowFlags, static_cast<std::size_t>(listed) + 1,
                                 static_cast<std::size_t>(own));
    }
    lost = 0;
    const std::string lists =
        ", the index lists " + formatInteger(listed) + (listed == 1 ? " spectrum" : " spectra");
    // An index whose reading stopped, where no whole list gives the total: the spectra listed
    // only behind the stop are lost, and how many there were cannot be known.
    if (!known && m_indexStopped) {
        CountUnknown();
        lost = static_cast<std::size_t>(own > listed ? own - listed : 0);
        std::string text = lists;
        if (lost != 0) text += ", " + NamedSpectra(listed + 1, own) + (lost == 1 ? " is" : " are") + " lost";
        return text + "; spectra listed only past there are lost, their number cannot be known";
    }
    if (own == 0) return lists;
    lost = static_cast<std::size_t>(own > listed ? own - listed : 0);
    // The spectrum lost in its place is counted here, and lost when it is read.
    const uint64_t told = lost + m_conditionGaps.size();
    const std::string named = LostSpectraNamed(own, lost);
    const std::string ofAll = " of " + formatInteger(own) + (own == 1 ? " spectrum" : " spectra");
    const std::string lostText = told == 0 ? "none lost" : formatInteger(told) + " lost: " + named;
    if (taken != nullptr)
        return "; " + formatInteger(*taken) + ofAll + " taken from analysis.kvf's spectrum table, " +
               lostText;
    // A skipped entry of a spectrum's part costs no spectrum; the conversion tells the one left
    // without the data it announces.
    if (told == 0 && !known) return lists;
    if (told == 0)
        return ", the index still lists all " + formatInteger(own) + (own == 1 ? " spectrum" : " spectra");
    return ", " + formatInteger(told) + ofAll + " lost: " + named;
}

std::string CAnalysisReadImpl::LostSpectraNamed(uint64_t own, uint64_t lostBehind) const {
    // The spectra are listed by their place: those behind the last one listed are lost whole.
    const std::string behind = lostBehind == 0 ? std::string() : NamedSpectra(own - lostBehind + 1, own);
    std::string named;
    for (const uint32_t gap : m_conditionGaps)
        named += (named.empty() ? "spectrum " : ", spectrum ") + qorv::sys::formatInteger(std::size_t{gap});
    if (named.empty()) return behind;
    return behind.empty() ? named : named + ", " + behind;
}

std::size_t CAnalysisReadImpl::TableRowCount(bool& whole, std::vector<int32_t>* flags) {
    // Only the count is wanted, while the index is told: the rows' values and the table's own
    // damage are read and told when the quick information is.
    whole = false;
    const TableGlance* table = GlanceAtTable(m_unfinished);
    if (table == nullptr || !table->opened) return 0;
    // A writer writes a spectrum's records before its row: a table whose rows analysis.kvf runs
    // more than one spectrum ahead of was cut short, whatever its end looks like.
    whole = table->whole && m_spectraBegun <= table->rows + 1;
    if (flags != nullptr) *flags = table->flags;
    return table->rows;
}

void CAnalysisReadImpl::ReportKindsOfLostSpectra(const std::vector<int32_t>& flags, std::size_t first,
                                                 std::size_t last) {
    constexpr int32_t kKinds[2] = {1, 2};  // profile, line
    constexpr SpectrumDataKind kNames[2] = {SpectrumDataKind::Profile, SpectrumDataKind::Line};
    for (std::size_t k = 0; k < 2; ++k) {
        std::size_t without = 0;
        for (std::size_t number = first; number <= last && number <= flags.size(); ++number)
            without += (flags[number - 1] & kKinds[k]) == 0 ? 1 : 0;
        if (without <= m_lostReportedWithout[k]) continue;
        ReportLostSpectraWithout(kNames[k], without - m_lostReportedWithout[k]);
        m_lostReportedWithout[k] = without;
    }
}

bool CAnalysisReadImpl::AnalysisCutShort() {
    const uint64_t length = m_file.GetFileLength();
    std::vector<uint64_t> offsets = {m_directory.metaInfoOffset,      m_directory.quickInfoOffset,
                                     m_directory.spectrumTableOffset, m_metaHeadOffset,
                                     m_instrumentInfoOffset,          m_analysisConditionOffset};
    offsets.insert(offsets.end(), m_segmentOffsets.begin(), m_segmentOffsets.end());
    for (const uint64_t offset : offsets) {
        if (offset == 0) continue;
        if (offset >= length) return true;
        // A record of the analysis whose head reads but whose size reaches past the end: the
        // file's end cuts it.
        KvfRecordHead head{};
        if (length - offset < sizeof head) return true;
        try {
            m_records.ReadAt(offset, &head, sizeof head);
        } catch (const COMRABaseException&) {
            continue;
        }
        if (head.tag == kKvfTag && IsKnownRecordType(head.type) && head.size > length - offset) return true;
    }
    return false;
}

uint32_t CAnalysisReadImpl::OwnNumberOfRecord(uint64_t offset, uint16_t type) {
    KvfRecordHead head{};
    if (!ReadRecordHeadAt(offset, head) || head.tag != kKvfTag || head.type != type) return 0;
    uint32_t number = 0;
    return ReadWordAt(offset + NumberWordOf(type), number) ? number : 0;
}

bool CAnalysisReadImpl::ApplyIndexEntry(const KvfIndexEntry& entry, uint64_t frame,
                                        std::vector<IndexDamage>& met) {
    switch (entry.type) {
        case RT_INSTRUMENT_INFO:
            m_instrumentInfoOffset = entry.offset;
            return true;
        case RT_SEGMENT_CONDITION:
            m_segmentOffsets.push_back(entry.offset);
            return true;
        case RT_ANALYSIS_CONDITION:
            m_analysisConditionOffset = entry.offset;
            return true;
        case RT_META_INFO_HEADER:
            m_metaHeadOffset = entry.offset;
            return true;
        default:
            break;
    }
    const std::size_t slot = SlotOf(entry.type);
    if (slot == std::size(kSpectrumRecords)) return true;
    // An entry of a spectrum's data names the spectrum as surely as its condition's does.
    const uint32_t number = entry.spectrumNumber;
    if (entry.type != RT_EXTENSION) m_indexNamedSpectra = std::max(m_indexNamedSpectra, number);
    // Spectrum number 0 addresses no spectrum.
    if (number == 0) return true;
    GrowTo(m_spectra, number);
    GrowTo(m_entryFrames, number);
    uint64_t& field = m_spectra[number - 1].*kSpectrumRecords[slot].offset;
    uint64_t& listedFrame = m_entryFrames[number - 1][slot];
    // An entry met again, or one for a record no other entry lists now, stands.
    if (m_contestedEntries.count({number, entry.type}) == 0 &&
        (listedFrame == 0 || field == 0 || field == entry.offset)) {
        field = entry.offset;
        listedFrame = frame;
        return true;
    }
    return SettleTwoEntries(entry, slot, frame, met);
}

bool CAnalysisReadImpl::SettleTwoEntries(const KvfIndexEntry& entry, std::size_t slot, uint64_t frame,
                                         std::vector<IndexDamage>& met) {
    // Two entries list a record of this kind for one spectrum: a record keeps its own spectrum's
    // number, which tells the one that is the spectrum's. The other is not given to the spectrum its
    // record names: its entry is damaged, and what it names is not sure.
    using qorv::sys::formatHex;
    using qorv::sys::formatInteger;
    const uint32_t number = entry.spectrumNumber;
    const SpectrumRecordKind& kind = kSpectrumRecords[slot];
    SpectrumOffsets& s = m_spectra[number - 1];
    uint64_t& field = s.*kind.offset;
    uint64_t& listedFrame = m_entryFrames[number - 1][slot];
    const std::pair<uint32_t, uint16_t> key{number, entry.type};
    const std::string part = kind.name;
    const std::string spectrum = "spectrum " + formatInteger(std::size_t{number});
    const auto keeps = [&](uint64_t offset) {
        const uint32_t own = OwnNumberOfRecord(offset, entry.type);
        return std::make_pair(own == number, own);
    };
    // Told as a skipped entry; `both`: the text says what is skipped.
    const auto told = [&](uint64_t at, const std::string& text, bool both) {
        m_toldIndexDamage.insert(at);
        IndexDamage d;
        d.text = "index entry frame at " + formatHex(at) + ": " + text;
        d.skipped = true;
        if (both) d.file = m_index.GetFileName();
        met.push_back(d);
    };
    m_entryUnnamed = true;
    if (m_contestedEntries.count(key) != 0) {
        told(frame,
             "it lists the " + part + " of " + spectrum + " at " + formatHex(entry.offset) +
                 ", which other entries list elsewhere and nothing settles",
             false);
        return false;
    }
    const uint64_t otherFrame = listedFrame;
    const uint64_t otherOffset = field;
    const auto [otherOwn, otherNumber] = keeps(otherOffset);
    const auto [ownRecord, recordNumber] = keeps(entry.offset);
    const auto names = [&](uint64_t offset, uint32_t own) {
        return "the " + part + " at " + formatHex(offset) + " as " + spectrum +
               "'s, but that record keeps spectrum number " + formatInteger(std::size_t{own});
    };
    if (otherOwn != ownRecord) {
        // The entry whose record keeps the number stands.
        const uint64_t skippedFrame = ownRecord ? otherFrame : frame;
        const uint64_t standing = ownRecord ? frame : otherFrame;
        const uint64_t skippedOffset = ownRecord ? otherOffset : entry.offset;
        told(skippedFrame,
             "it lists " + names(skippedOffset, ownRecord ? otherNumber : recordNumber) + "; the entry at " +
                 formatHex(standing) + " lists " + spectrum + "'s own",
             false);
        if (ownRecord) {
            field = entry.offset;
            listedFrame = frame;
        }
        return ownRecord;
    }
    // Nothing settles which record is the spectrum's: neither is taken for it.
    told(frame,
         "it and the entry at " + formatHex(otherFrame) + " list " + spectrum + "'s " + part + " at " +
             formatHex(entry.offset) + " and at " + formatHex(otherOffset) +
             ", records that keep spectrum numbers " + formatInteger(std::size_t{recordNumber}) + " and " +
             formatInteger(std::size_t{otherNumber}) +
             "; nothing tells which is its own, and both entries are skipped",
         true);
    m_toldIndexDamage.insert(otherFrame);
    m_contestedEntries.insert(key);
    field = 0;
    s.announced |= DataFlagOf(entry.type);
    return false;
}

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
