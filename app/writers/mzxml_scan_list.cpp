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

/// The list level of a spectrum whose place in a history is not known: above every other, so
/// that it ends no scan but its own and no scan nests inside it.
constexpr uint32_t kUnplacedLevel = std::numeric_limits<uint32_t>::max();

/// A run [first, last) of spectrum positions that forms one level of an MS(n) history: the
/// first run holds the MS1 spectrum, each later one starts where the precursor count rises.
struct MsnHistoryLink {
    std::size_t first = 0;
    std::size_t last = 0;
};

/// An entry of a history being reordered, with what the sibling order compares: the precursors
/// the analysis lists for the spectrum (which cut the history into its runs) and its retention
/// time, when the spectrum gives one.
struct PlacedScan {
    MzXmlScanEntry entry;
    /// A spectrum whose place is not known may be its parent: it is written at the top level.
    bool orphan = false;
    const std::vector<double>* precursors = nullptr;
    double retentionTime = 0.0;
    bool retentionTimeKnown = false;
};

uint32_t LevelOf(std::size_t precursorCount) {
    return precursorCount >= std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                                  : static_cast<uint32_t>(precursorCount + 1);
}

/// How many records from the first one have precursors (those without follow all those with).
std::size_t LeadingWithPrecursors(const std::vector<SpectrumRecord>& records) {
    std::size_t count = 0;
    while (count < records.size() && records[count].hasPrecursors) ++count;
    return count;
}

/// True when `prefix` equals the leading values of `list` (an empty list is a prefix of all).
bool IsPrefix(const std::vector<double>& prefix, const std::vector<double>& list) {
    return prefix.size() <= list.size() && std::equal(prefix.begin(), prefix.end(), list.begin());
}

class ScanListBuilder {
public:
    ScanListBuilder(const ConversionContext& context, const ExportJobData& job)
        : m_context(context), m_job(job), m_count(LeadingWithPrecursors(job.records)) {
        m_list.reserve(job.records.size());
    }

    MzXmlScanList Build(int32_t& spectrumCount) {
        const std::shared_ptr<const OMRA::READ::IQuickInfo> quickInfo =
            m_job.analysis ? m_job.analysis->GetQuickInfo() : nullptr;
        if (!quickInfo || quickInfo->HasPrecursorLists() != kDelivered) {
            AppendScansInAcquisitionOrder();
            spectrumCount = qorv::sys::clampToInt32(m_job.records.size());
            FindParents();
            return std::move(m_list);
        }
        spectrumCount = qorv::sys::clampToInt32(m_job.records.size());
        std::size_t i = 0;
        while (i < m_count) {
            if (!TakesPart(i)) {
                // Left out of the document; the progress count still counts it.
                ++i;
                continue;
            }
            if (!Placed(i)) {
                // Only before the first history: a history takes in those inside it.
                m_list.push_back(MakeUnplacedEntry(i));
                m_orphans.push_back(false);
                ++i;
                continue;
            }
            const std::size_t end = BuildMsnHistory(i);
            if (i == 0 && end >= m_job.records.size()) {
                AppendMsnHistoryInOrder();
            } else {
                AppendNestedMsnHistory();
            }
            i = end;
        }
        FindParents();
        return std::move(m_list);
    }

private:
    /// Whether the spectrum's quick-info value lets it take part in an MS(n) history: not above
    /// 0.0. A spectrum without a value takes part, as the main export fills missing ones with 0.
    bool TakesPart(std::size_t i) const {
        return !(i < m_job.records.size() && m_job.records[i].conditionValue > 0.0);
    }

    /// Whether the spectrum's place in a history can be known: not when it was lost (its data, or
    /// the whole spectrum) or left out, nor when its MS level is withheld, as the precursor list
    /// the analysis lists for it may then be damaged too. Such a spectrum is no parent, splits no
    /// history and is not sorted: it keeps its position in acquisition order within the history.
    bool Placed(std::size_t i) const {
        const SpectrumRecord& record = m_job.records[i];
        return record.spectrum && !record.dataLost && !record.countedNotWritten && !record.msLevelWithheld &&
               !record.leftOutOfFormat;
    }

