#pragma once
// Blending two Vorm2 prototype polynomials, each determined at its own parent mass, into the
// polynomial for a parent mass M between them. The weight is linear in the square root of the
// parent mass, and each prototype's argument (the square root of a fragment mass) is rescaled to
// M: the result is (1 - w) * P1(x * r1) + w * P2(x * r2), w = (sqrt(M) - sqrt(M1)) / (sqrt(M2) -
// sqrt(M1)), r1 = sqrt(M1 / M), r2 = sqrt(M2 / M).

#include <utility>
#include <vector>

namespace qorv {
namespace calibration {
namespace Transformation {

/// The coefficients of the blended polynomial (coefficient of x^k at index k), as long as the
/// longer prototype; a coefficient missing from the shorter one counts as 0. M1 >= M2 raises
/// std::invalid_argument "Parent mass M2 must be greater than M1.".
std::vector<double> interpolateMirxPrototype(double M1, const std::vector<double>& c1, double M2,
                                             const std::vector<double>& c2, double M);

/// The argument range the two prototypes share once rescaled to M: (max(a1 * min1, a2 * min2),
/// min(a1 * max1, a2 * max2)), a_i = sqrt(M / M_i). When that range is empty the first prototype's
/// rescaled range is used and a WARN goes to "qorv.calibration_core.Vorm2Transformator". M1 >= M2
/// raises std::invalid_argument as above.
std::pair<double, double> interpolateMirxPrototypeMinMaxArg(double M1,
                                                            const std::pair<double, double>& range1,
                                                            double M2,
                                                            const std::pair<double, double>& range2,
                                                            double M);

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
