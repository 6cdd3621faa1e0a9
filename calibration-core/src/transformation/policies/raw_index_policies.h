#pragma once
// Raw-index policies of the template transformators: the link between a raw value (time,
// frequency, raw mass) and the (fractional) index of the acquisition axis.

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_physical.h"
#include "calibration-core/src/utilities/index_rounding.h"

namespace qorv {
namespace calibration {
namespace Transformation {

/// A linear axis: raw = (index + offset) * interval + delay, cached from the physical constants'
/// ICalibrationConstantsPhysicalLinear view (delay = GetA0, interval = GetA1). The order of the
/// operations is fixed so that every path gives the same bits.
class RILinear {
public:
    double IndexToRaw(int index, double indexOffset) const noexcept {
        return (static_cast<double>(index) + indexOffset) * m_interval + m_delay;
    }
    double DIndexToRaw(double index, double indexOffset) const noexcept {
        return (index + indexOffset) * m_interval + m_delay;
    }
    double RawToDIndex(double raw, double indexOffset) const noexcept {
        return (raw - m_delay) / m_interval - indexOffset;
    }
    int RawToIndex(double raw, double indexOffset) const noexcept {
        return RoundToIndex(RawToDIndex(raw, indexOffset));
    }

    /// Caches delay and interval; physical constants without the linear view raise
    /// std::invalid_argument and leave the cache as it was.
    void UpdatePhysicalConstants(ICalibrationConstantsPhysicalPtr constants);

    double GetDelay() const noexcept { return m_delay; }
    double GetInterval() const noexcept { return m_interval; }

private:
    double m_delay = 0.0;
    double m_interval = 1.0;
};

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
