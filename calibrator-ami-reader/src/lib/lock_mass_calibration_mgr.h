#pragma once
// CLockMassCalibrationMgr: the per-spectrum calibrations of a lock-mass recalibration stored in
// Calibrator.ami, with the parameters of the method that computed them and its status list.
//
//   CLockMassCalibrationMgr                     1.0 or 1.1: has-parameters, parameters, a
//                                               "CArray" of entries, from 1.1 the status list
//   CLockMassCalibrationMgr::CCalibrationData   1.0 to 1.3: has-calibration, the calibration,
//                                               up to 1.2 has-status and a status record

#include <cstdint>
#include <memory>
#include <vector>

#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator.h"
#include "calibrator-ami-reader/src/lib/calibration_status.h"
#include "calibrator-ami-reader/src/lib/qb_method_ms_recalibration_params.h"
#include "foundation/binaryio/src/lib/binary_stream.h"

namespace qorv {
namespace io {

class CLockMassCalibrationMgr {
public:
    /// The lock-mass calibration of one spectrum; empty when it has none.
    class CCalibrationData {
    public:
        /// Reads one entry. A version 1.1 calibration that cannot be read fails the read; one of
        /// version 1.2 or 1.3 leaves the entry empty.
        void ExtractFromBlob(binaryio::IBinaryBase& in);

        const calibration::ICalibrationTransformatorPtr& GetCalibrationPtr() const noexcept {
            return m_calibration;
        }

    private:
        calibration::ICalibrationTransformatorPtr m_calibration;
    };

    /// Reads the record: the entries and the status list replace the manager's own, the
    /// parameters only when the record carries them.
    void ExtractFromBlob(binaryio::IBinaryBase& in);

    /// Empties the manager: no parameters, entries or status records.
    void Clear();

    /// The calibration of spectrum `spectrumNumber` (counted from 0); std::out_of_range
    /// "Spectrum number out of range." at or beyond the entry count.
    const calibration::ICalibrationTransformatorPtr& GetCalibrationPtr(uint32_t spectrumNumber) const;
    /// True when there is at least one entry.
    bool HasCalibrations() const noexcept { return !m_calibrations.empty(); }

    uint32_t GetCalibrationCount() const noexcept { return static_cast<uint32_t>(m_calibrations.size()); }
    const std::shared_ptr<CQBMethodMSLockMassRecalibrationParams>& GetParameters() const noexcept {
        return m_parameters;
    }
    const std::vector<CCalibrationStatus>& GetCalibrationStatus() const noexcept { return m_status; }

private:
    std::shared_ptr<CQBMethodMSLockMassRecalibrationParams> m_parameters;
    std::vector<CCalibrationData> m_calibrations;
    std::vector<CCalibrationStatus> m_status;
};

}  // namespace io
}  // namespace qorv
