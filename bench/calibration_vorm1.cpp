// Whole-spectrum conversions of the Vorm1 transformator beside those of the bare TOF transformator
// it wraps: fractional indices to masses (the reader's path: the TOF axis, then the Vorm
// polynomial), and masses to raw values (an inversion per point). On one thread and on all cores;
// the destination is reused across iterations, as a reader converting spectrum after spectrum does.

#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "calibration-core/src/constants/calibration_constants_creation.h"
#include "calibration-core/src/transformation/calibration_polynomial_vorm1.h"
#include "calibration-core/src/transformation/calibration_transformator_tof.h"
#include "calibration-core/src/transformation/vorm/calibration_transformator_vorm1.h"

namespace {

using qorv::calibration::ICalibrationTransformatorPtr;
using qorv::calibration::Transformation::CalibrationPolynomialVorm1;
using qorv::calibration::Transformation::CalibrationTransformatorTOFLinear;
using qorv::calibration::Transformation::CalibrationTransformatorVorm1;

constexpr std::size_t kPoints = 1000000;

// A TOF axis in ns: flight times from 2000 to 52000 over the spectrum.
ICalibrationTransformatorPtr MakeTof() {
    return std::make_shared<CalibrationTransformatorTOFLinear>(
        qorv::calibration::Constants::CreateCalibrationConstantsFunctionalTOF1(150.0, 4.0e7, 0.0),
        qorv::calibration::Constants::CreateCalibrationConstantsPhysicalTOF(2000.0, 0.05));
}

// A Vorm polynomial of degree 4 in sqrt(t) calibrated over the whole spectrum.
ICalibrationTransformatorPtr MakeVorm1() {
    auto polynomial = std::make_shared<CalibrationPolynomialVorm1>();
    polynomial->SetVormCoefficients({0.5, 0.01, 0.002, 0.0003, 4.0e-6});
    polynomial->SetCalibrationParentMass(2000.0);
    polynomial->SetParentMass(1500.0);
    polynomial->SetCalibTimeRangeMin(1500.0);
    polynomial->SetCalibTimeRangeMax(52000.0);
    polynomial->SetCorrectionTime(500.0);
    polynomial->SetIndexRangeMin(0);
    polynomial->SetIndexRangeMax(static_cast<int>(kPoints));
    return std::make_shared<CalibrationTransformatorVorm1>(polynomial, MakeTof());
}

std::vector<double> FractionalIndices() {
    std::vector<double> indices(kPoints);
    for (std::size_t i = 0; i < kPoints; ++i) indices[i] = static_cast<double>(i) * 0.75 + 0.3;
    return indices;
}

// Argument: the number of threads (0 for all cores).
int Threads(const benchmark::State& state) {
    return state.range(0) == 0 ? omp_get_num_procs() : static_cast<int>(state.range(0));
}

void RunDIndexToMass(benchmark::State& state, const ICalibrationTransformatorPtr& t) {
    const int threads = Threads(state);
    const auto indices = FractionalIndices();
    // The team's result must equal the serial one bit for bit before anything is timed.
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
    omp_set_num_threads(omp_get_num_procs());
}

// Masses to raw values: one inversion per point for the Vorm1 transformator (a tenth of a spectrum
// per iteration, the masses of every tenth index).
void RunMassToRaw(benchmark::State& state, const ICalibrationTransformatorPtr& t) {
    const int threads = Threads(state);
    std::vector<double> indices(kPoints / 10);
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<double>(i) * 10.0 + 0.3;
    std::vector<double> masses;
    t->DIndexToMass(indices, masses);
    omp_set_num_threads(threads);
    std::vector<double> raws;
    for (auto _ : state) {
        t->MassToRaw(masses, raws);
        benchmark::DoNotOptimize(raws.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * masses.size()));
    state.counters["threads"] = threads;
    omp_set_num_threads(omp_get_num_procs());
}

void BM_TofDIndexToMass(benchmark::State& state) { RunDIndexToMass(state, MakeTof()); }
void BM_Vorm1DIndexToMass(benchmark::State& state) { RunDIndexToMass(state, MakeVorm1()); }
void BM_TofMassToRaw(benchmark::State& state) { RunMassToRaw(state, MakeTof()); }
void BM_Vorm1MassToRaw(benchmark::State& state) { RunMassToRaw(state, MakeVorm1()); }

}  // namespace

BENCHMARK(BM_TofDIndexToMass)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Vorm1DIndexToMass)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TofMassToRaw)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Vorm1MassToRaw)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
