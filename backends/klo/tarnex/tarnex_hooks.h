#pragma once
// The calls through which the container library reads the clock, asks for free disk space,
// learns how many container handles it may keep open and tells that it wrote to a file. One
// process-wide object serves them; tests install their own (ScopedTarnexHooks) so that no test
// waits for real, the clock, free space and handle cap can be staged, and a file can be taken
// as a reader finds it between two writes.

#include <cstdint>
#include <memory>
#include <string>

namespace Tarnex {

class CTarnexHooks {
public:
    virtual ~CTarnexHooks();
    /// Seconds since the epoch: the clock of last accesses, idle times and the flush timer.
    virtual int64_t Now();
    /// Bytes available to the caller on the volume of the folder of `path`
    /// (QORV::GVL::GENERIC::CFileHelper::GetFreeBytesOn; its errors pass through).
    virtual void GetFreeBytesOn(const std::string& path, uint64_t& freeBytes);
    /// Container handles the process keeps open before it closes idle ones: 4000, or half the
    /// soft descriptor limit when that is lower (Debian's default of 1024 descriptors would
    /// make opens fail long before 4000 handles).
    virtual int HandleCap();
    /// Called after each write of the container at `path` reached the file (the file header, a
    /// session header, one part of a block, a session checksum, a terminator, the file
    /// checksum); the platform's hooks do nothing.
    virtual void Wrote(const std::string& path);
};

/// The hooks in force: the installed ones, else the platform's. The pointer keeps them alive
/// while the caller uses them, also when the installing scope ends meanwhile.
std::shared_ptr<CTarnexHooks> GetTarnexHooks();

/// Installs `hooks` for its lifetime and puts the earlier ones back afterwards.
class ScopedTarnexHooks {
public:
    explicit ScopedTarnexHooks(std::shared_ptr<CTarnexHooks> hooks);
    ~ScopedTarnexHooks();
    ScopedTarnexHooks(const ScopedTarnexHooks&) = delete;
    ScopedTarnexHooks& operator=(const ScopedTarnexHooks&) = delete;

private:
    std::shared_ptr<CTarnexHooks> m_previous;
};

}  // namespace Tarnex
