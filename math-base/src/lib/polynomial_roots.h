#pragma once
// Roots of real polynomials (the eigenvalues of the companion matrix, through LAPACK dgeev)
// and the interval around a point on which a polynomial is strictly increasing.
//
// Coefficients are in ascending order of power: c[0] is the constant term.

#include <complex>
#include <utility>
#include <vector>
#include <vigra/polynomial.hxx>

#include "foundation/logger/src/lib/logger.h"

namespace qorv {
namespace math {

/// All complex roots of the polynomial with the n coefficients c, in the order dgeev gives
/// them (conjugate pairs consecutive, positive imaginary part first). Raises
/// std::out_of_range "Too few coefficients." for n < 2 and std::runtime_error when the highest
/// coefficient is 0, a coefficient is not finite or a ratio to the highest one overflows, or the
/// eigenvalue computation fails.
void polynomialRoots(unsigned n, const double* c, std::vector<std::complex<double>>& roots);

/// The largest open interval around x0 on which f is strictly increasing; infinite ends are
/// -inf and +inf. Raises std::runtime_error when f'(x0) <= 0. Traces f, f' and the real roots
/// of f' through the logger "qorv.math.monotonicPolyRange".
std::pair<double, double> monotonicPolyRange(const vigra::Polynomial<double>& f, double x0);

namespace detail {

/// polynomialRoots on caller-supplied storage: `matrix` holds (n-1)^2 doubles, `realParts`
/// and `imagParts` n-1 each, `work` 6(n-1).
void polynomialRootsImpl(unsigned n, const double* c, std::vector<std::complex<double>>& roots,
                         double* matrix, double* realParts, double* imagParts, double* work);

/// monotonicPolyRange tracing through the given logger.
std::pair<double, double> monotonicPolyRange(const vigra::Polynomial<double>& f, double x0,
                                             const logging::Logger& logger);

}  // namespace detail
}  // namespace math
}  // namespace qorv
