#include "backends/voxen/frontend/voxen_read_analysis.h"

#include <set>
#include <utility>

#include "backends/voxen/frontend/voxen_definition_maps.h"
#include "backends/voxen/frontend/voxen_read_acqu_spectrum_proxy.h"
#include "backends/voxen/frontend/voxen_util.h"
#include "backends/voxen/frontend/voxen_vocabulary.h"
#include "backends/voxen/frontend/voxen_write_spectrum.h"
#include "foundation/gvl/src/generic/date_time.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"
#include "omra/src/omrahelper/date_time_text.h"
#include "omra/src/omrahelper/path_helper.h"
#include "omra/src/omrahelper/text_helper.h"
#include "platform/paths/case_insensitive_lookup.h"
#include "platform/paths/path_separators.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

using GVL::GENERIC::CGuid;

namespace {

constexpr char kOpeningError[] = "opening Voxen data error";

/// Whether the parameter file `path` is there, can be read and is whole: it holds entries and
/// its end marker.
bool IsWholeParameterFile(const std::string& path) {
    return CVoxenUtil::IsReadableParameterFile(path) &&
           CVoxenUtil::DescribeDamagedParameterText(CVoxenUtil::ReadParameterFileText(path)).empty();
}

/// The folder the scan starts from: the input folder, or the spectrum folder of an input file.
std::string ScanRoot(const std::string& input) {
    std::string path = NormalizePath(input);
    switch (GetPathKind(path)) {
        case PathKind::Missing:
            throw COMRAFileException(OmraError::FileMissing, __FILE__, __LINE__, input, kOpeningError);
        case PathKind::FileBeingWritten:
            throw COMRAFileException(OmraError::FileHeldByAcquisition, __FILE__, __LINE__, input,
                                     kOpeningError);
        case PathKind::File:
        case PathKind::FileNotExclusivelyWritable: {
            std::string name;
            std::string parent;
            SplitPath(path, name, parent);
            if (!parent.empty()) path = parent;
            // PDATA/1/1R lies two levels below its spectrum folder.
            std::string upper = name;
            ToUpper(upper);
            if (upper == kFile1r) {
                for (int level = 0; level < 2; ++level) {
                    std::string folder;
                    SplitPath(path, name, folder);
                    if (!folder.empty()) path = folder;
                }
            }
            break;
        }
        default:
            break;
    }
    return path;
}

/// The spelling of the FID file of each spectrum folder, in their order: the file a reading of
/// the acquired spectrum takes its intensities from (CVoxenWriteSpectrum's look-up, answered
/// from the scan's listing where it has one), so that what names the raw data names the file
/// the data came from also where a folder holds FID in several spellings.
std::vector<std::uint8_t> FidSpellingsOf(const PathTextSet& folders, const FolderListings& listings) {
    std::vector<std::uint8_t> spellings;
    spellings.reserve(folders.size());
    for (const std::string& folder : folders) {
        const CVoxenWriteSpectrum files(folder, 0, 0);
        std::string dataFile;
        std::string typeFile;
        const auto listing = listings.find(folder);
        if (listing == listings.end() ||
            !files.GetFileNamesFromListing(listing->second, dataFile, typeFile)) {
            std::string peakListFile;
            files.GetFileNames(dataFile, typeFile, peakListFile);
        }
        const std::size_t separator = lumivane::platform::FindLastPathSeparator(dataFile);
        const std::string name = separator == std::string::npos ? dataFile : dataFile.substr(separator + 1);
        spellings.push_back(CaseMaskOf(name, kFileFid).value_or(0xff));
    }
    return spellings;
}

}  // namespace

// ---- definitions cache ------------------------------------------------------------------------

VoxenParameterDefinitionsCache& VoxenParameterDefinitionsCache::Instance() {
    static VoxenParameterDefinitionsCache cache;
    return cache;
}

std::shared_ptr<IVoxenParameterDefinitions> VoxenParameterDefinitionsCache::Get(int spectrumTypeCode) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_entries.find(spectrumTypeCode);
    if (found != m_entries.end()) return found->second;
    std::shared_ptr<IVoxenParameterDefinitions> created = VoxenParameterDefinitions::Create(spectrumTypeCode);
    if (created) m_entries.emplace(spectrumTypeCode, created);
    return created;
}

void VoxenParameterDefinitionsCache::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.clear();
}

std::size_t VoxenParameterDefinitionsCache::Size() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries.size();
}

// ---- the scan -----------------------------------------------------------------------------------

