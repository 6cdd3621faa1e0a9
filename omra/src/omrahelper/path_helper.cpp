/*
 * Classifies paths with stat and lock probes, edits path text, and turns a folder that cannot be
 * listed into an error. GetPathKind is the base of IsDirectory and IsFile, and the
 * FileExistsInFolder overloads first find the name as the folder spells it. Text helpers work on
 * the string alone and never ask the file system. Nothing is cached here: a repeated question
 * costs new system calls, except where a caller's FolderNameLookup answers it.
 */
#include "omra/src/omrahelper/path_helper.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"
#include "omra/src/omrahelper/text_helper.h"
#include "platform/files/write_lock_probe.h"
#include "platform/paths/case_insensitive_lookup.h"
#include "platform/paths/path_separators.h"

namespace QORV {
namespace OMRA {

namespace {

// A set of characters for find_first_of and find_last_of, not a sequence to match.
const std::string kSeparators = "/\\";
/// How a search pattern ends after its folder.
const std::string kSearchPatternEnd = "/*.*";

}  // namespace

PathKind GetPathKind(const std::string& path) {
    const std::string p = NormalizePath(path);
    struct stat status {};
    // stat follows symbolic links, so a link counts as its target and a dangling one as Missing.
    if (::stat(p.c_str(), &status) != 0) {
        // A missing folder on the way is "missing" as well, as on the system the formats come from.
        return (errno == ENOENT || errno == ENOTDIR) ? PathKind::Missing : PathKind::Unknown;
    }
    if (S_ISDIR(status.st_mode)) return PathKind::Folder;
    // Must precede the probes, which open the file: opening a FIFO, for example, can block.
    if (!S_ISREG(status.st_mode)) return PathKind::Unknown;
    // Tested before the write probe, so a file that fails both is reported as FileBeingWritten.
    if (!lumivane::platform::CanReadDenyingWriters(p)) return PathKind::FileBeingWritten;
    if (!lumivane::platform::CanWriteExclusively(p)) return PathKind::FileNotExclusivelyWritable;
    return PathKind::File;
}

std::string DescribeUnknownPath(const std::string& path) {
    struct stat status {};
    if (::stat(NormalizePath(path).c_str(), &status) != 0)
        return std::string("cannot be examined: ") + std::strerror(errno);
    if (S_ISFIFO(status.st_mode)) return "no regular file (a FIFO)";
    if (S_ISSOCK(status.st_mode)) return "no regular file (a socket)";
    if (S_ISCHR(status.st_mode)) return "no regular file (a character device)";
    if (S_ISBLK(status.st_mode)) return "no regular file (a block device)";
    if (S_ISDIR(status.st_mode)) return "a folder, no file";
    return "no regular file";
}

bool IsDirectory(const std::string& path) { return GetPathKind(path) == PathKind::Folder; }

// Costs the same lock probes as GetPathKind, although their outcome does not change the answer.
bool IsFile(const std::string& path) {
    const PathKind kind = GetPathKind(path);
    return kind == PathKind::File || kind == PathKind::FileBeingWritten ||
           kind == PathKind::FileNotExclusivelyWritable;
}

bool FileExistsInFolder(const std::string& name, const std::string& folder) {
    return IsFile(ResolveNameInFolder(folder, name));
}

bool FileExistsInFolder(const std::string& name, lumivane::platform::FolderNameLookup& folder) {
    const std::optional<std::string> real = folder.Find(name);
    // Without a listing, absence proves nothing, so the name is then tried as given.
    if (!real && folder.Listed()) return false;
    return IsFile(lumivane::platform::JoinNative(folder.Folder(), real ? *real : name));
}

std::string NormalizePath(const std::string& path) {
    std::string p = path;
    if (p.empty()) return p;
    TrimWhitespace(p);
    if (p.size() > 1 && lumivane::platform::IsPathSeparator(p.back())) p.pop_back();
    return lumivane::platform::ToNativeSeparators(std::move(p));
}

void GetFileNamePart(std::string& path) {
    if (path.find_first_of(kSeparators) == std::string::npos) return;
    // The separator found above guarantees that back() has a character to read. "a/b/" gives "b",
    // "name/" gives "name" and "/" gives an empty text.
    if (lumivane::platform::IsPathSeparator(path.back())) path.pop_back();
    const std::string::size_type last = path.find_last_of(kSeparators);
    if (last != std::string::npos) path.erase(0, last + 1);
}

void SplitPath(std::string& path, std::string& name, std::string& folder) {
    std::string::size_type last = path.find_last_of(kSeparators);
    if (last == std::string::npos) return;
    // "a/b/" becomes "a/b" and splits into "a" and "b"; "a/" leaves "a" as the folder and `name`
    // untouched.
    if (last + 1 == path.size()) {
        path.pop_back();
        last = path.find_last_of(kSeparators);
        if (last == std::string::npos) {
            folder = path;
            return;
        }
    }
    name = path.substr(last + 1);
    folder = path.substr(0, last);
}

// Expects a bare entry name, since separators are not considered: "x.d/a" would give "d/a".
// "a.tar.gz" gives "gz", "x.jpeg" an empty text.
std::string GetExtension(const std::string& name) {
    const std::string::size_type dot = name.rfind('.');
    if (dot == std::string::npos) return std::string();
    const std::string extension = name.substr(dot + 1);
    return extension.size() <= 3 ? extension : std::string();
}

std::string ResolveNameInFolder(const std::string& folder, const std::string& name) {
    const std::optional<std::string> real = lumivane::platform::FindEntryNameNoCase(folder, name);
    // A name without a match still yields a path, so the result does not prove that the file
    // exists.
    return lumivane::platform::JoinNative(folder, real ? *real : name);
}

std::string ResolveNameInFolder(lumivane::platform::FolderNameLookup& folder, const std::string& name) {
    const std::optional<std::string> real = folder.Find(name);
    return lumivane::platform::JoinNative(folder.Folder(), real ? *real : name);
}

std::string FolderSearchPattern(const std::string& folder) { return folder + kSearchPatternEnd; }

std::string FolderOfSearchPattern(const std::string& pattern) {
    if (pattern.size() < kSearchPatternEnd.size() ||
        pattern.compare(pattern.size() - kSearchPatternEnd.size(), kSearchPatternEnd.size(),
                        kSearchPatternEnd) != 0)
        return pattern;
    return pattern.substr(0, pattern.size() - kSearchPatternEnd.size());
}

void ListFolderEntries(const std::string& folder, std::vector<lumivane::platform::FolderEntry>& entries,
                       const std::string& message) {
    std::error_code error;
    if (!lumivane::platform::ReadFolderEntries(folder, entries, error))
        RaiseFolderNotListable(folder, message, error);
}

void RaiseFolderNotListable(const std::string& folder, const std::string& message,
                            const std::error_code& error) {
    COMRAFileException failure(OmraError::FolderNotListable, __FILE__, __LINE__, FolderSearchPattern(folder),
                               message);
    // What the system said is all a user can act on: no permission, too many open files.
    if (error) failure.AddDetail(error.message());
    // The exception leaves through this call; there is no throw statement here, and callers rely
    // on not getting control back.
    LogException(failure, kLogError);
}

}  // namespace OMRA
}  // namespace QORV
