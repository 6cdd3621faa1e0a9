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
    /// The entry is a regular file (no link, device or pipe), as the listing tells it.
    bool regular = false;
    /// For an entry a walk was asked to check while it listed its folder: 0 when this process
    /// may read it, else the errno of the access check; -1 when not checked.
    int accessError = -1;
};

/// The entries of `folder` without "." and "..", sorted by name in byte order so that every
/// walk sees the same order. False with `error` set when the folder cannot be listed; `entries`
/// is then empty.
bool ReadFolderEntries(const std::string& folder, std::vector<FolderEntry>& entries, std::error_code& error);

/// A folder a walk holds open, so that the folders below it are opened by name relative to it:
/// the system then looks up one name instead of the whole path again.
class OpenFolder {
public:
    OpenFolder() noexcept = default;
    ~OpenFolder();
    OpenFolder(OpenFolder&& other) noexcept;
    OpenFolder& operator=(OpenFolder&& other) noexcept;
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;

    bool IsOpen() const noexcept { return m_fd >= 0; }
    int Get() const noexcept { return m_fd; }

private:
    friend bool ReadFolderEntries(const OpenFolder& parent, const std::string& name, const std::string& path,
                                  std::vector<FolderEntry>& entries, std::error_code& error,
                                  OpenFolder* keep);
    explicit OpenFolder(int fd) noexcept : m_fd(fd) {}

    int m_fd = -1;
};

/// ReadFolderEntries of the folder `name` of the open folder `parent`, opened relative to it;
/// of `path` when `parent` is not open. `path` is the folder's full path either way (the walk's
/// name for it). With `keep`, the listed folder stays open in it for the folders below; on
/// failure `keep` holds nothing.
bool ReadFolderEntries(const OpenFolder& parent, const std::string& name, const std::string& path,
                       std::vector<FolderEntry>& entries, std::error_code& error, OpenFolder* keep = nullptr);

/// The kind of the entry `name` of the open folder `folderFd` from the type its listing gave
/// (a DT_ value of <dirent.h>). Where the file system does not tell (DT_UNKNOWN) a status query
/// of the entry decides; a link is asked for its target. `symbolicLink` says whether the entry
/// itself is a link. An entry that vanished meanwhile counts as a file. `regular`, when given,
/// says whether the entry is a regular file.
FolderEntryKind KindOfListedEntry(int folderFd, const char* name, unsigned char type, bool& symbolicLink,
                                  bool* regular = nullptr);

}  // namespace platform
}  // namespace lumivane
