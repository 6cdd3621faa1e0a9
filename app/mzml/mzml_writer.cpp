/*
 * Writes a complete mzML document for an export job: a frame of descriptions, then the spectra,
 * then the closing tags. WriteMzMl resets the shared writer state, writes the frame in schema
 * order and leaves the spectra to SpectrumLoop. That loop reads spectra on the calling thread, may
 * hand their arrays to a pool of encoders, and writes them in list order from a bounded window, so
 * the worker count does not alter the sequence. Read failures are held back until the spectrum's
 * turn. The frame settles ids and counts that the spectra rely on, so it has to come first.
 */
#include "app/mzml/mzml_writer.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/engine/conversion_log.h"
#include "app/engine/export_job.h"
#include "app/engine/output_utilities.h"
#include "app/engine/scan_info.h"
#include "app/engine/scan_values.h"
#include "app/engine/written_spectra.h"
#include "app/mzml/cv_params.h"
#include "app/mzml/maker_terms.h"
#include "app/mzml/mzml_elements.h"
#include "app/mzml/mzml_encoding_pool.h"
#include "app/mzml/mzml_source_files.h"
#include "app/mzml/mzml_spectrum.h"
#include "app/mzml/term_maps.h"
#include "app/mzml/vocabularies.h"
#include "foundation/gvl/src/generic/date_time.h"
#include "foundation/sysutils/src/lib/number_text.h"
#include "omra/src/omrageneric/data_format_detection.h"
#include "platform/paths/path_separators.h"

