/*
 * Pins the shared object this code lives in by holding an extra dlopen reference, so it cannot be
 * unloaded while the handle is held. The acquiring function finds its own module, compares it with
 * the executable, and takes a reference only when they differ. A null handle therefore means
 * success with nothing to pin, while failures are thrown.
 */
#include "foundation/logger/src/lib/module_lifetime.h"

#include <dlfcn.h>
#include <link.h>

#include <stdexcept>

#include "foundation/diagnostics/throw_with_trace.h"
#include "foundation/logger/src/lib/logger.h"

namespace qorv {
namespace logging {
namespace impl {

void* aquire_handle() {
    // The module that contains this function, and the executable.
    Dl_info info{};
    struct link_map* own = nullptr;
    if (::dladdr1(reinterpret_cast<void*>(&aquire_handle), &info, reinterpret_cast<void**>(&own),
                  RTLD_DL_LINKMAP) == 0 ||
        own == nullptr) {
        QORV_LOGGING_REPORT_INTERNAL(2, "Could not acquire current module handle\n");
        QORV_THROW_WITH_LOCATION(std::runtime_error("Could not acquire current module handle"));
    }
    void* executable = ::dlopen(nullptr, RTLD_LAZY);
    if (executable == nullptr) {
        QORV_LOGGING_REPORT_INTERNAL(2, "Could not acquire executable handle\n");
        QORV_THROW_WITH_LOCATION(std::runtime_error("Could not acquire executable handle"));
    }
    // The comparison relies on glibc, where a dlopen handle is the address of the module's
    // link_map.
    const bool linkedIntoExecutable = static_cast<void*>(own) == executable;
    ::dlclose(executable);
    if (linkedIntoExecutable) return nullptr;

    // A shared object of its own: take a reference so that it stays loaded.
    void* handle = info.dli_fname != nullptr ? ::dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD) : nullptr;
    // RTLD_NOLOAD loads nothing: it only adds a reference to a module already loaded, so null here
    // is a failure.
    if (handle == nullptr) {
        QORV_LOGGING_REPORT_INTERNAL(2, "Could not acquire current module handle\n");
        QORV_THROW_WITH_LOCATION(std::runtime_error("Could not acquire current module handle"));
    }
    return handle;
}

void release_handle(void* handle) noexcept {
    if (handle != nullptr && ::dlclose(handle) != 0) {
        QORV_LOGGING_REPORT_INTERNAL(2, "Could not release current module handle\n");
    }
}

}  // namespace impl
}  // namespace logging
}  // namespace qorv
