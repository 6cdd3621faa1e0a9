#include "app/writers/mzxml_scan_list.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <limits>
#include <string>
#include <utility>

#include "app/engine/conversion_log.h"
#include "foundation/sysutils/src/lib/number_text.h"

namespace QORV {
namespace LMV {

namespace {

using OMRA::READ::kDelivered;

const char kHistoryCorrupt[] = "ERROR: MS(n) history corrupt. Conversion continued...";

/// No spectrum: a spectrum without a parent, one not found.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

/// The list level of a spectrum passed over: above every other, so that it ends no scan but its
/// own and no scan nests inside it.
constexpr uint32_t kUnplacedLevel = std::numeric_limits<uint32_t>::max();

/// A run [first, last) of positions in the spectrum listing that forms one level of an MS(n)
/// history: the first run holds the MS1 spectrum, each later one starts where the precursor count
/// rises.
struct MsnHistoryLink {
    std::size_t first = 0;
    std::size_t last = 0;
};

/// An entry of the list being built. Entries of spectra that take part in the histories only are
/// parents like any other and are dropped once every parent is known.
struct Slot {
    MzXmlScanEntry entry;
    bool historyOnly = false;
    /// No spectrum of the history qualifies as its parent: it stands at the top level.
    bool orphan = false;
    /// The spectrum belongs to a history that begins with a spectrum listed as an MS1 spectrum,
    /// wherever the reordering puts it.
    bool inHistoryOfMs1 = false;
    /// The record of the spectrum's parent in its history, which it is placed after; kNone where
    /// it has none.
    std::size_t placedAfter = kNone;
    /// It does not nest under its parent, and stands at the top level (`orphan`): the parent is
    /// not written, or the two copies of a precursor list do not both lead to it.
    bool apartFromParent = false;
    /// The record whose lines give its precursor's intensity while it stands apart from its
    /// parent: the parent that is not written; kNone where the copies disagree.
    std::size_t linesFrom = kNone;
    /// It stands apart from its parent because the analysis holds no data of the exported kind for
    /// that one: it may go first in its history (MoveFirstWhatClosesOthers).
    bool mayGoFirst = false;
    /// The position in the list of the first slot of its history, as the histories are built.
    std::size_t historyStart = 0;
    /// Moved before the scans of another history, it keeps whether an MS1 spectrum was reached
    /// before the place the list gave it (Finish).
    bool ms1ReachedAtItsPlace = false;
    /// The spectrum is not read, but the analysis gives its MS level (SpectrumRecord::givenMsLevel);
    /// 0 where it gives none.
    uint32_t givenLevel = 0;
};

/// An entry of a history being reordered, with what the sibling order compares: the precursors
/// the analysis lists for the spectrum (which cut the history into its runs) and its retention
/// time, when the spectrum gives one.
struct PlacedScan {
    Slot slot;
    const std::vector<double>* precursors = nullptr;
    double retentionTime = 0.0;
    bool retentionTimeKnown = false;
};

uint32_t LevelOf(std::size_t precursorCount) {
    return precursorCount >= std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                                  : static_cast<uint32_t>(precursorCount + 1);
}

/// How many spectra from the first one have precursors (those without follow all those with).
std::size_t LeadingWithPrecursors(const std::vector<SpectrumRecord>& records) {
    std::size_t count = 0;
    while (count < records.size() && records[count].hasPrecursors) ++count;
    return count;
}

/// The records the writers are to write, those that take part in the histories only left out.
int32_t ExportedCount(const std::vector<SpectrumRecord>& records) {
    return qorv::sys::clampToInt32(static_cast<std::size_t>(std::count_if(
        records.begin(), records.end(), [](const SpectrumRecord& record) { return !record.historyOnly; })));
}

/// True when `prefix` equals the leading values of `list` (an empty list is a prefix of all).
bool IsPrefix(const std::vector<double>& prefix, const std::vector<double>& list) {
    return prefix.size() <= list.size() && std::equal(prefix.begin(), prefix.end(), list.begin());
}

/// Whether a spectrum passed over between `parent` and `e` (positions in one order) may be the
/// parent of `e` in place of `parent`: `parent` is more than one level above `e` (the one passed
/// over may be the level between), or a spectrum of `e`'s level or above came between `parent` and
/// it (it may have begun a history or run of its own, as a later spectrum of `parent`'s level
/// does). A spectrum passed over may itself be of any level the analysis leaves it (`least` and
/// above), so it counts as one of `e`'s level or above for any passed over after it, and is no
/// parent of `e` where even its lowest level is `e`'s or above: all the analysis may hold of its
/// precursor list says it began no cycle. A spectrum passed over right behind `parent` and its own
/// spectra is taken to begin none. `skip` tells the positions that take no part, `passedOver`
/// those passed over (their MS level not known), `level` the level of the others and `least` the
/// lowest level of those passed over.
template <class Skip, class PassedOver, class Level, class Least>
bool PassedOverBetweenMayBeParent(std::size_t parent, std::size_t e, Skip skip, PassedOver passedOver,
                                  Level level, Least least) {
    const bool levelBetween = level(parent) + 1 < level(e);
    bool ofItsLevelBefore = false;
    for (std::size_t p = parent + 1; p < e; ++p) {
        if (skip(p)) continue;
        if (passedOver(p)) {
            if ((levelBetween || ofItsLevelBefore) && least(p) < level(e)) return true;
            ofItsLevelBefore = true;
            continue;
        }
        if (level(p) >= level(e)) ofItsLevelBefore = true;
    }
    return false;
}

/// Per slot, the slot it nests in: the nearest earlier one of a lower list level among those not
/// passed over; kNone for an orphan and where there is none.
std::vector<std::size_t> NestParents(const std::vector<Slot>& slots) {
    std::vector<std::size_t> lower;  // the slots a later one may nest in, levels rising
    std::vector<std::size_t> parents(slots.size(), kNone);
    for (std::size_t k = 0; k < slots.size(); ++k) {
        if (slots[k].entry.passedOver) continue;
        while (!lower.empty() && slots[lower.back()].entry.listLevel >= slots[k].entry.listLevel)
            lower.pop_back();
        if (!lower.empty() && !slots[k].orphan) parents[k] = lower.back();
        lower.push_back(k);
    }
    return parents;
}

/// Whether the analysis's quick information carries the precursor lists the histories are
/// reordered by.
bool ByPrecursorLists(const ExportJobData& job) {
    const std::shared_ptr<const OMRA::READ::IQuickInfo> quickInfo =
        job.analysis ? job.analysis->GetQuickInfo() : nullptr;
    return quickInfo && quickInfo->HasPrecursorLists() == kDelivered;
}

class ScanListBuilder {
public:
    ScanListBuilder(const ConversionContext& context, const ExportJobData& job,
                    const std::vector<bool>& written)
        : m_context(context),
          m_job(job),
          m_records(job.records),
          m_byLists(ByPrecursorLists(job)),
          m_anyDisputed(std::any_of(m_records.begin(), m_records.end(),
                                    [](const SpectrumRecord& record) { return record.disputedPrecursors; })),
          m_written(written),
          m_count(LeadingWithPrecursors(m_records)) {
        m_slots.reserve(m_records.size());
    }

