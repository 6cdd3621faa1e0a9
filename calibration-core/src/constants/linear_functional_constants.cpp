#include "calibration-core/src/constants/linear_functional_constants.h"

namespace qorv {
namespace calibration {
namespace Constants {

LinearFunctionalConstants::LinearFunctionalConstants(double c0, double c1) : c0_(c0), c1_(c1) {}

double LinearFunctionalConstants::GetConstantCoefficient() const { return c0_; }

void LinearFunctionalConstants::SetConstantCoefficient(const double& value) { c0_ = value; }

double LinearFunctionalConstants::GetLinearCoefficient() const { return c1_; }

void LinearFunctionalConstants::SetLinearCoefficient(const double& value) { c1_ = value; }

}  // namespace Constants
}  // namespace calibration
}  // namespace qorv
