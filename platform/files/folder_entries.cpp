#include "platform/files/folder_entries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace lumivane {
namespace platform {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};

FolderEntryKind KindOf(int folderFd, const struct dirent& entry) {
    unsigned char type = entry.d_type;
    if (type == DT_UNKNOWN) {
        struct stat status {};
        if (::fstatat(folderFd, entry.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
            return FolderEntryKind::File;
        }
        if (S_ISDIR(status.st_mode)) return FolderEntryKind::Folder;
        type = S_ISLNK(status.st_mode) ? DT_LNK : DT_REG;
    }
    if (type == DT_DIR) return FolderEntryKind::Folder;
    if (type == DT_LNK) {
        struct stat target {};
        if (::fstatat(folderFd, entry.d_name, &target, 0) == 0 && S_ISDIR(target.st_mode)) {
            return FolderEntryKind::LinkToFolder;
        }
    }
    return FolderEntryKind::File;
}

}  // namespace

bool ReadFolderEntries(const std::string& folder, std::vector<FolderEntry>& entries, std::error_code& error) {
    entries.clear();
    error.clear();
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) {
        error.assign(errno, std::generic_category());
        return false;
    }
    const int fd = ::dirfd(dir.get());
    for (;;) {
        errno = 0;
        const struct dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0) {
                error.assign(errno, std::generic_category());
                entries.clear();
                return false;
            }
            break;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        entries.push_back(FolderEntry{entry->d_name, KindOf(fd, *entry)});
    }
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return true;
}

}  // namespace platform
}  // namespace lumivane
