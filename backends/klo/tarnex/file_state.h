#pragma once
// CFileState: a snapshot of a file's size, last-write time and two attributes. The container
// keeps the state of each file it closes and compares it with a fresh one to notice that
// another process changed the file.
//
// The last-write time is the file system's in 100-ns units since 1 January 1601 (seconds and
// nanoseconds of the modification time), so two writes within one second still differ. The
// size is the low 32 bits of the file size. Read-only and hidden follow the attribute rule of
// CFileHelper: a file its owner may not write is read-only, a name that starts with '.' hidden.

#include <cstdint>
#include <string>

namespace Tarnex {

class CFileState {
public:
    /// The empty state: not valid, read-only and hidden set, size 0xFFFFFFFF, time 0.
    CFileState() = default;
    /// The state of the existing file or folder `path`. A path that cannot be examined (missing,
    /// a folder on the way missing, access denied) throws QORV::GVL::GENERIC::CMFCException.
    explicit CFileState(const std::string& path);

    /// "valid, mod-time: <high>/<low>, size: <size as signed 32-bit>, read-only: true|false,
    /// hidden: true|false", or "invalid".
    std::string ToString() const;
    /// Every field equal.
    bool operator==(const CFileState& other) const noexcept;
    bool operator!=(const CFileState& other) const noexcept { return !(*this == other); }
    bool IsReadOnly() const noexcept { return readOnly; }

    bool valid = false;
    bool readOnly = true;
    bool hidden = true;
    uint32_t size = 0xFFFFFFFFu;
    uint32_t lastWriteLow = 0;
    uint32_t lastWriteHigh = 0;
};

}  // namespace Tarnex
