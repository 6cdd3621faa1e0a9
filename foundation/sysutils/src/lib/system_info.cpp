/*
 * Finds the running program's path, its user's folders, its environment variables and its process
 * and thread ids on Linux. A folder lookup tries the matching XDG variable, then HOME, then the
 * password database, and takes the first non-empty answer. Variable reads share one mutex, and
 * path lookups that fail throw a system error carrying an errno value.
 */
#include "foundation/sysutils/src/lib/system_info.h"

#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

#include <boost/system/system_error.hpp>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace sys {

namespace {

[[noreturn]] void throwSystemError(int error, const char* what) {
    QORV_THROW_WITH_LOCATION(boost::system::system_error(error, boost::system::system_category(), what));
}

/// A variable's value when it is set and not empty.
std::optional<std::string> nonEmptyVariable(const char* name) {
    std::optional<std::string> value = getEnvironmentVariable(name);
    if (value && value->empty()) value.reset();
    return value;
}

/// $HOME, else the home folder of the password database entry of the real user; an empty
/// path when neither is known. `error` receives the reason in that case.
std::filesystem::path homeFolder(int& error) {
    if (std::optional<std::string> home = nonEmptyVariable("HOME")) return *home;
    // sysconf gives -1 when the system sets no limit, hence the fallback size.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384u);
    struct passwd entry {};
    struct passwd* found = nullptr;
    int rc;
    // getpwuid_r returns its error code, and ERANGE means the buffer is too small. From 16384
    // bytes, six doublings reach 1 MiB; if that call fails too, ERANGE is reported.
    while ((rc = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < (1u << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    // A missing entry gives rc 0 with a null result. pw_dir points into the local buffer, so it
    // must be copied before returning.
    if (rc == 0 && found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] != '\0') {
        return std::filesystem::path(found->pw_dir);
    }
    error = rc != 0 ? rc : ENOENT;
    return {};
}

}  // namespace

std::filesystem::path executablePath() {
    std::vector<char> buffer(260);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length <= 0)
            throwSystemError(length < 0 ? errno : ENOENT, "Executable path could not be determined");
        // readlink cuts silently and adds no terminator, so only a length below the buffer size
        // proves the path complete: 260 bytes in 260 are read again with 520.
        if (static_cast<std::size_t>(length) < buffer.size()) {
            return std::filesystem::path(std::string(buffer.data(), static_cast<std::size_t>(length)));
        }
        // The name may have been cut: try again with twice the room.
        buffer.resize(buffer.size() * 2);
    }
}

std::filesystem::path knownFolderPath(KnownFolder folder) {
    const char* failure = folder == KnownFolder::Profile ? "User home directory could not be determined"
                                                         : "User data home directory could not be determined";
    const char* variable = nullptr;
    const char* underHome = nullptr;
    switch (folder) {
        case KnownFolder::Profile:
            break;
        case KnownFolder::RoamingAppData:
            variable = "XDG_CONFIG_HOME";
            underHome = ".config";
            break;
        case KnownFolder::LocalAppData:
            variable = "XDG_DATA_HOME";
            underHome = ".local/share";
            break;
        case KnownFolder::ProgramData:
            return std::filesystem::path("/var/lib");
    }
    // The variable's value is the folder itself; underHome is appended only to the home folder.
    if (variable != nullptr) {
        if (std::optional<std::string> value = nonEmptyVariable(variable)) return *value;
    }
    int error = 0;
    std::filesystem::path home = homeFolder(error);
    if (home.empty()) throwSystemError(error, failure);
    return underHome != nullptr ? home / underHome : home;
}

std::filesystem::path userHome() { return knownFolderPath(KnownFolder::Profile); }

std::filesystem::path userDataHome() { return knownFolderPath(KnownFolder::RoamingAppData); }

// Not recursive: a thread holding this lock must not call getEnvironmentVariable or the folder
// lookups that use it.
std::mutex& environmentMutex() {
    static std::mutex mutex;
    return mutex;
}

// The value is copied under the lock because a later change to the environment may invalidate
// getenv's pointer. A variable set to empty text yields an empty string, not nullopt.
std::optional<std::string> getEnvironmentVariable(const std::string& name) {
    std::lock_guard<std::mutex> lock(environmentMutex());
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::uint32_t currentProcessId() { return static_cast<std::uint32_t>(::getpid()); }

std::uint64_t currentThreadId() { return static_cast<std::uint64_t>(::gettid()); }

}  // namespace sys
}  // namespace qorv
