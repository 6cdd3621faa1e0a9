// The mass-range helpers: where a flight-time polynomial in sqrt(m + m0) rises, and how far a
// mass interval narrows until round trips through a transformator succeed at both ends.

#include "calibration-core/src/transformation/monotonic_range.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/range_limited_transformator.h"

using namespace qorv::calibration;
using lumivane::test::RangeLimitedTransformator;

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// The largest finite double, which takes the place of an infinite end that does not convert.
constexpr double kLargest = std::numeric_limits<double>::max();

// Coefficients run from the constant term upwards, and the second argument is the order, one less
// than their count. The list needs at least one value, since size() - 1 would wrap around on an
// empty one.
vigra::Polynomial<double> Poly(const std::vector<double>& c) {
    return vigra::Polynomial<double>(c.begin(), static_cast<unsigned>(c.size() - 1));
}

// f'(x) = (x - 1)(x - 3): rising below 1 and above 3, falling between.
const std::vector<double> kTwoTurns = {0.0, 3.0, -2.0, 1.0 / 3.0};

// With x = sqrt(m + m0), a bound in x maps back to the mass x * x - m0, and x cannot go below 0,
// so the lowest possible mass is -m0. For {0, 2, -0.5} the derivative 2 - x is zero at x = 2,
// giving masses 0 to 4. For the shifted row x is sqrt(0.25) = 0.5, below the turn at 1, giving -2
// to -1.
TEST(MonotonicPolyShiftedSqrtRange, MapsTheRisingXRangeToMasses) {
    struct Case {
        const char* name;
        std::vector<double> coefficients;
        double mass;
        double m0;
        double low;
        double high;
    };
    const Case cases[] = {
        // No root of the derivative: the x range is the whole line, its lower half unusable.
        {"linear, no root", {1.0, 2.0}, 10.0, 5.0, -5.0, kInfinity},
        {"mass + m0 exactly 0", {1.0, 2.0}, -5.0, 5.0, -5.0, kInfinity},
        {"quadratic turning at x = 2", {0.0, 2.0, -0.5}, 1.0, 0.0, 0.0, 4.0},
        {"below both turns, shifted", kTwoTurns, 0.25 - 2.0, 2.0, -2.0, 1.0 - 2.0},
        {"above both turns", kTwoTurns, 16.0, 0.0, 9.0, kInfinity},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto range = monotonicPolyShiftedSqrtRange(Poly(c.coefficients), c.mass, c.m0);
        EXPECT_NEAR(range.first, c.low, 1e-9);
        // Infinity minus infinity is NaN, which no tolerance can judge, so an infinite bound is
        // compared exactly.
        if (std::isinf(c.high)) {
            EXPECT_EQ(range.second, c.high);
        } else {
            EXPECT_NEAR(range.second, c.high, 1e-9);
        }
    }
}

TEST(MonotonicPolyShiftedSqrtRange, RejectsNegativeShiftedMassAndFallingPolynomials) {
    try {
        // Here m + m0 is about -0.000001. The table above accepts a sum of exactly 0, so the limit
        // itself is allowed.
        monotonicPolyShiftedSqrtRange(Poly({1.0, 2.0}), -5.000001, 5.0);
        FAIL() << "a negative m + m0 was accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Mass->time mapping not defined for specified value of 'm0'");
    }
    try {
        monotonicPolyShiftedSqrtRange(Poly(kTwoTurns), 4.0, 0.0);  // x0 = 2, where f falls
        FAIL() << "a falling polynomial was accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Polynomial not strictly monotonously increasing at x0.");
    }
}

// ---- convertibleMassRange ------------------------------------------------------------------

