// Reading arrays of doubles through the binaryio heap reader, which is a thin layer over the GVL
// reading core: the bulk "CArray" read and the per-element >> loop, each beside the same read
// through the GVL heap reader, and a plain memcpy of the same bytes as the floor.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "foundation/binaryio/src/lib/heap_binary.h"
#include "foundation/binaryio/src/lib/record_framing.h"
#include "foundation/gvl/src/generic/heap_binary.h"

namespace {

/// A stored "CArray" of `count` doubles.
std::vector<uint8_t> MakeArray(uint32_t count) {
    QORV::GVL::GENERIC::OHeapBinary out;
    // The tag and the count take four bytes each. The doSkip(8) of the per-element loops and the
    // bytes.data() + 8 of the memcpy depend on this eight-byte header.
    out << uint32_t{0xBFA00001u} << count;
    // The sum binds tighter than <<, so each pass writes one double: 100.0, 100.001, 100.002 and
    // so on.
    for (uint32_t i = 0; i < count; ++i) out << 100.0 + i * 0.001;
    return out.GetBytes();
}

void BM_BinaryioArrayBulk(benchmark::State& state) {
    const uint32_t count = static_cast<uint32_t>(state.range(0));
    const std::vector<uint8_t> bytes = MakeArray(count);
    std::vector<double> values;
    for (auto _ : state) {
        // A new reader for each pass starts again at the header, so its construction is part of
        // the measured time.
        qorv::binaryio::IHeapBinary in(bytes.data(), static_cast<uint32_t>(bytes.size()));
        in >> values;
        benchmark::DoNotOptimize(values.data());
    }
    // Only the doubles are counted, not the header: 1000 elements give 8000 bytes per pass out of
    // 8008 stored.
    state.SetBytesProcessed(state.iterations() * count * 8);
}

void BM_GvlArrayBulk(benchmark::State& state) {
    const uint32_t count = static_cast<uint32_t>(state.range(0));
    const std::vector<uint8_t> bytes = MakeArray(count);
    std::vector<double> values;
    for (auto _ : state) {
        QORV::GVL::GENERIC::IHeapBinary in(bytes.data(), static_cast<uint32_t>(bytes.size()));
        // This side has to take the header apart itself: magic is read to get past the tag, and n
        // tells ReadVector how many doubles to fetch.
        uint32_t magic = 0;
        uint32_t n = 0;
        in >> magic >> n;
        QORV::GVL::GENERIC::ReadVector(in, n, values);
        benchmark::DoNotOptimize(values.data());
    }
    state.SetBytesProcessed(state.iterations() * count * 8);
}

void BM_BinaryioPerElement(benchmark::State& state) {
    const uint32_t count = static_cast<uint32_t>(state.range(0));
    const std::vector<uint8_t> bytes = MakeArray(count);
    // Sized before the loop, because writing through values[i] does not grow a vector.
    std::vector<double> values(count);
    for (auto _ : state) {
        qorv::binaryio::IHeapBinary heap(bytes.data(), static_cast<uint32_t>(bytes.size()));
        qorv::binaryio::IBinaryBase& in = heap;
        // Steps over tag and count so that the first >> lands on the first double.
        in.doSkip(8);
        for (uint32_t i = 0; i < count; ++i) in >> values[i];
        benchmark::DoNotOptimize(values.data());
    }
    state.SetBytesProcessed(state.iterations() * count * 8);
}

void BM_GvlPerElement(benchmark::State& state) {
    const uint32_t count = static_cast<uint32_t>(state.range(0));
    const std::vector<uint8_t> bytes = MakeArray(count);
    std::vector<double> values(count);
    for (auto _ : state) {
        QORV::GVL::GENERIC::IHeapBinary heap(bytes.data(), static_cast<uint32_t>(bytes.size()));
        QORV::GVL::GENERIC::IBinaryBase& in = heap;
        in.doSkip(8);
        for (uint32_t i = 0; i < count; ++i) in >> values[i];
        benchmark::DoNotOptimize(values.data());
    }
    state.SetBytesProcessed(state.iterations() * count * 8);
}

void BM_PlainMemcpy(benchmark::State& state) {
    const uint32_t count = static_cast<uint32_t>(state.range(0));
    const std::vector<uint8_t> bytes = MakeArray(count);
    std::vector<double> values;
    for (auto _ : state) {
        // After the release below, this resize normally allocates and also zero-fills the
        // elements, so the floor covers more than the copy itself.
        values.resize(count);
        std::memcpy(values.data(), bytes.data() + 8, count * sizeof(double));
        benchmark::DoNotOptimize(values.data());
        // Makes the copied data count as observed; otherwise the compiler could drop the copy,
        // since clear discards it next.
        benchmark::ClobberMemory();
        values.clear();
        values.shrink_to_fit();
    }
    state.SetBytesProcessed(state.iterations() * count * 8);
}

}  // namespace

// The argument is the element count: 8000 and 800000 bytes of doubles.
BENCHMARK(BM_BinaryioArrayBulk)->Arg(1000)->Arg(100000);
BENCHMARK(BM_GvlArrayBulk)->Arg(1000)->Arg(100000);
BENCHMARK(BM_BinaryioPerElement)->Arg(1000)->Arg(100000);
BENCHMARK(BM_GvlPerElement)->Arg(1000)->Arg(100000);
BENCHMARK(BM_PlainMemcpy)->Arg(1000)->Arg(100000);
BENCHMARK_MAIN();
