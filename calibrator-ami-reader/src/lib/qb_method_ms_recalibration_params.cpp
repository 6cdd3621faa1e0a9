/*
 * Reads the method parameters from a stream, where the version decides which trailing fields
 * exist. The mass list reads its own nested record.
 */
#include "calibrator-ami-reader/src/lib/qb_method_ms_recalibration_params.h"

#include "calibrator-ami-reader/src/lib/ac_exception.h"
#include "calibrator-ami-reader/src/lib/calibrator_helper.h"
#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace io {

using namespace ami;

void CQBMethodMSLockMassRecalibrationParams::ExtractFromBlob(IBinaryBase& in) {
    static const MagicNumber tag("CQBMethodMSLockMassRecalibrationParams");
    ReadTypeTag(in, tag);
    const VersionNumber version = ReadVersion(in);
    if (!IsOneOf(version, {{0, 1}, {0, 2}, {0, 3}, {1, 0}})) {
        QORV_THROW_WITH_TRACE(CACException("Wrong file format.", "", 0));
    }
    m_firstDouble = ReadF64(in);
    m_secondList.ExtractFromBlob(in);
    // Set before the copy below, so both lists carry the flag.
    m_secondList.SetSetFlag(1);
    m_firstList = m_secondList;
    // After the list, 0.1 stores nothing more, 0.2 a bool, 0.3 a bool, double and integer, and 1.0
    // only the double and integer.
    if (version == VersionNumber(0, 2) || version == VersionNumber(0, 3)) ReadBool(in);
    if (!(version < VersionNumber(0, 3))) {
        m_secondDouble = ReadF64(in);
        ReadU32(in);
    }
}

}  // namespace io
}  // namespace qorv
