#include "omra/src/omraklo/klo_opener.h"

namespace QORV {
namespace OMRA {

bool RegisterKloOpener() { return false; }

}  // namespace OMRA
}  // namespace QORV
