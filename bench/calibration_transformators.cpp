// Whole-spectrum conversion of fractional indices to masses through the Linear, TOF and TOF2
// (linear, quadratic, cubic) transformators, on one thread and on all cores, against a plain loop of the
// linear formula. The destination is reused across iterations, as a reader converting spectrum after spectrum
// does.

#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "calibration-core/src/constants/calibration_constants_creation.h"
#include "calibration-core/src/transformation/calibration_transformator_linear.h"
#include "calibration-core/src/transformation/calibration_transformator_tof.h"
#include "calibration-core/src/transformation/calibration_transformator_tof2.h"
#include "calibration-core/src/transformation/calibration_transformator_tof2_cubic.h"

namespace {

using qorv::calibration::ICalibrationTransformatorPtr;
using qorv::calibration::Transformation::CalibrationTransformatorLinear;
using qorv::calibration::Transformation::CalibrationTransformatorTOF2Cubic;
using qorv::calibration::Transformation::CalibrationTransformatorTOF2Linear;
using qorv::calibration::Transformation::CalibrationTransformatorTOF2Quadratic;
using qorv::calibration::Transformation::CalibrationTransformatorTOFLinear;
using qorv::calibration::Transformation::CalibrationTransformatorTOFQuadratic;

constexpr std::size_t kPoints = 1000000;
constexpr double kC0 = 100.25;
constexpr double kC1 = 0.4999;
constexpr double kDelay = 1.75;
constexpr double kInterval = 0.125;
constexpr double kOffset = 0.5;

std::shared_ptr<CalibrationTransformatorLinear> MakeTransformator() {
    auto functional = qorv::calibration::Constants::CreateCalibrationConstantsFunctionalLinear();
    functional->SetC0(kC0);
    functional->SetC1(kC1);
    auto t = std::make_shared<CalibrationTransformatorLinear>(
        functional, qorv::calibration::Constants::CreateCalibrationConstantsPhysicalTOF(kDelay, kInterval));
    t->SetIndexOffset(kOffset);
    return t;
}

// A realistic time-of-flight axis: tens of microseconds (in ns) for masses up to 100000.
template <class T>
ICalibrationTransformatorPtr MakeTof(double c2, double c3 = 0.0) {
    auto physical = qorv::calibration::Constants::CreateCalibrationConstantsPhysicalTOF(2000.0, 0.05);
    std::shared_ptr<T> t;
    if constexpr (std::is_same<T, CalibrationTransformatorTOFLinear>::value ||
                  std::is_same<T, CalibrationTransformatorTOFQuadratic>::value) {
        t = std::make_shared<T>(
            qorv::calibration::Constants::CreateCalibrationConstantsFunctionalTOF1(150.0, 4.0e7, c2),
            physical);
    } else {
        t = std::make_shared<T>(
            qorv::calibration::Constants::CreateCalibrationConstantsFunctionalTOF2(150.0, 4.0e7, c2, c3, 0.3),
            physical);
    }
    t->SetIndexOffset(kOffset);
    return t;
}

std::vector<double> FractionalIndices() {
    std::vector<double> indices(kPoints);
    for (std::size_t i = 0; i < kPoints; ++i) indices[i] = static_cast<double>(i) * 0.75 + 0.3;
    return indices;
}

void BM_PlainLoop(benchmark::State& state) {
    const auto indices = FractionalIndices();
    std::vector<double> masses(kPoints);
    for (auto _ : state) {
        for (std::size_t i = 0; i < kPoints; ++i) {
            masses[i] = kC1 * ((indices[i] + kOffset) * kInterval + kDelay) + kC0;
        }
        benchmark::DoNotOptimize(masses.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPoints));
}

// Argument: the number of threads (0 for all cores).
void RunDIndexToMass(benchmark::State& state, const ICalibrationTransformatorPtr& t) {
    const int all = omp_get_num_procs();
    const int threads = state.range(0) == 0 ? all : static_cast<int>(state.range(0));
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
    omp_set_num_threads(all);
}

void BM_LinearDIndexToMass(benchmark::State& state) { RunDIndexToMass(state, MakeTransformator()); }
void BM_TofLinearDIndexToMass(benchmark::State& state) {
    RunDIndexToMass(state, MakeTof<CalibrationTransformatorTOFLinear>(0.0));
}
void BM_TofQuadraticDIndexToMass(benchmark::State& state) {
    RunDIndexToMass(state, MakeTof<CalibrationTransformatorTOFQuadratic>(1e-3));
}
void BM_Tof2LinearDIndexToMass(benchmark::State& state) {
    RunDIndexToMass(state, MakeTof<CalibrationTransformatorTOF2Linear>(0.0));
}
void BM_Tof2QuadraticDIndexToMass(benchmark::State& state) {
    RunDIndexToMass(state, MakeTof<CalibrationTransformatorTOF2Quadratic>(1e-3));
}

void BM_Tof2CubicDIndexToMass(benchmark::State& state) {
    RunDIndexToMass(state, MakeTof<CalibrationTransformatorTOF2Cubic>(1e-3, 1e-7));
}

}  // namespace

BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_LinearDIndexToMass)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(0)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_TofLinearDIndexToMass)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TofQuadraticDIndexToMass)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Tof2LinearDIndexToMass)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Tof2QuadraticDIndexToMass)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Tof2CubicDIndexToMass)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
