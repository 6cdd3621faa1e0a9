// Whole-spectrum conversions of the Vorm2 transformator beside those of the bare TOF transformator
// it wraps: fractional indices to masses (the reader's path: the TOF axis, then an inversion of the
// Vorm2 polynomial per point, started from the thread's previous solution) and masses to raw values
// (plain evaluation). On one thread and on all cores; the destination is reused across iterations.

#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "calibration-core/src/constants/calibration_constants_creation.h"
#include "calibration-core/src/transformation/calibration_polynomial_simple.h"
#include "calibration-core/src/transformation/calibration_transformator_tof.h"
#include "calibration-core/src/transformation/vorm/calibration_polynomial_vorm2.h"
#include "calibration-core/src/transformation/vorm/calibration_transformator_vorm2.h"

namespace {

using qorv::calibration::ICalibrationTransformatorPtr;
using qorv::calibration::Transformation::CalibrationPolynomialSimple;
using qorv::calibration::Transformation::CalibrationPolynomialVorm2;
using qorv::calibration::Transformation::CalibrationTransformatorTOFLinear;
using qorv::calibration::Transformation::CalibrationTransformatorVorm2;

constexpr std::size_t kPoints = 1000000;

// A TOF axis in ns: flight times from 2000 to 52000 over the spectrum.
ICalibrationTransformatorPtr MakeTof() {
    return std::make_shared<CalibrationTransformatorTOFLinear>(
        qorv::calibration::Constants::CreateCalibrationConstantsFunctionalTOF1(150.0, 4.0e7, 0.0),
        qorv::calibration::Constants::CreateCalibrationConstantsPhysicalTOF(2000.0, 0.05));
}

// Two quadratic prototypes in w = sqrt(m), blended at parent mass 2000; global polynomial the
// identity.
ICalibrationTransformatorPtr MakeVorm2() {
    auto polynomial = std::make_shared<CalibrationPolynomialVorm2>();
    polynomial->SetParentPolynomials({std::make_shared<CalibrationPolynomialSimple>(
                                          std::vector<double>{0.0, 1000.0, 0.05}, 1000.0, 1.0, 60.0),
                                      std::make_shared<CalibrationPolynomialSimple>(
                                          std::vector<double>{0.0, 1000.0, 0.1}, 3000.0, 1.0, 60.0)});
    polynomial->SetGlobalPolynomial(
        std::make_shared<CalibrationPolynomialSimple>(std::vector<double>{0.0, 1.0}, 2000.0, 0.0, 3000.0));
    polynomial->SetMeasuredParentMass(2000.0);
    polynomial->SetCorrectionTime(500.0);
    polynomial->SetIgnoreIndexBounds(true);
    return std::make_shared<CalibrationTransformatorVorm2>(polynomial, MakeTof());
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
    // The team's result must equal the serial one within the inversion's tolerance before anything
    // is timed (the threads start their inversions from different values).
    std::vector<double> serial(kPoints);
    for (std::size_t i = 0; i < kPoints; ++i) serial[i] = t->DIndexToMass(indices[i]);
    omp_set_num_threads(threads);
    std::vector<double> masses;
    t->DIndexToMass(indices, masses);
    for (std::size_t i = 0; i < kPoints; ++i) {
        if (!(std::abs(masses[i] - serial[i]) <= 1e-9 * std::abs(serial[i]) + 1e-12)) {
            state.SkipWithError("the vector conversion differs from the scalar one");
            return;
        }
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
void BM_Vorm2DIndexToMass(benchmark::State& state) { RunDIndexToMass(state, MakeVorm2()); }
void BM_TofMassToRaw(benchmark::State& state) { RunMassToRaw(state, MakeTof()); }
void BM_Vorm2MassToRaw(benchmark::State& state) { RunMassToRaw(state, MakeVorm2()); }

}  // namespace

BENCHMARK(BM_TofDIndexToMass)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Vorm2DIndexToMass)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TofMassToRaw)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Vorm2MassToRaw)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
