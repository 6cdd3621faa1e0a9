// Step, linear, cubic-spline and Hermite elements: value tables, end handling, derivatives,
// vector forms against the one-value forms, size errors, copies and parallel evaluation.

#include "math-functions/src/splines/interpolating_elems.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "math-base/src/lib/message_exception.h"
#include "math-functions/src/cfunction/cfunction.h"
#include "math-functions/src/cfunction/spec1d_element_function.h"
#include "math-functions/src/splines/akima.h"
#include "math-functions/src/splines/cspline_evaluator.h"

using namespace qorv::math;

namespace {

using Vec = std::vector<double>;

// The status check does not stop the test, so the function is returned even when it fails. Size
// errors arrive as exceptions instead and pass straight through, which is why the error tests wrap
// this call in TextOf.
CFunction Make(unsigned strategy, const Vec& x, const Vec& y) {
    int status = 0;
    CFunction fn(strategy, x, y, status);
    EXPECT_EQ(status, 1);
    return fn;
}

// Asks the implementation itself for the derivative, the same object whose vector form the tests
// below call.
double Slope(const CFunction& fn, double x) { return fn.GetImp()->Derivative(x, 1); }

// Turns an exception into its text so that error cases can be compared as strings. Anything not
// derived from std::exception would escape to the test framework.
std::string TextOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    // A marker that matches no expected message, so a call that wrongly succeeds fails the
    // comparison and shows why.
    return "<nothing thrown>";
}

// Inputs that visit every interval in both directions, the knots themselves and both outsides.
Vec Wandering() {
    // The jumps between distant values and the repeated inputs matter as much as the values: a
    // search that resumes from its last interval must move both ways and also stay put. 1.999 sits
    // just below the knot 2.
    Vec xs{2.5, 2.0, 1.999, 1.5, 1.0, 0.5, 0.0, -0.5, -0.5, 0.25, 1.0, 3.0, 0.75, 2.0, 1.25, 1.25, 0.1};
    // 41 evenly spaced points going down from 2.6 to -0.2, so the sweep starts above the knot 2
    // and ends below the knot 0.
    for (int i = 0; i <= 40; ++i) xs.push_back(2.6 - 0.07 * i);
    return xs;
}

TEST(StepElement, ValueTableEndsAndZeroDerivative) {
    // A step function takes one value per interval, so three knots go with two values. An inner
    // knot belongs to the interval on its right: 1.0 gives 20, not 10.
    const CFunction fn = Make(1, {0.0, 1.0, 2.0}, {10.0, 20.0});
    for (const auto& [x, f] : std::vector<std::pair<double, double>>{
             {0.5, 10.0}, {0.0, 10.0}, {1.0, 20.0}, {1.5, 20.0}, {2.0, 20.0}, {5.0, 20.0}, {-1.0, 10.0}}) {
        EXPECT_EQ(fn(x), f) << x;
        EXPECT_EQ(Slope(fn, x), 0.0) << x;
    }
    // NaN compares false with all knots, yet the result is a plain 0 and not NaN; the cubic spline
    // below differs here.
    EXPECT_EQ(fn(std::nan("")), 0.0);
    EXPECT_EQ(fn.GetImp()->GetFunctionType(), 1);
}

TEST(LinearElement, ValueTableEndsAndSlopes) {
    const CFunction fn = Make(2, {0.0, 1.0, 2.0}, {0.0, 10.0, 30.0});
    // Halfway through the second interval: 10 + 0.5 * (30 - 10) = 20.
    EXPECT_EQ(fn(1.5), 20.0);
    EXPECT_EQ(fn(0.25), 2.5);
    EXPECT_EQ(fn(2.0), 30.0);
    EXPECT_EQ(fn(3.0), 30.0);
    EXPECT_EQ(fn(-1.0), 0.0);
    EXPECT_EQ(fn(std::nan("")), 0.0);
    EXPECT_EQ(Slope(fn, 1.5), 20.0);
    EXPECT_EQ(Slope(fn, 0.5), 10.0);
    // The last knot already counts as outside for the slope, although its value is still the
    // interpolated 30. Beyond the ends the function is constant, hence slope 0.
    EXPECT_EQ(Slope(fn, 2.0), 0.0);
    EXPECT_EQ(Slope(fn, -1.0), 0.0);
    EXPECT_EQ(Slope(fn, 7.0), 0.0);
}

