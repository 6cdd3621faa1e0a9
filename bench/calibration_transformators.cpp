// Whole-spectrum conversion of fractional indices to masses through the Linear, TOF and TOF2
// (linear, quadratic, cubic) transformators, and of masses to raw values through the Ondrexa
// quadratic one (its root), against a plain loop of the linear formula. Each family runs on one
// thread in every vector width the processor offers, and in the widest width on 1, 2, 4 and 8
// threads, on the machine as it is and with four cores held busy by spinning child processes that
// the benchmark starts (a conversion must never be slower on a team than on the calling thread
// alone). The destination is reused across iterations, as a reader converting spectrum after
// spectrum does.

#include <benchmark/benchmark.h>
#include <omp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "calibration-core/src/constants/calibration_constants_creation.h"
#include "calibration-core/src/transformation/calibration_transformator_linear.h"
#include "calibration-core/src/transformation/calibration_transformator_ondrexa.h"
#include "calibration-core/src/transformation/calibration_transformator_tof.h"
#include "calibration-core/src/transformation/calibration_transformator_tof2.h"
#include "calibration-core/src/transformation/calibration_transformator_tof2_cubic.h"
#include "calibration-core/src/utilities/transformation_functors.h"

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

using qorv::calibration::Functors::detail::VectorWidth;
using qorv::calibration::Functors::detail::VectorWidthLimit;

/// Processes that spin on `count` cores while the object lives. They are started as shells, not
/// forked: a forked copy would share this process's pages copy-on-write and make every write of the
/// measured loop fault.
class BusyCores {
public:
    explicit BusyCores(int count) {
        for (int i = 0; i < count; ++i) {
            char shell[] = "sh";
            char option[] = "-c";
            char loop[] = "while :; do :; done";
            char* const arguments[] = {shell, option, loop, nullptr};
            pid_t child = 0;
            if (posix_spawnp(&child, "sh", nullptr, nullptr, arguments, environ) == 0)
                m_children.push_back(child);
        }
    }
    ~BusyCores() {
        for (const pid_t child : m_children) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

private:
    std::vector<pid_t> m_children;
};

using Batch = std::function<void(const std::vector<double>&, std::vector<double>&)>;
using Scalar = std::function<double(double)>;

// Arguments: the vector width (0 SSE2, 1 AVX2, 2 AVX-512), the number of threads and the number of
// cores held busy.
void RunBatch(benchmark::State& state, const std::vector<double>& input, const Batch& batch,
              const Scalar& scalar) {
    const auto width = static_cast<int>(state.range(0));
    if (width > static_cast<int>(qorv::calibration::Functors::detail::OfferedVectorWidth())) {
        state.SkipWithError("the processor does not offer this width");
        return;
    }
    const int threads = static_cast<int>(state.range(1));
    const int previousThreads = omp_get_max_threads();
    const int previousWidth = VectorWidthLimit().exchange(width);

    // The batch result must equal the scalar one bit for bit before anything is timed.
    std::vector<double> serial(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) serial[i] = scalar(input[i]);
    omp_set_num_threads(threads);
    std::vector<double> output;
    batch(input, output);
    if (output != serial) {
        state.SkipWithError("the vector conversion differs from the scalar one");
    } else {
        const BusyCores busy(static_cast<int>(state.range(2)));
        for (auto _ : state) {
            batch(input, output);
            benchmark::DoNotOptimize(output.data());
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
        state.counters["ns_per_point"] =
            benchmark::Counter(static_cast<double>(state.iterations() * input.size()),
                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
    omp_set_num_threads(previousThreads);
    VectorWidthLimit().store(previousWidth);
}

void RunDIndexToMass(benchmark::State& state, const ICalibrationTransformatorPtr& t) {
    RunBatch(
        state, FractionalIndices(),
        [&t](const std::vector<double>& in, std::vector<double>& out) { t->DIndexToMass(in, out); },
        [&t](double v) { return t->DIndexToMass(v); });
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

// The Ondrexa quadratic inverse: a square root and a division per point, masses 50 to 4000.
void BM_OndrexaQuadraticMassToRaw(benchmark::State& state) {
    const ICalibrationTransformatorPtr t =
        std::make_shared<qorv::calibration::Transformation::CalibrationTransformatorOndrexaQuadratic>(
            qorv::calibration::Constants::CreateCalibrationConstantsFunctionalOndrexa(-0.5, 1.0001, 2e-6),
            qorv::calibration::Constants::CreateCalibrationConstantsPhysicalOndrexa(50.0, 20.0));
    std::vector<double> masses(kPoints);
    for (std::size_t i = 0; i < kPoints; ++i) masses[i] = 50.0 + static_cast<double>(i) * 0.00395;
    RunBatch(
        state, masses,
        [&t](const std::vector<double>& in, std::vector<double>& out) { t->MassToRaw(in, out); },
        [&t](double v) { return t->MassToRaw(v); });
}

// Every width on one thread; the widest width on 1, 2, 4 and 8 threads, idle and with 4 busy cores.
void Arguments(benchmark::internal::Benchmark* b) {
    for (const int width : {0, 1, 2}) b->Args({width, 1, 0});
    for (const int busy : {0, 4}) {
        for (const int threads : {1, 2, 4, 8}) b->Args({2, threads, busy});
    }
    b->ArgNames({"width", "threads", "busy"})->Unit(benchmark::kMicrosecond)->UseRealTime();
}

}  // namespace

BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_LinearDIndexToMass)->Apply(Arguments);
BENCHMARK(BM_TofLinearDIndexToMass)->Apply(Arguments);
BENCHMARK(BM_TofQuadraticDIndexToMass)->Apply(Arguments);
BENCHMARK(BM_Tof2LinearDIndexToMass)->Apply(Arguments);
BENCHMARK(BM_Tof2QuadraticDIndexToMass)->Apply(Arguments);
BENCHMARK(BM_Tof2CubicDIndexToMass)->Apply(Arguments);
BENCHMARK(BM_OndrexaQuadraticMassToRaw)->Apply(Arguments);

BENCHMARK_MAIN();
