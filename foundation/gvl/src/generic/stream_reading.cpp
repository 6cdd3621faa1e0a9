#include "foundation/gvl/src/generic/stream_reading.h"

#include <boost/numeric/conversion/converter_policies.hpp>

namespace QORV {
namespace GVL {
namespace GENERIC {
namespace reading {

void ThrowStoredSizeOverflow() { throw boost::numeric::positive_overflow(); }

}  // namespace reading
}  // namespace GENERIC
}  // namespace GVL
}  // namespace QORV
