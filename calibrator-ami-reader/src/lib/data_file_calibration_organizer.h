#pragma once
// CDataFileCalibrationOrganizer: the top-level record of Calibrator.ami and what the reader keeps
// of it: the reference calibrators, the lock-mass calibrations, the use-lock-mass flag and the
// temperature compensator that adapts references to a spectrum's temperatures.
//
//   "CDataFileCalibrationOrganizer" 1.0 to 1.2:
//     bool has-reference-calibrators, [CReferenceCalibrators], CLockMassCalibrationMgr,
//     up to 1.1: bool has-calibrator-manager, [u32 kind, 0 single / 1 multi manager record],
//     from 1.1: bool use-lock-mass

#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_temperature_compensator.h"
#include "calibrator-ami-reader/src/lib/lock_mass_calibration_mgr.h"
#include "calibrator-ami-reader/src/lib/reference_calibrators.h"
#include "foundation/binaryio/src/lib/binary_stream.h"

namespace qorv {
namespace io {

class CDataFileCalibrationOrganizer {
public:
    CDataFileCalibrationOrganizer();

    /// Forgets everything a previous file gave: not opened, no reference calibrators, no
    /// lock-mass data, use-lock-mass false, and a new temperature compensator.
    void Reset();

    /// Resets, then reads the organizer record. Opened only when the whole record was read; any
    /// failure leaves it closed and passes to the caller.
    void ExtractFromBlob(binaryio::IBinaryBase& in);

    bool IsOpened() const noexcept { return m_opened; }
    /// Empty when the file holds no reference calibrators.
    const IReferenceCalibratorsPtr& GetReferenceCalibrators() const noexcept {
        return m_referenceCalibrators;
    }
    const CLockMassCalibrationMgr& GetLockMassCalibrationMgr() const noexcept { return m_lockMass; }
    bool UseLockMass() const noexcept { return m_useLockMass; }
    const calibration::ICalibrationTemperatureCompensatorPtr& GetTemperatureCompensator() const noexcept {
        return m_temperatureCompensator;
    }

private:
    IReferenceCalibratorsPtr m_referenceCalibrators;
    CLockMassCalibrationMgr m_lockMass;
    bool m_useLockMass = false;
    calibration::ICalibrationTemperatureCompensatorPtr m_temperatureCompensator;
    bool m_opened = false;
};

}  // namespace io
}  // namespace qorv
