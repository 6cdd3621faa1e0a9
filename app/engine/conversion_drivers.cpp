#include "app/engine/conversion_drivers.h"

#include <exception>
#include <memory>
#include <optional>
#include <string_view>

#include "app/engine/export_job.h"
#include "app/engine/interruption.h"
#include "app/engine/main_export.h"
#include "foundation/sysutils/src/lib/number_text.h"
#include "omra/src/omradef/read_interfaces.h"
#include "omra/src/omrahelper/folder_helper.h"
#include "omra/src/omrahelper/path_helper.h"
#include "platform/paths/case_insensitive_lookup.h"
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
                          (below == 1 ? " analysis lies below it: " + settings.multipleHintForOne
                                      : " analyses lie below it: " + settings.multipleHint);
            }
        }
        throw OMRA::COMRAFactoryException(e.GetErrorCode(), e.GetSourceFile(), e.GetSourceLine(), reason);
    }
}

/// Whether `entries` hold a file named `name` (without regard to case); the entry when they do.
const lumivane::platform::FolderEntry* ListedFile(const std::vector<lumivane::platform::FolderEntry>& entries,
                                                  std::string_view name) {
    for (const lumivane::platform::FolderEntry& entry : entries) {
        if (entry.name.size() == name.size() && entry.kind == lumivane::platform::FolderEntryKind::File &&
            lumivane::platform::EqualsNoCase(entry.name, name))
            return &entry;
    }
    return nullptr;
}

/// FindAnalyses in one walk of the tree: each folder is listed once, and the three names are
/// looked up in its listing. With `unlistable`, folders below `folder` that cannot be listed are
/// noted there and left out.
std::vector<std::string> FindAnalysesBelow(const std::string& folder,
                                           std::vector<OMRA::UnlistableFolder>* unlistable) {
    OMRA::FolderListings listings;
    OMRA::PathTextSet walked;
    OMRA::GetPathOf(walked, folder, kAnalysisNames[0], listings, unlistable);
    std::vector<std::string> analyses;
    for (const char* name : kAnalysisNames) {
        OMRA::PathTextSet folders;
        for (const auto& [listed, entries] : listings) {
            if (ListedFile(entries, name) != nullptr) folders.insert(listed);
        }
        for (const std::string& found : folders) {
            // The real name as a look-up in the folder finds it: the exact spelling first.
            const lumivane::platform::FolderEntry* real =
                lumivane::platform::FindListedEntryNoCase(listings.at(found), name);
            analyses.push_back(lumivane::platform::JoinNative(found, real != nullptr ? real->name : name));
        }
    }
    return analyses;
}

/// The last component of `path`.
std::string LastName(const std::string& path) {
    const std::size_t separator = lumivane::platform::FindLastPathSeparator(path);
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

/// The number of KVF and KLO analyses in folders the analysis `analysis` listed when it opened
/// (each folder once per name, as FindAnalyses lists them); nothing when it kept no listings.
std::optional<std::size_t> KvfAndKloAnalysesListedBy(const OMRA::READ::IAcquiredData& analysis) {
    std::size_t count = 0;
    const int32_t result = analysis.VisitFolderListings(
        [&](const std::string&, const std::vector<lumivane::platform::FolderEntry>& entries) {
            for (const char* name : {kAnalysisNames[0], kAnalysisNames[1]}) {
                if (ListedFile(entries, name) != nullptr) ++count;
            }
        });
    if (result != OMRA::READ::kDelivered) return std::nullopt;
    return count;
}

/// Warns, for a single conversion of the folder `inputPath` that converts `analysisPath`, how
/// many analyses a multiple conversion of that folder would convert besides, and how the user
/// converts them: beside a Voxen tree (`analysisPath` the folder, or a FID in it, whose spectra
/// at and below it are converted) the KVF and KLO analyses at and below it; beside a KVF or KLO
/// analysis every other one, Voxen spectrum folders below it included. A Voxen tree is counted
/// from the listings its opening made; the rest by a walk, which passes over folders that cannot
/// be searched: the count is of what was found.
void WarnAnalysesLeftOut(ConversionRun& run, const ILogMessagePtr& log, const std::string& input,
                         const std::string& inputPath, const std::string& analysisPath, const CExportJob& job,
                         const ConversionSettings& settings) {
    const std::string converted =
        lumivane::platform::IsPathSeparator(analysisPath.back()) ? std::string() : LastName(analysisPath);
    const bool voxen = converted.empty() || lumivane::platform::EqualsNoCase(converted, kAnalysisNames[2]);
    std::optional<std::size_t> leftOut;
    if (voxen && job.analysis) leftOut = KvfAndKloAnalysesListedBy(*job.analysis);
    if (!leftOut) {
        std::vector<OMRA::UnlistableFolder> unlistable;
        try {
            std::size_t count = 0;
            for (const std::string& analysis : FindAnalysesBelow(inputPath, &unlistable)) {
                if (!voxen || !lumivane::platform::EqualsNoCase(LastName(analysis), kAnalysisNames[2]))
                    ++count;
            }
            // The analysis converted is among those of its own folder.
            leftOut = voxen || count == 0 ? count : count - 1;
        } catch (const OMRA::COMRABaseException&) {
            // The analysis opened; a search that fails as a whole leaves the warning out.
            return;
        }
    }
    if (*leftOut == 0) return;
    const std::string text = (voxen ? std::string("only the Voxen spectra below it are converted, ")
                                    : "only " + converted + " is converted, ") +
                             qorv::sys::formatInteger(*leftOut) +
                             (*leftOut == 1 ? " other analysis is left out: " + settings.multipleHintForOne
                                            : " other analyses are left out: " + settings.multipleHint);
    if (log) log->Log("WARNING: " + text, kLogMessage);
    run.NoteWarning(input, text);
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
    return FindAnalysesBelow(folder, nullptr);
}

std::vector<std::string> FindAnalyses(const std::string& folder,
                                      std::vector<OMRA::UnlistableFolder>& unlistable) {
    return FindAnalysesBelow(folder, &unlistable);
}

void ReportUnlistableFolders(ConversionRun& run, const ILogMessagePtr& log,
                             const std::vector<OMRA::UnlistableFolder>& unlistable) {
    for (const OMRA::UnlistableFolder& folder : unlistable) {
        try {
            std::rethrow_exception(folder.failure);
        } catch (...) {
            run.ReportError(log);
            run.NoteFailure(folder.folder);
        }
    }
}

bool ConvertSingle(ConversionRun& run, const ILogMessagePtr& log, const std::string& input,
                   const std::string& output, int32_t spectrumMode, const ConversionSettings& settings) {
    if (spectrumMode == kSpectrumModeDefault) spectrumMode = kSpectrumModeLine;
    const ConversionRun::ReportedInput reported(run, input);
    try {
        const std::string inputPath = lumivane::platform::ToNativeSeparators(input);
        const std::string analysisPath = ResolveAnalysisPath(inputPath);
        const std::unique_ptr<CExportJob> job = OpenJob(run, log, input, inputPath, analysisPath, settings);
        SetSpectrumMode(*job, spectrumMode);
        LogSpectrumMode(log, spectrumMode);
        // A folder converts one analysis, or one Voxen tree: the others in and below it are not
        // part of it. (ResolveAnalysisPath changes a folder only: into its analysis file or,
        // without one, the folder and a separator.)
        if (!analysisPath.empty() &&
            (analysisPath != inputPath || lumivane::platform::IsPathSeparator(analysisPath.back())))
            WarnAnalysesLeftOut(run, log, input, inputPath, analysisPath, *job, settings);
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