namespace QORV {
namespace LMV {

namespace {

using qorv::sys::formatInteger;

constexpr const char* kMzMlNamespace = "http://psi.hupo.org/ms/mzml";
constexpr const char* kMzMlSchemaLocation =
    "http://psi.hupo.org/ms/mzml http://psidev.info/files/ms/mzML/xsd/mzML1.1.0.xsd";
constexpr const char* kXmlSchemaInstance = "http://www.w3.org/2001/XMLSchema-instance";
constexpr const char* kExportSoftwareVersion = "4.0.0.8";
constexpr const char* kProductName = "Lumivane";
// Activation code for which SpectrumLoop derives the MS level from the number of precursor masses.
constexpr uint32_t kActivationWithoutPrecursor = 16;

// ---- the document frame ------------------------------------------------------------------

/// The current UTC time as "YYYY-MM-DDThh:mm:ss": a stamp without offset prints no zone.
std::string FormatCurrentUtc() {
    return GVL::GENERIC::CDateTimeTZI(GVL::GENERIC::CDateTime::GetCurrentUTC()).ToISOString(false);
}

// An empty accession means that there is no term to write, so callers can pass a constant without
// testing it.
void WriteTermIfSet(CXmlStreamWriter& markup, const COboReader& vocabulary, const char* accession) {
    if (accession[0] != '\0') WriteCvParam(markup, vocabulary, accession);
}

/// One Voxen spectrum's FID as a sourceFile element with the given id.
void WriteFidSourceFile(CXmlStreamWriter& markup, const COboReader& psiMs, const MzMlSourceFile& file,
                        const std::string& id) {
    // The id comes separately from the file because a document with a single source file uses the
    // plain "sourceFile" instead of the numbered id stored in it.
    OpenMzMlElement(markup, "sourceFile",
                    {{"id", id}, {"location", "file://" + PathToFileUri(file.folder)}, {"name", file.name}});
    WriteTermIfSet(markup, psiMs, MakerTerms::kNativeIdFormatVoxen);
    WriteTermIfSet(markup, psiMs, MakerTerms::kFileFormatVoxen);
    // The checksum is empty when the file could not be read; the term is then left out instead of
    // being written without a value.
    if (!file.sha1.empty()) WriteCvParamValue(markup, psiMs, "MS:1000569", file.sha1);
    CloseMzMlElement(markup, "sourceFile");
}

/// The sourceFileList; true when every spectrum has a source file of its own.
bool WriteSourceFiles(CXmlStreamWriter& markup, const COboReader& psiMs, const ExportJobData& job) {
    // Splits the path at its last separator: "data/run1.kvf" gives folder "data" and name
    // "run1.kvf". Without a separator both hold the whole path.
    const std::size_t separator = lumivane::platform::FindLastPathSeparator(job.fullPath);
    const std::string folder =
        separator == std::string::npos ? job.fullPath : job.fullPath.substr(0, separator);
    const std::string name =
        separator == std::string::npos ? job.fullPath : job.fullPath.substr(separator + 1);
    const std::vector<MzMlSourceFile> spectrumFiles = CollectSpectrumSourceFiles(job);
    // The test counts listed spectra, not collected files: when two are listed and one is written,
    // the list has one entry but that entry keeps its numbered id. The returned flag makes the
    // spectrum ids follow the same choice.
    if (!spectrumFiles.empty() && CountListedSpectra(job) >= 2) {
        // Each spectrum's id names its own FID file.
        OpenMzMlElement(markup, "sourceFileList", {{"count", formatInteger(spectrumFiles.size())}});
        for (const MzMlSourceFile& file : spectrumFiles) WriteFidSourceFile(markup, psiMs, file, file.id);
        CloseMzMlElement(markup, "sourceFileList");
        return true;
    }
    OpenMzMlElement(markup, "sourceFileList", {{"count", "1"}});
    // A collected file belongs to a listed spectrum, so several files would have taken the branch
    // above. Here there is either the one file or none.
    if (spectrumFiles.size() == 1) {
        // A Voxen analysis of one spectrum, opened as its folder or as a tree, names that
        // spectrum's FID as the documents of several spectra do.
        WriteFidSourceFile(markup, psiMs, spectrumFiles.front(), "sourceFile");
        CloseMzMlElement(markup, "sourceFileList");
        return false;
    }
    OpenMzMlElement(markup, "sourceFile",
                    {{"id", "sourceFile"}, {"location", "file://" + PathToFileUri(folder)}, {"name", name}});
    // A format not named here gets no format terms; its checksum is still written below.
    switch (OMRA::DetectDataFormatOfFile(job.analysisName)) {
        case OMRA::DataFormatId::VoxenFolder:
            WriteTermIfSet(markup, psiMs, MakerTerms::kNativeIdFormatVoxen);
            WriteTermIfSet(markup, psiMs, MakerTerms::kFileFormatVoxen);
            break;
        case OMRA::DataFormatId::Kvf:
            WriteTermIfSet(markup, psiMs, MakerTerms::kNativeIdFormatKvf);
            WriteTermIfSet(markup, psiMs, MakerTerms::kFileFormatKvf);
            break;
        case OMRA::DataFormatId::Klo:
            WriteTermIfSet(markup, psiMs, MakerTerms::kNativeIdFormatKlo);
            WriteTermIfSet(markup, psiMs, MakerTerms::kFileFormatKlo);
            break;
        default:
            break;
    }
    WriteCvParamValue(markup, psiMs, "MS:1000569", job.inputSha1);
    CloseMzMlElement(markup, "sourceFile");
    CloseMzMlElement(markup, "sourceFileList");

    return false;
}

/// The file description; true when every spectrum has a source file of its own.
bool WriteFileDescription(CXmlStreamWriter& markup, const COboReader& psiMs, const ExportJobData& job) {
    OpenMzMlElement(markup, "fileDescription");
    OpenMzMlElement(markup, "fileContent");
    bool anyEmpty = false;
    bool anyFilled = false;
    // A spectrum whose MS level is not known is told as a mass spectrum.
    bool anyUnknown = false;
    // Gathers which kinds of spectra the records hold, so that each term is written at most once.
    // A record whose precursors are empty counts as MS1 and one with precursors as MSn; one
    // without precursor information and with its level not withheld adds nothing.
    for (const SpectrumRecord& record : job.records) {
        if (record.msLevelWithheld)
            anyUnknown = true;
        else if (record.hasPrecursors)
            (record.precursors.empty() ? anyEmpty : anyFilled) = true;
    }
    if (anyEmpty) WriteCvParam(markup, psiMs, "MS:1000579");
    if (anyFilled) WriteCvParam(markup, psiMs, "MS:1000580");
    if (anyUnknown) WriteCvParam(markup, psiMs, "MS:1000294");
    WriteCvParam(markup, psiMs, job.exportProfile ? "MS:1000128" : "MS:1000127");
    CloseMzMlElement(markup, "fileContent");

    // The answer is passed up to WriteMzMl, which stores it before the first spectrum id is made.
    const bool perSpectrumSourceFiles = WriteSourceFiles(markup, psiMs, job);
    if (!job.operatorFirstName.empty() || !job.operatorLastName.empty()) {
        OpenMzMlElement(markup, "contact");
        WriteCvParamValue(markup, psiMs, "MS:1000586",
                          JoinWithSpace(job.operatorFirstName, job.operatorLastName));
        WriteCvParamValue(markup, psiMs, "MS:1000590", std::string());
        CloseMzMlElement(markup, "contact");
    }
    CloseMzMlElement(markup, "fileDescription");
    return perSpectrumSourceFiles;
}

// The software ids written here are referred to by WriteInstrument and WriteDataProcessing, so a
// renamed id has to change there as well.
void WriteSampleAndSoftware(CXmlStreamWriter& markup, const COboReader& psiMs, const ExportJobData& job) {
    OpenMzMlElement(markup, "sampleList", {{"count", "1"}});
    OpenMzMlElement(markup, "sample", {{"id", "sample"}, {"name", job.sampleName}});
    if (!job.sampleComment.empty()) WriteUserParam(markup, "SampleDescription", job.sampleComment);
    CloseMzMlElement(markup, "sample");
    CloseMzMlElement(markup, "sampleList");

    // The declared count has to match the elements below: the third entry exists just for
    // recalibrated spectra.
    OpenMzMlElement(markup, "softwareList", {{"count", job.useRecalibratedSpectra ? "3" : "2"}});
    OpenMzMlElement(markup, "software", {{"id", "exportSoftware"}, {"version", kExportSoftwareVersion}});
    WriteCvParam(markup, psiMs, "MS:1000717");
    CloseMzMlElement(markup, "software");
    OpenMzMlElement(markup, "software",
                    {{"id", "instrumentSoftware"}, {"version", job.acquisitionSoftwareVersion}});
    WriteTermIfSet(markup, psiMs, MakerTerms::kAcquisitionSoftware);
    WriteUserParam(markup, "AcquisitionProgram", job.acquisitionSoftware);
    CloseMzMlElement(markup, "software");
    if (job.useRecalibratedSpectra) {
        OpenMzMlElement(markup, "software", {{"id", "recalibrationSoftware"}, {"version", kProductName}});
        CloseMzMlElement(markup, "software");
    }
    CloseMzMlElement(markup, "softwareList");
}

void WriteInstrument(CXmlStreamWriter& markup, const COboReader& psiMs, const ExportJobData& job) {
    const MzMlInstrumentDescription instrument = MapIonisationSource(job);
    OpenMzMlElement(markup, "instrumentConfigurationList", {{"count", "1"}});
    OpenMzMlElement(markup, "instrumentConfiguration", {{"id", "instrument"}});
    // A known model is named by its own term; otherwise the generic term stands in and the
    // description, if there is one, goes into a user parameter.
    if (!instrument.modelAccession.empty()) {
        WriteCvParam(markup, psiMs, instrument.modelAccession);
    } else {
        WriteTermIfSet(markup, psiMs, MakerTerms::kGenericInstrumentModel);
        if (!instrument.description.empty())
            WriteUserParam(markup, "InstrumentDescription", instrument.description);
    }
    // The three components are numbered in the order ions pass them: source, analyzer, detector.
    // Count and order values have to be changed together.
    OpenMzMlElement(markup, "componentList", {{"count", "3"}});
    OpenMzMlElement(markup, "source", {{"order", "1"}});
    WriteCvParam(markup, psiMs, instrument.sourceAccession);
    CloseMzMlElement(markup, "source");
    OpenMzMlElement(markup, "analyzer", {{"order", "2"}});
    WriteCvParam(markup, psiMs, instrument.analyzerAccession);
    CloseMzMlElement(markup, "analyzer");
    OpenMzMlElement(markup, "detector", {{"order", "3"}});
    WriteCvParam(markup, psiMs, instrument.detectorAccession);
    CloseMzMlElement(markup, "detector");
    CloseMzMlElement(markup, "componentList");
    WriteEmptyMzMlElement(markup, "softwareRef", {{"ref", "instrumentSoftware"}});
    CloseMzMlElement(markup, "instrumentConfiguration");
    CloseMzMlElement(markup, "instrumentConfigurationList");
}

void WriteDataProcessing(CXmlStreamWriter& markup, const COboReader& psiMs, const ExportJobData& job) {
    OpenMzMlElement(markup, "dataProcessingList", {{"count", "1"}});
    OpenMzMlElement(markup, "dataProcessing", {{"id", "exportation"}});
    // Incremented before each use, so the steps that apply are numbered without gaps. A
    // recalibrated line export gets 1 for peak picking, 2 for recalibration and 3 for the
    // conversion; a plain profile export gets 1 for the conversion.
    int order = 0;
    if (!job.exportProfile) {
        OpenMzMlElement(markup, "processingMethod",
                        {{"order", formatInteger(++order)}, {"softwareRef", "instrumentSoftware"}});
        WriteCvParam(markup, psiMs, "MS:1000035");
        CloseMzMlElement(markup, "processingMethod");
    }
    if (job.useRecalibratedSpectra) {
        OpenMzMlElement(markup, "processingMethod",
                        {{"order", formatInteger(++order)}, {"softwareRef", "recalibrationSoftware"}});
        WriteCvParam(markup, psiMs, "MS:1001485");
        WriteCvParamValue(markup, psiMs, "MS:1000747", std::string());
        WriteUserParam(markup, "RecalibrationGuid", std::string());
        CloseMzMlElement(markup, "processingMethod");
    }
    OpenMzMlElement(markup, "processingMethod",
                    {{"order", formatInteger(++order)}, {"softwareRef", "exportSoftware"}});
    WriteCvParam(markup, psiMs, "MS:1000544");
    WriteCvParamValue(markup, psiMs, "MS:1000747", FormatCurrentUtc());
    CloseMzMlElement(markup, "processingMethod");
    CloseMzMlElement(markup, "dataProcessing");
    CloseMzMlElement(markup, "dataProcessingList");
}

/// Per spectrum of the quick information, its activation codes; empty without quick information.
std::vector<std::vector<int32_t>> ReadActivationLists(const ExportJobData& job) {
    std::vector<std::vector<int32_t>> lists;
    const std::shared_ptr<const OMRA::READ::IQuickInfo> quickInfo = job.analysis->GetQuickInfo();
    if (!quickInfo) return lists;
    const uint32_t count = quickInfo->GetCount();
    lists.resize(count);
    for (uint32_t k = 0; k < count; ++k) {
        std::vector<int32_t> codes;
        // Codes that are not delivered leave an empty list in place, so the indices of the
        // following entries stay right.
        if (quickInfo->GetActivationCodes(codes, k) == OMRA::READ::kDelivered) lists[k] = std::move(codes);
    }
    return lists;
}

// ---- the spectra --------------------------------------------------------------------------

/// A spectrum read and waiting to be written. A failure met while reading it is kept and raised
/// when its turn comes, so that the document and the log hold what the serial order writes.
struct PendingSpectrum {
    ScanInfo record;
    // Set once reading has reached the arrays. It decides whether an element is written at all and
    // in which of the two failure slots an exception lands.
    bool hasData = false;
    /// Raised before the spectrum's progress line (parameters, calibrator, data).
    std::exception_ptr readFailure;
    /// Raised after it (the arrays).
    std::exception_ptr arrayFailure;
    // The two arrays differ in length. Such a spectrum is not submitted for encoding, and the
    // mismatch is handled at its turn in WriteFront.
    bool corrupted = false;
    /// Whether the task went to the pool.
    bool submitted = false;
    // Holds pointers to the arrays in `record`, so this object must not move while the task is
    // outstanding. The window stores it through a unique_ptr for that reason: moving the pointer
    // leaves the arrays where they are.
    MzMlEncodingTask task;
    /// The arrays' check, taken before they were encoded, and what the spectrum leaves out.
    PeakValueCheck peaks;
    // Started when the spectrum is read and told when it is written, so the notes appear in
    // document order.
    CScanValueNotes notes;
};

// Runs the read, encode and write steps for the spectra of one document. Read fills a
// PendingSpectrum, Run submits it and adds it to the window, and WriteFront takes the oldest one
// out, waits for its texts and writes it. Reading and writing both happen on the calling thread;
// just the encoding moves to workers. It holds references to its constructor's arguments, which
// have to outlive it.
class SpectrumLoop {
public:
    SpectrumLoop(ConversionContext& context, CXmlStreamWriter& markup, const CExportJob& job,
                 const MzMlVocabularies& vocabularies, const MzMlWriterOptions& options,
                 const std::vector<bool>& written)
        : m_context(context),
          m_job(job),
          m_written(written),
          m_vocabularies(vocabularies),
          m_wide(context.Precision64()),
          m_markup(markup),
          m_statistics(options.statistics),
          m_readAhead(ReadAheadOf(options)) {
        // Exactly one of the two encoders is created, and WriteFront tells serial from pooled
        // operation by whether m_pool is set.
        if (options.workerThreads == 0) {
            m_encoder = std::make_unique<CMzMlArrayEncoder>(options.compression, options.compressionLevel);
        } else {
            m_pool = std::make_unique<CMzMlEncodingPool>(options.workerThreads, options.compression,
                                                         options.compressionLevel);
        }
    }

