#pragma once
// Functional constants of the second time-of-flight family: c0 to c3 here, the mass shift c4
// through the shift interface.

#include <memory>

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_computation.h"

namespace qorv {
namespace calibration {

class ICalibrationConstantsFunctionalTOF2 : public virtual ICalibrationConstantsFunctional,
                                            public virtual ICalibrationConstantsFunctionalComputationShift,
                                            public virtual ICalibrationConstantsFunctionalComputationCubic {
public:
    virtual double GetC0() const = 0;
    virtual void SetC0(const double& value) = 0;
    virtual double GetC1() const = 0;
    virtual void SetC1(const double& value) = 0;
    virtual double GetC2() const = 0;
    virtual void SetC2(const double& value) = 0;
    virtual double GetC3() const = 0;
    virtual void SetC3(const double& value) = 0;
};
using ICalibrationConstantsFunctionalTOF2Ptr = std::shared_ptr<ICalibrationConstantsFunctionalTOF2>;

}  // namespace calibration
}  // namespace qorv
