#pragma once
// Functional constants of the two-coefficient FTMS formula (icr modes 0 and 4).

#include <memory>

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_ftms.h"

namespace qorv {
namespace calibration {

class ICalibrationConstantsFunctionalFTMS04 : public virtual ICalibrationConstantsFunctionalFTMS {
public:
    virtual double GetBeta() const = 0;
    virtual void SetBeta(const double& value) = 0;
    virtual double GetFreqHigh() const = 0;
    virtual void SetFreqHigh(const double& value) = 0;
};
using ICalibrationConstantsFunctionalFTMS04Ptr = std::shared_ptr<ICalibrationConstantsFunctionalFTMS04>;

}  // namespace calibration
}  // namespace qorv