    MzXmlScanList Build(int32_t& spectrumCount) {
        spectrumCount = ExportedCount(m_records);
        if (!m_byLists) {
            AppendScansInAcquisitionOrder();
            return Finish();
        }
        std::size_t i = 0;
        // Spectra passed over before it leave a history the first one.
        bool first = true;
        while (i < m_count) {
            if (!TakesPart(i)) {
                // Left out of the document; the progress count still counts it.
                first = false;
                ++i;
                continue;
            }
            if (LevelUnknown(i)) {
                m_slots.push_back(MakePassedOverSlot(i));
                ++i;
                continue;
            }
            const std::size_t end = BuildMsnHistory(i);
            if (first && SpansAnalysis(end)) {
                AppendMsnHistoryInOrder();
            } else {
                AppendNestedMsnHistory();
            }
            first = false;
            i = end;
        }
        return Finish();
    }

private:
    const SpectrumRecord& RecordOf(std::size_t i) const { return m_records[i]; }

    /// Whether the spectrum's quick-info value lets it take part in an MS(n) history: not above
    /// 0.0. A spectrum without a value takes part, as the main export fills missing ones with 0.
    bool TakesPart(std::size_t i) const { return !(RecordOf(i).conditionValue > 0.0); }
    bool HistoryOnly(std::size_t i) const { return m_records[i].historyOnly; }

    /// Whether the spectrum is passed over, its own parameters giving no MS level: the reader
    /// withholds it (its list may be damaged too); or, in acquisition order, where the spectrum's
    /// own parameters give the level, it is not written and gives none (the reader left it out at
    /// its place, or delivers no parameters or precursors for it). By the analysis's lists a
    /// spectrum takes its place whether or not its own parameters can be read. It is no parent, is
    /// not sorted and is not written, but keeps its position in acquisition order; where its level
    /// is not known (LevelUnknown) it also takes no list level: it ends no history and no scan and
    /// begins none. Every other spectrum whose precursor list the analysis gives takes its place in
    /// its history, whether or not it is written.
    bool PassedOver(std::size_t i) const {
        const SpectrumRecord& record = RecordOf(i);
        if (record.msLevelWithheld) return true;
        if (m_byLists) return false;
        if (m_written[i]) return false;
        return !record.spectrum ||
               (record.parameterAsked && (!record.hasParameter || record.precursorFailure));
    }