TEST(ConvertibleMassRange, KeepsEndsThatConvertAfterOneProbeEach) {
    struct Case {
        const char* name;
        double low;
        double high;
        // An end that converts at the first try costs one probe. Equal ends are returned without
        // any, so such a result does not show that the mass converts.
        std::size_t probes;
    };
    const Case cases[] = {
        {"low = high: no probe", 7.0, 7.0, 0},
        {"finite ends", 0.0, 100.0, 2},
        {"infinite ends that convert", -kInfinity, kInfinity, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RangeLimitedTransformator transformator(-kInfinity, kInfinity);
        EXPECT_EQ(convertibleMassRange(transformator, c.low, c.high), std::make_pair(c.low, c.high));
        EXPECT_EQ(transformator.Probes(), c.probes);
    }
}

TEST(ConvertibleMassRange, MovesFailingEndsToWithinAStepOfTheConvertibleInterval) {
    using Fails = RangeLimitedTransformator::FailsIn;
    struct Case {
        const char* name;
        double lowest;  // the transformator converts [lowest, highest]
        double highest;
        // Selects which direction of the round trip fails outside the interval; a failure in
        // either one must move the end.
        Fails site;
        double low;  // the interval searched
        double high;
    };
    const Case cases[] = {
        {"+inf failing above 1e300", 0.0, 1e300, Fails::MassToRaw, 10.0, kInfinity},
        {"-inf failing below -1e300", -1e300, kInfinity, Fails::MassToRaw, -kInfinity, 10.0},
        {"both ends failing", 100.0, 200.0, Fails::MassToRaw, 0.0, 1000.0},
        {"-inf failing below -1e6: the search crosses zero", -1e6, kInfinity, Fails::MassToRaw, -kInfinity,
         10.0},
        {"failures of RawToMass count too", 100.0, 200.0, Fails::RawToMass, 0.0, 1000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RangeLimitedTransformator transformator(c.lowest, c.highest, c.site);
        const auto range = convertibleMassRange(transformator, c.low, c.high);
        // Each end converts, and a step of the fine walk (max(0.1, 1e-5 |m|)) outwards fails.
        const double expectedLow = std::max(c.low, c.lowest);
        // For the row with both ends failing, the limits are 100 and 200 and the step is max(0.1,
        // 0.001 or 0.002) = 0.1. The low end must then lie in [100, 100.1) and the high end in
        // (199.9, 200]. At -1e6 the step grows to 10, and at 1e300 to 1e295.
        const double expectedHigh = std::min(c.high, c.highest);
        EXPECT_GE(range.first, expectedLow);
        EXPECT_LT(range.first, expectedLow + std::max(0.1, 1e-5 * std::fabs(expectedLow)));
        EXPECT_LE(range.second, expectedHigh);
        EXPECT_GT(range.second, expectedHigh - std::max(0.1, 1e-5 * std::fabs(expectedHigh)));
        // The bounds above allow for a step, but the ends themselves must convert, so an end just
        // outside the interval is not accepted.
        EXPECT_FALSE(conversionFails(transformator, range.first));
        EXPECT_FALSE(conversionFails(transformator, range.second));
        // The plain walk would take millions of probes from the largest double.
        EXPECT_LT(transformator.Probes(), 200u);
    }
}

TEST(ConvertibleMassRange, ReplacesAFailingInfiniteEndByTheLargestDouble) {
    // Every finite mass converts: the replacement itself is the end.
    const RangeLimitedTransformator transformator(-kLargest, kLargest);
    EXPECT_EQ(convertibleMassRange(transformator, -kInfinity, kInfinity),
              std::make_pair(-kLargest, kLargest));
}

TEST(ConvertibleMassRange, TakesTheFineWalksFirstStepWhenItConverts) {
    // At mass 0 the step is 0.1 and at 100 it is max(0.1, 0.001) = 0.1, so one step inwards
    // reaches each limit. Writing 100.0 - 0.1 instead of 99.9 repeats the subtraction, so that the
    // exact comparison does not depend on rounding.
    const RangeLimitedTransformator transformator(0.1, 100.0 - 0.1);
    EXPECT_EQ(convertibleMassRange(transformator, 0.0, 100.0), std::make_pair(0.1, 100.0 - 0.1));
}

// The convertible masses 2000 to 3000 lie outside the searched interval, so the low end moves up
// until it meets the high end at 1000. Nothing is thrown, and the mass returned does not convert
// either.
TEST(ConvertibleMassRange, EndsMeetWhenNothingConverts) {
    const RangeLimitedTransformator transformator(2000.0, 3000.0);
    const auto range = convertibleMassRange(transformator, 0.0, 1000.0);
    EXPECT_EQ(range.first, range.second);
    EXPECT_EQ(range.second, 1000.0);
}

}  // namespace
