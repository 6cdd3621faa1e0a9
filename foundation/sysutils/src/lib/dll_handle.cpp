#include "foundation/sysutils/src/lib/dll_handle.h"

#include <dlfcn.h>

namespace QORV {
namespace GVL {
namespace WINGENERIC {

DllHandle::~DllHandle() {
    if (m_handle != nullptr) ::dlclose(m_handle);
}

}  // namespace WINGENERIC
}  // namespace GVL
}  // namespace QORV
