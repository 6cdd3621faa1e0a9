#pragma once
// The calls through which the KVF library waits, asks for free disk space, logs the progress of
// its free-space retries and tells that a write reached a file. One process-wide object serves
// them; tests install their own (ScopedKvfPlatformHooks) so that no test sleeps for real, free
// space can be staged and the states a writer leaves can be recorded.

#include <cstdint>
#include <memory>
#include <string>

namespace QORV {
namespace OMRA {
namespace KVF {

/// Free space of a file system as the KVF writer asks for it.
struct KvfDiskSpace {
    uint64_t availableToCaller = 0;  ///< bytes an unprivileged writer may still use
    uint64_t totalBytes = 0;
    uint64_t totalFreeBytes = 0;  ///< free bytes including those reserved for the super-user
};

class CKvfPlatformHooks {
public:
    virtual ~CKvfPlatformHooks();
    /// Blocks the calling thread for `milliseconds`.
    virtual void Sleep(uint32_t milliseconds);
    /// The free space of the file system that holds `folder`; false when it cannot be learnt.
    virtual bool QueryDiskSpace(const std::string& folder, KvfDiskSpace& space);
    /// Passes a text to the data-access log (QORV::OMRA::LogMessage).
    virtual void Log(const std::string& text, int32_t level);
    /// Called after each write to a file of an analysis has reached the file (a record or a part
    /// of one, a frame's start or end record, a frame's payload, a file-end record, calib.bin put
    /// in place); the platform's hooks do nothing. Tests record the states a writer leaves the
    /// files in between two of its writes.
    virtual void Wrote();
};

/// The hooks in force: the installed ones, else the platform's. The pointer keeps them alive
/// while the caller uses them, also when the installing scope ends meanwhile.
std::shared_ptr<CKvfPlatformHooks> GetKvfPlatformHooks();

/// Installs `hooks` for its lifetime and puts the earlier ones back afterwards.
class ScopedKvfPlatformHooks {
public:
    explicit ScopedKvfPlatformHooks(std::shared_ptr<CKvfPlatformHooks> hooks);
    ~ScopedKvfPlatformHooks();
    ScopedKvfPlatformHooks(const ScopedKvfPlatformHooks&) = delete;
    ScopedKvfPlatformHooks& operator=(const ScopedKvfPlatformHooks&) = delete;

private:
    std::shared_ptr<CKvfPlatformHooks> m_previous;
};

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
