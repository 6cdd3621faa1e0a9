#pragma once
// What the logging library and the plug-in loaders need from the operating system: the
// executable's path, the user's folders, environment variables and process and thread ids.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace qorv {
namespace sys {

/// Path of the running executable (/proc/self/exe resolved), whatever its length.
/// Throws boost::system::system_error "Executable path could not be determined".
std::filesystem::path executablePath();

/// The folders the known-folder lookup serves.
enum class KnownFolder {
    Profile,         ///< $HOME (else the password database's home folder)
    RoamingAppData,  ///< ${XDG_CONFIG_HOME:-$HOME/.config}
    LocalAppData,    ///< ${XDG_DATA_HOME:-$HOME/.local/share}
    ProgramData,     ///< /var/lib
};

/// Path of a known folder. Throws boost::system::system_error when it cannot be determined.
std::filesystem::path knownFolderPath(KnownFolder folder);

/// The user's profile folder. Throws boost::system::system_error
/// "User home directory could not be determined".
std::filesystem::path userHome();

/// The user's roaming application-data folder. Throws boost::system::system_error
/// "User data home directory could not be determined".
std::filesystem::path userDataHome();

/// A copy of the variable's value, or nothing when it is not set. Reads are serialised by
/// environmentMutex().
std::optional<std::string> getEnvironmentVariable(const std::string& name);

/// The process-wide mutex around environment access. Code that changes the environment
/// (setenv, unsetenv, tzset after a change of TZ) holds it as well.
std::mutex& environmentMutex();

std::uint32_t currentProcessId();

/// The kernel's id of the calling thread (as ps and /proc show it).
std::uint64_t currentThreadId();

}  // namespace sys
}  // namespace qorv
