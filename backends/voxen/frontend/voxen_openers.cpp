#include "backends/voxen/frontend/voxen_openers.h"

namespace QORV {
namespace OMRA {

bool RegisterVoxenOpeners() { return false; }

}  // namespace OMRA
}  // namespace QORV
