#include "backends/klo/frontend/klo_opener.h"

namespace QORV {
namespace OMRA {

bool RegisterKloOpener() { return false; }

}  // namespace OMRA
}  // namespace QORV
