// Whole-spectrum conversion of fractional indices to masses through an HPC correction over a TOF
// transformator, against the bare TOF transformator (the baseline), on one thread and on all
// cores. Two corrections: a smooth one whose first guess is taken (two evaluations per mass)
// and a steep one that needs the iterative inverse for every mass.

#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "calibration-core/src/constants/calibration_constants_creation.h"
#include "calibration-core/src/transformation/calibration_transformator_tof.h"
#include "calibration-core/src/transformation/hpc/calibration_polynomial_hpc.h"
#include "calibration-core/src/transformation/hpc/calibration_transformator_hpc.h"

namespace {

using qorv::calibration::ICalibrationTransformatorPtr;
namespace C = qorv::calibration::Constants;

constexpr std::size_t kPoints = 1000000;

// A realistic time-of-flight axis: tens of microseconds (in ns) for masses up to some thousands.
ICalibrationTransformatorPtr MakeTof() {
    auto t = std::make_shared<qorv::calibration::Transformation::CalibrationTransformatorTOFLinear>(
        C::CreateCalibrationConstantsFunctionalTOF1(150.0, 4.0e7, 0.0),
        C::CreateCalibrationConstantsPhysicalTOF(2000.0, 0.05));
    t->SetIndexOffset(0.5);
    return t;
}

std::vector<double> FractionalIndices() {
    std::vector<double> indices(kPoints);
    for (std::size_t i = 0; i < kPoints; ++i) indices[i] = static_cast<double>(i) * 0.75 + 0.3;
    return indices;
}

// The correction applies over the spectrum's own mass range.
ICalibrationTransformatorPtr MakeHpc(const std::vector<double>& coefficients) {
    const auto tof = MakeTof();
    const auto indices = FractionalIndices();
    const double low = tof->DIndexToMass(indices.front());
    const double high = tof->DIndexToMass(indices.back());
    return qorv::calibration::CreateCalibrationTransformatorHPC(
        tof, qorv::calibration::CreateCalibrationPolynomialHPC(coefficients, 0.0, 0.0, low, high));
}

// Argument: the number of threads (0 for all cores).
void Run(benchmark::State& state, const ICalibrationTransformatorPtr& t) {
    const int all = omp_get_num_procs();
    const int threads = state.range(0) == 0 ? all : static_cast<int>(state.range(0));
    const auto indices = FractionalIndices();
    omp_set_num_threads(threads);
    std::vector<double> masses;
    for (auto _ : state) {
        t->DIndexToMass(indices, masses);
        benchmark::DoNotOptimize(masses.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPoints));
    state.counters["threads"] = threads;
    omp_set_num_threads(all);
}

void BM_TofBatch(benchmark::State& state) { Run(state, MakeTof()); }
// 5 ppm plus a gentle slope: the first guess is always within 1e-5.
void BM_HpcSmoothOverTofBatch(benchmark::State& state) { Run(state, MakeHpc({1e-3, 5e-6})); }
// A correction growing to thousands of mass units: all but the lightest masses go through the
// iterative inverse.
void BM_HpcSteepOverTofBatch(benchmark::State& state) { Run(state, MakeHpc({0.0, 0.0, 1e-6})); }

}  // namespace

BENCHMARK(BM_TofBatch)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_HpcSmoothOverTofBatch)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_HpcSteepOverTofBatch)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
