// Whole-spectrum conversions through a PSD transformator over a TOF transformator, beside the bare
// TOF transformator: fractional indices to masses (the inner batch, then the polynomial in a second
// batch pass) on one thread and on all cores, and masses back to fractional indices (the
// sequential inverse, each element starting from the previous one). The destination is reused
// across iterations, as a reader converting spectrum after spectrum does.

#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "calibration-core/src/constants/calibration_constants_creation.h"
#include "calibration-core/src/transformation/calibration_transformator_tof.h"
#include "calibration-core/src/transformation/psd/calibration_polynomial_psd_fast.h"
#include "calibration-core/src/transformation/psd/calibration_transformator_psd.h"

namespace {

using qorv::calibration::ICalibrationTransformatorPtr;
using qorv::calibration::Transformation::CalibrationPolynomialPSDFAST;
using qorv::calibration::Transformation::CalibrationTransformatorPSD;
using qorv::calibration::Transformation::CalibrationTransformatorTOFLinear;

constexpr std::size_t kPoints = 1000000;
constexpr double kIndexStep = 0.75;

// A time-of-flight axis of tens of microseconds (in ns): masses up to about 62000.
ICalibrationTransformatorPtr MakeTof() {
    return std::make_shared<CalibrationTransformatorTOFLinear>(
        qorv::calibration::Constants::CreateCalibrationConstantsFunctionalTOF1(150.0, 4.0e7, 0.0),
        qorv::calibration::Constants::CreateCalibrationConstantsPhysicalTOF(2000.0, 0.05));
}

// A correction close to the identity, of degree 4 in sqrt(apparent mass), over the whole axis.
ICalibrationTransformatorPtr MakePsd() {
    const auto polynomial = std::make_shared<CalibrationPolynomialPSDFAST>(
        std::vector<double>{0.5, 0.01, 0.98, 1e-5, 1e-8}, std::vector<double>{0.0, 0.0, 0.0, 0.0, 0.0}, 1.0,
        1.0, 2000.0, 2000.0, 0.0, static_cast<double>(kPoints) * kIndexStep);
    return std::make_shared<CalibrationTransformatorPSD>(MakeTof(), polynomial);
}

std::vector<double> FractionalIndices() {
    std::vector<double> indices(kPoints);
    for (std::size_t i = 0; i < kPoints; ++i) indices[i] = static_cast<double>(i) * kIndexStep + 0.3;
    return indices;
}

// Argument: the number of threads (0 for all cores).
void RunDIndexToMass(benchmark::State& state, const ICalibrationTransformatorPtr& t) {
    const int all = omp_get_num_procs();
    const int threads = state.range(0) == 0 ? all : static_cast<int>(state.range(0));
    const auto indices = FractionalIndices();

    // The vector result must equal the scalar one bit for bit before anything is timed.
    std::vector<double> serial(kPoints);
    for (std::size_t i = 0; i < kPoints; ++i) serial[i] = t->DIndexToMass(indices[i]);
    omp_set_num_threads(threads);
    std::vector<double> masses;
    t->DIndexToMass(indices, masses);
    if (masses != serial) {
        state.SkipWithError("the vector conversion differs from the scalar one");
        return;
    }
    for (auto _ : state) {
        t->DIndexToMass(indices, masses);
        benchmark::DoNotOptimize(masses.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPoints));
    state.counters["threads"] = threads;
    omp_set_num_threads(all);
}

void RunMassToDIndex(benchmark::State& state, const ICalibrationTransformatorPtr& t) {
    std::vector<double> masses;
    t->DIndexToMass(FractionalIndices(), masses);
    std::vector<double> indices;
    for (auto _ : state) {
        t->MassToDIndex(masses, indices);
        benchmark::DoNotOptimize(indices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPoints));
}

// The polynomial pass alone, apparent masses to masses, on one thread.
void BM_PsdApparentMassesToMasses(benchmark::State& state) {
    const auto t = std::dynamic_pointer_cast<CalibrationTransformatorPSD>(MakePsd());
    std::vector<double> apparent;
    MakeTof()->DIndexToMass(FractionalIndices(), apparent);
    omp_set_num_threads(1);
    std::vector<double> masses;
    for (auto _ : state) {
        t->ApparentMassesToMasses(apparent, masses);
        benchmark::DoNotOptimize(masses.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPoints));
    omp_set_num_threads(omp_get_num_procs());
}

void BM_TofDIndexToMass(benchmark::State& state) { RunDIndexToMass(state, MakeTof()); }
void BM_PsdOverTofDIndexToMass(benchmark::State& state) { RunDIndexToMass(state, MakePsd()); }
void BM_TofMassToDIndex(benchmark::State& state) { RunMassToDIndex(state, MakeTof()); }
void BM_PsdOverTofMassToDIndex(benchmark::State& state) { RunMassToDIndex(state, MakePsd()); }

}  // namespace

BENCHMARK(BM_TofDIndexToMass)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PsdOverTofDIndexToMass)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PsdApparentMassesToMasses)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TofMassToDIndex)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PsdOverTofMassToDIndex)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
