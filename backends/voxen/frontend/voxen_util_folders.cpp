// CVoxenUtil: the paths of a spectrum folder's parameter files, content identities of its
// files, the completeness check and the search for FAST segments; the writer's errors.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "backends/voxen/frontend/voxen_file_failure.h"
#include "backends/voxen/frontend/voxen_util.h"
#include "backends/voxen/frontend/voxen_vocabulary.h"
#include "foundation/gvl/src/generic/md5.h"
#include "foundation/sysutils/src/lib/number_text.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrahelper/folder_helper.h"
#include "omra/src/omrahelper/path_helper.h"
#include "platform/paths/case_insensitive_lookup.h"
#include "platform/paths/path_separators.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

using GVL::GENERIC::CGuid;
using lumivane::platform::FolderEntry;
using lumivane::platform::FolderEntryKind;
using lumivane::platform::JoinNative;
using lumivane::platform::ResolvePathInFolderNoCase;

namespace {

/// `name` below the processing folder PDATA/1 of `folder`, found without regard to case.
std::string ProcessingFilePath(const std::string& folder, const char* name) {
    return ResolvePathInFolderNoCase(folder,
                                     std::string(kFolderPdata) + "/" + kFolderProcessing + "/" + name);
}

/// The relative paths a complete spectrum folder holds.
std::vector<std::string> CompleteFolderFiles() {
    const std::string processing = std::string(kFolderPdata) + "/" + kFolderProcessing + "/";
    return {kFileFid, kFileAcqus, kFileSptype, processing + kFile1r, processing + kFileProcs};
}

}  // namespace

std::string CVoxenUtil::GetAcqusPath(const std::string& folder) {
    return ResolvePathInFolderNoCase(folder, kFileAcqus);
}

std::string CVoxenUtil::GetProcPath(const std::string& folder) {
    return ProcessingFilePath(folder, kFileProc);
}

std::string CVoxenUtil::GetProcsPath(const std::string& folder) {
    return ProcessingFilePath(folder, kFileProcs);
}

CGuid CVoxenUtil::GetFileDigestGuid(const std::string& path) {
    const PathKind kind = GetPathKind(path);
    if (kind != PathKind::File && kind != PathKind::FileNotExclusivelyWritable) return CGuid();
    GVL::GENERIC::CMD5 digest;
    // The file is hashed piece by piece; one that vanishes or fails meanwhile has no identity.
    if (!digest.UpdateFromFile(path)) return CGuid();
    std::uint8_t bytes[GVL::GENERIC::CMD5::kDigestSize];
    digest.GetDigest(bytes);
    static_assert(GVL::GENERIC::CMD5::kDigestSize == CGuid::kByteSize, "a digest fills a GUID");
    return CGuid::FromBytes(bytes);
}

CGuid CVoxenUtil::GetFidDigestGuid(const std::string& folder) {
    return GetFileDigestGuid(ResolvePathInFolderNoCase(folder, kFileFid));
}

CGuid CVoxenUtil::GetProcsDigestGuid(const std::string& folder) {
    return GetFileDigestGuid(GetProcsPath(folder));
}

