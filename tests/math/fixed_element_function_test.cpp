// Piecewise linear and multilevel Haar functions on a sample grid: value tables, the sample
// extension, the level layout, the cursor-dependent values where bars meet, input errors,
// copies and parallel evaluation.

#include "math-functions/src/cfunction/fixed_element_function.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "math-base/src/lib/func_base_elem.h"
#include "math-functions/src/cfunction/cfunction.h"

using namespace qorv::math;

namespace {

using Vec = std::vector<double>;

// The status starts at 0, so finding 1 shows that the constructor set it. An exception from the
// constructor passes straight through to the caller.
CFunction Make(unsigned strategy, const Vec& x, const Vec& y) {
    int status = 0;
    CFunction fn(strategy, x, y, status);
    EXPECT_EQ(status, 1);
    return fn;
}

// Three samples on a straight line: the Haar function is 0.5, 1.5, 2.5, 3.5 on the half
// intervals; at the shared sample 1 the finest level answers from its cursor.
CFunction ThreeSampleHaar() { return Make(8, {0.0, 1.0, 2.0}, {0.0, 2.0, 4.0}); }

TEST(PiecewiseLinearFunction, ValueTableAndNothingOutsideTheSamples) {
    // Both segments have slope 10, so the function is 10 * x on [0, 3] and drops to 0 outside,
    // unlike the polynomials, which go on beyond their range.
    const CFunction fn = Make(7, {0.0, 1.0, 3.0}, {0.0, 10.0, 30.0});
    EXPECT_EQ(fn(2.0), 20.0);
    EXPECT_EQ(fn(3.0), 30.0);
    EXPECT_EQ(fn(0.5), 5.0);
    EXPECT_EQ(fn(1.0), 10.0);
    EXPECT_EQ(fn(0.0), 0.0);
    EXPECT_EQ(fn(4.0), 0.0);
    EXPECT_EQ(fn(-1.0), 0.0);
    EXPECT_NEAR(fn(3.0 + 5e-9), 30.0, 1e-6);  // bars are widened by 1e-8
    EXPECT_NEAR(fn.GetImp()->Derivative(2.0, 1), 10.0, 1e-6);

    bool ok = false;
    double residual = 1;
    EXPECT_NEAR(fn.Inverse(20.0, 0.0, 3.0, ok, residual), 2.0, 1e-9);
    EXPECT_TRUE(ok);

    const CFunctionImp& imp = *fn.GetImp();
    EXPECT_EQ(imp.GetFunctionType(), 2);
    EXPECT_EQ(imp.GetLevels(), 1);
    // Three samples make two pieces, one per interval.
    EXPECT_EQ(imp.GetFuncElems().size(), 2u);
    EXPECT_EQ(imp.GetFuncElems()[1]->GetElemType(), 3);
    Vec xs;
    imp.GetXValues(xs);
    EXPECT_EQ(xs, (Vec{0.0, 1.0, 3.0}));
}

TEST(HaarFunction, TwoSamplesGiveTheMeansOfTheHalfIntervals) {
    // The interpolant is 4x, with mean 1 on the first half and 3 on the second. The scaling piece
    // adds the overall mean 2, and the wavelet takes 1 away or adds it. The midpoint 0.5 counts as
    // part of the first half.
    const CFunction fn = Make(8, {0.0, 1.0}, {0.0, 4.0});
    for (double x : {0.0, 0.25, 0.5}) EXPECT_EQ(fn(x), 1.0) << x;
    for (double x : {0.5000001, 0.75, 1.0}) EXPECT_EQ(fn(x), 3.0) << x;
    EXPECT_EQ(fn(2.0), 0.0);
    EXPECT_EQ(fn(-0.5), 0.0);
    // Mode 2 gives each wavelet's coefficient unsigned and unscaled: 2 + (-1) everywhere.
    EXPECT_EQ(fn(0.25, 2), 1.0);
    EXPECT_EQ(fn(0.75, 2), 1.0);
}

// At the shared sample 1, the mean 2 and the coarse wavelet's -1 always give 1. The finest level
// then adds 0.5 if its first piece answers, since 1 is the end of that piece, or subtracts 0.5 if
// its second piece answers, since 1 is the start of that one. Hence 1.5 or 0.5, depending on the
// cursor.
TEST(HaarFunction, ThreeSamplesTableAndTheCursorDependentSampleValue) {
    const CFunction fn = ThreeSampleHaar();
    double fresh = 0;
    // A new thread has no earlier evaluation of this function, so its cursor is fresh.
    std::thread([&] { fresh = fn(1.0); }).join();
    EXPECT_DOUBLE_EQ(fresh, 1.5);  // the finest level's first piece answers first

    // The order matters: the last entry must leave the cursor on the second piece for the check
    // that follows.
    const std::vector<std::pair<double, double>> table{{0.25, 0.5}, {0.5, 0.5},  {0.75, 1.5}, {1.25, 2.5},
                                                       {1.5, 2.5},  {1.75, 3.5}, {2.0, 3.5}};
    for (const auto& [x, f] : table) EXPECT_DOUBLE_EQ(fn(x), f) << x;
    // The last evaluation (2.0) left the finest level's cursor on the second piece.
    EXPECT_DOUBLE_EQ(fn(1.0), 0.5);
    // 0.9 lies only in the first piece, so evaluating it moves the cursor back and the value at 1
    // changes with it.
    EXPECT_DOUBLE_EQ(fn(0.9), 1.5);  // back on the first piece
    EXPECT_DOUBLE_EQ(fn(1.0), 1.5);
    EXPECT_DOUBLE_EQ(fn(1.75), 3.5);
    EXPECT_DOUBLE_EQ(fn(1.0), 0.5);
}

TEST(HaarFunction, CursorSurvivesManyOtherFunctionsInUseOnTheThread) {
    const CFunction fn = ThreeSampleHaar();
    std::vector<CFunction> others;
    for (int i = 0; i < 40; ++i) others.push_back(ThreeSampleHaar());
    EXPECT_DOUBLE_EQ(fn(1.75), 3.5);
    for (int round = 0; round < 3; ++round) {
        // Moves the cursor of each other function to its first piece. If fn shared or lost its
        // cursor, the next line would give 1.5 instead of 0.5.
        for (const CFunction& other : others) EXPECT_DOUBLE_EQ(other(0.25), 0.5);
        EXPECT_DOUBLE_EQ(fn(1.0), 0.5) << round;
        EXPECT_DOUBLE_EQ(fn(1.75), 3.5);
    }
}

TEST(HaarFunction, FourSamplesAreMirroredToFive) {
    // The sample count is extended to 2^K + 1, here 5, by reflection at the last sample: x = 3 +
    // (3 - 2) = 4 with the value y[2] = 2.
    const CFunction fn = Make(8, {0.0, 1.0, 2.0, 3.0}, {1.0, 5.0, 2.0, 4.0});
    const CFixedElementFunction& imp = dynamic_cast<const CFixedElementFunction&>(*fn.GetImp());
    Vec xs;
    imp.GetXValues(xs);
    EXPECT_EQ(xs, (Vec{0.0, 1.0, 2.0, 3.0, 4.0}));
    // K = 2: wavelet levels of 1, 2 and 4 pieces, then the scaling piece.
    EXPECT_EQ(imp.GetLevels(), 4);
    // Each start is the sum of the piece counts before it: 0, 0 + 1, 1 + 2, 3 + 4. The scaling
    // piece at index 7 makes 8 elements.
    EXPECT_EQ(imp.GetLevelStarts(), (std::vector<int32_t>{0, 1, 3, 7}));
    ASSERT_EQ(imp.GetFuncElems().size(), 8u);
    EXPECT_EQ(imp.GetFuncElems()[0]->GetElemType(), 2);
    EXPECT_EQ(imp.GetFuncElems()[7]->GetElemType(), 1);
    // The mirrored interval [3, 4] runs from 4 back to y[2] = 2.
    EXPECT_NEAR(fn(3.25), 4.0 - 0.25 * 2.0, 1e-12);
    EXPECT_NEAR(fn(3.75), 4.0 - 0.75 * 2.0, 1e-12);
}

TEST(HaarFunction, EqualsTheMeanOfTheLinearInterpolantOnEveryHalfInterval) {
    const Vec x{0.0, 0.5, 1.5, 2.0, 3.5, 4.0};
    const Vec y{1.0, -2.0, 0.5, 4.0, 2.0, 3.0};
    const CFunction fn = Make(8, x, y);
    // The three added samples are 4 + 0.5, 4 + 2 and 4 + 2.5, and they take the values of the
    // samples they reflect: 2, 4 and 0.5.
    const Vec xs{0.0, 0.5, 1.5, 2.0, 3.5, 4.0, 4.5, 6.0, 6.5};  // mirrored to 2^3 + 1 samples
    const Vec ys{1.0, -2.0, 0.5, 4.0, 2.0, 3.0, 2.0, 4.0, 0.5};
    Vec got;
    fn.GetImp()->GetXValues(got);
    EXPECT_EQ(got, xs);
    // Wavelet levels of 1, 2, 4 and 8 pieces plus the scaling piece: 5 levels and 16 elements.
    EXPECT_EQ(fn.GetImp()->GetLevels(), 5);
    EXPECT_EQ(fn.GetImp()->GetFuncElems().size(), 16u);
    for (std::size_t j = 0; j + 1 < xs.size(); ++j) {
        const double h = xs[j + 1] - xs[j];
        const double dy = ys[j + 1] - ys[j];
        // The mean of a straight line over a half interval is its value at that half's middle, a
        // quarter or three quarters of the way along. These points also stay clear of the samples,
        // where the cursor would matter.
        EXPECT_NEAR(fn(xs[j] + 0.25 * h), ys[j] + 0.25 * dy, 1e-12) << j;
        EXPECT_NEAR(fn(xs[j] + 0.75 * h), ys[j] + 0.75 * dy, 1e-12) << j;
    }
}

TEST(FixedElementFunction, ShortValuesAreRejectedAndTooFewSamplesGiveZero) {
    for (unsigned strategy : {7u, 8u}) {
        int status = 1;
        try {
            CFunction fn(strategy, {0.0, 1.0, 2.0}, {1.0, 2.0}, status);
            ADD_FAILURE() << "nothing thrown";
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), "not initialized correctly, yValues.size() 2 < xValues.size() 3");
        }
        EXPECT_EQ(status, 2101);