    ~SpectrumLoop() {
        // The peaks are published here so that they are filled in even when Run leaves by an
        // exception. They have to be read before the pool is reset, as the pool holds the task
        // count.
        if (m_statistics) {
            m_statistics->peakPendingSpectra = m_readAhead.GetPeakSpectra();
            m_statistics->peakPendingTasks = m_pool ? m_pool->GetPeakOutstanding() : 0;
        }
        // Workers may still hold arrays of pending spectra: stop them before those go.
        m_pool.reset();
    }

    void Run() {
        m_activationLists = ReadActivationLists(m_job);
        const std::vector<std::shared_ptr<const OMRA::READ::IMSSpectrum>>& spectra = m_context.MzMl().spectra;
        for (std::size_t position = 0; position < spectra.size(); ++position) {
            std::unique_ptr<PendingSpectrum> pending = Read(position);
            if (!pending) continue;
            // A failure may still have complete spectra queued ahead of it. They are written
            // first, and the failure is raised when its own entry reaches the front.
            const bool failed = pending->readFailure || pending->arrayFailure || pending->corrupted;
            // A spectrum without data has nothing to encode, and a failed one is not going to be
            // written, so neither is submitted.
            if (m_pool && pending->hasData && !failed) {
                pending->task.masses = &pending->record.masses;
                pending->task.intensities = &pending->record.intensities;
                pending->task.wide = m_wide;
                m_pool->Submit(pending->task);
                pending->submitted = true;
            }
            // The byte count given here has to be the one WriteFront later gives to Pop, so the
            // arrays must keep their sizes while the spectrum is in the window.
            m_readAhead.Push(pending->submitted, ArrayBytes(*pending));
            m_window.push_back(std::move(pending));
            // Nothing after a failure is read: the serial order never reaches it.
            while (!m_window.empty() && (failed || m_readAhead.Full())) WriteFront();
            if (failed) return;
        }
        while (!m_window.empty()) WriteFront();
    }

private:
    /// Steps that read a spectrum: its record, its calibrator, its data and its arrays. Empty
    /// for a spectrum that cannot be described (no spectrum, no parameters).
    std::unique_ptr<PendingSpectrum> Read(std::size_t position) {
        // An empty place in the list is skipped without a progress line, while the positions after
        // it keep their numbers.
        if (!m_context.MzMl().spectra[position]) return nullptr;
        auto pending = std::make_unique<PendingSpectrum>();
        ScanInfo& record = pending->record;
        bool described = true;
        SpectrumReadHooks hooks;
        // Without enhanced MS/MS any spectrum written can be named by its base peak.
        const std::vector<std::size_t>& lastReferrers = m_context.MzMl().lastReferrers;
        hooks.keepParentLines =
            !m_job.useEnhancedMSMS || (position < lastReferrers.size() && lastReferrers[position] > position);
        // Returning false stops the reading. `described` separates the two reasons: without
        // parameters the spectrum vanishes, whereas one that is merely not to be written is still
        // queued for its progress line.
        hooks.afterParameter = [this, position, &described](ScanInfo& info) {
            described = static_cast<bool>(info.parameter);
            if (!described) return false;
            // The spectrum's own number: its place in the list, whatever was not written before it.
            info.spectrumNumber = qorv::sys::clampToInt32(position + 1);
            info.listPosition = static_cast<int32_t>(position);
            return position < m_written.size() && m_written[position];
        };
        hooks.afterData = [this, position](ScanInfo& info) {
            if (!info.data) RaiseMissingSpectrumData(m_context, m_job, position);
        };
        // From here on a failure is the arrays': written after the spectrum's progress line.
        hooks.beforeArrays = [this, position, &pending](ScanInfo& info) {
            info.activationCode = ActivationCodeOf(position);
            if (info.activationCode == kActivationWithoutPrecursor && !info.msLevelWithheld) {
                // With this activation code the level follows from the masses known: none gives
                // level 2, one gives level 3.
                info.msLevel = static_cast<uint16_t>(info.precursorMasses.size() + 2);
            }
            pending->hasData = true;
        };
        // Exceptions are stored instead of leaving this method, because spectra ahead of this one
        // may still be waiting to be written.
        try {
            if (!FillScanInfo(m_job, position, record, hooks))
                return described ? std::move(pending) : nullptr;
            pending->corrupted = !record.lengthsAgree;
            // Before the arrays are handed to the encoders: points that are no numbers leave them.
            pending->notes.Start(record.spectrumNumber);
            // The verdict has to be taken before Run submits the arrays, since workers may read
            // them from then on. The last argument tells the check that values are written in 32
            // bits.
            if (!pending->corrupted) pending->peaks = CheckPeakValues(record, pending->notes, true, !m_wide);
        } catch (...) {
            (pending->hasData ? pending->arrayFailure : pending->readFailure) = std::current_exception();
        }
        return pending;
    }

