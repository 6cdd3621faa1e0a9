#pragma once
// Coefficient holder of the quadratic formula families: c0, c1, c2 and the quadratic flag.
//
// Abstract (no Clone): a functional constants class inherits it virtually and answers the quadratic
// and linear computation interfaces from it. Being a virtual base, it is constructed by the
// most-derived class.

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_computation.h"

namespace qorv {
namespace calibration {
namespace Constants {

class QuadraticFunctionalConstants : public virtual ICalibrationConstantsFunctionalComputationQuadratic {
public:
    double GetConstantCoefficient() const override;
    void SetConstantCoefficient(const double& value) override;
    double GetLinearCoefficient() const override;
    void SetLinearCoefficient(const double& value) override;
    double GetQuadraticCoefficient() const override;
    void SetQuadraticCoefficient(const double& value) override;
    bool GetQuadraticFlag() const override;
    /// The square of GetLinearCoefficient as the complete object answers it.
    double GetSquaredCoefficient() const override;

    void SetQuadraticFlag(const bool& flag);

protected:
    QuadraticFunctionalConstants() = default;
    QuadraticFunctionalConstants(double c0, double c1, double c2);
    QuadraticFunctionalConstants(const QuadraticFunctionalConstants&) = default;
    QuadraticFunctionalConstants& operator=(const QuadraticFunctionalConstants&) = default;

private:
    double m_c0 = 0.0;
    double m_c1 = 1.0;
    double m_c2 = 0.0;
    bool m_flag = true;
};

}  // namespace Constants
}  // namespace calibration
}  // namespace qorv