TEST(StepAndLinearElements, VectorFormMatchesPointFormInAnyOrder) {
    const Vec xs = Wandering();
    for (unsigned strategy : {1u, 2u}) {
        // Steps need a value per interval, lines a value per knot, so the two strategies cannot
        // share one table.
        const Vec y = strategy == 1 ? Vec{10.0, 20.0} : Vec{0.0, 10.0, 30.0};
        const CFunction fn = Make(strategy, {0.0, 1.0, 2.0}, y);
        Vec ys;
        (*fn.GetImp())(xs, ys);  // the element's vector form sizes its output
        // This check has to be fatal because the loop indexes ys by the positions of xs.
        ASSERT_EQ(ys.size(), xs.size());
        for (std::size_t i = 0; i < xs.size(); ++i)
            EXPECT_EQ(ys[i], fn(xs[i])) << strategy << " at " << xs[i];
    }
}

TEST(StepElement, VectorFormTakesThePenultimateValueAtTheUpperEnd) {
    // With one value per knot instead of per interval the forms differ at and above the last
    // knot: the point form gives the last value, the vector form the last interval's value.
    const CFunction fn = Make(1, {0.0, 1.0, 2.0}, {10.0, 20.0, 99.0});
    Vec ys;
    (*fn.GetImp())(Vec{0.5, 1.5, 2.0, 5.0}, ys);
    // 2.0 and 5.0 both take the 20 of the interval [1, 2]; the extra 99 is reached only by the
    // point form.
    EXPECT_EQ(ys, (Vec{10.0, 20.0, 20.0, 20.0}));
    EXPECT_EQ(fn(5.0), 99.0);
}

TEST(StepAndLinearElements, RejectTablesTheSearchWouldReadPast) {
    // A single knot forms no interval, so the knot count is rejected even though one value is
    // present.
    EXPECT_EQ(TextOf([] { Make(1, {0.0}, {1.0}); }), "not initialized correctly, xValues.size() < 2");
    EXPECT_EQ(TextOf([] {
                  Make(1, {0.0, 1.0, 2.0}, {1.0});
              }),
              "not initialized correctly, yValues.size() 1 < 2");
    // For the same three knots the minimum rises from two values to three, since a line needs a
    // value at both ends of its interval.
    EXPECT_EQ(TextOf([] {
                  Make(2, {0.0, 1.0, 2.0}, {1.0, 2.0});
              }),
              "not initialized correctly, yValues.size() 2 < 3");
}

TEST(InterpolatingElements, UnknownKindsInterpolateLinearlyAndAllReportTheirKnots) {
    // Built directly, not through Make, to hand an unlisted kind to the element function. 20 at
    // 1.5 is the linear result, and the element reports type 4 instead of the 99 passed in.
    CSpec1dElementFunction unknown(99);
    int status = 0;
    unknown.Init({0.0, 1.0, 2.0}, {0.0, 10.0, 30.0}, status);
    EXPECT_EQ(unknown(1.5, 1), 20.0);
    EXPECT_EQ(unknown.GetFuncElems().front()->GetElemType(), 4);

    const Vec knots{0.0, 1.0, 2.0, 4.0};
    // List lengths for four knots: 3 for steps, 4 for lines, 8 for values followed by as many
    // second derivatives or slopes, and 9 when a lower bound is added at the end.
    const std::vector<std::pair<unsigned, Vec>> cases{
        {1, {1.0, 2.0, 3.0}}, {2, {1.0, 2.0, 3.0, 4.0}}, {3, Vec(8, 0.0)},
        {10, Vec(8, 1.0)},    {11, Vec(9, 1.0)},
    };
    for (const auto& [strategy, y] : cases) {
        Vec xs;
        // The temporary function lives until the end of this statement, which is long enough
        // because the knots are written into the caller's xs.
        Make(strategy, knots, y).GetImp()->GetXValues(xs);
        EXPECT_EQ(xs, knots) << strategy;
    }
}

