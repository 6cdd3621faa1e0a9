// The mzXML scan order of an analysis of many MS(n) cycles: whole line-spectrum conversions
// through the exporter, as `lumivane convert` runs them, of 10,000 spectra in cycles of an MS1, an
// MS2 a, an MS3 of a, an MS2 b and an MS3 of b (tests/support/msn_cycle_analyses.h), KVF and KLO.
// Per conversion.
//
// Baseline: the same analysis with every spectrum holding data (Arg 1 = 0). With Arg 1 = 1 the
// MS2 a of every cycle holds no data of the exported kind (KVF: no data at all; KLO: no line
// block), so that every MS3 of a is a scan whose parent is not written and goes first in its
// history: the scan order moves it there. That move must cost no more than the spectra it
// concerns, whatever the analysis's size: the conversion stays within the baseline's cost.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "app/automation/lmv_exporter.h"
#include "tests/support/klo_analysis_builder.h"
#include "tests/support/kvf_analysis_builder.h"
#include "tests/support/msn_cycle_analyses.h"

namespace {

constexpr std::size_t kSpectra = 10000;

/// A temporary folder with the four analyses (KVF, KLO; every spectrum with data or not).
class BenchAnalyses {
public:
    BenchAnalyses() {
        std::string pattern = (std::filesystem::temp_directory_path() / "lmv-bench-msn-XXXXXX").string();
        m_folder = ::mkdtemp(pattern.data());
        const std::filesystem::path registry = m_folder / "registry";
        std::filesystem::create_directories(registry);
        std::ofstream(registry / "HKEY_LOCAL_MACHINE.reg") << "Windows Registry Editor Version 5.00\r\n";
        ::setenv("LUMIVANE_REGISTRY", registry.c_str(), 1);
        QORV::LMV::InitializeProcess();
        for (const bool without : {false, true}) {
            const std::filesystem::path kvf = Folder(false, without);
            std::filesystem::create_directories(kvf);
            lumivane::test::WriteKvfAnalysis(
                lumivane::test::BuildKvfAnalysis(lumivane::test::KvfMsnCycles(kSpectra, without)), kvf);
            const std::filesystem::path klo = Folder(true, without);
            std::filesystem::create_directories(klo);
            lumivane::test::WriteKloAnalysis(
                lumivane::test::BuildKloAnalysis(lumivane::test::KloMsnCycles(kSpectra, without)), klo);
        }
    }
    ~BenchAnalyses() { std::filesystem::remove_all(m_folder); }
    BenchAnalyses(const BenchAnalyses&) = delete;
    BenchAnalyses& operator=(const BenchAnalyses&) = delete;

    std::filesystem::path Folder(bool klo, bool ms2aWithoutData) const {
        return m_folder / (std::string(klo ? "klo" : "kvf") + (ms2aWithoutData ? "-orphans" : "-every") +
                           (klo ? "" : ".d"));
    }
    std::string Output() const { return (m_folder / "out.mzXML").string(); }

private:
    std::filesystem::path m_folder;
};

const BenchAnalyses& Analyses() {
    static const BenchAnalyses analyses;
    return analyses;
}

// Arg 0: 0 KVF, 1 KLO. Arg 1: 0 every spectrum holds data, 1 the MS2 a of each cycle holds none.
void BM_MsnCyclesToMzXml(benchmark::State& state) {
    QORV::LMV::CLMVExporter exporter;
    exporter.SetTargetFormat(0);
    const std::string analysis = Analyses().Folder(state.range(0) != 0, state.range(1) != 0).string();
    for (auto _ : state) {
        if (exporter.ConvertAndLog2(analysis, Analyses().Output(), 0, 0) != 1) {
            state.SkipWithError("conversion failed");
            break;
        }
    }
    state.counters["spectra"] = static_cast<double>(kSpectra);
}

BENCHMARK(BM_MsnCyclesToMzXml)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"klo", "ms2a_without_data"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
