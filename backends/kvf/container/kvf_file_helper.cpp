/*
 * Finds out what a folder and file name denote on disk before a KVF file is opened or created, and
 * whether enough space is free. The path checks rest on GetPathKind: the folder is classified
 * first, and only when it is a folder is the name resolved inside it and classified in turn.
 * ResolveForReading reports by code, CheckForReading turns a nonzero code into an exception, and
 * ThrowNotReadable puts such a code into words. The disk space check works through the platform
 * hooks instead. Nothing is kept between calls, so an answer holds only for the moment it was
 * given.
 */
#include "backends/kvf/container/kvf_file_helper.h"

#include "backends/kvf/container/kvf_platform_hooks.h"
#include "foundation/sysutils/src/lib/number_text.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"
#include "omra/src/omrahelper/folder_helper.h"
#include "omra/src/omrahelper/path_helper.h"

namespace QORV {
namespace OMRA {
namespace KVF {

namespace {

// Attempt n sleeps n steps, so a lasting zero is accepted after 100 + 200 + ... + 1000 = 5500 ms
// of sleep.
constexpr int kDiskSpaceRetries = 10;
constexpr uint32_t kDiskSpaceRetryStepMs = 100;

}  // namespace

void ResolveForReading(bool& beingAcquired, int32_t& code, std::string& path, std::string& folder,
                       const std::string& fileName) {
    // Set before anything is classified, so that a missing folder still leaves a path to name in
    // the message.
    path = folder;
    beingAcquired = false;
    code = 0;
    const PathKind folderKind = GetPathKind(folder);
    // This stands when the argument is no folder: fileName is then ignored and the path itself is
    // judged below.
    PathKind kind = folderKind;
    if (folderKind == PathKind::Folder) {
        path = ResolveNameInFolder(folder, fileName);
        kind = GetPathKind(path);
    } else if (folderKind == PathKind::Missing) {
        code = OmraError::FormatNotClassified;
        return;
    }
    switch (kind) {
        case PathKind::Folder:
            code = OmraError::PathIsFolder;
            break;
        case PathKind::Missing:
            code = OmraError::FileMissing;
            break;
        // A held file still counts as readable: code stays 0, and only the flag tells it from a
        // plain file.
        case PathKind::FileBeingWritten:
            beingAcquired = true;
            [[fallthrough]];
        case PathKind::File:
        case PathKind::FileNotExclusivelyWritable:
            if (folderKind != PathKind::Folder) {
                // The caller named the file itself: keep its folder as the analysis folder.
                std::string file = path;
                std::string name;
                std::string parent;
                SplitPath(file, name, parent);
                if (!parent.empty()) folder = parent;
            }
            break;
        default:
            code = OmraError::FormatNotClassified;
            break;
    }
}

bool CheckForReading(std::string& path, const std::string& folder, const std::string& fileName) {
    bool beingAcquired = false;
    int32_t code = 0;
    // ResolveForReading may replace the folder with the file's parent; the copy absorbs that
    // change.
    std::string resolvedFolder = folder;
    ResolveForReading(beingAcquired, code, path, resolvedFolder, fileName);
    if (code != 0) throw COMRAFileException(code, __FILE__, __LINE__, path, "CheckForReading failed");
    return beingAcquired;
}

void ThrowNotReadable(int32_t code, const std::string& path) {
    if (code == OmraError::FileMissing)
        throw COMRAFileException(code, __FILE__, __LINE__, path, "no such file");
    std::string what;
    // FormatNotClassified covers both a missing folder and a path of unknown kind, so any code but
    // PathIsFolder has the path classified again here to choose the wording.
    if (code == OmraError::PathIsFolder)
        what = "a folder, no file";
    else if (GetPathKind(path) == PathKind::Missing)
        what = "no such folder";
    else
        what = DescribeUnknownPath(path);
    COMRAContentException e(code, __FILE__, __LINE__, what);
    e.AddFilePath(path);
    throw e;
}

void CheckForWriting(const std::string& folder, const std::string& fileName) {
    PathKind kind = GetPathKind(folder);
    if (kind == PathKind::Folder) {
        kind = GetPathKind(ResolveNameInFolder(folder, fileName));
    } else if (kind == PathKind::Missing && !CreateDirectories(folder)) {
        throw COMRAFileException(OmraError::FolderNotCreatable, __FILE__, __LINE__, folder,
                                 "could not create directory");
    }
    // After creating a folder, kind is still Missing, which matches no case below and passes. A
    // folder argument that names an existing plain file ends as FileAlreadyExists.
    int32_t code = 0;
    if (kind == PathKind::File) {
        code = OmraError::FileAlreadyExists;
    } else if (kind == PathKind::FileBeingWritten || kind == PathKind::FileNotExclusivelyWritable) {
        code = OmraError::FileHeldByAcquisition;
    }
    if (code != 0) throw COMRAFileException(code, __FILE__, __LINE__, folder, "CheckForWriting failed");
}

int32_t CheckDiskSpace(const std::string& folder, uint64_t requiredBytes, std::string& text) {
    using qorv::sys::formatInteger;
    const std::shared_ptr<CKvfPlatformHooks> hooks = GetKvfPlatformHooks();
    const std::string failure = "GetDiskFreeSpaceEx failed for " + folder;
    try {
        KvfDiskSpace space;
        if (!hooks->QueryDiskSpace(folder, space)) {
            text = failure;
            return kDiskSpaceUnknown;
        }
        if (space.availableToCaller == 0) {
            // A file system that has just been mounted or is busy may report 0 for a moment.
            hooks->Log("Check disk space returned 0 bytes for " + folder + ", checking again...", kLogError);
            for (int attempt = 1; attempt <= kDiskSpaceRetries; ++attempt) {
                hooks->Sleep(kDiskSpaceRetryStepMs * static_cast<uint32_t>(attempt));
                if (!hooks->QueryDiskSpace(folder, space)) {
                    text = failure;
                    return kDiskSpaceUnknown;
                }
                hooks->Log("Check " + formatInteger(attempt) + " returned " +
                               formatInteger(space.availableToCaller) + " free bytes",
                           kLogError);
                // Only zero is doubted: any other amount ends the retries, even one that is too
                // small.
                if (space.availableToCaller != 0) break;
            }
        }
        // Compares what the caller may use; totalFreeBytes only appears in the message. After ten
        // zeros a requirement of 0 bytes still passes.
        if (space.availableToCaller >= requiredBytes) return kEnoughDiskSpace;
        text = "DiskSizeCheck required: " + formatInteger(requiredBytes) +
               "  vs available: " + formatInteger(space.availableToCaller) +
               " (total: " + formatInteger(space.totalBytes) +
               ", free: " + formatInteger(space.totalFreeBytes) + ")" + " for " + folder;
        hooks->Log(text, kLogError);
        return kNotEnoughDiskSpace;
    } catch (...) {
        // The check reports, it never throws: a failing hook counts as unknown free space.
        text = failure;
        return kDiskSpaceUnknown;
    }
}

bool IsPathBeingAcquired(const std::string& path) { return GetPathKind(path) == PathKind::FileBeingWritten; }

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
