// The process-wide cache of containers: one flat array of slots searched by path, a null slot
// free for reuse, guarded by one re-entrant lock.
//
// The cache object is created on first use and never destroyed: containers still cached at
// process exit stay reachable and nothing is written at exit.

#include <mutex>
#include <vector>

#include "backends/klo/tarnex/function_proxy.h"
#include "backends/klo/tarnex/tarnex.h"
#include "foundation/gvl/src/generic/file_helper.h"

namespace Tarnex {

namespace {

struct TarnexCache {
    std::recursive_mutex lock;
    std::vector<CTarnex*> slots;
    int64_t lastFlush = 0;
};

TarnexCache& Cache() {
    static TarnexCache* const cache = new TarnexCache;
    return *cache;
}

/// Destroys a container the cache owns. Its destructor closes the handle and reports instead
/// of throwing.
void Destroy(CTarnex* container) noexcept { delete container; }

}  // namespace

CTarnex* CTarnex::GetTarnex(const std::string& path, bool mustExist, TarnexAccess access) {
    TarnexCache& cache = Cache();
    std::lock_guard<std::recursive_mutex> guard(cache.lock);
    const std::string key = QORV::GVL::GENERIC::CFileHelper::NormalizeSeparators(path);
    std::size_t freeSlot = cache.slots.size();
    for (std::size_t i = 0; i < cache.slots.size(); ++i) {
        CTarnex* container = cache.slots[i];
        if (container == nullptr) {
            freeSlot = i;
            continue;
        }
        if (container->Path() != key) continue;
        // A container in use is kept as it is: its users see their own view of the file. An
        // unused one opened for reading is reopened for a writer.
        const bool reopenForWriting =
            access == TarnexAccess::ReadWrite && container->m_access != TarnexAccess::ReadWrite;
        if (container->m_referenceCount != 0 || (!reopenForWriting && !container->WasChangedWithoutUs())) {
            ++container->m_referenceCount;
            container->Touch();
            ClearOldest();
            return container;
        }
        Destroy(container);
        cache.slots[i] = nullptr;
        freeSlot = i;
    }

    std::unique_ptr<CTarnex> fresh(new CTarnex(path, mustExist, access));
    if (fresh->ReopenAfterRepair()) {
        fresh.reset();
        fresh.reset(new CTarnex(path, mustExist, access));
        if (fresh->ReopenAfterRepair() || !fresh->IsChecksumValid())
            ReportError("attempt to auto-repair tarnex in " + fresh->Path() + " failed!");
        else
            ReportNotice("auto-repair of tarnex in " + fresh->Path() + " succeeded!");
    }
    CTarnex* container = fresh.release();
    ++container->m_referenceCount;
    if (freeSlot < cache.slots.size()) {
        cache.slots[freeSlot] = container;
    } else {
        try {
            cache.slots.push_back(container);
        } catch (...) {
            Destroy(container);
            throw;
        }
    }
    container->Touch();
    ClearOldest();
    return container;
}

void CTarnex::ReleaseTarnex(CTarnex* container, bool removeFromCache, bool closeFile) {
    if (container == nullptr) return;
    TarnexCache& cache = Cache();
    std::lock_guard<std::recursive_mutex> guard(cache.lock);
    if (container->m_referenceCount == 0) {
        ReportError("CTarnex::ReleaseTarnex(" + container->Path() + "): Reference Count is 0!");
        container->m_referenceCount = 1;
    }
    --container->m_referenceCount;
    if (container->m_referenceCount == 0 && removeFromCache) {
        bool cached = false;
        for (CTarnex*& slot : cache.slots) {
            if (slot == container) {
                slot = nullptr;
                cached = true;
            }
        }
        if (cached) {
            Destroy(container);
        } else {
            // The cache destroys only what it created: an object it does not hold is not its own.
            ReportError("CTarnex::ReleaseTarnex(): Tarnex not in my list!");
        }
    } else if (closeFile) {
        container->CloseFile();
    }
    ClearOldest();
}

void CTarnex::ClearOldest() { ClearOldestExcept(nullptr); }

void CTarnex::ClearOldestExcept(const CTarnex* keep) {
    TarnexCache& cache = Cache();
    std::lock_guard<std::recursive_mutex> guard(cache.lock);
    const int64_t now = Now();
    for (CTarnex*& slot : cache.slots) {
        CTarnex* container = slot;
        if (container == nullptr || container == keep) continue;
        try {
            if (container->IsHandleOpen() && now - container->m_lastAccess > kIdleHandleSeconds)
                container->CloseFile();
            if (container->m_referenceCount == 0 && now - container->m_lastAccess > kUnusedContainerSeconds) {
                slot = nullptr;
                Destroy(container);
            }
        } catch (const std::exception&) {
            ReportError("CTarnex::ClearOldest: Exception 2 " + container->Path());
        }
    }
}

void CTarnex::FlushFiles() {
    TarnexCache& cache = Cache();
    std::lock_guard<std::recursive_mutex> guard(cache.lock);
    const int64_t now = Now();
    if (now - cache.lastFlush <= kFlushIntervalSeconds) return;
    cache.lastFlush = now;
    for (CTarnex* container : cache.slots) {
        if (container == nullptr || !container->IsHandleOpen() || !container->HasWriteSession()) continue;
        try {
            container->FlushFile();
        } catch (const std::exception&) {
            ReportError("CTarnex::FlushFiles: Exception flushing " + container->Path());
        }
    }
}

bool CTarnex::IsCached(const std::string& path) {
    TarnexCache& cache = Cache();
    std::lock_guard<std::recursive_mutex> guard(cache.lock);
    const std::string key = QORV::GVL::GENERIC::CFileHelper::NormalizeSeparators(path);
    for (const CTarnex* container : cache.slots) {
        if (container != nullptr && container->Path() == key) return true;
    }
    return false;
}

void CTarnex::MakeRoomForHandle() {
    TarnexCache& cache = Cache();
    std::lock_guard<std::recursive_mutex> guard(cache.lock);
    const int before = s_openHandles.load();
    ClearOldestExcept(this);
    if (s_openHandles.load() < before) return;
    CTarnex* oldest = nullptr;
    for (CTarnex* container : cache.slots) {
        if (container == nullptr || container == this || !container->IsHandleOpen()) continue;
        if (oldest == nullptr || container->m_lastAccess < oldest->m_lastAccess) oldest = container;
    }
    if (oldest != nullptr) oldest->CloseFile();
}

}  // namespace Tarnex
