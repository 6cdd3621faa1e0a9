/*
 * Picks the file for a root's hive, reads it into memory, and runs changes to it as locked
 * read-modify-write cycles. A path from HiveFilePath is meant for a RegistryHiveFile, whose Update
 * runs Load on the resolved target, passes the hive to the callback and writes the serialized text
 * back. Failures from the file module, the filesystem library and the parser all leave here as
 * RegistryError with a readable message.
 */
#include "platform/registry/registry_store.h"

#include <sys/file.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/files/file_io.h"

namespace lumivane {
namespace platform {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void FailWithErrno(const std::string& what, const fs::path& path, int error) {
    throw RegistryError(what + " " + path.string() + ": " + std::strerror(error));
}

/// The file that a write replaces: a hive reached through a symbolic link is replaced at the
/// link's target, so that the link stays.
fs::path WriteTarget(const fs::path& file) {
    std::error_code error;
    // symlink_status looks at the link itself, where status would follow it. A file that does not
    // exist yet is no link and comes back unchanged; a dangling link makes canonical fail and
    // throws.
    if (!fs::is_symlink(fs::symlink_status(file, error))) return file;
    fs::path target = fs::canonical(file, error);
    if (error) throw RegistryError("cannot resolve the link " + file.string() + ": " + error.message());
    return target;
}

/// A failure of the file module as the registry reports it.
[[noreturn]] void Fail(const FileError& error) { throw RegistryError(error.Message()); }

}  // namespace

std::string HiveFileName(RegistryRoot root) { return std::string(RegistryRootName(root)) + ".reg"; }

fs::path HiveFilePath(RegistryRoot root, const HiveEnvironment& environment) {
    const std::string name = HiveFileName(root);
    if (environment.registryFolder) return *environment.registryFolder / name;
    if (root == RegistryRoot::LocalMachine) {
        const fs::path system = environment.systemFolder / name;
        std::error_code error;
        // With the error_code overload, a failed check counts as absent, so the lookup moves on to
        // the executable's folder.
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
    // Regular files only, opened without waiting: a pipe put where the hive belongs would
    // otherwise hold the open until some writer appeared.
    std::string text;
    if (const FileError error = ReadFile(m_file.string(), kMaxFileBytes, text)) {
        // Only ENOENT yields an empty hive. Were a permission error treated the same way, Update
        // would replace an existing hive with a nearly empty one.
        if (error.Kind() == FileErrorKind::Open && error.Errno() == ENOENT) return RegistryHive(m_root);
        if (error.Kind() == FileErrorKind::TooLarge) {
            throw RegistryError(m_file.string() + " is larger than a hive can be");
        }
        Fail(error);
    }
    try {
        return RegistryHive::Parse(m_root, text);
    } catch (const RegistryError& e) {
        throw RegistryError(m_file.string() + ": " + e.what());
    }
}

bool RegistryHiveFile::Update(const std::function<bool(RegistryHive&)>& change) {
    const fs::path target = WriteTarget(m_file);
    // A bare name such as "a.reg" has an empty parent path; "." stands in, giving the lock path
    // "./a.reg.lock".
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) throw RegistryError("cannot create the folder " + folder.string() + ": " + error.message());

    // The lock needs its own file: replacing the hive by rename swaps its inode, so a lock on the
    // hive itself would stay with the old one. Naming it after the target makes writers that come
    // through a link and directly share it.
    const fs::path lockPath = folder / (target.filename().string() + ".lock");
    OpenOptions lockOptions;
    lockOptions.access = FileAccess::ReadWrite;
    lockOptions.create = true;
    FileDescriptor lock;
    if (const FileError failure = OpenFile(lockPath.string(), lockOptions, lock)) {
        if (failure.Kind() != FileErrorKind::Open) Fail(failure);
        FailWithErrno("cannot open the lock file", lockPath, failure.Errno());
    }
    while (::flock(lock.Get(), LOCK_EX) != 0) {
        // A signal can interrupt the wait, which is then resumed.
        if (errno != EINTR) FailWithErrno("cannot lock", lockPath, errno);
    }

    // Loading must follow the locking, or a change made by another writer meanwhile would be lost.
    RegistryHive hive = RegistryHiveFile(m_root, target).Load();
    if (!change(hive)) return false;
    const std::string text = hive.Serialize();
    if (const FileError failure = ReplaceAtomically(target.string(), text.data(), text.size())) Fail(failure);
    return true;  // the lock ends when its descriptor closes
}

}  // namespace platform
}  // namespace lumivane
