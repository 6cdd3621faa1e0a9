#pragma once
// CDataFileCalibrationOrganizer: the top-level record of Calibrator.ami and what the reader keeps
// of it: the reference calibrators, the lock-mass calibrations, the use-lock-mass flag and the
// temperature compensator that adapts references to a spectrum's temperatures.
//
//   "CDataFileCalibrationOrganizer" 1.0 to 1.2:
//     bool has-reference-calibrators, [CReferenceCalibrators], CLockMassCalibrationMgr,
//     up to 1.1: bool has-calibrator-manager, [u32 kind, 0 single / 1 multi manager record],
//     from 1.1: bool use-lock-mass
//
// GetCalibrator decides, spectrum by spectrum, which calibration the file offers in place of the
// one stored with the data: the spectrum's own lock-mass calibration when the file says to use
// them, else its calibrator fitted to the reference calibrator of its polarity, else nothing.

#include <cstdint>

#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_temperature_compensator.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator.h"
#include "calibrator-ami-reader/src/lib/lock_mass_calibration_mgr.h"
#include "calibrator-ami-reader/src/lib/reference_calibrators.h"
#include "foundation/binaryio/src/lib/binary_stream.h"

namespace qorv {
namespace io {

/// The MS/MS type of a calibrator request. The reference lookup does not compare it, and the
/// reader always asks with 0.
class CMSMSInfo {
public:
    enum EMSMSType : int32_t { eMSMSTypeNone = 0 };
};

class CDataFileCalibrationOrganizer {
public:
    /// Polarity of a request: 0 positive, 1 negative, 2 any (matches every reference).
    enum EPolarity : int32_t { ePositive = 0, eNegative = 1, eNoPolarity = 2 };

    CDataFileCalibrationOrganizer();

    /// Forgets everything a previous file gave: not opened, no reference calibrators, no
    /// lock-mass data, use-lock-mass false, and a new temperature compensator.
    void Reset();

    /// Resets, then reads the organizer record. Opened only when the whole record was read; any
    /// failure leaves it closed and passes to the caller.
    void ExtractFromBlob(binaryio::IBinaryBase& in);

    /// The calibrator that the file offers for spectrum `spectrum` (its number in the analysis,
    /// counted from 0) of polarity `polarity`, in place of `calibrator`, the one stored with it:
    ///   - when the use-lock-mass flag is set and the file holds lock-mass calibrations, the
    ///     spectrum's own, shared with the file (callers only convert with it); a spectrum number
    ///     at or beyond their count raises std::out_of_range "Spectrum number out of range.";
    ///   - else, for a calibrator that is not empty and not of the undefined family (5), the
    ///     calibrator fitted to the first reference calibrator matching `polarity`: brought into
    ///     the reference's family where it can be (ConvertCalibratorToStrategy), then adapted to
    ///     the reference (AdaptCalibratorToReference).
    /// True: the decision for the spectrum is final, and `calibrator` holds the calibration to
    /// use (the one passed in when the matching reference is empty or the families cannot be
    /// brought together). False: the file has nothing for the spectrum, `calibrator` untouched.
    /// Not opened: std::runtime_error "No Calibrator.ami opened.".
    bool GetCalibrator(int32_t spectrum, EPolarity polarity, CMSMSInfo::EMSMSType msmsType,
                       calibration::ICalibrationTransformatorPtr& calibrator) const;
    /// Sets `reference` to the first reference calibrator matching `polarity` (it may be empty)
    /// and answers true; false, `reference` untouched, when the file holds none that matches.
    /// Not opened: std::runtime_error "No Calibrator.ami opened.".
    bool RetrieveReferenceCalibrator(EPolarity polarity, CMSMSInfo::EMSMSType msmsType,
                                     calibration::ICalibrationTransformatorPtr& reference) const;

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
