#include "app/engine/main_export.h"

#include <cryptopp/sha.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <iterator>
#include <limits>
#include <map>
#include <stdexcept>

#include "app/engine/conversion_log.h"
#include "app/engine/conversion_run.h"
#include "app/engine/export_job.h"
#include "app/engine/interruption.h"
#include "app/engine/output_file.h"
#include "app/engine/output_utilities.h"
#include "app/engine/written_spectra.h"
#include "foundation/gvl/src/generic/gvl_exception.h"
#include "foundation/gvl/src/generic/string_helper.h"
#include "foundation/sysutils/src/lib/number_text.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"
#include "omra/src/omradef/data_format_id.h"
#include "omra/src/omrageneric/spectrum_type_key.h"
#include "omra/src/omrahelper/folder_helper.h"
#include "omra/src/omrahelper/path_helper.h"
#include "platform/files/file_io.h"
#include "platform/paths/path_separators.h"

namespace QORV {
namespace LMV {

namespace {

using OMRA::READ::kDelivered;

const char kDefaultName[] = "Analysis";
const std::size_t kHashBlockBytes = 1024 * 1024;
const char kNoLineSpectra[] =
    " No line spectra found. Try to export profile spectra instead, use \"-raw 1\".";
const char kNoProfileSpectra[] =
    " No further profile spectra found. Try to export line spectra instead, use \"-raw 0\".";
const char kNoProfileSpectraAtAll[] = " No profile spectra found.";

/// Passes every line on to the conversion log and keeps the last message: a refusal's hint.
class HintKeepingLog : public ILogMessage {
public:
    explicit HintKeepingLog(ILogMessagePtr log) : m_log(std::move(log)) {}

