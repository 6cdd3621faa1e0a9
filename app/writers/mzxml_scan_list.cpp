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

/// A spectrum of the histories: one of the job's records (`index` its position among them) or
/// one that takes part in the histories only (`index` -1).
struct ListedSpectrum {
    const SpectrumRecord* record = nullptr;
    int32_t index = -1;
};

/// An entry of the list being built. Entries of spectra that take part in the histories only are
/// parents like any other and are dropped once every parent is known.
struct Slot {
    MzXmlScanEntry entry;
    bool historyOnly = false;
    /// No spectrum of the history qualifies as its parent: it stands at the top level.
    bool orphan = false;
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

/// The job's records and the spectra that take part in the histories only, in list order.
std::vector<ListedSpectrum> ListSpectra(const ExportJobData& job) {
    std::vector<ListedSpectrum> listed;
    listed.reserve(job.records.size() + job.historyOnly.size());
    auto other = job.historyOnly.cbegin();
    for (std::size_t i = 0; i < job.records.size(); ++i) {
        for (; other != job.historyOnly.cend() && other->number < job.records[i].number; ++other)
            listed.push_back({&*other, -1});
        listed.push_back({&job.records[i], qorv::sys::clampToInt32(i)});
    }
    for (; other != job.historyOnly.cend(); ++other) listed.push_back({&*other, -1});
    return listed;
}

/// How many spectra from the first one have precursors (those without follow all those with).
std::size_t LeadingWithPrecursors(const std::vector<ListedSpectrum>& listed) {
    std::size_t count = 0;
    while (count < listed.size() && listed[count].record->hasPrecursors) ++count;
    return count;
}

/// True when `prefix` equals the leading values of `list` (an empty list is a prefix of all).
bool IsPrefix(const std::vector<double>& prefix, const std::vector<double>& list) {
    return prefix.size() <= list.size() && std::equal(prefix.begin(), prefix.end(), list.begin());
}

class ScanListBuilder {
public:
    ScanListBuilder(const ConversionContext& context, const ExportJobData& job)
        : m_context(context),
          m_job(job),
          m_listed(ListSpectra(job)),
          m_count(LeadingWithPrecursors(m_listed)) {
        m_slots.reserve(m_listed.size());
    }

