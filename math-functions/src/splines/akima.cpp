/*
 * Evaluates a piecewise cubic and its first derivative from knots, values and slopes supplied by
 * the caller. The public calls check the sizes, then go to PointValue for one input or
 * VectorValues for many; with three knots or more both pick an interval and let Hermite compute
 * the cubic, so they agree. Knots must be strictly ascending, because the search relies on their
 * order and the cubic divides by their distance. No state is kept between calls.
 */
#include "math-functions/src/splines/akima.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace math {

namespace {

/// Index of the first knot above x (knots.size() when none is; also for NaN).
std::size_t FirstAbove(const std::vector<double>& knots, double x) {
    // Knots before lo are known not to be above x, and those from hi on are above it; the loop
    // ends when the two meet. For knots 0, 1, 2, 3 and x = 1.5, hi drops to 2, then lo rises to 2,
    // and 2 is returned.
    std::size_t lo = 0;
    std::size_t hi = knots.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        // The strict comparison puts an x equal to an inner knot into the interval that starts
        // there. It is false for NaN, which drives lo to the end.
        if (knots[mid] > x) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    return lo;
}

/// The interval of an input inside the knots (n >= 3): the one before the first knot above x,
/// the last interval for x at the last knot.
std::size_t IntervalOf(const std::vector<double>& knots, double x) {
    const std::size_t above = FirstAbove(knots, x);
    const std::size_t last = knots.size() - 2;
    // The zero test keeps the unsigned subtraction from wrapping. With knots 0, 1, 2, 3 and x = 3
    // nothing is above, so min(4 - 1, 2) selects the last interval, 2.
    return above == 0 ? 0 : std::min(above - 1, last);
}

/// Keeps y inside the interval's values on the side the mode asks for.
void ApplyMode(int mode, double v0, double v1, double& y, double& dy) {
    // A positive mode sets a floor, a negative one a ceiling, and 0 leaves the cubic alone. With
    // end values 2 and 5 and y = 1.8, mode 1 returns 2 with derivative 0, since the limited curve
    // is flat there; mode -1 changes nothing.
    if (mode > 0) {
        const double floor = std::min(v0, v1);
        if (y < floor) {
            y = floor;
            dy = 0.0;
        }
    } else if (mode < 0) {
        const double ceiling = std::max(v0, v1);
        if (y > ceiling) {
            y = ceiling;
            dy = 0.0;
        }
    }
}

/// The cubic of interval i at x, with the mode rule (n >= 3, x inside the knots).
void Hermite(const std::vector<double>& knots, const std::vector<double>& values,
             const std::vector<double>& slopes, std::size_t i, double x, int mode, double& y, double& dy) {
    const double h = knots[i + 1] - knots[i];
    const double t = x - knots[i];
    const double s = (values[i + 1] - values[i]) / h;
    // These coefficients make the cubic meet both end values and both end slopes. With h = 1,
    // values 0 and 1 and zero slopes, s = 1, c2 = 3 and c3 = -2, so t = 0.5 gives y = 0.75 - 0.25
    // = 0.5 and dy = 3 - 1.5 = 1.5.
    const double c2 = (3.0 * s - 2.0 * slopes[i] - slopes[i + 1]) / h;
    const double c3 = (slopes[i] + slopes[i + 1] - 2.0 * s) / (h * h);
    const double t2 = t * t;
    y = values[i] + slopes[i] * t + c2 * t2 + c3 * (t2 * t);
    dy = slopes[i] + 2.0 * c2 * t + 3.0 * c3 * t2;
    ApplyMode(mode, values[i], values[i + 1], y, dy);
}

/// The point form without the size checks.
void PointValue(double x, double& y, double& dy, const std::vector<double>& knots,
                const std::vector<double>& values, const std::vector<double>& slopes, int mode) {
    const std::size_t n = knots.size();
    if (n == 0) {
        y = 0.0;
        dy = 0.0;
    } else if (n == 1) {
        y = values[0];
        dy = 0.0;
    } else if (n == 2) {
        // Two knots give a straight line from the first knot with the first slope. It continues
        // beyond both knots instead of holding the end values, though the mode limit still
        // applies.
        dy = slopes[0];
        y = values[0] + slopes[0] * (x - knots[0]);
        ApplyMode(mode, values[0], values[1], y, dy);
    } else if (x < knots[0]) {
        y = values[0];
        dy = 0.0;
    } else if (x > knots[n - 1]) {
        y = values[n - 1];
        dy = 0.0;
    } else {
        // NaN fails both range tests above and arrives here, where it passes through the
        // arithmetic to y and dy.
        Hermite(knots, values, slopes, IntervalOf(knots, x), x, mode, y, dy);
    }
}

/// The vector forms; dy may be null. y (and dy) already have the size of x.
void VectorValues(const std::vector<double>& x, double* y, double* dy, const std::vector<double>& knots,
                  const std::vector<double>& values, const std::vector<double>& slopes, int mode) {
    const std::size_t n = knots.size();
    double d = 0.0;
    if (n < 3) {
        for (std::size_t k = 0; k < x.size(); ++k) {
            PointValue(x[k], y[k], d, knots, values, slopes, mode);
            if (dy != nullptr) dy[k] = d;
        }
        return;
    }
    // Interval i covers [knots[i], knots[i + 1]), the last one also its upper knot.
    const std::size_t last = n - 2;
    // The i < last guard keeps an input at the final knot in the last interval; stepping further
    // would make Hermite read past the end of the knots.
    const auto above = [&](std::size_t i, double v) { return i < last && v >= knots[i + 1]; };
    const auto below = [&](std::size_t i, double v) { return i > 0 && v < knots[i]; };
    // The interval carries over from one input to the next, so ordered or closely spaced inputs
    // rarely need a search. Inputs outside the knots leave it unchanged.
    std::size_t i = 0;
    for (std::size_t k = 0; k < x.size(); ++k) {
        const double v = x[k];
        if (v < knots[0]) {
            y[k] = values[0];
            d = 0.0;
        } else if (v > knots[n - 1]) {
            y[k] = values[n - 1];
            d = 0.0;
        } else {
            if (above(i, v)) {
                ++i;
                // One step is tried first, and the binary search runs only if that is not enough.
                // With knots 0, 1, 2, 3 and i = 0, an input of 1.5 stops at interval 1, while 2.5
                // is still above it and the search returns 2.
                if (above(i, v)) i = IntervalOf(knots, v);
            } else if (below(i, v)) {
                --i;
                if (below(i, v)) i = IntervalOf(knots, v);
            } else if (std::isnan(v)) {
                // NaN is neither above nor below, so it is given the interval the point form would
                // choose, the last one.
                i = IntervalOf(knots, v);
            }
            Hermite(knots, values, slopes, i, v, mode, y[k], d);
        }
        if (dy != nullptr) dy[k] = d;
    }
}

}  // namespace