    /// Whether the analysis gives the MS level of a spectrum passed over (SpectrumRecord::
    /// givenMsLevel). By the analysis's lists it then cuts its history into runs by its precursor
    /// count as a placed spectrum does, at its position in acquisition order, but is placed after
    /// no parent and is no parent, its precursors not known; in acquisition order it is an entry
    /// of its level that is not written.
    bool LevelGiven(std::size_t i) const { return RecordOf(i).givenMsLevel != 0; }
    bool LevelUnknown(std::size_t i) const { return PassedOver(i) && !LevelGiven(i); }

    bool Placed(std::size_t i) const { return RecordOf(i).hasPrecursors && !PassedOver(i); }

    /// Whether the history that ends at `end` spans the analysis: it reaches its end, and no
    /// spectrum in it that takes part is passed over with its MS level not known (that one may
    /// have begun a history of its own, wherever it stands, and the history before it would end
    /// there).
    bool SpansAnalysis(std::size_t end) const {
        if (end < m_records.size()) return false;
        for (std::size_t i = m_history.front().first; i < end; ++i) {
            if (TakesPart(i) && LevelUnknown(i)) return false;
        }
        return true;
    }

    /// The spectrum's precursor count: that of the list the analysis gives it, or for a spectrum
    /// passed over whose MS level the analysis gives, that level's.
    std::size_t CountOf(std::size_t i) const {
        const SpectrumRecord& record = RecordOf(i);
        return PassedOver(i) && record.givenMsLevel != 0 ? std::size_t{record.givenMsLevel} - 1
                                                         : record.precursors.size();
    }

    /// The fewest precursors a spectrum passed over whose MS level is not known may have
    /// (SpectrumRecord::leastMsLevel); 0 where nothing bounds them.
    std::size_t LeastCountOf(std::size_t i) const {
        const uint16_t least = RecordOf(i).leastMsLevel;
        return least == 0 ? 0 : std::size_t{least} - 1;
    }

    Slot MakeSlot(uint32_t level, std::size_t i) const {
        Slot slot;
        slot.entry.listLevel = level;
        slot.entry.spectrum = RecordOf(i).spectrum;
        slot.entry.spectrumIndex = qorv::sys::clampToInt32(i);
        slot.historyOnly = HistoryOnly(i);
        return slot;
    }

    Slot MakePassedOverSlot(std::size_t i) const {
        Slot slot = MakeSlot(kUnplacedLevel, i);
        slot.entry.passedOver = true;
        slot.givenLevel = RecordOf(i).givenMsLevel;
        return slot;
    }

    /// In acquisition order, a spectrum passed over whose MS level the analysis gives: an entry of
    /// that level that is not written, its data lost.
    Slot MakeGivenLevelSlot(std::size_t i) const {
        Slot slot = MakeSlot(RecordOf(i).givenMsLevel, i);
        slot.givenLevel = RecordOf(i).givenMsLevel;
        return slot;
    }

    /// Whether the entry lets later precursors look for their parents' lines: one in the history of
    /// an MS1 spectrum, a spectrum listed as an MS1 spectrum, or one passed over that is or may have
    /// been one.
    static bool ReachesMs1(const Slot& slot) {
        return slot.inHistoryOfMs1 ||
               (slot.entry.passedOver ? slot.givenLevel <= 1 : slot.entry.listLevel <= 1);
    }

    /// Each entry's parent, the nearest earlier entry of a lower list level, among the entries that
    /// are not passed over; none for an orphan. Its precursor's intensity comes from that parent
    /// once an MS1 spectrum was reached. Then the entries of spectra that take part in the histories
    /// only are dropped: a scan whose parent is one of them has no parent written.
    MzXmlScanList Finish() {
        MoveFirstWhatClosesOthers();
        const std::vector<std::size_t> parents = NestParents(m_slots);
        const std::vector<std::size_t> entries = EntriesOfRecords();
        const auto entryOf = [&](std::size_t slot) {
            return slot == kNone || m_slots[slot].historyOnly
                       ? kNoParentEntry
                       : entries[static_cast<std::size_t>(m_slots[slot].entry.spectrumIndex)];
        };
        MzXmlScanList list;
        list.reserve(m_slots.size());
        bool ms1Reached = false;
        for (std::size_t k = 0; k < m_slots.size(); ++k) {
            Slot& slot = m_slots[k];
            ms1Reached = ms1Reached || ReachesMs1(slot);
            if (slot.historyOnly) continue;
            slot.entry.parent = entryOf(parents[k]);
            // A parent that is not written still gives its precursor's intensity where it has lines;
            // one passed over whose level the analysis gives has lost them.
            const bool parentLost = parents[k] != kNone && m_slots[parents[k]].givenLevel != 0;
            const std::size_t linesFrom = !slot.apartFromParent
                                              ? (parentLost ? kNoParentEntry : slot.entry.parent)
                                          : slot.linesFrom == kNone ? kNoParentEntry
                                                                    : entries[slot.linesFrom];
            if (ms1Reached || slot.ms1ReachedAtItsPlace) slot.entry.intensityParent = linesFrom;
            list.push_back(std::move(slot.entry));
        }
        return list;
    }

