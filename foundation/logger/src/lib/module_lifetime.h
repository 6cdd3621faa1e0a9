#pragma once
// Keeps the shared object that holds the logging code loaded while loggers and the registry
// exist. When the code is linked into the executable itself there is nothing to pin and the
// handle is null.

#include <utility>

namespace qorv {
namespace logging {
namespace impl {

/// A handle that pins the module containing the logging code, or null when that module is the
/// executable. Throws std::runtime_error when the module cannot be determined.
void* aquire_handle();

/// Releases a handle from aquire_handle; null does nothing. Never throws.
void release_handle(void* handle) noexcept;

/// Owns one handle from aquire_handle.
class module_handle {
public:
    module_handle() : m_handle(aquire_handle()) {}
    ~module_handle() { release_handle(m_handle); }
    module_handle(const module_handle&) = delete;
    module_handle& operator=(const module_handle&) = delete;
    void* get() const noexcept { return m_handle; }

private:
    void* m_handle;
};

/// A module handle followed by a T: the T is destroyed first, then the handle is released.
template <class T>
class lifetime_wrapper {
public:
    template <class... Args>
    explicit lifetime_wrapper(Args&&... args) : m_value(std::forward<Args>(args)...) {}

    T& value() noexcept { return m_value; }
    const T& value() const noexcept { return m_value; }

private:
    module_handle m_handle;
    T m_value;
};

}  // namespace impl
}  // namespace logging
}  // namespace qorv
