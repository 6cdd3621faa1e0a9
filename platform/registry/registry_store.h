#pragma once
// Where the hives of the registry stand-in live, and how they are read and replaced.
//
// One file per root key, named after the root ("HKEY_CURRENT_USER.reg"). When the variable
// LUMIVANE_REGISTRY names a folder, every hive lives there. Otherwise HKEY_LOCAL_MACHINE is
// read from /etc/lumivane/ or, when no file is there, from the executable's own folder (where
// the build leaves one); the other roots live in ${XDG_CONFIG_HOME:-$HOME/.config}/lumivane/.
//
// A missing file is an empty hive. Readers need no lock: a hive is only ever replaced whole,
// by renaming a complete temporary file over it. Writers take an exclusive flock on a lock file
// beside the hive ("<hive>.lock"), read the current hive again under it, change it and replace
// it. A file that cannot be parsed is never replaced.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "platform/registry/registry_hive.h"

namespace lumivane {
namespace platform {

/// The folders the hive locations depend on; filled by the caller from the environment.
struct HiveEnvironment {
    std::optional<std::filesystem::path> registryFolder;    ///< LUMIVANE_REGISTRY when set and not empty
    std::optional<std::filesystem::path> userConfigFolder;  ///< ${XDG_CONFIG_HOME:-$HOME/.config}
    std::optional<std::filesystem::path> executableFolder;  ///< the running executable's folder
    std::filesystem::path systemFolder = "/etc/lumivane";
};

/// "HKEY_CURRENT_USER.reg" and so on.
std::string HiveFileName(RegistryRoot root);

/// The file of a root's hive under the rules above. Throws RegistryError when a folder that
/// the rule needs is not known.
std::filesystem::path HiveFilePath(RegistryRoot root, const HiveEnvironment& environment);

/// One hive's file.
class RegistryHiveFile {
public:
    RegistryHiveFile(RegistryRoot root, std::filesystem::path file) : m_root(root), m_file(std::move(file)) {}

    RegistryRoot Root() const noexcept { return m_root; }
    const std::filesystem::path& Path() const noexcept { return m_file; }

    /// The hive as the file holds it now; an empty hive when the file does not exist. Throws
    /// RegistryError (naming the file) when it cannot be read or parsed, or is larger than
    /// kMaxFileBytes.
    RegistryHive Load() const;

    /// Under the writers' lock: loads the current hive, calls `change` on it and, when `change`
    /// returns true, replaces the file atomically with the changed hive (creating its folder
    /// when needed). Returns what `change` returned. Throws RegistryError when the hive cannot
    /// be loaded, locked or written; the file is then left as it was.
    bool Update(const std::function<bool(RegistryHive&)>& change);

    /// The largest hive file that is read.
    static constexpr std::uintmax_t kMaxFileBytes = 16u << 20;

private:
    RegistryRoot m_root;
    std::filesystem::path m_file;
};

}  // namespace platform
}  // namespace lumivane