    /// The position in the list of each record's entry; kNoParentEntry for a record that has none.
    std::vector<std::size_t> EntriesOfRecords() const {
        std::vector<std::size_t> entries(m_records.size(), kNoParentEntry);
        std::size_t count = 0;
        for (const Slot& slot : m_slots) {
            if (!slot.historyOnly) entries[static_cast<std::size_t>(slot.entry.spectrumIndex)] = count++;
        }
        return entries;
    }

    /// A scan apart from its parent stands at the top level, so it closes every scan open before
    /// it. Where its parent is not written because the analysis holds no data of the exported kind
    /// for it (a valid file), and a written scan after it nests in a scan open before it, it goes
    /// with the spectra placed after it as its own where it closes none of them: first in its
    /// history, where a spectrum without a parent goes, when the scans it closes all stand in its
    /// history; before the outermost scan it closes otherwise (its MS1 spectrum's, whose cycle may
    /// span histories), so that no written scan of that cycle loses its nesting. Elsewhere it keeps
    /// its place, and every spectrum its number: a spectrum that cannot be read (its data or the
    /// spectrum lost to damage, copies that disagree) moves no other.
    /// Whether it closes others is decided on the analysis as it lists its spectra: a scan lost to
    /// damage counts as written, so that losing one spectrum moves no other.
    ///
    /// The slots are walked once in list order, with the scans open at each one. A move takes the
    /// slots behind the walk back before it, so what stands ahead of the walk is the list as built
    /// and what nests there is known beforehand (LastNestedIn): a slot nests by the scans open
    /// before it, which a moved slot no longer closes, and it closes none of lower level anyway.
    /// The new order is kept as a list linked through the slots and applied once at the end.
    void MoveFirstWhatClosesOthers() {
        const std::size_t n = m_slots.size();
        const auto closesOthers = [this](const Slot& slot) {
            return slot.mayGoFirst && WrittenButForDamage(slot);
        };
        if (std::none_of(m_slots.begin(), m_slots.end(), closesOthers)) return;
        const std::vector<std::size_t> lastNested = LastNestedIn();
        // The scans open at the walk, levels rising, and per scan the latest slot that nests in
        // it or in one below it.
        std::vector<std::size_t>& open = m_lower;
        std::vector<std::size_t> openLatest;
        open.clear();
        // The new order: the slot before and after each, kNone at the ends; per history the slot
        // that now stands first in it.
        std::vector<std::size_t> before;
        std::vector<std::size_t> after;
        std::vector<std::size_t> firstOfHistory;
        std::size_t head = 0;
        // An MS1 spectrum reached before the slot where the list places it.
        bool ms1Reached = false;
        for (std::size_t k = 0; k < n;) {
            Slot& slot = m_slots[k];
            if (slot.entry.passedOver) {
                ms1Reached = ms1Reached || ReachesMs1(slot);
                ++k;
                continue;
            }
            if (closesOthers(slot) && !open.empty() && openLatest.back() != kNone) {
                const std::size_t end = EndOfOwnSlots(k);
                if (openLatest.back() >= end) {
                    if (before.empty()) {
                        before.resize(n);
                        after.resize(n);
                        firstOfHistory.assign(n, kNone);
                        for (std::size_t f = 0; f < n; ++f) {
                            before[f] = f == 0 ? kNone : f - 1;
                            after[f] = f + 1 == n ? kNone : f + 1;
                        }
                    }
                    const std::size_t history = slot.historyStart;
                    const std::size_t outermost = open.front();
                    const bool inItsHistory = m_slots[outermost].historyStart == history;
                    std::size_t& first = firstOfHistory[history];
                    const std::size_t anchor = !inItsHistory ? outermost : first == kNone ? history : first;
                    if (inItsHistory) first = k;
                    // The slots [k, end) out of their place, in before `anchor`.
                    const std::size_t last = end - 1;
                    if (before[k] != kNone) after[before[k]] = after[last];
                    if (after[last] != kNone) before[after[last]] = before[k];
                    before[k] = before[anchor];
                    after[last] = anchor;
                    if (before[anchor] != kNone)
                        after[before[anchor]] = k;
                    else
                        head = k;
                    before[anchor] = last;
                    for (std::size_t f = k; f < end; ++f) {
                        // Moved out of another history, the slots keep what their place gave them.
                        if (!inItsHistory) m_slots[f].ms1ReachedAtItsPlace = ms1Reached;
                        ms1Reached = ms1Reached || ReachesMs1(m_slots[f]);
                    }
                    k = end;
                    continue;
                }
            }
            ms1Reached = ms1Reached || ReachesMs1(slot);
            while (!open.empty() && m_slots[open.back()].entry.listLevel >= slot.entry.listLevel) {
                open.pop_back();
                openLatest.pop_back();
            }
            const std::size_t below = openLatest.empty() ? kNone : openLatest.back();
            openLatest.push_back(
                below == kNone || (lastNested[k] != kNone && lastNested[k] > below) ? lastNested[k] : below);
            open.push_back(k);
            ++k;
        }
        if (!before.empty()) ApplyOrder(head, after, before);
    }

