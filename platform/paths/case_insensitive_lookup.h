#pragma once
// Finding a name in a folder without regard to letter case.
//
// The formats name their files in one spelling (ANALYSIS.KVF, FID, 1R, PEAKLIST.XML) and were
// written on file systems that ignore case, so the files on disk may be spelled otherwise.
// Every place that opens or tests such a name looks it up here and uses the real name.
// Only the ASCII letters are folded, byte by byte, independent of the locale.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/folder_entries.h"

namespace lumivane {
namespace platform {

/// True when the two texts are equal after folding ASCII letters to upper case.
bool EqualsNoCase(std::string_view a, std::string_view b) noexcept;

/// The real name of the entry of `folder` whose name equals `name` without regard to case.
/// An entry spelled exactly as asked wins; among several other matches, the first in byte
/// order of names. Nothing when no entry matches or the folder cannot be listed. `name` is a
/// single component: a name with a separator never matches.
std::optional<std::string> FindEntryNameNoCase(const std::string& folder, const std::string& name);

/// Several names looked up in one folder, each as FindEntryNameNoCase finds it, with the folder
/// read at most once for all of them: the first name not found under its own spelling or in
/// capitals reads the listing, and every later name is looked up in it.
class FolderNameLookup {
public:
    explicit FolderNameLookup(std::string folder);

    const std::string& Folder() const noexcept { return m_folder; }
    /// The real name of the entry matching `name`, as FindEntryNameNoCase gives it.
    std::optional<std::string> Find(const std::string& name);
    /// The folder's listing (read now when no look-up read it yet); null when the folder cannot
    /// be listed.
    const std::vector<FolderEntry>* Entries();
    /// True when the listing was read: a name Find did not find is then not in the folder.
    bool Listed() const noexcept { return m_state == State::Listed; }

private:
    enum class State { NotRead, Listed, NotListable };

    std::string m_folder;
    State m_state = State::NotRead;
    std::vector<FolderEntry> m_entries;
};

/// The entry of `entries`, a listing sorted as ReadFolderEntries sorts it, that
/// FindEntryNameNoCase takes for `name`: the one spelled exactly as asked, else the first match
/// without regard to case. Null when none matches.
const FolderEntry* FindListedEntryNoCase(const std::vector<FolderEntry>& entries, std::string_view name);

/// `folder` joined with the real name of `name` when an entry matches, otherwise with `name`
/// as given (so that the caller's open or test reports the missing file).
std::string ResolveInFolderNoCase(const std::string& folder, const std::string& name);

/// `folder` joined with the relative path `relativePath` ("PDATA/1/PROCS"; '/' and '\\' both
/// separate), each component replaced by the real name of its entry, looked up one folder after
/// the other as FindEntryNameNoCase does (the exact spelling first). From the first component
/// that has no entry on, the rest is kept as given, so that the caller's open or test reports
/// the missing file. Empty components are dropped; components are joined with '/'.
std::string ResolvePathInFolderNoCase(const std::string& folder, const std::string& relativePath);

}  // namespace platform
}  // namespace lumivane
