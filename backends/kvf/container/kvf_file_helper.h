#pragma once
// Whether a file of a KVF analysis folder can be read or written, whether an acquisition still
// holds it, and whether enough disk space is left to append to it.
//
// A file of the set is its folder joined with the entry found without regard to case; the
// paths returned here and shown in messages are that real path. "Held by an acquisition" is a
// file on which another open file description holds the write lock (GetPathKind kind 4): the
// KVF writer holds it while a side file is open.

#include <cstdint>
#include <string>

namespace QORV {
namespace OMRA {
namespace KVF {

/// Results of CheckDiskSpace.
enum DiskSpaceResult : int32_t {
    kEnoughDiskSpace = 1,
    kNotEnoughDiskSpace = 2,
    kDiskSpaceUnknown = 3,
};

/// Joins `folder` and `fileName` into `path` and classifies it. `code` is 0 when the file can be
/// read, else 124 (folder missing or unclassifiable, or the file unclassifiable), 123 (the name
/// denotes a folder) or 120 (no such file in the folder). `beingAcquired` tells that an
/// acquisition holds the file. When `folder` names a file itself, that file is `path` and
/// `folder` becomes its parent folder.
void ResolveForReading(bool& beingAcquired, int32_t& code, std::string& path, std::string& folder,
                       const std::string& fileName);

/// ResolveForReading that throws COMRAFileException with the code, the message
/// "CheckForReading failed" and `path` as file name. Returns whether the file is being acquired.
bool CheckForReading(std::string& path, const std::string& folder, const std::string& fileName);

/// Throws the failure of a nonzero ResolveForReading `code` for `path` in words a user reads:
/// COMRAFileException 120 for a missing file; COMRAContentException 123 or 124 naming the path
/// and what it is instead ("a folder, no file", "no such folder", "no regular file (a FIFO)").
[[noreturn]] void ThrowNotReadable(int32_t code, const std::string& path);

/// Whether `fileName` may be created in `folder`. A missing folder is created (failure:
/// COMRAFileException 119 "could not create directory"); an existing file gives 125 and a file
/// that is held or not exclusively writable 128, both with "CheckForWriting failed". The folder
/// is the exceptions' file name.
void CheckForWriting(const std::string& folder, const std::string& fileName);

/// Whether at least `requiredBytes` are free for the caller on the folder's file system.
/// A query that reports 0 free bytes is repeated up to 10 times after sleeps of 100, 200, ...
/// 1000 ms, each try logged. For kNotEnoughDiskSpace and kDiskSpaceUnknown `text` says why.
/// Never throws.
[[nodiscard]] int32_t CheckDiskSpace(const std::string& folder, uint64_t requiredBytes, std::string& text);

/// Whether an acquisition holds the file.
bool IsPathBeingAcquired(const std::string& path);

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
