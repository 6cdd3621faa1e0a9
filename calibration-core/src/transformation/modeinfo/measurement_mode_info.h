#pragma once
// The one implementation of the measurement-mode key, offering both the current interface and
// the older one that the persistence layer looks reference calibrations up through.
//
// Mind the orders: the four-value constructor takes (acquisition mode, polarity, scan mode,
// MS/MS level), while the fields run polarity, acquisition mode, scan mode, level (and the
// legacy blocks store polarity, acquisition mode, level, scan mode).

#include <cstdint>
#include <string>

#include "calibration-core/src/include/calibration-core/interfaces/transformation/imeasurement_mode_info.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/irefcalibkey.h"

namespace qorv {
namespace calibration {
namespace Transformation {

class MeasurementModeInfo : public virtual IMeasurementModeInfo, public virtual nrxlegacy::IRefCalibKey {
public:
    /// Every field 0: polarity "+", acquisition mode 0, scan mode "MS", level 0 (a valid key).
    MeasurementModeInfo() = default;
    /// Stores the values unchecked; note the first argument is the acquisition mode.
    MeasurementModeInfo(std::uint8_t acquisitionMode, std::uint8_t polarity, std::uint8_t scanMode,
                        std::uint8_t msmsLevel);
    MeasurementModeInfo(const MeasurementModeInfo&) = default;
    MeasurementModeInfo& operator=(const MeasurementModeInfo&) = default;

    ICloneablePtr Clone() const override;

    // One overrider each serves IMeasurementModeInfo and IRefCalibKey, so a further derived
    // class that overrides IsValid answers for both interfaces.
    std::uint8_t GetPolarity() const override { return m_polarity; }
    void SetPolarity(const std::uint8_t& polarity) override { m_polarity = polarity; }
    std::uint8_t GetAcquisitionMode() const override { return m_acquisitionMode; }
    void SetAcquisitionMode(const std::uint8_t& mode) override { m_acquisitionMode = mode; }
    std::uint8_t GetScanMode() const override { return m_scanMode; }
    void SetScanMode(const std::uint8_t& mode) override { m_scanMode = mode; }
    std::uint8_t GetMSMSLevel() const override { return m_msmsLevel; }
    void SetMSMSLevel(const std::uint8_t& level) override { m_msmsLevel = level; }
    bool IsValid() const override;
    std::string ToString() const override;

private:
    std::uint8_t m_polarity = 0;
    std::uint8_t m_acquisitionMode = 0;
    std::uint8_t m_scanMode = 0;
    std::uint8_t m_msmsLevel = 0;
};

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
