// Evaluation of one-dimensional calibration functions per point, against a plain Horner loop.

#include "math-functions/src/cfunction/cfunction.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using qorv::math::CFunction;

constexpr int kPoints = 100000;

std::vector<double> Axis(double from, double to) {
    std::vector<double> xs(kPoints);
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
            ys[i] = ((c[3] * x + c[2]) * x + c[1]) * x + c[0];
        }
        benchmark::DoNotOptimize(ys.data());
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

void BM_HpcFunctionPerPoint(benchmark::State& state) {
    int status = 0;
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

}  // namespace

BENCHMARK(BM_PlainHornerLoop);
BENCHMARK(BM_HpcFunctionPerPoint);
BENCHMARK(BM_RealPowerFunctionPerPoint);
BENCHMARK(BM_HpcFunctionInversePerPoint);
BENCHMARK_MAIN();