namespace {

/// The first file of a complete spectrum folder that `folder` lacks; empty when it has them all.
std::string MissingFileOnDisk(const std::string& folder) {
    static const std::vector<std::string> relativePaths = CompleteFolderFiles();
    // Only whether each file is there counts: a status query tells it without opening the file
    // and probing its locks (which every spectrum of a listing would pay five times over). The
    // usual spelling is asked first; the search without regard to case runs only when that
    // spelling is not there.
    for (const std::string& relativePath : relativePaths) {
        struct stat status {};
        if (::stat(JoinNative(folder, relativePath).c_str(), &status) == 0) continue;
        const std::string path = ResolvePathInFolderNoCase(folder, relativePath);
        if (::stat(path.c_str(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR)) return relativePath;
    }
    return std::string();
}

}  // namespace

bool CVoxenUtil::IsCompleteSpectrumFolder(const std::string& folder) {
    return MissingFileOnDisk(folder).empty();
}

bool CVoxenUtil::IsCompleteSpectrumFolder(const std::string& folder, const FolderListings& listings) {
    return FindMissingSpectrumFile(folder, listings).empty();
}

namespace {

const std::vector<FolderEntry>* ListingOf(const FolderListings& listings, const std::string& folder) {
    const auto listing = listings.find(folder);
    return listing == listings.end() ? nullptr : &listing->second;
}

/// The entry `name` of `listing` (found as ListedFilePath finds it) when it is listed as `kind`
/// and is no link; null otherwise or without a listing.
const FolderEntry* ListedPlainEntry(const std::vector<FolderEntry>* listing, const char* name,
                                    FolderEntryKind kind) {
    if (listing == nullptr) return nullptr;
    const FolderEntry* entry = lumivane::platform::FindListedEntryNoCase(*listing, name);
    return entry != nullptr && !entry->symbolicLink && entry->kind == kind ? entry : nullptr;
}

/// The listing of a spectrum folder's processed-data folder (pdata/1), found through the
/// folder's own listing `top`; null where either folder is not listed as a plain folder.
const std::vector<FolderEntry>* ProcessedListing(const std::string& folder,
                                                 const std::vector<FolderEntry>* top,
                                                 const FolderListings& listings) {
    const FolderEntry* pdata = ListedPlainEntry(top, kFolderPdata, FolderEntryKind::Folder);
    if (pdata == nullptr) return nullptr;
    const std::string pdataPath = JoinNative(folder, pdata->name);
    const FolderEntry* processing =
        ListedPlainEntry(ListingOf(listings, pdataPath), kFolderProcessing, FolderEntryKind::Folder);
    return processing != nullptr ? ListingOf(listings, JoinNative(pdataPath, processing->name)) : nullptr;
}

}  // namespace

std::string CVoxenUtil::FindMissingSpectrumFile(const std::string& folder, const FolderListings& listings) {
    // The files ListedFilePath would find one by one, with each of the three listings looked up
    // once. What the listings do not show as a plain file is asked of the file system.
    const std::vector<FolderEntry>* top = ListingOf(listings, folder);
    bool listed = ListedPlainEntry(top, kFileFid, FolderEntryKind::File) != nullptr &&
                  ListedPlainEntry(top, kFileAcqus, FolderEntryKind::File) != nullptr &&
                  ListedPlainEntry(top, kFileSptype, FolderEntryKind::File) != nullptr;
    if (listed) {
        const std::vector<FolderEntry>* processed = ProcessedListing(folder, top, listings);
        listed = ListedPlainEntry(processed, kFile1r, FolderEntryKind::File) != nullptr &&
                 ListedPlainEntry(processed, kFileProcs, FolderEntryKind::File) != nullptr;
    }
    return listed ? std::string() : MissingFileOnDisk(folder);
}

namespace {

/// Why the file `path`, which is there and a regular file, cannot be read; empty when it can.
/// An access check: the effective ids decide, as they do when the file is opened.
std::string WhyRegularFileCannotBeRead(const std::string& path) {
    if (::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0) return std::string();
    // Gone since it was listed: what is not there holds nothing to be read.
    if (errno == ENOENT || errno == ENOTDIR) return std::string();
    return SystemErrorText(errno);
}

/// Whether the parameter file `path` is there, and, when it is, in `why` why it cannot be read
/// (left empty when it can). A status query and an access check, without opening the file.
bool ExamineParameterFile(const std::string& path, std::string& why) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return false;
        why = SystemErrorText(errno);
        return true;
    }
    if (!S_ISREG(status.st_mode)) {
        why = "not a regular file";
        return true;
    }
    why = WhyRegularFileCannotBeRead(path);
    return true;
}

}  // namespace

std::string CVoxenUtil::WhyParameterFileCannotBeRead(const std::string& path) {
    std::string why;
    ExamineParameterFile(path, why);
    return why;
}

bool CVoxenUtil::IsReadableParameterFile(const std::string& path) {
    std::string why;
    return ExamineParameterFile(path, why) && why.empty();
}

std::pair<std::string, std::string> CVoxenUtil::FindUnreadableParameterFile(const std::string& folder,
                                                                            const FolderListings& listings) {
    // The intensity file FID too: a spectrum whose points cannot be read is left out as one whose
    // parameters cannot.
    static const std::string kParameterFiles[] = {
        kFileAcqus, kFileSptype, std::string(kFolderPdata) + "/" + kFolderProcessing + "/" + kFileProcs,
        kFileFid};
    for (const std::string& relativePath : kParameterFiles) {
        // A file the listings show as a regular file needs only the access check (made by the
        // walk that listed it, where it could): the listing told its kind. Anything else is
        // asked of the file system.
        const FolderEntry* entry = nullptr;
        const std::string listed = ListedFilePath(listings, folder, relativePath, &entry);
        std::string why;
        if (entry == nullptr || !entry->regular) {
            why = WhyParameterFileCannotBeRead(ResolvePathInFolderNoCase(folder, relativePath));
        } else if (entry->accessError < 0) {
            why = WhyRegularFileCannotBeRead(listed);
        } else if (entry->accessError > 0) {
            // Checked by the walk that listed it.
            why = SystemErrorText(entry->accessError);
        }
        if (!why.empty()) return {relativePath, std::move(why)};
    }
    return {};
}