    /// The last activation code of the spectrum's quick-information entry (its index in the
    /// analysis), 0 when it has none.
    uint32_t ActivationCodeOf(std::size_t position) const {
        // The record's number may be negative or beyond the quick information, so it is checked on
        // both sides before it is used as an index.
        if (m_activationLists.empty() || position >= m_job.records.size()) return 0;
        const int32_t index = m_job.records[position].number;
        if (index < 0 || static_cast<std::size_t>(index) >= m_activationLists.size()) return 0;
        const std::vector<int32_t>& codes = m_activationLists[static_cast<std::size_t>(index)];
        return codes.empty() ? 0 : static_cast<uint32_t>(codes.back());
    }

    static CMzMlReadAhead ReadAheadOf(const MzMlWriterOptions& options) {
        if (options.workerThreads == 0) return CMzMlReadAhead(0, 0, 0);
        // Without an explicit lookahead there are two tasks per worker: 4 workers give a limit of
        // 8, and a ninth held task forces the oldest spectrum out. The spectrum limit is raised to
        // at least the task limit, so that it cannot cut the task window short.
        const std::size_t tasks =
            options.lookahead != 0 ? options.lookahead : 2 * std::size_t{options.workerThreads};
        return CMzMlReadAhead(tasks, options.lookaheadBytes, std::max(tasks, options.lookaheadSpectra));
    }

