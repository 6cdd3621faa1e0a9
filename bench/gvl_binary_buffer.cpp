// Compressing and decompressing 1 MB of spectrum doubles through CBinary, against a direct
// zlib compress2 / uncompress call on the same bytes (the result lands in a fresh buffer each
// time on both sides, as it does for every spectrum written).
//
// Data (Arg): 0 = an m/z axis (smooth, time-of-flight-like quadratic ramp), 1 = intensities
// (noisy baseline with peaks), each 131072 doubles = 1 MiB. Throughput is reported per byte of
// uncompressed data; compression uses level 9, as the mzML writer does.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "foundation/gvl/src/generic/binary_buffer.h"

using namespace QORV::GVL::GENERIC;

namespace {

constexpr uint32_t kCount = 131072;  // 1 MiB of doubles
constexpr int kLevel = 9;

std::vector<double> SpectrumDoubles(int kind) {
    std::vector<double> values(kCount);
    if (kind == 0) {
        // m/z = (a + b i)^2 from 100 to 2000.
        const double a = std::sqrt(100.0);
        const double b = (std::sqrt(2000.0) - a) / kCount;
        for (uint32_t i = 0; i < kCount; ++i) {
            const double root = a + b * i;
            values[i] = root * root;
        }
    } else {
        std::mt19937_64 engine(42);
        std::normal_distribution<double> noise(0.0, 1.0);
        std::uniform_real_distribution<double> height(50.0, 5000.0);
        for (uint32_t i = 0; i < kCount; ++i) values[i] = 20.0 + 8.0 * std::fabs(noise(engine));
        for (uint32_t centre = 200; centre < kCount; centre += 400 + static_cast<uint32_t>(engine() % 600)) {
            const double top = height(engine);
            for (int d = -12; d <= 12; ++d)
                values[centre + d] += top * std::exp(-0.5 * (d / 3.0) * (d / 3.0));
        }
    }
    return values;
}

CBinary BufferOf(const std::vector<double>& values) {
    CBinary buffer;
    WriteArray(buffer, values.data(), static_cast<uint32_t>(values.size()));
    return buffer;
}

void SetThroughput(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kCount * sizeof(double));
}

void BM_CBinaryCompress(benchmark::State& state) {
    const CBinary input = BufferOf(SpectrumDoubles(static_cast<int>(state.range(0))));
    std::size_t packed = 0;
    for (auto _ : state) {
        CBinary target;
        if (!input.Compress(target, kLevel)) state.SkipWithError("Compress failed");
        packed = target.GetSize();
        benchmark::DoNotOptimize(target.GetBytes().data());
    }
    SetThroughput(state);
    state.counters["ratio"] = static_cast<double>(packed) / input.GetSize();
}

void BM_ZlibCompress2(benchmark::State& state) {
    const CBinary input = BufferOf(SpectrumDoubles(static_cast<int>(state.range(0))));
    const uLong size = input.GetSize();
    uLongf packed = 0;
    for (auto _ : state) {
        packed = compressBound(size);
        std::unique_ptr<Bytef[]> target(new Bytef[packed]);
        if (compress2(target.get(), &packed, input.GetBytes().data(), size, kLevel) != Z_OK) {
            state.SkipWithError("compress2 failed");
        }
        benchmark::DoNotOptimize(target.get());
    }
    SetThroughput(state);
    state.counters["ratio"] = static_cast<double>(packed) / size;
}

void BM_CBinaryUncompress(benchmark::State& state) {
    CBinary packed;
    if (!BufferOf(SpectrumDoubles(static_cast<int>(state.range(0)))).Compress(packed, kLevel)) {
        state.SkipWithError("Compress failed");
        return;
    }
    for (auto _ : state) {
        CBinary target;
        if (!packed.Uncompress(target)) state.SkipWithError("Uncompress failed");
        benchmark::DoNotOptimize(target.GetBytes().data());
    }
    SetThroughput(state);
}

void BM_ZlibUncompress(benchmark::State& state) {
    CBinary packed;
    if (!BufferOf(SpectrumDoubles(static_cast<int>(state.range(0)))).Compress(packed, kLevel)) {
        state.SkipWithError("Compress failed");
        return;
    }
    const uLong size = kCount * sizeof(double);  // known in advance here, which CBinary is not told
    for (auto _ : state) {
        uLongf produced = size;
        std::unique_ptr<Bytef[]> target(new Bytef[size]);
        if (uncompress(target.get(), &produced, packed.GetBytes().data(), packed.GetSize()) != Z_OK) {
            state.SkipWithError("uncompress failed");
        }
        benchmark::DoNotOptimize(target.get());
    }
    SetThroughput(state);
}

// With --benchmark_repetitions, "min" is the figure least disturbed by other work on the machine.
double Fastest(const std::vector<double>& runs) { return *std::min_element(runs.begin(), runs.end()); }

}  // namespace

BENCHMARK(BM_CBinaryCompress)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Fastest);
BENCHMARK(BM_ZlibCompress2)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_CBinaryUncompress)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", Fastest);
BENCHMARK(BM_ZlibUncompress)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", Fastest);
BENCHMARK_MAIN();
