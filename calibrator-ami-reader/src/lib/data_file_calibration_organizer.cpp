/*
 * Reads the organizer record of a calibration file into members, then answers for each spectrum
 * which calibration should replace its stored one. ExtractFromBlob must succeed before either
 * lookup, since both throw while m_opened is false. GetCalibrator tries the lock-mass entry first,
 * then asks RetrieveReferenceCalibrator for a match and fits the spectrum's calibrator to it with
 * the helper functions. The lookups are const and leave the parsed state as it was.
 */
#include "calibrator-ami-reader/src/lib/data_file_calibration_organizer.h"

#include <memory>
#include <stdexcept>

#include "calibration-core/src/include/calibration-core/interfaces/constants/calibration_strategy.h"
#include "calibration-core/src/transformation/factory/calibration_transformator_factory.h"
#include "calibrator-ami-reader/src/lib/ac_exception.h"
#include "calibrator-ami-reader/src/lib/calibrator_helper.h"
#include "calibrator-ami-reader/src/lib/calibrator_manager.h"
#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace io {

using namespace ami;

namespace {

// These values are read from the file, so they must not be renumbered.
enum ManagerKind : uint32_t { kSingleManager = 0, kMultiManager = 1 };

}  // namespace

CDataFileCalibrationOrganizer::CDataFileCalibrationOrganizer() { Reset(); }

void CDataFileCalibrationOrganizer::Reset() {
    m_opened = false;
    // Everything a file supplies is cleared too, so a reader opened a second time never applies
    // one file's calibrators to another analysis.
    m_referenceCalibrators.reset();
    m_lockMass.Clear();
    m_useLockMass = false;
    m_temperatureCompensator = calibration::CreateCalibrationTemperatureCompensator();
}

void CDataFileCalibrationOrganizer::ExtractFromBlob(IBinaryBase& in) {
    static const logging::Logger logger = AmiLogger("qorv.io.amiReader.dataFileCalibrationOrganizer");
    static const MagicNumber tag("CDataFileCalibrationOrganizer");
    // A throw further down leaves the fields read so far in place. Only m_opened, still false,
    // keeps the lookups from using them.
    Reset();
    ReadTypeTag(in, tag);
    const VersionNumber version = ReadVersion(in);
    if (!IsOneOf(version, {{1, 0}, {1, 1}, {1, 2}}))
        QORV_THROW_WITH_TRACE(CACException("Wrong file format", "", 0));
    const bool hasReferenceCalibrators = ReadBool(in);
    logging::LogStream(logger, logging::Level::DEBUG)
        << "version = " << version.toString() << ", flag = " << (hasReferenceCalibrators ? 1 : 0);

    if (hasReferenceCalibrators) {
        if (!m_referenceCalibrators) m_referenceCalibrators = std::make_shared<CReferenceCalibrators>();
        m_referenceCalibrators->ExtractFromBlob(in);
    }
    m_lockMass.ExtractFromBlob(in);
    // The order of the tests matters, because ReadBool consumes a byte that only versions up to
    // 1.1 have here. Version 1.0 reads just this flag, 1.1 reads it and the one below, and 1.2
    // reads just the one below.
    if (!(VersionNumber(1, 1) < version) && ReadBool(in)) {
        // Managers of older files; their contents have no use any more. Other kinds carry nothing.
        const uint32_t kind = ReadU32(in);
        if (kind == kSingleManager) {
            CSingleCalibratorManager::Skip(in);
        } else if (kind == kMultiManager) {
            CMultiCalibratorManager::Skip(in);
        }
    }
    // A 1.0 file keeps the false set by Reset, so its lock-mass calibrations are read but not
    // applied.
    if (!(version < VersionNumber(1, 1))) m_useLockMass = ReadBool(in);
    m_opened = true;
}

bool CDataFileCalibrationOrganizer::GetCalibrator(
    int32_t spectrum, EPolarity polarity, CMSMSInfo::EMSMSType msmsType,
    calibration::ICalibrationTransformatorPtr& calibrator) const {
    if (!m_opened) QORV_THROW_WITH_TRACE(std::runtime_error("No Calibrator.ami opened."));

    // Lock-mass calibrations are consulted only when the file says to use them: a list the file
    // marks as unused must not end a conversion over a spectrum it does not cover.
    if (m_useLockMass && m_lockMass.HasCalibrations()) {
        // A negative number wraps in the cast: -1 becomes 4294967295 and is refused as out of
        // range.
        const calibration::ICalibrationTransformatorPtr& lockMass =
            m_lockMass.GetCalibrationPtr(static_cast<uint32_t>(spectrum));
        // An empty entry falls through to the reference calibrators.
        if (lockMass) {
            calibrator = lockMass;
            return true;
        }
    }

    if (!calibrator || calibrator->GetCalibrationStrategy() == calibration::Strategy::Undefined) return false;

    calibration::ICalibrationTransformatorPtr reference;
    if (!RetrieveReferenceCalibrator(polarity, msmsType, reference)) return false;
    if (!reference) return true;

    // Conversion and fitting replace this pointer, so a throw or a refusal leaves the caller's
    // calibrator unchanged.
    calibration::ICalibrationTransformatorPtr fitted = calibrator;
    const int referenceStrategy = reference->GetCalibrationStrategy();
    // Equal strategies skip conversion. Reference 9 with calibrator 13 is converted and then
    // fitted; reference 1 with calibrator 9 cannot be converted, so the stored calibrator stands.
    if (fitted->GetCalibrationStrategy() != referenceStrategy &&
        !ConvertCalibratorToStrategy(referenceStrategy, fitted)) {
        return true;
    }
    AdaptCalibratorToReference(fitted, reference, m_temperatureCompensator);
    calibrator = std::move(fitted);
    return true;
}

bool CDataFileCalibrationOrganizer::RetrieveReferenceCalibrator(
    EPolarity polarity, CMSMSInfo::EMSMSType msmsType,
    calibration::ICalibrationTransformatorPtr& reference) const {
    if (!m_opened) QORV_THROW_WITH_TRACE(std::runtime_error("No Calibrator.ami opened."));
    if (!m_referenceCalibrators || m_referenceCalibrators->IsEmpty()) return false;
    return m_referenceCalibrators->Find(polarity, msmsType, reference);
}

}  // namespace io
}  // namespace qorv
