// The text writers' point formatting: one JCAMP-DX page and the point lines of one CSV file for
// a 200,000-point profile and a 2,000-point centroid spectrum, formatted through the text sink
// and written to a temporary output file; time per point and minor page faults per page.
// Baselines: the same table built with snprintf("%f,%f;") into a string, and with
// std::to_chars(fixed, 6) into a reused buffer, neither written.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/engine/conversion_context.h"
#include "app/engine/output_file.h"
#include "app/engine/output_utilities.h"
#include "app/engine/scan_info.h"
#include "app/engine/scan_values.h"
#include "app/engine/text_sink.h"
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

long MinorFaults() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

void Report(benchmark::State& state, long faults) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
    // Seconds per point, shown with a prefix (n: nanoseconds).
    state.counters["s_per_point"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(state.range(0)),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["faults_per_page"] = static_cast<double>(faults) / static_cast<double>(state.iterations());
}

/// One page per iteration, into a file opened anew (untimed) so that it does not grow.
void BM_JcampDxPage(benchmark::State& state) {
    const QORV::LMV::ScanInfo info = Spectrum(static_cast<std::size_t>(state.range(0)));
    const std::string folder = TemporaryFolder();
    QORV::LMV::ConversionContext context;
    QORV::LMV::COutputFile& file = context.Output();
    QORV::LMV::CTextSink sink(file);
    QORV::LMV::CScanValueNotes notes;
    long faults = 0;
    for (auto _ : state) {
        state.PauseTiming();
        file.Open(folder + "/page.dx");
        const long before = MinorFaults();
        state.ResumeTiming();
        QORV::LMV::WriteJcampDxPage(sink, info, notes);
        sink.Flush();
        state.PauseTiming();
        faults += MinorFaults() - before;
        state.ResumeTiming();
    }
    file.Discard();
    ::rmdir(folder.c_str());
    Report(state, faults);
}

/// The point lines of one CSV file per iteration.
void BM_CsvLines(benchmark::State& state) {
    const QORV::LMV::ScanInfo info = Spectrum(static_cast<std::size_t>(state.range(0)));
    const std::string folder = TemporaryFolder();
    QORV::LMV::ConversionContext context;
    QORV::LMV::COutputFile& file = context.Output();
    QORV::LMV::CTextSink sink(file);
    long faults = 0;
    for (auto _ : state) {
        state.PauseTiming();
        file.Open(folder + "/points.csv");
        const long before = MinorFaults();
        state.ResumeTiming();
        // As the writer does for a spectrum whose values are finite: their sums checked, then every
        // point formatted.
        if (!QORV::LMV::SumsAreFinite(info.masses.data(), info.intensities.data(), info.masses.size())) {
            state.SkipWithError("a value is not finite");
            break;
        }
        sink.FixedPairLines(info.masses.data(), info.intensities.data(), info.masses.size(), ',', 6);
        sink.Flush();
        state.PauseTiming();
        faults += MinorFaults() - before;
        state.ResumeTiming();
    }
    file.Discard();
    ::rmdir(folder.c_str());
    Report(state, faults);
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
    Report(state, 0);
}

void BM_ToCharsTable(benchmark::State& state) {
    const QORV::LMV::ScanInfo info = Spectrum(static_cast<std::size_t>(state.range(0)));
    std::vector<char> table(info.masses.size() * 2 * 330);
    for (auto _ : state) {
        char* at = table.data();
        char* const end = table.data() + table.size();
        for (std::size_t i = 0; i < info.masses.size(); ++i) {
            at = std::to_chars(at, end, info.masses[i], std::chars_format::fixed, 6).ptr;
            *at++ = ',';
            at = std::to_chars(at, end, info.intensities[i], std::chars_format::fixed, 6).ptr;
            *at++ = ';';
        }
        benchmark::DoNotOptimize(table.data());
    }
    Report(state, 0);
}

BENCHMARK(BM_JcampDxPage)->Arg(200000)->Arg(20000)->Arg(2000);
BENCHMARK(BM_CsvLines)->Arg(200000)->Arg(20000)->Arg(2000);
BENCHMARK(BM_SnprintfTable)->Arg(200000)->Arg(2000);
BENCHMARK(BM_ToCharsTable)->Arg(200000)->Arg(2000);

}  // namespace

BENCHMARK_MAIN();
