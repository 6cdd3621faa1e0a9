#pragma once
// The conversion drivers: between the exporter's methods and the export job. The single
// driver turns a client's input into the path of one analysis and runs one job; the multiple driver runs one
// job per analysis found below a folder and keeps going when one fails. The drivers catch every failure of a
// conversion, report it to the conversion log, note it in the caller's run (conversion_run.h) and turn it
// into a false result.

#include <cstdint>
#include <string>
#include <vector>

#include "app/engine/conversion_log.h"
#include "app/engine/conversion_run.h"
#include "app/engine/export_job.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrahelper/folder_helper.h"

namespace QORV {
namespace LMV {

/// Spectrum modes of the drivers: 0 default (line spectra), 1 profile, 2 line.
enum SpectrumMode : int32_t {
    kSpectrumModeDefault = 0,
    kSpectrumModeProfile = 1,
    kSpectrumModeLine = 2,
};

/// Converts the analysis at `input` (an analysis file or its folder, whatever its name) into
/// `output` (empty for the default name; see MakeOutputPath). True when no failure was caught; a
/// failure is noted in `run`. An input that holds no analysis fails with the data-access code of
/// the core and a reason naming `input` and what was looked for; a folder with analyses below it
/// also counts them and ends with `settings.multipleHint` (`multipleHintForOne` for one). A
/// folder that converts warns how many analyses a multiple conversion of it would convert
/// besides, with the same hint: beside its KVF or KLO analysis every other one in and below it
/// (Voxen spectrum folders included), beside its Voxen tree the KVF and KLO analyses.
[[nodiscard]] bool ConvertSingle(ConversionRun& run, const ILogMessagePtr& log, const std::string& input,
                                 const std::string& output, int32_t spectrumMode,
                                 const ConversionSettings& settings);

/// Converts every analysis of `analyses` in order; a failure is reported, noted in `run` and the
/// next one converted. No two analyses of the call write the same output (the call keeps its
/// names in `run`). True when every analysis converted.
[[nodiscard]] bool ConvertMultiple(ConversionRun& run, const ILogMessagePtr& log,
                                   const std::vector<std::string>& analyses, const std::string& output,
                                   int32_t spectrumMode, const ConversionSettings& settings);

/// The analyses below `folder` (itself included, links to folders not followed): first every
/// folder holding "analysis.kvf", then "analysis.klo", then "fid" (names compared without
/// regard to case), each group in the byte order of the folder paths. Each entry is the folder
/// joined with the file's real name. A folder holding both a KVF and a KLO file is listed
/// twice. A folder that cannot be listed raises COMRAFileException 97.
std::vector<std::string> FindAnalyses(const std::string& folder);

/// FindAnalyses that goes on past the folders below `folder` that cannot be listed: each is
/// noted in `unlistable` with its failure, and what lies below it is not searched. `folder`
/// itself that cannot be listed still raises.
std::vector<std::string> FindAnalyses(const std::string& folder,
                                      std::vector<OMRA::UnlistableFolder>& unlistable);

/// Reports each folder of `unlistable` as a failed conversion of that folder: its error line and
/// reason in `log`, the failure noted in `run` under the folder's path.
void ReportUnlistableFolders(ConversionRun& run, const ILogMessagePtr& log,
                             const std::vector<OMRA::UnlistableFolder>& unlistable);

/// The failure of a multiple conversion whose folder holds no analysis below it: the data-access
/// code of a folder without a recognised format (48), and a reason that says what was looked for.
OMRA::COMRAFactoryException NoAnalysisBelow(const std::string& folder);

/// A folder becomes the folder joined with the real name of the first of "analysis.kvf",
/// "analysis.klo" and "fid" it holds as a file (the folder and a separator when none); any
/// other input is returned unchanged; an empty input gives an empty path.
std::string ResolveAnalysisPath(const std::string& input);

/// 1 makes the job export profile spectra, 2 line spectra; other values leave it as it is.
void SetSpectrumMode(CExportJob& job, int32_t spectrumMode);

/// Writes " Exporting profile spectra." for 1, nothing for 0, " Exporting line spectra."
/// otherwise.
void LogSpectrumMode(const ILogMessagePtr& log, int32_t spectrumMode);

}  // namespace LMV
}  // namespace QORV
