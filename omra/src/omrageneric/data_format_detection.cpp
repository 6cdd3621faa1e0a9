/*
 * Determines the data format of a measurement from file and folder names, not from what the files
 * contain. A path is normalised and sorted by kind: a file is judged by its own name, while a
 * folder is tested for known names, then for any file with a recognised name, and finally searched
 * in depth for an FID file. These folder steps share one FolderNameLookup, whose listing also
 * starts the deep search. An unrecognised name yields Unknown, whereas a missing path or one that
 * is neither file nor folder raises an exception.
 */
#include "omra/src/omrageneric/data_format_detection.h"

#include <optional>
#include <string>
#include <vector>

#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrahelper/path_helper.h"
#include "omra/src/omrahelper/text_helper.h"
#include "platform/files/folder_entries.h"
#include "platform/paths/case_insensitive_lookup.h"
#include "platform/paths/path_separators.h"

namespace QORV {
namespace OMRA {

namespace {

using lumivane::platform::FolderEntry;
using lumivane::platform::FolderEntryKind;
using lumivane::platform::FolderNameLookup;

// Names the operation in the exception for a missing path.
const char kOpenContext[] = "IAcquiredData::Open";

}  // namespace

// Compares in upper case, so that "Sample.Raw" becomes "SAMPLE.RAW" and gives ExtensionRaw. Whole
// names are tested before extensions because they identify a format on their own; "FID" and "1R"
// have no extension at all.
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
    // GetFileNamePart shortens its argument in place, so it works on a copy.
    std::string name = path;
    GetFileNamePart(name);
    return DetectDataFormatFromName(name);
}

namespace {

// The order sets the priority: a folder with both ANALYSIS.KVF and ANALYSIS.KLO counts as Kvf. The
// names must stay in step with the whole names in DetectDataFormatFromName.
DataFormatId DetectKnownFiles(FolderNameLookup& folder) {
    if (FileExistsInFolder("ANALYSIS.KVF", folder)) return DataFormatId::Kvf;
    if (FileExistsInFolder("ANALYSIS.KLO", folder)) return DataFormatId::Klo;
    if (FileExistsInFolder("FID", folder) || FileExistsInFolder("1R", folder))
        return DataFormatId::VoxenFolder;
    if (FileExistsInFolder("STORAGE.RZT_IDX", folder)) return DataFormatId::RztStorageIndex;
    return DataFormatId::Unknown;
}

/// The listing of the looked-up folder; a folder that cannot be listed raises the listing error.
const std::vector<FolderEntry>& ListingOf(FolderNameLookup& folder, std::vector<FolderEntry>& retried) {
    // The result refers either to the lookup's own listing or to the caller's vector, so both must
    // outlive its use.
    if (const std::vector<FolderEntry>* entries = folder.Entries()) return *entries;
    ListFolderEntries(folder.Folder(), retried, std::string());  // raises, unless it reads now
    return retried;
}

// Sets foundPath only when the scan of the listing finds a match; a known name returns earlier and
// leaves it untouched.
DataFormatId DetectInFolder(std::string& foundPath, FolderNameLookup& folder) {
    const DataFormatId known = DetectKnownFiles(folder);
    if (known != DataFormatId::Unknown) return known;

    std::vector<FolderEntry> retried;
    for (const FolderEntry& entry : ListingOf(folder, retried)) {
        // A folder called "x.raw" must not pass for a raw data file.
        if (entry.kind != FolderEntryKind::File) continue;
        const DataFormatId id = DetectDataFormatFromName(entry.name);
        if (id != DataFormatId::Unknown) {
            // The first match in listing order wins, whatever other formats follow.
            foundPath = lumivane::platform::JoinNative(folder.Folder(), entry.name);
            return id;
        }
    }
    return DataFormatId::Unknown;
}

/// ContainsFileRecursive over the listing `entries` of `folder`.
bool ContainsFileInListing(const std::string& folder, const std::vector<FolderEntry>& entries,
                           const std::string& name) {
    // Works depth first in listing order and calls ContainsFileRecursive for each real subfolder,
    // which lists it and comes back here. A subfolder that cannot be listed raises an error and
    // ends the whole search, unless the name was found before.
    for (const FolderEntry& entry : entries) {
        switch (entry.kind) {
            case FolderEntryKind::Folder:
                if (ContainsFileRecursive(lumivane::platform::JoinNative(folder, entry.name), name))
                    return true;
                break;
            case FolderEntryKind::File:
                if (lumivane::platform::EqualsNoCase(entry.name, name)) return true;
                break;
            case FolderEntryKind::LinkToFolder:
                break;  // never followed: a link to a parent would make the walk endless
        }
    }
    return false;
}

}  // namespace

// Looks for the fixed names only; files recognised by extension need DetectDataFormatInFolder.
DataFormatId DetectKnownFilesInFolder(const std::string& folder) {
    FolderNameLookup lookup(folder);
    return DetectKnownFiles(lookup);
}

DataFormatId DetectDataFormatInFolder(std::string& foundPath, const std::string& folder) {
    FolderNameLookup lookup(folder);
    return DetectInFolder(foundPath, lookup);
}

// Only the folder's listing is obtained here; the comparison, which ignores case, happens in
// ContainsFileInListing.
bool ContainsFileRecursive(const std::string& folder, const std::string& name) {
    std::vector<FolderEntry> entries;
    ListFolderEntries(folder, entries, std::string());
    return ContainsFileInListing(folder, entries, name);
}

DataFormatId DetectDataFormat(const std::string& path) {
    const std::string p = NormalizePath(path);
    switch (GetPathKind(p)) {
        case PathKind::Folder: {
            // One listing of the folder serves the known names, the file names and the search
            // below: an analysis folder may hold thousands of entries.
            FolderNameLookup folder(p);
            std::string foundPath;
            DataFormatId id = DetectInFolder(foundPath, folder);
            // An FID file directly in the folder was caught above, so a hit now comes from a
            // subfolder, such as "1/fid". No other name is searched for at depth.
            if (id == DataFormatId::Unknown) {
                std::vector<FolderEntry> retried;
                if (ContainsFileInListing(p, ListingOf(folder, retried), "FID"))
                    id = DataFormatId::VoxenFolder;
            }
            return id;
        }
        // A file that is still being written or cannot be opened exclusively is classified all the
        // same, since only its name counts.
        case PathKind::File:
        case PathKind::FileBeingWritten:
        case PathKind::FileNotExclusivelyWritable:
            return DetectDataFormatOfFile(p);
        case PathKind::Missing:
            throw COMRAFileException(OmraError::FileMissing, __FILE__, __LINE__, p, kOpenContext);
        case PathKind::Unknown:
            break;
    }
    // A FIFO, socket or device, or a path the system will not examine: the user learns which.
    COMRAContentException e(OmraError::FormatNotClassified, __FILE__, __LINE__, DescribeUnknownPath(p));
    // The constructor received the description of the path as its text, so the path itself is
    // attached separately.
    e.AddFilePath(p);
    throw e;
}

}  // namespace OMRA
}  // namespace QORV