CVoxenReadAnalysis::CVoxenReadAnalysis(const std::string& path) : m_analysisPath(ScanRoot(path)) {
    // The walk checks the parameter files it lists while it holds their folder open.
    static const FolderExamination kCheckParameterFiles = &CVoxenUtil::CheckListedParameterFiles;
    GetPathOf(m_spectrumFolders, m_analysisPath, kFileFid, m_scanListings->listings, nullptr,
              &kCheckParameterFiles);
    if (m_spectrumFolders.empty()) {
        throw COMRAFileException(OmraError::FileMissing, __FILE__, __LINE__, m_analysisPath,
                                 "found no fid files");
    }
    // The acquisition mode comes from the first folder that tells it: a folder the listing
    // leaves out (a file missing or damaged) does not decide for the others. Where none tells,
    // the first folder's failure is the analysis's, as it ever was.
    const FolderListings& listings = m_scanListings->listings;
    FirstClassification chosen;
    std::size_t position = 0;
    for (const std::string& folder : m_spectrumFolders) {
        if (CVoxenUtil::WhyFolderIsLeftOut(folder, listings).empty()) {
            std::string why;
            bool isPsd = false;
            const VoxenAnalysisType type =
                CVoxenUtil::ClassifyListedSpectrumFolder(folder, listings, &isPsd, why);
            if (type != kVoxenAnalysisUnknown) {
                chosen = {true, type, isPsd, position};
                break;
            }
        }
        ++position;
    }
    if (!chosen.known) {
        bool isPsd = false;
        const VoxenAnalysisType type =
            CVoxenUtil::GetAcquisitionForModeSpectrum(*m_spectrumFolders.begin(), listings, &isPsd);
        chosen = {true, type, isPsd, 0};
    }
    const std::string& first =
        *std::next(m_spectrumFolders.begin(), static_cast<std::ptrdiff_t>(chosen.position));
    const VoxenAnalysisType type = chosen.type;
    m_scanListings->first = chosen;
    // The analysis's own values come from the same folder: one whose files do not read tells none.
    m_firstReadFolder = chosen.position;
    if (type == kVoxenAnalysisFastSegment) {
        // FAST segment analyses are not read; the search ends with its own error.
        m_scanListings->first.known = false;  // the folders listed would be others
        std::set<std::string> segments;
        CVoxenUtil::CollectFastSegmentFolders(segments, first);
        m_spectrumFolders.clear();
        m_spectrumFolders.insert(segments.begin(), segments.end());
        m_firstReadFolder = 0;  // a place in the list replaced
    }
    if (type == kVoxenAnalysisIcr) m_isIcr = true;
    m_fidSpellings = FidSpellingsOf(m_spectrumFolders, m_scanListings->listings);
    m_folderAt.reserve(m_spectrumFolders.size());
    for (const std::string& folder : m_spectrumFolders) m_folderAt.push_back(&folder);

    const int code = CVoxenUtil::GetCompatibilitySpectrumType(type, 0);
    m_definitions = std::dynamic_pointer_cast<VoxenParameterDefinitions>(
        VoxenParameterDefinitionsCache::Instance().Get(code));
    if (m_definitions) m_typedDefinitions = m_definitions->GetParameterDefinitionCollection();
}

CVoxenReadAnalysis::SkippedFolders CVoxenReadAnalysis::FindSkippedFolders(
    const FolderListings& listings, const FirstClassification& first,
    std::vector<FirstClassification>& kinds) const {
    SkippedFolders skipped;
    kinds.assign(m_spectrumFolders.size(), FirstClassification());
    std::size_t position = 0;
    for (const std::string& folder : m_spectrumFolders) {
        // A parameter file that is there but cannot be read counts as one it lacks.
        std::string why = CVoxenUtil::WhyFolderIsLeftOut(folder, listings);
        if (why.empty()) {
            FirstClassification& kind = kinds[position];
            if (first.known && first.position == position) {
                // Classified by the scan a moment ago, from the same listing.
                kind = first;
            } else {
                kind.type = CVoxenUtil::ClassifyListedSpectrumFolder(folder, listings, &kind.isPsd, why);
                kind.position = position;
                kind.known = kind.type != kVoxenAnalysisUnknown;
            }
            // A folder whose kind cannot be told (a damaged or cut ACQUS, a value that names no
            // mode) costs its own spectrum.
            if (kind.type == kVoxenAnalysisUnknown && why.empty())
                why = "its acquisition mode cannot be told";
        }
        if (!why.empty()) skipped.emplace_back(position, std::move(why));
        ++position;
    }
    return skipped;
}

