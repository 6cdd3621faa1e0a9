/*
 * Stores the two coefficients of a linear formula and hands them back unchanged through the
 * computation interface. No value is checked, so zero, infinity and NaN are kept as given.
 */
#include "calibration-core/src/constants/linear_functional_constants.h"

namespace qorv {
namespace calibration {
namespace Constants {

LinearFunctionalConstants::LinearFunctionalConstants(double c0, double c1) : m_c0(c0), m_c1(c1) {}

double LinearFunctionalConstants::GetConstantCoefficient() const { return m_c0; }

void LinearFunctionalConstants::SetConstantCoefficient(const double& value) { m_c0 = value; }

double LinearFunctionalConstants::GetLinearCoefficient() const { return m_c1; }

void LinearFunctionalConstants::SetLinearCoefficient(const double& value) { m_c1 = value; }

}  // namespace Constants
}  // namespace calibration
}  // namespace qorv