    /// Puts the slots in the order of the list that starts at `head` and goes on by `after`;
    /// `from` is room for the slot each place takes.
    void ApplyOrder(std::size_t head, const std::vector<std::size_t>& after, std::vector<std::size_t>& from) {
        std::size_t place = 0;
        for (std::size_t f = head; f != kNone; f = after[f]) from[place++] = f;
        // Each cycle of the permutation moved round once.
        for (std::size_t t = 0; t < from.size(); ++t) {
            if (from[t] == t) continue;
            Slot held = std::move(m_slots[t]);
            std::size_t j = t;
            while (from[j] != t) {
                const std::size_t source = from[j];
                m_slots[j] = std::move(m_slots[source]);
                from[j] = j;
                j = source;
            }
            m_slots[j] = std::move(held);
            from[j] = j;
        }
    }

    /// Per slot, the last slot whose scan nests in its scan, both written but for damage; kNone
    /// where none does.
    std::vector<std::size_t> LastNestedIn() const {
        const std::vector<std::size_t> parents = NestParents(m_slots);
        std::vector<std::size_t> last(m_slots.size(), kNone);
        for (std::size_t f = 0; f < m_slots.size(); ++f) {
            const std::size_t p = parents[f];
            if (p != kNone && WrittenButForDamage(m_slots[p]) && WrittenButForDamage(m_slots[f])) last[p] = f;
        }
        return last;
    }

    /// The end of the slots after the one at `k` that are placed after it as its own: its
    /// children, theirs, and so on, each placed right after its parent.
    std::size_t EndOfOwnSlots(std::size_t k) {
        if (m_own.size() < m_records.size()) m_own.resize(m_records.size(), false);
        const auto record = [this](std::size_t slot) {
            return static_cast<std::size_t>(m_slots[slot].entry.spectrumIndex);
        };
        m_own[record(k)] = true;
        std::size_t end = k + 1;
        for (; end < m_slots.size() && m_slots[end].historyStart == m_slots[k].historyStart &&
               m_slots[end].placedAfter != kNone && m_own[m_slots[end].placedAfter];
             ++end)
            m_own[record(end)] = true;
        for (std::size_t f = k; f < end; ++f) m_own[record(f)] = false;
        return end;
    }

    /// Whether damage cost the record its data: the reader left the spectrum out at its place or
    /// told its data lost, or the data its flags announce are not there.
    bool LostToDamage(std::size_t i) const {
        const SpectrumRecord& record = RecordOf(i);
        return !record.spectrum || record.dataLost ||
               (record.countedNotWritten && m_job.dataFlagsFromAnalysis);
    }

    /// Whether the scan is written, or would be were its spectrum not damaged.
    bool WrittenButForDamage(const Slot& slot) const {
        if (slot.entry.passedOver) return false;
        return Writes(slot) || LostToDamage(static_cast<std::size_t>(slot.entry.spectrumIndex));
    }

    bool Writes(const Slot& slot) const {
        return !slot.historyOnly && !slot.entry.passedOver &&
               m_written[static_cast<std::size_t>(slot.entry.spectrumIndex)];
    }

    /// Without the analysis's precursor lists: every spectrum in acquisition order, its list level
    /// its MS level as its parameters give it.
    void AppendScansInAcquisitionOrder() {
        for (std::size_t i = 0; i < m_records.size(); ++i) {
            const SpectrumRecord& record = RecordOf(i);
            if (PassedOver(i)) {
                m_slots.push_back(LevelGiven(i) ? MakeGivenLevelSlot(i) : MakePassedOverSlot(i));
                continue;
            }
            if (record.parameterAsked) {
                // The main export read the spectrum's precursors already.
                const uint32_t level =
                    record.precursorFailure ? 1 : LevelOf(record.spectrumPrecursors.size());
                m_slots.push_back(MakeSlot(level, i));
                continue;
            }
            uint32_t level = 1;
            try {
                const auto parameter = record.spectrum ? record.spectrum->GetParameter() : nullptr;
                if (parameter) {
                    std::vector<double> precursors;
                    static_cast<void>(parameter->GetPrecursorMasses(precursors));
                    level = LevelOf(precursors.size());
                }
            } catch (...) {
                // A spectrum whose precursors cannot be read is still written, on the top level.
                level = 1;
            }
            m_slots.push_back(MakeSlot(level, i));
        }
        OrphanWherePassedOverMayBeParent();
    }

