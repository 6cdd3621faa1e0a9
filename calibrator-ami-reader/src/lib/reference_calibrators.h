#pragma once
// The reference calibrators of Calibrator.ami: the calibrations that the analysis software fixed
// as references, one per polarity, to which a spectrum's own calibration is adapted.
//
//   CReferenceCalibrators "CReferenceCalibrators" 0.1 to 0.3: a "CArray" of entries, then from
//                         0.2 on the status list (calibration_status.h)
//   CReferenceCalibrator  "ReferenceCalibrator" 0.3: polarity, MS/MS type and one reference
//                         transformator record (0.1 and 0.2 are refused after their payload)
//
// After reading, entries without a usable polarity (2) and entries without a calibration are
// dropped.

#include <cstdint>
#include <memory>
#include <vector>

#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator.h"
#include "calibrator-ami-reader/src/lib/calibration_status.h"
#include "foundation/binaryio/src/lib/binary_stream.h"

namespace qorv {
namespace io {

/// One reference calibrator.
class CReferenceCalibrator {
public:
    CReferenceCalibrator() = default;
    CReferenceCalibrator(int32_t polarity, int32_t msmsType,
                         calibration::ICalibrationTransformatorPtr transformator)
        : m_polarity(polarity), m_msmsType(msmsType), m_transformator(std::move(transformator)) {}

    /// Reads one "ReferenceCalibrator" entry record into this object.
    void ExtractFromBlob(binaryio::IBinaryBase& in);

    /// 0 positive, 1 negative, 2 no usable polarity.
    int32_t GetPolarity() const noexcept { return m_polarity; }
    int32_t GetMSMSType() const noexcept { return m_msmsType; }
    /// May be empty.
    const calibration::ICalibrationTransformatorPtr& GetTransformator() const noexcept {
        return m_transformator;
    }

private:
    int32_t m_polarity = 0;
    int32_t m_msmsType = 0;
    calibration::ICalibrationTransformatorPtr m_transformator;
};

/// Always throws std::runtime_error "RB: for trap analyses scan modi have to be considered.":
/// two reference lists cannot be merged without comparing scan modes, which the entries lack.
bool CompareKeys(const CReferenceCalibrator& first, const CReferenceCalibrator& second);

class IReferenceCalibrators {
public:
    virtual ~IReferenceCalibrators() = default;
    virtual void Add(int32_t polarity, int32_t msmsType,
                     calibration::ICalibrationTransformatorPtr transformator) = 0;
    /// The first entry whose polarity is 2 or equals `polarity`, or the first entry when
    /// `polarity` is 2; the MS/MS type is not compared. False (and `transformator` untouched)
    /// when none matches.
    virtual bool Find(int32_t polarity, int32_t msmsType,
                      calibration::ICalibrationTransformatorPtr& transformator) const = 0;
    /// Appends the entries of `other`; only into an empty list (see CompareKeys).
    virtual void Append(const IReferenceCalibrators& other) = 0;
    virtual void Append(const std::shared_ptr<IReferenceCalibrators>& other) = 0;
    virtual bool IsEnabled() const = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual void ExtractFromBlob(binaryio::IBinaryBase& in) = 0;
    virtual bool IsEmpty() const = 0;
    virtual const std::vector<CCalibrationStatus>& GetCalibrationStatus() const = 0;
    virtual std::vector<CCalibrationStatus>& GetCalibrationStatus() = 0;

protected:
    IReferenceCalibrators() = default;
    IReferenceCalibrators(const IReferenceCalibrators&) = default;
    IReferenceCalibrators& operator=(const IReferenceCalibrators&) = default;
};

using IReferenceCalibratorsPtr = std::shared_ptr<IReferenceCalibrators>;

class CReferenceCalibrators final : public IReferenceCalibrators {
public:
    void Add(int32_t polarity, int32_t msmsType,
             calibration::ICalibrationTransformatorPtr transformator) override;
    bool Find(int32_t polarity, int32_t msmsType,
              calibration::ICalibrationTransformatorPtr& transformator) const override;
    void Append(const IReferenceCalibrators& other) override;
    void Append(const std::shared_ptr<IReferenceCalibrators>& other) override;
    bool IsEnabled() const override { return m_enabled; }
    void SetEnabled(bool enabled) override { m_enabled = enabled; }
    /// Reads a "CReferenceCalibrators" record: the entries replace the list, then the clean-up
    /// runs; from version 0.2 on the status list follows. A list below version 0.3 holding a
    /// temperature-compensated TOF2 reference (strategy 13) with exactly one temperature fails
    /// with std::runtime_error: such files carry no usable compensation.
    void ExtractFromBlob(binaryio::IBinaryBase& in) override;
    bool IsEmpty() const override { return m_entries.empty(); }
    const std::vector<CCalibrationStatus>& GetCalibrationStatus() const override { return m_status; }
    std::vector<CCalibrationStatus>& GetCalibrationStatus() override { return m_status; }

    const std::vector<CReferenceCalibrator>& GetEntries() const noexcept { return m_entries; }

private:
    std::vector<CReferenceCalibrator> m_entries;
    bool m_enabled = true;
    std::vector<CCalibrationStatus> m_status;
};

}  // namespace io
}  // namespace qorv
