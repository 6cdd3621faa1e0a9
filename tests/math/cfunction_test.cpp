/*
 * Exercises a function handle that picks its implementation by strategy number, builds it from x
 * values, coefficients and optional parameters, and then evaluates, differentiates and inverts it.
 * The strategies used here are 4, 5, 6 and 9, all polynomial kinds that differ in what they do
 * outside their x range. The constructor reports its status through a reference, while Init
 * returns it and also keeps it in the handle. Calls expected to throw run through a helper that
 * turns the exception into a text and a type flag, so the status and the handle can still be
 * examined afterwards.
 */
#include "math-functions/src/cfunction/cfunction.h"

#include <gtest/gtest.h>

#include <boost/exception/exception.hpp>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "math-base/src/lib/message_exception.h"

using qorv::math::CFunction;
using qorv::math::MessageException;

namespace {

using Vec = std::vector<double>;

// What a failing call left behind: the text and whether it is the plain exception (no
// Boost.Exception information, no original type).
struct Failure {
    std::string text;
    bool plain = false;
};

// Catches by reference, which keeps the dynamic type for the two casts. Something not derived from
// std::exception is not caught here and reaches the test framework.
template <class F>
Failure FailureOf(F&& call) {
    try {
        call();
    } catch (const std::exception& e) {
        return {e.what(), dynamic_cast<const MessageException*>(&e) != nullptr &&
                              dynamic_cast<const boost::exception*>(&e) == nullptr};
    }
    // This text matches no expected message, so a call that wrongly succeeds fails the comparison.
    return {"<nothing thrown>", false};
}

TEST(CFunction, UnknownStrategiesFailConstructionWithStatus2101) {
    for (unsigned strategy : {0u, 12u, 4294967295u}) {
        // Starts at the success value 1, so reading 2101 later proves that the constructor wrote
        // the status before it threw.
        int status = 1;
        const Failure f = FailureOf([&] { CFunction fn(strategy, {0.0, 1.0}, {1.0, 2.0}, status); });
        EXPECT_EQ(f.text, "Unsupported CFunction strategy.") << strategy;
        EXPECT_TRUE(f.plain) << strategy;
        EXPECT_EQ(status, 2101) << strategy;
    }
}

TEST(CFunction, FailedStrategySelectionLeavesAnEmptyHandleWithStatus2100) {
    CFunction fn;
    // A working 1 + x comes first, so the null implementation and the zeros below show that a
    // failed Init drops the old function instead of keeping it.
    ASSERT_EQ(fn.Init(4, {0.0}, {1.0, 1.0}), 1);
    for (unsigned strategy : {0u, 12u}) {
        const Failure f = FailureOf([&] { fn.Init(strategy, {0.0, 1.0}, {1.0, 2.0}); });
        EXPECT_EQ(f.text, "Unsupported CFunction strategy.");
        EXPECT_TRUE(f.plain);
        EXPECT_EQ(fn.GetStatus(), 2100);
        EXPECT_EQ(fn.GetImp(), nullptr);
        EXPECT_EQ(fn(0.5, 1), 0.0);
        bool ok = true;
        double residual = 7;
        EXPECT_EQ(fn.Inverse(1.0, 0.0, 1.0, ok, residual), 0.0);
        EXPECT_FALSE(ok);
    }
    const Failure withParams = FailureOf([&] { fn.Init(0, {0.0}, {1.0}, {0, 1, 1, 2}); });
    EXPECT_EQ(withParams.text, "Unsupported CFunction strategy.");
    EXPECT_EQ(fn.GetStatus(), 2100);

    // A later successful Init makes the handle usable again.
    EXPECT_EQ(fn.Init(4, {0.0}, {1.0, 1.0}), 1);
    EXPECT_EQ(fn.GetStatus(), 1);
    // 1 + 1 * 2 = 3.
    EXPECT_EQ(fn(2.0), 3.0);
}

TEST(CFunction, DefaultHandleEvaluatesToZeroAndNeverInverts) {
    const CFunction fn;
    EXPECT_EQ(fn.GetStatus(), 1);
    EXPECT_EQ(fn(3.0, 1), 0.0);
    bool ok = true;
    double residual = 5;
    EXPECT_EQ(fn.Inverse(2.0, 0.0, 4.0, ok, residual), 0.0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(residual, 0.0);
    ok = true;
    residual = 5;
    // This overload takes a start value ahead of the bracket. An empty handle still answers 0, not
    // the start 1.
    EXPECT_EQ(fn.Inverse(2.0, 1.0, 0.0, 4.0, ok, residual), 0.0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(residual, 0.0);
}

TEST(CFunction, InitialiserFailureLeavesAsPlainExceptionWithoutStrategyStatus) {
    int status = 1;
    const Failure ctor = FailureOf([&] { CFunction fn(4, {}, {1.0}, status); });
    EXPECT_EQ(ctor.text, "not initialized correctly, MakeEmptyContainer");
    EXPECT_TRUE(ctor.plain);
    // The constructor gives 2101 for this failure too, although strategy 4 is known. Init below
    // leaves the status at 1, so after Init the exception is the sign of failure, not the status.
    EXPECT_EQ(status, 2101);

    CFunction fn;
    const Failure init = FailureOf([&] { fn.Init(5, {}, {1.0}); });
    EXPECT_EQ(init.text, "not initialized correctly, MakeEmptyContainer");
    EXPECT_TRUE(init.plain);
    EXPECT_EQ(fn.GetStatus(), 1);
    // The implementation was created but holds no element: queries name that.
    ASSERT_NE(fn.GetImp(), nullptr);
    try {
        fn(1.0);
        FAIL() << "nothing thrown";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "not initialized correctly, m_vFuncElems empty");
    }
}

TEST(CFunction, PlainPolynomialIgnoresXBeyondItsPresence) {
    // One, two or three x values, in rising order or not, give the same polynomial 1 + 2x + 3x^2.
    // At 2 that is 1 + 4 + 12 = 17, with derivative 2 + 6 * 2 = 14.
    for (const Vec& x : {Vec{7.0}, Vec{-3.0, 3.0}, Vec{1.0, 2.0, 3.0}}) {
        int status = 0;
        const CFunction fn(4, x, {1.0, 2.0, 3.0}, status);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(fn(2.0), 17.0);
        EXPECT_EQ(fn.GetImp()->Derivative(2.0, 1), 14.0);
        EXPECT_EQ(fn(-1e6), 1.0 - 2e6 + 3e12);
    }
    int status = 0;
    // Empty coefficients are accepted and sum to 0, whereas empty x values are rejected.
    const CFunction zero(4, {1.0}, {}, status);
    EXPECT_EQ(zero(5.0), 0.0);
    EXPECT_EQ(zero.GetImp()->Derivative(5.0, 1), 0.0);
}

TEST(CFunction, RangedPolynomialIsTheIdentityOutsideItsRange) {
    int status = 0;
    const CFunction fn(5, {0.0, 10.0}, {1.0, 2.0, 3.0}, status);
    const auto poly = [](double x) { return (3.0 * x + 2.0) * x + 1.0; };
    EXPECT_EQ(fn(-5.0), -5.0);
    EXPECT_EQ(fn(10.5), 10.5);
    // A point 5e-11 past a bound still counts as inside. The difference is easy to see: the
    // polynomial is about 321 at 10, while the identity would give about 10.
    EXPECT_EQ(fn(10.0 + 5e-11), poly(10.0 + 5e-11));
    EXPECT_EQ(fn(-5e-11), poly(-5e-11));
    EXPECT_EQ(fn(4.0), poly(4.0));
    EXPECT_EQ(fn.GetImp()->Derivative(4.0, 1), 2.0 + 6.0 * 4.0);
    EXPECT_EQ(fn.GetImp()->Derivative(11.0, 1), 1.0);

    // Without a range the polynomial holds everywhere.
    const CFunction open(5, {3.0}, {1.0, 2.0, 3.0}, status);
    EXPECT_EQ(open(-1e5), poly(-1e5));
}

TEST(CFunction, RealPowerPolynomialContinuesAsAStraightLine) {
    int status = 0;
    CFunction fn;
    // The four parameters are two fractions, a = 0/1 and b = 1/2. At 25 this gives 2 * 5 = 10.
    fn.Init(6, {1.0, 100.0}, {0.0, 2.0}, {0, 1, 1, 2});  // 2 * sqrt(x) on [1, 100]
    EXPECT_DOUBLE_EQ(fn(25.0), 10.0);
    EXPECT_DOUBLE_EQ(fn.GetImp()->Derivative(25.0, 1), 0.2);
    // Below the range the line starts from F(1) = 2 with the slope there, 2 * 0.5 / sqrt(1) = 1,
    // so 0.5 gives 1.5. Negative x works the same way, since no root of it is taken: -3 gives -2.
    EXPECT_DOUBLE_EQ(fn(0.5), 2.0 - (1.0 - 0.5) * 1.0);
    EXPECT_DOUBLE_EQ(fn(-3.0), 2.0 - (1.0 + 3.0) * 1.0);
    EXPECT_DOUBLE_EQ(fn.GetImp()->Derivative(0.5, 1), 1.0);
    // Above the range the slope is that at 100, 1 / sqrt(100) = 0.1, so 200 gives 20 + 10 = 30.
    EXPECT_DOUBLE_EQ(fn(200.0), 20.0 + 100.0 * 0.1);
    EXPECT_DOUBLE_EQ(fn.GetImp()->Derivative(200.0, 1), 0.1);

    // Without parameters the exponents are a = 0, b = 1: a plain polynomial inside.
    const CFunction plain(6, {1.0, 100.0}, {0.0, 2.0}, status);
    EXPECT_DOUBLE_EQ(plain(25.0), 50.0);
    // A parameter pair with a denominator <= 0 keeps its default exponent.
    fn.Init(6, {1.0, 100.0}, {0.0, 2.0}, {5, 0, 1, -2});
    // Both exponents fall back, a to 0 and b to 1, which gives 2 * 25 = 50.
    EXPECT_DOUBLE_EQ(fn(25.0), 50.0);

    // Three x values: the range is [1e-10, 1], so 2 lies on the line continued from 1.
    fn.Init(6, {1.0, 50.0, 100.0}, {0.0, 2.0}, {0, 1, 1, 2});
    // The line gives 3, where 2 * sqrt(2) would be about 2.83.
    EXPECT_DOUBLE_EQ(fn(2.0), 2.0 + 1.0 * 1.0);
    // A negative bound becomes 0: below it the line leaves F(0) = c0 with slope b * c1.
    fn.Init(6, {-5.0, 10.0}, {0.0, 2.0}, {0, 1, 1, 2});
    EXPECT_DOUBLE_EQ(fn(-1.0), -1.0);
    EXPECT_DOUBLE_EQ(fn.GetImp()->Derivative(-1.0, 1), 1.0);
    EXPECT_DOUBLE_EQ(fn(4.0), 4.0);
}

TEST(CFunction, HpcPolynomialFadesItsCorrectionOutsideTheRange) {
    int status = 0;
    // The x values are the low bound, the high bound and the weight w = 0.01. Inside, F is 1.001 *
    // x. Outside, the correction at the nearer bound, about 0.1 at 100 and 0.2 at 200, fades as
    // exp(-w * d^2) with the distance d. At 250 the exponent is -0.01 * 50^2 = -25.
    const CFunction fn(9, {100.0, 200.0, 0.01}, {0.0, 1.001}, status);
    const double dHi = 1.001 * 200.0 - 200.0;
    const double dLo = 1.001 * 100.0 - 100.0;
    EXPECT_DOUBLE_EQ(fn(250.0), 250.0 + dHi * std::exp(-25.0));
    EXPECT_NEAR(fn(250.0), 250.0 + 0.2 * std::exp(-25.0), 1e-12);
    EXPECT_EQ(fn(200.0), 1.001 * 200.0);
    EXPECT_DOUBLE_EQ(fn(90.0), 90.0 + dLo * std::exp(-0.01 * 100.0));
    EXPECT_DOUBLE_EQ(fn.GetImp()->Derivative(150.0, 1), 1.001);
    // The chain rule on the fading term at d = 10: 1 - 0.2 * 2 * 0.01 * 10 * exp(-1), about 0.985.
    EXPECT_DOUBLE_EQ(fn.GetImp()->Derivative(210.0, 1),
                     1.0 - dHi * 2 * 0.01 * 10.0 * std::exp(-0.01 * 100.0));

    // The vector form gives the point values.
    const Vec xs{50.0, 99.99999999995, 100.0, 150.0, 200.0, 200.5, 400.0};
    Vec ys;
    const auto& imp = *fn.GetImp();
    imp(xs, ys);  // the element's vector form resizes
    ASSERT_EQ(ys.size(), xs.size());
    for (std::size_t i = 0; i < xs.size(); ++i) EXPECT_EQ(ys[i], fn(xs[i])) << xs[i];

    // Without a weight w = 1; without a range the polynomial holds everywhere.
    const CFunction unitWeight(9, {100.0, 200.0}, {0.0, 1.001}, status);
    EXPECT_DOUBLE_EQ(unitWeight(201.0), 201.0 + dHi * std::exp(-1.0));
    const CFunction open(9, {100.0}, {0.0, 1.001}, status);
    EXPECT_DOUBLE_EQ(open(1000.0), 1001.0);
}

TEST(CFunction, InverseFindsTheBracketedRootOrReturnsTheStart) {
    int status = 0;
    // The function is x - 1, with its root at 1.
    const CFunction fn(4, {0.0, 2.0}, {-1.0, 1.0}, status);
    bool ok = false;
    double residual = 9;
    // Without a given start the middle of the bracket is used; for [0, 2] that is already the
    // root.
    EXPECT_EQ(fn.Inverse(0.0, 0.0, 2.0, ok, residual), 1.0);
    EXPECT_TRUE(ok);
    EXPECT_EQ(residual, 0.0);

    // No root lies in [2, 3], so the start comes back with its own residual: F(2.5) - 0 = 1.5.
    EXPECT_EQ(fn.Inverse(0.0, 2.0, 3.0, ok, residual), 2.5);
    EXPECT_FALSE(ok);
    EXPECT_EQ(residual, 1.5);
    EXPECT_EQ(fn.Inverse(0.0, 2.8, 2.0, 3.0, ok, residual), 2.8);
    EXPECT_FALSE(ok);
    EXPECT_DOUBLE_EQ(residual, 1.8);

    // Strategy 6 as the tandem calibrations use it: 2 * sqrt(x) = 10 at 25.
    CFunction root;
    root.Init(6, {1.0, 100.0}, {0.0, 2.0}, {0, 1, 1, 2});
    const double x = root.Inverse(10.0, 1.0, 100.0, ok, residual);
    EXPECT_TRUE(ok);
    EXPECT_NEAR(x, 25.0, 1e-9);
    EXPECT_LE(std::fabs(residual), 1e-6);
}

TEST(CFunction, InverseReportsHopelessCasesWithoutRaising) {
    int status = 0;
    const CFunction fn(4, {0.0, 2.0}, {-1.0, 1.0}, status);
    bool ok = true;
    double residual = 0;
    // A reversed bracket around the root: the iteration refuses it.
    EXPECT_EQ(fn.Inverse(0.0, 1.5, 2.0, 0.0, ok, residual), 1.5);
    EXPECT_FALSE(ok);
    // Even a refused bracket gets a residual, taken at the start: F(1.5) - 0 = 0.5.
    EXPECT_EQ(residual, 0.5);
    // A NaN target is no success.
    ok = true;
    fn.Inverse(std::nan(""), 0.0, 2.0, ok, residual);
    EXPECT_FALSE(ok);
}

TEST(CFunction, VectorInverseChainsStartsAndSizesItsOutputs) {
    int status = 0;
    const CFunction fn(4, {0.0, 10.0}, {0.0, 1.0, 1.0}, status);  // x + x^2
    // The first three targets are F(1) = 1 + 1, F(2) = 2 + 4 and F(3) = 3 + 9.
    const Vec y{2.0, 6.0, 12.0, 500.0};
    Vec x;
    std::vector<int> st;
    Vec res;
    // 0.5 is the start for the first target only; later ones start from the result before them.
    // The three output vectors arrive empty and are sized by the call.
    fn.GetImp()->Inverse(y, x, 0.5, 0.0, 10.0, st, res);
    ASSERT_EQ(x.size(), 4u);
    ASSERT_EQ(st.size(), 4u);
    ASSERT_EQ(res.size(), 4u);
    EXPECT_NEAR(x[0], 1.0, 1e-12);
    EXPECT_NEAR(x[1], 2.0, 1e-12);
    EXPECT_NEAR(x[2], 3.0, 1e-12);
    EXPECT_EQ(st[0] + st[1] + st[2], 3);
    // 500 lies beyond F(10) = 110: the previous result is returned as the start.
    EXPECT_EQ(st[3], 0);
    EXPECT_EQ(x[3], x[2]);
}

TEST(CFunction, CopiesAreIndependentDeepCopies) {
    int status = 0;
    // Held by pointer so that the original can be destroyed while its copies are still in use.
    auto original = std::make_unique<CFunction>(9, Vec{100.0, 200.0, 0.01}, Vec{0.5, 1.001}, status);
    const CFunction copy(*original);
    CFunction assigned;
    assigned = *original;
    const Vec probes{-10.0, 99.0, 150.0, 200.0, 260.0};
    Vec expected;
    for (double p : probes) expected.push_back((*original)(p));
    EXPECT_NE(copy.GetImp(), original->GetImp());

    // Turns the original into the constant 1 before it is destroyed. The copies must match values
    // taken before either step.
    original->Init(4, {0.0}, {1.0});
    EXPECT_EQ((*original)(150.0), 1.0);
    original.reset();
    for (std::size_t i = 0; i < probes.size(); ++i) {
        EXPECT_EQ(copy(probes[i]), expected[i]);
        EXPECT_EQ(assigned(probes[i]), expected[i]);
    }
    EXPECT_EQ(copy.GetStrategyNumber(), 9u);
    EXPECT_EQ(copy.GetImp()->GetFunctionType(), 1);
}

TEST(CFunction, XValuesAreTheEndsOfTheGivenX) {
    int status = 0;
    const CFunction fn(5, {2.0, 3.0, 8.0}, {1.0}, status);
    // The old entry 42 must vanish: the output is replaced, not appended to. The inner x value 3
    // is dropped as well.
    Vec xs{42.0};
    fn.GetImp()->GetXValues(xs);
    EXPECT_EQ(xs, (Vec{2.0, 8.0}));
}

}  // namespace
