// Reading arrays of doubles from a GVL heap reader: one bulk ReadVector call against the
// per-element >> loop and against a plain memcpy of the same bytes.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "foundation/gvl/src/generic/heap_binary.h"

using namespace QORV::GVL::GENERIC;

namespace {

// Values climb in steps of 0.001, so index 1000 holds about 101.0. BM_PlainMemcpy copies count * 8
// bytes from the start of this buffer, so nothing may be written ahead of the array.
OHeapBinary MakeDoubles(uint32_t count) {
    OHeapBinary out;
    std::vector<double> values(count);
    for (uint32_t i = 0; i < count; ++i) values[i] = 100.0 + i * 0.001;
    WriteArray(out, values.data(), count);
    return out;
}

void BM_ReadVectorBulk(benchmark::State& state) {
    const uint32_t count = static_cast<uint32_t>(state.range(0));
    const OHeapBinary bytes = MakeDoubles(count);
    std::vector<double> values;
    for (auto _ : state) {
        // Reading consumes the stream, so each iteration needs a new reader over the same bytes;
        // its construction is part of the measured time.
        IHeapBinary in(bytes);
        ReadVector(in, count, values);
        benchmark::DoNotOptimize(values.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.SetBytesProcessed(state.iterations() * count * 8);
}

void BM_ReadPerElement(benchmark::State& state) {
    const uint32_t count = static_cast<uint32_t>(state.range(0));
    const OHeapBinary bytes = MakeDoubles(count);
    // Sized before the timed loop because the elements are stored by index; no allocation is
    // measured here.
    std::vector<double> values(count);
    for (auto _ : state) {
        IHeapBinary in(bytes);
        IBinaryBase& base = in;
        for (uint32_t i = 0; i < count; ++i) base >> values[i];
        benchmark::DoNotOptimize(values.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.SetBytesProcessed(state.iterations() * count * 8);
}

void BM_PlainMemcpy(benchmark::State& state) {
    const uint32_t count = static_cast<uint32_t>(state.range(0));
    const OHeapBinary bytes = MakeDoubles(count);
    std::vector<double> values;
    for (auto _ : state) {
        // The vector is empty here, so resize zero-fills all count elements before the copy, and
        // that cost is timed too.
        values.resize(count);
        std::memcpy(values.data(), bytes.GetBytes().data(), count * sizeof(double));
        benchmark::DoNotOptimize(values.data());
        benchmark::ClobberMemory();
        values.clear();
        // clear() keeps the capacity; this asks for the memory back so that the next resize has to
        // allocate again.
        values.shrink_to_fit();
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.SetBytesProcessed(state.iterations() * count * 8);
}

}  // namespace

// Arguments are element counts: 8,000 and 800,000 bytes per iteration.
BENCHMARK(BM_ReadVectorBulk)->Arg(1000)->Arg(100000);
BENCHMARK(BM_ReadPerElement)->Arg(1000)->Arg(100000);
BENCHMARK(BM_PlainMemcpy)->Arg(1000)->Arg(100000);
BENCHMARK_MAIN();