    static std::size_t ArrayBytes(const PendingSpectrum& pending) {
        // Counts both arrays in their unencoded size: 1000 points take 16000 bytes. The encoded
        // texts and the kept line data are not part of it.
        return (pending.record.masses.size() + pending.record.intensities.size()) * sizeof(double);
    }

    void WriteFront() {
        // The entry leaves the window before it is written, so an exception raised below does not
        // leave it queued.
        const std::unique_ptr<PendingSpectrum> pending = std::move(m_window.front());
        m_window.pop_front();
        m_readAhead.Pop(pending->submitted, ArrayBytes(*pending));
        // A failure from before the arrays is raised without a progress line; one from the arrays
        // is raised after it, which keeps the log in the order of serial writing.
        if (pending->readFailure) std::rethrow_exception(pending->readFailure);
        LogSpectrumProgress(m_context.GetLog(), pending->record.spectrumNumber, CountSpectra(m_job));
        // A spectrum that is not written ends here, with its progress line as its one trace.
        if (!pending->hasData) return;
        if (pending->arrayFailure) std::rethrow_exception(pending->arrayFailure);
        if (pending->corrupted) CheckArrayLengths(m_context, pending->record);
        MzMlEncodingTask& task = pending->task;
        LogCompressionFailure(m_context.GetLog(), [&] {
            if (m_pool) {
                // Waits for this spectrum's task and not for whichever finishes first, which keeps
                // the document in list order. A worker's exception is carried in the task and
                // raised again here, on the calling thread.
                m_pool->Wait(task);
                if (task.failure) std::rethrow_exception(task.failure);
            } else {
                m_encoder->Encode(MzMlArrayKind::Masses, pending->record.masses, m_wide, task.mzText);
                m_encoder->Encode(MzMlArrayKind::Intensities, pending->record.intensities, m_wide,
                                  task.intensityText);
            }
        });
        WriteMzMlSpectrumElement(m_context, m_markup, m_vocabularies.psiMs, m_vocabularies.units,
                                 pending->record, m_job, task.mzText, task.intensityText, pending->peaks,
                                 pending->notes);
    }

