#include "calibrator-ami-reader/src/lib/calibrator_manager.h"

#include "calibrator-ami-reader/src/lib/ac_exception.h"
#include "calibrator-ami-reader/src/lib/calibrator_helper.h"
#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace io {

using namespace ami;

namespace {

void ReadManagerHead(IBinaryBase& in, const MagicNumber& tag) {
    ReadTypeTag(in, tag);
    if (VersionNumber(1, 1) < ReadVersion(in))
        QORV_THROW_WITH_TRACE(CACException("Wrong file format", "", 0));
}

// The array tag and count of an empty byte array.
constexpr uint64_t kByteArrayMinBytes = 8;

}  // namespace

void CSingleCalibratorManager::Skip(IBinaryBase& in) {
    static const MagicNumber tag("CSingleCalibratorManager");
    ReadManagerHead(in, tag);
    ReadByteArray(in);
}

void CMultiCalibratorManager::Skip(IBinaryBase& in) {
    static const MagicNumber tag("CMultiCalibratorManager");
    ReadManagerHead(in, tag);
    const uint32_t count = ReadU32(in);
    // A plain count: checked against what remains before it drives the loop.
    in.doRequire(count * kByteArrayMinBytes);
    for (uint32_t i = 0; i < count; ++i) ReadByteArray(in);
}

}  // namespace io
}  // namespace qorv