TEST(CubicSplineElement, ZeroSecondDerivativesGiveTheBrokenLine) {
    // The list holds the three knot values first, then the three second derivatives.
    const CFunction fn = Make(3, {0.0, 1.0, 2.0}, {0.0, 1.0, 0.0, 0.0, 0.0, 0.0});
    EXPECT_EQ(fn(0.5), 0.5);
    EXPECT_EQ(fn(1.5), 0.5);
    EXPECT_EQ(fn(1.0), 1.0);
    // Outside the knots the end pieces are continued, not held constant: the last line has slope
    // -1, so 3.0 gives 0 - 1 * (3 - 2) = -1.
    EXPECT_EQ(fn(3.0), -1.0);
    EXPECT_EQ(fn(-1.0), -1.0);
}

TEST(CubicSplineElement, ReproducesACubicFromItsSecondDerivatives) {
    // On every interval the spline is the cubic with the end values and second derivatives, so
    // a cubic polynomial is reproduced, also where the end intervals are extrapolated.
    const auto p = [](double x) { return x * x * x - 2 * x; };
    const Vec knots{-1.0, 0.0, 0.5, 2.0};
    Vec y;
    for (double k : knots) y.push_back(p(k));
    // The second derivative of x^3 - 2x is 6x; these follow the values in the same knot order.
    for (double k : knots) y.push_back(6 * k);
    const CFunction fn = Make(3, knots, y);
    for (double x : {-2.0, -0.3, 0.25, 1.7, 2.0, 3.0}) EXPECT_NEAR(fn(x), p(x), 1e-12) << x;
    // The slope of the cubic is 3x^2 - 2, which is 1 at x = 1.
    EXPECT_NEAR(Slope(fn, 1.0), 1.0, 1e-8);
}

TEST(CubicSplineElement, VectorFormGivesThePointValuesExactly) {
    const Vec knots{0.0, 0.3, 1.0, 1.1, 2.0, 3.5};
    const Vec y{1.0, -2.0, 0.5, 4.0, 2.0, 0.0, 3.0, -1.0, 0.0, 8.0, -6.0, 1.0};
    const CFunction fn = Make(3, knots, y);
    Vec xs = Wandering();
    // The wandering inputs stop at 3.0, but these knots run to 3.5. The additions reach the last
    // interval and beyond it, the narrow interval from 1.0 to 1.1, and both sides of the knot 0.3.
    for (double x : {3.5, 3.4, 4.0, 1.05, 0.31, 0.29, 3.0, 0.0}) xs.push_back(x);
    // NaN goes last so that the comparison loop can leave it out; NaN never equals itself, so it
    // is checked separately with isnan.
    xs.push_back(std::nan(""));
    Vec ys;
    (*fn.GetImp())(xs, ys);
    ASSERT_EQ(ys.size(), xs.size());
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) EXPECT_EQ(ys[i], fn(xs[i])) << xs[i];
    EXPECT_TRUE(std::isnan(ys.back()));
}

