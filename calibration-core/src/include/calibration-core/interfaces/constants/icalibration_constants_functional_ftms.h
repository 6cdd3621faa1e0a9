#pragma once
// Functional constants of the FTMS family: what both FTMS formulas share (the copy of the
// physical constants' raw mode and the legacy-type query).

#include <memory>

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional.h"

namespace qorv {
namespace calibration {

class ICalibrationConstantsFunctionalFTMS : public virtual ICalibrationConstantsFunctional {
public:
    /// Copy of the FTMS physical constants' raw mode (1: freq low is not applied to the axis).
    virtual int GetFtmsRawMode() const = 0;
    virtual void SetFtmsRawMode(const int& mode) = 0;
    /// True when the calibration is written as the alternate legacy block type.
    virtual bool IsAlternateLegacyType() const = 0;
};
using ICalibrationConstantsFunctionalFTMSPtr = std::shared_ptr<ICalibrationConstantsFunctionalFTMS>;

}  // namespace calibration
}  // namespace qorv