    std::size_t CountOf(std::size_t i) const { return m_job.records[i].precursors.size(); }

    MzXmlScanEntry MakeEntry(uint32_t level, std::size_t i) const {
        MzXmlScanEntry entry;
        entry.listLevel = level;
        entry.spectrum = m_job.records[i].spectrum;
        entry.spectrumIndex = qorv::sys::clampToInt32(i);
        return entry;
    }

    MzXmlScanEntry MakeUnplacedEntry(std::size_t i) const {
        MzXmlScanEntry entry = MakeEntry(kUnplacedLevel, i);
        entry.unplaced = true;
        entry.listedAsMs1 = m_job.records[i].precursors.empty();
        return entry;
    }

    /// Each entry's parent: the nearest earlier entry of a lower list level, among the entries
    /// whose place is known (in acquisition order, those the format can write); none for an
    /// entry whose place is not known, nor for an orphan of a reordered history.
    void FindParents() {
        std::vector<std::size_t> lower;  // the entries a later entry may nest in, levels rising
        for (std::size_t position = 0; position < m_list.size(); ++position) {
            MzXmlScanEntry& entry = m_list[position];
            entry.parent = kNoParentEntry;
            if (entry.unplaced || LeftOutOfFormat(entry)) continue;
            while (!lower.empty() && m_list[lower.back()].listLevel >= entry.listLevel) lower.pop_back();
            const bool orphan = position < m_orphans.size() && m_orphans[position];
            if (!lower.empty() && !orphan) entry.parent = lower.back();
            lower.push_back(position);
        }
    }

    bool LeftOutOfFormat(const MzXmlScanEntry& entry) const {
        const auto index = static_cast<std::size_t>(entry.spectrumIndex);
        return index < m_job.records.size() && m_job.records[index].leftOutOfFormat;
    }

    void AppendScansInAcquisitionOrder() {
        for (std::size_t i = 0; i < m_job.records.size(); ++i) {
            const SpectrumRecord& record = m_job.records[i];
            if (record.parameterAsked) {
                // The main export read the spectrum's precursors already.
                const uint32_t level =
                    record.precursorFailure ? 1 : LevelOf(record.spectrumPrecursors.size());
                m_list.push_back(MakeEntry(level, i));
                continue;
            }
            uint32_t level = 1;
            try {
                const auto parameter =
                    m_job.records[i].spectrum ? m_job.records[i].spectrum->GetParameter() : nullptr;
                if (parameter) {
                    std::vector<double> precursors;
                    static_cast<void>(parameter->GetPrecursorMasses(precursors));
                    level = LevelOf(precursors.size());
                }
            } catch (...) {
                // A spectrum whose precursors cannot be read is still written, on the top level.
                level = 1;
            }
            m_list.push_back(MakeEntry(level, i));
        }
    }