        // More y values than x values are accepted; only too few are an error. A single sample
        // spans no interval, so the function is 0 even at that sample.
        const CFunction one = Make(strategy, {1.0}, {2.0, 3.0});
        EXPECT_EQ(one(1.0), 0.0);
        Vec xs;
        one.GetImp()->GetXValues(xs);
        EXPECT_EQ(xs, Vec{1.0});
        EXPECT_EQ(Make(strategy, {}, {})(0.0), 0.0);
    }
}

TEST(FixedElementFunction, CopiesEvaluateAlikeAndStartWithFreshCursors) {
    for (unsigned strategy : {7u, 8u}) {
        auto original = std::make_unique<CFunction>(
            Make(strategy, {0.0, 0.5, 1.5, 2.0, 3.5}, {1.0, -2.0, 0.5, 4.0, 2.0}));
        // None of the probes is a sample, so the expected values do not depend on cursor
        // positions. 5 and -1 lie outside the grid.
        const Vec probes{0.1, 0.4, 0.7, 1.2, 1.9, 2.2, 3.0, 3.4, 5.0, -1.0};
        Vec expected;
        for (double p : probes) expected.push_back((*original)(p));
        const CFunction copy(*original);
        original.reset();
        for (std::size_t i = 0; i < probes.size(); ++i) EXPECT_EQ(copy(probes[i]), expected[i]) << strategy;
    }

    const CFunction haar = ThreeSampleHaar();
    // Puts the original's cursor on the second piece. The copy must not inherit it, and evaluating
    // the copy must not move it: 1.5 from the copy, then 0.5 from the original.
    EXPECT_DOUBLE_EQ(haar(1.75), 3.5);
    const CFunction copy(haar);
    EXPECT_DOUBLE_EQ(copy(1.0), 1.5);
    EXPECT_DOUBLE_EQ(haar(1.0), 0.5);
}

