#pragma once
// Functional constants that carry the temperatures at which they were measured and can adapt a
// reference calibration's coefficients to those temperatures.

#include <cstdint>
#include <memory>
#include <vector>

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional.h"

namespace qorv {
namespace calibration {

/// Compensation mode of temperature-compensated constants, stored as a 32-bit signed integer.
enum ENUM_TEMPERATURE_COMPENSATION_MODE : std::int32_t {
    /// Not compensated; only ever set from outside (constructor, setter, text).
    TEMPERATURE_COMPENSATION_NONE = 0,
    /// Adapted to a reference with one measured temperature.
    TEMPERATURE_COMPENSATION_SINGLE = 1,
    /// Measured temperatures set, not yet adapted.
    TEMPERATURE_COMPENSATION_TEMPERATURES_SET = 2,
    /// Adapted to a reference with several measured temperatures.
    TEMPERATURE_COMPENSATION_MULTIPLE = 3,
};

class ICalibrationConstantsFunctionalTemperatureCompensation;
using ICalibrationConstantsFunctionalTemperatureCompensationPtr =
    std::shared_ptr<ICalibrationConstantsFunctionalTemperatureCompensation>;

class ICalibrationConstantsFunctionalTemperatureCompensation
    : public virtual ICalibrationConstantsFunctional {
public:
    /// The measured temperatures.
    virtual std::vector<double> GetTemperatures() const = 0;
    /// Stores the measured temperatures and sets the compensation mode to 2.
    virtual void SetTemperatures(const std::vector<double>& temperatures) = 0;
    virtual std::vector<double> GetCorrectionFactors() const = 0;
    /// Stores the correction factors; the compensation mode is unchanged.
    virtual void SetCorrectionFactors(const std::vector<double>& factors) = 0;
    /// True when the compensation mode is 1 or 3.
    virtual bool IsCompensated() const = 0;
    virtual int GetCompensationMode() const = 0;
    /// Stores any value.
    virtual void SetCompensationMode(int mode) = 0;
    /// Replaces this object's coefficients by the reference's, rescaled by
    /// f = 1 + sum((referenceTemperatures[i] - measured[i]) * temperatureFactors[i]) / 1e6,
    /// and sets the compensation mode to 1 (one measured temperature) or 3 (several).
    virtual void AdaptToReference(
        ICalibrationConstantsFunctionalTemperatureCompensationPtr referenceConstants,
        std::vector<double> referenceTemperatures, std::vector<double> temperatureFactors) = 0;

    /// 0 to 3 map to their modes; any other number raises std::runtime_error.
    static ENUM_TEMPERATURE_COMPENSATION_MODE compensationModeFromInt(int mode);
};

}  // namespace calibration
}  // namespace qorv
