// Making a TOF transformator from its five constants, as a reader does for every spectrum it
// calibrates, against making the two constant sets alone (what any transformator needs first).

#include <benchmark/benchmark.h>

#include "calibration-core/src/constants/calibration_constants_creation.h"
#include "calibration-core/src/transformation/factory/calibration_transformator_factory.h"

namespace {

using qorv::calibration::Constants::CreateCalibrationConstantsFunctionalTOF1;
using qorv::calibration::Constants::CreateCalibrationConstantsPhysicalTOF;
using qorv::calibration::Transformation::CalibrationTransformatorFactory;

constexpr double kDelay = 20000.0;
constexpr double kInterval = 0.5;
constexpr double kC0 = 150.0;
constexpr double kC1 = 2.0e6;

void BM_TofConstantsAlone(benchmark::State& state) {
    for (auto _ : state) {
        auto functional = CreateCalibrationConstantsFunctionalTOF1(kC0, kC1, 0.0);
        auto physical = CreateCalibrationConstantsPhysicalTOF(kDelay, kInterval);
        benchmark::DoNotOptimize(functional);
        benchmark::DoNotOptimize(physical);
    }
}

void BM_TofTransformatorFromConstants(benchmark::State& state) {
    const CalibrationTransformatorFactory factory;
    const double c2 = static_cast<double>(state.range(0)) * 1e-6;  // 0: linear, else quadratic
    for (auto _ : state) {
        auto transformator = factory.createTransformatorTof(kDelay, kInterval, kC0, kC1, c2);
        benchmark::DoNotOptimize(transformator);
    }
}

}  // namespace

BENCHMARK(BM_TofConstantsAlone);
BENCHMARK(BM_TofTransformatorFromConstants)->Arg(0)->Arg(1);

BENCHMARK_MAIN();
