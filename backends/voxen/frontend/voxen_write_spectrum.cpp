#include "backends/voxen/frontend/voxen_write_spectrum.h"

#include "backends/voxen/frontend/voxen_vocabulary.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrahelper/path_helper.h"
#include "omra/src/omrahelper/text_helper.h"
#include "platform/paths/case_insensitive_lookup.h"
#include "platform/paths/path_separators.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

namespace {

constexpr int kDataKindAcquired = 0;
constexpr int kDataKindProcessed = 1;

// Endings of folder names that hold segment or FAST buffers.
constexpr char kEndingSRef[] = "SREF";
constexpr char kEndingSLin[] = "SLIN";
constexpr char kEndingFast[] = "FAST";

constexpr char kBufferPlain[] = "0";
constexpr char kBufferSegment[] = "1";
constexpr char kFirstSegment[] = "1";

bool EndsWith(const std::string& text, const std::string& ending) {
    return text.size() >= ending.size() &&
           text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

/// `relativePath` below `folder` with its last component lower-cased (the writer's spelling),
/// resolved against what exists so that a reader finds a file spelled otherwise.
std::string DataFilePath(const std::string& folder, std::string relativePath) {
    const std::size_t last = relativePath.rfind('/');
    for (std::size_t i = last == std::string::npos ? 0 : last + 1; i < relativePath.size(); ++i) {
        if (relativePath[i] >= 'A' && relativePath[i] <= 'Z')
            relativePath[i] = static_cast<char>(relativePath[i] - 'A' + 'a');
    }
    return lumivane::platform::ResolvePathInFolderNoCase(folder, relativePath);
}

std::string InProcessingFolder(const char* name) {
    return std::string(kFolderPdata) + "/" + kFolderProcessing + "/" + name;
}

}  // namespace

CVoxenWriteSpectrum::CVoxenWriteSpectrum(const std::string& folder, const int& dataKind, int isIcr)
    : m_spectrumFolder(NormalizePath(folder)), m_dataKind(dataKind), m_isIcr(isIcr) {}

void CVoxenWriteSpectrum::GetFileNames(std::string& dataFile, std::string& spectrumTypeFile,
                                       std::string& peakListFile) const {
    if (m_dataKind == kDataKindAcquired) {
        dataFile = DataFilePath(m_spectrumFolder, kFileFid);
    } else if (m_dataKind == kDataKindProcessed) {
        dataFile = DataFilePath(m_spectrumFolder, InProcessingFolder(kFile1r));
        peakListFile = DataFilePath(m_spectrumFolder, InProcessingFolder(kFilePeakListXml));
    }
    spectrumTypeFile = lumivane::platform::ResolveInFolderNoCase(m_spectrumFolder, kFileSptype);
}

bool CVoxenWriteSpectrum::GetFileNamesFromListing(const std::vector<lumivane::platform::FolderEntry>& listing,
                                                  std::string& dataFile,
                                                  std::string& spectrumTypeFile) const {
    if (m_dataKind != kDataKindAcquired) return false;
    // The look-ups of GetFileNames: the spelling asked for, else the first match without regard
    // to case in byte order; a name without entry is joined as asked.
    const auto named = [&](const std::string& name) {
        const lumivane::platform::FolderEntry* entry =
            lumivane::platform::FindListedEntryNoCase(listing, name);
        return lumivane::platform::JoinNative(m_spectrumFolder, entry != nullptr ? entry->name : name);
    };
    std::string fid = kFileFid;
    for (char& c : fid) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    dataFile = named(fid);
    spectrumTypeFile = named(kFileSptype);
    return true;
}

void CVoxenWriteSpectrum::NameIntensityKeys(std::string& scalingKey, std::string& countKey,
                                            std::string& byteOrderKey) const {
    if (m_dataKind == kDataKindAcquired) {
        scalingKey = kKeyNc;
        countKey = kKeyTd;
        byteOrderKey = kKeyBytorda;
    } else if (m_dataKind == kDataKindProcessed) {
        scalingKey = kKeyNcProc;
        countKey = kKeySi;
        byteOrderKey = kKeyBytordp;
    }
}

void CVoxenWriteSpectrum::ReadParameterFiles(VoxenParameterMap& map, std::string& scalingKey,
                                             std::string& countKey, std::string& byteOrderKey) const {
    const std::string acqus = kFileAcqus;
    const std::string procs = InProcessingFolder(kFileProcs);
    // The first file read that held no entry.
    std::string withoutEntries;
    const auto read = [&](const std::string& relativePath) {
        if (!CVoxenUtil::ReadParameterFileInFolder(map, m_spectrumFolder, relativePath) &&
            withoutEntries.empty())
            withoutEntries = relativePath;
    };
    NameIntensityKeys(scalingKey, countKey, byteOrderKey);
    if (m_dataKind == kDataKindAcquired) {
        // Acquisition values win over processing values.
        read(procs);
        if (IsIcr()) TakeTilt(map);
        read(acqus);
    } else if (m_dataKind == kDataKindProcessed) {
        // Processing values win, except the calibration masses of the acquisition.
        read(acqus);
        const auto saved = SaveCalibrationValues(map);
        read(procs);
        if (IsIcr()) TakeTilt(map);
        for (const auto& [key, value] : saved) map.insert_or_assign(key, value);
    }

    std::string segment;
    map.insert_or_assign(kKeyBufType, ParseSpectrumFolderName(m_spectrumFolder, segment));
    map.insert_or_assign(kKeySegNo, segment);

    if (m_dataKind != kDataKindAcquired && m_dataKind != kDataKindProcessed) {
        throw COMRAContentException(OmraError::VoxenParameterUnreadable, __FILE__, __LINE__,
                                    "CVoxenWriteSpectrum::CVoxenWriteSpectrum: unknown data kind " +
                                        std::to_string(m_dataKind) + " for " + m_spectrumFolder);
    }
    if (!withoutEntries.empty()) {
        // The file is named, and what makes it hold no entry (cut short, no "##$" line): a
        // reading of the spectrum says what is wrong with the file it read.
        COMRAContentException error(OmraError::VoxenParameterUnreadable, __FILE__, __LINE__,
                                    CVoxenUtil::kDamagedParameterFile);
        const std::string path =
            lumivane::platform::ResolvePathInFolderNoCase(m_spectrumFolder, withoutEntries);
        try {
            error.AddDetail(
                CVoxenUtil::DescribeDamagedParameterText(CVoxenUtil::ReadParameterFileText(path)));
        } catch (const COMRABaseException&) {
            // Gone or unreadable since: the file is still named.
        }
        // The text read again shows nothing wrong: it changed since; it held no entry then.
        error.AddDetail("no entries");
        error.AddFilePath(path);
        throw error;
    }
}

void CVoxenWriteSpectrum::TakeTilt(VoxenParameterMap& map) const {
    std::string tilt = CVoxenUtil::ReadSingleParameter(kKeyTilt, CVoxenUtil::GetProcPath(m_spectrumFolder));
    if (!tilt.empty()) map.insert_or_assign(kKeyTilt, tilt);
}

std::string ParseSpectrumFolderName(const std::string& folder, std::string& segment) {
    std::string name = folder;
    ToUpper(name);
    std::string buffer = kBufferPlain;
    segment = kFirstSegment;
    const bool segmentFolder = EndsWith(name, kEndingSRef);
    if (segmentFolder || EndsWith(name, kEndingSLin) || EndsWith(name, kEndingFast)) buffer = kBufferSegment;
    if (segmentFolder) {
        std::size_t start = 0;
        for (std::size_t i = name.size(); i > 0; --i) {
            if (lumivane::platform::IsPathSeparator(name[i - 1])) {
                start = i;
                break;
            }
        }
        const std::size_t end = name.size() - (sizeof kEndingSRef - 1);
        segment = name.substr(start, end - start);
    }
    return buffer;
}

std::vector<std::pair<std::string, std::string>> SaveCalibrationValues(const VoxenParameterMap& map) {
    std::vector<std::pair<std::string, std::string>> saved;
    saved.reserve(10);
    for (const char* key : {kKeyMl1, kKeyMl2, kKeyMl3}) {
        const auto found = map.find(key);
        if (found != map.end()) saved.emplace_back(key, found->second);
    }
    return saved;
}

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
