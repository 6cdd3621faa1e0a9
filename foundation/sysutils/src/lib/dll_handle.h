#pragma once
// A loaded shared library (dlopen handle), shared by everything that uses the library.

#include <memory>

namespace QORV {
namespace GVL {
namespace WINGENERIC {

class DllHandle {
public:
    /// Takes ownership of a handle from dlopen; null holds nothing.
    explicit DllHandle(void* handle = nullptr) noexcept : handle_(handle) {}
    /// Closes the library (dlclose) when the handle is not null.
    ~DllHandle();

    DllHandle(const DllHandle&) = delete;
    DllHandle& operator=(const DllHandle&) = delete;

    void* get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return handle_ != nullptr; }

private:
    void* handle_;
};

using DllHandlePtr = std::shared_ptr<DllHandle>;

}  // namespace WINGENERIC
}  // namespace GVL
}  // namespace QORV
