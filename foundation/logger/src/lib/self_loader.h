#pragma once
// Finds functions that the running executable itself exports, so that a host program can hand
// its own settings to the libraries it contains. Only the executable's dynamic symbol table is
// searched (the executable must be linked with -rdynamic / ENABLE_EXPORTS); a symbol of the same
// name in a shared library the process loaded is not taken.

#include <link.h>

namespace qorv {
namespace logging {
namespace impl {

class self_loader {
public:
    /// Opens the executable's symbol table. When that fails, the failure is reported through the
    /// internal diagnostics and every lookup finds nothing.
    self_loader();
    ~self_loader();
    self_loader(const self_loader&) = delete;
    self_loader& operator=(const self_loader&) = delete;

    /// The address of the executable's own exported symbol `name`, or null.
    void* find(const char* name) const noexcept;

    /// The exported function `name` as a pointer of type F, or null.
    template <class F>
    F find_function(const char* name) const noexcept {
        return reinterpret_cast<F>(find(name));
    }

private:
    void* m_handle = nullptr;
    const struct link_map* m_executable = nullptr;
};

}  // namespace impl
}  // namespace logging
}  // namespace qorv
