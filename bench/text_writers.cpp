// The JCAMP-DX page writer: one page of a 200,000-point profile and of a 2,000-point centroid
// spectrum, formatted and written to a temporary output file; throughput per point. Baseline:
// the same table text built with snprintf("%f,%f;") into a string, without writing it.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/engine/conversion_context.h"
#include "app/engine/output_file.h"
#include "app/engine/scan_info.h"
#include "app/writers/jcamp_dx_writer.h"

namespace {

QORV::LMV::ScanInfo Spectrum(std::size_t points) {
    QORV::LMV::ScanInfo info;
    info.retentionTime = 12.5;
    for (std::size_t i = 0; i < points; ++i) {
        info.masses.push_back(100.0 + 0.01 * static_cast<double>(i));
        info.intensities.push_back(static_cast<double>((i * 7919) % 100000) * 0.25);
    }
    return info;
}

std::string TemporaryFolder() {
    char pattern[] = "/tmp/lmv-bench-XXXXXX";
    const char* folder = ::mkdtemp(pattern);
    return folder ? std::string(folder) : std::string("/tmp");
}

void BM_JcampDxPage(benchmark::State& state) {
    const QORV::LMV::ScanInfo info = Spectrum(static_cast<std::size_t>(state.range(0)));
    const std::string folder = TemporaryFolder();
    QORV::LMV::ConversionContext context;
    QORV::LMV::COutputFile& file = context.Output();
    for (auto _ : state) {
        state.PauseTiming();
        file.Open(folder + "/page.dx");
        state.ResumeTiming();
        QORV::LMV::WriteJcampDxPage(file, info);
    }
    file.Discard();
    ::rmdir(folder.c_str());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_SnprintfTable(benchmark::State& state) {
    const QORV::LMV::ScanInfo info = Spectrum(static_cast<std::size_t>(state.range(0)));
    std::string table;
    for (auto _ : state) {
        table.clear();
        char point[96];
        for (std::size_t i = 0; i < info.masses.size(); ++i) {
            const int length =
                std::snprintf(point, sizeof point, "%f,%f;", info.masses[i], info.intensities[i]);
            table.append(point, static_cast<std::size_t>(length));
        }
        benchmark::DoNotOptimize(table.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(BM_JcampDxPage)->Arg(200000)->Arg(2000);
BENCHMARK(BM_SnprintfTable)->Arg(200000)->Arg(2000);

}  // namespace

BENCHMARK_MAIN();
