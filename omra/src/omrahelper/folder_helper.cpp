#include "omra/src/omrahelper/folder_helper.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "foundation/sysutils/src/lib/number_text.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrahelper/path_helper.h"
#include "omra/src/omrahelper/text_helper.h"
#include "platform/files/folder_entries.h"
#include "platform/paths/case_insensitive_lookup.h"
#include "platform/paths/path_separators.h"

namespace QORV {
namespace OMRA {

namespace {

using lumivane::platform::FolderEntry;
using lumivane::platform::FolderEntryKind;
using lumivane::platform::IsPathSeparator;
using lumivane::platform::kPathSeparator;
using lumivane::platform::OpenFolder;

constexpr const char* kGetPathOfContext = "GetPathOfImpl";

unsigned char OrderByte(char c) noexcept { return static_cast<unsigned char>(IsPathSeparator(c) ? '\\' : c); }

/// The folder as the walks use it: '/' separators, one trailing separator dropped (the root
/// keeps its one).
std::string WalkFolder(const std::string& folder) {
    std::string result = lumivane::platform::ToNativeSeparators(folder);
    if (result.size() > 1 && result.back() == kPathSeparator) result.pop_back();
    return result;
}

/// Below this many levels the walk opens folders by their full path: it holds one open folder
/// per level it is in, and a tree of any depth must not run out of descriptors.
constexpr int kOpenFolderLevels = 32;

/// The folders a walk holds open, one per level from its start down to the folder it lists,
/// and whether it has stopped holding any.
struct HeldFolders {
    std::vector<OpenFolder> levels;
    /// Set when the process ran out of descriptors: the walk then opens every folder by its path
    /// and holds none, as a process near its descriptor limit needs.
    bool holdNone = false;
};

/// Lists `folder` into `entries`: the entry `name` of the folder held last when `chained`, by its
/// path otherwise. With `keep` the folder stays held for the folders below it. Out of
/// descriptors, the walk gives back every folder it holds and lists this one by its path; a
/// folder that cannot be listed even so raises error 97 with the system's reason.
void ListWalkedFolder(HeldFolders& held, bool chained, bool keep, const std::string& name,
                      const std::string& folder, std::vector<FolderEntry>& entries) {
    const OpenFolder byPath;
    const OpenFolder& parent = chained && !held.levels.empty() ? held.levels.back() : byPath;
    OpenFolder opened;
    std::error_code error;
    if (lumivane::platform::ReadFolderEntries(parent, name, folder, entries, error,
                                              keep ? &opened : nullptr)) {
        if (keep) held.levels.push_back(std::move(opened));
        return;
    }
    // The listing gives the errno value in the generic category.
    const bool outOfDescriptors = error.value() == EMFILE || error.value() == ENFILE;
    if (outOfDescriptors && !held.holdNone) {
        held.holdNone = true;
        held.levels.clear();
        if (lumivane::platform::ReadFolderEntries(folder, entries, error)) return;
    }
    RaiseFolderNotListable(folder, kGetPathOfContext, error);
}

/// What a walk keeps besides the folders it finds: the listings it read and the folders below
/// its start it could not list (each null when not wanted).
struct WalkRecords {
    FolderListings* listings = nullptr;
    std::vector<UnlistableFolder>* unlistable = nullptr;
    const FolderExamination* examine = nullptr;
};

/// Adds `folder` when it directly holds a file named `upperName` (compared without regard to
/// case), then walks the folders below it, `level` levels below the walk's start.
template <class PathSet>
void CollectFoldersHolding(PathSet& result, HeldFolders& held, const std::string& name,
                           const std::string& folder, const std::string& upperName,
                           const WalkRecords& records, int level) {
    // While the walk holds every level above this one, the folder is opened relative to its
    // parent and, near the start, held in turn; otherwise it is opened by its path.
    const std::size_t heldBefore = held.levels.size();
    const bool chained = !held.holdNone && heldBefore == static_cast<std::size_t>(level);
    std::vector<FolderEntry> entries;
    try {
        ListWalkedFolder(held, chained, chained && level < kOpenFolderLevels, name, folder, entries);
    } catch (const COMRAFileException&) {
        // A folder below the start that cannot be listed is noted when the caller goes on
        // without it; the start itself is the caller's input.
        if (level == 0 || records.unlistable == nullptr) throw;
        records.unlistable->push_back({folder, std::current_exception()});
        return;
    }
    if (records.examine != nullptr && *records.examine) {
        (*records.examine)(held.levels.size() > heldBefore ? held.levels.back().Get() : -1, entries);
    }
    for (const FolderEntry& entry : entries) {
        if (entry.kind == FolderEntryKind::Folder) {
            CollectFoldersHolding(result, held, entry.name,
                                  lumivane::platform::JoinNative(folder, entry.name), upperName, records,
                                  level + 1);
        } else if (entry.kind == FolderEntryKind::File) {
            if (lumivane::platform::EqualsNoCase(entry.name, upperName)) result.insert(folder);
        }
        // Links to folders are not followed.
    }
    // Given back once the folders below it are walked (unless the walk gave back all it held).
    if (held.levels.size() > heldBefore) held.levels.pop_back();
    if (records.listings != nullptr) (*records.listings)[folder] = std::move(entries);
}

template <class PathSet>
void GetPathOfImpl(PathSet& result, const std::string& folder, const std::string& name,
                   const WalkRecords& records = WalkRecords()) {
    if (folder.empty()) return;
    std::string upperName = name;
    ToUpper(upperName);
    const std::string walked = WalkFolder(folder);
    HeldFolders held;
    held.levels.reserve(kOpenFolderLevels);
    CollectFoldersHolding(result, held, walked, walked, upperName, records, 0);
}

}  // namespace

bool PathTextLess::operator()(const std::string& a, const std::string& b) const noexcept {
    const std::size_t common = std::min(a.size(), b.size());
    std::size_t i = 0;
    // Equal bytes order alike whatever they are: the long common beginnings of the paths of one
    // walk are passed over a word at a time.
    for (; i + sizeof(std::uint64_t) <= common; i += sizeof(std::uint64_t)) {
        std::uint64_t x = 0;
        std::uint64_t y = 0;
        std::memcpy(&x, a.data() + i, sizeof x);
        std::memcpy(&y, b.data() + i, sizeof y);
        if (x != y) break;
    }
    for (; i < common; ++i) {
        if (a[i] == b[i]) continue;
        const unsigned char x = OrderByte(a[i]);
        const unsigned char y = OrderByte(b[i]);
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

bool PathNumericLess::operator()(const std::string& a, const std::string& b) const noexcept {
    const int32_t x = LeadingNumberOfLastComponent(a);
    const int32_t y = LeadingNumberOfLastComponent(b);
    if (x != y) return x < y;
    return PathTextLess()(a, b);
}

int32_t LeadingNumberOfLastComponent(const std::string& path) {
    std::size_t i = 0;
    for (std::size_t k = 0; k < path.size(); ++k) {
        if (IsPathSeparator(path[k])) i = k + 1;
    }
    // Out of range, the number is the limit of its sign; no number at all is 0.
    const qorv::sys::ParsedNumber<int32_t> parsed = qorv::sys::parseInteger<int32_t>(
        std::string_view(path).substr(i), qorv::sys::NumberTextOptions().LeadingSpace().LeadingPlus());
    return parsed.error == qorv::sys::NumberTextError::NoNumber ? 0 : parsed.value;
}

void GetPathOf(PathTextSet& result, const std::string& folder, const std::string& name) {
    GetPathOfImpl(result, folder, name);
}

void GetPathOf(PathNumericSet& result, const std::string& folder, const std::string& name) {
    GetPathOfImpl(result, folder, name);
}

void GetPathOf(PathTextSet& result, const std::string& folder, const std::string& name,
               FolderListings& listings, std::vector<UnlistableFolder>* unlistable,
               const FolderExamination* examine) {
    GetPathOfImpl(result, folder, name, WalkRecords{&listings, unlistable, examine});
}

void ListFilesWithExtension(std::vector<std::string>& paths, const std::string& folder,
                            const std::string& extension) {
    paths.clear();
    paths.reserve(20);
    const std::string listed = lumivane::platform::ToNativeSeparators(folder);
    std::vector<FolderEntry> entries;
    ListFolderEntries(listed, entries, std::string());
    std::string wanted = extension;
    ToUpper(wanted);
    for (const FolderEntry& entry : entries) {
        if (entry.kind != FolderEntryKind::File) continue;
        std::string found = GetExtension(entry.name);
        ToUpper(found);
        if (found == wanted) paths.push_back(lumivane::platform::JoinNative(listed, entry.name));
    }
}

bool CreateDirectories(const std::string& path, std::vector<std::string>* created) {
    std::string p = lumivane::platform::ToNativeSeparators(path);
    if (!p.empty() && p.back() == kPathSeparator) p.pop_back();
    if (GetPathKind(p) != PathKind::Missing) return false;
    if (p.find(kPathSeparator) == std::string::npos) return false;

    std::vector<std::string> missing{p};
    for (;;) {
        const std::string parent = missing.back().substr(0, missing.back().rfind(kPathSeparator));
        if (parent.empty() || GetPathKind(parent) != PathKind::Missing) break;
        missing.push_back(parent);
        // The first level of a relative path has no separator but is a folder like the others.
        if (parent.find(kPathSeparator) == std::string::npos) break;
    }
    for (auto level = missing.rbegin(); level != missing.rend(); ++level) {
        if (::mkdir(level->c_str(), 0777) != 0) return false;
        if (created != nullptr) created->push_back(*level);
    }
    return true;
}

void RemoveEmptyFolders(const std::vector<std::string>& folders) noexcept {
    // rmdir removes only an empty folder: whatever else came to lie in one keeps it.
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) (void)::rmdir(folder->c_str());
}

}  // namespace OMRA
}  // namespace QORV
