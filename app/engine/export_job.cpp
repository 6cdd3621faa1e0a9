#include "app/engine/export_job.h"

#include "app/engine/conversion_run.h"
#include "app/engine/engine_paths.h"
#include "foundation/gvl/src/generic/gvl_exception.h"
#include "foundation/gvl/src/generic/registry_helper.h"
#include "omra/src/omradef/data_format_id.h"
#include "omra/src/omrageneric/factory_registry.h"
#include "omra/src/omrahelper/path_helper.h"

namespace QORV {
namespace LMV {

namespace {

using GVL::GENERIC::CRegistryHelper;

const int kCurrentUser = 1;
const char kRecalibrationFileName[] = "Calibrator.ami";

/// The DWORD option, written back with its default when missing; an unreadable registry
/// counts as 0 (off). Settings that cannot be stored (a user without a writable home) are no
/// failure of the conversion: the first reason is kept in `unstored`, and once one write-back
/// failed the job tries no other.
uint32_t ReadOption(const char* name, uint32_t defaultValue, std::string& unstored) {
    try {
        return CRegistryHelper::GetDWORDValue(kCurrentUser, GetOptionsKeyPath(), name, defaultValue,
                                              unstored.empty(), &unstored);
    } catch (const GVL::GENERIC::GVLBaseException&) {
        return 0;
    }
}

}  // namespace

std::string GetOptionsKeyPath() { return CRegistryHelper::GetCompanyKeyPath() + "\\Lumivane"; }

CExportJob::CExportJob(const std::string& analysisPath, const ConversionSettings& settings,
                       ILogMessagePtr log, ConversionRun* run)
    : format(settings.format),
      keepZeroIntensities(settings.keepZeroIntensities),
      m_context(std::move(log), false, run),
      m_damageReports([this](const std::string& text) { Warn(text); }),
      m_writer(settings.writer) {
    // A writer that names its own files (CSV) says nothing of opening the analysis.
    const bool quiet = GetFormatTraits(format).namesOwnFiles;
    analysisName = LastPathComponent(analysisPath);
    fullPath = MakeAbsolutePath(analysisPath);
    if (!quiet) m_context.Log("Opening analysis " + fullPath + "...", kLogMessage);

    OMRA::DataFormatId detected = OMRA::DataFormatId::Unknown;
    try {
        analysis = OMRA::READ::IAcquiredData::Open(fullPath, detected);
    } catch (const OMRA::COMRAFactoryException& e) {
        // The core names the format it detected before it looks for its opener: without an
        // opener for it, the failure is the core's own "nothing here to open", not an opener's.
        OMRA::ReadFactoryRegistry::AcquiredDataOpener opener;
        if (!OMRA::GetReadFactoryRegistry().FindAcquiredDataOpener(opener, detected) || !opener)
            throw CNoAnalysisException(e);
        throw;
    }
    if (!analysis) {
        m_context.Log("ERROR: could not open the analysis" + analysisName, kLogError);
        throw MZXMLException(kAnalysisNotOpened, analysisName);
    }
    if (!quiet) m_context.Log(" Analysis opened successfully.", kLogMessage);

    dataFormatId = static_cast<int32_t>(detected);

    std::string unstoredSettings;
    const uint32_t useEnhanced = ReadOption("UseEnhancedMSMS", 1, unstoredSettings);
    const std::shared_ptr<const OMRA::READ::IQuickInfo> quickInfo = analysis->GetQuickInfo();
    useEnhancedMSMS =
        useEnhanced != 0 && quickInfo && quickInfo->HasEnhancedMSMSData() == OMRA::READ::kDelivered;

    useRecalibratedSpectra = ReadOption("UseRecalibratedSpectra", 1, unstoredSettings) != 0;
    useRecalibratedPrecursor = ReadOption("UseRecalibratedPrecursor", 1, unstoredSettings) != 0;
    if (dataFormatId != static_cast<int32_t>(OMRA::DataFormatId::Kvf)) {
        useRecalibratedSpectra = false;
        useRecalibratedPrecursor = false;
    }

    // Calibrator.ami lies in the analysis folder: the path's parent when it names a file.
    calibratorReader = qorv::io::CreateCalibratorAmiReader();
    const OMRA::PathKind kind = OMRA::GetPathKind(fullPath);
    const bool existingFile = kind != OMRA::PathKind::Missing && kind != OMRA::PathKind::Folder;
    const std::string folder = existingFile ? ParentPath(fullPath) : fullPath;
    calibratorReader->open(OMRA::ResolveNameInFolder(folder, kRecalibrationFileName));
    // Without a recalibration file nothing is recalibrated, and the writers must not describe
    // a recalibration that never happened.
    if (!calibratorReader->isOpen()) {
        useRecalibratedSpectra = false;
        useRecalibratedPrecursor = false;
    }

    m_context.SetPrecision64(ReadOption("ExportPrecision64Bit", 0, unstoredSettings) != 0);
    // Told once per run: every job of a run meets the same settings store.
    if (!unstoredSettings.empty() &&
        (m_context.Run() == nullptr || m_context.Run()->FirstToldOfUnstoredSettings())) {
        Warn("the default settings could not be stored; they are used all the same: " + unstoredSettings);
    }
}

}  // namespace LMV
}  // namespace QORV