    /// In acquisition order, a scan nests in no scan where a spectrum passed over between it and
    /// the scan it would nest in may be its parent (PassedOverBetweenMayBeParent, by list levels):
    /// its scan stands at the top level, and its precursor's intensity is not known.
    void OrphanWherePassedOverMayBeParent() {
        const std::vector<std::size_t> parents = NestParents(m_slots);
        const auto passedOver = [this](std::size_t j) { return m_slots[j].entry.passedOver; };
        const auto level = [this](std::size_t j) { return std::size_t{m_slots[j].entry.listLevel}; };
        const auto none = [](std::size_t) { return false; };
        const auto least = [this](std::size_t j) {
            return LeastCountOf(static_cast<std::size_t>(m_slots[j].entry.spectrumIndex)) + 1;
        };
        for (std::size_t k = 0; k < m_slots.size(); ++k) {
            if (parents[k] != kNone &&
                PassedOverBetweenMayBeParent(parents[k], k, none, passedOver, level, least))
                m_slots[k].orphan = true;
        }
    }

    /// Cuts the history that starts at `start` (a spectrum whose MS level is known) into runs of
    /// equal precursor count; returns where it ends: at the next MS1 spectrum, where the count
    /// falls, or at the end. Spectra passed over whose level is not known are passed over.
    std::size_t BuildMsnHistory(std::size_t start) {
        m_history.clear();
        std::size_t a = start;
        std::size_t i = start + 1;
        for (; i < m_count; ++i) {
            if (LevelUnknown(i)) continue;
            if (CountOf(i) == 0 && TakesPart(i)) break;
            if (CountOf(i) < CountOf(a)) {
                m_context.Log(kHistoryCorrupt, kLogMessage);
                break;
            }
            if (CountOf(i) > CountOf(a)) {
                m_history.push_back({a, i});
                a = i;
            }
        }
        m_history.push_back({a, i});
        return i;
    }

    /// The history spans the analysis: every spectrum in acquisition order on one level.
    void AppendMsnHistoryInOrder() {
        const uint32_t level = LevelOf(CountOf(m_history.front().first));
        for (std::size_t e = m_history.front().first; e < m_history.back().last; ++e)
            m_slots.push_back(Placed(e) ? MakeSlot(level, e) : MakePassedOverSlot(e));
    }

    /// Depth first: each spectrum after its parent's entry, behind the siblings placed there
    /// before it that are earlier (by retention time, then by precursor m/z). A spectrum passed
    /// over keeps its position in the history, the others fill the rest in order.
    void AppendNestedMsnHistory() {
        std::vector<PlacedScan> placed;
        uint32_t level = LevelOf(CountOf(m_history.front().first));
        MsnHistoryLink previous;
        // A spectrum passed over whose MS level is not known came before.
        bool passedOverBefore = false;
        for (std::size_t link = 0; link < m_history.size(); ++link) {
            for (std::size_t e = m_history[link].first; e < m_history[link].last; ++e) {
                if (!TakesPart(e)) continue;
                if (!Placed(e)) {
                    passedOverBefore = passedOverBefore || LevelUnknown(e);
                    continue;
                }
                PlaceScan(placed, MakePlacedScan(level, e), previous, link, passedOverBefore);
            }
            ++level;
            previous = m_history[link];
        }
        AppendHistorySlots(placed);
    }

    /// Places `scan` (spectrum e of run `link`) after its parent, or first in its history without
    /// one. It nests under its parent only where the parent is written and no copy of a precursor
    /// list or spectrum passed over leaves that parent in doubt; otherwise it stands at the top
    /// level. Where the lists as delivered give it no parent but the other copies of disputed
    /// lists do, it is placed after that one, as it would be were the delivered copy the damaged
    /// one, and nests in neither.
    void PlaceScan(std::vector<PlacedScan>& placed, PlacedScan scan, const MsnHistoryLink& previous,
                   std::size_t link, bool passedOverBefore) const {
        const std::size_t e = static_cast<std::size_t>(scan.slot.entry.spectrumIndex);
        const std::size_t parent = FindParent(previous, *scan.precursors);
        // The parent is the first of the run before whose list qualifies: one passed over there
        // before it (or in the run at all, where none qualifies), whose precursors are not known,
        // may have been the parent. Its scan is not written.
        const bool givenLevelMayBeParent = link > 0 && GivenLevelBefore(previous, parent);
        const bool confirmed = ConfirmedByBothCopies(previous, e, parent, link) &&
                               !PassedOverMayBeParent(parent, e) &&
                               !(givenLevelMayBeParent && parent != kNone);
        const bool nested = parent != kNone && m_written[parent] && confirmed;
        const std::size_t placeAfter =
            parent == kNone && !confirmed && link > 0 ? FindParentByOtherCopies(previous, e) : parent;
        // The spectra of the history's first run nest by their level, as the history before may
        // hold their parent; a later one stands at the top level where its parent is not written,
        // the copies of a precursor list disagree on it, or it has none.
        scan.slot.orphan = (link > 0 || !confirmed) && !nested;
        scan.slot.placedAfter = placeAfter;
        scan.slot.apartFromParent = placeAfter != kNone && !nested;
        // A parent left in doubt by a spectrum passed over moves no other.
        scan.slot.mayGoFirst = scan.slot.apartFromParent && !givenLevelMayBeParent &&
                               (confirmed ? !LostToDamage(parent)
                                          : FirstByEitherCopy(previous, e, parent, link, passedOverBefore));
        scan.slot.linesFrom = confirmed ? parent : kNone;
        // Without a parent the spectrum goes first; when a spectrum passed over came before that
        // may have been the parent: acquisition order.
        std::size_t q = FindParentPlace(placed, placeAfter);
        if (placeAfter == kNone && (passedOverBefore || givenLevelMayBeParent)) q = placed.size();
        InsertSibling(placed, q, std::move(scan));
    }

