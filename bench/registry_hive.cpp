// Reading a hive whose one key path is very deep, as a damaged or hostile hive file may hold.
//
// RegistryHive::Parse of "[HKEY_CURRENT_USER\a\a…\a]" with one value, against the obvious
// baseline: one pass over the same bytes splitting the path at each '\'. Reading is linear in
// the file's size, so the time per component stays the same from 1,000 to 8,000 components.
// Throughput is per byte of the hive text.
//
// BM_ParseLongHexValue reads one large binary value written over many continuation lines, as an
// export writes it: a parser that re-copied the value for every line would grow quadratically.

#include "platform/registry/registry_hive.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "tests/support/registry_texts.h"

using lumivane::platform::RegistryHive;
using lumivane::platform::RegistryRoot;

namespace {

std::string DeepHive(int64_t components) {
    std::string text = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER";
    for (int64_t i = 0; i < components; ++i) text += "\\a";
    text += "]\r\n\"Value\"=dword:00000001\r\n";
    return text;
}

void BM_ParseDeepKeyPath(benchmark::State& state) {
    const std::string text = DeepHive(state.range(0));
    for (auto _ : state) {
        const RegistryHive hive = RegistryHive::Parse(RegistryRoot::CurrentUser, text);
        benchmark::DoNotOptimize(&hive);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.counters["per_component"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(state.range(0)),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/// Splits the path of the same text once, counting its key names.
void BM_SplitKeyPath(benchmark::State& state) {
    const std::string text = DeepHive(state.range(0));
    for (auto _ : state) {
        std::string_view rest(text);
        std::size_t names = 0;
        for (std::size_t slash = rest.find('\\'); slash != std::string_view::npos; slash = rest.find('\\')) {
            ++names;
            rest.remove_prefix(slash + 1);
        }
        benchmark::DoNotOptimize(names);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_ParseLongHexValue(benchmark::State& state) {
    const std::string text = lumivane::test::LongHexValueHive(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        const RegistryHive hive = RegistryHive::Parse(RegistryRoot::CurrentUser, text);
        benchmark::DoNotOptimize(&hive);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

}  // namespace

BENCHMARK(BM_ParseLongHexValue)->Arg(64 << 10)->Arg(2 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitKeyPath)->Arg(1000)->Arg(8000);
BENCHMARK(BM_ParseDeepKeyPath)->Arg(1000)->Arg(8000);

BENCHMARK_MAIN();
