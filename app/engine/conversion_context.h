#pragma once
// ConversionContext: everything one conversion writes through, made by its export job and
// handed to the writer of the format (Write(context, job)): the conversion log, the output
// sink, the precision of the encoded peaks, the per-document state of the writers and the run
// of conversions the job belongs to (conversion_run.h: the output names a multiple conversion
// has written). Nothing of a conversion lives in process-wide state, so two conversions never
// share a log, a file, a writer's lists or a run's names; only the signal flag is the process's.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "app/engine/conversion_log.h"
#include "app/engine/conversion_run.h"
#include "app/engine/output_file.h"
#include "app/mzml/mzml_writer_state.h"

namespace QORV {
namespace LMV {

class ConversionContext {
public:
    /// Without `log` a do-nothing log is used. `precision64` encodes peaks as 8-byte doubles,
    /// else as 4-byte floats.
    explicit ConversionContext(ILogMessagePtr log = nullptr, bool precision64 = false,
                               ConversionRun* run = nullptr);
    ConversionContext(const ConversionContext&) = delete;
    ConversionContext& operator=(const ConversionContext&) = delete;

    /// Never empty.
    const ILogMessagePtr& GetLog() const noexcept { return m_log; }
    void Log(const std::string& text, int32_t kind) const { m_log->Log(text, kind); }

    COutputFile& Output() noexcept { return m_output; }
    const COutputFile& Output() const noexcept { return m_output; }

    bool Precision64() const noexcept { return m_precision64; }
    void SetPrecision64(bool on) noexcept { m_precision64 = on; }

    /// The path the conversion writes: the output file, or for CSV the base of its names. Set
    /// by the main export, or by a writer that names its own files; empty before.
    const std::string& OutputPath() const noexcept { return m_outputPath; }
    void SetOutputPath(std::string path) { m_outputPath = std::move(path); }

    /// The mzML writer's lists of the document being written.
    MzMlWriterState& MzMl() noexcept { return m_mzml; }
    const MzMlWriterState& MzMl() const noexcept { return m_mzml; }

    /// The run of conversions the job belongs to; null for a conversion on its own, whose
    /// output name is never changed.
    ConversionRun* Run() const noexcept { return m_run; }

    /// A spectrum the writer was to write whose every point it had to leave out: it is counted with
    /// the spectra not written, and a format that writes a file per spectrum writes none for it.
    void NoteSpectrumEmptied() noexcept { ++m_spectraEmptied; }
    std::size_t SpectraEmptied() const noexcept { return m_spectraEmptied; }

private:
    ILogMessagePtr m_log;
    COutputFile m_output;
    bool m_precision64;
    MzMlWriterState m_mzml;
    ConversionRun* m_run;
    std::string m_outputPath;
    std::size_t m_spectraEmptied = 0;
};

}  // namespace LMV
}  // namespace QORV
