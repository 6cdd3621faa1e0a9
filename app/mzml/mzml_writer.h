#pragma once
// WriteMzMl: one analysis as a plain mzML 1.1.0 document (no offset index, no checksum),
// streamed line by line through the context's output sink after the XML declaration that
// the main export wrote. The document frame (vocabularies, file description, sample, software,
// instrument, data processing) is written first, then the run's spectra in list order.
//
// The spectra's binary data arrays are encoded by worker threads up to a bounded number of
// encoding tasks (and bytes) ahead of the one being written; the calling thread reads every spectrum and
// writes every line, in order. The document and the conversion log are the same whatever the number of
// workers; only the compressor changes the `binary` texts and their `encodedLength`.

#include <cstddef>

#include "app/mzml/mzml_binary_arrays.h"

namespace QORV {
namespace LMV {

class CExportJob;
class ConversionContext;
struct ExportJobData;
struct MzMlWriterState;

/// What the parallel pipeline held at its fullest, for benchmarks and tests.
struct MzMlPipelineStatistics {
    /// Encoding tasks submitted and not yet written.
    std::size_t peakPendingTasks = 0;
    /// Spectra read and not yet written, with arrays or without.
    std::size_t peakPendingSpectra = 0;
};

struct MzMlWriterOptions {
    MzMlCompression compression = MzMlCompression::ByArrayKind;
    /// The compressor's level; negative for its default (CMzMlArrayEncoder).
    int compressionLevel = -1;
    /// Threads that encode arrays; 0 encodes each spectrum on the calling thread before it is
    /// written.
    unsigned workerThreads = 0;
    /// Encoding tasks read ahead of the spectrum being written; 0 for twice the workers. Spectra
    /// without arrays do not count: in a profile export most spectra have no profile.
    std::size_t lookahead = 0;
    /// Bytes of arrays that spectra read ahead may hold; reading waits for writing beyond it
    /// (one spectrum is always read), so long FT-ICR spectra do not multiply the memory.
    std::size_t lookaheadBytes = std::size_t{256} * 1024 * 1024;
    /// Spectra read ahead at most, with arrays or without (each holds its record and parameter
    /// objects); at least `lookahead`.
    std::size_t lookaheadSpectra = 4096;
    /// Filled when the spectra are written (failed or not); none by default.
    MzMlPipelineStatistics* statistics = nullptr;
};

/// The options of a conversion: compressors by array kind on one worker per processor the
/// process may use.
MzMlWriterOptions GetDefaultMzMlWriterOptions();
/// Writes the document with the default options.
void WriteMzMl(ConversionContext& context, const CExportJob& job);
/// Writes the document. Failures: MZXMLException 10 when an ontology file is missing (before
/// the cvList), 5 for a spectrum whose arrays differ in length, 11 when an array cannot be
/// compressed; exceptions of the read interfaces and of recalibration unchanged. A failure at a
/// spectrum is raised after every spectrum before it is written, as the serial order has it.
void WriteMzMl(ConversionContext& context, const CExportJob& job, const MzMlWriterOptions& options);

/// Copies the job's spectra into the writer's spectrum list.
void CollectMzMlSpectra(MzMlWriterState& state, const ExportJobData& job);

/// Whether `text` is an xs:dateTime ("2024-05-01T10:20:30", fraction and zone optional).
bool IsXsDateTime(const std::string& text);

}  // namespace LMV
}  // namespace QORV
