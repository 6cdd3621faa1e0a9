/*
 * This is the throwing form of the continued root: c2 = 0 is split off because the equation is
 * then a line and can fail, and other values go to the inline unchecked form.
 */
#include "calibration-core/src/transformation/policies/flipped_quadratic.h"

#include <stdexcept>

#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace calibration {
namespace detail {

double solveFlippedContinuedQuadraticEquation(double c0, double c1, double c2, double f) {
    if (c2 == 0.0) {
        // Moving f to the left gives c1 * u + (c0 - f) = 0: c0 = 1, c1 = 2 and f = 5 give 2u - 4 =
        // 0, so u = 2.
        return solveFlippedContinuedQuadraticEquationDegenerate(c1, c0 - f);
    }
    return solveFlippedContinuedQuadraticEquationUnchecked(c0, c1, c2, f);
}

double solveFlippedContinuedQuadraticEquationDegenerate(double b, double c) {
    if (b > 0.0) {
        return -(c / b);
    }
    if (b < 0.0) {
        QORV_THROW_WITH_TRACE(std::runtime_error("Case b*x + c with negative slope."));
    }
    QORV_THROW_WITH_TRACE(std::runtime_error("Polynomial is constant."));
}

}  // namespace detail
}  // namespace calibration
}  // namespace qorv
