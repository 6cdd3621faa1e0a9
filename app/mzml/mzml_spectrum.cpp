/*
 * Writes one mzML spectrum element and links its precursors to spectra written earlier in the same
 * document. The element goes out from top to bottom: summary terms, scan, precursors, then the two
 * arrays, whose text arrives already encoded. MzMlWriterState ties successive calls together: once
 * an element is closed, its number, base peak and line data are stored there, and the precursors
 * of later spectra look them up. Spectra therefore have to come in document order, with the state
 * prepared for the job before the first. What an element has to leave out is gathered in
 * CScanValueNotes and told at the end.
 */
#include "app/mzml/mzml_spectrum.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <utility>

#include "app/engine/conversion_log.h"
#include "app/engine/output_utilities.h"
#include "app/engine/scan_info.h"
#include "app/engine/scan_values.h"
#include "app/mzml/cv_params.h"
#include "app/mzml/mzml_binary_arrays.h"
#include "app/mzml/mzml_elements.h"
#include "app/mzml/mzml_source_files.h"
#include "app/mzml/term_maps.h"
#include "foundation/sysutils/src/lib/number_text.h"

namespace QORV {
namespace LMV {

namespace {

using qorv::sys::formatInteger;

constexpr const char* kMz = "MS:1000040";
constexpr const char* kCounts = "MS:1000131";
constexpr int32_t kVoxenFormat = 1;
constexpr int32_t kKvfFormat = 16;
constexpr int32_t kKloFormat = 256;
// Activation code that makes WritePrecursors write a precursor holding just an activation when the
// record lists no precursor masses.
constexpr uint32_t kActivationWithoutPrecursor = 16;

/// Where a precursor was taken from: a list position, and the id of the written spectrum
/// there (empty when that spectrum is not in the document).
struct PrecursorSource {
    // Zero-based index into the writer state's spectra and into the job's records, not a spectrum
    // number.
    std::size_t listPosition = 0;
    std::string spectrumRef;
    /// Its line data as its record kept it; null when the record kept none.
    const ParentLines* lines = nullptr;
};

// A first part of 0 or -1 means that no parent is named. FindEnhancedParents uses (-1, -1) to stop
// its climb, so that value has to stay rejected here.
bool NamesParent(const std::pair<int32_t, int32_t>& key) { return key.first != 0 && key.first != -1; }

// The result is empty when the position lies beyond the table or holds 0, the mark of a spectrum
// not written so far. WritePrecursor then leaves the spectrumRef attribute out, since a reference
// to an id the document lacks would not resolve.
std::string WrittenSpectrumRef(const MzMlWriterState& state, const ExportJobData& job,
                               std::size_t listPosition) {
    if (listPosition >= state.writtenNumbers.size() || state.writtenNumbers[listPosition] == 0) return {};
    return MakeMzMlSpectrumId(job.dataFormatId, state.writtenNumbers[listPosition],
                              state.perSpectrumSourceFiles);
}

void WriteActivation(CXmlStreamWriter& markup, const COboReader& psiMs, const COboReader& units,
                     const ScanInfo& record, CScanValueNotes& notes) {
    // The element is written even when neither the energy nor a dissociation term follows, so a
    // precursor has its activation in either case.
    OpenMzMlElement(markup, "activation");
    if (CollisionEnergyWritten(record.collisionEnergy, notes)) {
        WriteCvParamValueUnit(markup, psiMs, units, "MS:1000045", "UO:0000266",
                              qorv::sys::formatFixed(record.collisionEnergy, 6));
    }
    const std::string dissociation = MapActivationType(record.activationCode);
    if (!dissociation.empty()) WriteCvParam(markup, psiMs, dissociation);
    CloseMzMlElement(markup, "activation");
}

/// The enhanced MS/MS parents of the spectrum at `listPosition`, immediate parent first: one
/// entry per precursor, empty where no parent was found. A parent that is not found ends the
/// climb: its own parent cannot be known.
std::vector<std::optional<std::size_t>> FindEnhancedParents(const ExportJobData& job,
                                                            std::size_t listPosition,
                                                            std::size_t precursorCount) {
    std::vector<std::optional<std::size_t>> parents(precursorCount);
    const std::vector<SpectrumRecord>& records = job.records;
    if (listPosition >= records.size()) return parents;
    // Keys are compared within one enhancedScalar group, so an equal key in another group is not
    // mistaken for a parent.
    const int32_t group = records[listPosition].enhancedScalar;
    std::vector<std::size_t> candidates;
    for (std::size_t j = 0; j < records.size(); ++j) {
        if (records[j].enhancedScalar == group) candidates.push_back(j);
    }
    // The climb goes from a record's enhancedFirst to the record whose enhancedSecond equals it.
    // With enhancedFirst (3, 1), the record holding enhancedSecond (3, 1) becomes parents[0]; if
    // that one has enhancedFirst (2, 1), the holder of enhancedSecond (2, 1) becomes parents[1].
    // The bound on w also ends the climb when keys form a circle.
    std::pair<int32_t, int32_t> key = records[listPosition].enhancedFirst;
    for (std::size_t w = 0; w < precursorCount && NamesParent(key); ++w) {
        std::optional<std::size_t> found;
        // When several records carry the same key, the first in list order is taken.
        for (const std::size_t j : candidates) {
            if (records[j].enhancedSecond == key) {
                found = j;
                break;
            }
        }
        parents[w] = found;
        // A parent that was not found, or has no precursors of its own, yields (-1, -1).
        // NamesParent rejects it, and the remaining entries stay empty.
        key = found && records[*found].hasPrecursors ? records[*found].enhancedFirst
                                                     : std::pair<int32_t, int32_t>(-1, -1);
    }
    return parents;
}

// Distinguishes three cases: no source gives neither a reference nor an intensity; a source with
// an empty spectrumRef gives no reference but still an intensity, taken from the parent's line
// data; a full source can give both.
void WritePrecursor(const MzMlWriterState& state, CXmlStreamWriter& markup, const COboReader& psiMs,
                    const COboReader& units, const ScanInfo& record, double mass,
                    const std::optional<PrecursorSource>& source, CScanValueNotes& notes) {
    if (source && !source->spectrumRef.empty()) {
        OpenMzMlElement(markup, "precursor", {{"spectrumRef", source->spectrumRef}});
    } else {
        OpenMzMlElement(markup, "precursor");
    }
    // A selected ion is described by its m/z: without one the precursor names none.
    if (!PrecursorMassWritten(mass, notes, "the selected ion")) {
        WriteActivation(markup, psiMs, units, record, notes);
        CloseMzMlElement(markup, "precursor");
        return;
    }
    OpenMzMlElement(markup, "selectedIonList", {{"count", "1"}});
    OpenMzMlElement(markup, "selectedIon");
    WriteCvParamValueUnit(markup, psiMs, psiMs, "MS:1000744", kMz, FormatFixed(mass));
    // The position is checked against the list and the entry against null, as a place in the list
    // can hold no spectrum.
    if (source && source->listPosition < state.spectra.size() && state.spectra[source->listPosition]) {
        // A parent whose record kept no line data (one not written, or not yet) is read here.
        ParentLines read;
        // `lines` may end up pointing at `read`, which is declared outside the inner block so that
        // it still exists when the intensity is formatted.
        const ParentLines* lines = source->lines;
        if (!lines) {
            ReadParentLines(*state.spectra[source->listPosition], read);
            lines = &read;
        }
        std::string intensity;
        FormatNearestParentValue(intensity, mass, *lines);
        if (PrecursorIntensityFinite(intensity, mass, notes)) {
            WriteCvParamValueUnit(markup, psiMs, psiMs, "MS:1000042", kCounts, intensity);
        } else {
            // The selected ion keeps its m/z when the intensity is unusable; the omission is noted
            // instead of writing a text that is no finite number.
            notes.LeftOut("the precursor intensity");
        }
    }
    CloseMzMlElement(markup, "selectedIon");
    CloseMzMlElement(markup, "selectedIonList");
    WriteActivation(markup, psiMs, units, record, notes);
    CloseMzMlElement(markup, "precursor");
}

// Writes one precursor per listed mass and picks the parent by one of two routes: by key with
// enhanced MS/MS, otherwise by the printed m/z of an earlier base peak. It has to run before
// KeepParentLines stores the current spectrum.
void WritePrecursors(MzMlWriterState& state, CXmlStreamWriter& markup, const COboReader& psiMs,
                     const COboReader& units, const ScanInfo& record, const ExportJobData& job,
                     CScanValueNotes& notes) {
    const std::size_t count = record.precursorMasses.size();
    if (count == 0) {
        if (record.activationCode == kActivationWithoutPrecursor) {
            // The precursor of such a spectrum is not known: no spectrumRef, no selected ion.
            OpenMzMlElement(markup, "precursorList", {{"count", "1"}});
            OpenMzMlElement(markup, "precursor");
            WriteActivation(markup, psiMs, units, record, notes);
            CloseMzMlElement(markup, "precursor");
            CloseMzMlElement(markup, "precursorList");
        } else if (!record.msLevelWithheld) {
            // A spectrum whose MS level is not known is no MS1 spectrum a precursor names.
            state.latestMs1 = record.listPosition + 1;
        }
        return;
    }

    OpenMzMlElement(markup, "precursorList", {{"count", formatInteger(count)}});
    const std::size_t listPosition = static_cast<std::size_t>(record.listPosition);
    std::vector<std::optional<std::size_t>> parents;
    if (job.useEnhancedMSMS) parents = FindEnhancedParents(job, listPosition, count);
    for (std::size_t w = 0; w < count; ++w) {
        std::optional<PrecursorSource> source;
        double mass = 0.0;
        if (job.useEnhancedMSMS) {
            // The parents run from the immediate one upwards while the masses are read from the
            // back, so both have to be paired in this order. With masses {500, 300}, w = 0 pairs
            // 300 with parents[0] and w = 1 pairs 500 with parents[1].
            mass = record.precursorMasses[count - 1 - w];
            if (parents[w]) {
                // Line data may not have been kept for this parent; the null pointer then makes
                // WritePrecursor read it from the spectrum itself.
                const auto kept = state.enhancedParents.find(*parents[w]);
                source = PrecursorSource{*parents[w], WrittenSpectrumRef(state, job, *parents[w]),
                                         kept == state.enhancedParents.end() ? nullptr : &kept->second};
            }
        } else {
            mass = record.precursorMasses[w];
            // The map holds the spectra written before this one: its own base peak is stored
            // after its precursors, so a spectrum never refers to itself.
            const auto hit = state.basePeaks.find(FormatFixed(mass));
            // The match is on the formatted text, not on a tolerance: masses that print alike
            // match, and a difference in the last printed digit leaves the precursor without a
            // source.
            if (hit != state.basePeaks.end()) {
                source = PrecursorSource{static_cast<std::size_t>(hit->second.listPosition),
                                         MakeMzMlSpectrumId(job.dataFormatId, hit->second.spectrumNumber,
                                                            state.perSpectrumSourceFiles),
                                         hit->second.lines ? &*hit->second.lines : nullptr};
            }
        }
        WritePrecursor(state, markup, psiMs, units, record, mass, source, notes);
    }
    CloseMzMlElement(markup, "precursorList");
}

/// Keeps the line data of the spectrum just written where its precursors' lookups find it: with
/// its base peak, narrowed to what a precursor naming it by that text can reach, or, with enhanced
/// MS/MS, whole by list position while a spectrum still to come can name it; lets go of what no
/// spectrum still to come can name.
void KeepParentLines(MzMlWriterState& state, ScanInfo& record, const ExportJobData& job,
                     const std::string& basePeakMass) {
    const std::size_t listPosition = static_cast<std::size_t>(record.listPosition);
    // A later spectrum with the same base peak text replaces the earlier entry, so a precursor
    // refers to the latest such spectrum written before it.
    MzMlBasePeakEntry& entry = state.basePeaks[basePeakMass];
    entry = MzMlBasePeakEntry{record.spectrumNumber, record.listPosition};
    if (!job.useEnhancedMSMS) {
        double around = 0.0;
        // Returning here leaves the entry without lines, since it was just replaced. A precursor
        // that hits it still gets its reference and has the lines read anew.
        if (!record.parentLines || basePeakMass.empty() ||
            !FindBasePeakMass(record.masses, record.intensities, around))
            return;
        entry.lines = std::move(record.parentLines);
        NarrowParentLines(*entry.lines, around);
        return;
    }
    const std::vector<std::size_t>& last = state.lastReferrers;
    // Line data is kept just for a spectrum that a later one names. The size test here also covers
    // the unchecked index into `last` in the loop below.
    if (record.parentLines && listPosition < last.size() && last[listPosition] > listPosition)
        state.enhancedParents[listPosition] = std::move(*record.parentLines);
    // Drops parents whose last referrer has been reached. With last[3] = 7, the lines of position
    // 3 stay until position 7 is written, or until a later one is if 7 is skipped. The erase call
    // returns the next valid iterator, so the loop must not advance again.
    for (auto kept = state.enhancedParents.begin(); kept != state.enhancedParents.end();) {
        kept = last[kept->first] <= listPosition ? state.enhancedParents.erase(kept) : std::next(kept);
    }
}

void WriteBinaryDataArray(CXmlStreamWriter& markup, const COboReader& psiMs, const std::string& text,
                          const char* arrayAccession, const char* unitAccession, bool wide) {
    // The encoded length counts the base64 characters, not the points or the bytes they decode to.
    OpenMzMlElement(markup, "binaryDataArray", {{"encodedLength", formatInteger(text.size())}});
    WriteCvParam(markup, psiMs, "MS:1000574");
    WriteCvParamValueUnit(markup, psiMs, psiMs, arrayAccession, unitAccession, std::string());
    WriteCvParam(markup, psiMs, wide ? "MS:1000523" : "MS:1000521");
    markup.StartElement("binary");
    markup.EndStartTagInline();
    // Base64 text holds no character that XML would need escaped, so it can go out raw.
    markup.RawText(text);
    CloseMzMlElement(markup, "binary");
    CloseMzMlElement(markup, "binaryDataArray");
}

}  // namespace

// With number 12, format 16 or 256 gives "scan=12"; format 1 gives "file=sourceFile12" with
// per-spectrum source files and "file=sourceFile" without. The text has to equal the ids in the
// source file list, hence the shared MzMlSourceFileId.
std::string MakeMzMlSpectrumId(int32_t dataFormatId, int32_t spectrumNumber, bool perSpectrumSourceFiles) {
    switch (dataFormatId) {
        case kVoxenFormat:
            return "file=" + MzMlSourceFileId(spectrumNumber, perSpectrumSourceFiles);
        case kKvfFormat:
        case kKloFormat:
            return "scan=" + formatInteger(spectrumNumber);
        default:
            return std::string();
    }
}

void WriteMzMlSpectrumElement(ConversionContext& context, CXmlStreamWriter& markup, const COboReader& psiMs,
                              const COboReader& units, ScanInfo& record, const ExportJobData& job,
                              const std::string& mzText, const std::string& intensityText,
                              const PeakValueCheck& peaks, CScanValueNotes& notes) {
    const std::vector<double>& masses = record.masses;
    const std::vector<double>& intensities = record.intensities;
    // The index runs over the elements written, without the gaps that spectra without data
    // leave in the spectrum numbers, so that it stays below the list's declared count.
    MzMlWriterState& state = context.MzMl();
    OpenMzMlElement(
        markup, "spectrum",
        {{"index", formatInteger(state.writtenSpectra)},
         {"id", MakeMzMlSpectrumId(job.dataFormatId, record.spectrumNumber, state.perSpectrumSourceFiles)},
         {"defaultArrayLength", formatInteger(masses.size())}});
    // Polarity 0 is written as a positive scan and 1 as a negative one; for other values no
    // polarity term is written.
    if (record.polarity == 0) {
        WriteCvParam(markup, psiMs, "MS:1000130");
    } else if (record.polarity == 1) {
        WriteCvParam(markup, psiMs, "MS:1000129");
    }
    // A spectrum whose MS level is not known is a mass spectrum, neither MS1 nor MSn.
    WriteCvParam(markup, psiMs,
                 record.msLevelWithheld ? "MS:1000294"
                 : record.msLevel > 1   ? "MS:1000580"
                                        : "MS:1000579");
    WriteCvParam(markup, psiMs, job.exportProfile ? "MS:1000128" : "MS:1000127");
    if (peaks.totalWritten) WriteCvParamValue(markup, psiMs, "MS:1000285", FormatFixed(peaks.total));
    std::string basePeakMass;
    std::string basePeakIntensity;
    // Both texts stay empty when the check ruled the base peak out, which also suppresses the two
    // terms below.
    if (peaks.basePeakWritten) FindBasePeak(basePeakMass, basePeakIntensity, masses, intensities);
    if (!basePeakMass.empty()) WriteCvParamValueUnit(markup, psiMs, psiMs, "MS:1000504", kMz, basePeakMass);
    if (!basePeakIntensity.empty()) {
        WriteCvParamValueUnit(markup, psiMs, psiMs, "MS:1000505", kCounts, basePeakIntensity);
    }
    if (!record.msLevelWithheld)
        WriteCvParamValue(markup, psiMs, "MS:1000511", formatInteger(record.msLevel));
    if (!masses.empty()) {
        // The highest m/z is taken from the last point and the lowest from the first, which relies
        // on the masses being in ascending order.
        WriteCvParamValueUnit(markup, psiMs, psiMs, "MS:1000527", kMz, FormatFixed(masses.back()));
        WriteCvParamValueUnit(markup, psiMs, psiMs, "MS:1000528", kMz, FormatFixed(masses.front()));
    }

    OpenMzMlElement(markup, "scanList", {{"count", "1"}});
    WriteCvParam(markup, psiMs, "MS:1000795");
    OpenMzMlElement(markup, "scan", {{"instrumentConfigurationRef", "instrument"}});
    if (RetentionTimeWritten(record, notes, false)) {
        // The retention time is held in seconds and written in minutes: 90 becomes 1.5.
        WriteCvParamValueUnit(markup, psiMs, units, "MS:1000016", "UO:0000031",
                              qorv::sys::formatReal(record.retentionTime / 60.0, 6));
    }
    CloseMzMlElement(markup, "scan");
    CloseMzMlElement(markup, "scanList");

    WritePrecursors(state, markup, psiMs, units, record, job, notes);

    // The width declared here has to match the one the texts were encoded with; SpectrumLoop takes
    // its own from the same context setting.
    const bool wide = context.Precision64();
    OpenMzMlElement(markup, "binaryDataArrayList", {{"count", "2"}});
    WriteBinaryDataArray(markup, psiMs, mzText, "MS:1000514", kMz, wide);
    WriteBinaryDataArray(markup, psiMs, intensityText, "MS:1000515", kCounts, wide);
    CloseMzMlElement(markup, "binaryDataArrayList");
    CloseMzMlElement(markup, "spectrum");

    // The state changes after the element is complete, so while the precursors were written it
    // described earlier spectra alone.
    ++state.writtenSpectra;
    const std::size_t listPosition = static_cast<std::size_t>(record.listPosition);
    // CollectMzMlSpectra sizes this table for the job; a position beyond it grows the table, with
    // 0 marking the places between as not written.
    if (listPosition >= state.writtenNumbers.size()) state.writtenNumbers.resize(listPosition + 1, 0);
    state.writtenNumbers[listPosition] = record.spectrumNumber;
    KeepParentLines(state, record, job, basePeakMass);
    notes.Tell(context, job);
}

// Serves callers that have no verdict on the arrays yet: it starts the notes and checks the values
// itself, then hands over to the overload above.
void WriteMzMlSpectrumElement(ConversionContext& context, CXmlStreamWriter& markup, const COboReader& psiMs,
                              const COboReader& units, ScanInfo& record, const ExportJobData& job,
                              const std::string& mzText, const std::string& intensityText) {
    CScanValueNotes notes;
    notes.Start(record.spectrumNumber);
    const PeakValueCheck peaks = CheckPeakValues(record, notes, true, !context.Precision64());
    WriteMzMlSpectrumElement(context, markup, psiMs, units, record, job, mzText, intensityText, peaks, notes);
}

}  // namespace LMV
}  // namespace QORV
