/*
 * Finds the real spelling of a folder entry when the letter case asked for may differ. Find first
 * probes the disk for the name as given and in capitals, and turns to the folder's listing when
 * both miss; the listing then stays in the object and answers later calls. FindEntryNameNoCase
 * builds a temporary FolderNameLookup for each call, so several names in one folder are cheaper
 * through one kept object. Path resolution repeats the single-name look-up from folder to folder.
 */
#include "platform/paths/case_insensitive_lookup.h"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/files/folder_entries.h"
#include "platform/paths/path_separators.h"

namespace lumivane {
namespace platform {

namespace {

// Bytes outside a to z pass unchanged, so accented letters match only when their bytes are equal.
constexpr char FoldAscii(char c) noexcept {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool HasSeparator(std::string_view name) noexcept {
    for (char c : name) {
        if (IsPathSeparator(c)) return true;
    }
    return false;
}

}  // namespace

bool EqualsNoCase(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    }
    return true;
}

std::optional<std::string> FindEntryNameNoCase(const std::string& folder, const std::string& name) {
    return FolderNameLookup(folder).Find(name);
}

FolderNameLookup::FolderNameLookup(std::string folder) : m_folder(std::move(folder)) {}

const std::vector<FolderEntry>* FolderNameLookup::Entries() {
    if (m_state == State::NotRead) {
        // An empty folder means the current directory. A failed reading is remembered as
        // NotListable, so it is not tried again.
        std::error_code error;
        m_state = ReadFolderEntries(m_folder.empty() ? "." : m_folder, m_entries, error) ? State::Listed
                                                                                         : State::NotListable;
    }
    return m_state == State::Listed ? &m_entries : nullptr;
}

std::optional<std::string> FolderNameLookup::Find(const std::string& name) {
    if (m_state != State::Listed) {
        if (name.empty() || HasSeparator(name) || name == "." || name == "..") return std::nullopt;
        // Until the listing is read, the name as asked and in capitals are asked directly: of
        // all spellings of a name the one in capitals comes first in byte order, so when it
        // exists the listing would pick it. Two status queries may save reading the folder.
        struct stat status {};
        const std::string folder = m_folder.empty() ? "." : m_folder;
        // lstat does not follow links, so a symbolic link whose target is missing still counts as
        // an entry.
        if (::lstat(JoinNative(folder, name).c_str(), &status) == 0) return name;
        std::string upper = name;
        for (char& c : upper) c = FoldAscii(c);
        // "Fid" is asked as "Fid" and then "FID"; for "FID" the second query would repeat the
        // first and is skipped.
        if (upper != name && ::lstat(JoinNative(folder, upper).c_str(), &status) == 0) return upper;
    }
    const std::vector<FolderEntry>* entries = Entries();
    if (entries == nullptr) return std::nullopt;
    const FolderEntry* entry = FindListedEntryNoCase(*entries, name);
    if (entry == nullptr) return std::nullopt;
    return entry->name;
}

const FolderEntry* FindListedEntryNoCase(const std::vector<FolderEntry>& entries, std::string_view name) {
    const auto exact = std::lower_bound(
        entries.begin(), entries.end(), name,
        [](const FolderEntry& entry, std::string_view wanted) { return entry.name < wanted; });
    // The exact spelling has to be tried before the scan: with "FID" and "fid" both listed, the
    // scan would give "FID" to a caller asking for "fid".
    if (exact != entries.end() && exact->name == name) return &*exact;
    for (const FolderEntry& entry : entries) {  // sorted: the first match is the smallest name
        if (EqualsNoCase(entry.name, name)) return &entry;
    }
    return nullptr;
}

std::string ResolveInFolderNoCase(const std::string& folder, const std::string& name) {
    const std::optional<std::string> real = FindEntryNameNoCase(folder, name);
    return JoinNative(folder, real ? *real : name);
}

std::string ResolvePathInFolderNoCase(const std::string& folder, const std::string& relativePath) {
    std::string resolved = folder;
    bool found = true;  // every component so far has an entry
    std::string::size_type start = 0;
    // For "A//b" the starts are 0, 2 and 3: the empty component at 2 adds nothing, and after "b"
    // the start becomes 5, past the size of 4, which ends the loop.
    while (start <= relativePath.size()) {
        std::string::size_type end = start;
        while (end < relativePath.size() && !IsPathSeparator(relativePath[end])) ++end;
        if (end > start) {
            const std::string component = relativePath.substr(start, end - start);
            std::optional<std::string> real;
            // After one miss no further folder is asked, since the path built so far does not
            // exist.
            if (found) real = FindEntryNameNoCase(resolved, component);
            found = real.has_value();
            resolved = JoinNative(resolved, real ? *real : component);
        }
        start = end + 1;
    }
    return resolved;
}

}  // namespace platform
}  // namespace lumivane