TEST(CubicSplineElement, SizeErrors) {
    EXPECT_EQ(TextOf([] {
                  Make(3, {0.0, 1.0, 2.0}, {0.0, 1.0, 0.0, 0.0, 0.0});
              }),
              "not initialized correctly, 2*xValues.size() != yValues.size()");

    const CSplineEvaluator spline;
    // Starting from 9 shows that a failed call really writes 0 and does not leave the output
    // alone.
    double r = 9;
    EXPECT_FALSE(spline.Evaluate({0.0, 1.0}, {1.0}, {0.0, 0.0}, 0.5, r));
    EXPECT_EQ(r, 0.0);
    r = 9;
    EXPECT_FALSE(spline.Evaluate({0.0, 1.0}, {1.0, 2.0}, {0.0}, 0.5, r));  // would read past
    EXPECT_EQ(r, 0.0);
    EXPECT_FALSE(spline.Evaluate({}, {}, {}, 0.5, r));
    ASSERT_TRUE(spline.Evaluate({0.0, 1.0}, {1.0, 3.0}, {0.0, 0.0}, 0.25, r));
    EXPECT_EQ(r, 1.5);

    // The vector form fails, with zeros sized to the input, on any empty list, including an
    // output the caller did not size.
    Vec out;
    EXPECT_FALSE(spline.Evaluate({0.0, 1.0}, {1.0, 3.0}, {0.0, 0.0}, {0.5, 0.75}, out));
    EXPECT_EQ(out, (Vec{0.0, 0.0}));
    out.assign(1, 7.0);  // sized, if too short: resized to the input
    EXPECT_TRUE(spline.Evaluate({0.0, 1.0}, {1.0, 3.0}, {0.0, 0.0}, {0.5, 0.75}, out));
    EXPECT_EQ(out, (Vec{2.0, 2.5}));
    // The right size but the wrong contents: only an overwrite by the failing call can produce the
    // zeros expected next.
    out.assign(2, 7.0);
    EXPECT_FALSE(spline.Evaluate({0.0, 1.0}, {}, {0.0, 0.0}, {0.5, 0.75}, out));
    EXPECT_EQ(out, (Vec{0.0, 0.0}));
}

TEST(HermiteElement, ValuesEndsAndLowerBound) {
    const CFunction fn = Make(10, {0.0, 1.0, 2.0}, {1.0, 2.0, 1.0, 0.0, 0.0, 0.0});
    // With zero slopes the cubic weight at the middle is 3 * 0.25 - 2 * 0.125 = 0.5, so the value
    // lies halfway between 1 and 2.
    EXPECT_EQ(fn(0.5), 1.5);
    EXPECT_EQ(fn(-1.0), 1.0);
    EXPECT_EQ(fn(3.0), 1.0);
    EXPECT_EQ(fn(1.0), 2.0);
    EXPECT_EQ(fn(2.0), 1.0);

    // Zero values are raised to the default lower bound, the smallest positive normal double.
    const CFunction zeros = Make(10, {0.0, 1.0, 2.0}, Vec(6, 0.0));
    for (double x : {-1.0, 0.0, 0.7, 2.0, 5.0}) EXPECT_EQ(zeros(x), 2.2250738585072014e-308) << x;
    EXPECT_EQ(CSpec1dAkimaElem::kDefaultLowerBound, std::numeric_limits<double>::min());

    // A seventh value is the lower bound.
    const CFunction bounded = Make(10, {0.0, 1.0, 2.0}, {0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.3});
    // The bound also holds outside the knots: at -1.0 the end value 0 is raised to 0.3. Values
    // above the bound, such as the 1 at the middle knot, stay as they are.
    for (double x : {-1.0, 0.0, 0.1, 0.5, 1.0, 1.9, 2.0, 5.0}) EXPECT_GE(bounded(x), 0.3) << x;
    EXPECT_EQ(bounded(0.0), 0.3);
    EXPECT_EQ(bounded(1.0), 1.0);
}

TEST(HermiteElement, PositionConstrainedKindDoesNotUndershootItsInterval) {
    const Vec x{0.0, 1.0, 2.0};
    // Values 1, 1, 5, then slopes 0, 3, 0. Equal end values with a rising slope at the right end
    // force the plain curve to dip below 1 inside the first interval.
    const Vec y{1.0, 1.0, 5.0, 0.0, 3.0, 0.0};
    const CFunction plain = Make(10, x, y);
    const CFunction constrained = Make(11, x, y);
    EXPECT_EQ(plain(0.5), 0.625);  // 1 - 3 t^2 + 3 t^3
    for (double t : {0.1, 0.25, 0.5, 0.75, 0.9}) {
        EXPECT_LT(plain(t), 1.0) << t;
        EXPECT_EQ(constrained(t), 1.0) << t;
    }
    // In the second interval the curve at 1.5 is 3 + 3 * 0.125 = 3.375, between its end values 1
    // and 5, so the constraint changes nothing.
    EXPECT_EQ(constrained(1.5), plain(1.5));
    // The element type is a different number from the strategy: 11 selects the constrained kind,
    // whose elements report 12.
    EXPECT_EQ(constrained.GetImp()->GetFuncElems().front()->GetElemType(), 12);
}

