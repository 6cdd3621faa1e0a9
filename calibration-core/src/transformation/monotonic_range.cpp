#include "calibration-core/src/transformation/monotonic_range.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "foundation/diagnostics/throw_with_trace.h"
#include "foundation/logger/src/lib/logger.h"
#include "math-base/src/lib/polynomial_roots.h"

namespace qorv {
namespace calibration {

std::pair<double, double> monotonicPolyShiftedSqrtRange(const vigra::Polynomial<double>& polynomial,
                                                        double mass, double m0) {
    const logging::Logger logger = logging::Logger::getLogger("qorv.calibration_core.monotonicPolySqrtRange");
    if (mass + m0 < 0) {
        QORV_THROW_WITH_TRACE(
            std::runtime_error("Mass->time mapping not defined for specified value of 'm0'"));
    }
    const std::pair<double, double> x = math::monotonicPolyRange(polynomial, std::sqrt(mass + m0));
    logging::LogStream(logger, logging::Level::TRACE)
        << "Calculated monotonic x range is: [" << x.first << "," << x.second << "]";

    // x = sqrt(m + m0) is never negative, so a lower root below 0 bounds nothing.
    const double low = std::pow(std::max(x.first, 0.0), 2) - m0;
    const double high = std::pow(x.second, 2) - m0;
    logging::LogStream(logger, logging::Level::TRACE)
        << "Calculated monotonic mass range is: [" << low << "," << high << "]";
    return {low, high};
}

bool conversionFails(const ICalibrationTransformator& transformator, double mass) {
    try {
        static_cast<void>(transformator.RawToMass(transformator.MassToRaw(mass)));
        return false;
    } catch (...) {
        return true;
    }
}

namespace {

// The stride of the fine walk at `mass`: a tenth of a mass unit, or 10 ppm of large masses.
double StepAt(double mass) { return std::max(0.1, 1e-5 * std::fabs(mass)); }

// A mass strictly between a and b (unless they are neighbours). Across zero it is zero; over a
// wide same-signed interval the geometric mean, so that the ratio of the ends shrinks as fast as
// a plain halving shrinks their distance; otherwise the arithmetic mean. Magnitudes below 0.1
// count as 0.1, the smallest step of the walk.
double Middle(double a, double b) {
    if ((a < 0 && b > 0) || (a > 0 && b < 0)) return 0.0;
    const double larger = std::max(std::fabs(a), std::fabs(b));
    const double smaller = std::max(std::min(std::fabs(a), std::fabs(b)), 0.1);
    if (larger > 4 * smaller) {
        return std::copysign(std::sqrt(smaller) * std::sqrt(larger), std::fabs(a) > std::fabs(b) ? a : b);
    }
    return a / 2 + b / 2;  // halved separately so that the sum cannot overflow
}

// Moves the failing end `bad` towards `limit` (the other end; direction +1 for the low end,
// -1 for the high end) and returns the new end: the first converting mass found, or `limit`
// when nothing converts on the way.
//
// Stepping by StepAt alone from the largest double would take millions of probes, each of
// which may throw. So the end first moves by doubling steps until a mass converts, then the
// interval between the last failing and the first converting mass is bisected until the two lie
// within one StepAt of each other. The doubling takes at most about 1030 probes (from 0.1 to the
// largest double), the bisection a few dozen.
double NarrowEnd(const ICalibrationTransformator& transformator, double bad, double limit, int direction) {
    if (std::isinf(bad)) {
        // The walk starts from the largest finite mass of that sign, which may itself convert.
        bad = std::copysign(std::numeric_limits<double>::max(), bad);
        if (!(direction * (limit - bad) > 0)) return limit;
        if (!conversionFails(transformator, bad)) return bad;
    }
    // Towards `limit` by `step`, never past it (an infinite step lands on the limit).
    const auto advance = [limit, direction](double from, double step) {
        return direction > 0 ? std::min(limit, from + step) : std::max(limit, from - step);
    };

    double good = limit;
    bool first = true;
    for (double step = StepAt(bad);; step *= 2, first = false) {
        if (!(direction * (limit - bad) > 0)) return limit;  // the ends meet (or `bad` is NaN)
        const double probe = advance(bad, step);
        if (!conversionFails(transformator, probe)) {
            // The first step is the fine walk's own first step: nothing lies between.
            if (first) return probe;
            good = probe;
            break;
        }
        if (probe == limit) return limit;  // nothing converts: the ends meet
        bad = probe;
    }

    while (std::fabs(good - bad) >= StepAt(bad)) {
        const double middle = Middle(bad, good);
        if (!(std::min(bad, good) < middle && middle < std::max(bad, good))) break;
        if (conversionFails(transformator, middle)) {
            bad = middle;
        } else {
            good = middle;
        }
    }
    return good;
}

}  // namespace

std::pair<double, double> convertibleMassRange(const ICalibrationTransformator& transformator, double low,
                                               double high) {
    if (low == high) return {low, high};
    if (conversionFails(transformator, low)) low = NarrowEnd(transformator, low, high, +1);
    if (low != high && conversionFails(transformator, high)) high = NarrowEnd(transformator, high, low, -1);
    return {low, high};
}

}  // namespace calibration
}  // namespace qorv