    /// Whether spectrum `e`, whose copies of a precursor list do not both lead it to `parent`, goes
    /// first in its history by either copy: each leads it to no parent (no spectrum passed over
    /// before it) or to one the analysis holds no data of the exported kind for.
    bool FirstByEitherCopy(const MsnHistoryLink& previous, std::size_t e, std::size_t parent,
                           std::size_t link, bool passedOverBefore) const {
        if (link == 0 || LevelDisputed(e)) return false;
        const auto first = [&](std::size_t p) {
            return p == kNone ? !passedOverBefore : !m_written[p] && !LostToDamage(p);
        };
        return first(parent) && first(FindParentByOtherCopies(previous, e));
    }

    PlacedScan MakePlacedScan(uint32_t level, std::size_t e) const {
        PlacedScan scan;
        scan.slot = MakeSlot(level, e);
        scan.precursors = &RecordOf(e).precursors;
        ReadSiblingOrder(RecordOf(e), HistoryOnly(e), scan);
        return scan;
    }

    /// Inserts `scan` at `q`, behind the siblings placed there that are earlier.
    static void InsertSibling(std::vector<PlacedScan>& placed, std::size_t q, PlacedScan scan) {
        while (q < placed.size() && IsLaterSibling(scan, placed[q])) ++q;
        placed.insert(placed.begin() + static_cast<std::ptrdiff_t>(q), std::move(scan));
    }

    /// The slots of the history: those placed in their order, each spectrum passed over at its
    /// position in acquisition order.
    void AppendHistorySlots(std::vector<PlacedScan>& placed) {
        const SpectrumRecord& first = RecordOf(m_history.front().first);
        const bool ofMs1 = first.spectrum && first.precursors.empty();
        const std::size_t start = m_slots.size();
        std::size_t next = 0;
        for (std::size_t e = m_history.front().first; e < m_history.back().last; ++e) {
            if (!TakesPart(e)) continue;
            m_slots.push_back(Placed(e) ? std::move(placed[next++].slot) : MakePassedOverSlot(e));
            m_slots.back().inHistoryOfMs1 = ofMs1;
            m_slots.back().historyStart = start;
        }
    }

    /// The spectrum's retention time into `scan`: as the main export read it, or read now. A
    /// failure of reading the parameters of a spectrum to be written ends the conversion; one that
    /// takes part in the histories only keeps acquisition order among its siblings.
    static void ReadSiblingOrder(const SpectrumRecord& record, bool historyOnly, PlacedScan& scan) {
        if (record.parameterAsked) {
            const std::exception_ptr failure =
                record.precursorFailure ? record.precursorFailure : record.retentionTimeFailure;
            if (failure && historyOnly) return;
            if (failure) std::rethrow_exception(failure);
            scan.retentionTime = record.retentionTime;
            scan.retentionTimeKnown = record.retentionTimeKnown;
            return;
        }
        const auto parameter = record.spectrum ? record.spectrum->GetParameter() : nullptr;
        if (parameter) {
            double seconds = 0.0;
            const int32_t delivered = parameter->GetTimeStamp(seconds);
            if (delivered == kDelivered) scan.retentionTime = seconds;
            scan.retentionTimeKnown = delivered != OMRA::READ::kWithheld;
        }
    }

    /// The place just after the entry of `parent` (FindParent): the first placed one with
    /// exactly its precursors. The start without a parent, the end when the parent has no entry.
    /// The precursors compared are those the analysis lists, so that a spectrum whose own
    /// parameters are lost or withheld keeps its place, and the spectra after it keep theirs.
    std::size_t FindParentPlace(const std::vector<PlacedScan>& placed, std::size_t parent) const {
        if (parent == kNone) return 0;
        const std::vector<double>& precursors = RecordOf(parent).precursors;
        const auto found = std::find_if(placed.begin(), placed.end(), [&precursors](const PlacedScan& scan) {
            return *scan.precursors == precursors;
        });
        return found == placed.end() ? placed.size() : static_cast<std::size_t>(found - placed.begin()) + 1;
    }

