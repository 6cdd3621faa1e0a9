#include "app/engine/conversion_drivers.h"

#include <algorithm>
#include <memory>

#include "app/engine/export_job.h"
#include "app/engine/interruption.h"
#include "app/engine/main_export.h"
#include "foundation/gvl/src/generic/string_helper.h"
#include "foundation/sysutils/src/lib/number_text.h"
#include "omra/src/omrahelper/folder_helper.h"
#include "omra/src/omrahelper/path_helper.h"
#include "platform/paths/path_separators.h"

namespace QORV {
namespace LMV {

namespace {

/// The analysis file names in search order, in their stored (lower-case) form.
const char* const kAnalysisNames[] = {"analysis.kvf", "analysis.klo", "fid"};

/// What a conversion looks for in a folder, as its failures say it.
const char kLookedFor[] = "no analysis.kvf, analysis.klo or Voxen fid";

/// `folder` without trailing separators (the root stays "/").
std::string WithoutTrailingSeparators(std::string folder) {
    while (folder.size() > 1 && lumivane::platform::IsPathSeparator(folder.back())) folder.pop_back();
    return folder;
}

std::string Join(const std::string& folder, const std::string& name) {
    if (!folder.empty() && lumivane::platform::IsPathSeparator(folder.back())) return folder + name;
    return folder + '/' + name;
}

/// The job of a single conversion of `input` (as the client gave it; `inputPath` with native
/// separators) on `analysisPath`. An input that holds no analysis fails with the core's code and a
/// reason that says what was looked for and where; for a folder, also how many analyses the
/// search of a multiple conversion finds below it and how the user converts them.
std::unique_ptr<CExportJob> OpenJob(ConversionRun& run, const ILogMessagePtr& log, const std::string& input,
                                    const std::string& inputPath, const std::string& analysisPath,
                                    const ConversionSettings& settings) {
    try {
        return std::make_unique<CExportJob>(analysisPath, settings, log, &run);
    } catch (const CNoAnalysisException& e) {
        std::string reason = "no analysis found in " + input;
        if (!OMRA::IsDirectory(inputPath)) {
            reason += " (not analysis.kvf, analysis.klo or a Voxen fid)";
        } else {
            reason += std::string(" (") + kLookedFor + ")";
            std::size_t below = 0;
            try {
                below = FindAnalyses(inputPath).size();
            } catch (const OMRA::COMRABaseException&) {
                // A folder below that cannot be searched leaves the hint out; the failure is
                // the input's.
            }
            if (below > 0) {
                reason += "; " + qorv::sys::formatInteger(below) +
                          (below == 1 ? " analysis lies" : " analyses lie") +
                          " below it: " + settings.multipleHint;
            }
        }
        throw OMRA::COMRAFactoryException(e.GetErrorCode(), e.GetSourceFile(), e.GetSourceLine(), reason);
    }
}

}  // namespace

OMRA::COMRAFactoryException NoAnalysisBelow(const std::string& folder) {
    return OMRA::COMRAFactoryException(OMRA::OmraError::UnknownDataFormat, __FILE__, __LINE__,
                                       "no analysis found below " + folder + " (" + kLookedFor + ")");
}

void SetSpectrumMode(CExportJob& job, int32_t spectrumMode) {
    if (spectrumMode == kSpectrumModeProfile) job.SetSpectrumMode(true);
    if (spectrumMode == kSpectrumModeLine) job.SetSpectrumMode(false);
}

void LogSpectrumMode(const ILogMessagePtr& log, int32_t spectrumMode) {
    if (!log || spectrumMode == kSpectrumModeDefault) return;
    log->Log(
        spectrumMode == kSpectrumModeProfile ? " Exporting profile spectra." : " Exporting line spectra.",
        kLogMessage);
}

std::string ResolveAnalysisPath(const std::string& input) {
    if (input.empty()) return std::string();
    if (!OMRA::IsDirectory(input)) return input;
    const std::string folder = WithoutTrailingSeparators(input);
    // One look-up for the three names: a Voxen analysis folder may hold thousands of entries.
    lumivane::platform::FolderNameLookup lookup(folder);
    for (const char* name : kAnalysisNames) {
        if (OMRA::FileExistsInFolder(name, lookup)) return OMRA::ResolveNameInFolder(lookup, name);
    }
    return Join(folder, std::string());
}

std::vector<std::string> FindAnalyses(const std::string& folder) {
    std::vector<std::string> analyses;
    for (const char* name : kAnalysisNames) {
        OMRA::PathTextSet folders;
        OMRA::GetPathOf(folders, folder, name);
        for (const std::string& found : folders) analyses.push_back(OMRA::ResolveNameInFolder(found, name));
    }
    return analyses;
}

bool ConvertSingle(ConversionRun& run, const ILogMessagePtr& log, const std::string& input,
                   const std::string& output, int32_t spectrumMode, const ConversionSettings& settings) {
    if (spectrumMode == kSpectrumModeDefault) spectrumMode = kSpectrumModeLine;
    const ConversionRun::ReportedInput reported(run, input);
    try {
        const std::string inputPath = lumivane::platform::ToNativeSeparators(input);
        if (GVL::GENERIC::CStringHelper::EqualsNoCase(OMRA::GetExtension(inputPath), "XML")) return true;
        const std::string analysisPath = ResolveAnalysisPath(inputPath);
        const std::unique_ptr<CExportJob> job = OpenJob(run, log, input, inputPath, analysisPath, settings);
        SetSpectrumMode(*job, spectrumMode);
        LogSpectrumMode(log, spectrumMode);
        job->Export(lumivane::platform::ToNativeSeparators(output));
        return true;
    } catch (...) {
        run.ReportError(log);
        run.NoteFailure(input);
        return false;
    }
}

bool ConvertMultiple(ConversionRun& run, const ILogMessagePtr& log, const std::vector<std::string>& analyses,
                     const std::string& output, int32_t spectrumMode, const ConversionSettings& settings) {
    if (spectrumMode == kSpectrumModeDefault) spectrumMode = kSpectrumModeLine;
    bool result = true;
    int32_t counter = 0;
    // No two analyses of the run write the same output.
    const ConversionRun::OutputNames names(run);
    for (const std::string& analysisPath : analyses) {
        // A signal ends the run; the log says what was not converted.
        if (InterruptionSignal() != 0) {
            const std::size_t left = analyses.size() - static_cast<std::size_t>(counter);
            if (log) {
                log->Log("ERROR: conversion interrupted; " + qorv::sys::formatInteger(left) + " of " +
                             qorv::sys::formatInteger(analyses.size()) + " analyses not converted",
                         kLogError);
            }
            run.NoteFailure(analysisPath, "conversion interrupted before this analysis");
            result = false;
            break;
        }
        ++counter;
        if (log) {
            log->Log("----- multi conversion - input file : " + qorv::sys::formatInteger(counter) + " -----",
                     kLogMessage);
        }
        const ConversionRun::ReportedInput reported(run, analysisPath);
        try {
            CExportJob job(OMRA::NormalizePath(analysisPath), settings, log, &run);
            SetSpectrumMode(job, spectrumMode);
            LogSpectrumMode(log, spectrumMode);
            job.Export(lumivane::platform::ToNativeSeparators(output));
        } catch (...) {
            run.ReportError(log);
            run.NoteFailure(analysisPath);
            result = false;
        }
    }
    return result;
}

}  // namespace LMV
}  // namespace QORV
