#pragma once
// Cubic-spline evaluation from knots, values and the second derivatives at the knots.
//
// Between knots x[lo] and x[hi] = x[lo + 1], with h = x[hi] - x[lo], A = (x[hi] - X) / h and
// B = (X - x[lo]) / h, the spline is
//   A v[lo] + B v[hi] + ((A^3 - A) s[lo] + (B^3 - B) s[hi]) h^2 / 6.
// Inputs below the first or above the last knot use the first or last interval (the cubic is
// extrapolated). Knots must be ascending and distinct.

#include <cstddef>
#include <vector>

namespace qorv {
namespace math {

class CSplineEvaluator {
public:
    /// The spline value at x. False, with result 0, when there are no knots or the values or
    /// second derivatives are not one per knot.
    bool Evaluate(const std::vector<double>& knots, const std::vector<double>& values,
                  const std::vector<double>& secondDerivs, double x, double& result) const;

    /// The spline value at every input, walking the inputs with a moving interval (cheap for
    /// sorted inputs); each result equals the one-value form. `result` is resized to the input.
    /// False, with every result 0, when the input, `result`, the knots, the values or the
    /// second derivatives are empty, or the values or second derivatives are not one per knot.
    bool Evaluate(const std::vector<double>& knots, const std::vector<double>& values,
                  const std::vector<double>& secondDerivs, const std::vector<double>& x,
                  std::vector<double>& result) const;

private:
    static std::size_t Bisect(const std::vector<double>& knots, double x);
    static double Value(const std::vector<double>& knots, const std::vector<double>& values,
                        const std::vector<double>& secondDerivs, std::size_t lo, double x);
};

}  // namespace math
}  // namespace qorv
