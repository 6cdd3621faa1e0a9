// CAnalysisReadImpl: the quick information. Which collection is read (analysis.kvf_xtr;
// analysis.kvf's own list where the table is gone or lost rows; the spectrum conditions where the
// table belongs to another analysis and analysis.kvf keeps no list), what the table's damage costs,
// and, once for a finished analysis, the spectra held against it: rows missing, spectra only the
// table lists, and data flags that leave out records the analysis lists.
#include <algorithm>
#include <limits>

#include "backends/kvf/container/kvf_analysis_read.h"
#include "backends/kvf/container/kvf_analysis_read_helpers.h"
#include "backends/kvf/container/kvf_quick_info_collection.h"
#include "backends/kvf/container/kvf_quick_info_list.h"
#include "backends/kvf/container/kvf_spectrum_condition.h"
#include "foundation/sysutils/src/lib/number_text.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"
#include "platform/paths/path_separators.h"

namespace QORV {
namespace OMRA {
namespace KVF {

void CAnalysisReadImpl::ReadQuickInfo() {
    if (!m_quickInfo) TakeQuickInfo();
    if (!m_quickInfoChecked && !m_beingAcquired && m_quickInfo) {
        CheckQuickInfoCovers(*m_quickInfo);
        MendDataFlags();
        // The times in doubt are known before any condition is held against its copies.
        FindTimesInDoubt();
        MendConditionValues();
        MendTimes();
    }
    m_quickInfoChecked = true;
}

void CAnalysisReadImpl::TakeQuickInfo() {
    // A table that lacks its file-end record ends where its writer has got to, unless what it
    // holds shows otherwise (TakeTableDamage).
    auto table = std::make_shared<CQuickInfoCollectionImpl>(
        m_folder, m_timeStampBase, m_oldAcquisitionSoftware, true, m_analysisGuid, !m_beingAcquired);
    m_quickInfo = table;
    // A finished analysis keeps every spectrum in its own list: take that when the
    // table is gone or lost rows, instead of exporting fewer spectra than there are. A
    // copy cut short before that list's end has none to take: the table's rows are what
    // is left.
    m_ownListCutAway = !m_beingAcquired && OwnListCutAway();
    TellOwnListsCutAway();
    const bool finished = !m_beingAcquired && m_directory.quickInfoOffset != 0 && !m_ownListCutAway;
    if (m_unfinished && !m_indexTail.empty()) DropSpectrumStillBeingWritten(*table);
    // Without that list, a table that cannot be read (another analysis's, missing, its header
    // frames damaged) is read without, as where that list stands in for it: the quick
    // information of the spectra the index lists is what their conditions hold. Only where
    // the index lists none is there nothing to read.
    const bool byConditions =
        !finished && !m_beingAcquired && table->GetStatus() != 0 && ListedSpectra() != 0;
    if (!finished && !byConditions) RefuseTableWithoutStandIn(*table);
    if (finished && (table->GetStatus() != 0 || table->GetEntryCount() < m_spectra.size()))
        m_quickInfo = QuickInfoFromList();
    bool tableAtWriterTail = false;
    const std::vector<std::string> tableDamage = TakeTableDamage(*table, finished, tableAtWriterTail);
    if (byConditions) ReadQuickInfoByConditions(*table, tableDamage);
    // The spectra the index lists behind the table's rows are read by their conditions too.
    const bool extended = !finished && !m_beingAcquired && m_quickInfo == table && table->GetStatus() == 0 &&
                          table->GetEntryCount() < m_spectra.size() && ListedSpectra() != 0;
    if (extended) ReadSpectraBehindTheRowsByConditions(*table, tableDamage);
    m_tableRowsLost = m_quickInfo == table && !tableDamage.empty() && !extended;
    if (!byConditions && !extended) TellTableDamage(*table, tableDamage);
    m_quickInfoFromTable = m_quickInfo == table;
    const bool writerState =
        SettleWriterState(m_quickInfoFromTable ? table.get() : nullptr, tableAtWriterTail);
    if (m_quickInfoFromTable && table->GetStatus() == 0 && !writerState)
        CountSpectraOnlyTheTableLists(*table);
    WithholdTimesOfALoneBase(*table, finished);
}

void CAnalysisReadImpl::RefuseTableWithoutStandIn(const CQuickInfoCollectionImpl& table) {
    // A table whose header frames do not read, or which belongs to another analysis, leaves
    // nothing to read otherwise.
    if (!table.GetTableHeaderDamage().empty()) {
        // Said as the index's header damage is: what is wrong where, and what it costs.
        COMRAContentException e(table.GetStatus(), __FILE__, __LINE__,
                                table.GetTableHeaderDamage() +
                                    "; analysis.kvf has no quick-information list of its own to read in "
                                    "its place");
        e.AddFilePath(lumivane::platform::JoinNative(m_folder, kTableFileName));
        throw e;
    }
    table.RethrowOpenFailure();
}

std::vector<std::string> CAnalysisReadImpl::TakeTableDamage(CQuickInfoCollectionImpl& table, bool finished,
                                                            bool& tableAtWriterTail) {
    // Damage of the table is told with what came of it.
    std::vector<std::string> tableDamage = table.TakeHeldDamage();
    // The table's end is where its writer has got to where it holds a row for every spectrum
    // the index lists, in an analysis its writer has not finished (and whose index it does
    // not show cut short) or in a finished one (whose writer closes it last); otherwise it
    // was cut short.
    tableAtWriterTail = !table.GetWriterTail().empty() && !m_indexToldCut && (m_unfinished || finished) &&
                        table.GetEntryCount() >= m_spectra.size();
    if (!table.GetWriterTail().empty() && !tableAtWriterTail)
        tableDamage.push_back(table.GetFileName() + ": " + table.GetWriterTailAsDamage() +
                              "; the rows behind it are not read");
    return tableDamage;
}

void CAnalysisReadImpl::ReadQuickInfoByConditions(const CQuickInfoCollectionImpl& table,
                                                  const std::vector<std::string>& tableDamage) {
    using qorv::sys::formatInteger;
    const std::string byTheirConditions =
        "; the spectra the index lists are read by their spectrum conditions";
    for (const std::string& damage : tableDamage) ReportDamage(damage + byTheirConditions);
    if (tableDamage.empty())
        ReportDamage(std::string(kTableFileName) +
                     (table.GetStatus() == OmraError::FileMissing
                          ? std::string(": not found")
                          : ": cannot be opened (error " + formatInteger(table.GetStatus()) + ")") +
                     byTheirConditions);
    m_quickInfo = QuickInfoFromConditions();
    m_quickInfoFromConditions = true;
}

void CAnalysisReadImpl::ReadSpectraBehindTheRowsByConditions(CQuickInfoCollectionImpl& table,
                                                             const std::vector<std::string>& tableDamage) {
    using qorv::sys::formatInteger;
    const std::size_t rows = table.GetEntryCount();
    const std::string behind = "; spectra " + formatInteger(rows + 1) + " to " +
                               formatInteger(m_spectra.size()) +
                               ", which the index lists, are read by their spectrum conditions";
    const std::string spectrum = rows + 1 == m_spectra.size()
                                     ? "; spectrum " + formatInteger(rows + 1) +
                                           ", which the index lists, is read by its spectrum condition"
                                     : behind;
    const std::string read = ", " + formatInteger(rows) + (rows == 1 ? " row read" : " rows read");
    for (std::size_t i = 0; i < tableDamage.size(); ++i)
        ReportDamage(tableDamage[i] + read + (i + 1 == tableDamage.size() ? spectrum : ""));
    if (tableDamage.empty())
        ReportDamage(table.GetFileName() + ": holds " + formatInteger(rows) + (rows == 1 ? " row" : " rows") +
                     spectrum);
    table.AppendEntries(EntriesFromConditions(rows));
}

void CAnalysisReadImpl::TellTableDamage(const CQuickInfoCollectionImpl& table,
                                        const std::vector<std::string>& tableDamage) {
    using qorv::sys::formatInteger;
    for (const std::string& damage : tableDamage) {
        if (m_quickInfo.get() != &table) {
            ReportDamage(damage +
                         "; analysis.kvf's own quick-information list is read instead, nothing lost");
            continue;
        }
        // The spectra an intact index lists are the rows there are; where the index
        // is damaged too, how many rows the table held cannot be known.
        const std::size_t rowsRead = table.GetEntryCount();
        const bool known = !m_indexDamageTold && rowsRead <= m_spectra.size();
        ReportDamage(damage + ", " + formatInteger(rowsRead) +
                     (known ? " of " + formatInteger(m_spectra.size()) : std::string()) +
                     (rowsRead == 1 && !known ? " row read" : " rows read"));
    }
}

void CAnalysisReadImpl::WithholdTimesOfALoneBase(CQuickInfoCollectionImpl& table, bool finished) {
    // Without the list's copy of the time-stamp base, a time it puts beyond a day is
    // vouched for by nothing: it is withheld.
    const bool held = m_quickInfoFromTable && finished && HoldBaseAgainstList(table);
    auto* lone = m_quickInfoFromTable        ? &table
                 : m_quickInfoFromConditions ? dynamic_cast<CQuickInfoCollectionImpl*>(m_quickInfo.get())
                                             : nullptr;
    if (lone != nullptr && !held && m_metaInfo)
        lone->WithholdTimesBeyondADay(AnalysisFileName() +
                                      ": the analysis meta information's time-stamp base " +
                                      qorv::sys::formatInteger(m_timeStampBase));
}

void CAnalysisReadImpl::DropSpectrumStillBeingWritten(const CQuickInfoCollectionImpl& table) {
    // An entry lost to damage is no entry not written yet, nor is one missing behind a table
    // its writer has closed: the spectrum keeps its place, and what it lacks is counted.
    if (m_spectra.empty() || m_indexDamageTold || table.IsClosed()) return;
    // A writer writes a spectrum's records, its row, then its index entries: the condition's
    // first, then one for each kind of data. The last spectrum the index lists without a kind of
    // data its row, or where it has no row its condition, says it holds is not written yet.
    const std::size_t last = m_spectra.size() - 1;
    const SpectrumOffsets& listed = m_spectra[last];
    const int32_t kinds = listed.ListedKinds();
    int32_t written = 0;
    if (table.GetStatus() == 0 && table.GetEntryCount() > last) {
        std::vector<int32_t> flags;
        table.GetDataFlags(flags);
        if (last < flags.size()) written = flags[last];
    } else if (listed.condition != 0) {
        written = static_cast<int32_t>(EntriesFromConditions(last).front().fixed.dataFlags);
    }
    // Its data records in analysis.kvf that no entry lists yet say so too.
    written |= UnlistedKindsOf(last);
    if ((written & 3 & ~kinds) == 0) return;
    m_spectra.pop_back();
    m_lastSpectrumUnfinished = true;
    RefuseWhileNoSpectrumWritten();
}

bool CAnalysisReadImpl::SettleWriterState(CQuickInfoCollectionImpl* table, bool tableAtWriterTail) {
    using qorv::sys::formatInteger;
    if (m_beingAcquired) return false;
    const std::string tableTail =
        table != nullptr && tableAtWriterTail ? table->GetWriterTail() : std::string();
    if (m_indexTail.empty() && tableTail.empty()) return false;
    if (!m_unfinished) {
        TellSideFilesNotClosed(tableTail);
        return true;
    }
    const bool index = !m_indexTail.empty();
    const std::string where = index ? m_indexTail : tableTail;
    // The spectra its writer has finished: those read and those lost to damage (told).
    const std::size_t held = m_spectra.size() + m_spectraReportedLost;
    if (held == 0) {
        COMRAContentException e(OmraError::MissingContent, __FILE__, __LINE__,
                                where + ": the analysis is still being acquired and holds no spectrum yet");
        e.AddFilePath(index ? m_index.GetPath()
                            : lumivane::platform::JoinNative(m_folder, table->GetFileName()));
        throw e;
    }
    // The spectrum its writer is at, where the copy holds anything of it: its entries begun, its
    // records, or its row.
    const bool next = m_lastSpectrumUnfinished || m_nextSpectrumBegun ||
                      (table != nullptr && table->GetEntryCount() > held);
    if (!m_toldBeingAcquired)
        ReportDamage((index ? m_index.GetFileName() : table->GetFileName()) + ": " + where +
                     ": the analysis is still being acquired and holds " + formatInteger(held) +
                     (held == 1 ? " spectrum" : " spectra") + " so far" +
                     (next ? "; spectrum " + formatInteger(held + 1) + " is not written yet" : ""));
    m_toldBeingAcquired = true;
    return true;
}

void CAnalysisReadImpl::TellSideFilesNotClosed(const std::string& tableTail) {
    if (m_toldBeingAcquired) return;
    m_toldBeingAcquired = true;
    // analysis.kvf names its own lists: its writer has finished it, and closes the side files last.
    const std::string finished = ": the analysis is finished, but its writer has not closed this file";
    if (!m_indexTail.empty()) ReportDamage(m_index.GetFileName() + ": " + m_indexTail + finished);
    if (!tableTail.empty()) ReportDamage(std::string(kTableFileName) + ": " + tableTail + finished);
}

void CAnalysisReadImpl::CountSpectraOnlyTheTableLists(const READ::IQuickInfoCollection& table) {
    using qorv::sys::formatInteger;
    // analysis.kvf without lists of its own: the index and analysis.kvf_xtr are the lists, and a
    // spectrum whose index entries were lost is one that only the table still lists.
    if (OwnSpectrumCount() != 0) return;
    const std::size_t rows = table.GetEntryCount();
    const std::size_t listed = ListedSpectra();
    if (rows <= listed || rows - listed <= m_spectraReportedLost) return;
    const std::size_t lost = rows - listed;
    std::string text = "analysis.kvf_xtr lists " + formatInteger(rows) + " spectra, the index " +
                       formatInteger(listed) + ": ";
    if (lost == 1)
        text += "spectrum " + formatInteger(rows);
    else
        text += "spectra " + formatInteger(listed + 1) + " to " + formatInteger(rows);
    text +=
        (lost == 1 ? " is lost (" : " are lost (") + formatInteger(lost) + " of " + formatInteger(rows) + ")";
    ReportDamage(text);
    ReportSpectraLost(lost - m_spectraReportedLost);
    ReportLostSpectraPlaces(listed, lost);
    m_spectraReportedLost = lost;
    std::vector<int32_t> flags;
    table.GetDataFlags(flags);
    ReportKindsOfLostSpectra(flags, listed + 1, rows);
}

void CAnalysisReadImpl::CheckQuickInfoCovers(const READ::IQuickInfoCollection& quickInfo) {
    using qorv::sys::formatInteger;
    const std::size_t rows = quickInfo.GetEntryCount();
    const std::size_t spectra = m_spectra.size();
    const bool index = m_indexState == 0;
    if (!index && !m_quickInfoFromTable && rows > spectra) {
        // analysis.kvf's own lists disagree: the spectra the spectrum table lacks cannot be read.
        const std::size_t lost = rows - spectra;
        ReportDamage("analysis.kvf: its spectrum table lists " + formatInteger(spectra) +
                     (spectra == 1 ? " spectrum" : " spectra") + ", its quick-information list " +
                     formatInteger(rows) + ": " + formatInteger(lost) + " of " + formatInteger(rows) +
                     " spectra lost: " + NamedSpectra(spectra + 1, rows));
        ReportSpectraLost(lost);
        ReportLostSpectraPlaces(spectra, lost);
        // The list gives their kinds of data: a conversion counts those it was to write.
        std::vector<int32_t> flags;
        quickInfo.GetDataFlags(flags);
        ReportKindsOfLostSpectra(flags, spectra + 1, rows);
        return;
    }
    if (rows >= spectra) return;
    // The spectra are exported by their quick information; a finished analysis whose quick
    // information ends early would lose the spectra behind it without a word.
    std::string text = (index ? "lists " : "its spectrum table lists ") + formatInteger(spectra) +
                       (spectra == 1 ? " spectrum" : " spectra");
    if (m_quickInfoFromTable && m_tableRowsLost && rows != 0) {
        // Rows of analysis.kvf_xtr lost to its damage (told): the spectra whose rows were read
        // are written under their own numbers, and those behind them are counted lost.
        const std::size_t lost = spectra - rows;
        // The spectra the index lists are all the analysis holds only where its reading did not
        // stop at damage.
        const bool known = !m_indexStopped;
        if (!known) CountUnknown();
        ReportDamage(m_index.GetFileName() + ": " + text + ", but analysis.kvf_xtr holds " +
                     formatInteger(rows) + OwnListMissing() + ": without their quick information " +
                     NamedSpectra(rows + 1, spectra) + (lost == 1 ? " is" : " are") + " lost" +
                     (known ? " (" + formatInteger(lost) + " of " + formatInteger(spectra) + ")" : ""));
        m_spectra.resize(rows);
        ReportSpectraLost(lost);
        ReportLostSpectraPlaces(rows, lost);
        return;
    }
    if (!m_quickInfoFromTable) {
        text += (index ? ", but the quick-information list of analysis.kvf holds "
                       : ", its quick-information list ") +
                formatInteger(rows);
    } else {
        const auto* table = dynamic_cast<const CQuickInfoCollectionImpl*>(&quickInfo);
        const int32_t status = table != nullptr ? table->GetStatus() : 0;
        text += status == OmraError::FileMissing ? std::string(", but there is no analysis.kvf_xtr")
                : status != 0
                    ? ", but analysis.kvf_xtr cannot be opened (error " + formatInteger(status) + ")"
                    : ", but analysis.kvf_xtr holds " + formatInteger(rows);
        text += OwnListMissing();
    }
    text += ": the quick information of ";
    if (rows == 0)
        text += spectra == 1 ? "the spectrum" : "every spectrum";
    else if (spectra - rows == 1)
        text += "spectrum " + formatInteger(spectra);
    else
        text += "spectra " + formatInteger(rows + 1) + " to " + formatInteger(spectra);
    COMRAContentException e(OmraError::MissingContent, __FILE__, __LINE__, text + " is missing");
    e.AddFilePath(index ? m_index.GetPath() : m_path);
    throw e;
}

void CAnalysisReadImpl::TellOwnListsCutAway() {
    // The side files list every spectrum of a finished analysis, so a copy of analysis.kvf cut short
    // within its own lists at its end loses none; it is an interrupted copy all the same.
    if (m_beingAcquired || !ListsItsOwnRecords()) return;
    const std::string cut = DescribeCutBeforeTableEnd();
    if (!cut.empty())
        ReportDamage(std::string(kAnalysisFileName) + ": " + cut + "; the side files list its spectra");
}

std::string CAnalysisReadImpl::OwnListMissing() const {
    return m_ownListCutAway ? " and analysis.kvf is cut short before the end of its quick-information list"
                            : " and analysis.kvf has no quick-information list";
}

void CAnalysisReadImpl::MendDataFlags() {
    auto* quickInfo = dynamic_cast<CQuickInfoCollectionImpl*>(m_quickInfo.get());
    // Flags that are all zero are not used: every spectrum is asked for its data.
    if (quickInfo == nullptr || !quickInfo->HasDataFlags()) return;
    std::vector<int32_t> flags;
    quickInfo->GetDataFlags(flags);
    const std::size_t rows = std::min(flags.size(), m_spectra.size());
    const std::string file = m_quickInfoFromTable ? "analysis.kvf_xtr" : AnalysisFileName();
    for (std::size_t i = 0; i < rows; ++i) {
        const SpectrumOffsets& listed = m_spectra[i];
        const int32_t profile = listed.scan != 0 && (flags[i] & 1) == 0 ? 1 : 0;
        const int32_t line = listed.line != 0 && (flags[i] & 2) == 0 ? 2 : 0;
        if ((profile | line) == 0) continue;
        const bool both = profile != 0 && line != 0;
        std::string records;
        if (profile != 0) records = "profile record at " + qorv::sys::formatHex(listed.scan);
        if (line != 0)
            records += (both ? " and the " : "") + std::string("line record at ") +
                       qorv::sys::formatHex(listed.line);
        ReportDamage(file + ": the data flags " + qorv::sys::formatHex(static_cast<uint32_t>(flags[i])) +
                     " of spectrum " + qorv::sys::formatInteger(i + 1) + " leave out the " + records +
                     " listed for it; " + (both ? "they are read" : "it is read"));
        quickInfo->AddDataFlags(i, profile | line);
    }
}

std::shared_ptr<READ::IQuickInfoCollection> CAnalysisReadImpl::QuickInfoFromConditions() {
    KvfQuickInfoList list;
    list.head.timeStampBase = static_cast<uint32_t>(m_timeStampBase);
    list.entries = EntriesFromConditions(0);
    return std::make_shared<CQuickInfoCollectionImpl>(QuickInfoListBytes(list));
}

std::vector<KvfQuickInfoRecord> CAnalysisReadImpl::EntriesFromConditions(std::size_t from) {
    constexpr uint32_t kHasScanData = 1u << 0;
    constexpr uint32_t kHasLineData = 1u << 1;
    std::vector<KvfQuickInfoRecord> entries;
    entries.reserve(m_spectra.size() > from ? m_spectra.size() - from : 0);
    for (std::size_t i = from; i < m_spectra.size(); ++i) {
        const auto index = static_cast<uint32_t>(i);
        KvfQuickInfoRecord& entry = entries.emplace_back();
        entry.fixed = MakeDefaultQuickInfoEntry();
        // The kinds of data are those its writer wrote: the records listed for the spectrum, those
        // the index names for it that cannot be read, those of its records no entry lists where an
        // entry skipped names nothing or the index was cut short, and the kinds its condition
        // records (the writer's data kind, 1 profile, 2 line, 3 both).
        entry.fixed.dataFlags = static_cast<uint32_t>(m_spectra[i].Kinds());
        if (m_entryUnnamed || m_indexToldCut)
            entry.fixed.dataFlags |= static_cast<uint32_t>(UnlistedKindsOf(i));
        if (m_spectra[i].condition == 0) continue;
        const READ::SpectrumConditionPtr read = ReadConditionAhead(index);
        // A condition read is the one kept as read last; a lost spectrum has none.
        if (!read || !m_lastCondition) continue;
        CSpectrumConditionImpl* condition = m_lastCondition.get();
        entry.fixed.dataFlags |= condition->GetWriterValue() & (kHasScanData | kHasLineData);
        // There is no copy to settle a precursor value no m/z can be.
        WithholdUnsettledPrecursors(
            *condition, index, " in its spectrum condition, of which no quick information keeps a copy,");
        KvfQuickInfoEntry& fixed = entry.fixed;
        condition->GetPrecursorValues(entry.values);
        fixed.arrayCount = static_cast<uint8_t>(
            std::min<std::size_t>(entry.values.size(), std::numeric_limits<uint8_t>::max()));
        entry.values.resize(fixed.arrayCount);
        fixed.spectrumNumber = condition->GetSpectrumNumber();
        fixed.segmentNumber = condition->GetSegmentNumber();
        fixed.timeStamp = static_cast<int64_t>(condition->GetTimeStamp());
        fixed.polarity = static_cast<uint8_t>(condition->GetPolarity());
        fixed.acquisitionMode = static_cast<uint8_t>(condition->GetAcquisitionMode());
        fixed.scanMode = static_cast<uint8_t>(condition->GetScanMode());
        fixed.conditionValue = condition->GetConditionValue();
    }
    return entries;
}

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