std::vector<std::size_t> CVoxenReadAnalysis::SkippedPositions() const {
    const std::lock_guard<std::mutex> lock(m_scanListings->mutex);
    if (!m_scanListings->skippedDecided) {
        // Not listed yet: the listings are still the scan's, which the first listing will use.
        m_scanListings->skipped =
            FindSkippedFolders(m_scanListings->listings, m_scanListings->first, m_scanListings->kinds);
        m_scanListings->skippedDecided = true;
    }
    std::vector<std::size_t> positions;
    positions.reserve(m_scanListings->skipped.size());
    for (const auto& [position, missing] : m_scanListings->skipped) positions.push_back(position);
    return positions;
}

void CVoxenReadAnalysis::VisitRawFiles(
    const std::function<void(const std::string& folder, const std::string& fidFile)>& visit) const {
    const std::vector<std::size_t> skipped = Translated([&] { return SkippedPositions(); });
    auto nextSkipped = skipped.begin();
    std::size_t position = 0;
    for (const std::string& folder : m_spectrumFolders) {
        if (nextSkipped != skipped.end() && *nextSkipped == position) {
            ++nextSkipped;
        } else {
            visit(folder,
                  lumivane::platform::JoinNative(folder, SpellingOf(m_fidSpellings[position], kFileFid)));
        }
        ++position;
    }
}

bool CVoxenReadAnalysis::VisitScanListings(
    const std::function<void(const std::string& folder,
                             const std::vector<lumivane::platform::FolderEntry>& entries)>& visit) const {
    const std::lock_guard<std::mutex> lock(m_scanListings->mutex);
    if (m_scanListings->listed) return false;
    for (const auto& [folder, entries] : m_scanListings->listings) visit(folder, entries);
    return true;
}

std::vector<std::string> CVoxenReadAnalysis::RawFiles() const {
    std::vector<std::string> files;
    files.reserve(m_fidSpellings.size());
    VisitRawFiles([&](const std::string&, const std::string& file) { files.push_back(file); });
    return files;
}

std::optional<std::string> CVoxenReadAnalysis::RawFileOf(std::size_t index) const {
    const std::vector<std::size_t> skipped = Translated([&] { return SkippedPositions(); });
    // The listed spectra keep their order: the folder of spectrum `index` lies after as many
    // skipped folders as come before it.
    std::size_t position = index;
    for (const std::size_t skippedPosition : skipped) {
        if (skippedPosition > position) break;
        ++position;
    }
    if (position >= m_folderAt.size()) return std::nullopt;
    const std::string& folder = *m_folderAt[position];
    return lumivane::platform::JoinNative(folder, SpellingOf(m_fidSpellings[position], kFileFid));
}

int32_t CVoxenReadAnalysis::PrecursorCountAt(std::size_t place, uint32_t& count) const {
    if (place >= m_folderAt.size()) return READ::kNoValue;
    const std::string& folder = *m_folderAt[place];
    // Files that cannot be read tell nothing: the level is not known (their failure is the
    // listing's or the reading's to tell).
    try {
        const std::string acqus = CVoxenUtil::GetAcqusPath(folder);
        const std::string procs = CVoxenUtil::GetProcsPath(folder);
        if (!IsWholeParameterFile(acqus)) return READ::kWithheld;
        VoxenParameterMap fromAcqus;
        CVoxenUtil::ReadParameterFile(fromAcqus, acqus);
        const bool procsWhole = IsWholeParameterFile(procs);
        // As the acquired reading merges them: the acquisition values over the processing ones.
        // The precursor m/z is known where the ACQUS holds one or the PROCS is whole.
        VoxenParameterMap parameters;
        if (procsWhole) CVoxenUtil::ReadParameterFile(parameters, procs);
        CVoxenUtil::ReadParameterFile(parameters, acqus);
        const bool parentKnown = fromAcqus.find(kKeyParent) != fromAcqus.end() || procsWhole;
        if (parentKnown && VoxenParentMass(parameters) == 0.0) {
            count = 0;
            return READ::kDelivered;
        }
        // A TOF spectrum has no precursor, any other kind the one it names. The kind is the
        // ACQUS's SPType or DTATYPE, else the PROCS's DTATYPE, else the SPTYPE word; only the
        // SPTYPE word tells an FT-ICR spectrum, which the ACQUS may take for a TOF one.
        const bool kindInAcqus =
            fromAcqus.find(kKeySpType) != fromAcqus.end() || fromAcqus.find(kKeyDtaType) != fromAcqus.end();
        if (!kindInAcqus && !procsWhole) return READ::kWithheld;
        std::string why;
        const VoxenAnalysisType type = CVoxenUtil::ClassifyListedSpectrumFolder(folder, {}, nullptr, why);
        if (type == kVoxenAnalysisUnknown) return READ::kWithheld;
        if (type == kVoxenAnalysisTof) {
            if (!CVoxenUtil::IsReadableParameterFile(
                    lumivane::platform::ResolveInFolderNoCase(folder, kFileSptype)))
                return READ::kWithheld;
            count = 0;
            return READ::kDelivered;
        }
        if (!parentKnown) return READ::kWithheld;
        count = 1;
        return READ::kDelivered;
    } catch (const std::exception&) {
        return READ::kWithheld;
    }
}

