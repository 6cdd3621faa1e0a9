#include "platform/files/folder_entries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/files/file_io.h"

namespace lumivane {
namespace platform {

namespace {

/// Room for a good number of entries per call; a folder with more is read in several calls.
constexpr std::size_t kListingBufferBytes = 32 * 1024;

/// The kind of `name` in the folder `folderFd` from its listed type (`type` DT_UNKNOWN when the
/// file system does not tell); `symbolicLink` says whether the entry itself is a link.
FolderEntryKind KindOf(int folderFd, const char* name, unsigned char type, bool& symbolicLink) {
    symbolicLink = false;
    if (type == DT_UNKNOWN) {
        struct stat status {};
        if (::fstatat(folderFd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return FolderEntryKind::File;
        if (S_ISDIR(status.st_mode)) return FolderEntryKind::Folder;
        type = S_ISLNK(status.st_mode) ? DT_LNK : DT_REG;
    }
    if (type == DT_DIR) return FolderEntryKind::Folder;
    if (type == DT_LNK) {
        symbolicLink = true;
        struct stat target {};
        if (::fstatat(folderFd, name, &target, 0) == 0 && S_ISDIR(target.st_mode)) {
            return FolderEntryKind::LinkToFolder;
        }
    }
    return FolderEntryKind::File;
}

}  // namespace

bool ReadFolderEntries(const std::string& folder, std::vector<FolderEntry>& entries, std::error_code& error) {
    entries.clear();
    error.clear();
    // The entries are read straight from the descriptor: listing many small folders is the cost
    // of every walk, and the directory stream would add a status query per folder.
    const FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK), folder);
    if (!dir.IsOpen()) {
        error.assign(errno, std::generic_category());
        return false;
    }
    // Filled by the system before it is read: no need to clear it first.
    const std::unique_ptr<char[]> buffer(new char[kListingBufferBytes]);
    for (;;) {
        const ssize_t got = ::getdents64(dir.Get(), buffer.get(), kListingBufferBytes);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error.assign(errno, std::generic_category());
            entries.clear();
            return false;
        }
        if (got == 0) break;
        for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer.get() + at);
            if (entry->d_reclen == 0) break;  // never from a sound file system; ends the loop
            at += entry->d_reclen;
            const char* name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
            bool symbolicLink = false;
            const FolderEntryKind kind = KindOf(dir.Get(), name, entry->d_type, symbolicLink);
            entries.push_back(FolderEntry{name, kind, symbolicLink});
        }
    }
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return true;
}

}  // namespace platform
}  // namespace lumivane
