/*
 * Takes a snapshot of a file's state in two steps: stat supplies size and modification time, then
 * CFileHelper supplies the attributes. A failure in either step leaves the constructor as a
 * CMFCException naming the path as the caller gave it. Comparison and text output work on the
 * stored fields alone and do not touch the file again.
 */
#include "backends/klo/tarnex/file_state.h"

#include <sys/stat.h>

#include <cerrno>

#include "foundation/gvl/src/generic/file_helper.h"
#include "foundation/gvl/src/generic/mfc_exception.h"
#include "foundation/sysutils/src/lib/number_text.h"
#include "platform/files/file_io.h"
#include "platform/paths/path_separators.h"

namespace Tarnex {

namespace GENERIC = QORV::GVL::GENERIC;

namespace {

/// 100-ns units from 1 January 1601 to 1 January 1970.
constexpr uint64_t kTicksFrom1601To1970 = 116444736000000000ull;
constexpr uint64_t kTicksPerSecond = 10000000ull;

}  // namespace

CFileState::CFileState(const std::string& path) {
    const std::string native = lumivane::platform::ToNativeSeparators(path);
    struct stat status {};
    if (::stat(native.c_str(), &status) != 0) {
        // errno is read right after the failed stat, before another call can overwrite it.
        const lumivane::platform::FileError error(lumivane::platform::FileErrorKind::Examine, path, errno);
        throw GENERIC::CMFCException(error, GVL_SOURCE_LOCATION);
    }
    // Unsigned arithmetic: a time before 1601 wraps instead of overflowing.
    const uint64_t ticks = static_cast<uint64_t>(status.st_mtim.tv_sec) * kTicksPerSecond +
                           static_cast<uint64_t>(status.st_mtim.tv_nsec) / 100u + kTicksFrom1601To1970;
    uint32_t attributes = 0;
    try {
        GENERIC::CFileHelper::GetFileInformationEx(native.c_str(), nullptr, nullptr, nullptr, nullptr,
                                                   &attributes, nullptr);
    } catch (const GENERIC::CGvlException&) {
        // The file went away between the two looks.
        const lumivane::platform::FileError error(lumivane::platform::FileErrorKind::Examine, path, ENOENT);
        throw GENERIC::CMFCException(error, GVL_SOURCE_LOCATION);
    }
    // Set only after both lookups have succeeded, so a valid state has all its fields filled.
    valid = true;
    readOnly = (attributes & GENERIC::kFileAttributeReadOnly) != 0;
    hidden = (attributes & GENERIC::kFileAttributeHidden) != 0;
    // A file of 5 GiB, 0x140000000 bytes, gives 0x40000000; sizes that differ by a multiple of 4
    // GiB look equal here.
    size = static_cast<uint32_t>(static_cast<uint64_t>(status.st_size) & 0xFFFFFFFFu);
    // The 64-bit time is split into halves: 1 January 1970, 0x019DB1DED53E8000, gives low
    // 0xD53E8000 and high 0x019DB1DE.
    lastWriteLow = static_cast<uint32_t>(ticks & 0xFFFFFFFFu);
    lastWriteHigh = static_cast<uint32_t>(ticks >> 32);
}

std::string CFileState::ToString() const {
    if (!valid) return "invalid";
    std::string text = "valid, mod-time: ";
    qorv::sys::appendInteger(text, lastWriteHigh);
    text += '/';
    qorv::sys::appendInteger(text, lastWriteLow);
    text += ", size: ";
    // The signed cast makes sizes from 2 GiB up print as negative; 0xFFFFFFFF appears as -1.
    qorv::sys::appendInteger(text, static_cast<int32_t>(size));
    text += ", read-only: ";
    text += readOnly ? "true" : "false";
    text += ", hidden: ";
    text += hidden ? "true" : "false";
    return text;
}

// Two default-constructed states compare equal, although neither is valid.
bool CFileState::operator==(const CFileState& other) const noexcept {
    return this == &other ||
           (valid == other.valid && size == other.size && lastWriteLow == other.lastWriteLow &&
            lastWriteHigh == other.lastWriteHigh && readOnly == other.readOnly && hidden == other.hidden);
}

}  // namespace Tarnex