TEST(FixedElementFunction, ReinitialisingStartsWithFreshCursors) {
    CFixedElementFunction fn(CFixedElementFunction::kKindHaar);
    int status = 0;
    fn.Init({0.0, 1.0, 2.0}, {0.0, 2.0, 4.0}, status);
    EXPECT_DOUBLE_EQ(fn(1.75, 1), 3.5);
    EXPECT_DOUBLE_EQ(fn(1.0, 1), 0.5);
    // The new grid has four finest pieces instead of two, so cursor positions from the old layout
    // no longer apply. The samples lie on 2x, which gives 0.5 at 0.25 and 7.5 at 3.75.
    fn.Init({0.0, 1.0, 2.0, 3.0, 4.0}, {0.0, 2.0, 4.0, 6.0, 8.0}, status);
    EXPECT_EQ(fn.GetLevelStarts(), (std::vector<int32_t>{0, 1, 3, 7}));
    EXPECT_DOUBLE_EQ(fn(0.25, 1), 0.5);
    EXPECT_DOUBLE_EQ(fn(3.75, 1), 7.5);
}

TEST(FixedElementFunction, EightThreadsGetTheSingleThreadResults) {
    Vec x;
    Vec y;
    for (int i = 0; i < 23; ++i) {
        // Both terms grow with i, so the x values rise strictly with uneven spacing, from 0 to
        // 15.84.
        x.push_back(0.5 * i + 0.01 * i * i);
        y.push_back(std::sin(0.7 * i));
    }
    const CFunction linear = Make(7, x, y);
    const CFunction haar = Make(8, x, y);
    Vec xs;
    // One rising and one falling sweep, so that the cursors move in both directions and also leave
    // the grid.
    for (int i = 0; i < 2000; ++i) xs.push_back(-0.2 + 0.008 * i);
    for (int i = 0; i < 2000; ++i) xs.push_back(16.5 - 0.0085 * i);
    for (double sample : x) xs.push_back(sample);  // the cursor-dependent points
    // Evaluates the points in one fixed order. The values at the samples depend on what came
    // before, so only runs with the same order can be compared exactly.
    const auto run = [&](Vec& out) {
        out.clear();
        for (double v : xs) {
            out.push_back(linear(v));
            out.push_back(haar(v));
        }
    };
    Vec expected;
    run(expected);
    // Sized before the threads start, so each one writes to its own element and the vector does
    // not reallocate under them.
    std::vector<Vec> results(8);
    std::vector<std::thread> threads;
    for (auto& r : results) threads.emplace_back([&] { run(r); });
    // All threads must have finished before the results are read.
    for (auto& t : threads) t.join();
    for (const Vec& r : results) EXPECT_EQ(r, expected);
}

}  // namespace