    ConversionContext& m_context;
    const CExportJob& m_job;
    /// Per list position: whether the spectrum is written (FindWrittenSpectra).
    const std::vector<bool>& m_written;
    const MzMlVocabularies& m_vocabularies;
    const bool m_wide;
    /// The document's writer: the spectra go into its buffer between the frame's lines.
    CXmlStreamWriter& m_markup;
    // Filled at the start of Run, before the first Read, because ActivationCodeOf takes an empty
    // list to mean that there is no quick information.
    std::vector<std::vector<int32_t>> m_activationLists;
    MzMlPipelineStatistics* const m_statistics;
    CMzMlReadAhead m_readAhead;
    std::unique_ptr<CMzMlArrayEncoder> m_encoder;
    // Declared before the pool, so that the pool, destroyed first, joins its workers while the
    // arrays they read still exist.
    std::deque<std::unique_ptr<PendingSpectrum>> m_window;
    std::unique_ptr<CMzMlEncodingPool> m_pool;
};

// The range is checked against the text's length, so callers may pass a position at or beyond its
// end and get false.
bool IsDigits(const std::string& text, std::size_t at, std::size_t count) {
    if (at + count > text.size()) return false;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
}

// Expects digits that were checked before. Nine are the most it is given, which keeps the value
// below the limit of a 32-bit int.
int Number(const std::string& text, std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) value = value * 10 + (text[i] - '0');
    return value;
}

}  // namespace

// Decides whether a text can stand as an XML Schema dateTime. It walks through the text once, part
// by part, and checks the ranges after the whole shape has matched. "2021-02-29T10:00:00" has the
// right shape but is refused because 2021 is no leap year.
bool IsXsDateTime(const std::string& text) {
    std::size_t at = text.empty() || text[0] != '-' ? 0 : 1;
    std::size_t yearDigits = 0;
    while (at + yearDigits < text.size() && text[at + yearDigits] >= '0' && text[at + yearDigits] <= '9') {
        ++yearDigits;
    }
    // Four digits or more, no leading zero beyond four, and no year 0000.
    if (yearDigits < 4 || yearDigits > 9 || (yearDigits > 4 && text[at] == '0')) return false;
    const int year = Number(text, at, yearDigits);
    if (year == 0) return false;
    at += yearDigits;
    if (at >= text.size() || text[at] != '-' || !IsDigits(text, at + 1, 2)) return false;
    const int month = Number(text, at + 1, 2);
    at += 3;
    if (at >= text.size() || text[at] != '-' || !IsDigits(text, at + 1, 2)) return false;
    const int day = Number(text, at + 1, 2);
    at += 3;
    if (at >= text.size() || text[at] != 'T' || !IsDigits(text, at + 1, 2)) return false;
    const int hour = Number(text, at + 1, 2);
    at += 3;
    if (at >= text.size() || text[at] != ':' || !IsDigits(text, at + 1, 2)) return false;
    const int minute = Number(text, at + 1, 2);
    at += 3;
    if (at >= text.size() || text[at] != ':' || !IsDigits(text, at + 1, 2)) return false;
    const int second = Number(text, at + 1, 2);
    at += 3;
    // Remembers whether the fraction is zero, for the hour 24 rule at the end: "24:00:00.0" is
    // allowed and "24:00:00.5" is not.
    bool fractionZero = true;
    if (at < text.size() && text[at] == '.') {
        ++at;
        const std::size_t start = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            if (text[at] != '0') fractionZero = false;
            ++at;
        }
        // A decimal point needs at least one digit after it.
        if (at == start) return false;
    }
    if (at < text.size()) {
        if (text[at] == 'Z') {
            ++at;
        } else if (text[at] == '+' || text[at] == '-') {
            if (!IsDigits(text, at + 1, 2) || at + 3 >= text.size() || text[at + 3] != ':' ||
                !IsDigits(text, at + 4, 2)) {
                return false;
            }
            const int zoneHours = Number(text, at + 1, 2);
            const int zoneMinutes = Number(text, at + 4, 2);
            // Offsets reach up to 14:00 exactly, so "+14:00" passes and "+14:30" does not.
            if (zoneHours > 14 || zoneMinutes > 59 || (zoneHours == 14 && zoneMinutes != 0)) return false;
            at += 6;
        } else {
            return false;
        }
    }
    // Anything left after the zone, such as a trailing blank, makes the text invalid.
    if (at != text.size()) return false;
    static const int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is tested first because it indexes the table of days. February has 29 days there,
    // and the leap year test below takes the extra day away again.
    if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month == 2 && day == 29 && !leap) return false;
    if (minute > 59 || second > 59) return false;
    // Hour 24 is accepted just as midnight at the end of a day, with minutes, seconds and fraction
    // all zero.
    return hour < 24 || (hour == 24 && minute == 0 && second == 0 && fractionZero);
}