std::string CVoxenUtil::WhyFolderIsLeftOut(const std::string& folder, const FolderListings& listings) {
    // The entries of the five files, each listing looked up once, as FindMissingSpectrumFile
    // looks them up.
    const std::vector<FolderEntry>* top = ListingOf(listings, folder);
    const FolderEntry* acqus = ListedPlainEntry(top, kFileAcqus, FolderEntryKind::File);
    const FolderEntry* sptype = ListedPlainEntry(top, kFileSptype, FolderEntryKind::File);
    const FolderEntry* procs = nullptr;
    const FolderEntry* fid = ListedPlainEntry(top, kFileFid, FolderEntryKind::File);
    bool listed = acqus != nullptr && sptype != nullptr && fid != nullptr;
    if (listed) {
        const std::vector<FolderEntry>* processed = ProcessedListing(folder, top, listings);
        procs = ListedPlainEntry(processed, kFileProcs, FolderEntryKind::File);
        listed = procs != nullptr && ListedPlainEntry(processed, kFile1r, FolderEntryKind::File) != nullptr;
    }
    if (listed) {
        static const std::string kProcs =
            std::string(kFolderPdata) + "/" + kFolderProcessing + "/" + kFileProcs;
        const std::pair<const char*, const FolderEntry*> parameterFiles[] = {
            {kFileAcqus, acqus}, {kFileSptype, sptype}, {kProcs.c_str(), procs}, {kFileFid, fid}};
        bool checked = true;
        for (const auto& [file, entry] : parameterFiles) {
            if (!entry->regular || entry->accessError < 0) {
                checked = false;  // asked of the file system below
                break;
            }
            if (entry->accessError > 0)
                return std::string("its ") + file + " cannot be read: " + SystemErrorText(entry->accessError);
        }
        if (checked) return std::string();
    }
    const std::string missing = FindMissingSpectrumFile(folder, listings);
    if (!missing.empty()) return "it has no " + missing;
    const auto [file, why] = FindUnreadableParameterFile(folder, listings);
    if (!file.empty()) return "its " + file + " cannot be read: " + why;
    return std::string();
}

void CVoxenUtil::CheckListedParameterFiles(int folderFd, std::vector<FolderEntry>& entries) {
    if (folderFd < 0) return;
    for (FolderEntry& entry : entries) {
        if (!entry.regular) continue;
        const std::size_t length = entry.name.size();
        const bool parameterFile =
            (length == sizeof kFileFid - 1 && lumivane::platform::EqualsNoCase(entry.name, kFileFid)) ||
            (length == sizeof kFileAcqus - 1 && lumivane::platform::EqualsNoCase(entry.name, kFileAcqus)) ||
            (length == sizeof kFileSptype - 1 && lumivane::platform::EqualsNoCase(entry.name, kFileSptype)) ||
            (length == sizeof kFileProcs - 1 && lumivane::platform::EqualsNoCase(entry.name, kFileProcs));
        if (!parameterFile) continue;
        // One name looked up in the open folder, not the whole path: the scan checks every
        // spectrum's files. The effective ids decide, as they do when the file is opened.
        entry.accessError = ::faccessat(folderFd, entry.name.c_str(), R_OK, AT_EACCESS) == 0 ? 0 : errno;
        // Gone since it was listed: what is not there holds nothing to be read.
        if (entry.accessError == ENOENT || entry.accessError == ENOTDIR) entry.accessError = 0;
    }
}

std::string CVoxenUtil::ListedFilePath(const FolderListings& listings, const std::string& folder,
                                       const std::string& relativePath, const FolderEntry** listedEntry) {
    if (listedEntry != nullptr) *listedEntry = nullptr;
    if (relativePath.empty()) return std::string();
    std::string resolved = folder;
    std::size_t start = 0;
    while (start < relativePath.size()) {
        std::size_t end = relativePath.find('/', start);
        if (end == std::string::npos) end = relativePath.size();
        const bool last = end == relativePath.size();
        const auto listing = listings.find(resolved);
        if (listing == listings.end()) return std::string();
        const FolderEntry* entry = lumivane::platform::FindListedEntryNoCase(
            listing->second, std::string_view(relativePath).substr(start, end - start));
        if (entry == nullptr || entry->symbolicLink) return std::string();
        if (entry->kind != (last ? FolderEntryKind::File : FolderEntryKind::Folder)) return std::string();
        // Joined as the walk joined the paths its listings are keyed by.
        resolved = JoinNative(resolved, entry->name);
        if (last && listedEntry != nullptr) *listedEntry = entry;
        start = end + 1;
    }
    return resolved;
}

void CVoxenUtil::CollectFastSegmentFolders(std::set<std::string>& out, const std::string& spectrumFolder) {
    out.clear();
    std::string path = spectrumFolder;
    std::string name;
    std::string parent;
    SplitPath(path, name, parent);
    PathTextSet found;
    GetPathOf(found, parent, kFileFid);
    // Reading the segments of a FAST analysis is not supported: any spectrum folder there ends it.
    if (!found.empty()) throw std::runtime_error("ups");
}

void ThrowParameterNotSaved(const std::string& key, const double& value) {
    ThrowParameterNotSavedText(key, qorv::sys::formatReal(value, 6));
}

void ThrowParameterNotSavedText(const std::string& key, const std::string& value) {
    throw COMRAContentException(OmraError::VoxenParameterNotSaved, __FILE__, __LINE__,
                                "The parameter " + key + ", value = " + value + " cannot be saved");
}

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
