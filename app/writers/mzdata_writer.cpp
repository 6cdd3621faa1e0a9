/*
 * Streams one export job as an mzData document: the header first, then the spectra one by one in
 * list order. Each spectrum is checked and encoded, then written with its settings, precursors and
 * two peak arrays, and afterwards recorded so that later precursors can name it and take their
 * intensity from it. A position in the spectrum list indexes the job's records, the numbers and
 * the written flags alike, and the number in the document is that position plus one. Without
 * enhanced MS/MS, parents are found by base-peak text; with it, by the relations in the records.
 * Writing the spectra out of order would break both lookups.
 */
#include "app/writers/mzdata_writer.h"

#include <cmath>
#include <cstddef>
#include <iterator>
#include <limits>
#include <utility>

#include "app/engine/conversion_log.h"
#include "app/engine/output_utilities.h"
#include "app/engine/peak_encoding.h"
#include "app/engine/written_spectra.h"
#include "app/engine/xml_stream_writer.h"
#include "foundation/gvl/src/generic/date_time.h"
#include "foundation/sysutils/src/lib/number_text.h"
#include "platform/paths/path_separators.h"

namespace QORV {
namespace LMV {

namespace {

// The locations the published mzData 1.05 standard gives for its schema and the PSI ontology.
const char kSchemaLocation[] = "http://psidev.sourceforge.net/ms/xml/mzdata/mzdata.xsd";
const char kOntologyAddress[] = "http://psidev.sourceforge.net/ontology/";
const char kSchemaInstanceNamespace[] = "http://www.w3.org/2001/XMLSchema-instance";
const char kSoftwareName[] = "Lumivane";
const char kSoftwareVersion[] = "4.0.0.8";

// For elements without attributes: the start tag is ended here. An element with attributes needs
// its Attribute calls between StartElement and EndStartTag.
void WriteOpen(CXmlStreamWriter& xml, const char* name) {
    xml.StartElement(name);
    xml.EndStartTag();
}

// Closes an element whose start tag was ended before. Elements that carry attributes only, such as
// cvParam, call EndElement without a name instead.
void WriteClose(CXmlStreamWriter& xml, const char* name) { xml.EndElement(name); }

void WriteWhole(CXmlStreamWriter& xml, const char* name, const std::string& content) {
    xml.Element(name, content);
}

// Accession and name are passed as a pair and nothing here checks that they belong together. An
// empty value is still written, so a caller that wants the parameter absent has to skip the call.
void WritePsiParam(CXmlStreamWriter& markup, const char* accession, const char* name,
                   const std::string& value) {
    markup.StartElement("cvParam");
    markup.Attribute("cvLabel", "PSI");
    markup.Attribute("accession", accession);
    markup.Attribute("name", name);
    markup.Attribute("value", value);
    markup.EndElement();
}

// For values given without an ontology accession; the name alone identifies them to a reader.
void WriteNamedParam(CXmlStreamWriter& markup, const char* name, const std::string& value) {
    markup.StartElement("userParam");
    markup.Attribute("name", name);
    markup.Attribute("value", value);
    markup.EndElement();
}

// The completion time is the moment the header is written, before any spectrum, so two exports of
// one analysis differ here.
void WriteSoftware(CXmlStreamWriter& markup) {
    markup.StartElement("software");
    markup.Attribute("completionTime", GVL::GENERIC::CDateTimeTZI::GetCurrentLocalTime().ToISOString(true));
    markup.EndStartTag();
    WriteWhole(markup, "name", kSoftwareName);
    WriteWhole(markup, "version", kSoftwareVersion);
    WriteClose(markup, "software");
}

/// The folder part of the analysis path, its last separator kept; empty without separator.
std::string FolderWithSeparator(const std::string& path) {
    // The +1 keeps the separator: in "/data/run1.d" it stands at 5, and the first 6 characters
    // give "/data/".
    const std::size_t separator = lumivane::platform::FindLastPathSeparator(path);
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

// Bounds-checked access: null instead of undefined behaviour past the end. A negative list
// position cast to size_t becomes huge and so gives null too. The pointer is valid only while the
// vector is not changed.
template <typename T>
const T* At(const std::vector<T>& list, std::size_t position) {
    return position < list.size() ? &list[position] : nullptr;
}

}  // namespace

// Records without a spectrum get an entry as well. Leaving them out would shift the positions, and
// the same index could no longer be used for this list and for the job's records.
std::vector<MzDataSpectrumEntry> BuildMzDataSpectrumList(const ExportJobData& job) {
    const bool hasQuickInfo = job.analysis && job.analysis->GetQuickInfo();
    std::vector<MzDataSpectrumEntry> list;
    list.reserve(job.records.size());
    for (const SpectrumRecord& record : job.records) {
        MzDataSpectrumEntry entry;
        entry.spectrum = record.spectrum;
        if (hasQuickInfo && record.hasPrecursors)
            entry.level = static_cast<int32_t>(record.precursors.size()) + 1;
        list.push_back(std::move(entry));
    }
    return list;
}

// The empty result makes WriteMzDataSpectrum leave out the Polarity parameter rather than write a
// wrong sign.
std::string GetPolaritySign(int32_t polarity) {
    if (polarity == 0) return "+";
    if (polarity == 1) return "-";
    return std::string();
}

// Context and job are held by reference and must outlive the writer. The markup stream takes the
// context's output at construction, so that output has to be ready by then.
CMzDataWriter::CMzDataWriter(ConversionContext& context, const ExportJobData& job, bool keepZeroIntensities)
    : m_context(context),
      m_job(job),
      m_keepZeroIntensities(keepZeroIntensities),
      m_markup(context.Output()) {}

// Clears what an earlier run left in the lookups, since a stale base peak would name a spectrum of
// another document. The header leaves the mzData element open; it is closed here after the last
// spectrum.
void CMzDataWriter::WriteDocument() {
    m_spectra.clear();
    m_basePeaks.clear();
    m_enhancedParents.clear();
    m_lastReferrers.clear();
    // Stays empty without enhanced MS/MS, which is why the code that reads it by position checks
    // its size or relies on an entry stored under such a check.
    if (m_job.useEnhancedMSMS) m_lastReferrers = FindLastEnhancedReferrers(m_job);
    WriteHeader();

    m_spectra = BuildMzDataSpectrumList(m_job);
    const int32_t count = CountSpectra(m_job);
    m_context.Log("Converting " + qorv::sys::formatInteger(count) + " spectra to mzData...", kLogMessage);

    // A spectrum's number is its own, its place in the list, so that a precursor can name a
    // spectrum that comes later in the list; numbers of spectra without data, and of places the
    // reader left out, stay used.
    m_numbers.assign(m_spectra.size(), 0);
    // Records what has been output so far, unlike the local `written` below, which says beforehand
    // what will be.
    m_written.assign(m_spectra.size(), false);
    // With a spectrum, an empty entry and a spectrum, the numbers are 1, 0 and 3. The 0 doubles as
    // "no spectrum" in spectrumRef.
    for (std::size_t p = 0; p < m_spectra.size(); ++p) {
        if (m_spectra[p].spectrum) m_numbers[p] = qorv::sys::clampToInt32(p + 1);
    }

    m_markup.StartElement("spectrumList");
    // Worked out before the loop because the count attribute goes into a start tag that is
    // streamed ahead of the spectra. The loop skips by the same flags, so the count agrees with
    // the elements that follow.
    const std::vector<bool> written = FindWrittenSpectra(m_job);
    m_markup.Attribute("count", qorv::sys::formatInteger(CountWritten(written)));
    m_markup.EndStartTag();
    // The spectrum was counted as written, so a missing parameter or empty data is an analysis
    // that contradicts its data flags; the progress line comes just before the arrays are read.
    std::size_t p = 0;
    SpectrumReadHooks hooks;
    // The hooks capture `p` by reference, so one set serves the whole loop and sees the current
    // position. That is why `p` is declared outside the loop.
    hooks.afterParameter = [this, &p](ScanInfo& info) {
        if (!info.parameter) RaiseMissingSpectrumData(m_context, m_job, p);
        info.spectrumNumber = m_numbers[p];
        info.listPosition = static_cast<int32_t>(p);
        return true;
    };
    hooks.afterData = [this, &p](ScanInfo& info) {
        if (!info.data) RaiseMissingSpectrumData(m_context, m_job, p);
    };
    hooks.beforeArrays = [this](ScanInfo& info) {
        LogSpectrumProgress(m_context.GetLog(), info.spectrumNumber, CountSpectra(m_job));
    };
    for (; p < m_spectra.size(); ++p) {
        // Done before the skip below, so that places without a written spectrum free memory too.
        ReleaseParentLines(p);
        const std::shared_ptr<const OMRA::READ::IMSSpectrum>& spectrum = m_spectra[p].spectrum;
        if (!spectrum || p >= written.size() || !written[p]) continue;
        // Without enhanced MS/MS any spectrum written can be named by its base peak.
        hooks.keepParentLines =
            !m_job.useEnhancedMSMS || (p < m_lastReferrers.size() && m_lastReferrers[p] > p);
        // One record for every spectrum, so that its arrays keep their capacity; each field is
        // set again here or by the spectrum reader.
        FillScanInfo(m_job, p, m_info, hooks);
        WriteMzDataSpectrum(m_markup, m_info);
    }
    WriteClose(m_markup, "spectrumList");
    // Closes the element that WriteHeader opened. An exception from a spectrum leaves this method
    // before the closing tags are written.
    WriteClose(m_markup, "mzData");
    m_markup.Flush();
}

// Writes everything ahead of the spectrumList from the job alone. The elements stand in the
// sequence the schema prescribes, so a new one cannot be put just anywhere.
void CMzDataWriter::WriteHeader() {
    CXmlStreamWriter& m = m_markup;
    m.StartElement("mzData");
    m.Attribute("xsi:noNamespaceSchemaLocation", kSchemaLocation);
    m.Attribute("version", "1.05");
    m.Attribute("xmlns:xsi", kSchemaInstanceNamespace);
    m.Attribute("accessionNumber", "1");
    m.EndStartTag();
    m.StartElement("cvLookup");
    // The label that WritePsiParam repeats in each cvParam; it ties the parameters to this lookup
    // entry, so both must change together.
    m.Attribute("cvLabel", "PSI");
    m.Attribute("fullName", "The PSI Ontology");
    m.Attribute("version", "1.4.0");
    m.Attribute("address", kOntologyAddress);
    m.EndElement();

    WriteOpen(m, "description");
    WriteOpen(m, "admin");
    WriteWhole(m, "sampleName", m_job.sampleName);
    if (!m_job.sampleComment.empty()) {
        WriteOpen(m, "sampleDescription");
        WriteNamedParam(m, "sampleDescription", m_job.sampleComment);
        WriteClose(m, "sampleDescription");
    }
    WriteOpen(m, "sourceFile");
    WriteWhole(m, "nameOfFile", m_job.analysisName);
    WriteWhole(m, "pathToFile", "file://" + PathToFileUri(FolderWithSeparator(m_job.fullPath)));
    WriteWhole(m, "fileType", JoinWithSpace(m_job.acquisitionSoftware, m_job.acquisitionSoftwareVersion));
    WriteClose(m, "sourceFile");
    WriteOpen(m, "contact");
    WriteWhole(m, "name", JoinWithSpace(m_job.operatorFirstName, m_job.operatorLastName));
    WriteWhole(m, "institution", m_job.affiliation);
    WriteClose(m, "contact");
    WriteClose(m, "admin");

    WriteOpen(m, "instrument");
    WriteWhole(m, "instrumentName", m_job.instrumentModel);
    WriteOpen(m, "source");
    WritePsiParam(m, "PSI:1000008", "IonizationType", m_job.ionSourceType);
    WriteClose(m, "source");
    // The count is a constant that matches the one analyzer below; a second analyzer would need it
    // raised.
    m.StartElement("analyzerList");
    m.Attribute("count", "1");
    m.EndStartTag();
    WriteOpen(m, "analyzer");
    WritePsiParam(m, "PSI:1000010", "AnalyzerType", m_job.analyzerType);
    WriteClose(m, "analyzer");
    WriteClose(m, "analyzerList");
    WriteOpen(m, "detector");
    WritePsiParam(m, "PSI:1000026", "DetectorType", m_job.detectorAccession);
    WriteClose(m, "detector");
    WriteClose(m, "instrument");

    // One software block: the schema allows no second one, and the recalibration is recorded
    // by the processing method's recalibrationTime.
    WriteOpen(m, "dataProcessing");
    WriteSoftware(m);
    WriteOpen(m, "processingMethod");
    // Chosen by the same flag as the spectrumType of each spectrum, so the header and the spectra
    // agree on profile or line data.
    WritePsiParam(m, "PSI:1000035", "PeakProcessing",
                  m_job.exportProfile ? "ContinuumMassSpectrum" : "CentroidMassSpectrum");
    if (m_job.useRecalibratedSpectra) WriteNamedParam(m, "recalibrationTime", m_job.recalibrationTime);
    WriteClose(m, "processingMethod");
    WriteClose(m, "dataProcessing");
    WriteClose(m, "description");
}

// The length check, the value check and the encoding come before the first element, so an
// exception from them does not leave a spectrum half written. `info` is not const because the peak
// count is set here and KeepParentLines moves its line data out.
void CMzDataWriter::WriteMzDataSpectrum(CXmlStreamWriter& m, ScanInfo& info) {
    const bool profile = m_job.exportProfile;
    const uint32_t acquisitionCount = info.acquisitionCount;
    CheckArrayLengths(m_context, info);
    m_notes.Start(info.spectrumNumber);
    // The last argument is true when the arrays are written as 32-bit numbers. The result decides
    // below whether the base peak and the total are written.
    const PeakValueCheck peaks = CheckPeakValues(info, m_notes, true, !m_context.Precision64());
    // The length attribute of both arrays is this return value, not the size of the mass array, as
    // zero intensities may be dropped on the way.
    info.peakCount = EncodePeakTexts(m_context, info.masses, info.intensities, m_keepZeroIntensities,
                                     m_pairsText, m_massText, m_intensityText);

    m.StartElement("spectrum");
    m.Attribute("id", qorv::sys::formatInteger(info.spectrumNumber));
    m.EndStartTag();
    WriteOpen(m, "spectrumDesc");
    WriteOpen(m, "spectrumSettings");
    // The count is an xs:int, the element optional.
    if (acquisitionCount <= static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
        m.StartElement("acqSpecification");
        m.Attribute("spectrumType", profile ? "continuous" : "discrete");
        m.Attribute("methodOfCombination", "sum");
        m.Attribute("count", qorv::sys::formatInteger(acquisitionCount));
        m.EndStartTag();
        m.StartElement("acquisition");
        m.Attribute("acqNumber", "1");
        m.EndElement();
        WriteClose(m, "acqSpecification");
    } else {
        // 2147483647 is the highest count written; from 2147483648 on, the whole acqSpecification
        // is left out and the notes say why.
        m_notes.Fact("its acquisition count " + qorv::sys::formatInteger(acquisitionCount) +
                     " is beyond a 32-bit integer");
        m_notes.LeftOut("the acquisition count");
    }

    m.StartElement("spectrumInstrument");
    m.Attribute("msLevel", qorv::sys::formatInteger(info.msLevel));
    // Takes the two ends without searching, so it gives the range only for masses in ascending
    // order. The check keeps front() and back() away from an empty array.
    if (!info.masses.empty()) {
        m.Attribute("mzRangeStart", FormatFixed(info.masses.front()));
        m.Attribute("mzRangeStop", FormatFixed(info.masses.back()));
    }
    m.EndStartTag();
    const std::string polarity = GetPolaritySign(info.polarity);
    if (!polarity.empty()) WritePsiParam(m, "PSI:1000037", "Polarity", polarity);
    WritePsiParam(m, "PSI:1000036", "ScanMode", info.scanModeName);
    // The time is held in seconds: 90 becomes 1.5 minutes.
    if (RetentionTimeWritten(info, m_notes, false))
        WritePsiParam(m, "PSI:1000038", "TimeInMinutes", qorv::sys::formatReal(info.retentionTime / 60.0, 6));
    // The base peak names its spectrum to the precursors after it: one that is not known names none.
    std::string basePeakMass;
    std::string basePeakIntensity;
    if (peaks.basePeakWritten) {
        // The mass text is kept after it is written: KeepParentLines uses it as the key under
        // which later precursors find this spectrum.
        FindBasePeak(basePeakMass, basePeakIntensity, info.masses, info.intensities);
        WriteNamedParam(m, "basePeakMz", basePeakMass);
        WriteNamedParam(m, "basePeakIntensity", basePeakIntensity);
    }
    if (peaks.totalWritten) WriteNamedParam(m, "totIonCurrent", FormatFixed(peaks.total));
    WriteClose(m, "spectrumInstrument");
    WriteClose(m, "spectrumSettings");

    // The precursors are looked up among the spectra written before this one, so that an MS2
    // whose base peak is its precursor does not name itself.
    WritePrecursors(m, info);
    // Until this mark is set, FindWrittenPosition refuses the spectrum, so a precursor that leads
    // back to it gets no intensity from it.
    const std::size_t position = static_cast<std::size_t>(info.listPosition);
    if (position < m_written.size()) m_written[position] = true;
    KeepParentLines(info, basePeakMass);
    WriteClose(m, "spectrumDesc");

    const char* precision = m_context.Precision64() ? "64" : "32";
    const std::pair<const char*, const std::string*> arrays[] = {{"mzArrayBinary", &m_massText},
                                                                 {"intenArrayBinary", &m_intensityText}};
    for (const auto& array : arrays) {
        WriteOpen(m, array.first);
        m.StartElement("data");
        m.Attribute("precision", precision);
        // States the byte order in which the texts were encoded; nothing is converted here.
        m.Attribute("endian", "big");
        m.Attribute("length", qorv::sys::formatInteger(info.peakCount));
        m.EndStartTagInline();
        // Base64 uses no character that XML needs escaped, so the text can go out as it is.
        m.RawText(*array.second);
        WriteClose(m, "data");
        WriteClose(m, array.first);
    }
    WriteClose(m, "spectrum");
    // Comes last because the settings and the precursors add notes of their own while the spectrum
    // is written.
    m_notes.Tell(m_context, m_job);
}

// Returns before the list is opened when there is no precursor, so no empty precursorList appears.
void CMzDataWriter::WritePrecursors(CXmlStreamWriter& m, const ScanInfo& info) {
    const std::size_t count = info.precursorMasses.size();
    if (count == 0) return;
    m.StartElement("precursorList");
    m.Attribute("count", qorv::sys::formatInteger(count));
    m.EndStartTag();
    if (m_job.useEnhancedMSMS) {
        WriteEnhancedPrecursors(m, info);
    } else {
        // Outermost first; each names the latest spectrum whose base peak has its m/z.
        for (std::size_t k = 0; k < count; ++k) {
            const double mass = info.precursorMasses[k];
            // Masses are matched by their formatted text, so two that differ only beyond its
            // digits count as equal. The map is filled after a spectrum's own precursors are
            // written, so a hit is an earlier spectrum.
            const auto found = m_basePeaks.find(FormatFixed(mass));
            const int32_t spectrumRef = found == m_basePeaks.end() ? 0 : found->second.spectrumNumber;
            // The level follows the position: for precursors 500 and 300, the outer 500 gets
            // msLevel 1 and 300 gets 2. Null lines make WritePrecursor read them from the
            // spectrum.
            WritePrecursor(
                m, static_cast<int32_t>(k + 1), spectrumRef, mass, info.collisionEnergy,
                found == m_basePeaks.end() || !found->second.lines ? nullptr : &*found->second.lines);
        }
    }
    WriteClose(m, "precursorList");
}

void CMzDataWriter::WriteEnhancedPrecursors(CXmlStreamWriter& m, const ScanInfo& info) {
    using Key = std::pair<int32_t, int32_t>;
    const std::size_t count = info.precursorMasses.size();
    const std::size_t self = static_cast<std::size_t>(info.listPosition);
    const SpectrumRecord* own = At(m_job.records, self);

    // The spectra of this spectrum's enhanced MS/MS group that can be named.
    std::vector<std::size_t> candidates;
    // Collected once, so that the loop below does not go through all records for each precursor.
    // The second bound keeps `j` valid for m_numbers, which is as long as m_spectra.
    if (own) {
        for (std::size_t j = 0; j < m_job.records.size() && j < m_spectra.size(); ++j) {
            if (m_job.records[j].enhancedScalar == own->enhancedScalar) candidates.push_back(j);
        }
    }

    // Immediate precursor first, climbing from parent to grandparent.
    Key parent = own ? own->enhancedFirst : Key(-1, -1);
    for (std::size_t k = 0; k < count; ++k) {
        // Read from the back: for masses 500 and 300, the first round takes 300 with level 2, the
        // second 500 with level 1. The level is a fallback that a known parent replaces.
        const double mass = info.precursorMasses[count - 1 - k];
        int32_t msLevel = static_cast<int32_t>(count - k);
        int32_t spectrumRef = 0;
        // A first part of -1 or 0 means no parent; the precursor is then written with spectrumRef
        // 0.
        if (parent.first != -1 && parent.first != 0) {
            for (const std::size_t j : candidates) {
                const SpectrumRecord& candidate = m_job.records[j];
                // The first candidate in list order whose own key equals the one sought is taken,
                // and the search stops there.
                if (candidate.enhancedSecond != parent) continue;
                spectrumRef = m_numbers[j];
                // A parent whose MS level is not known says nothing of the precursor's.
                if (candidate.hasPrecursors && !candidate.msLevelWithheld) {
                    // A parent with one precursor is itself of level 2. Its enhancedFirst becomes
                    // the key of the next round, which looks for the grandparent.
                    msLevel = static_cast<int32_t>(candidate.precursors.size()) + 1;
                    parent = candidate.enhancedFirst;
                }
                break;
            }
        }
        std::size_t position = 0;
        const ParentLines* lines = nullptr;
        // A parent that comes later in the list is still named by its number, but has no lines to
        // look up yet.
        if (spectrumRef > 0 && FindWrittenPosition(spectrumRef, position)) {
            const auto kept = m_enhancedParents.find(position);
            if (kept != m_enhancedParents.end()) lines = &kept->second;
        }
        WritePrecursor(m, msLevel, spectrumRef, mass, info.collisionEnergy, lines);
    }
}

// Has to run after the spectrum's precursors are written, as it moves the line data out of `info`
// and may replace the base-peak entry they were looked up in.
void CMzDataWriter::KeepParentLines(ScanInfo& info, const std::string& basePeakMass) {
    const std::size_t position = static_cast<std::size_t>(info.listPosition);
    if (m_job.useEnhancedMSMS) {
        if (info.parentLines && position < m_lastReferrers.size() && m_lastReferrers[position] > position)
            m_enhancedParents[position] = std::move(*info.parentLines);
        if (!basePeakMass.empty()) m_basePeaks[basePeakMass].spectrumNumber = info.spectrumNumber;
        return;
    }
    if (basePeakMass.empty()) return;
    // Creates the entry or reuses the one of an earlier spectrum with the same text, so the latest
    // spectrum is the one found.
    BasePeakParent& parent = m_basePeaks[basePeakMass];
    parent.spectrumNumber = info.spectrumNumber;
    // Assigned even when empty: otherwise the lines of the earlier spectrum would stay under the
    // new number and give a wrong intensity.
    parent.lines = std::move(info.parentLines);
    // Narrowing needs the base peak as a number, not as text. If none is found, the lines are kept
    // whole.
    double around = 0.0;
    if (parent.lines && FindBasePeakMass(info.masses, info.intensities, around))
        NarrowParentLines(*parent.lines, around);
}

void CMzDataWriter::ReleaseParentLines(std::size_t position) {
    for (auto kept = m_enhancedParents.begin(); kept != m_enhancedParents.end();) {
        // With last referrer 5, the lines survive the call for position 5 and go at the next one.
        // erase returns the following entry, so the walk stays valid. The index is in range
        // because KeepParentLines checked it before storing.
        kept = m_lastReferrers[kept->first] < position ? m_enhancedParents.erase(kept) : std::next(kept);
    }
}

// Writes the precursor even when parts are missing: an m/z, intensity or collision energy that
// cannot be given is left out, while ionSelection and activation remain.
void CMzDataWriter::WritePrecursor(CXmlStreamWriter& m, int32_t msLevel, int32_t spectrumRef, double mass,
                                   double collisionEnergy, const ParentLines* lines) {
    m.StartElement("precursor");
    m.Attribute("msLevel", qorv::sys::formatInteger(msLevel));
    m.Attribute("spectrumRef", qorv::sys::formatInteger(spectrumRef));
    m.EndStartTag();
    WriteOpen(m, "ionSelection");
    // Without its m/z a precursor has no intensity to look up either.
    const bool massWritten = PrecursorMassWritten(mass, m_notes, "the precursor m/z");
    if (massWritten) WritePsiParam(m, "PSI:1000040", "m/z", qorv::sys::formatFixed(mass, 6));
    std::size_t position = 0;
    // An intensity needs a written m/z, a named spectrum and one already output, which rules out
    // this spectrum and later ones.
    if (massWritten && spectrumRef > 0 && FindWrittenPosition(spectrumRef, position)) {
        // Declared outside the inner block because `lines` may point to it until the intensity has
        // been formatted.
        ParentLines read;
        if (!lines) {
            ReadParentLines(*m_spectra[position].spectrum, read);
            lines = &read;
        }
        std::string intensity;
        FormatNearestParentValue(intensity, mass, *lines);
        if (PrecursorIntensityFinite(intensity, mass, m_notes)) {
            WriteNamedParam(m, "precursorIntensity", intensity);
        } else {
            m_notes.LeftOut("the precursor intensity");
        }
    }
    WriteClose(m, "ionSelection");
    WriteOpen(m, "activation");
    if (CollisionEnergyWritten(collisionEnergy, m_notes)) {
        // Cut toward zero, not rounded: 35.7 is written as 35.
        WritePsiParam(m, "PSI:1000045", "Collision Energy",
                      qorv::sys::formatFixed(std::trunc(collisionEnergy), 0));
    }
    WriteClose(m, "activation");
    WriteClose(m, "precursor");
}

// Turns the one-based number back into a position: 1 gives 0. Zero, negative and too large numbers
// are refused before `position` is touched; for a spectrum not yet written it is set although the
// result is false, so callers must go by the result.
bool CMzDataWriter::FindWrittenPosition(int32_t spectrumNumber, std::size_t& position) const {
    if (spectrumNumber <= 0 || static_cast<std::size_t>(spectrumNumber) > m_written.size()) return false;
    position = static_cast<std::size_t>(spectrumNumber) - 1;
    return m_written[position];
}

// A writer per call, so no base peaks or parent lines pass from one document to the next.
void WriteMzData(ConversionContext& context, const CExportJob& job) {
    CMzDataWriter writer(context, job, job.keepZeroIntensities);
    writer.WriteDocument();
}

}  // namespace LMV
}  // namespace QORV