TEST(Akima, TwoKnotsGiveTheLineOfTheFirstSlopeAndModesClampIt) {
    const CAkima akima;
    double y = 0;
    double dy = 0;
    // Two knots use the first value and first slope alone: 2 - 1 * 3 = -1. The second slope, 5,
    // plays no part.
    akima.CalcInterpolation(3.0, y, dy, {0.0, 1.0}, {2.0, 0.0}, {-1.0, 5.0}, 0);
    EXPECT_EQ(y, -1.0);
    EXPECT_EQ(dy, -1.0);
    // Mode 1 stops the line at the smaller of the two values, so -1 becomes 0. A clamped result is
    // flat, hence the zero derivative.
    akima.CalcInterpolation(3.0, y, dy, {0.0, 1.0}, {2.0, 0.0}, {-1.0, 5.0}, 1);
    EXPECT_EQ(y, 0.0);
    EXPECT_EQ(dy, 0.0);
    // Mode -1 is the opposite limit: 2 + 3 = 5 is cut to the larger value, 2.
    akima.CalcInterpolation(-3.0, y, dy, {0.0, 1.0}, {2.0, 0.0}, {-1.0, 5.0}, -1);
    EXPECT_EQ(y, 2.0);
    EXPECT_EQ(dy, 0.0);

    akima.CalcInterpolation(3.0, y, dy, {}, {}, {}, 0);
    EXPECT_EQ(y, 0.0);
    // A single knot gives a constant, so an empty slope list is accepted here.
    akima.CalcInterpolation(3.0, y, dy, {7.0}, {4.0}, {}, 0);
    EXPECT_EQ(y, 4.0);
    EXPECT_EQ(dy, 0.0);
}

TEST(Akima, NegativeModeStopsOvershootAndEndsIgnoreTheMode) {
    // On [0, 1]: 6 t^2 - 5 t^3, above 1 near t = 0.9.
    const CAkima akima;
    const Vec k{0.0, 1.0, 2.0};
    const Vec v{0.0, 1.0, 1.0};
    const Vec m{0.0, -3.0, 0.0};
    double y = 0;
    double dy = 0;
    // The unclamped value is 4.86 - 3.645 = 1.215, above both end values, with slope 10.8 - 12.15
    // = -1.35. These are compared to within a few units of rounding, since the formula may be
    // evaluated in another order.
    akima.CalcInterpolation(0.9, y, dy, k, v, m, 0);
    EXPECT_DOUBLE_EQ(y, 6 * 0.81 - 5 * 0.729);
    EXPECT_DOUBLE_EQ(dy, 12 * 0.9 - 15 * 0.81);
    akima.CalcInterpolation(0.9, y, dy, k, v, m, -1);
    EXPECT_EQ(y, 1.0);
    EXPECT_EQ(dy, 0.0);
    akima.CalcInterpolation(0.9, y, dy, k, v, m, 1);  // no undershoot: unchanged
    EXPECT_DOUBLE_EQ(y, 6 * 0.81 - 5 * 0.729);
    akima.CalcInterpolation(2.0, y, dy, k, v, m, 0);  // the last knot is in the last interval
    EXPECT_EQ(y, 1.0);
    EXPECT_EQ(dy, 0.0);
}

