// A whole KVF analysis converted to CSV (one file per spectrum) and to JCAMP-DX (one file), by
// the exporter as a client calls it: the CSV set must not cost much more than the one JCAMP-DX
// file of the same points. Baseline: the JCAMP-DX conversion. Time per conversion of 2,000
// spectra of 40 lines each, into an empty folder and over the previous conversion's files; the
// analysis and the output folder live under /tmp, or under LMV_BENCH_FOLDER when it names a
// folder (to measure on another file system).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/automation/lmv_exporter.h"
#include "tests/support/calibration_blobs.h"
#include "tests/support/kvf_analysis_builder.h"

namespace {

namespace fs = std::filesystem;
using lumivane::test::KvfAnalysisDescription;
using lumivane::test::KvfLinesDescription;
using lumivane::test::KvfSpectrumDescription;

constexpr uint32_t kSpectra = 2000;
constexpr uint32_t kLines = 40;

/// A folder holding the registry stand-in, the analysis run1.d and the output folder out.
const fs::path& Workspace() {
    static const fs::path folder = [] {
        const char* base = std::getenv("LMV_BENCH_FOLDER");
        std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/lmv-bench-XXXXXX";
        const char* made = ::mkdtemp(pattern.data());
        const fs::path root = made != nullptr ? fs::path(made) : fs::path("/tmp/lmv-bench");
        fs::create_directories(root / "registry");
        fs::create_directories(root / "out");
        fs::create_directories(root / "run1.d");
        ::setenv("LUMIVANE_REGISTRY", (root / "registry").c_str(), 1);
        KvfAnalysisDescription d;
        d.calibrationBlob = lumivane::test::LinearCalibrationBlob(100.0, 0.5);
        for (uint32_t s = 0; s < kSpectra; ++s) {
            KvfSpectrumDescription spectrum;
            spectrum.retentionTicks = 1000u * (s + 1);
            spectrum.profile.reset();
            KvfLinesDescription lines;
            for (uint32_t i = 0; i < kLines; ++i) {
                lines.positions.push_back(10.0 * i + 0.25 * (s % 4));
                lines.intensities.push_back(1.0 + i + s);
            }
            spectrum.lines = lines;
            d.spectra.push_back(spectrum);
        }
        lumivane::test::WriteKvfAnalysis(lumivane::test::BuildKvfAnalysis(d), root / "run1.d");
        QORV::LMV::InitializeProcess();
        return root;
    }();
    return folder;
}

/// Converts into the output folder: emptied before each conversion (`fresh`), or holding the
/// previous conversion's files, which the next one replaces.
void Convert(benchmark::State& state, QORV::LMV::OutputFormat format, bool fresh) {
    const fs::path& root = Workspace();
    QORV::LMV::CLMVExporter exporter;
    exporter.SetOutputFormat(format);
    for (auto _ : state) {
        if (fresh) {
            state.PauseTiming();
            fs::remove_all(root / "out");
            fs::create_directories(root / "out");
            state.ResumeTiming();
        }
        if (exporter.ConvertAndLog((root / "run1.d").string(), (root / "out").string(), 1) != 1) {
            state.SkipWithError("the conversion failed; see run1.d/Lumivane.log");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSpectra);
}

void BM_CsvConversion(benchmark::State& state) {
    Convert(state, QORV::LMV::OutputFormat::Csv, state.range(0) != 0);
}
void BM_JcampDxConversion(benchmark::State& state) {
    Convert(state, QORV::LMV::OutputFormat::JcampDx, state.range(0) != 0);
}

// Argument 1: into an empty folder; 0: replacing the previous conversion's files.
BENCHMARK(BM_CsvConversion)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JcampDxConversion)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
