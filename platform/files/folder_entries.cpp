#include "platform/files/folder_entries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

namespace lumivane {
namespace platform {

namespace {

/// Room for a good number of entries per call; a folder with more is read in several calls.
constexpr std::size_t kListingBufferBytes = 32 * 1024;

constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK;

/// The listing buffer of this thread. A walk lists one folder after the other, so one buffer
/// serves all of them; filled by the system before it is read, so it is never cleared.
char* ListingBuffer() {
    thread_local const std::unique_ptr<char[]> buffer(new char[kListingBufferBytes]);
    return buffer.get();
}

/// "." or "..", which no listing shows.
bool IsDotEntry(const char* name) noexcept {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

/// Reads every entry of the open folder `fd` into `entries` (emptied first), sorted. An errno
/// value on failure, with `entries` empty; 0 on success.
int ListOpenFolder(int fd, std::vector<FolderEntry>& entries) {
    entries.clear();
    char* const buffer = ListingBuffer();
    for (;;) {
        // The call that returns 0 is the only sign of the end: a file system may fill less than
        // the buffer holds before it has given every entry (FUSE gives a page per call).
        const ssize_t got = ::getdents64(fd, buffer, kListingBufferBytes);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int error = errno;
            entries.clear();
            return error;
        }
        if (got == 0) break;
        // Room for them all at once, not growing entry by entry, and for no more: a walk keeps
        // the listings of thousands of small folders, so "." and ".." get no room. A folder read
        // in several calls doubles its room when it needs more, so that each call does not move
        // every entry read before it.
        std::size_t records = 0;
        for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
            if (entry->d_reclen == 0) break;
            at += entry->d_reclen;
            if (!IsDotEntry(entry->d_name)) ++records;
        }
        const std::size_t wanted = entries.size() + records;
        if (wanted > entries.capacity())
            entries.reserve(entries.empty() ? wanted : std::max(wanted, 2 * entries.capacity()));
        for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
            if (entry->d_reclen == 0) break;  // never from a sound file system; ends the loop
            at += entry->d_reclen;
            const char* name = entry->d_name;
            if (IsDotEntry(name)) continue;
            bool symbolicLink = false;
            bool regular = false;
            const FolderEntryKind kind = KindOfListedEntry(fd, name, entry->d_type, symbolicLink, &regular);
            entries.push_back(FolderEntry{name, kind, symbolicLink, regular});
        }
    }
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return 0;
}

}  // namespace

FolderEntryKind KindOfListedEntry(int folderFd, const char* name, unsigned char type, bool& symbolicLink,
                                  bool* regular) {
    symbolicLink = false;
    if (regular != nullptr) *regular = type == DT_REG;
    if (type == DT_UNKNOWN) {
        struct stat status {};
        if (::fstatat(folderFd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return FolderEntryKind::File;
        if (S_ISDIR(status.st_mode)) return FolderEntryKind::Folder;
        if (regular != nullptr) *regular = S_ISREG(status.st_mode);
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

OpenFolder::~OpenFolder() {
    if (m_fd >= 0) (void)::close(m_fd);
}

OpenFolder::OpenFolder(OpenFolder&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

OpenFolder& OpenFolder::operator=(OpenFolder&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) (void)::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

bool ReadFolderEntries(const std::string& folder, std::vector<FolderEntry>& entries, std::error_code& error) {
    return ReadFolderEntries(OpenFolder(), folder, folder, entries, error);
}

bool ReadFolderEntries(const OpenFolder& parent, const std::string& name, const std::string& path,
                       std::vector<FolderEntry>& entries, std::error_code& error, OpenFolder* keep) {
    entries.clear();
    error.clear();
    if (keep != nullptr) *keep = OpenFolder();
    // The entries are read straight from the descriptor: listing many small folders is the cost
    // of every walk, and the directory stream would add a status query per folder.
    OpenFolder dir(parent.IsOpen() ? ::openat(parent.Get(), name.c_str(), kFolderOpenFlags)
                                   : ::open(path.c_str(), kFolderOpenFlags));
    if (!dir.IsOpen()) {
        error.assign(errno, std::generic_category());
        return false;
    }
    if (const int failure = ListOpenFolder(dir.Get(), entries)) {
        error.assign(failure, std::generic_category());
        return false;
    }
    if (keep != nullptr) *keep = std::move(dir);
    return true;
}

}  // namespace platform
}  // namespace lumivane
