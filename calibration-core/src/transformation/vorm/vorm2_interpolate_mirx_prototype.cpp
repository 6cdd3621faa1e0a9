/*
 * Blends the coefficients and argument ranges of two prototype polynomials, determined at parent
 * masses M1 and M2, into those for a parent mass M. Both functions check the order of the masses
 * first, then rescale each prototype by square roots of mass ratios. They share no state, so
 * coefficients and range may be computed in either order, but they fit together only when given
 * the same M1, M2 and M.
 */
#include "calibration-core/src/transformation/vorm/vorm2_interpolate_mirx_prototype.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>

#include "foundation/diagnostics/throw_with_trace.h"
#include "foundation/logger/src/lib/logger.h"

namespace qorv {
namespace calibration {
namespace Transformation {

namespace {

// Equal masses are refused too, because the blend weight divides by sqrt(M2) - sqrt(M1).
void RequireOrdered(double M1, double M2) {
    if (M1 >= M2) {
        QORV_THROW_WITH_TRACE(std::invalid_argument("Parent mass M2 must be greater than M1."));
    }
}

// printf's "%e" in the C locale (1.000000e+03), whatever the process locale.
std::string FormatExponent(double value) {
    char buffer[64];
    // to_chars writes no terminating zero, so the string's end comes from result.ptr. The longest
    // finite text, such as -1.000000e+308, has 14 characters and fits the buffer.
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 6);
    return std::string(buffer, result.ptr);
}

}  // namespace

std::vector<double> interpolateMirxPrototype(double M1, const std::vector<double>& c1, double M2,
                                             const std::vector<double>& c2, double M) {
    RequireOrdered(M1, M2);
    const double sqrtM1 = std::sqrt(M1);
    // The weight is 0 at M1 and 1 at M2. With M1 = 900, M2 = 1600 and M = 1225 the roots are 30,
    // 40 and 35, so w = 0.5, r1 = 0.857 and r2 = 1.143.
    const double w = (std::sqrt(M) - sqrtM1) / (std::sqrt(M2) - sqrtM1);
    const double r1 = std::sqrt(M1 / M);
    const double r2 = std::sqrt(M2 / M);
    const std::size_t n = std::max(c1.size(), c2.size());
    std::vector<double> result(n);
    double p1 = 1.0;
    double p2 = 1.0;
    for (std::size_t k = 0; k < n; ++k) {
        const double a = k < c1.size() ? c1[k] : 0.0;
        const double b = k < c2.size() ? c2[k] : 0.0;
        result[k] = p1 * (1 - w) * a + p2 * w * b;
        // Advanced after use, so coefficient k is scaled by r1^k and r2^k and the constant term
        // stays unscaled.
        p1 *= r1;
        p2 *= r2;
    }
    return result;
}

std::pair<double, double> interpolateMirxPrototypeMinMaxArg(double M1,
                                                            const std::pair<double, double>& range1,
                                                            double M2,
                                                            const std::pair<double, double>& range2,
                                                            double M) {
    RequireOrdered(M1, M2);
    // The argument scales by the inverse of r1 and r2. For the masses 900, 1600 and 1225, two
    // ranges of (10, 40) become (11.67, 46.67) and (8.75, 35), which share (11.67, 35).
    const double a1 = std::sqrt(M / M1);
    const double a2 = std::sqrt(M / M2);
    const double lo = std::max(a1 * range1.first, a2 * range2.first);
    const double hi = std::min(a1 * range1.second, a2 * range2.second);
    // Strict, so ranges that merely touch count as having nothing in common.
    if (lo < hi) {
        return {lo, hi};
    }
    const auto logger = logging::Logger::getLogger("qorv.calibration_core.Vorm2Transformator");
    if (logger.isEnabled(logging::Level::WARN)) {
        logger.log(
            logging::Level::WARN,
            "Strange calibration. Can't determine a common w range during interpolation. Using that of "
            "the first polynomial at M=" +
                FormatExponent(M1));
    }
    return {a1 * range1.first, a1 * range1.second};
}

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
