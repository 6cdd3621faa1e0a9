#pragma once
// A zero of a function on an interval by Brent's method (the classic zeroin routine: bisection,
// secant and inverse quadratic interpolation), with an iteration limit, and the round-trip error
// whose zero bounds the masses a transformator inverts accurately enough.

#include <cmath>
#include <stdexcept>

#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator.h"

namespace qorv {
namespace calibration {
namespace Transformation {

/// The point b in [a, b] where f has its zero, to within 2^-51 * |b| + tol / 2, after at most
/// maxIterations evaluations beyond the two ends; the limit returns the current b. The bracket is
/// not checked for a sign change. `iterations` (may be null) receives the number of steps; it is
/// set to 0 before the arguments are checked: tol < 0 and a >= b raise std::runtime_error
/// without evaluating f.
template <class F>
double findZeroInRange(double a, double b, F f, double tol, unsigned maxIterations, unsigned* iterations) {
    unsigned ownCount = 0;
    unsigned& count = iterations != nullptr ? *iterations : ownCount;
    count = 0;
    if (tol < 0) {
        throw std::runtime_error("findZeroInRange(): tol < 0.");
    }
    if (a >= b) {
        throw std::runtime_error("findZeroInRange(): b <= a.");
    }
    // Twice the double epsilon.
    constexpr double kRelative = 4.440892098500626e-16;
    double fa = f(a);
    double fb = f(b);
    double c = a;
    double fc = fa;
    while (count < maxIterations) {
        const double previous = b - a;
        if (std::abs(fc) < std::abs(fb)) {
            // b is kept as the best estimate so far.
            a = b;
            b = c;
            c = a;
            fa = fb;
            fb = fc;
            fc = fa;
        }
        const double tolAct = kRelative * std::abs(b) + tol / 2;
        double step = (c - b) / 2;
        if (std::abs(step) <= tolAct || fb == 0) {
            break;
        }
        if (std::abs(previous) >= tolAct && std::abs(fa) > std::abs(fb)) {
            const double cb = c - b;
            double p;
            double q;
            if (a == c) {
                // Secant through a and b.
                const double t1 = fb / fa;
                p = cb * t1;
                q = 1.0 - t1;
            } else {
                // Inverse quadratic interpolation through a, b and c.
                q = fa / fc;
                const double t1 = fb / fc;
                const double t2 = fb / fa;
                p = t2 * (cb * q * (q - t1) - (b - a) * (t1 - 1.0));
                q = (q - 1.0) * (t1 - 1.0) * (t2 - 1.0);
            }
            if (p > 0) {
                q = -q;
            } else {
                p = -p;
            }
            if (p < 0.75 * cb * q - std::abs(tolAct * q) / 2 && p < std::abs(previous * q / 2)) {
                step = p / q;
            }
        }
        if (std::abs(step) < tolAct) {
            step = step > 0 ? tolAct : -tolAct;
        }
        a = b;
        fa = fb;
        b = b + step;
        fb = f(b);
        if ((fb > 0 && fc > 0) || (fb < 0 && fc < 0)) {
            c = a;
            fc = fa;
        }
        ++count;
    }
    return b;
}

/// |RawToMass(MassToRaw(m)) - m| - acceptableError through the transformator's scalar operations:
/// positive where the round trip misses by more than acceptableError.
struct RoundTripError {
    const ICalibrationTransformator& transformator;
    double acceptableError;

    double operator()(double mass) const {
        return std::abs(transformator.RawToMass(transformator.MassToRaw(mass)) - mass) - acceptableError;
    }
};

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
