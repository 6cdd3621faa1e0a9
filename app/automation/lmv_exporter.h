#pragma once
// CLMVExporter: the exporter that clients drive ("QOrv.Zarpo.mzXML"). Two setters choose the
// output format; four conversion methods convert one analysis or every analysis below a
// folder and return 1 for success, 0 for failure. Why a conversion failed is written to the
// conversion log (Lumivane.log), never to the caller.
//
// InitializeProcess performs the registrations a converting process needs before its first
// conversion: the calibration factories and the back ends' openers.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/engine/conversion_log.h"
#include "app/engine/conversion_run.h"
#include "app/engine/export_job.h"
#include "app/engine/output_format.h"

namespace QORV {
namespace LMV {

class CLMVExporter {
public:
    /// `writer`, when given, writes every conversion's output in place of the format's writer.
    explicit CLMVExporter(WriterOverride writer = WriterOverride());

    /// One analysis: `input` is an analysis file or its folder; `output` empty for the default
    /// name. Line spectra.
    [[nodiscard]] int32_t ConvertAndLog(const std::string& input, const std::string& output,
                                        int32_t logLevel);
    /// Every analysis below `inputFolder`; 0 when there is none.
    [[nodiscard]] int32_t ConvertMultipleAndLog(const std::string& inputFolder, const std::string& output,
                                                int32_t logLevel);
    /// As above; `profile` (an automation boolean: true when its low 16 bits are not 0) chooses
    /// profile spectra, else line spectra.
    [[nodiscard]] int32_t ConvertAndLog2(const std::string& input, const std::string& output,
                                         int32_t logLevel, int32_t profile);
    [[nodiscard]] int32_t ConvertMultipleAndLog2(const std::string& inputFolder, const std::string& output,
                                                 int32_t logLevel, int32_t profile);
    /// Non-zero selects mzData, zero mzXML. Returns 1.
    int32_t SetExportMode(int32_t flag);
    /// 0 mzXML, 1 mzData, 2 mzML, 3 JCAMP-DX, 4 CSV: stored, 1. Any other value is refused: 0,
    /// and the format set before stays.
    int32_t SetTargetFormat(int32_t format);
    /// The format a front end has parsed already.
    void SetOutputFormat(OutputFormat format) noexcept { m_settings.format = format; }
    /// How the front end's user converts the analyses below a folder (ConversionSettings::
    /// multipleHint), for several and for one; an automation client is told to call
    /// ConvertMultipleAndLog.
    void SetMultipleHint(std::string hint, std::string hintForOne) {
        m_settings.multipleHint = std::move(hint);
        m_settings.multipleHintForOne = std::move(hintForOne);
    }

    int32_t GetTargetFormat() const noexcept { return ToCode(m_settings.format); }
    OutputFormat GetOutputFormat() const noexcept { return m_settings.format; }
    /// The conversion log of the last conversion call; empty before the first.
    const std::shared_ptr<CFileLog>& GetLastLog() const noexcept { return m_lastLog; }
    /// The failures of the last conversion call, in order (each call starts an empty list).
    const std::vector<ConversionFailure>& GetFailures() const noexcept { return m_run.GetFailures(); }
    /// The warnings of the last conversion call.
    const std::vector<ConversionWarning>& GetWarnings() const noexcept { return m_run.GetWarnings(); }

private:
    [[nodiscard]] int32_t ConvertSingleBody(const std::string& input, const std::string& output,
                                            int32_t logLevel, int32_t spectrumMode);
    [[nodiscard]] int32_t ConvertMultipleBody(const std::string& inputFolder, const std::string& output,
                                              int32_t logLevel, int32_t spectrumMode);

    ConversionSettings m_settings;
    std::shared_ptr<CFileLog> m_lastLog;
    /// The exporter's run: its failures, and the output names of a multiple conversion.
    ConversionRun m_run;
};

/// What InitializeProcess registered.
struct ProcessRegistrations {
    bool calibrationFactories = false;  ///< the transformator factory is in place
    bool kvfOpeners = false;
    bool kloOpener = false;
    bool voxenOpeners = false;
};

/// Registers, once per process and in this order, the calibration factories (a standard
/// exception there is swallowed), then the openers of the KVF, KLO and Voxen back ends. Later calls
/// return the first call's record. A program that wants a fake opener registers it before.
const ProcessRegistrations& InitializeProcess();

}  // namespace LMV
}  // namespace QORV
