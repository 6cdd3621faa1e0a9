#pragma once
// Physical constants of the FTMS family: the acquisition's description of its frequency axis.

#include <memory>

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_physical.h"

namespace qorv {
namespace calibration {

class ICalibrationConstantsPhysicalFTMS : public virtual ICalibrationConstantsPhysical {
public:
    /// The icr mode; 0 to 6 are understood.
    virtual int GetCalibMode() const = 0;
    virtual void SetCalibMode(const int& mode) = 0;
    /// 1: freq low is not applied (the axis starts from 0); any other value: it is.
    virtual int GetFtmsRawMode() const = 0;
    virtual void SetFtmsRawMode(const int& mode) = 0;
    /// Lowest frequency of the axis.
    virtual double GetFreqLow() const = 0;
    virtual void SetFreqLow(const double& value) = 0;
    /// Width of the frequency range.
    virtual double GetFreqWidth() const = 0;
    virtual void SetFreqWidth(const double& value) = 0;
    /// Number of data points.
    virtual int GetSize() const = 0;
    virtual void SetSize(const int& size) = 0;
};
using ICalibrationConstantsPhysicalFTMSPtr = std::shared_ptr<ICalibrationConstantsPhysicalFTMS>;

}  // namespace calibration
}  // namespace qorv
