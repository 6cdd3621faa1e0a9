#pragma once
// Path classification and the path helpers of format detection.
//
// Paths accept '/' and '\' as separators; the helpers write '/'. Names of the formats' known
// files are looked up in their folder without regard to case (ResolveNameInFolder).

#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "platform/files/folder_entries.h"
#include "platform/paths/case_insensitive_lookup.h"

namespace QORV {
namespace OMRA {

/// What a path is.
enum class PathKind : int32_t {
    Unknown = -1,          ///< the status query failed otherwise, or neither folder nor regular file
    Folder = 1,            ///< an existing folder
    File = 2,              ///< a regular file, readable denying writers and writable exclusively
    Missing = 3,           ///< the path does not exist
    FileBeingWritten = 4,  ///< a regular file that cannot be read denying writers (being written)
    FileNotExclusivelyWritable = 5,  ///< a regular file that can be read but not written exclusively
};

/// Classifies the normalised path. A regular file is opened to probe it: for reading with a
/// shared lock (refused: kind 4), then for writing with an exclusive lock (refused: kind 5).
PathKind GetPathKind(const std::string& path);
/// Why GetPathKind calls `path` Unknown, in words a user can act on: "no regular file (a FIFO)"
/// (a socket, a character device, a block device), or what the system said when the path
/// cannot be examined ("cannot be examined: Permission denied").
std::string DescribeUnknownPath(const std::string& path);

bool IsDirectory(const std::string& path);
/// True for the kinds 2, 4 and 5.
bool IsFile(const std::string& path);
/// IsFile of the folder joined with the real name of `name` (found without regard to case).
bool FileExistsInFolder(const std::string& name, const std::string& folder);

/// FileExistsInFolder for a folder whose names are looked up through `folder`, which reads
/// the folder once for all its look-ups. A name the folder's listing does not hold is not asked
/// of the file system again.
bool FileExistsInFolder(const std::string& name, lumivane::platform::FolderNameLookup& folder);

/// A copy trimmed as TrimWhitespace does, without one trailing separator (a lone "/" stays),
/// with every '\' replaced by '/'.
std::string NormalizePath(const std::string& path);

/// Keeps the last component: without a separator the text is unchanged; otherwise one
/// trailing separator is dropped, then the text after the last separator is kept.
void GetFileNamePart(std::string& path);

/// Splits at the last separator (either kind). A path ending with a separator first loses it,
/// and the caller's `path` changes with it; when no separator remains then, `folder` becomes the
/// path and `name` keeps its value. Otherwise `name` is the text after the last separator and
/// `folder` the text before it. An empty path or one without separator changes nothing.
void SplitPath(std::string& path, std::string& name, std::string& folder);

/// The text after the last '.' when it has at most three characters; otherwise empty.
std::string GetExtension(const std::string& name);

/// The folder joined with the real name of the entry matching `name` without regard to case,
/// or with `name` as given when there is none.
std::string ResolveNameInFolder(const std::string& folder, const std::string& name);

/// ResolveNameInFolder through the look-up of the folder.
std::string ResolveNameInFolder(lumivane::platform::FolderNameLookup& folder, const std::string& name);

/// The search pattern that names a folder listing in error reports: folder + "/*.*".
std::string FolderSearchPattern(const std::string& folder);

/// The folder of a search pattern made by FolderSearchPattern; any other text as it is.
std::string FolderOfSearchPattern(const std::string& pattern);

/// Lists the folder (see lumivane::platform::ReadFolderEntries). A folder that cannot be listed
/// raises as RaiseFolderNotListable does.
void ListFolderEntries(const std::string& folder, std::vector<lumivane::platform::FolderEntry>& entries,
                       const std::string& message);

/// The error of a folder walk for `folder` that cannot be listed: COMRAFileException 97 with
/// `message` and the search pattern as file name, and the system's reason for `error` ("Too many
/// open files") as its detail; reported through LogException at level 256.
void RaiseFolderNotListable(const std::string& folder, const std::string& message,
                            const std::error_code& error);

}  // namespace OMRA
}  // namespace QORV
