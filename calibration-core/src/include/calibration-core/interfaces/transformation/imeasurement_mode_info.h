#pragma once
// The measurement-mode key of a calibration: the ion polarity, acquisition mode, scan mode and
// MS/MS level of the spectra it applies to. A transformator may carry one key; it stores and
// hands out clones of it.
//
// Each field is one byte; 255 means "unknown", and a key is valid when no field is 255. Codes
// outside the known tables are stored unchanged.

#include <cstdint>
#include <memory>
#include <string>

#include "calibration-core/src/include/calibration-core/interfaces/icloneable.h"

namespace qorv {
namespace calibration {

class IMeasurementModeInfo;
using IMeasurementModeInfoPtr = std::shared_ptr<IMeasurementModeInfo>;
using IMeasurementModeInfoConstPtr = std::shared_ptr<const IMeasurementModeInfo>;

class IMeasurementModeInfo : public virtual ICloneable {
public:
    /// Ion polarity: 0 positive, 1 negative, 255 unknown.
    virtual std::uint8_t GetPolarity() const = 0;
    virtual void SetPolarity(const std::uint8_t& polarity) = 0;
    /// Flight mode: 1 TOF linear, 2 TOF reflector, 255 unknown.
    virtual std::uint8_t GetAcquisitionMode() const = 0;
    virtual void SetAcquisitionMode(const std::uint8_t& mode) = 0;
    /// Scan kind: 0 MS, 1 MS-HiRes, 2 MSMS, 3 MSMS-HiRes, 255 unknown.
    virtual std::uint8_t GetScanMode() const = 0;
    virtual void SetScanMode(const std::uint8_t& mode) = 0;
    /// MS/MS level as a plain number, 255 unknown.
    virtual std::uint8_t GetMSMSLevel() const = 0;
    virtual void SetMSMSLevel(const std::uint8_t& level) = 0;
    /// True when no field is 255.
    virtual bool IsValid() const = 0;
    /// One line: a tab, "MeasurementModeInfo[ Polarity = ..., MSMSLevel = ...] " and a newline.
    virtual std::string ToString() const = 0;

protected:
    IMeasurementModeInfo() = default;
    IMeasurementModeInfo(const IMeasurementModeInfo&) = default;
    IMeasurementModeInfo& operator=(const IMeasurementModeInfo&) = default;
};

}  // namespace calibration
}  // namespace qorv
