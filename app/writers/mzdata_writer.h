#pragma once
// The mzData writer (target format 1): one analysis as an mzData 1.05 document. A description
// block (admin, instrument, data processing), then a spectrumList with one spectrum per
// spectrum that has data of the requested kind, each with its settings, its precursors and two
// base64 arrays (m/z and intensity, big-endian, 32- or 64-bit as the context's precision says).
//
// Precursors name the spectrum they were selected from in spectrumRef: through the enhanced
// MS/MS relations of the quick information when the job uses them, else the earlier spectrum
// whose base peak has the precursor's m/z (both as FormatFixed text).
//
// Every element goes through one scratch document and the flush utilities of
// output_utilities.h into the context's output sink, one line each, CR LF, no indentation.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/engine/export_job.h"
#include "app/engine/output_utilities.h"
#include "app/engine/peak_encoding.h"
#include "app/engine/scan_info.h"
#include "app/engine/scan_values.h"
#include "app/engine/xml_stream_writer.h"

namespace QORV {
namespace LMV {

/// One entry of the mzData spectrum list: the job's spectrum (empty entries kept) and its MS
/// level from the precursor lists (1 without quick information).
struct MzDataSpectrumEntry {
    int32_t level = 1;
    std::shared_ptr<const OMRA::READ::IMSSpectrum> spectrum;
};

/// The job's spectra in order, one entry each.
std::vector<MzDataSpectrumEntry> BuildMzDataSpectrumList(const ExportJobData& job);

/// "+" for polarity 0, "-" for 1, empty for any other code.
std::string GetPolaritySign(int32_t polarity);

/// Writes one document; holds what the spectra refer to across the document (the base peaks
/// written so far, the spectrum number of every list position). Messages go to the context's log.
class CMzDataWriter {
public:
    CMzDataWriter(ConversionContext& context, const ExportJobData& job, bool keepZeroIntensities);
    CMzDataWriter(const CMzDataWriter&) = delete;
    CMzDataWriter& operator=(const CMzDataWriter&) = delete;

    /// Writes the document after the XML declaration through the context's output sink.
    /// Exceptions of data access, recalibration and encoding pass unchanged.
    void WriteDocument();

    /// Writes the spectrum that `info` describes (its number and position, and all the spectrum
    /// reader filled in: settings, calibration, data and arrays). Arrays of different length are a
    /// corrupted spectrum (CheckArrayLengths). The acquisition count is the record's.
    void WriteMzDataSpectrum(CXmlStreamWriter& markup, ScanInfo& info);

private:
    void WriteHeader();
    void WritePrecursors(CXmlStreamWriter& markup, const ScanInfo& info);
    /// spectrumRef and msLevel of each precursor, immediate precursor first, from the enhanced
    /// MS/MS relations.
    void WriteEnhancedPrecursors(CXmlStreamWriter& markup, const ScanInfo& info);
    /// `lines`: the line data of the spectrum `spectrumRef` names, as its record kept it; null
    /// when the record kept none (the lookup reads it then).
    void WritePrecursor(CXmlStreamWriter& markup, int32_t msLevel, int32_t spectrumRef, double mass,
                        double collisionEnergy, const ParentLines* lines);
    /// Records the spectrum just written under its base peak, and keeps the line data its record
    /// kept where the lookups of later precursors find it: with the base peak, narrowed to what
    /// a precursor naming it by that text can reach, or, with enhanced MS/MS, by list position.
    void KeepParentLines(ScanInfo& info, const std::string& basePeakMass);
    /// Lets go of the enhanced parents' line data that no spectrum from `position` on can name.
    void ReleaseParentLines(std::size_t position);
    /// The list position of the spectrum numbered `spectrumNumber`, when it has been written.
    [[nodiscard]] bool FindWrittenPosition(int32_t spectrumNumber, std::size_t& position) const;

    ConversionContext& m_context;
    const ExportJobData& m_job;
    bool m_keepZeroIntensities;
    CXmlStreamWriter m_markup;
    std::vector<MzDataSpectrumEntry> m_spectra;
    /// Per list position: the spectrum number (0 for an empty entry) and whether it was written.
    std::vector<int32_t> m_numbers;
    std::vector<bool> m_written;
    /// The spectrum written last with a base-peak m/z text: its number and, for the precursors
    /// that name it by that text, the points of its line data their lookup can reach.
    struct BasePeakParent {
        int32_t spectrumNumber = 0;
        /// None when the spectrum's record kept no line data (the lookup reads it then).
        std::optional<ParentLines> lines;
    };
    /// Base-peak m/z text to the spectrum written last with it.
    std::map<std::string, BasePeakParent> m_basePeaks;
    /// With enhanced MS/MS: per list position, the last position whose precursors can name it
    /// (FindLastEnhancedReferrers), and the line data of the written spectra a spectrum still to
    /// come can name, by list position.
    std::vector<std::size_t> m_lastReferrers;
    std::map<std::size_t, ParentLines> m_enhancedParents;
    /// Reused from spectrum to spectrum, so large spectra do not allocate afresh each time.
    ScanInfo m_info;
    std::string m_pairsText;
    std::string m_massText;
    std::string m_intensityText;
    /// The values of the spectrum being written that it leaves out.
    CScanValueNotes m_notes;
};

/// Writes its mzData document (the main export has
/// written the XML declaration); zero intensities as the job's keepZeroIntensities says.
void WriteMzData(ConversionContext& context, const CExportJob& job);

}  // namespace LMV
}  // namespace QORV
