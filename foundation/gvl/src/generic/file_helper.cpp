/*
 * Reads facts about paths from the POSIX file system and reports them as attribute bits, calendar
 * times and sizes. GetFileInformationEx and GetStatus take the same route: separators are
 * converted, QueryFacts fills a FileFacts, and AttributesOf and the time helpers translate it.
 * GetFreeBytesOn builds on GetStatus, once FreeSpaceFolderOf has cut the path down to its folder.
 * No state is kept between calls. CheckExists, GetFileInformationEx and GetFreeBytesOn throw when
 * the system refuses an answer, while IsFile and GetStatus return false.
 */
#include "foundation/gvl/src/generic/file_helper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <ctime>
#include <filesystem>
#include <limits>
#include <optional>
#include <system_error>
#include <vector>

#include "foundation/gvl/src/generic/gvl_exception.h"
#include "foundation/gvl/src/generic/string_helper.h"
#include "platform/files/folder_entries.h"
#include "platform/paths/path_separators.h"

namespace QORV {
namespace GVL {
namespace GENERIC {

namespace {

using lumivane::platform::IsPathSeparator;
using lumivane::platform::kPathSeparator;
using lumivane::platform::ToNativeSeparators;

// A time stamp that may be missing. While known is false the other two fields carry no meaning, so
// the converters below test it first.
struct FileTime {
    bool known = false;
    int64_t seconds = 0;
    // Counts forwards within the second, also before 1970: half a second before the epoch is
    // seconds -1 with 500000000 here.
    uint32_t nanoseconds = 0;
};

/// What the file system tells about one path (links followed).
struct FileFacts {
    mode_t mode = 0;
    uint64_t size = 0;
    FileTime creation;
    FileTime lastWrite;
    FileTime lastAccess;
};

FileTime FromTimespec(const struct timespec& t) {
    return FileTime{true, static_cast<int64_t>(t.tv_sec), static_cast<uint32_t>(t.tv_nsec)};
}

/// False with errno set when the status cannot be read.
bool QueryFacts(const std::string& path, FileFacts& facts) {
#ifdef STATX_BTIME
    // statx is tried first because struct stat has no creation time. Its flags of 0 follow links,
    // as stat does below.
    struct statx extended {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &extended) == 0) {
        facts.mode = extended.stx_mode;
        facts.size = extended.stx_size;
        const auto convert = [](const struct statx_timestamp& t) {
            return FileTime{true, static_cast<int64_t>(t.tv_sec), t.tv_nsec};
        };
        // The mask tells whether the file system supplied a creation time. Without this test a
        // missing one would pass for 1 January 1970.
        if ((extended.stx_mask & STATX_BTIME) != 0) facts.creation = convert(extended.stx_btime);
        facts.lastWrite = convert(extended.stx_mtime);
        facts.lastAccess = convert(extended.stx_atime);
        return true;
    }
    // Only a kernel without statx leads on to stat. Any other error, such as a missing file, is
    // final, and errno still holds its cause.
    if (errno != ENOSYS) return false;
#endif
    // On this route facts.creation stays unknown, and the callers have to cope with that.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return false;
    facts.mode = status.st_mode;
    facts.size = static_cast<uint64_t>(status.st_size);
    facts.lastWrite = FromTimespec(status.st_mtim);
    facts.lastAccess = FromTimespec(status.st_atim);
    return true;
}

/// The last component of a path (after its last separator).
std::string LastComponent(const std::string& path) {
    // Trailing separators are skipped first, so "a/b//" gives "b". For "/" both positions stay at
    // 1 and the result is empty.
    std::string::size_type end = path.size();
    while (end > 1 && IsPathSeparator(path[end - 1])) --end;
    std::string::size_type start = end;
    while (start > 0 && !IsPathSeparator(path[start - 1])) --start;
    return path.substr(start, end - start);
}

// The bits combine, so a folder that its owner may not write gives 0x11. The normal bit stands
// alone: it is set only when no other bit is.
uint32_t AttributesOf(const FileFacts& facts, const std::string& name) {
    uint32_t attributes = 0;
    if (S_ISDIR(facts.mode)) attributes |= kFileAttributeDirectory;
    if ((facts.mode & S_IWUSR) == 0) attributes |= kFileAttributeReadOnly;
    // The names "." and ".." refer to folders and are not hidden: the size test excludes the
    // first, the comparison the second.
    if (name.size() > 1 && name[0] == '.' && name != "..") attributes |= kFileAttributeHidden;
    if (attributes == 0) attributes = kFileAttributeNormal;
    return attributes;
}

/// The UTC calendar value of a file time, or nothing where the platform the formats come from
/// has none: a time it cannot represent (before 1601 or after 30827), or one whose 100-ns count
/// since 1601 has a zero 32-bit half (its mark of an unset time).
std::optional<CDateTime> ToUtc(const FileTime& time) {
    if (!time.known) return std::nullopt;
    constexpr int64_t kSecondsFrom1601To1970 = 11644473600LL;
    constexpr int64_t kTicksPerSecond = 10000000LL;
    // The bounds must be tested before the multiplication. They leave at most 922337203685 seconds
    // since 1601, whose tick count still fits 63 bits.
    if (time.seconds < -kSecondsFrom1601To1970 ||
        time.seconds > std::numeric_limits<int64_t>::max() / kTicksPerSecond - kSecondsFrom1601To1970) {
        return std::nullopt;
    }
    // Moves the origin from 1970 to 1601 and counts in 100-ns steps. The 1970 epoch, with seconds
    // 0, gives 116444736000000000.
    const uint64_t ticks = static_cast<uint64_t>(time.seconds + kSecondsFrom1601To1970) * kTicksPerSecond +
                           time.nanoseconds / 100u;
    // A zero upper half means the first 2^32 ticks, roughly the first 429 seconds of 1601. A zero
    // lower half means an exact multiple of 2^32 ticks.
    if ((ticks & 0xFFFFFFFFu) == 0 || (ticks >> 32) == 0) return std::nullopt;
    const std::time_t seconds = static_cast<std::time_t>(time.seconds);
    struct tm fields {};
    if (::gmtime_r(&seconds, &fields) == nullptr) return std::nullopt;
    const int64_t year = static_cast<int64_t>(fields.tm_year) + 1900;
    if (year < 1601 || year > 30827) return std::nullopt;
    // The month is counted from 0 in struct tm, hence the +1. Milliseconds are cut, not rounded:
    // 999999999 ns gives 999, so the value cannot spill into the next second.
    return CDateTime(static_cast<int>(year), fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min,
                     fields.tm_sec, static_cast<int>(time.nanoseconds / 1000000u));
}

// Overwrites the target even when the time has no calendar value, so a caller never keeps a stale
// stamp. The offset is looked up for the stamp itself and not for the present moment.
void StoreTime(const FileTime& time, CDateTimeTZI* target) {
    if (target == nullptr) return;
    const std::optional<CDateTime> utc = ToUtc(time);
    if (!utc) {
        *target = CDateTimeTZI();
        return;
    }
    *target = CDateTimeTZI(*utc, static_cast<int16_t>(CDateTimeTZI::GetLocalOffsetAt(*utc)));
}

/// '*' and '?' matched without regard to case, as the platform's file search does.
bool MatchesSearchName(const std::string& pattern, const std::string& name) {
    const std::string p = CStringHelper::ToLowerAscii(pattern);
    const std::string n = CStringHelper::ToLowerAscii(name);
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t i = 0;
    std::size_t j = 0;
    std::size_t star = kNone;
    std::size_t starName = 0;
    // Walks the name once and remembers only the latest '*'. On a mismatch that star takes one
    // more character and matching resumes behind it. With "a*c" and "abcc" the star first takes
    // "b", the pattern then ends one character early, the star grows to "bc", and the last "c"
    // matches.
    while (j < n.size()) {
        // The star is tested before the literal comparison, because a file name here may itself
        // contain '*', which would otherwise use up the pattern's star as a plain character.
        if (i < p.size() && p[i] == '*') {
            star = ++i;
            starName = j;
        } else if (i < p.size() && (p[i] == '?' || p[i] == n[j])) {
            ++i;
            ++j;
        } else if (star != kNone) {
            // starName grows with each retry, so the loop ends even when nothing fits.
            i = star;
            j = ++starName;
        } else {
            return false;
        }
    }
    while (i < p.size() && p[i] == '*') ++i;
    // Stars left at the end match nothing and were skipped above; any other remaining pattern
    // character means the name was too short.
    return i == p.size();
}

// Merges "unknown" and the epoch into 0, which GetStatus then replaces for the creation and
// last-access times.
int64_t SecondsOf(const FileTime& time) { return time.known ? time.seconds : 0; }

}  // namespace

bool CFileHelper::CheckExists(const std::string& path) {
    std::string tested = path;
    if (tested.size() >= 7 && CStringHelper::EqualsNoCase(tested.substr(0, 7), "file://")) {
        tested.erase(0, 7);
        for (char& c : tested) {
            if (c == '|') c = ':';
        }
    }
    tested = ToNativeSeparators(std::move(tested));
    if (::access(tested.c_str(), F_OK) == 0) return true;
    // A folder missing on the way counts as absence, as it does where the formats come from.
    if (errno == ENOENT || errno == ENOTDIR) return false;
    // errno still belongs to the access call above, so nothing that could change it may be put in
    // between.
    if (errno == EACCES)
        throw CGvlSuppException(GvlError::FileInformationAccessDenied, GVL_SOURCE_LOCATION, tested);
    throw CGvlSuppException(GvlError::FileInformationUnavailable, GVL_SOURCE_LOCATION, tested);
}

// Unlike CheckExists this never reports why a status is unavailable; denied access also gives
// false. Devices, pipes and sockets count as files.
bool CFileHelper::IsFile(const std::string& path) {
    struct stat status {};
    return ::stat(ToNativeSeparators(path).c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

std::string CFileHelper::CombinePath(const std::string& directory, const std::string& name) {
    if (directory.empty()) return name;
    // Only one separator is removed, so "a" and "/b" give "a/b", while "a" and "//b" give "a//b".
    // An empty name gives "a/".
    const std::string tail = (!name.empty() && IsPathSeparator(name.front())) ? name.substr(1) : name;
    if (IsPathSeparator(directory.back())) return directory + tail;
    return directory + kPathSeparator + tail;
}

void CFileHelper::GetFileInformationEx(const char* path, CDateTimeTZI* creationTime,
                                       CDateTimeTZI* lastWriteTime, CDateTimeTZI* lastAccessTime,
                                       uint32_t* sizeLow, uint32_t* attributes, uint32_t* sizeHigh) {
    if (path == nullptr) return;
    const std::string native = ToNativeSeparators(path);
    FileFacts facts;
    if (!QueryFacts(native, facts))
        throw CGvlSuppException(GvlError::FileInformationUnavailable, GVL_SOURCE_LOCATION, path);

    StoreTime(facts.creation, creationTime);
    StoreTime(facts.lastWrite, lastWriteTime);
    StoreTime(facts.lastAccess, lastAccessTime);

    // A file of 5 GiB, 5368709120 bytes, gives high 1 and low 1073741824.
    const uint32_t low = static_cast<uint32_t>(facts.size & 0xFFFFFFFFu);
    const uint32_t high = static_cast<uint32_t>(facts.size >> 32);
    if (sizeLow != nullptr) {
        // The times have already been stored when this throws, while the size and attributes are
        // still untouched.
        if (sizeHigh == nullptr && high != 0)
            throw CGvlSuppException(GvlError::FileTooLarge, GVL_SOURCE_LOCATION, path);
        *sizeLow = low;
    }
    if (sizeHigh != nullptr) *sizeHigh = high;
    if (attributes != nullptr) *attributes = AttributesOf(facts, LastComponent(native));
}

bool CFileHelper::GetStatus(const char* path, CFileStatus& status) {
    if (path == nullptr) return false;
    if (*path == '\0') {
        status.m_szFullName.clear();
        return false;
    }
    const std::string native = ToNativeSeparators(path);

    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(native, error);
    if (error) {
        status.m_szFullName.clear();
        return false;
    }
    // Set before the lookup, so the full name is filled in even when the path finds nothing.
    // Wildcards stay in it as text, and "a/../b" is reduced to "b" without consulting the file
    // system.
    status.m_szFullName = absolute.lexically_normal().string();

    std::string found = native;
    std::string name = LastComponent(native);
    if (name.find_first_of("*?") != std::string::npos) {
        const std::string::size_type last = native.find_last_of(kPathSeparator);
        // A pattern without a folder searches the current one. With the only separator at position
        // 0 the cut would be empty, so the root is named explicitly.
        const std::string folder =
            last == std::string::npos ? "." : (last == 0 ? "/" : native.substr(0, last));
        std::vector<lumivane::platform::FolderEntry> entries;
        if (!lumivane::platform::ReadFolderEntries(folder, entries, error)) return false;
        const std::string pattern = name;
        // From here an empty name means that no entry has matched yet.
        name.clear();
        for (const auto& entry : entries) {
            if (MatchesSearchName(pattern, entry.name)) {
                name = entry.name;
                break;
            }
        }
        if (name.empty()) return false;
        found = lumivane::platform::JoinNative(folder, name);
    }

    FileFacts facts;
    if (!QueryFacts(found, facts)) return false;

    // Uses the name of the entry found, not the pattern, so "*" that finds ".cfg" reports it as
    // hidden. The mask removes the normal bit, which leaves 0 for an ordinary file.
    status.m_attribute = AttributesOf(facts, name) & 0x7Fu;
    status.m_size = facts.size;
    status.m_mtime = SecondsOf(facts.lastWrite);
    status.m_ctime = SecondsOf(facts.creation);
    status.m_atime = SecondsOf(facts.lastAccess);
    if (status.m_ctime == 0) status.m_ctime = status.m_mtime;
    if (status.m_atime == 0) status.m_atime = status.m_mtime;
    return true;
}

std::string CFileHelper::FreeSpaceFolderOf(const std::string& path) {
    // Keeps the search below from cutting into a drive prefix: "c:x" gives "c:", "a/b.txt" gives
    // "a/" and "a//b" also gives "a/".
    const std::string::size_type drive = (path.size() >= 2 && path[1] == ':') ? 2 : 0;
    std::string::size_type end = path.size();
    while (end > drive && !IsPathSeparator(path[end - 1])) --end;
    // A directory part that ends with two separators loses the last one.
    if (end >= drive + 2 && IsPathSeparator(path[end - 2])) --end;
    const std::string folder = path.substr(0, end);
    return folder.empty() ? std::string(".") : folder;
}

void CFileHelper::GetFreeBytesOn(const std::string& path, uint64_t& freeBytes) {
    const std::string folder = FreeSpaceFolderOf(path);
    // The status is taken without one trailing separator; a root ("/") keeps its only one.
    std::string probe = folder;
    if (probe.size() > 1 && IsPathSeparator(probe.back())) probe.pop_back();
    CFileStatus status;
    const bool isFolder =
        GetStatus(probe.c_str(), status) && (status.m_attribute & kFileAttributeDirectory) != 0;
    if (!isFolder) throw CGvlSuppException(GvlError::DirectoryDoesNotExist, GVL_SOURCE_LOCATION, folder);

    struct statvfs volume {};
    // freeBytes is assigned only after this query succeeds, so it keeps its former value when an
    // exception leaves the function.
    if (::statvfs(ToNativeSeparators(folder).c_str(), &volume) != 0)
        throw CGvlSuppException(GvlError::DiskFreeInformationUnavailable, GVL_SOURCE_LOCATION, folder);
    // f_bavail counts blocks open to unprivileged users, in units of f_frsize. Both are widened
    // first so that the product is formed in 64 bits.
    freeBytes = static_cast<uint64_t>(volume.f_bavail) * static_cast<uint64_t>(volume.f_frsize);
}

std::string CFileHelper::NormalizeSeparators(const std::string& path) {
    const bool serverPrefix = path.size() >= 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1]);
    std::string result;
    result.reserve(path.size() + 1);
    // Adds the second separator of a server prefix in advance, as the loop writes one for the
    // whole leading run. Three leading separators therefore also become two.
    if (serverPrefix) result.push_back(kPathSeparator);
    bool previousWasSeparator = false;
    for (char c : path) {
        if (IsPathSeparator(c)) {
            if (!previousWasSeparator) result.push_back(kPathSeparator);
            previousWasSeparator = true;
        } else {
            result.push_back(c);
            previousWasSeparator = false;
        }
    }
    return result;
}

}  // namespace GENERIC
}  // namespace GVL
}  // namespace QORV
