#pragma once
// Which of a job's spectra the writers write. A document declares how many spectra it holds
// before it writes them (mzXML scanCount, the spectrum lists' count, JCAMP-DX VAR_DIM), so the
// writers decide up front, by one rule, which spectra they write.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/engine/export_job.h"

namespace QORV {
namespace LMV {

/// Whether the writers write the spectrum at `position` of the job's spectra: it is there, it is
/// to be exported (not one that takes part in the MS(n) histories only), its data were not lost
/// to damage, the format can hold it (`leftOutOfFormat`), and it has data of the exported
/// kind (profile or line). When the analysis delivered its data flags
/// (`dataFlagsFromAnalysis`) they tell, without reading the data; otherwise HasExportedData. A position past
/// the list is not written. Exceptions of the data access pass unchanged.
bool IsWrittenSpectrum(const ExportJobData& job, std::size_t position);

/// Whether `spectrum` has parameters and data of the exported kind (`profile` or line data), asked.
/// Exceptions of the data access pass unchanged.
bool AskExportedData(const OMRA::READ::IMSSpectrum& spectrum, bool profile);

/// Whether the record's spectrum has parameters and data of the job's exported kind: the main
/// export's answer when it asked (a failure it met raised again), otherwise AskExportedData.
bool HasExportedData(const ExportJobData& job, const SpectrumRecord& record);

/// IsWrittenSpectrum for each of the job's spectra, asked once: a writer decides with it and
/// declares its count.
std::vector<bool> FindWrittenSpectra(const ExportJobData& job);

/// The number of true entries, at most the largest int32_t.
[[nodiscard]] int32_t CountWritten(const std::vector<bool>& written);

/// For each of the job's spectra, the last position whose enhanced MS/MS precursors can name it
/// as a parent; 0 when none does. A spectrum's chain of parents starts at its parent key
/// (`enhancedFirst`) and climbs from each parent found, the first spectrum of its group whose
/// own key (`enhancedSecond`) is the one looked for, to that parent's parent, until a key names
/// none (0 or -1), none is found, a parent without precursors or one already on the chain. A
/// writer keeps a parent's line data until the spectrum at this position is written.
std::vector<std::size_t> FindLastEnhancedReferrers(const ExportJobData& job);

/// For a writer that finds a spectrum it counted without parameters or without data of the
/// exported kind, although the analysis's data flags announced them: writes the error
/// "ERROR: spectrum N has no profile data" ("line data"; N its 1-based index in the analysis) to
/// the context's log and throws MZXMLException 5 with the same text without "ERROR: ".
[[noreturn]] void RaiseMissingSpectrumData(const ConversionContext& context, const ExportJobData& job,
                                           std::size_t position);

}  // namespace LMV
}  // namespace QORV
