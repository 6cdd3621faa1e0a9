#pragma once
// The pieces of the main export (CExportJob::Export) that stand on their own: the output name,
// the instrument description, the operator's name, the check that the requested kind of
// spectra exists, the input's SHA-1 and the spectrum folders a Voxen document names.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "app/engine/conversion_log.h"
#include "app/engine/conversion_run.h"
#include "omra/src/omradef/read_interfaces.h"

namespace QORV {
namespace LMV {

/// The XML declaration every XML output starts with.
inline constexpr const char* kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";

/// The output file path. `output` is the client's output (empty, ".d", a name, an existing
/// folder or a path), `fullPath` the analysis path, `extension` the format's (".mzXML").
/// The format's extension is added unless the name holds it, compared without regard to case.
/// Characters that file names cannot hold (? : \ / * " < > | and control characters) become
/// "_". A default name (the sample name) longer than 255 bytes, with `appendedBytes` more for
/// what a writer appends to it (a CSV file set's "_NNNNN_T.csv"), becomes "Analysis" and the
/// extension, and `givenUpBytes`, when given, is set to the length of the name given up, those
/// bytes included (0 otherwise), so that the conversion can tell it; a name the client gave (a
/// file name, or ".d") is kept whatever its length, so that opening the output fails rather than
/// writing another file. Separators of the result are '/'.
std::string MakeOutputPath(const std::string& output, const std::string& fullPath,
                           const std::string& sampleName, int32_t dataFormatId, const std::string& extension,
                           std::size_t* givenUpBytes = nullptr, std::size_t appendedBytes = 0);

/// No file system holds a file name longer than this many bytes.
inline constexpr std::size_t kMaxFileNameBytes = 255;

/// The warning that the output is not named after the sample: `written` (the output path, or for
/// a CSV set the base of its names with `files` set) is written in place of a name of
/// `givenUpBytes` bytes, which no file system holds.
std::string SampleNameTooLongWarning(const std::string& written, std::size_t givenUpBytes, bool files);

/// `path` when `run` is null, keeps no output names or has not written it yet; otherwise the
/// first free of the folder's `alternativeName` + `extension` and `<stem>_N` + `extension` (N = 2,
/// 3, ...). The path returned counts as written in the run. For a CSV file set, `path` is the base
/// of its names and `extension` empty.
std::string ClaimOutputPath(ConversionRun* run, const std::string& path, const std::string& alternativeName,
                            const std::string& extension);

/// The name that the output ".d" gives an analysis (its folder's name, without extension).
std::string GetAnalysisFolderName(const std::string& fullPath, int32_t dataFormatId);

class ConversionContext;
struct ExportJobData;
struct SpectrumRecord;
/// Claims the context's output path in its run (ClaimOutputPath with the analysis folder's name
/// of `job`) and, when it had to change, says so in the context's log.
void ClaimOutputName(ConversionContext& context, const ExportJobData& job, const std::string& extension);

/// A warning of the conversion of `job`: the conversion goes on. Written to the context's log as a
/// message headed "WARNING: " and noted in its run for the front end, under the name the driver
/// gives a failure of this conversion.
void WarnOfConversion(ConversionContext& context, const ExportJobData& job, const std::string& text);

/// A value of the analysis description that the back end could not read, and why.
struct UnreadValue {
    std::string value;   ///< what the description lacks ("ion source")
    std::string reason;  ///< the back end's exception text
};

/// Reads one optional value of the analysis description through `read`. The description of an
/// analysis whose spectra are readable never ends a conversion: when the back end cannot read
/// the value (a standard exception, the data-access and base-library families included), the
/// value stays as `read` left it, and `value` with the exception's text is appended to
/// `unread`. MZXMLException (an interrupted conversion), std::bad_alloc and anything else pass
/// unchanged.
template <class Read>
void ReadOptionalValue(std::vector<UnreadValue>& unread, const char* value, Read&& read) {
    try {
        read();
    } catch (const MZXMLException&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        unread.push_back(UnreadValue{value, e.what()});
    }
}

struct DetectorInfo {
    std::string instrumentModel;
    std::string ionSourceType;
    std::string analyzerType;
    std::string detectorAccession;
    std::string instrumentIdentifier;
    std::string instrumentType;
    /// The values the back end could not read; the description is written without them.
    std::vector<UnreadValue> unread;
};

/// The instrument description from the instrument code and ion source of the meta information;
/// the instrument information's third text, when there is one, is the identifier. The model
/// names of the maker's instruments are not known and stay empty. A value the back end cannot
/// read is left as for an analysis that does not have it (ReadOptionalValue): an unknown ion
/// source is the empty text, an unknown instrument code gives no analyser and the default
/// detector.
DetectorInfo GetDetectorInfo(const OMRA::READ::IAcquiredDataMetaInfo& metaInfo,
                             const OMRA::READ::IInstrumentInfo* instrumentInfo);

/// The operator's name split at its first blank into first and last name.
void SplitAtFirstSpace(std::string& firstName, std::string& lastName,
                       const OMRA::READ::IAcquiredDataMetaInfo& metaInfo);

/// True when the requested kind of spectra can be exported; otherwise writes the reason (with
/// the hint for the command line) to `log` and returns false. `records` must not be empty.
/// Refused only when no spectrum holds data of the requested kind.
[[nodiscard]] bool CheckSpectraAvailable(
    const ILogMessagePtr& log, const std::vector<SpectrumRecord>& records,
    const std::vector<std::shared_ptr<const OMRA::READ::ISegment>>& segments,
    const OMRA::READ::IAcquiredDataMetaInfo& metaInfo, bool profile, bool firstFlagBit0, bool firstFlagBit1);

/// True when the first entry of `values` with identifier `id` holds a value above 0.
bool HasPositiveParameterValue(const std::vector<std::pair<int32_t, std::vector<double>>>& values,
                               int32_t id);
bool HasPositiveParameterValue(const std::vector<std::pair<int32_t, double>>& values, int32_t id);

/// The SHA-1 of the file at `path` as 40 lower-case hex digits, read once in 1 MiB blocks.
/// A path that is no readable regular file (a folder, say) raises std::runtime_error.
std::string HashFile(const std::string& path);

/// The SHA-1 of the files at `paths` read one after the other, as HashFile gives it for their
/// concatenation. A path that is no readable regular file raises std::runtime_error.
std::string HashFiles(const std::vector<std::string>& paths);

/// Whether the job's mzML document names a source file for each spectrum (a Voxen analysis).
bool NamesSpectrumSourceFiles(const ExportJobData& job);

/// The identifier of the parameter under which a Voxen spectrum names its folder; -1 without one.
/// Exceptions of the data access pass unchanged.
int32_t SpectrumFolderParameterId(const ExportJobData& job);

/// The folder the spectrum's `parameter` names under `folderId`; empty when it does not say.
std::string SpectrumFolder(const OMRA::READ::IMSSpectrumParameter& parameter, int32_t folderId);

}  // namespace LMV
}  // namespace QORV