int32_t CVoxenReadAnalysis::ReadSpectrumParameter(const std::string& folder, const std::string& key,
                                                  std::string& value, std::string* file) const {
    return Translated([&]() -> int32_t {
        if (m_spectrumFolders.empty()) return READ::kNoValue;
        const std::string acqus = CVoxenUtil::GetAcqusPath(folder);
        // The value as UTF-8: parameter files are single-byte text of the acquisition computer's
        // code page unless they hold UTF-8 already.
        if (CVoxenUtil::ParseStringValue(value, CVoxenUtil::ReadSingleParameter(key, acqus))) {
            value = DecodeMakerText(value);
            if (file != nullptr) *file = acqus;
            return READ::kDelivered;
        }
        // A folder of acquired data only has no PROCS: its keys are then simply absent. One that
        // is there but cannot be read is taken for absent too (the listing says so and skips
        // the folder). Status queries, without opening it and probing its locks.
        const std::string procs = CVoxenUtil::GetProcsPath(folder);
        if (!CVoxenUtil::IsReadableParameterFile(procs)) return READ::kNoValue;
        if (CVoxenUtil::ParseStringValue(value, CVoxenUtil::ReadSingleParameter(key, procs))) {
            value = DecodeMakerText(value);
            if (file != nullptr) *file = procs;
            return READ::kDelivered;
        }
        return READ::kNoValue;
    });
}

int32_t CVoxenReadAnalysis::ReadFirstParameter(const std::string& key, std::string& value,
                                               std::string* file) const {
    if (m_spectrumFolders.empty()) return READ::kNoValue;
    const std::size_t position = m_firstReadFolder < m_folderAt.size() ? m_firstReadFolder : 0;
    return ReadSpectrumParameter(*m_folderAt[position], key, value, file);
}

int32_t CVoxenReadAnalysis::ReadAcquisitionDateTime(std::string& text) const {
    std::string stored;
    if (ReadFirstParameter(kKeyAqDate, stored) != READ::kDelivered) return READ::kNoValue;
    GVL::GENERIC::CDateTime value;
    ParseDateTimeText(value, stored, '-', ':', 'T');
    if (!value.IsValid()) return READ::kNoValue;
    text = GVL::GENERIC::CDateTimeTZI(value).ToISOString(true);
    return READ::kDelivered;
}

