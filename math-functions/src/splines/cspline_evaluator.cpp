/*
 * Evaluates a cubic spline at one input or at a whole vector of them. Both public forms check the
 * table sizes first, because the private helpers index without checks; Bisect then finds the
 * interval and Value computes the cubic on it. The vector form carries its interval from one input
 * to the next and falls back to bisection on larger jumps. No state survives a call.
 */
#include "math-functions/src/splines/cspline_evaluator.h"

#include <cmath>

namespace qorv {
namespace math {

// Halves the range until lo and hi are neighbours. With knots 0, 1, 2, 3 and x = 1.5, mid = 1
// moves lo to 1, mid = 2 moves hi to 2, and 1 is returned. The knots must not be empty, or size()
// - 1 wraps around.
std::size_t CSplineEvaluator::Bisect(const std::vector<double>& knots, double x) {
    std::size_t lo = 0;
    std::size_t hi = knots.size() - 1;
    while (hi - lo > 1) {
        const std::size_t mid = (lo + hi) / 2;
        if (x < knots[mid]) {
            hi = mid;
        } else {
            lo = mid;
        }
    }
    return lo;
}

double CSplineEvaluator::Value(const std::vector<double>& knots, const std::vector<double>& values,
                               const std::vector<double>& secondDerivs, std::size_t lo, double x) {
    // With a single knot lo = hi = 0 and h = 0: the value is not finite, as for equal knots.
    const std::size_t hi = knots.size() > 1 ? lo + 1 : lo;
    const double h = knots[hi] - knots[lo];
    const double a = (knots[hi] - x) / h;
    const double b = (x - knots[lo]) / h;
    // Check with y = x^2, knots 0 and 2, values 0 and 4, second derivatives 2 and 2: at x = 1, a =
    // b = 0.5, the linear part is 2 and the cubic part -1.5 * 4 / 6 = -1, which gives 1.
    return a * values[lo] + b * values[hi] +
           ((a * a * a - a) * secondDerivs[lo] + (b * b * b - b) * secondDerivs[hi]) * (h * h) / 6.0;
}

bool CSplineEvaluator::Evaluate(const std::vector<double>& knots, const std::vector<double>& values,
                                const std::vector<double>& secondDerivs, double x, double& result) const {
    const std::size_t n = knots.size();
    if (n == 0 || values.size() != n || secondDerivs.size() != n) {
        result = 0.0;
        return false;
    }
    result = Value(knots, values, secondDerivs, Bisect(knots, x), x);
    return true;
}

bool CSplineEvaluator::Evaluate(const std::vector<double>& knots, const std::vector<double>& values,
                                const std::vector<double>& secondDerivs, const std::vector<double>& x,
                                std::vector<double>& result) const {
    const std::size_t n = knots.size();
    if (x.empty() || result.empty() || n == 0 || values.size() != n || secondDerivs.size() != n) {
        result.assign(x.size(), 0.0);
        return false;
    }
    result.resize(x.size());
    // One knot has no interval, and n - 2 below would wrap around.
    if (n == 1) {
        for (std::size_t i = 0; i < x.size(); ++i) result[i] = Value(knots, values, secondDerivs, 0, x[i]);
        return true;
    }

    // The interval lo covers [knots[lo], knots[lo + 1]); the first and last intervals also
    // cover everything below and above the knots, which is where bisection puts such inputs.
    const std::size_t last = n - 2;
    const auto above = [&](std::size_t lo, double v) { return lo < last && v >= knots[lo + 1]; };
    const auto below = [&](std::size_t lo, double v) { return lo > 0 && v < knots[lo]; };
    std::size_t lo = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double v = x[i];
        if (above(lo, v)) {
            ++lo;
            // One step to the neighbour is tried first; only an input beyond that interval too
            // pays for a bisection.
            if (above(lo, v)) lo = Bisect(knots, v);
        } else if (below(lo, v)) {
            --lo;
            if (below(lo, v)) lo = Bisect(knots, v);
        } else if (std::isnan(v)) {
            lo = Bisect(knots, v);  // NaN: wherever bisection puts it, as the one-value form
        }
        result[i] = Value(knots, values, secondDerivs, lo, v);
    }
    return true;
}

}  // namespace math
}  // namespace qorv