    /// Cuts the history that starts at `start` (a placed spectrum) into runs of equal precursor
    /// count; returns where it ends: at the next MS1 spectrum that takes part, where the count
    /// falls, or at the end. Spectra whose place is not known are passed over.
    std::size_t BuildMsnHistory(std::size_t start) {
        m_history.clear();
        std::size_t a = start;
        std::size_t i = start + 1;
        for (; i < m_count; ++i) {
            if (!Placed(i)) continue;
            if (m_job.records[i].precursors.empty() && TakesPart(i)) break;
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
        for (const MsnHistoryLink& link : m_history) {
            for (std::size_t e = link.first; e < link.last; ++e) {
                m_list.push_back(MakeEntry(level, e));
                m_orphans.push_back(false);
            }
        }
    }

    /// Depth first: each spectrum after its parent's entry, behind the siblings placed there
    /// before it that are earlier (by retention time, then by precursor m/z). A spectrum whose
    /// place is not known keeps its position in the history, the others fill the rest in order.
    void AppendNestedMsnHistory() {
        std::vector<PlacedScan> placed;
        uint32_t level = LevelOf(CountOf(m_history.front().first));
        MsnHistoryLink previous;
        bool unplacedBefore = false;
        for (const MsnHistoryLink& link : m_history) {
            for (std::size_t e = link.first; e < link.last; ++e) {
                if (!TakesPart(e)) continue;
                if (!Placed(e)) {
                    unplacedBefore = true;
                    continue;
                }
                const std::vector<double>& precursors = m_job.records[e].precursors;
                const std::size_t parent = FindParent(previous, precursors);
                std::size_t q = FindParentPlace(placed, parent);
                // Without a parent the spectrum would go first; when a spectrum whose place is
                // not known came before, that one may have been the parent: acquisition order.
                if (q == 0 && unplacedBefore && parent == kNone) q = placed.size();

                PlacedScan scan;
                scan.entry = MakeEntry(level, e);
                // A spectrum whose place is not known may be the parent where no other is, or
                // where the one found lies more than one level below.
                scan.orphan = unplacedBefore && (parent == kNone || CountOf(parent) + 1 < precursors.size());
                scan.precursors = &precursors;
                ReadSiblingOrder(m_job.records[e], scan);
                while (q < placed.size() && IsLaterSibling(scan, placed[q])) ++q;
                placed.insert(placed.begin() + static_cast<std::ptrdiff_t>(q), std::move(scan));
            }
            ++level;
            previous = link;
        }
        std::size_t next = 0;
        for (std::size_t e = m_history.front().first; e < m_history.back().last; ++e) {
            if (!TakesPart(e)) continue;
            if (Placed(e)) {
                m_orphans.push_back(placed[next].orphan);
                m_list.push_back(std::move(placed[next++].entry));
            } else {
                m_orphans.push_back(false);
                m_list.push_back(MakeUnplacedEntry(e));
            }
        }
    }

    /// The spectrum's retention time into `scan`: as the main export read it, or read now. A
    /// failure of reading its parameters ends the conversion.
    static void ReadSiblingOrder(const SpectrumRecord& record, PlacedScan& scan) {
        if (record.parameterAsked) {
            if (record.precursorFailure) std::rethrow_exception(record.precursorFailure);
            if (record.retentionTimeFailure) std::rethrow_exception(record.retentionTimeFailure);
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
        const std::vector<double>& precursors = m_job.records[parent].precursors;
        const auto found = std::find_if(placed.begin(), placed.end(), [&precursors](const PlacedScan& scan) {
            return *scan.precursors == precursors;
        });
        return found == placed.end() ? placed.size() : static_cast<std::size_t>(found - placed.begin()) + 1;
    }

    bool IsParent(std::size_t g, const std::vector<double>& precursors) const {
        return TakesPart(g) && Placed(g) && IsPrefix(m_job.records[g].precursors, precursors);
    }

    /// The spectrum FindParentPlace places after: the first of the previous run that takes
    /// part, whose place is known and whose precursors are a prefix of these; kNone without one.
    std::size_t FindParent(const MsnHistoryLink& previous, const std::vector<double>& precursors) const {
        for (std::size_t g = previous.first; g < previous.last; ++g) {
            if (IsParent(g, precursors)) return g;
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
    /// The spectra that have both a spectrum and a precursor list.
    std::size_t m_count;
    std::vector<MsnHistoryLink> m_history;
    MzXmlScanList m_list;
    /// Per entry of the list: whether it is an orphan (PlacedScan::orphan).
    std::vector<bool> m_orphans;
};

}  // namespace

MzXmlScanList BuildMzXmlScanList(const ConversionContext& context, const ExportJobData& job,
                                 int32_t& spectrumCount) {
    return ScanListBuilder(context, job).Build(spectrumCount);
}

}  // namespace LMV
}  // namespace QORV