TEST(Akima, VectorFormGivesThePointValuesAndSlopes) {
    const CAkima akima;
    const Vec k{0.0, 0.3, 1.0, 1.1, 2.0};
    const Vec v{1.0, -2.0, 0.5, 4.0, 2.0};
    const Vec m{0.0, 3.0, -1.0, 0.0, 8.0};
    const Vec xs = Wandering();
    for (int mode : {-1, 0, 1}) {
        // Two knots take the straight-line path, three and five the cubic one, so both are
        // compared in each mode.
        for (std::size_t n : {2u, 3u, 5u}) {
            const Vec kn(k.begin(), k.begin() + n), vn(v.begin(), v.begin() + n),
                mn(m.begin(), m.begin() + n);
            // One output starts with the wrong size and the other empty, so the call has to size
            // both itself.
            Vec ys{1.0};
            Vec dys;
            akima.CalcInterpolation(xs, ys, dys, kn, vn, mn, mode);
            Vec only;
            akima.CalcInterpolation(xs, only, kn, vn, mn, mode);
            ASSERT_EQ(ys.size(), xs.size());
            ASSERT_EQ(dys.size(), xs.size());
            for (std::size_t i = 0; i < xs.size(); ++i) {
                double y = 0;
                double dy = 0;
                akima.CalcInterpolation(xs[i], y, dy, kn, vn, mn, mode);
                EXPECT_EQ(ys[i], y) << mode << ' ' << n << ' ' << xs[i];
                EXPECT_EQ(dys[i], dy) << mode << ' ' << n << ' ' << xs[i];
                EXPECT_EQ(only[i], y);
            }
        }
    }
    // The element's vector form applies the lower bound to every output.
    const CFunction fn = Make(10, k, {1.0, -2.0, 0.5, 4.0, 2.0, 0.0, 3.0, -1.0, 0.0, 8.0, 0.25});
    Vec ys;
    (*fn.GetImp())(xs, ys);
    for (std::size_t i = 0; i < xs.size(); ++i) EXPECT_EQ(ys[i], fn(xs[i])) << xs[i];
}

TEST(Akima, SizeErrorTexts) {
    EXPECT_EQ(TextOf([] {
                  // Three knots accept six numbers, or seven with a lower bound; five and eight
                  // lie just outside on either side.
                  Make(10, {0.0, 1.0, 2.0}, Vec(5, 1.0));
              }),
              "2*xValues.size() 3 != yValues.size() 5");
    EXPECT_EQ(TextOf([] {
                  Make(11, {0.0, 1.0, 2.0}, Vec(8, 1.0));
              }),
              "2*xValues.size() 3 != yValues.size() 8");

    const CAkima akima;
    double y = 0;
    double dy = 0;
    Vec ys;
    Vec dys;
    const std::string expected = "CalcInterpolation failed because y.size() 2!= x.size() 3";
    EXPECT_EQ(TextOf([&] {
                  akima.CalcInterpolation(0.5, y, dy, {0.0, 1.0, 2.0}, {1.0, 2.0}, {0.0, 0.0, 0.0}, 0);
              }),
              expected);
    EXPECT_EQ(TextOf([&] {
                  // The braces around 0.5 alone could also start a plain double; the vector
                  // outputs select the vector form.
                  akima.CalcInterpolation({0.5}, ys, dys, {0.0, 1.0, 2.0}, {1.0, 2.0}, {0.0, 0.0, 0.0}, 0);
              }),
              expected);
    // TextOf accepts any standard exception, so the exact type is checked separately.
    EXPECT_THROW(akima.CalcInterpolation(0.5, y, dy, {0.0, 1.0, 2.0}, {1.0, 2.0}, {0.0, 0.0, 0.0}, 0),
                 std::invalid_argument);
    // Too few slopes would be read past their end.
    EXPECT_EQ(TextOf([&] {
                  akima.CalcInterpolation(0.5, y, dy, {0.0, 1.0, 2.0}, {1.0, 2.0, 3.0}, {0.0}, 0);
              }),
              "CalcInterpolation failed because slopes.size() 1 != x.size() 3");
}

