// Evaluation of one-dimensional calibration functions per point, against a plain Horner loop.

#include "math-functions/src/cfunction/cfunction.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

using qorv::math::CFunction;

constexpr int kPoints = 100000;

std::vector<double> Axis(double from, double to) {
    std::vector<double> xs(kPoints);
    // Both ends are included, and the product is formed in double before the division. Axis(50,
    // 250) gives exactly 50 at i = 0 and 250 at i = 99999, in steps of about 0.002. The points
    // ascend when from < to, which the moving interval index further down needs.
    for (int i = 0; i < kPoints; ++i) xs[i] = from + (to - from) * i / (kPoints - 1);
    return xs;
}

void BM_PlainHornerLoop(benchmark::State& state) {
    const std::vector<double> c{0.3, 1.0001, 1e-6, -2e-10};
    const auto xs = Axis(50.0, 250.0);
    std::vector<double> ys(xs.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < xs.size(); ++i) {
            const double x = xs[i];
            // Coefficients are stored lowest power first, so the nesting starts at c[3]. For x =
            // 100 the brackets give 9.8e-7, then 1.000198, and the result is about 100.3198.
            ys[i] = ((c[3] * x + c[2]) * x + c[1]) * x + c[0];
        }
        benchmark::DoNotOptimize(ys.data());
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

void BM_HpcFunctionPerPoint(benchmark::State& state) {
    int status = 0;
    // Takes the same four coefficients as the plain loop, and is built before the timed loop so
    // that only evaluation is measured. The axis runs 50 beyond both 100 and 200, so half of the
    // points lie outside that interval.
    const CFunction fn(9, {100.0, 200.0, 0.001}, {0.3, 1.0001, 1e-6, -2e-10}, status);
    const auto xs = Axis(50.0, 250.0);
    std::vector<double> ys(xs.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < xs.size(); ++i) ys[i] = fn(xs[i]);
        benchmark::DoNotOptimize(ys.data());
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

void BM_RealPowerFunctionPerPoint(benchmark::State& state) {
    CFunction fn;
    fn.Init(6, {1.0, 1e4}, {0.1, 2.0, 1e-3}, {0, 1, 1, 2});
    // Crosses both 1.0 and 1e4. With steps of about 0.2 only the first three points (0.5, 0.7,
    // 0.9) lie below 1.0, while about half of them lie above 1e4.
    const auto xs = Axis(0.5, 2e4);
    std::vector<double> ys(xs.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < xs.size(); ++i) ys[i] = fn(xs[i]);
        benchmark::DoNotOptimize(ys.data());
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

void BM_HpcFunctionInversePerPoint(benchmark::State& state) {
    int status = 0;
    const CFunction fn(9, {100.0, 200.0, 0.001}, {0.3, 1.0001, 1e-6, -2e-10}, status);
    // These are target values, not arguments. The polynomial with these coefficients is about
    // 100.32 at 100 and 200.36 at 200, so targets from 110 to 190 have their solutions inside the
    // limits handed to Inverse.
    const auto ys = Axis(110.0, 190.0);
    std::vector<double> xs(ys.size());
    for (auto _ : state) {
        bool ok = false;
        double residual = 0;
        for (std::size_t i = 0; i < ys.size(); ++i) xs[i] = fn.Inverse(ys[i], 100.0, 200.0, ok, residual);
        benchmark::DoNotOptimize(xs.data());
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

// Knot tables over [50, 250]: 64 knots with values, second derivatives or slopes.
constexpr int kKnots = 64;

std::vector<double> Knots() {
    std::vector<double> k(kKnots);
    // 64 knots make 63 intervals of about 3.175. The first and last knots are 50 and 250, the same
    // ends as the axis used with them.
    for (int i = 0; i < kKnots; ++i) k[i] = 50.0 + 200.0 * i / (kKnots - 1);
    return k;
}

// Returns 64 values, or 128 when the second half is asked for: all the values first, then all the
// extra entries, not interleaved in pairs.
std::vector<double> KnotValues(bool withSecondHalf) {
    std::vector<double> v;
    for (int i = 0; i < kKnots; ++i) v.push_back(1.0 + 0.5 * std::sin(0.3 * i));
    if (withSecondHalf) {
        for (int i = 0; i < kKnots; ++i) v.push_back(0.02 * std::cos(0.3 * i));
    }
    return v;
}

// Baseline: linear interpolation with a moving interval index, written out.
void BM_PlainInterpolationLoop(benchmark::State& state) {
    const auto k = Knots();
    const auto v = KnotValues(false);
    const auto xs = Axis(50.0, 250.0);
    std::vector<double> ys(xs.size());
    for (auto _ : state) {
        // Starts over on each pass because the axis returns to 50. Within a pass the index only
        // moves forward, so xs must ascend.
        std::size_t i = 0;
        for (std::size_t p = 0; p < xs.size(); ++p) {
            const double x = xs[p];
            while (i + 2 < k.size() && x >= k[i + 1]) ++i;
            // The loop guard stops i at 62, so k[i + 1] stays within the table and x = 250 is
            // handled in the last interval with t = 1. For x = 51, t is about 0.315, and the
            // values 1.0 and 1.148 blend to about 1.047.
            const double t = (x - k[i]) / (k[i + 1] - k[i]);
            ys[p] = v[i + 1] * t + (1 - t) * v[i];
        }
        benchmark::DoNotOptimize(ys.data());
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

// One strategy over 64 knots, evaluated point by point through the handle.
void KnotFunctionPerPoint(benchmark::State& state, unsigned strategy, const std::vector<double>& y) {
    int status = 0;
    const CFunction fn(strategy, Knots(), y, status);
    const auto xs = Axis(50.0, 250.0);
    std::vector<double> ys(xs.size());
    for (auto _ : state) {
        // One call through the handle per point, so the call overhead is paid 100000 times per
        // pass.
        for (std::size_t i = 0; i < xs.size(); ++i) ys[i] = fn(xs[i]);
        benchmark::DoNotOptimize(ys.data());
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

// The same through the implementation's vector form (one call per array).
void KnotFunctionVector(benchmark::State& state, unsigned strategy, const std::vector<double>& y) {
    int status = 0;
    const CFunction fn(strategy, Knots(), y, status);
    const auto xs = Axis(50.0, 250.0);
    // The output already has the length of the input when it is passed to the vector form.
    std::vector<double> ys(xs.size());
    for (auto _ : state) {
        (*fn.GetImp())(xs, ys);
        benchmark::DoNotOptimize(ys.data());
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

// Strategy 2 gets the 64 values alone; strategies 3, 10 and 11 below get the table of 128.
void BM_LinearFunctionPerPoint(benchmark::State& state) { KnotFunctionPerPoint(state, 2, KnotValues(false)); }
void BM_CubicSplineFunctionPerPoint(benchmark::State& state) {
    KnotFunctionPerPoint(state, 3, KnotValues(true));
}
void BM_CubicSplineFunctionVector(benchmark::State& state) { KnotFunctionVector(state, 3, KnotValues(true)); }
void BM_HermiteFunctionPerPoint(benchmark::State& state) {
    KnotFunctionPerPoint(state, 10, KnotValues(true));
}
void BM_HermiteNoUndershootPerPoint(benchmark::State& state) {
    // Same knots and table as strategy 10, so the two timings differ only by the strategy.
    KnotFunctionPerPoint(state, 11, KnotValues(true));
}
void BM_HermiteFunctionVector(benchmark::State& state) { KnotFunctionVector(state, 10, KnotValues(true)); }

}  // namespace

// No size arguments here: each benchmark handles kPoints points per pass, so the item rates
// compare directly.
BENCHMARK(BM_PlainHornerLoop);
BENCHMARK(BM_HpcFunctionPerPoint);
BENCHMARK(BM_RealPowerFunctionPerPoint);
BENCHMARK(BM_HpcFunctionInversePerPoint);
BENCHMARK(BM_PlainInterpolationLoop);
BENCHMARK(BM_LinearFunctionPerPoint);
BENCHMARK(BM_CubicSplineFunctionPerPoint);
BENCHMARK(BM_CubicSplineFunctionVector);
BENCHMARK(BM_HermiteFunctionPerPoint);
BENCHMARK(BM_HermiteNoUndershootPerPoint);
BENCHMARK(BM_HermiteFunctionVector);
BENCHMARK_MAIN();
