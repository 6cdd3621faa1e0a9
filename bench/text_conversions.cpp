// A whole KVF analysis converted to CSV (one file per spectrum) and to JCAMP-DX (one file), by
// the exporter as a client calls it: the CSV set must not cost much more than the one JCAMP-DX
// file of the same points. Baseline: the JCAMP-DX conversion. Time per conversion of 2,000
// spectra of 40 lines each, into an empty folder and over the previous conversion's files; the
// analysis and the output folder live under /tmp, or under LMV_BENCH_FOLDER when it names a
// folder (to measure on another file system).
//
// BM_CsvProfileConversion: the profile export to CSV of 100 spectra of 20,000 points (Real32, a
// linear calibration), by the exporter. Baseline BM_CsvProfilePlainLoop: the same spectra read
// through the data-access interfaces and their points formatted by a plain loop (the same fixed
// writer, no test of any value), each file written and staged as the writer does. What the
// conversion costs beyond it is the writer's checks, naming and bookkeeping. Per conversion.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/automation/lmv_exporter.h"
#include "app/engine/output_file.h"
#include "foundation/sysutils/src/lib/number_text.h"
#include "omra/src/omradef/read_interfaces.h"
#include "tests/support/calibration_blobs.h"
#include "tests/support/kvf_analysis_builder.h"

namespace {

namespace fs = std::filesystem;
using lumivane::test::KvfAnalysisDescription;
using lumivane::test::KvfLinesDescription;
using lumivane::test::KvfSpectrumDescription;

constexpr uint32_t kSpectra = 2000;
constexpr uint32_t kLines = 40;
constexpr uint32_t kProfileSpectra = 100;
constexpr std::size_t kProfilePoints = 20000;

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

        // The profile analysis: intensities from a fixed pseudo-random sequence, as a detector
        // gives them (digits of every length).
        KvfAnalysisDescription profiles;
        profiles.calibrationBlob = lumivane::test::LinearCalibrationBlob(100.0, 0.5);
        uint32_t noise = 12345;
        for (uint32_t s = 0; s < kProfileSpectra; ++s) {
            KvfSpectrumDescription spectrum;
            spectrum.retentionTicks = 1000u * (s + 1);
            std::vector<double> values(kProfilePoints);
            for (double& value : values) {
                noise = noise * 1103515245u + 12345u;
                value = static_cast<double>(noise >> 16) * 0.25;
            }
            spectrum.profile = lumivane::test::KvfProfileDescription{9, values, {}};
            profiles.spectra.push_back(spectrum);
        }
        fs::create_directories(root / "profile.d");
        fs::create_directories(root / "profile-out");
        lumivane::test::WriteKvfAnalysis(lumivane::test::BuildKvfAnalysis(profiles), root / "profile.d");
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

void BM_CsvProfileConversion(benchmark::State& state) {
    const fs::path& root = Workspace();
    QORV::LMV::CLMVExporter exporter;
    exporter.SetOutputFormat(QORV::LMV::OutputFormat::Csv);
    for (auto _ : state) {
        if (exporter.ConvertAndLog2((root / "profile.d").string(), (root / "profile-out" / "run").string(), 0,
                                    1) != 1) {
            state.SkipWithError("the conversion failed");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kProfileSpectra * kProfilePoints));
}

void BM_CsvProfilePlainLoop(benchmark::State& state) {
    const fs::path& root = Workspace();
    const auto analysis =
        QORV::OMRA::READ::IAcquiredData::Open((root / "profile.d" / "analysis.kvf").string());
    std::vector<double> masses;
    std::vector<double> intensities;
    std::vector<char> text;
    QORV::LMV::COutputFile file;
    for (auto _ : state) {
        std::vector<std::shared_ptr<const QORV::OMRA::READ::IMSSpectrum>> spectra;
        analysis->GetSpectra(spectra);
        for (std::size_t s = 0; s < spectra.size(); ++s) {
            const auto data = spectra[s]->GetRawData();
            data->GetMasses(masses);
            data->GetIntensities(intensities);
            file.Open((root / "profile-out" / ("plain_" + std::to_string(s) + ".csv")).string());
            const char header[] = "\"M/Z\", \"Intensity\"\r\n";
            text.resize(sizeof header - 1 + masses.size() * 2 * qorv::sys::kFixedTextRoom(6));
            char* at = std::copy(header, header + sizeof header - 1, text.data());
            for (std::size_t i = 0; i < masses.size(); ++i) {
                at = qorv::sys::writeFixed(at, masses[i], 6);
                *at++ = ',';
                at = qorv::sys::writeFixed(at, intensities[i], 6);
                *at++ = '\r';
                *at++ = '\n';
            }
            file.Write(text.data(), static_cast<std::size_t>(at - text.data()));
            file.Stage();
        }
        file.CommitStaged();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kProfileSpectra * kProfilePoints));
}

// Argument 1: into an empty folder; 0: replacing the previous conversion's files.
BENCHMARK(BM_CsvConversion)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JcampDxConversion)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
// Over the previous conversion's files.
BENCHMARK(BM_CsvProfileConversion)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CsvProfilePlainLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
