#pragma once
// Coefficient holder of the linear formula families: c0 (constant term) and c1 (linear term).
//
// Abstract (no Clone): a functional constants class inherits it virtually and answers the linear
// computation interface from it. Being a virtual base, it is constructed by the most-derived class.

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_computation.h"

namespace qorv {
namespace calibration {
namespace Constants {

class LinearFunctionalConstants : public virtual ICalibrationConstantsFunctionalComputationLinear {
public:
    double GetConstantCoefficient() const override;
    void SetConstantCoefficient(const double& value) override;
    double GetLinearCoefficient() const override;
    void SetLinearCoefficient(const double& value) override;

protected:
    LinearFunctionalConstants() = default;
    LinearFunctionalConstants(double c0, double c1);
    LinearFunctionalConstants(const LinearFunctionalConstants&) = default;
    LinearFunctionalConstants& operator=(const LinearFunctionalConstants&) = default;

private:
    double m_c0 = 0.0;
    double m_c1 = 1.0;
};

}  // namespace Constants
}  // namespace calibration
}  // namespace qorv
