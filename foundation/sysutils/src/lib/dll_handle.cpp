#include "foundation/sysutils/src/lib/dll_handle.h"

#include <dlfcn.h>

namespace QORV {
namespace GVL {
namespace WINGENERIC {

DllHandle::~DllHandle() {
    if (handle_ != nullptr) ::dlclose(handle_);
}

}  // namespace WINGENERIC
}  // namespace GVL
}  // namespace QORV
