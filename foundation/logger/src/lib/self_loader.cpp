#include "foundation/logger/src/lib/self_loader.h"

#include <dlfcn.h>

#include "foundation/logger/src/lib/logger.h"

namespace qorv {
namespace logging {
namespace impl {

self_loader::self_loader() {
    m_handle = ::dlopen(nullptr, RTLD_LAZY);
    struct link_map* map = nullptr;
    if (m_handle == nullptr || ::dlinfo(m_handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) {
        QORV_LOGGING_REPORT_INTERNAL(2, "Could not acquire handle to executable\n");
        QORV_LOGGING_REPORT_INTERNAL(
            2,
            "self_loader could not be initialized. Any attempts to load the initializer functions "
            "\"qorv_logging_get_logconf\" or \"qorv_logging_get_logconf_path\" will fail\n");
        return;
    }
    m_executable = map;
}

self_loader::~self_loader() {
    if (m_handle != nullptr) ::dlclose(m_handle);
}

void* self_loader::find(const char* name) const noexcept {
    if (m_executable == nullptr || name == nullptr) return nullptr;
    // The process-wide handle also searches the libraries loaded with the executable; keep
    // only a definition that lives in the executable itself.
    void* symbol = ::dlsym(m_handle, name);
    if (symbol == nullptr) return nullptr;
    Dl_info info{};
    struct link_map* owner = nullptr;
    if (::dladdr1(symbol, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) == 0 ||
        owner != m_executable) {
        return nullptr;
    }
    return symbol;
}

}  // namespace impl
}  // namespace logging
}  // namespace qorv
