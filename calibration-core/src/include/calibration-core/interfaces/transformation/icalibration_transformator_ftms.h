#pragma once
// The FTMS transformators (frequency axis): access to the FTMS raw mode of their functional constants.

#include <memory>

#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator.h"

namespace qorv {
namespace calibration {

class ICalibrationTransformatorFTMS;
using ICalibrationTransformatorFTMSPtr = std::shared_ptr<ICalibrationTransformatorFTMS>;
using ICalibrationTransformatorFTMSConstPtr = std::shared_ptr<const ICalibrationTransformatorFTMS>;

class ICalibrationTransformatorFTMS : public virtual ICalibrationTransformator {
public:
    ~ICalibrationTransformatorFTMS() override = default;
    /// The FTMS raw mode of the functional constants.
    virtual int GetFTMSRawMode() const = 0;
    /// Sets the FTMS raw mode of the functional constants only; it reaches the physical constants
    /// and the axis when constants are set again.
    virtual void SetFTMSRawMode(const int& mode) = 0;

protected:
    ICalibrationTransformatorFTMS() = default;
    ICalibrationTransformatorFTMS(const ICalibrationTransformatorFTMS&) = default;
    ICalibrationTransformatorFTMS& operator=(const ICalibrationTransformatorFTMS&) = default;
};

}  // namespace calibration
}  // namespace qorv
