#pragma once
// A loaded shared library (dlopen handle), shared by everything that uses the library.

#include <memory>

namespace QORV {
namespace GVL {
namespace WINGENERIC {

class DllHandle {
public:
    /// Takes ownership of a handle from dlopen; null holds nothing.
    explicit DllHandle(void* handle = nullptr) noexcept : m_handle(handle) {}
    /// Closes the library (dlclose) when the handle is not null.
    ~DllHandle();

    DllHandle(const DllHandle&) = delete;
    DllHandle& operator=(const DllHandle&) = delete;

    void* get() const noexcept { return m_handle; }
    explicit operator bool() const noexcept { return m_handle != nullptr; }

private:
    void* m_handle;
};

using DllHandlePtr = std::shared_ptr<DllHandle>;

}  // namespace WINGENERIC
}  // namespace GVL
}  // namespace QORV
