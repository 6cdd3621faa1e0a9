/*
 * Restores lock-mass calibrations from a binary stream and hands them out by spectrum index. The
 * manager checks its tag and version, then takes parameters, entries and status list in stored
 * order; nothing seeks back, so a field read too much or too little shifts all that follow. Each
 * entry reads itself through the nested class, whose version is separate from the manager's.
 */
#include "calibrator-ami-reader/src/lib/lock_mass_calibration_mgr.h"

#include <stdexcept>

#include "calibrator-ami-reader/src/lib/ac_exception.h"
#include "calibrator-ami-reader/src/lib/calibrator_helper.h"
#include "foundation/binaryio/src/lib/record_framing.h"
#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace io {

using namespace ami;

namespace {

// Tag, version and has-calibration: an entry of version 1.3 without calibration.
constexpr uint32_t kEntryMinBytes = 8 + 4;

}  // namespace

void CLockMassCalibrationMgr::CCalibrationData::ExtractFromBlob(IBinaryBase& in) {
    static const MagicNumber tag("CLockMassCalibrationMgr::CCalibrationData");
    ReadTypeTag(in, tag);
    const VersionNumber version = ReadVersion(in);
    if (!IsOneOf(version, {{1, 0}, {1, 1}, {1, 2}, {1, 3}})) {
        QORV_THROW_WITH_TRACE(CACException("Wrong file format", "", 0));
    }
    if (ReadU32(in) != 0) {
        // Cleared before the read, so an entry whose calibration is left unset by the reader ends
        // up empty.
        m_calibration.reset();
        if (version == VersionNumber(1, 0)) {
            ReadString(in);
            QORV_THROW_WITH_TRACE(std::runtime_error("Untested code path."));
        }
        if (version == VersionNumber(1, 1)) {
            m_calibration = DeserializeCalibrationBlob(ReadByteArray(in));
        } else {
            ReadBlobTransformator(in, m_calibration);
        }
    }
    // The version test must stay on the left: a 1.3 entry stores no status flag, and reading one
    // would eat four bytes of whatever follows the entry.
    if (version != VersionNumber(1, 3) && ReadU32(in) != 0) {
        // Read into a local and discarded, only to bring the stream to the end of the entry.
        CCalibrationStatus dropped;
        dropped.ExtractFromBlob(in);
    }
}

void CLockMassCalibrationMgr::ExtractFromBlob(IBinaryBase& in) {
    static const logging::Logger logger = AmiLogger("qorv.io.amiReader.lockMassCalibrationMgr");
    static const MagicNumber tag("CLockMassCalibrationMgr");
    ReadTypeTag(in, tag);
    const VersionNumber version = ReadVersion(in);
    logging::LogStream(logger, logging::Level::DEBUG) << " version = " << version.toString();
    if (!IsOneOf(version, {{1, 0}, {1, 1}})) QORV_THROW_WITH_TRACE(CACException("Wrong file format", "", 0));

    if (ReadBool(in)) {
        // Filled as a local first, so a failing read leaves the previous parameters in place.
        CQBMethodMSLockMassRecalibrationParams parameters;
        parameters.ExtractFromBlob(in);
        m_parameters = std::make_shared<CQBMethodMSLockMassRecalibrationParams>(parameters);
    }
    // The 12-byte minimum fits the smallest entry, version 1.3. Versions 1.0 to 1.2 take at least
    // 16, as they add a 4-byte status flag.
    const uint32_t count = binaryio::readCollectionHeader(in, binaryio::arrayMagic(), kEntryMinBytes);
    std::vector<CCalibrationData> calibrations;
    for (uint32_t i = 0; i < count; ++i) calibrations.emplace_back().ExtractFromBlob(in);
    m_calibrations = std::move(calibrations);
    logging::LogStream(logger, logging::Level::DEBUG) << " read " << count << " lock-mass calibrators.";

    // Version 1.0 has no status list; the empty local then replaces any earlier records.
    std::vector<CCalibrationStatus> status;
    if (version == VersionNumber(1, 1)) CCalibrationContainer::ExtractFromBlob(in, status);
    m_status = std::move(status);
}

void CLockMassCalibrationMgr::Clear() {
    m_parameters.reset();
    m_calibrations.clear();
    m_status.clear();
}

const calibration::ICalibrationTransformatorPtr& CLockMassCalibrationMgr::GetCalibrationPtr(
    uint32_t spectrumNumber) const {
    if (spectrumNumber >= m_calibrations.size()) {
        QORV_THROW_WITH_TRACE(std::out_of_range("Spectrum number out of range."));
    }
    // The reference points into the entry list, so it holds only until the next read or Clear. The
    // pointer may be null for a spectrum without calibration.
    return m_calibrations[spectrumNumber].GetCalibrationPtr();
}

}  // namespace io
}  // namespace qorv
