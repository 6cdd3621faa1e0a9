#pragma once
// Listing one folder for the folder walks of the system.
//
// Walks never follow a symbolic link to a folder (a link to a parent would make them endless),
// so a listing tells such links apart from real folders. Everything that is not a folder counts
// as a file, as a Windows listing shows it: regular files, links to files, dangling links,
// devices.

#include <string>
#include <system_error>
#include <vector>

namespace lumivane {
namespace platform {

enum class FolderEntryKind {
    File,
    Folder,
    LinkToFolder,  ///< a symbolic link whose target is a folder; walks skip it
};

struct FolderEntry {
    std::string name;  ///< the entry's name as stored
    FolderEntryKind kind;
    /// The entry is a symbolic link (to a file, to a folder or to nothing): only a status query
    /// that follows it tells whether its target is there.
    bool symbolicLink = false;
};

/// The entries of `folder` without "." and "..", sorted by name in byte order so that every
/// walk sees the same order. False with `error` set when the folder cannot be listed; `entries`
/// is then empty.
bool ReadFolderEntries(const std::string& folder, std::vector<FolderEntry>& entries, std::error_code& error);

}  // namespace platform
}  // namespace lumivane
