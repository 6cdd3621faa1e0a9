/*
 * Hands out the process-wide hooks object: the installed one, or a shared default built on the
 * system clock, file helper and descriptor limit. The mutex guards only the installed pointer;
 * callers leave with their own reference, so hook calls run outside the lock. Each scope keeps the
 * pointer it displaced and restores it, so nested scopes must end in reverse order of creation.
 */
#include "backends/klo/tarnex/tarnex_hooks.h"

#include <sys/resource.h>

#include <algorithm>
#include <ctime>
#include <mutex>

#include "foundation/gvl/src/generic/file_helper.h"

namespace Tarnex {

namespace {

/// The handle cap of a process without a lower descriptor limit.
constexpr int kMaxContainerHandles = 4000;

std::mutex g_hooksMutex;
std::shared_ptr<CTarnexHooks> g_installed;

const std::shared_ptr<CTarnexHooks>& PlatformHooks() {
    static const std::shared_ptr<CTarnexHooks> hooks = std::make_shared<CTarnexHooks>();
    return hooks;
}

int CapFromDescriptorLimit() noexcept {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return kMaxContainerHandles;
    // A soft limit of 1024 gives 512 handles, 20000 is held to 4000, and 0 or 1 is raised to 1.
    const rlim_t half = limit.rlim_cur / 2;
    // At least one handle, so that a container can always be read.
    return static_cast<int>(std::max<rlim_t>(1, std::min<rlim_t>(half, kMaxContainerHandles)));
}

}  // namespace

CTarnexHooks::~CTarnexHooks() = default;

int64_t CTarnexHooks::Now() { return static_cast<int64_t>(std::time(nullptr)); }

void CTarnexHooks::GetFreeBytesOn(const std::string& path, uint64_t& freeBytes) {
    QORV::GVL::GENERIC::CFileHelper::GetFreeBytesOn(path, freeBytes);
}

int CTarnexHooks::HandleCap() {
    // Taken once: the program never changes its descriptor limit.
    static const int cap = CapFromDescriptorLimit();
    return cap;
}

void CTarnexHooks::Wrote(const std::string&) {}

std::shared_ptr<CTarnexHooks> GetTarnexHooks() {
    std::lock_guard<std::mutex> lock(g_hooksMutex);
    return g_installed ? g_installed : PlatformHooks();
}

ScopedTarnexHooks::ScopedTarnexHooks(std::shared_ptr<CTarnexHooks> hooks) {
    std::lock_guard<std::mutex> lock(g_hooksMutex);
    m_previous = std::move(g_installed);
    g_installed = std::move(hooks);
}

ScopedTarnexHooks::~ScopedTarnexHooks() {
    std::lock_guard<std::mutex> lock(g_hooksMutex);
    // Runs under the same lock as GetTarnexHooks; a null m_previous brings the platform's hooks
    // back.
    g_installed = std::move(m_previous);
}

}  // namespace Tarnex