    /// Whether a spectrum passed over whose MS level is not known may be the parent of `e` in
    /// place of `parent`, by the precursor counts of the spectra acquired between them
    /// (PassedOverBetweenMayBeParent).
    bool PassedOverMayBeParent(std::size_t parent, std::size_t e) const {
        if (parent == kNone) return false;
        return PassedOverBetweenMayBeParent(
            parent, e, [this](std::size_t p) { return !TakesPart(p); },
            [this](std::size_t p) { return LevelUnknown(p); }, [this](std::size_t p) { return CountOf(p); },
            [this](std::size_t p) { return LeastCountOf(p); });
    }

    /// Whether a spectrum passed over whose MS level the analysis gives stands in the run
    /// `previous` before `parent` (anywhere in it where `parent` is kNone).
    bool GivenLevelBefore(const MsnHistoryLink& previous, std::size_t parent) const {
        const std::size_t end = parent == kNone ? previous.last : parent;
        for (std::size_t g = previous.first; g < end; ++g) {
            if (TakesPart(g) && PassedOver(g) && LevelGiven(g)) return true;
        }
        return false;
    }

    /// Whether both copies of the precursor lists lead spectrum `e` of run `link` to `parent`
    /// (FindParent), where the analysis holds two that disagree for a spectrum: the lists as
    /// delivered, and each disputed list's other copy. A spectrum whose copies give two MS levels
    /// is confirmed in no place; no count of other spectra decides.
    bool ConfirmedByBothCopies(const MsnHistoryLink& previous, std::size_t e, std::size_t parent,
                               std::size_t link) const {
        if (!m_anyDisputed) return true;
        if (LevelDisputed(e)) return false;
        return link == 0 || FindParentByOtherCopies(previous, e) == parent;
    }

    /// The parent FindParent finds where every disputed list is read in its other copy. A spectrum
    /// whose other copy gives another MS level stands in another run there: it is no parent.
    std::size_t FindParentByOtherCopies(const MsnHistoryLink& previous, std::size_t e) const {
        for (std::size_t g = previous.first; g < previous.last; ++g) {
            if (TakesPart(g) && Placed(g) && !LevelDisputed(g) && IsPrefix(OtherCopy(g), OtherCopy(e)))
                return g;
        }
        return kNone;
    }

    const std::vector<double>& OtherCopy(std::size_t i) const {
        const SpectrumRecord& record = RecordOf(i);
        return record.disputedPrecursors ? *record.disputedPrecursors : record.precursors;
    }

    bool LevelDisputed(std::size_t i) const {
        const SpectrumRecord& record = RecordOf(i);
        return record.disputedPrecursors && record.disputedPrecursors->size() != record.precursors.size();
    }

    /// The spectrum FindParentPlace places after: the first of the previous run that takes part,
    /// is placed and whose precursors are a prefix of these; kNone without one.
    std::size_t FindParent(const MsnHistoryLink& previous, const std::vector<double>& precursors) const {
        for (std::size_t g = previous.first; g < previous.last; ++g) {
            if (TakesPart(g) && Placed(g) && IsPrefix(RecordOf(g).precursors, precursors)) return g;
        }
        return kNone;
    }

    /// Whether `scan` goes after the placed sibling `at`: later retention time, or the same time
    /// and a higher last precursor m/z. An entry of another precursor count ends the siblings.
    /// Where either time is not known, acquisition order holds: the siblings placed before were
    /// acquired before.
    static bool IsLaterSibling(const PlacedScan& scan, const PlacedScan& at) {
        const std::vector<double>& precursors = *scan.precursors;
        if (at.precursors->size() != precursors.size()) return false;
        if (!scan.retentionTimeKnown || !at.retentionTimeKnown) return true;
        if (scan.retentionTime > at.retentionTime) return true;
        return scan.retentionTime == at.retentionTime && !precursors.empty() &&
               precursors.back() > at.precursors->back();
    }

    const ConversionContext& m_context;
    const ExportJobData& m_job;
    /// The job's records: the spectra to export and those that take part in the histories only.
    const std::vector<SpectrumRecord>& m_records;
    /// The quick information lists every spectrum's precursors: the histories are reordered.
    const bool m_byLists;
    /// Some spectrum's two stored copies of its precursor list disagree.
    const bool m_anyDisputed;
    /// Per record: whether its scan is written.
    const std::vector<bool>& m_written;
    /// The spectra that have a precursor list.
    const std::size_t m_count;
    std::vector<MsnHistoryLink> m_history;
    std::vector<Slot> m_slots;
    /// Working lists of MoveFirstWhatClosesOthers: the scans open at its walk, and per record
    /// whether it is among the slots a move takes.
    std::vector<std::size_t> m_lower;
    std::vector<bool> m_own;
};

}  // namespace

MzXmlScanList BuildMzXmlScanList(const ConversionContext& context, const ExportJobData& job,
                                 const std::vector<bool>& written, int32_t& spectrumCount) {
    return ScanListBuilder(context, job, written).Build(spectrumCount);
}

}  // namespace LMV
}  // namespace QORV