std::vector<std::pair<std::string, VoxenAnalysisType>> CVoxenReadAnalysis::ListableSpectrumFolders(
    std::vector<VoxenKnownFileNames>* fileNames) const {
    // The scan's listings serve the first listing, which follows it at once; they are given up
    // with it, so that a later listing sees the folders as they are then.
    FolderListings listings;
    SkippedFolders skipped;
    std::vector<FirstClassification> kinds;
    {
        const std::lock_guard<std::mutex> lock(m_scanListings->mutex);
        listings.swap(m_scanListings->listings);
        const FirstClassification first = m_scanListings->first;
        m_scanListings->first.known = false;
        // A question about the raw files before the first listing decided from these listings
        // which folders are left out: the listing keeps to it, so that the raw files named are
        // those of the spectra listed.
        const bool decided = !m_scanListings->listed && m_scanListings->skippedDecided;
        if (decided) {
            skipped = m_scanListings->skipped;
            kinds.swap(m_scanListings->kinds);
        } else {
            skipped = FindSkippedFolders(listings, first, kinds);
        }
        m_scanListings->listed = true;
        m_scanListings->skippedDecided = true;
        m_scanListings->skipped = skipped;
        m_scanListings->kinds.clear();
    }
    // Where every folder is left out and one of them for its mode, the analysis fails as that
    // folder's mode failed: nothing is left to list.
    if (skipped.size() == m_spectrumFolders.size()) {
        for (const auto& [position, why] : skipped) {
            const std::string& folder = *m_folderAt[position];
            if (!CVoxenUtil::WhyFolderIsLeftOut(folder, listings).empty()) continue;
            bool psd = false;
            if (CVoxenUtil::GetAcquisitionForModeSpectrum(folder, listings, &psd) != kVoxenAnalysisUnknown)
                continue;
            COMRAContentException error(OmraError::UnknownVoxenAcquisitionMode, __FILE__, __LINE__,
                                        "unknown voxen spectrum acquisition mode");
            CVoxenUtil::ExplainUnknownAcquisitionMode(error, folder, listings);
            error.AddFilePath(folder);
            LogException(error, kLogError);
        }
    }
    std::vector<std::pair<std::string, VoxenAnalysisType>> listable;
    listable.reserve(m_spectrumFolders.size());
    if (fileNames != nullptr) fileNames->reserve(fileNames->size() + m_spectrumFolders.size());
    VoxenSpectrumFileNames names;
    auto nextSkipped = skipped.cbegin();
    // A folder left out keeps its position, so that the spectra after it keep their numbers and
    // names.
    std::size_t position = 0;
    for (const std::string& folder : m_spectrumFolders) {
        const bool skip = nextSkipped != skipped.cend() && nextSkipped->first == position;
        ++position;
        if (skip) {
            LogMessage("Could not load spectrum : " + folder, kLogWarning);
            // The log above drops warnings; a conversion collecting them tells its user.
            ReportSkippedSpectrum("spectrum folder " + folder, nextSkipped->second, position - 1);
            ++nextSkipped;
            continue;
        }
        // Classified when the folders left out were decided.
        const bool psd = kinds[position - 1].isPsd;
        const VoxenAnalysisType type = kinds[position - 1].type;
        listable.emplace_back(folder, type);
        if (fileNames != nullptr) {
            VoxenKnownFileNames& known = fileNames->emplace_back();
            const auto listing = listings.find(folder);
            if (listing != listings.end() &&
                CVoxenWriteSpectrum(folder, 0, type == kVoxenAnalysisIcr ? 1 : 0)
                    .GetFileNamesFromListing(listing->second, names.dataFile, names.spectrumTypeFile)) {
                // The type file was read just now: the spectrum's reading takes its word from here.
                names.spectrumTypeIsPsd = psd;
                known.Keep(folder, names);
            }
        }
    }
    return listable;
}

int32_t CVoxenReadAnalysis::GetAcquiredSpectra(SpectrumList& spectra) const {
    return Translated([&]() -> int32_t {
        if (m_spectrumFolders.empty()) return -1;
        spectra.clear();
        spectra.reserve(m_spectrumFolders.size());
        const auto lastSpectrum = std::make_shared<VoxenLastSpectrum>();
        std::vector<VoxenKnownFileNames> fileNames;
        const auto listable = ListableSpectrumFolders(&fileNames);
        for (std::size_t i = 0; i < listable.size(); ++i) {
            spectra.push_back(std::make_shared<CVoxenReadAcquSpectrumProxy>(
                listable[i].first, listable[i].second, m_typedDefinitions, lastSpectrum,
                std::move(fileNames[i]), m_toldFiles));
        }
        if (spectra.empty()) return -1;
        return spectra.size() == 1 ? 1 : 16;
    });
}

int32_t CVoxenReadAnalysis::GetGuidIndexMap(GuidIndexMap& map, bool processed) const {
    return Translated([&]() -> int32_t {
        map.clear();
        int32_t position = 0;
        for (const std::string& folder : m_spectrumFolders) {
            std::string idText;
            CGuid guid;
            if (ReadSpectrumParameter(folder, processed ? kKeyId : kKeyIdRaw, idText) == READ::kDelivered &&
                !idText.empty() && idText != "0") {
                guid = CGuid(idText);
            } else {
                guid =
                    processed ? CVoxenUtil::GetProcsDigestGuid(folder) : CVoxenUtil::GetFidDigestGuid(folder);
            }
            if (!map.emplace(guid, position).second) {
                const COMRAContentException error(
                    OmraError::VoxenDuplicateSpectrumGuid, __FILE__, __LINE__,
                    "guid " + idText + " for spectrum " + folder + " occured more then once");
                LogException(error, kLogError);
            }
            ++position;
        }
        return map.empty() ? READ::kNoValue : READ::kDelivered;
    });
}

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
