#pragma once
// Folder searches and folder creation of the data-access library.
//
// Both separators are accepted; paths built here use '/'. Names are compared after
// upper-casing their ASCII letters. Walks never follow a symbolic link to a folder.

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/files/folder_entries.h"

namespace QORV {
namespace OMRA {

/// Byte order of whole paths, comparing every separator as '\' so that the order is the one the
/// formats' own platform gives.
struct PathTextLess {
    bool operator()(const std::string& a, const std::string& b) const noexcept;
};

/// Orders first by the number the last path component starts with (read as atoi reads it: 0
/// without leading digits), then as PathTextLess. Spectrum folders 1, 2, 10 come in that order.
struct PathNumericLess {
    bool operator()(const std::string& a, const std::string& b) const noexcept;
};

using PathTextSet = std::set<std::string, PathTextLess>;
using PathNumericSet = std::set<std::string, PathNumericLess>;

/// The number the last component of `path` starts with, as atoi reads it (leading blanks, an
/// optional sign, digits), saturated to 32 bits.
int32_t LeadingNumberOfLastComponent(const std::string& path);

/// Adds every folder at or below `folder` that directly holds a file whose name equals `name`
/// without regard to case: `folder` itself (without one trailing separator) when it holds the
/// file, and the paths built from it and the entry names for the folders below. An empty folder
/// adds nothing. A folder that cannot be listed raises COMRAFileException 97 "GetPathOfImpl"
/// with the search pattern (folder + "/*.*") as file name and the system's reason as detail.
/// The walk holds the folders it is in open; when the process runs out of descriptors it gives
/// them back and opens every further folder by its path.
void GetPathOf(PathTextSet& result, const std::string& folder, const std::string& name);
void GetPathOf(PathNumericSet& result, const std::string& folder, const std::string& name);

/// The listing of every folder a walk read, by the folder's path as the walk named it (the
/// paths GetPathOf adds to its result are among them). Hashed: the paths of one walk share long
/// beginnings, which an ordered map would compare again at every step of every look-up.
using FolderListings = std::unordered_map<std::string, std::vector<lumivane::platform::FolderEntry>>;

/// A folder below the start of a walk that could not be listed, and the failure listing it
/// raised (COMRAFileException 97 with the system's reason).
struct UnlistableFolder {
    std::string folder;
    std::exception_ptr failure;
};

/// Called by a walk with each listing it read, while it holds the folder open as `folderFd`
/// (-1 when it does not): may note in the entries what it learns of them, relative to the open
/// folder (FolderEntry::accessError), before the listing is kept.
using FolderExamination =
    std::function<void(int folderFd, std::vector<lumivane::platform::FolderEntry>& entries)>;

/// GetPathOf that also keeps each listing it read in `listings`, so that a caller can look up
/// the other files of the folders found without asking the file system again. With
/// `unlistable`, a folder below `folder` that cannot be listed is noted there, in walk order, and
/// the walk goes on without it; `folder` itself that cannot be listed still raises. With
/// `examine`, each listing is handed to it first.
void GetPathOf(PathTextSet& result, const std::string& folder, const std::string& name,
               FolderListings& listings, std::vector<UnlistableFolder>* unlistable = nullptr,
               const FolderExamination* examine = nullptr);

/// The full paths of the files directly in `folder` whose GetExtension equals `extension`
/// without regard to case, in the listing's order. `paths` is emptied first. A folder that
/// cannot be listed raises COMRAFileException 97 with an empty message, the search pattern and
/// the system's reason.
void ListFilesWithExtension(std::vector<std::string>& paths, const std::string& folder,
                            const std::string& extension);

/// Creates the missing folders of `path` from the topmost missing one down, the first level of
/// a relative path included. False when the path exists (or cannot be classified), has no
/// separator, or a level cannot be created; only what was found missing is created. Each level
/// created is appended to `created` when given (top down; also when a later level fails).
bool CreateDirectories(const std::string& path, std::vector<std::string>* created = nullptr);

/// Removes the folders of `folders` that are empty, the last first, so that a list made by
/// CreateDirectories is taken down bottom up. A folder that holds anything, or is gone, stays as
/// it is; nothing is reported.
void RemoveEmptyFolders(const std::vector<std::string>& folders) noexcept;

}  // namespace OMRA
}  // namespace QORV
