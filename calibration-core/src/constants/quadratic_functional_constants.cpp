#include "calibration-core/src/constants/quadratic_functional_constants.h"

namespace qorv {
namespace calibration {
namespace Constants {

QuadraticFunctionalConstants::QuadraticFunctionalConstants(double c0, double c1, double c2)
    : c0_(c0), c1_(c1), c2_(c2) {}

double QuadraticFunctionalConstants::GetConstantCoefficient() const { return c0_; }

void QuadraticFunctionalConstants::SetConstantCoefficient(const double& value) { c0_ = value; }

double QuadraticFunctionalConstants::GetLinearCoefficient() const { return c1_; }

void QuadraticFunctionalConstants::SetLinearCoefficient(const double& value) { c1_ = value; }

double QuadraticFunctionalConstants::GetQuadraticCoefficient() const { return c2_; }

void QuadraticFunctionalConstants::SetQuadraticCoefficient(const double& value) { c2_ = value; }

bool QuadraticFunctionalConstants::GetQuadraticFlag() const { return flag_; }

double QuadraticFunctionalConstants::GetSquaredCoefficient() const {
    const double linear = GetLinearCoefficient();
    return linear * linear;
}

void QuadraticFunctionalConstants::SetQuadraticFlag(const bool& flag) { flag_ = flag; }

}  // namespace Constants
}  // namespace calibration
}  // namespace qorv
