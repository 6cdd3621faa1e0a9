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
#include "app/engine/output_utilities.h"
#include "app/engine/peak_encoding.h"
#include "app/engine/xml_stream_writer.h"
#include "app/mzml/mzml_writer_state.h"
#include "app/mzml/obo_reader.h"

namespace QORV {
namespace LMV {

struct ScanInfo;
struct PeakValueCheck;
class CScanValueNotes;

/// A spectrum's id: "file=" + the id of its source file for a Voxen folder (1), "scan=" +
/// number for KVF (16) and KLO (256), empty otherwise.
std::string MakeMzMlSpectrumId(int32_t dataFormatId, int32_t spectrumNumber,
                               bool perSpectrumSourceFiles = false);

/// Writes the spectrum element of `record` (spectrumNumber, listPosition, polarity, msLevel and
/// whether it is withheld,
/// retentionTime, activationCode, collisionEnergy, precursorMasses, masses and intensities
/// filled) with the two base64 texts already encoded, then records the spectrum as written and
/// its base peak in the map of the context's mzML state, with the line data its record kept
/// (`record.parentLines`, taken over) for the precursors that name it. Exceptions of the precursor spectra's
/// line data pass unchanged.
/// `peaks` is CheckPeakValues' verdict on the record's arrays, taken before they were encoded;
/// `notes` receives what the element leaves out and tells it once the element is written.
void WriteMzMlSpectrumElement(ConversionContext& context, CXmlStreamWriter& markup, const COboReader& psiMs,
                              const COboReader& units, ScanInfo& record, const ExportJobData& job,
                              const std::string& mzText, const std::string& intensityText,
                              const PeakValueCheck& peaks, CScanValueNotes& notes);
/// The same with the record's arrays checked here (the texts encoded from them as they are).
void WriteMzMlSpectrumElement(ConversionContext& context, CXmlStreamWriter& markup, const COboReader& psiMs,
                              const COboReader& units, ScanInfo& record, const ExportJobData& job,
                              const std::string& mzText, const std::string& intensityText);

}  // namespace LMV
}  // namespace QORV
