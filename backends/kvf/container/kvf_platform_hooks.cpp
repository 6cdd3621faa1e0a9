/*
 * Keeps one process-wide slot for the hooks object behind a mutex; while the slot is empty,
 * callers get a shared default that goes to the operating system and the log. Scopes swap their
 * object in and the former one back, so nested scopes must end in reverse order.
 */
#include "backends/kvf/container/kvf_platform_hooks.h"

#include <sys/statvfs.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "omra/src/omrabase/omra_log.h"
#include "platform/paths/path_separators.h"

namespace QORV {
namespace OMRA {
namespace KVF {

namespace {

std::mutex g_hooksMutex;
std::shared_ptr<CKvfPlatformHooks> g_installed;

const std::shared_ptr<CKvfPlatformHooks>& PlatformHooks() {
    static const std::shared_ptr<CKvfPlatformHooks> hooks = std::make_shared<CKvfPlatformHooks>();
    return hooks;
}

}  // namespace

CKvfPlatformHooks::~CKvfPlatformHooks() = default;

void CKvfPlatformHooks::Sleep(uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// On failure `space` keeps whatever the caller had in it.
bool CKvfPlatformHooks::QueryDiskSpace(const std::string& folder, KvfDiskSpace& space) {
    struct statvfs status {};
    if (::statvfs(lumivane::platform::ToNativeSeparators(folder).c_str(), &status) != 0) return false;
    // statvfs counts blocks in units of f_frsize, not f_bsize: 1000 blocks of 4096 give 4096000
    // bytes.
    const uint64_t unit = status.f_frsize;
    space.availableToCaller = static_cast<uint64_t>(status.f_bavail) * unit;
    space.totalBytes = static_cast<uint64_t>(status.f_blocks) * unit;
    space.totalFreeBytes = static_cast<uint64_t>(status.f_bfree) * unit;
    return true;
}

void CKvfPlatformHooks::Log(const std::string& text, int32_t level) { LogMessage(text, level); }

void CKvfPlatformHooks::Wrote() {}

std::shared_ptr<CKvfPlatformHooks> GetKvfPlatformHooks() {
    std::lock_guard<std::mutex> lock(g_hooksMutex);
    // A null pointer installed by a scope also leads to the default.
    return g_installed ? g_installed : PlatformHooks();
}

ScopedKvfPlatformHooks::ScopedKvfPlatformHooks(std::shared_ptr<CKvfPlatformHooks> hooks) {
    std::lock_guard<std::mutex> lock(g_hooksMutex);
    // Empty for the outermost scope, whose end thus brings the default back.
    m_previous = std::move(g_installed);
    g_installed = std::move(hooks);
}

ScopedKvfPlatformHooks::~ScopedKvfPlatformHooks() {
    std::lock_guard<std::mutex> lock(g_hooksMutex);
    g_installed = std::move(m_previous);
}

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
