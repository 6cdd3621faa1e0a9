#pragma once
// Adapts a reference calibration measured at reference temperatures to the temperatures at which
// a spectrum was measured: the result is a copy of the reference with the spectrum's physical
// constants and temperatures and functional constants rescaled by the constants themselves.

#include <memory>
#include <vector>

#include "calibration-core/src/include/calibration-core/interfaces/icloneable.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/imeasurement_mode_info.h"

namespace qorv {
namespace calibration {

class ICalibrationTemperatureCompensator;
using ICalibrationTemperatureCompensatorPtr = std::shared_ptr<ICalibrationTemperatureCompensator>;

class ICalibrationTemperatureCompensator : public virtual ICloneable {
public:
    virtual ICalibrationTransformatorPtr GetReferenceCalibrator() const = 0;
    virtual void SetReferenceCalibrator(ICalibrationTransformatorPtr reference) = 0;
    virtual std::vector<double> GetReferenceTemperatures() const = 0;
    virtual void SetReferenceTemperatures(const std::vector<double>& temperatures) = 0;
    virtual std::vector<double> GetTemperatureFactors() const = 0;
    virtual void SetTemperatureFactors(const std::vector<double>& factors) = 0;
    virtual IMeasurementModeInfoPtr GetReferenceMeasurementModeInfo() const = 0;
    virtual void SetReferenceMeasurementModeInfo(IMeasurementModeInfoPtr info) = 0;
    /// A new transformator adapted to `calibrator`'s temperatures; empty without a calibrator or a
    /// reference. The stored reference is never changed.
    virtual ICalibrationTransformatorPtr Compensate(ICalibrationTransformatorPtr calibrator) const = 0;
    /// Stores a deep copy of `reference`, its temperatures and factors (when its constants are
    /// temperature-compensated) and its measurement-mode info; an empty reference changes nothing.
    virtual void InitializeFromReference(ICalibrationTransformatorPtr reference) = 0;

protected:
    ICalibrationTemperatureCompensator() = default;
    ICalibrationTemperatureCompensator(const ICalibrationTemperatureCompensator&) = default;
    ICalibrationTemperatureCompensator& operator=(const ICalibrationTemperatureCompensator&) = default;
};

}  // namespace calibration
}  // namespace qorv