    void Log(const std::string& text, int32_t kind) override {
        if (m_log) m_log->Log(text, kind);
        if (kind == kLogMessage) m_hint = text;
    }
    /// The hint without the blanks around it; `fallback` when there is none.
    std::string Reason(const std::string& fallback) const {
        const std::size_t first = m_hint.find_first_not_of(' ');
        if (first == std::string::npos) return fallback;
        return m_hint.substr(first, m_hint.find_last_not_of(' ') + 1 - first);
    }

private:
    ILogMessagePtr m_log;
    std::string m_hint;
};

bool IsSeparator(char c) { return lumivane::platform::IsPathSeparator(c); }

std::size_t FindLastSeparator(const std::string& text) {
    return lumivane::platform::FindLastPathSeparator(text);
}

/// The position of the last "/FID" or "\FID", the name compared without regard to case.
std::size_t FindLastFidComponent(const std::string& text) {
    for (std::size_t i = text.size() >= 4 ? text.size() - 4 + 1 : 0; i > 0; --i) {
        const std::size_t at = i - 1;
        if (!IsSeparator(text[at])) continue;
        if (GVL::GENERIC::CStringHelper::EqualsNoCase(text.substr(at + 1, 3), "FID")) return at;
    }
    return std::string::npos;
}

/// The text after the fourth separator counted from the end, so that the last four folder
/// levels name the file; the whole text when it has fewer separators.
std::string LastFourLevels(const std::string& text) {
    std::size_t seen = 0;
    for (std::size_t i = text.size(); i > 0; --i) {
        if (IsSeparator(text[i - 1]) && ++seen == 4) return text.substr(i);
    }
    return text;
}

bool IsForbiddenInName(unsigned char c) {
    switch (c) {
        case '?':
        case ':':
        case '\\':
        case '/':
        case '*':
        case '"':
        case '<':
        case '>':
        case '|':
            return true;
        default:
            return c < 0x20 || c == 0x7F;
    }
}

const std::map<int32_t, const char*>& IonSourceTexts() {
    static const std::map<int32_t, const char*> texts = {
        {1, "ESI"}, {2, "APCI"}, {3, "ESI"}, {4, "ESI"}, {5, "APPI"}, {6, "AP MALDI"}, {7, "MALDI"}};
    return texts;
}

/// Whether `text` holds `part`, letters compared without regard to case ("run1.mzml" holds
/// ".mzML").
bool ContainsIgnoringCase(const std::string& text, const std::string& part) {
    return GVL::GENERIC::CStringHelper::FindNoCase(text, part) >= 0;
}

/// Whether the main export keeps the record: its condition value is not above 0 and its flags
/// say it has profile or line data.
bool IsExportedRecord(const SpectrumRecord& record) {
    const bool conditionMet = record.hasConditionValue && !(record.conditionValue > 0.0);
    const bool hasData = record.hasDataFlags && (record.dataFlags & 3) != 0;
    return conditionMet && hasData && !record.lostWhole;
}

/// Whether the record is left out only for its flags, which announce neither profile nor line
/// data, or as a spectrum lost whole: its condition value lets it take part in an MS(n) history.
bool IsHistoryOnlyRecord(const SpectrumRecord& record) {
    const bool conditionMet = record.hasConditionValue && !(record.conditionValue > 0.0);
    const bool withoutData = record.lostWhole || (record.hasDataFlags && (record.dataFlags & 3) == 0);
    return conditionMet && withoutData;
}

}  // namespace

std::string MakeOutputPath(const std::string& output, const std::string& fullPath,
                           const std::string& sampleName, int32_t dataFormatId, const std::string& extension,
                           std::size_t* givenUpBytes, std::size_t appendedBytes) {
    if (givenUpBytes != nullptr) *givenUpBytes = 0;
    std::string folder;
    std::string name = kDefaultName;
    bool namedByDefault = true;
    if (output.empty()) {
        if (!sampleName.empty()) name = sampleName;
    } else if (output == ".d") {
        if (!fullPath.empty()) {
            namedByDefault = false;
            if (dataFormatId == 1) {
                const std::size_t fid = FindLastFidComponent(fullPath);
                name = LastFourLevels(fid == std::string::npos ? fullPath : fullPath.substr(0, fid));
            } else {
                const std::size_t dot = fullPath.rfind(".d");
                const std::string stem = dot == std::string::npos ? fullPath : fullPath.substr(0, dot);
                const std::size_t separator = FindLastSeparator(stem);
                name = separator == std::string::npos ? stem : stem.substr(separator + 1);
            }
        }
    } else {
        const std::size_t separator = FindLastSeparator(output);
        if (separator == std::string::npos) {
            name = output;
            namedByDefault = false;
        } else if (OMRA::IsDirectory(output)) {
            folder = output;
            if (!IsSeparator(folder.back())) folder += '/';
            if (!sampleName.empty()) name = sampleName;
        } else {
            folder = output.substr(0, separator + 1);
            name = output.substr(separator + 1);
            namedByDefault = false;
        }
    }

    if (!ContainsIgnoringCase(name, extension)) name += extension;
    for (char& c : name) {
        if (IsForbiddenInName(static_cast<unsigned char>(c))) c = '_';
    }
    // No file system holds a longer name. A default name (the sample's) gives way to the
    // default "Analysis"; a name the client gave (a file name or ".d") stays, and opening the
    // output says that it is too long: nothing is written under a name nobody asked for.
    if (name.size() + appendedBytes > kMaxFileNameBytes && namedByDefault) {
        if (givenUpBytes != nullptr) *givenUpBytes = name.size() + appendedBytes;
        name = kDefaultName + extension;
    }

    if (!fullPath.empty() && folder.empty()) {
        if (OMRA::IsDirectory(fullPath)) {
            folder = fullPath + '/';
        } else if (OMRA::IsFile(fullPath)) {
            const std::size_t separator = FindLastSeparator(fullPath);
            if (separator != std::string::npos) folder = fullPath.substr(0, separator + 1);
        }
    }
    return lumivane::platform::ToNativeSeparators(folder + name);
}

std::string SampleNameTooLongWarning(const std::string& written, std::size_t givenUpBytes, bool files) {
    return (files ? "the output files are named " + written + "_NNNNN_T.csv"
                  : "the output is named " + written) +
           ": a name after the sample would be " + qorv::sys::formatInteger(givenUpBytes) +
           " bytes long, more than the " + qorv::sys::formatInteger(kMaxFileNameBytes) +
           " a file name may have";
}

std::string ClaimOutputPath(ConversionRun* run, const std::string& path, const std::string& alternativeName,
                            const std::string& extension) {
    if (run == nullptr || !run->KeepsOutputNames() || run->TryClaim(path)) return path;
    const std::size_t separator = FindLastSeparator(path);
    const std::string folder = separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
    std::string stem = path.substr(folder.size());
    if (!extension.empty() && stem.size() >= extension.size() &&
        ContainsIgnoringCase(stem.substr(stem.size() - extension.size()), extension)) {
        stem.resize(stem.size() - extension.size());
    }
    if (!alternativeName.empty()) {
        std::string name = alternativeName;
        for (char& c : name) {
            if (IsForbiddenInName(static_cast<unsigned char>(c))) c = '_';
        }
        const std::string alternative = folder + name + extension;
        if (name.size() + extension.size() <= kMaxFileNameBytes && run->TryClaim(alternative)) {
            return alternative;
        }
    }
    for (uint64_t suffix = 2;; ++suffix) {
        const std::string candidate = folder + stem + "_" + qorv::sys::formatInteger(suffix) + extension;
        if (run->TryClaim(candidate)) return candidate;
    }
}

std::string GetAnalysisFolderName(const std::string& fullPath, int32_t dataFormatId) {
    const std::string path = MakeOutputPath(".d", fullPath, std::string(), dataFormatId, std::string());
    const std::size_t separator = FindLastSeparator(path);
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

DetectorInfo GetDetectorInfo(const OMRA::READ::IAcquiredDataMetaInfo& metaInfo,
                             const OMRA::READ::IInstrumentInfo* instrumentInfo) {
    DetectorInfo info;
    info.detectorAccession = "MS:1000253";
    OMRA::READ::InstrumentKind kind;
    bool kindDelivered = false;
    ReadOptionalValue(info.unread, "instrument code",
                      [&] { kindDelivered = metaInfo.GetInstrumentKind(kind) == kDelivered; });
    if (kindDelivered) {
        info.instrumentIdentifier = qorv::sys::formatFixed(static_cast<double>(kind.value), 6);
        ReadOptionalValue(info.unread, "instrument name", [&] {
            std::string name;
            static_cast<void>(metaInfo.GetInstrumentName(name));
            info.instrumentType = std::move(name);
        });
        int32_t ionSource = 0;
        bool ionSourceDelivered = false;
        ReadOptionalValue(info.unread, "ion source",
                          [&] { ionSourceDelivered = metaInfo.GetIonSourceType(ionSource) == kDelivered; });
        if (ionSourceDelivered) {
            const auto found = IonSourceTexts().find(ionSource);
            if (found != IonSourceTexts().end()) info.ionSourceType = found->second;
        }
        switch (kind.code) {
            case 1:
            case 4:
                info.analyzerType = "TOF";
                break;
            case 2:
            case 5:
            case 6:
            case 7:
            case 8:
                info.analyzerType = "Quadrupole TOF";
                break;
            case 256:
            case 257:
            case 258:
            case 264:
            case 265:
                info.analyzerType = "TOF";
                info.ionSourceType = "MALDI";
                info.detectorAccession = "MS:1000026";
                break;
            case 512:
            case 513:
            case 528:
                info.analyzerType = "FT-ICR";
                info.detectorAccession = "MS:1000624";
                break;
            case 768:
            case 769:
            case 770:
                info.analyzerType = "Quadrupole Ion Trap";
                break;
            default:
                break;
        }
    }
    if (instrumentInfo) {
        ReadOptionalValue(info.unread, "instrument identifier",
                          [&] { info.instrumentIdentifier = instrumentInfo->GetThirdText(); });
    }
    return info;
}

void SplitAtFirstSpace(std::string& firstName, std::string& lastName,
                       const OMRA::READ::IAcquiredDataMetaInfo& metaInfo) {
    firstName.clear();
    lastName.clear();
    std::string name;
    if (metaInfo.GetOperatorName(name) != kDelivered || name.empty()) return;
    const std::size_t blank = name.find(' ');
    if (blank == std::string::npos) {
        lastName = name;
    } else if (blank + 1 == name.size()) {
        lastName = name.substr(0, blank);
    } else {
        firstName = name.substr(0, blank);
        lastName = name.substr(blank + 1);
    }
}

bool HasPositiveParameterValue(const std::vector<std::pair<int32_t, std::vector<double>>>& values,
                               int32_t id) {
    for (const auto& entry : values) {
        if (entry.first != id) continue;
        return std::any_of(entry.second.begin(), entry.second.end(), [](double v) { return v > 0.0; });
    }
    return false;
}

bool HasPositiveParameterValue(const std::vector<std::pair<int32_t, double>>& values, int32_t id) {
    for (const auto& entry : values) {
        if (entry.first == id) return entry.second > 0.0;
    }
    return false;
}

namespace {

/// Whether a value collection holds a positive value for `id`, in its list or scalar form.
template <typename Collection, typename... Key>
bool CollectionHasPositiveValue(const Collection& collection, int32_t id, const Key&... key) {
    std::vector<std::pair<int32_t, std::vector<double>>> lists;
    if (collection.GetParameterValues(lists, key...) == kDelivered && HasPositiveParameterValue(lists, id)) {
        return true;
    }
    std::vector<std::pair<int32_t, double>> scalars;
    return collection.GetParameterValues(scalars, key...) == kDelivered &&
           HasPositiveParameterValue(scalars, id);
}

/// Whether any spectrum of `records` announces line data (bit 1 of its flags).
bool AnyAnnouncesLines(const std::vector<SpectrumRecord>& records) {
    return std::any_of(records.begin(), records.end(), [](const SpectrumRecord& record) {
        return record.spectrum && record.hasDataFlags && (record.dataFlags & 2) != 0;
    });
}

/// The spectrum whose profile the intensity-compensation check looks at: the first with profile
/// data from the second spectrum on, or the first spectrum when it alone holds one.
std::shared_ptr<const OMRA::READ::IMSSpectrum> FindProfileSpectrum(
    const std::vector<SpectrumRecord>& records) {
    for (std::size_t i = 1; i < records.size(); ++i) {
        if (records[i].spectrum && records[i].spectrum->GetRawData()) return records[i].spectrum;
    }
    const auto& first = records.front().spectrum;
    return first && first->GetRawData() ? first : nullptr;
}

}  // namespace

bool CheckSpectraAvailable(const ILogMessagePtr& log, const std::vector<SpectrumRecord>& records,
                           const std::vector<std::shared_ptr<const OMRA::READ::ISegment>>& segments,
                           const OMRA::READ::IAcquiredDataMetaInfo& metaInfo, bool profile,
                           bool /*firstFlagBit0*/, bool firstFlagBit1) {
    // An export is refused only when no spectrum holds data of its kind: a spectrum without it is
    // passed over by the writers, whichever place it has.
    if (!profile) {
        if (AnyAnnouncesLines(records)) return true;
        log->Log(kNoLineSpectra, kLogMessage);
        return false;
    }
    if (records.size() < 2) return true;

    const std::shared_ptr<const OMRA::READ::IMSSpectrum> withProfile = FindProfileSpectrum(records);
    if (!withProfile) {
        // The hint to export line spectra only where some spectrum holds them.
        log->Log(AnyAnnouncesLines(records) ? kNoProfileSpectra : kNoProfileSpectraAtAll, kLogMessage);
        return false;
    }

    std::map<std::string, int32_t> definitions;
    static_cast<void>(metaInfo.GetParameterDefinitions(definitions));
    const auto coefficients = definitions.find("Processing_IntensityCompensationCoefficients");
    if (coefficients == definitions.end()) return true;
    const int32_t id = coefficients->second;

    bool present = false;
    const std::shared_ptr<const OMRA::READ::IMSSpectrumParameter> parameter = withProfile->GetParameter();
    int32_t index = 0;
    if (!segments.empty() && withProfile->GetIndex(index) == kDelivered && index >= 0 &&
        static_cast<std::size_t>(index) < segments.size() && segments[static_cast<std::size_t>(index)] &&
        parameter) {
        OMRA::SpectrumTypeKey key;
        if (parameter->GetSpectrumKey(key) == kDelivered && key.IsValid()) {
            present = CollectionHasPositiveValue(*segments[static_cast<std::size_t>(index)], id, key);
        }
    }
    if (!present && parameter) present = CollectionHasPositiveValue(*parameter, id);
    if (!present) return true;

    if (firstFlagBit1) {
        log->Log(
            " No profile data without IFAC (SCC) coefficients found. Try to export line spectra instead, "
            "use \"-raw 0\". ",
            kLogMessage);
    } else {
        log->Log(" No profile data without IFAC (SCC) coefficients found.", kLogMessage);
    }
    return false;
}

namespace {

/// A file to be hashed that cannot be opened or read: what the system said, and where.
class HashReadError : public std::runtime_error {
public:
    explicit HashReadError(const lumivane::platform::FileError& error)
        : std::runtime_error("cannot hash the input: " + error.Message()) {}
};

void HashInto(CryptoPP::SHA1& hash, const std::string& path, std::vector<unsigned char>& block) {
    lumivane::platform::FileDescriptor file;
    std::uint64_t length = 0;
    if (const lumivane::platform::FileError error =
            lumivane::platform::OpenRegularFileForReading(path, file, length)) {
        throw HashReadError(error);
    }
    for (;;) {
        std::size_t got = 0;
        if (const lumivane::platform::FileError error =
                lumivane::platform::ReadSome(file, block.data(), block.size(), got)) {
            throw HashReadError(error);
        }
        if (got == 0) break;
        hash.Update(block.data(), got);
    }
}

/// The SHA-1 of the files `forEachPath` names, read one after the other.
template <class ForEachPath>
std::string HashFilesOf(const ForEachPath& forEachPath) {
    CryptoPP::SHA1 hash;
    std::vector<unsigned char> block(kHashBlockBytes);
    forEachPath([&](const std::string& path) { HashInto(hash, path, block); });
    unsigned char digest[CryptoPP::SHA1::DIGESTSIZE];
    hash.Final(digest);
    return Sha1ToHex(digest);
}

}  // namespace

std::string HashFiles(const std::vector<std::string>& paths) {
    return HashFilesOf([&](const auto& hashFile) {
        for (const std::string& path : paths) hashFile(path);
    });
}

std::string HashFile(const std::string& path) { return HashFiles({path}); }

namespace {

/// The parameter under which a Voxen spectrum names its own folder.
constexpr char kSpectrumFolderParameter[] = "CurrSpecFile";

}  // namespace

bool NamesSpectrumSourceFiles(const ExportJobData& job) {
    return job.dataFormatId == OMRA::ToInt(OMRA::DataFormatId::VoxenFolder);
}

int32_t SpectrumFolderParameterId(const ExportJobData& job) {
    if (const auto meta = job.analysis->GetMetaInfo()) {
        std::map<std::string, int32_t> names;
        (void)meta->GetParameterDefinitions(names);
        const auto found = names.find(kSpectrumFolderParameter);
        if (found != names.end()) return found->second;
    }
    return -1;
}

std::string SpectrumFolder(const OMRA::READ::IMSSpectrumParameter& parameter, int32_t folderId) {
    std::vector<std::pair<int32_t, std::string>> texts;
    (void)parameter.GetParameterValues(texts);
    for (const auto& [id, text] : texts) {
        if (id == folderId) return text;
    }
    return std::string();
}

void ClaimOutputName(ConversionContext& context, const ExportJobData& job, const std::string& extension) {
    const std::string wanted = context.OutputPath();
    context.SetOutputPath(ClaimOutputPath(context.Run(), wanted,
                                          GetAnalysisFolderName(job.fullPath, job.dataFormatId), extension));
    if (context.OutputPath() != wanted) {
        context.Log(
            " " + wanted + " was written by this run already; writing " + context.OutputPath() + " instead.",
            kLogMessage);
    }
}

void WarnOfConversion(ConversionContext& context, const ExportJobData& job, const std::string& text) {
    context.Log("WARNING: " + text, kLogMessage);
    // Named as the driver names a failure of this conversion, so that a user reads the warnings
    // and failures of one input under one name.
    if (ConversionRun* run = context.Run()) {
        const std::string& reported = run->GetReportedInput();
        run->NoteWarning(reported.empty() ? job.fullPath : reported, text);
    }
}

void CExportJob::Export(const std::string& output) {
    try {
        RunExport(output);
    } catch (...) {
        // A failed conversion keeps no partial output under the output name.
        m_context.Output().Discard();
        throw;
    }
}

void CExportJob::RunExport(const std::string& output) {
    const FormatTraits& traits = GetFormatTraits(format);
    requestedOutput = output;
    m_context.SetOutputPath(output);
    exportProfile = profile;

    if (traits.hashesInput) HashInput();
    const std::shared_ptr<const OMRA::READ::IAcquiredDataMetaInfo> metaInfo = analysis->GetMetaInfo();
    if (!metaInfo) {
        m_context.Log("ERROR: no analysis meta info found in " + analysisName, kLogError);
        throw MZXMLException(kNoMetaInfo, "analysis has no meta info");
    }
    if (!traits.namesOwnFiles) ReadDescription(*metaInfo, traits);

    const std::shared_ptr<const OMRA::READ::IQuickInfo> quickInfo = analysis->GetQuickInfo();
    std::vector<SpectrumRecord> collected = CollectSpectra(quickInfo.get());
    // The output exists from here on, so that what the reading below logs follows its header line.
    if (!traits.namesOwnFiles) {
        m_context.Output().Open(m_context.OutputPath(), traits.hashesOutput);
        m_context.Log("Writing header data...", kLogMessage);
        if (traits.xml) WriteLine(m_context.Output(), kXmlDeclaration);
    }
    AddQuickInformation(collected, quickInfo.get());
    std::vector<SpectrumRecord> historyOnly = KeepExportedSpectra(collected);
    CheckSpectraExportable(*metaInfo);
    PlaceHistoryOnlySpectra(std::move(historyOnly));

    if (m_writer) {
        m_writer(m_context, static_cast<const CExportJob&>(*this));
    } else {
        traits.write(m_context, *this);
    }
    if (!traits.namesOwnFiles) {
        m_context.Output().Commit();
        m_context.Log("...finished conversion.", kLogMessage);
    }
    // A signal that came once nothing was left to write (while the finished files were renamed
    // into place) ends no conversion: the output is complete and stays.
    if (InterruptionSignal() != 0)
        Warn("a signal to stop came after the output was complete; the output is kept");
    WarnSpectraWritten();
}

std::size_t CExportJob::SpectraNotWritten() const noexcept {
    // The spectra the writers were to write but could not: those the reader skipped or lost to
    // damage, and those it delivered without the data their flags announce. Spectra left out by
    // design (a condition value above 0, no data of the exported kind) are not counted.
    // A spectrum lost whole that the analysis's lists give no data of the exported kind was
    // not to be written either.
    const OMRA::SpectrumDataKind kind =
        exportProfile ? OMRA::SpectrumDataKind::Profile : OMRA::SpectrumDataKind::Line;
    return m_skippedSpectra + (m_damageReports.SpectraLost() - m_damageReports.LostWithout(kind)) +
           m_leftOutSpectra + m_dataLostSpectra + m_context.SpectraEmptied();
}

void CExportJob::WarnSpectraWritten() {
    // A spectrum the writer emptied was counted as written before it was written.
    const std::size_t written = m_writtenSpectra - std::min(m_writtenSpectra, m_context.SpectraEmptied());
    // Where the reader cannot know how many spectra the analysis holds, no total is claimed.
    if (m_damageReports.SpectraCountUnknown(exportProfile ? OMRA::SpectrumDataKind::Profile
                                                          : OMRA::SpectrumDataKind::Line)) {
        Warn(qorv::sys::formatInteger(written) + (written == 1 ? " spectrum" : " spectra") +
             " written; how many the analysis holds cannot be known");
        return;
    }
    // An analysis that loses nothing says nothing here.
    const std::size_t lost = SpectraNotWritten();
    if (lost == 0) return;
    const std::size_t listed = written + lost;
    Warn(qorv::sys::formatInteger(written) + " of " + qorv::sys::formatInteger(listed) +
         (listed == 1 ? " spectrum" : " spectra") + " written" + NotToBeWritten(listed));
}

std::string CExportJob::NotToBeWritten(std::size_t total) const {
    using qorv::sys::formatInteger;
    // A reader that loses spectra whole says how many of the spectra the analysis lists it lost;
    // the total counts those the conversion was to write. Where they differ, the spectra between
    // them are named by why they were not to be written, so that the two statements agree. Where
    // the lists do not tell why, nothing is added.
    const std::size_t lost = m_damageReports.SpectraLost();
    const std::size_t listed = m_listedSpectra + lost;
    if (lost == 0 || listed <= total || m_outsideTheLists != 0 || m_leftOutByCondition > listed - total)
        return "";
    const std::size_t byCondition = m_leftOutByCondition;
    const std::size_t without = listed - total - byCondition;
    std::string text = " (of the " + formatInteger(listed) + " spectra listed, ";
    if (without != 0)
        text += formatInteger(without) + (without == 1 ? " holds no " : " hold no ") +
                (exportProfile ? "profile" : "line") + " data";
    if (without != 0 && byCondition != 0) text += " and ";
    if (byCondition != 0)
        text += formatInteger(byCondition) + (byCondition == 1 ? " is left out by its condition value"
                                                               : " are left out by their condition values");
    return text + ")";
}

void CExportJob::HashInput() {
    m_context.Log(" Calculating hash of input file: " + analysisName, kLogMessage);
    const OMRA::PathKind kind = OMRA::GetPathKind(fullPath);
    if (kind != OMRA::PathKind::Folder && kind != OMRA::PathKind::File &&
        kind != OMRA::PathKind::FileNotExclusivelyWritable) {
        m_context.Log("ERROR: no data set found or access denied in " + analysisName, kLogError);
        throw MZXMLException(kInputNotReadable, analysisName);
    }
    try {
        if (kind == OMRA::PathKind::Folder) {
            // An analysis opened as a folder whose back end keeps a raw data file per spectrum (a
            // Voxen tree) is no single file: its identity is that of those files, the ones the
            // spectra it lists are read from, in their order. A spectrum folder it skips is no part
            // of it, as it is no part of any output.
            int32_t visited = OMRA::READ::kNotProvided;
            std::string rawFilesSha1 =
                HashFilesOf([&](const auto& hashFile) { visited = analysis->VisitRawFiles(hashFile); });
            if (visited == kDelivered) {
                inputSha1 = std::move(rawFilesSha1);
                return;
            }
        }
        inputSha1 = HashFile(fullPath);
    } catch (const HashReadError& e) {
        // An input file that cannot be read is an input that is not readable, whichever file of
        // it that is; the reason names the file and what the system said.
        throw MZXMLException(kInputNotReadable, analysisName, e.what());
    }
}

void CExportJob::ReadDescription(const OMRA::READ::IAcquiredDataMetaInfo& metaInfo,
                                 const FormatTraits& traits) {
    // Every value of the description is optional: one the back end cannot read is left out,
    // and the log says once which values are missing and why.
    std::vector<UnreadValue> unread;
    std::shared_ptr<const OMRA::READ::IInstrumentInfo> instrumentInfo;
    ReadOptionalValue(unread, "instrument identifier",
                      [&] { instrumentInfo = analysis->GetInstrumentInfo(); });
    DetectorInfo detector = GetDetectorInfo(metaInfo, instrumentInfo.get());
    instrumentModel = std::move(detector.instrumentModel);
    ionSourceType = std::move(detector.ionSourceType);
    analyzerType = std::move(detector.analyzerType);
    detectorAccession = std::move(detector.detectorAccession);
    instrumentIdentifier = std::move(detector.instrumentIdentifier);
    instrumentType = std::move(detector.instrumentType);
    unread.insert(unread.end(), detector.unread.begin(), detector.unread.end());
    const auto readText = [&](const char* value, std::string& text,
                              int32_t (OMRA::READ::IAcquiredDataMetaInfo::*get)(std::string&) const) {
        ReadOptionalValue(unread, value, [&] {
            std::string read;
            static_cast<void>((metaInfo.*get)(read));
            text = std::move(read);
        });
    };
    ReadOptionalValue(unread, "operator",
                      [&] { SplitAtFirstSpace(operatorFirstName, operatorLastName, metaInfo); });
    readText("sample name", sampleName, &OMRA::READ::IAcquiredDataMetaInfo::GetSampleName);
    readText("sample comment", sampleComment, &OMRA::READ::IAcquiredDataMetaInfo::GetSampleComment);
    std::size_t givenUpBytes = 0;
    m_context.SetOutputPath(
        MakeOutputPath(requestedOutput, fullPath, sampleName, dataFormatId, traits.extension, &givenUpBytes));
    ClaimOutputName(m_context, *this, traits.extension);
    if (givenUpBytes != 0) Warn(SampleNameTooLongWarning(m_context.OutputPath(), givenUpBytes, false));
    readText("acquisition software", acquisitionSoftware,
             &OMRA::READ::IAcquiredDataMetaInfo::GetAcquisitionSoftware);
    readText("acquisition software version", acquisitionSoftwareVersion,
             &OMRA::READ::IAcquiredDataMetaInfo::GetAcquisitionSoftwareVersion);
    std::map<std::string, int32_t> definitions;
    ReadOptionalValue(unread, "collision energy parameter",
                      [&] { static_cast<void>(metaInfo.GetParameterDefinitions(definitions)); });
    const auto collisionEnergy = definitions.find("Collision_Energy_Act");
    collisionEnergyParameterId = collisionEnergy == definitions.end() ? -1 : collisionEnergy->second;
    readText("acquisition time", acquisitionDateTime,
             &OMRA::READ::IAcquiredDataMetaInfo::GetAcquisitionDateTime);
    WarnUnreadValues(unread);
}

void CExportJob::WarnUnreadValues(const std::vector<UnreadValue>& unread) {
    // One warning per reason: an analysis without a block the back end reads several values
    // from is told once, with every value it lacks.
    std::vector<bool> told(unread.size(), false);
    for (std::size_t i = 0; i < unread.size(); ++i) {
        if (told[i]) continue;
        std::string values = unread[i].value;
        for (std::size_t k = i + 1; k < unread.size(); ++k) {
            if (told[k] || unread[k].reason != unread[i].reason) continue;
            values += ", " + unread[k].value;
            told[k] = true;
        }
        Warn("the description is written without " + values + ": " + unread[i].reason);
    }
}

std::vector<SpectrumRecord> CExportJob::CollectSpectra(const OMRA::READ::IQuickInfo* quickInfo) {
    std::vector<std::shared_ptr<const OMRA::READ::IMSSpectrum>> all;
    std::vector<OMRA::CSkippedSpectraCollector::Skipped> skipped;
    {
        // A reader that leaves a spectrum out (a Voxen folder that lacks a file) reports it
        // here; the user learns of each, and the last line of the log says how many of how many
        // spectra were written.
        OMRA::CSkippedSpectraCollector collector;
        static_cast<void>(analysis->GetSpectra(all));
        skipped = collector.Take();
        for (const auto& spectrum : skipped) Warn(spectrum.location + " skipped: " + spectrum.reason);
        m_skippedSpectra = skipped.size();
        m_listedSpectra = all.size() + skipped.size();
    }
    if (all.empty()) {
        m_context.Log("ERROR: the analysis " + analysisName + " has no spectra!", kLogError);
        throw MZXMLException(kNoSpectra, "analysis has no spectra");
    }
    // A spectrum the reader left out at a told place keeps it: a record without a spectrum,
    // counted with the skipped ones and written by no writer, so that the spectra after it keep
    // their scan numbers and file names.
    std::vector<std::size_t> places;
    for (const auto& spectrum : skipped) {
        if (spectrum.place != OMRA::CSkippedSpectraCollector::kNoPlace) places.push_back(spectrum.place);
    }
    std::sort(places.begin(), places.end());
    std::vector<SpectrumRecord> collected;
    collected.reserve(all.size() + places.size());
    auto nextPlace = places.cbegin();
    // Those after the last spectrum delivered change no number: they have no record.
    for (std::size_t taken = 0; taken < all.size();) {
        SpectrumRecord& record = collected.emplace_back();
        record.number = static_cast<int32_t>(collected.size() - 1);
        if (nextPlace != places.cend() && *nextPlace < collected.size()) {
            ++nextPlace;
        } else {
            record.listed = static_cast<int32_t>(taken);
            record.spectrum = std::move(all[taken++]);
        }
    }
    AddSpectraLostWhole(collected, quickInfo);

    // Without quick information every spectrum counts as one with data; a back end that
    // delivers no flags leaves them open (-1) and the writers ask the spectra themselves.
    std::vector<int32_t> flags;
    dataFlagsFromAnalysis = false;
    if (quickInfo) {
        quickInfo->GetDataFlags(flags);
        dataFlagsFromAnalysis = !flags.empty();
        if (flags.empty()) flags.assign(collected.size(), -1);
    } else {
        flags.assign(collected.size(), 1);
    }
    for (std::size_t i = 0; i < collected.size(); ++i) {
        collected[i].hasDataFlags = i < flags.size();
        if (collected[i].hasDataFlags) collected[i].dataFlags = flags[i];
    }
    return collected;
}

void CExportJob::AddSpectraLostWhole(std::vector<SpectrumRecord>& collected,
                                     const OMRA::READ::IQuickInfo* quickInfo) const {
    // Only the mzXML scan order reads the places of spectra no writer writes.
    if (format != OutputFormat::MzXml || !quickInfo || quickInfo->HasPrecursorLists() != kDelivered) return;
    // The reader counts them lost where it tells their places; they follow those it delivers.
    const std::size_t rows = quickInfo->GetCount();
    while (collected.size() < rows && m_damageReports.LostWholeAt(collected.size())) {
        SpectrumRecord& record = collected.emplace_back();
        record.number = static_cast<int32_t>(collected.size() - 1);
        record.lostWhole = true;
    }
}

void CExportJob::AddQuickInformation(std::vector<SpectrumRecord>& collected,
                                     const OMRA::READ::IQuickInfo* quickInfo) {
    using OMRA::READ::kDelivered;
    const std::size_t count = collected.size();
    std::vector<double> conditions;
    std::vector<std::vector<double>> precursors;
    bool precursorsFromQuickInfo = false;
    bool enhancedFromQuickInfo = false;
    if (quickInfo) {
        if (useEnhancedMSMS) {
            enhancedFromQuickInfo = true;
            for (std::size_t i = 0; i < count; ++i) {
                SpectrumRecord& record = collected[i];
                // The spectrum's own key, then its parent's; (-1, -1) for both without a head.
                if (quickInfo->GetEnhancedMSMSHead(record.enhancedScalar, record.enhancedSecond,
                                                   record.enhancedFirst,
                                                   static_cast<uint32_t>(i)) != kDelivered) {
                    record.enhancedScalar = -1;
                    record.enhancedSecond = {-1, -1};
                    record.enhancedFirst = {-1, -1};
                }
            }
        }
        quickInfo->GetConditionValues(conditions);
        if (quickInfo->HasPrecursorLists() == kDelivered) {
            quickInfo->GetPrecursorLists(precursors);
            precursorsFromQuickInfo = true;
        }
    }
    if (!enhancedFromQuickInfo) {
        for (std::size_t i = 0; i < count; ++i) {
            const auto number = static_cast<int32_t>(i + 1);
            collected[i].enhancedScalar = number;
            collected[i].enhancedSecond = {number, 0};
            collected[i].enhancedFirst = {number, 0};
        }
    }
    if (conditions.empty()) conditions.assign(count, 0.0);
    for (std::size_t i = 0; i < count; ++i) {
        SpectrumRecord& record = collected[i];
        record.hasConditionValue = i < conditions.size();
        if (record.hasConditionValue) record.conditionValue = conditions[i];
        if (!precursorsFromQuickInfo) continue;
        record.hasPrecursors = i < precursors.size();
        if (record.hasPrecursors) record.precursors = std::move(precursors[i]);
    }
    ReadSpectra(collected, !precursorsFromQuickInfo);
    if (format == OutputFormat::MzXml) AskGivenLevels(collected);
    if (!precursorsFromQuickInfo) return;
    // A reader that finds a list of the quick information contradicting the spectrum's own while
    // it reads the spectrum may mend the list: the MS(n) histories are built from the lists as
    // the reader holds them once the spectra are read.
    quickInfo->GetPrecursorLists(precursors);
    for (std::size_t i = 0; i < count && i < precursors.size(); ++i) {
        if (collected[i].hasPrecursors) collected[i].precursors = std::move(precursors[i]);
    }
    AddDisputedPrecursorLists(collected, *quickInfo);
}

void CExportJob::AddDisputedPrecursorLists(std::vector<SpectrumRecord>& collected,
                                           const OMRA::READ::IQuickInfo& quickInfo) {
    std::map<uint32_t, std::vector<double>> disputed;
    if (quickInfo.GetDisputedPrecursorLists(disputed) != OMRA::READ::kDelivered) return;
    for (auto& [position, list] : disputed) {
        if (position < collected.size() && collected[position].hasPrecursors)
            collected[position].disputedPrecursors =
                std::make_shared<const std::vector<double>>(std::move(list));
    }
}

void CExportJob::ReadSpectra(std::vector<SpectrumRecord>& collected, bool readPrecursors) {
    // The scan order of mzXML compares the spectra's own precursors and times; the source files
    // of a Voxen mzML document name each spectrum's folder; the written check asks every
    // spectrum unless the analysis's flags tell, and then only those whose flags announce the
    // exported kind of data (to find those that do not deliver it).
    const bool askParameters = format == OutputFormat::MzXml;
    // The formats that write an MS level learn which spectra's level the reader withholds, where
    // the spectrum is read here anyway.
    const bool askLevels =
        format == OutputFormat::MzXml || format == OutputFormat::MzData || format == OutputFormat::MzMl;
    bool askSourceFolders = format == OutputFormat::MzMl && NamesSpectrumSourceFiles(*this);
    int32_t folderId = -1;
    if (askSourceFolders) {
        try {
            folderId = SpectrumFolderParameterId(*this);
        } catch (...) {
            // The writer asks again and meets the failure where it did.
            askSourceFolders = false;
        }
    }
    const int32_t kindBit = exportProfile ? 1 : 2;
    // A reader asked for a spectrum's data may say that it leaves the spectrum out, and why (a KLO
    // spectrum whose line data were never stored): told and counted with those left out.
    OMRA::CSkippedSpectraCollector leftOut;
    m_leftOutByReader.clear();
    const OMRA::SpectrumDataKind kind =
        exportProfile ? OMRA::SpectrumDataKind::Profile : OMRA::SpectrumDataKind::Line;
    for (SpectrumRecord& record : collected) {
        // A loss of the exported kind the reader tells while this spectrum is read is its own.
        const std::size_t lostBefore = m_damageReports.DataLost(kind);
        const bool exported = IsExportedRecord(record) && record.spectrum;
        // A spectrum without data keeps its place in the mzXML scan order, which compares its
        // precursors and time too.
        const bool onlyInHistory = askParameters && IsHistoryOnlyRecord(record) && record.spectrum;
        const bool askParameter = (exported || onlyInHistory) && askParameters;
        const bool askSourceFolder = exported && askSourceFolders;
        const bool askData = exported && (!dataFlagsFromAnalysis ||
                                          (record.hasDataFlags && (record.dataFlags & kindBit) != 0));
        if (!readPrecursors && !askParameter && !askSourceFolder && !askData) continue;

        // The views stay held until the record is complete: the spectrum is built once here.
        std::shared_ptr<const OMRA::READ::IMSSpectrumParameter> parameter;
        std::vector<double> masses;
        std::exception_ptr parameterFailure;
        std::exception_ptr failure;
        try {
            if (record.spectrum) parameter = record.spectrum->GetParameter();
        } catch (...) {
            parameterFailure = std::current_exception();
            failure = parameterFailure;
        }
        try {
            if (parameter && (readPrecursors || askParameter || (exported && askLevels))) {
                record.msLevelWithheld = parameter->GetPrecursorMasses(masses) == OMRA::READ::kWithheld &&
                                         (exported || onlyInHistory) && askLevels;
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (askSourceFolder) {
            record.sourceFolderAsked = true;
            record.parameterFailure = parameterFailure;
            record.hasParameter = static_cast<bool>(parameter);
            if (parameter) {
                try {
                    record.sourceFolder = SpectrumFolder(*parameter, folderId);
                } catch (...) {
                    record.sourceFolderFailure = std::current_exception();
                }
            }
        }
        if (askParameter) {
            record.parameterAsked = true;
            record.hasParameter = static_cast<bool>(parameter);
            record.precursorFailure = failure;
            if (!failure) record.spectrumPrecursors = masses;
            if (!failure && parameter) {
                try {
                    double seconds = 0.0;
                    const int32_t delivered = parameter->GetTimeStamp(seconds);
                    if (delivered == kDelivered) record.retentionTime = seconds;
                    record.retentionTimeKnown = delivered != OMRA::READ::kWithheld;
                } catch (...) {
                    record.retentionTimeFailure = std::current_exception();
                }
            }
        }
        if (readPrecursors) {
            record.hasPrecursors = true;
            record.precursors = PrecursorMassesRead(std::move(masses), failure);
        }
        if (askData) {
            record.dataAsked = true;
            try {
                record.hasExportedData = AskExportedData(*record.spectrum, exportProfile);
            } catch (...) {
                record.dataFailure = std::current_exception();
            }
            // Where the analysis's flags tell, LeaveOutSpectraWithoutData tells a spectrum without
            // the data they announce.
            for (OMRA::CSkippedSpectraCollector::Skipped& skipped : leftOut.Take()) {
                if (!dataFlagsFromAnalysis && !record.hasExportedData && !record.dataFailure) {
                    m_leftOutByReader.emplace_back(record.number, std::move(skipped.reason));
                    record.countedNotWritten = true;
                }
            }
        }
        record.dataLost = exported && m_damageReports.DataLost(kind) != lostBefore &&
                          !record.hasExportedData && !record.dataFailure;
    }
}

void CExportJob::AskGivenLevels(std::vector<SpectrumRecord>& collected) const {
    // Only where the spectrum itself does not tell: the reader left it out at its place, cannot
    // read its parameters or precursors, or withholds its precursors.
    for (SpectrumRecord& record : collected) {
        const bool unread = (!record.spectrum && !record.lostWhole) || record.msLevelWithheld ||
                            (record.parameterAsked && (!record.hasParameter || record.precursorFailure));
        if (!unread || record.number < 0) continue;
        const auto place = static_cast<uint32_t>(record.number);
        uint32_t count = 0;
        try {
            if (analysis->GetPrecursorCountAt(place, count) != kDelivered) {
                // Where the level is not given, what bounds it from below may still be.
                if (analysis->GetLeastPrecursorCountAt(place, count) == kDelivered)
                    record.leastMsLevel = static_cast<uint16_t>(
                        std::min<uint32_t>(count, std::numeric_limits<uint16_t>::max() - 1) + 1);
                continue;
            }
        } catch (...) {
            // A level the reader fails to tell is not known: the spectrum's own failure was told.
            continue;
        }
        record.givenMsLevel = count < std::numeric_limits<uint32_t>::max() ? count + 1 : count;
    }
}

std::vector<double> CExportJob::PrecursorMassesRead(std::vector<double> masses,
                                                    const std::exception_ptr& failure) {
    if (!failure) return masses;
    try {
        std::rethrow_exception(failure);
    } catch (const OMRA::COMRABaseException& e) {
        m_context.Log(e.what(), kLogMessage);
        masses.clear();
    } catch (const GVL::GENERIC::GVLBaseException& e) {
        m_context.Log(e.what(), kLogMessage);
        masses.clear();
    } catch (const std::exception&) {
        // Keeps what was read.
    } catch (...) {
        throw MZXMLException(kUnknownListFailure, "Unknown");
    }
    return masses;
}

std::vector<SpectrumRecord> CExportJob::KeepExportedSpectra(std::vector<SpectrumRecord>& collected) {
    records.clear();
    // A spectrum is exported when its condition value is not above 0 and its flags say it has
    // profile or line data. Lists of another length than the spectra's (a back end's quick
    // information that disagrees) count missing entries as "not exported"; precursor lists
    // shorter than that stay short.
    // The records are kept for the whole conversion: those exported are moved to the front of
    // the collected list, in order, and that list becomes the job's, so that no second list of
    // every spectrum is held beside it.
    // A spectrum whose data of the exported kind the reader told lost to damage is lost: it is
    // counted, and no writer writes it (no empty scan, no CSV file of its header line alone, no
    // time of its own in a document's range). It keeps its place, so the spectra after it keep
    // their scan numbers and file names. When nothing else is left, CheckSpectraExportable fails
    // the conversion on the damage.
    const auto onlyInHistory = [this](const SpectrumRecord& record) {
        return format == OutputFormat::MzXml && !IsExportedRecord(record) && IsHistoryOnlyRecord(record);
    };
    std::vector<SpectrumRecord> historyOnly;
    historyOnly.reserve(
        static_cast<std::size_t>(std::count_if(collected.begin(), collected.end(), onlyInHistory)));
    std::size_t kept = 0;
    for (std::size_t i = 0; i < collected.size(); ++i) {
        SpectrumRecord& record = collected[i];
        if (!record.lostWhole) {
            m_outsideTheLists += record.hasConditionValue && record.hasDataFlags ? 0 : 1;
            m_leftOutByCondition += record.hasConditionValue && record.conditionValue > 0.0 ? 1 : 0;
        }
        if (!IsExportedRecord(record)) {
            // Gone from the document, not from the history it belongs to.
            if (onlyInHistory(record)) {
                record.historyOnly = true;
                historyOnly.push_back(std::move(record));
            }
            continue;
        }
        if (record.dataLost) ++m_dataLostSpectra;
        if (kept != i) collected[kept] = std::move(record);
        ++kept;
    }
    collected.erase(collected.begin() + static_cast<std::ptrdiff_t>(kept), collected.end());
    records = std::move(collected);
    collected.clear();
    // Filtering may leave nothing; that is an analysis without spectra to export.
    if (records.empty()) {
        m_context.Log("ERROR: the analysis " + analysisName + " has no spectra!", kLogError);
        throw MZXMLException(kNoSpectra, "analysis has no spectra");
    }
    return historyOnly;
}

void CExportJob::PlaceHistoryOnlySpectra(std::vector<SpectrumRecord> historyOnly) {
    if (historyOnly.empty()) return;
    // Merged from the back into the room the collected list left, both lists being in list
    // order: no second list of every spectrum.
    std::size_t from = records.size();
    std::size_t other = historyOnly.size();
    records.resize(records.size() + historyOnly.size());
    for (std::size_t to = records.size(); other != 0;) {
        --to;
        if (from != 0 && records[from - 1].number > historyOnly[other - 1].number) {
            records[to] = std::move(records[--from]);
        } else {
            records[to] = std::move(historyOnly[--other]);
        }
    }
}

void CExportJob::FailWhenAllLost(std::size_t left) {
    if (left != 0 || m_dataLostSpectra == 0) return;
    const OMRA::SpectrumDataKind kind =
        exportProfile ? OMRA::SpectrumDataKind::Profile : OMRA::SpectrumDataKind::Line;
    const std::size_t lost = m_dataLostSpectra + m_damageReports.SpectraLost();
    std::string damage = m_damageReports.DataLossDamage(kind);
    if (damage.empty()) damage = analysisName + " is damaged";
    throw OMRA::COMRAContentException(
        OMRA::OmraError::ReadingIncomplete, __FILE__, __LINE__,
        damage + "; the " + (exportProfile ? "profile" : "line") + " data of " +
            (lost == 1 ? std::string("its only spectrum are lost")
                       : "all " + qorv::sys::formatInteger(lost) + " spectra are lost"));
}

void CExportJob::CheckSpectraExportable(const OMRA::READ::IAcquiredDataMetaInfo& metaInfo) {
    // Spectra lost to damage leave no hint to export the other kind: when nothing else has data
    // of the exported kind, the damage is the reason. Where the reader cannot say which spectra
    // held that kind, those lost say nothing of it either: the refusal below says that nothing
    // read holds it.
    if (m_dataLostSpectra != 0 &&
        !m_damageReports.SpectraCountUnknown(exportProfile ? OMRA::SpectrumDataKind::Profile
                                                           : OMRA::SpectrumDataKind::Line))
        FailWhenAllLost(static_cast<std::size_t>(CountWritten(FindWrittenSpectra(*this))));
    std::vector<std::shared_ptr<const OMRA::READ::ISegment>> segments;
    static_cast<void>(analysis->GetSegments(segments));
    const int32_t firstFlags = records.front().dataFlags;
    // The check's hint (which option to use instead) is also the refusal's reason.
    const auto hint = std::make_shared<HintKeepingLog>(m_context.GetLog());
    if (!CheckSpectraAvailable(hint, records, segments, metaInfo, exportProfile, (firstFlags & 1) != 0,
                               (firstFlags & 2) != 0)) {
        throw MZXMLException(kSpectraNotExportable, analysisName, hint->Reason(analysisName));
    }
    LeaveOutSpectraWithoutData();
    const std::size_t withoutLevel = LeaveOutSpectraWithoutLevel();
    // The check above goes by the flags; spectra whose flags announce data they do not deliver
    // are left out now. When no spectrum has data of the requested kind there is nothing to
    // convert (and an mzData spectrum list may not be empty): refused the same way, whatever the
    // format.
    m_writtenSpectra = static_cast<std::size_t>(CountWritten(FindWrittenSpectra(*this)));
    if (m_writtenSpectra == 0 && withoutLevel != 0) {
        // The spectra are there: the format cannot take them without their MS level.
        const std::string name = format == OutputFormat::MzXml ? "mzXML" : "mzData";
        hint->Log(" No spectrum can be written to " + name + ": the MS level of " +
                      (withoutLevel == 1 ? std::string("its spectrum") : "each of its spectra") +
                      " is not known, and " + name + " requires one. mzML, CSV and JCAMP-DX write them.",
                  kLogMessage);
        throw MZXMLException(kSpectraNotExportable, analysisName, hint->Reason(analysisName));
    }
    if (m_writtenSpectra == 0) {
        hint->Log(exportProfile ? kNoProfileSpectra : kNoLineSpectra, kLogMessage);
        throw MZXMLException(kSpectraNotExportable, analysisName, hint->Reason(analysisName));
    }
}

void CExportJob::LeaveOutSpectraWithoutData() {
    // A document declares its spectra before it writes them, so a spectrum whose flags announce
    // data that is not there (a damaged index repaired in memory) is found here, by asking it,
    // and left out by every writer alike. Flags the main export stands in for announce nothing:
    // the writers ask those spectra themselves, and the reader says which it leaves out. A
    // format that writes a file per spectrum writes none for either.
    for (const auto& [position, reason] : m_leftOutByReader) {
        ++m_leftOutSpectra;
        Warn("spectrum " + qorv::sys::formatInteger(int64_t{position} + 1) + " skipped: " + reason);
    }
    if (!dataFlagsFromAnalysis) return;
    const int32_t kindBit = exportProfile ? 1 : 2;
    const char* kind = exportProfile ? "profile" : "line";
    for (SpectrumRecord& record : records) {
        if (!record.hasDataFlags || (record.dataFlags & kindBit) == 0 || !record.spectrum || record.dataLost)
            continue;
        if (HasExportedData(*this, record)) continue;
        record.dataFlags &= ~kindBit;
        record.countedNotWritten = true;
        ++m_leftOutSpectra;
        const int64_t number = int64_t{record.number} + 1;
        Warn("spectrum " + qorv::sys::formatInteger(number) + " announces " + kind +
             " data but has none; it is left out");
    }
}

std::size_t CExportJob::LeaveOutSpectraWithoutLevel() {
    // mzXML and mzData require every spectrum's MS level; mzML writes a spectrum without it.
    const char* name = format == OutputFormat::MzXml    ? "mzXML"
                       : format == OutputFormat::MzData ? "mzData"
                                                        : nullptr;
    if (name == nullptr) return 0;
    std::size_t leftOut = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        SpectrumRecord& record = records[i];
        if (!record.msLevelWithheld || !IsWrittenSpectrum(*this, i)) continue;
        record.leftOutOfFormat = true;
        ++m_leftOutSpectra;
        ++leftOut;
        Warn("spectrum " + qorv::sys::formatInteger(int64_t{record.number} + 1) +
             " skipped: its MS level is not known, and " + name + " cannot write a spectrum without one");
    }
    return leftOut;
}

void CExportJob::Warn(const std::string& text) { WarnOfConversion(m_context, *this, text); }

}  // namespace LMV
}  // namespace QORV