    MzXmlScanList Build(int32_t& spectrumCount) {
        const std::shared_ptr<const OMRA::READ::IQuickInfo> quickInfo =
            m_job.analysis ? m_job.analysis->GetQuickInfo() : nullptr;
        spectrumCount = qorv::sys::clampToInt32(m_job.records.size());
        if (!quickInfo || quickInfo->HasPrecursorLists() != kDelivered) {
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
            if (!Placed(i)) {
                m_slots.push_back(MakeUnplacedSlot(i));
                ++i;
                continue;
            }
            const std::size_t end = BuildMsnHistory(i);
            if (first && end >= m_listed.size()) {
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
    const SpectrumRecord& RecordOf(std::size_t i) const { return *m_listed[i].record; }

    /// Whether the spectrum's quick-info value lets it take part in an MS(n) history: not above
    /// 0.0. A spectrum without a value takes part, as the main export fills missing ones with 0.
    bool TakesPart(std::size_t i) const { return !(RecordOf(i).conditionValue > 0.0); }
    bool HistoryOnly(std::size_t i) const { return m_listed[i].index < 0; }

    /// Whether the spectrum takes its place in its history: the analysis gives its precursor list,
    /// whether or not the spectrum is written, and whether or not its own parameters can be read.
    /// One whose MS level is withheld may have a damaged list and is passed over: it is no parent,
    /// splits no history and is not sorted, but keeps its position in acquisition order within the
    /// history.
    bool Placed(std::size_t i) const {
        const SpectrumRecord& record = RecordOf(i);
        return record.hasPrecursors && !record.msLevelWithheld;
    }

    std::size_t CountOf(std::size_t i) const { return RecordOf(i).precursors.size(); }

    Slot MakeSlot(uint32_t level, std::size_t i) const {
        Slot slot;
        slot.entry.listLevel = level;
        slot.entry.spectrum = RecordOf(i).spectrum;
        slot.entry.spectrumIndex = m_listed[i].index;
        slot.historyOnly = HistoryOnly(i);
        return slot;
    }

    Slot MakeUnplacedSlot(std::size_t i) const {
        Slot slot = MakeSlot(kUnplacedLevel, i);
        slot.entry.unplaced = true;
        slot.entry.listedAsMs1 = RecordOf(i).precursors.empty();
        return slot;
    }

    /// Whether the entry's spectrum is one the format leaves out for its unknown MS level, or one
    /// that takes part in the histories only and whose MS level is withheld.
    bool PassedOver(const Slot& slot) const {
        if (slot.entry.unplaced) return true;
        const auto index = static_cast<std::size_t>(slot.entry.spectrumIndex);
        if (!slot.historyOnly) return index < m_job.records.size() && m_job.records[index].leftOutOfFormat;
        return false;
    }

    /// Each entry's parent, the nearest earlier entry of a lower list level, among the entries that
    /// are not passed over; none for an orphan. Then the entries of spectra that take part in the
    /// histories only are dropped: a scan whose parent is one of them has no parent written, and
    /// one listed as an MS1 spectrum is marked on the entry after it, as the writer's loop would
    /// have reached it there.
    MzXmlScanList Finish() {
        std::vector<std::size_t> lower;  // the entries a later entry may nest in, levels rising
        std::vector<std::size_t> positions(m_slots.size(), kNoParentEntry);
        MzXmlScanList list;
        list.reserve(m_job.records.size());
        bool ms1Before = false;
        for (std::size_t k = 0; k < m_slots.size(); ++k) {
            Slot& slot = m_slots[k];
            if (!slot.historyOnly) positions[k] = list.size();
            std::size_t parent = kNoParentEntry;
            if (!PassedOver(slot)) {
                while (!lower.empty() && m_slots[lower.back()].entry.listLevel >= slot.entry.listLevel)
                    lower.pop_back();
                if (!lower.empty() && !slot.orphan) parent = positions[lower.back()];
                lower.push_back(k);
            }
            if (slot.historyOnly) {
                const MzXmlScanEntry& entry = slot.entry;
                ms1Before = ms1Before || (entry.spectrum &&
                                          (entry.listLevel <= 1 || (entry.unplaced && entry.listedAsMs1)));
                continue;
            }
            slot.entry.parent = parent;
            slot.entry.afterHistoryOnlyMs1 = ms1Before;
            ms1Before = false;
            list.push_back(std::move(slot.entry));
        }
        return list;
    }

    /// Without the analysis's precursor lists: every spectrum in acquisition order, its list level
    /// its MS level as its parameters give it.
    void AppendScansInAcquisitionOrder() {
        for (std::size_t i = 0; i < m_listed.size(); ++i) {
            const SpectrumRecord& record = RecordOf(i);
            if (HistoryOnly(i) &&
                (!record.parameterAsked || record.precursorFailure || record.msLevelWithheld))
                continue;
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
    }

    /// Cuts the history that starts at `start` (a placed spectrum) into runs of equal precursor
    /// count; returns where it ends: at the next placed MS1 spectrum, where the count falls, or at
    /// the end. Spectra passed over are passed over.
    std::size_t BuildMsnHistory(std::size_t start) {
        m_history.clear();
        std::size_t a = start;
        std::size_t i = start + 1;
        for (; i < m_count; ++i) {
            if (!Placed(i)) continue;
            if (RecordOf(i).precursors.empty() && TakesPart(i)) break;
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
            m_slots.push_back(Placed(e) ? MakeSlot(level, e) : MakeUnplacedSlot(e));
    }

    /// Depth first: each spectrum after its parent's entry, behind the siblings placed there
    /// before it that are earlier (by retention time, then by precursor m/z). A spectrum passed
    /// over keeps its position in the history, the others fill the rest in order.
    void AppendNestedMsnHistory() {
        std::vector<PlacedScan> placed;
        uint32_t level = LevelOf(CountOf(m_history.front().first));
        MsnHistoryLink previous;
        bool unplacedBefore = false;
        for (std::size_t link = 0; link < m_history.size(); ++link) {
            for (std::size_t e = m_history[link].first; e < m_history[link].last; ++e) {
                if (!TakesPart(e)) continue;
                if (!Placed(e)) {
                    unplacedBefore = true;
                    continue;
                }
                const std::vector<double>& precursors = RecordOf(e).precursors;
                const std::size_t parent = FindParent(previous, precursors);
                std::size_t q = FindParentPlace(placed, parent);
                // Without a parent the spectrum would go first; when a spectrum passed over came
                // before, that one may have been the parent: acquisition order.
                if (q == 0 && unplacedBefore && parent == kNone) q = placed.size();

                PlacedScan scan;
                scan.slot = MakeSlot(level, e);
                // The spectra of the history's first run nest by their level, as the history
                // before may hold their parent; a later one whose parent is not in the run before
                // it has none.
                scan.slot.orphan = link > 0 && parent == kNone;
                scan.precursors = &precursors;
                ReadSiblingOrder(RecordOf(e), HistoryOnly(e), scan);
                while (q < placed.size() && IsLaterSibling(scan, placed[q])) ++q;
                placed.insert(placed.begin() + static_cast<std::ptrdiff_t>(q), std::move(scan));
            }
            ++level;
            previous = m_history[link];
        }
        std::size_t next = 0;
        for (std::size_t e = m_history.front().first; e < m_history.back().last; ++e) {
            if (!TakesPart(e)) continue;
            m_slots.push_back(Placed(e) ? std::move(placed[next++].slot) : MakeUnplacedSlot(e));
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

    /// The spectrum FindParentPlace places after: the first of the previous run that takes part,
    /// is placed and whose precursors are a prefix of these; kNone without one.
    std::size_t FindParent(const MsnHistoryLink& previous, const std::vector<double>& precursors) const {
        for (std::size_t g = previous.first; g < previous.last; ++g) {
            if (TakesPart(g) && Placed(g) && IsPrefix(RecordOf(g).precursors, precursors)) return g;
        }
        return kNone;
    }

    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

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
    const std::vector<ListedSpectrum> m_listed;
    /// The spectra that have a precursor list.
    const std::size_t m_count;
    std::vector<MsnHistoryLink> m_history;
    std::vector<Slot> m_slots;
};

}  // namespace

MzXmlScanList BuildMzXmlScanList(const ConversionContext& context, const ExportJobData& job,
                                 int32_t& spectrumCount) {
    return ScanListBuilder(context, job).Build(spectrumCount);
}

}  // namespace LMV
}  // namespace QORV
