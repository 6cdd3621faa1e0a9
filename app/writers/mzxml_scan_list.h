#pragma once
// The order in which the mzXML writer writes the spectra of a job, and the list level of each.
// mzXML nests the scan of an MS/MS spectrum inside the scan of the spectrum it was taken from;
// the writer opens and closes scan elements by comparing list levels.
//
// When the quick information carries the precursor m/z list of every spectrum, each MS(n)
// history (an MS1 spectrum and the MS/MS spectra acquired after it) is reordered depth first:
// every MS/MS spectrum right after its parent, siblings by retention time and then by precursor
// m/z (in acquisition order where a time is not known), each one level above its parent; the
// spectra are placed by the precursor lists the analysis lists. Every spectrum whose list the
// analysis gives takes its place, whether it is written or not (no data of the exported kind, no
// data at all, data lost): it ends the history before it, begins its own and is its MS/MS
// spectra's parent. A spectrum whose own parameters do not give its precursors is passed over and
// not written: the reader withholds them, as its list may be damaged too (in acquisition order
// also one not written whose own parameters give none, such as a folder the reader skipped).
// Where the analysis still gives its MS level whole (a list read with its length but refused for
// its values, a skipped folder whose parameter files are whole), the spectrum cuts its history
// into runs by its precursor count as in the whole analysis (an MS1 spectrum or a falling count
// ends the history before it, a rising count begins a run) and keeps its position in acquisition
// order, but is placed after no parent and is no parent, its precursors not known; in acquisition
// order it is an entry of its level whose data are lost. Where its level is not known it takes no
// list level: it ends no history or scan and begins none, is no parent, is not sorted and keeps
// its position in acquisition order; as it may have been an MS1 spectrum, as one whose level 1 is
// given is, a written parent after it gives its child its lines. A first history (only spectra
// passed over before it) that spans the whole analysis, no spectrum passed over whose level is not
// known standing in it, is written in acquisition order on one level. Without such lists the
// spectra keep acquisition order and their list level is their MS level.
//
// Each entry names its parent entry: the nearest earlier entry of a lower list level. In a
// reordered history that is the entry the spectrum was placed after; in acquisition order it may
// be that of a spectrum passed over whose level is given, for which no scan is written. A spectrum
// has none, and its scan stands at the top level, where its parent takes part in the history only
// (no entry of its own) or is not written; where no spectrum of the run before it in its history
// qualifies as its parent (it goes first in its history, or keeps acquisition order where a
// spectrum passed over before it may have been the parent); where a spectrum passed over whose
// level is given stands in the run before it ahead of the parent found, or anywhere in that run
// where none is found (the parent is the first that qualifies, and that one's precursors are not
// known); where one passed over whose level is not known between it and its parent may have been
// its parent (the parent is two levels above it, or a spectrum of its level, or another one passed
// over, came between the parent and the one passed over, which may have begun a cycle of its own;
// one passed over right behind the parent and its own spectra is taken to begin none); or where
// the two stored copies of a precursor list disagree and do not both lead it to that parent (a
// spectrum whose copies give two MS levels nests in no place, nor any spectrum in it). A scan at
// the top level closes every scan open before it: one whose parent is not written because the
// analysis holds no data of the exported kind for it goes first in its history, as one without a
// parent does, where a written scan after it nests in a scan of its history before it; elsewhere,
// and where damage cost the parent its data or leaves it in doubt, it keeps its place, so that a
// spectrum that cannot be read moves no other. Its precursor's intensity is still its parent's
// where that one has lines, but "-1.0" where the parent is a spectrum passed over, whose data are
// lost, or is in doubt.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/engine/export_job.h"
#include "omra/src/omradef/read_interfaces.h"

namespace QORV {
namespace LMV {

/// The parent of an entry that has none.
inline constexpr std::size_t kNoParentEntry = static_cast<std::size_t>(-1);

struct MzXmlScanEntry {
    /// 1 for an MS1 spectrum; each reordered MS/MS spectrum one above its parent.
    uint32_t listLevel = 1;
    std::shared_ptr<const OMRA::READ::IMSSpectrum> spectrum;
    /// The spectrum's position in the job's records.
    int32_t spectrumIndex = 0;
    /// The position in the scan list of the entry of the spectrum's own parent, the scan its scan
    /// nests in while that one is open; kNoParentEntry where it has none, where its parent has no
    /// entry, or where a spectrum passed over may be it. In acquisition order the parent may be an
    /// entry of a spectrum passed over whose MS level the analysis gives: no scan is written for
    /// it.
    std::size_t parent = kNoParentEntry;
    /// The entry whose line data give the precursor's intensity: `parent` once the list has reached
    /// an MS1 spectrum, kNoParentEntry before (the intensity is then written as "-1.0").
    std::size_t intensityParent = kNoParentEntry;
    /// The spectrum is passed over (its MS level is not known, or by the analysis's lists its
    /// precursors are not): it takes no list level, is no parent and is not written, but keeps its
    /// scan number.
    bool passedOver = false;
};

using MzXmlScanList = std::vector<MzXmlScanEntry>;

/// The scan list of the job; `written` tells per record whether its scan is written
/// (FindWrittenSpectra). `spectrumCount` receives the count the progress messages count up
/// to: the number of the job's spectra, also those that the reordering leaves out. A precursor count that
/// falls inside a history logs (to the context's log) "ERROR: MS(n) history corrupt. Conversion continued..."
/// as a message and starts a new history there. Exceptions of the data access while reordering pass
/// unchanged; in acquisition order a spectrum whose precursor list cannot be read is listed on level 1.
MzXmlScanList BuildMzXmlScanList(const ConversionContext& context, const ExportJobData& job,
                                 const std::vector<bool>& written, int32_t& spectrumCount);

}  // namespace LMV
}  // namespace QORV
