#include "platform/registry/registry_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

namespace lumivane {
namespace platform {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void FailWithErrno(const std::string& what, const fs::path& path, int error) {
    throw RegistryError(what + " " + path.string() + ": " + std::strerror(error));
}

/// Closes the descriptor it holds when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) noexcept : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int Get() const noexcept { return fd_; }
    /// Closes now and reports whether the close succeeded.
    bool Close() noexcept {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

/// The file that a write replaces: a hive reached through a symbolic link is replaced at the
/// link's target, so that the link stays.
fs::path WriteTarget(const fs::path& file) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(file, error))) return file;
    fs::path target = fs::canonical(file, error);
    if (error) throw RegistryError("cannot resolve the link " + file.string() + ": " + error.message());
    return target;
}

void WriteAll(int fd, const std::string& text, const fs::path& path) {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            FailWithErrno("cannot write", path, errno);
        }
        if (written == 0) FailWithErrno("cannot write", path, EIO);
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

/// Writes `text` to a new file beside `target` and renames it over `target`.
void ReplaceFile(const fs::path& target, const std::string& text) {
    static std::atomic<unsigned> counter{0};
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    struct stat existing {};
    const bool hasExisting = ::stat(target.c_str(), &existing) == 0;

    fs::path temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temporary = folder / (target.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                              std::to_string(counter.fetch_add(1)));
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && (errno != EEXIST || attempt >= 100)) FailWithErrno("cannot create", temporary, errno);
    }
    Descriptor file(fd);
    try {
        WriteAll(file.Get(), text, temporary);
        // The replaced hive keeps its permissions; a new one takes the process's umask.
        if (hasExisting) (void)::fchmod(file.Get(), existing.st_mode & 07777);
        if (::fsync(file.Get()) != 0) FailWithErrno("cannot flush", temporary, errno);
        if (!file.Close()) FailWithErrno("cannot close", temporary, errno);
        if (::rename(temporary.c_str(), target.c_str()) != 0) FailWithErrno("cannot replace", target, errno);
    } catch (...) {
        file.Close();
        ::unlink(temporary.c_str());
        throw;
    }
    // Make the rename itself durable; the new hive is in place whatever this answers.
    Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.Get() >= 0) (void)::fsync(directory.Get());
}

}  // namespace

std::string HiveFileName(RegistryRoot root) { return std::string(RegistryRootName(root)) + ".reg"; }

fs::path HiveFilePath(RegistryRoot root, const HiveEnvironment& environment) {
    const std::string name = HiveFileName(root);
    if (environment.registryFolder) return *environment.registryFolder / name;
    if (root == RegistryRoot::LocalMachine) {
        const fs::path system = environment.systemFolder / name;
        std::error_code error;
        if (fs::exists(system, error)) return system;
        if (!environment.executableFolder) {
            throw RegistryError("the executable's folder, which holds " + name + ", is not known");
        }
        return *environment.executableFolder / name;
    }
    if (!environment.userConfigFolder) {
        throw RegistryError("the user's configuration folder, which holds " + name + ", is not known");
    }
    return *environment.userConfigFolder / "lumivane" / name;
}

RegistryHive RegistryHiveFile::Load() const {
    // Without O_NONBLOCK a pipe put where the hive belongs would hold the open until some
    // writer appeared; the check below then refuses anything that is not a regular file.
    Descriptor file(::open(file_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.Get() < 0) {
        if (errno == ENOENT) return RegistryHive(root_);
        FailWithErrno("cannot open", file_, errno);
    }
    struct stat status {};
    if (::fstat(file.Get(), &status) != 0) FailWithErrno("cannot examine", file_, errno);
    if (!S_ISREG(status.st_mode)) throw RegistryError(file_.string() + " is not a regular file");
    if (static_cast<std::uintmax_t>(status.st_size) > kMaxFileBytes) {
        throw RegistryError(file_.string() + " is larger than a hive can be");
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file.Get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            FailWithErrno("cannot read", file_, errno);
        }
        if (got == 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
        if (text.size() > kMaxFileBytes)
            throw RegistryError(file_.string() + " is larger than a hive can be");
    }
    try {
        return RegistryHive::Parse(root_, text);
    } catch (const RegistryError& e) {
        throw RegistryError(file_.string() + ": " + e.what());
    }
}

bool RegistryHiveFile::Update(const std::function<bool(RegistryHive&)>& change) {
    const fs::path target = WriteTarget(file_);
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) throw RegistryError("cannot create the folder " + folder.string() + ": " + error.message());

    const fs::path lockPath = folder / (target.filename().string() + ".lock");
    Descriptor lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
    if (lock.Get() < 0) FailWithErrno("cannot open the lock file", lockPath, errno);
    while (::flock(lock.Get(), LOCK_EX) != 0) {
        if (errno != EINTR) FailWithErrno("cannot lock", lockPath, errno);
    }

    RegistryHive hive = RegistryHiveFile(root_, target).Load();
    if (!change(hive)) return false;
    ReplaceFile(target, hive.Serialize());
    return true;  // the lock ends when its descriptor closes
}

}  // namespace platform
}  // namespace lumivane
