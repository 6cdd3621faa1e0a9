#include "omra/src/omrageneric/data_format_detection.h"

#include <vector>

#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrahelper/path_helper.h"
#include "omra/src/omrahelper/text_helper.h"
#include "platform/files/folder_entries.h"
#include "platform/paths/path_separators.h"

namespace QORV {
namespace OMRA {

namespace {

using lumivane::platform::FolderEntry;
using lumivane::platform::FolderEntryKind;

const char kOpenContext[] = "IAcquiredData::Open";

}  // namespace

DataFormatId DetectDataFormatFromName(const std::string& name) {
    std::string upper = name;
    ToUpper(upper);
    if (upper == "ANALYSIS.KVF") return DataFormatId::Kvf;
    if (upper == "ANALYSIS.KLO") return DataFormatId::Klo;
    if (upper == "FID" || upper == "1R") return DataFormatId::VoxenFolder;
    if (upper == "STORAGE.RZT_IDX") return DataFormatId::RztStorageIndex;
    const std::string extension = GetExtension(upper);
    if (extension == "MSF" || extension == "SCS") return DataFormatId::ExtensionMsfScs;
    if (extension == "SER") return DataFormatId::ExtensionSer;
    if (extension == "CSV") return DataFormatId::ExtensionCsv;
    if (extension == "MS") return DataFormatId::ExtensionMs;
    if (extension == "MMD") return DataFormatId::ExtensionMmd;
    if (extension == "CDF") return DataFormatId::ExtensionCdf;
    if (extension == "RAW") return DataFormatId::ExtensionRaw;
    return DataFormatId::Unknown;
}

DataFormatId DetectDataFormatOfFile(const std::string& path) {
    std::string name = path;
    GetFileNamePart(name);
    return DetectDataFormatFromName(name);
}

DataFormatId DetectKnownFilesInFolder(const std::string& folder) {
    if (FileExistsInFolder("ANALYSIS.KVF", folder)) return DataFormatId::Kvf;
    if (FileExistsInFolder("ANALYSIS.KLO", folder)) return DataFormatId::Klo;
    if (FileExistsInFolder("FID", folder) || FileExistsInFolder("1R", folder))
        return DataFormatId::VoxenFolder;
    if (FileExistsInFolder("STORAGE.RZT_IDX", folder)) return DataFormatId::RztStorageIndex;
    return DataFormatId::Unknown;
}

DataFormatId DetectDataFormatInFolder(std::string& foundPath, const std::string& folder) {
    const DataFormatId known = DetectKnownFilesInFolder(folder);
    if (known != DataFormatId::Unknown) return known;

    std::vector<FolderEntry> entries;
    ListFolderEntries(folder, entries, std::string());
    for (const FolderEntry& entry : entries) {
        if (entry.kind != FolderEntryKind::File) continue;
        const DataFormatId id = DetectDataFormatFromName(entry.name);
        if (id != DataFormatId::Unknown) {
            foundPath = lumivane::platform::JoinNative(folder, entry.name);
            return id;
        }
    }
    return DataFormatId::Unknown;
}

bool ContainsFileRecursive(const std::string& folder, const std::string& name) {
    std::string target = name;
    ToUpper(target);
    std::vector<FolderEntry> entries;
    ListFolderEntries(folder, entries, std::string());
    for (const FolderEntry& entry : entries) {
        switch (entry.kind) {
            case FolderEntryKind::Folder:
                if (ContainsFileRecursive(lumivane::platform::JoinNative(folder, entry.name), name))
                    return true;
                break;
            case FolderEntryKind::File: {
                std::string upper = entry.name;
                ToUpper(upper);
                if (upper == target) return true;
                break;
            }
            case FolderEntryKind::LinkToFolder:
                break;  // never followed: a link to a parent would make the walk endless
        }
    }
    return false;
}

DataFormatId DetectDataFormat(const std::string& path) {
    const std::string p = NormalizePath(path);
    switch (GetPathKind(p)) {
        case PathKind::Folder: {
            std::string foundPath;
            DataFormatId id = DetectDataFormatInFolder(foundPath, p);
            if (id == DataFormatId::Unknown && ContainsFileRecursive(p, "FID"))
                id = DataFormatId::VoxenFolder;
            return id;
        }
        case PathKind::File:
        case PathKind::FileBeingWritten:
        case PathKind::FileNotExclusivelyWritable:
            return DetectDataFormatOfFile(p);
        case PathKind::Missing:
            throw COMRAFileException(OmraError::FileMissing, __FILE__, __LINE__, p, kOpenContext);
        case PathKind::Unknown:
            break;
    }
    throw COMRAFileException(OmraError::FormatNotClassified, __FILE__, __LINE__, p, kOpenContext);
}

}  // namespace OMRA
}  // namespace QORV