void CAkima::CheckSizes(const std::vector<double>& knots, const std::vector<double>& values,
                        const std::vector<double>& slopes) {
    if (values.size() != knots.size()) {
        QORV_THROW_WITH_TRACE(std::invalid_argument("CalcInterpolation failed because y.size() " +
                                                    std::to_string(values.size()) + "!= x.size() " +
                                                    std::to_string(knots.size())));
    }
    // Two knots or more read one slope per knot.
    if (knots.size() >= 2 && slopes.size() < knots.size()) {
        QORV_THROW_WITH_TRACE(std::invalid_argument("CalcInterpolation failed because slopes.size() " +
                                                    std::to_string(slopes.size()) + " != x.size() " +
                                                    std::to_string(knots.size())));
    }
}

void CAkima::CalcInterpolation(double x, double& y, double& dy, const std::vector<double>& knots,
                               const std::vector<double>& values, const std::vector<double>& slopes,
                               int mode) const {
    CheckSizes(knots, values, slopes);
    PointValue(x, y, dy, knots, values, slopes, mode);
}

void CAkima::CalcInterpolation(const std::vector<double>& x, std::vector<double>& y, std::vector<double>& dy,
                               const std::vector<double>& knots, const std::vector<double>& values,
                               const std::vector<double>& slopes, int mode) const {
    // Runs before the outputs are resized, so a size error leaves y and dy as they were.
    CheckSizes(knots, values, slopes);
    y.resize(x.size());
    dy.resize(x.size());
    VectorValues(x, y.data(), dy.data(), knots, values, slopes, mode);
}

void CAkima::CalcInterpolation(const std::vector<double>& x, std::vector<double>& y,
                               const std::vector<double>& knots, const std::vector<double>& values,
                               const std::vector<double>& slopes, int mode) const {
    CheckSizes(knots, values, slopes);
    y.resize(x.size());
    // The null pointer means the derivative is computed along the way but not stored.
    VectorValues(x, y.data(), nullptr, knots, values, slopes, mode);
}

}  // namespace math
}  // namespace qorv
