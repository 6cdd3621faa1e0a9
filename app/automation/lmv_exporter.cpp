#include "app/automation/lmv_exporter.h"

#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/engine/conversion_drivers.h"
#include "app/engine/conversion_log.h"
#include "backends/klo/frontend/klo_opener.h"
#include "backends/kvf/frontend/kvf_read_acq_data.h"
#include "backends/voxen/writer/voxen_openers.h"
#include "calibration-core/src/serialization/calibration_transformator_factory_serialization.h"
#include "omra/src/omrageneric/factory_registry.h"

namespace QORV {
namespace LMV {

namespace {

/// An automation boolean is true when its low 16 bits are not all 0.
bool IsAutomationTrue(int32_t value) { return (static_cast<uint32_t>(value) & 0xFFFFu) != 0; }

/// The calibration serialization factory and its transformator factory, registered with the
/// data-access core while the program loaded (the calibration library's one registration site).
/// True when both are in place.
bool RegisterCalibrationFactories() { return qorv::calibration::RegisterCalibrationFactories(); }

ProcessRegistrations RunRegistrations() {
    ProcessRegistrations done;
    try {
        done.calibrationFactories = RegisterCalibrationFactories();
    } catch (const std::exception&) {
        // The process starts anyway; conversions that need a calibration then fail and say so.
    }
    done.kvfOpeners = OMRA::RegisterKvfOpeners();
    done.kloOpener = OMRA::RegisterKloOpener();
    done.voxenOpeners = OMRA::RegisterVoxenOpeners();
    return done;
}

}  // namespace

const ProcessRegistrations& InitializeProcess() {
    static const ProcessRegistrations registrations = RunRegistrations();
    return registrations;
}

CLMVExporter::CLMVExporter(WriterOverride writer) {
    m_settings.writer = std::move(writer);
    // An automation client converts the analyses below a folder with the multiple method.
    m_settings.multipleHint = "convert them with ConvertMultipleAndLog";
    m_settings.multipleHintForOne = "convert it with ConvertMultipleAndLog";
}

int32_t CLMVExporter::ConvertAndLog(const std::string& input, const std::string& output, int32_t logLevel) {
    return ConvertSingleBody(input, output, logLevel, kSpectrumModeDefault);
}

int32_t CLMVExporter::ConvertMultipleAndLog(const std::string& inputFolder, const std::string& output,
                                            int32_t logLevel) {
    return ConvertMultipleBody(inputFolder, output, logLevel, kSpectrumModeDefault);
}

int32_t CLMVExporter::ConvertAndLog2(const std::string& input, const std::string& output, int32_t logLevel,
                                     int32_t profile) {
    return ConvertSingleBody(input, output, logLevel,
                             IsAutomationTrue(profile) ? kSpectrumModeProfile : kSpectrumModeLine);
}

int32_t CLMVExporter::ConvertMultipleAndLog2(const std::string& inputFolder, const std::string& output,
                                             int32_t logLevel, int32_t profile) {
    return ConvertMultipleBody(inputFolder, output, logLevel,
                               IsAutomationTrue(profile) ? kSpectrumModeProfile : kSpectrumModeLine);
}

int32_t CLMVExporter::SetExportMode(int32_t flag) {
    m_settings.format = flag != 0 ? OutputFormat::MzData : OutputFormat::MzXml;
    return 1;
}

int32_t CLMVExporter::SetTargetFormat(int32_t format) {
    // A code that names no output format is refused, and the format chosen before stays: the
    // next conversion must not write a format nobody asked for.
    const std::optional<OutputFormat> chosen = OutputFormatFromCode(format);
    if (!chosen) return 0;
    m_settings.format = *chosen;
    return 1;
}

int32_t CLMVExporter::ConvertSingleBody(const std::string& input, const std::string& output, int32_t logLevel,
                                        int32_t spectrumMode) {
    m_run.ClearFailures();
    try {
        const std::shared_ptr<CFileLog> log = std::make_shared<CFileLog>(input, logLevel);
        m_lastLog = log;
        return ConvertSingle(m_run, log, input, output, spectrumMode, m_settings) ? 1 : 0;
    } catch (...) {
        m_run.NoteFailure(input);
        return 0;
    }
}

int32_t CLMVExporter::ConvertMultipleBody(const std::string& inputFolder, const std::string& output,
                                          int32_t logLevel, int32_t spectrumMode) {
    m_run.ClearFailures();
    std::shared_ptr<CFileLog> log;
    try {
        log = std::make_shared<CFileLog>(inputFolder, logLevel);
        m_lastLog = log;
        // A folder below the input that cannot be listed fails on its own; the analyses found
        // elsewhere are converted, and the call fails at the end.
        std::vector<OMRA::UnlistableFolder> unlistable;
        const std::vector<std::string> analyses = FindAnalyses(inputFolder, unlistable);
        ReportUnlistableFolders(m_run, log, unlistable);
        if (analyses.empty()) throw NoAnalysisBelow(inputFolder);
        const bool converted = ConvertMultiple(m_run, log, analyses, output, spectrumMode, m_settings);
        return converted && unlistable.empty() ? 1 : 0;
    } catch (...) {
        // The input folder that cannot be listed, or no analysis found: the log tells why nothing
        // ran.
        m_run.ReportError(log);
        m_run.NoteFailure(inputFolder);
        return 0;
    }
}

}  // namespace LMV
}  // namespace QORV
