#pragma once
// The inverse of the FTMS15 frequency law: the root u of c2 * u^2 + c1 * u + c0 = f that is
// continued past the vertex of the parabola, so that u stays continuous in f and no raw value
// fails while c2 is not 0.

#include <cmath>
#include <limits>

namespace qorv {
namespace calibration {
namespace detail {

/// The continued root; c2 = 0 hands over to the degenerate form (and its errors).
double solveFlippedContinuedQuadraticEquation(double c0, double c1, double c2, double f);
/// x with b * x + c = 0 for b > 0; b < 0 raises std::runtime_error "Case b*x + c with negative
/// slope.", b = 0 (or NaN) std::runtime_error "Polynomial is constant.".
double solveFlippedContinuedQuadraticEquationDegenerate(double b, double c);

/// The continued root with NaN where the checked form throws (c2 = 0 with c1 not positive).
inline double solveFlippedContinuedQuadraticEquationUnchecked(double c0, double c1, double c2,
                                                              double f) noexcept {
    const double b = c0 - f;
    if (c2 == 0.0) {
        return c1 > 0.0 ? -(b / c1) : std::numeric_limits<double>::quiet_NaN();
    }
    const double d = c1 * c1 - (c2 * 4.0) * b;
    if (d >= 0.0) {
        // Both forms give (sqrt(D) - c1) / (2 c2) without subtracting nearly equal numbers.
        if (c1 >= 0.0) {
            return b / ((std::sqrt(d) + c1) * -0.5);
        }
        return (c1 - std::sqrt(d)) * -0.5 / c2;
    }
    // Beyond the vertex: continued so that both sides meet at D = 0 with u = -c1 / (2 c2).
    if (c1 > 0.0) {
        return -((-c1 - std::sqrt(-d)) * -0.5 / c2);
    }
    const double shifted = b - c1 * c1 / (c2 * 2.0);
    return shifted / ((std::sqrt(-d) - c1) * -0.5);
}

}  // namespace detail
}  // namespace calibration
}  // namespace qorv
