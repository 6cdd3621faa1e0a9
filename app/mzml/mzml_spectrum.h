#pragma once
// One spectrum element of an mzML document: its summary parameters, its scan, its precursors
// and its two binary data arrays.
//
// Precursors are linked to the spectra they were taken from: through the enhanced MS/MS keys
// of the export job, or, without them, through the base-peak map, which records the base-peak
// m/z text of every spectrum written so far. A reference names the id of a spectrum already
// written in the document, so every spectrumRef resolves.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/engine/export_job.h"
#include "app/engine/peak_encoding.h"
#include "app/mzml/obo_reader.h"
#include "platform/markup/markup_document.h"

namespace QORV {
namespace LMV {

struct ScanInfo;

/// The spectrum a base-peak m/z text was last stored by.
struct MzMlBasePeakEntry {
    int32_t spectrumNumber = 0;
    int32_t listPosition = 0;
};

/// The mzML writer's working lists for one conversion (one conversion runs at a time).
struct MzMlWriterState {
    /// The job's spectra, by list position.
    std::vector<std::shared_ptr<const OMRA::READ::IMSSpectrum>> spectra;
    /// FormatFixed of a written spectrum's base-peak m/z to that spectrum.
    std::map<std::string, MzMlBasePeakEntry> basePeaks;
    /// listPosition + 1 of the last spectrum written without precursors.
    int32_t latestMs1 = 1;
    /// Per list position, the spectrumNumber it was written under; 0 when not written (yet).
    std::vector<int32_t> writtenNumbers;
    /// The number of spectrum elements written so far: the index of the next one.
    int32_t writtenSpectra = 0;
};

/// The process-wide state of the mzML writer.
MzMlWriterState& GetMzMlWriterState();

/// A spectrum's id: "file=sourceFile" for a Voxen folder (1), "scan=" + number for KVF (16)
/// and KLO (256), empty otherwise.
std::string MakeMzMlSpectrumId(int32_t dataFormatId, int32_t spectrumNumber);

/// Writes the spectrum element of `record` (spectrumNumber, listPosition, polarity, msLevel,
/// retentionTime, activationCode, collisionEnergy, precursorMasses, masses and intensities
/// filled) with the two base64 texts already encoded, then records the spectrum as written and
/// its base peak in the map. Exceptions of the precursor spectra's line data pass unchanged.
void WriteMzMlSpectrumElement(lumivane::platform::CMarkupSTL& markup, const COboReader& psiMs,
                              const COboReader& units, const ScanInfo& record, const ExportJobData& job,
                              const std::string& mzText, const std::string& intensityText);

/// The whole spectrum in one call, on the calling thread: the progress line, then nothing more
/// when `data` is empty; else EncodeMzMlBinaryArray with the reference compressor and the
/// element. Failures as EncodeMzMlBinaryArray and WriteMzMlSpectrumElement.
void WriteMzMlSpectrum(lumivane::platform::CMarkupSTL& markup, const COboReader& psiMs,
                       const COboReader& units, const SpectrumDataPtr& data, ScanInfo& record,
                       const ExportJobData& job);

}  // namespace LMV
}  // namespace QORV
