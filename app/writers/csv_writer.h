#pragma once
// The CSV writer (target format 4): every spectrum of the analysis as a file of its own, a
// header line and one "m/z,intensity" line per point. Each file is written through the
// context's output sink (a temporary name, renamed when complete); numbers are written in
// the C locale.

#include <cstddef>
#include <string>

#include "app/engine/export_job.h"

namespace QORV {
namespace LMV {

/// Writes one file per spectrum of the job. The base of the names is the job's output path;
/// an empty one is named as the other formats name their output (beside the analysis, after
/// the sample name, else "Analysis"). Every point is written, also those of intensity 0. A
/// file that cannot be opened: the error "ERROR: could not open output file " + name in the
/// context's log and MZXMLException 2; files of earlier spectra stay.
void WriteCsv(ConversionContext& context, const CExportJob& job);

/// The file name of the spectrum at `listPosition`: base + "_" + the position with at least
/// five digits, + "_" + the retention time with two decimals when there is one, + ".csv".
std::string MakeCsvFileName(const std::string& basePath, std::size_t listPosition, bool hasRetentionTime,
                            double retentionTime);

}  // namespace LMV
}  // namespace QORV
