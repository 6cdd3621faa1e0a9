/*
 * Stores three coefficients and a flag for the quadratic computation interface. Only the squared
 * coefficient is derived, anew on each call.
 */
#include "calibration-core/src/constants/quadratic_functional_constants.h"

namespace qorv {
namespace calibration {
namespace Constants {

// The flag is not a parameter: it starts as true whatever c2 is, until SetQuadraticFlag changes
// it.
QuadraticFunctionalConstants::QuadraticFunctionalConstants(double c0, double c1, double c2)
    : m_c0(c0), m_c1(c1), m_c2(c2) {}

double QuadraticFunctionalConstants::GetConstantCoefficient() const { return m_c0; }

void QuadraticFunctionalConstants::SetConstantCoefficient(const double& value) { m_c0 = value; }

double QuadraticFunctionalConstants::GetLinearCoefficient() const { return m_c1; }

void QuadraticFunctionalConstants::SetLinearCoefficient(const double& value) { m_c1 = value; }

double QuadraticFunctionalConstants::GetQuadraticCoefficient() const { return m_c2; }

void QuadraticFunctionalConstants::SetQuadraticCoefficient(const double& value) { m_c2 = value; }

bool QuadraticFunctionalConstants::GetQuadraticFlag() const { return m_flag; }

double QuadraticFunctionalConstants::GetSquaredCoefficient() const {
    // Goes through the virtual getter rather than m_c1, so a derived class that overrides the
    // linear coefficient gets its own value squared.
    const double linear = GetLinearCoefficient();
    return linear * linear;
}

void QuadraticFunctionalConstants::SetQuadraticFlag(const bool& flag) { m_flag = flag; }

}  // namespace Constants
}  // namespace calibration
}  // namespace qorv