TEST(InterpolatingFunctions, CopiesEvaluateIdentically) {
    const Vec knots{0.0, 1.0, 2.5, 3.0};
    const std::vector<std::pair<unsigned, Vec>> cases{
        {1, {1.0, -2.0, 4.0}},
        {2, {1.0, -2.0, 4.0, 0.5}},
        {3, {1.0, -2.0, 4.0, 0.5, 0.0, 3.0, -1.0, 0.0}},
        {10, {1.0, -2.0, 4.0, 0.5, 0.0, 3.0, -1.0, 0.0}},
        {11, {1.0, -2.0, 4.0, 0.5, 0.0, 3.0, -1.0, 0.0, -10.0}},
    };
    const Vec xs = Wandering();
    for (const auto& [strategy, y] : cases) {
        // Held by pointer so that it can be destroyed before the copy is used; a copy still
        // sharing the original's elements would then show up.
        auto original = std::make_unique<CFunction>(Make(strategy, knots, y));
        Vec expected;
        for (double x : xs) expected.push_back((*original)(x));
        const CFunction copy(*original);
        original.reset();
        for (std::size_t i = 0; i < xs.size(); ++i) EXPECT_EQ(copy(xs[i]), expected[i]) << strategy;
    }
}

TEST(InterpolatingFunctions, EightThreadsGetTheSingleThreadResults) {
    const Vec knots{0.0, 0.5, 1.0, 2.0, 2.5, 4.0};
    const Vec values{1.0, 3.0, 2.0, 2.5, 0.5, 1.0};
    const Vec slopes{0.0, 1.0, -1.0, 0.5, 0.0, 2.0};
    Vec seconds{0.0, 4.0, -3.0, 1.0, 2.0, 0.0};
    Vec twice = values;
    twice.insert(twice.end(), slopes.begin(), slopes.end());
    Vec spline = values;
    spline.insert(spline.end(), seconds.begin(), seconds.end());
    // The step function gets five values for the six knots, one per interval; the constrained kind
    // shares its list with the plain one.
    const std::vector<CFunction> fns{Make(1, knots, {1.0, 3.0, 2.0, 2.5, 0.5}), Make(2, knots, values),
                                     Make(3, knots, spline), Make(10, knots, twice), Make(11, knots, twice)};
    Vec xs;
    for (int i = 0; i < 3000; ++i) xs.push_back(-0.2 + 0.0015 * i);
    for (int i = 0; i < 3000; ++i) xs.push_back(4.3 - 0.0016 * i);
    // Values and derivatives of the five functions are interleaved, so any per-thread search state
    // is switched between objects at each call. The 6000 inputs rise past both ends and then fall
    // again.
    const auto run = [&](Vec& out) {
        out.clear();
        for (double x : xs) {
            for (const CFunction& fn : fns) {
                out.push_back(fn(x));
                out.push_back(fn.GetImp()->Derivative(x, 1));
            }
        }
    };
    Vec expected;
    run(expected);
    std::vector<Vec> results(8);
    std::vector<std::thread> threads;
    // The result vector is sized beforehand and does not grow, so each reference stays valid and
    // each thread writes only its own list. The functions are shared by all eight.
    for (auto& r : results) threads.emplace_back([&] { run(r); });
    // The results may be read only after all threads have ended.
    for (auto& t : threads) t.join();
    for (const Vec& r : results) EXPECT_EQ(r, expected);
}

TEST(InterpolatingFunctions, InverseFindsTheInterpolatedPosition) {
    const CFunction fn = Make(2, {0.0, 1.0, 2.0}, {0.0, 10.0, 30.0});
    bool ok = false;
    // Both outputs start with failing values, so the call must set them for the checks to pass.
    // The target 20 lies halfway between 10 and 30, hence 1.5.
    double residual = 1;
    EXPECT_NEAR(fn.Inverse(20.0, 0.0, 2.0, ok, residual), 1.5, 1e-9);
    EXPECT_TRUE(ok);
    EXPECT_LE(std::fabs(residual), 1e-6);
}

}  // namespace