MzMlWriterOptions GetDefaultMzMlWriterOptions() {
    MzMlWriterOptions options;
    options.compression = MzMlCompression::ByArrayKind;
    options.workerThreads = GetDefaultEncodingWorkers();
    return options;
}

// Sets the state up for the job's spectra. Null spectra are copied too, so that a position means
// the same in this list, in the job's records and in the table of written numbers.
void CollectMzMlSpectra(MzMlWriterState& state, const ExportJobData& job) {
    state.spectra.clear();
    state.spectra.reserve(job.records.size());
    for (const SpectrumRecord& record : job.records) state.spectra.push_back(record.spectrum);
    state.writtenNumbers.assign(job.records.size(), 0);
    state.enhancedParents.clear();
    state.lastReferrers.clear();
    // Without enhanced MS/MS the list of last referrers stays empty; parents are then found by
    // their base peak and the list is not consulted.
    if (job.useEnhancedMSMS) state.lastReferrers = FindLastEnhancedReferrers(job);
}

void WriteMzMl(ConversionContext& context, const CExportJob& job) {
    WriteMzMl(context, job, GetDefaultMzMlWriterOptions());
}

// Writes the frame, runs the spectrum loop and closes the document. An exception from a step
// passes to the caller, and the closing tags are then not written.
void WriteMzMl(ConversionContext& context, const CExportJob& job, const MzMlWriterOptions& options) {
    CXmlStreamWriter markup(context.Output());
    MzMlWriterState& state = context.MzMl();
    // The state belongs to the context and may hold an earlier document. Base peaks left over from
    // it would give precursors references to spectra this document does not contain.
    state.spectra.clear();
    state.basePeaks.clear();
    state.enhancedParents.clear();
    state.lastReferrers.clear();
    state.writtenNumbers.clear();
    state.writtenSpectra = 0;
    state.perSpectrumSourceFiles = false;

    OpenMzMlElement(markup, "mzML",
                    {{"xmlns", kMzMlNamespace},
                     {"xsi:schemaLocation", kMzMlSchemaLocation},
                     {"version", "1.1.0"},
                     {"xmlns:xsi", kXmlSchemaInstance}});
    const MzMlVocabularies vocabularies = LoadMzMlVocabularies(context.GetLog());
    const COboReader& psiMs = vocabularies.psiMs;
    OpenMzMlElement(markup, "cvList", {{"count", "2"}});
    for (const COboReader* vocabulary : {&vocabularies.psiMs, &vocabularies.units}) {
        WriteEmptyMzMlElement(markup, "cv",
                              {{"id", vocabulary->id},
                               {"fullName", vocabulary->fullName},
                               {"version", vocabulary->version},
                               {"URI", vocabulary->uri}});
    }
    CloseMzMlElement(markup, "cvList");

    CollectMzMlSpectra(state, job);
    // Has to be stored before the loop starts, because the spectrum ids are built from it and must
    // name the source files just listed.
    state.perSpectrumSourceFiles = WriteFileDescription(markup, psiMs, job);
    WriteSampleAndSoftware(markup, psiMs, job);
    WriteInstrument(markup, psiMs, job);
    WriteDataProcessing(markup, psiMs, job);

    // Worked out ahead of the loop because the spectrum list declares its count in the start tag,
    // before the spectra are read. The loop uses the same flags to choose what it writes, so the
    // two agree.
    const std::vector<bool> written = FindWrittenSpectra(job);
    context.Log("Converting " + formatInteger(CountSpectra(job)) + " spectra to mzML...", kLogMessage);
    if (IsXsDateTime(job.acquisitionDateTime)) {
        OpenMzMlElement(markup, "run",
                        {{"id", "run"},
                         {"defaultInstrumentConfigurationRef", "instrument"},
                         {"startTimeStamp", job.acquisitionDateTime}});
    } else {
        // An empty or unreadable time would break the document's schema.
        OpenMzMlElement(markup, "run", {{"id", "run"}, {"defaultInstrumentConfigurationRef", "instrument"}});
    }
    OpenMzMlElement(
        markup, "spectrumList",
        {{"count", formatInteger(CountWritten(written))}, {"defaultDataProcessingRef", "exportation"}});
    state.latestMs1 = 1;
    {
        // The inner block ends the loop's life before the list is closed, so the workers have
        // stopped and the statistics are filled in by then.
        SpectrumLoop loop(context, markup, job, vocabularies, options, written);
        loop.Run();
    }
    CloseMzMlElement(markup, "spectrumList");
    CloseMzMlElement(markup, "run");
    CloseMzMlElement(markup, "mzML");
    markup.Flush();
}

}  // namespace LMV
}  // namespace QORV
