// The mzData writer's spectrum: one profile spectrum of the fake analysis read by the spectrum
// reader (FillScanInfo) and written as a whole spectrum element (network-order packing and base64
// of both arrays, base peak, total ion current, the element lines) against its two floors: the
// reader's array step and the encoding alone on the same data (ReadDataArrays, EncodePeakTexts), and writing
// the two base64 texts to a fresh output file. 200,000 and 2,000 points, 32-bit values; throughput per point.

#include "app/writers/mzdata_writer.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/engine/export_job.h"
#include "app/engine/output_file.h"
#include "app/engine/peak_encoding.h"
#include "app/engine/scan_info.h"
#include "tests/support/fake_acquired_data.h"
#include "tests/support/spectrum_records.h"

namespace {

using lumivane::test::FakeAnalysisDescription;
using lumivane::test::FakeSpectrumDescription;

/// A job over one profile spectrum of `points` points, no zero intensities.
QORV::LMV::ExportJobData MakeJob(std::size_t points) {
    FakeSpectrumDescription spectrum;
    std::vector<double> intensities(points);
    for (std::size_t i = 0; i < points; ++i) intensities[i] = 1.0 + static_cast<double>(i % 977);
    spectrum.profile = intensities;
    spectrum.c0 = 100.0;
    spectrum.c1 = 0.01;
    spectrum.retentionTime = 12.0;
    FakeAnalysisDescription description;
    description.spectra.push_back(spectrum);
    QORV::LMV::ExportJobData job;
    job.analysis = lumivane::test::MakeFakeAcquiredData(description);
    job.records = lumivane::test::RecordsOf(*job.analysis);
    job.exportProfile = true;
    return job;
}

std::string OutputPath() {
    return (std::filesystem::temp_directory_path() / ("lmv-bench-mzdata-" + std::to_string(::getpid())))
        .string();
}

void BM_MzDataSpectrum(benchmark::State& state) {
    const QORV::LMV::ExportJobData job = MakeJob(static_cast<std::size_t>(state.range(0)));
    QORV::LMV::ConversionContext context;
    QORV::LMV::COutputFile& file = context.Output();
    const std::string path = OutputPath();
    QORV::LMV::CXmlStreamWriter markup(file);
    QORV::LMV::CMzDataWriter writer(context, job, false);
    // One record for every spectrum, as the writer's own loop keeps it; the reader fills it
    // each time, as the writer's loop does.
    QORV::LMV::ScanInfo info;
    for (auto _ : state) {
        state.PauseTiming();
        file.Open(path);  // a fresh file, so the output does not grow over the run
        state.ResumeTiming();
        QORV::LMV::FillScanInfo(job, 0, info);
        info.spectrumNumber = 1;
        writer.WriteMzDataSpectrum(markup, info);
        markup.Flush();
        benchmark::DoNotOptimize(info.peakCount);
    }
    file.Discard();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_EncodePeaksOnly(benchmark::State& state) {
    const QORV::LMV::ExportJobData job = MakeJob(static_cast<std::size_t>(state.range(0)));
    const QORV::LMV::SpectrumDataPtr data = job.records.front().spectrum->GetRawData();
    std::string pairs;
    std::string masses;
    std::string intensities;
    std::vector<double> massList;
    std::vector<double> intensityList;
    const QORV::LMV::ConversionContext context;
    for (auto _ : state) {
        static_cast<void>(QORV::LMV::ReadDataArrays(*data, false, nullptr, massList, intensityList));
        const int32_t peakCount =
            QORV::LMV::EncodePeakTexts(context, massList, intensityList, false, pairs, masses, intensities);
        benchmark::DoNotOptimize(peakCount);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

/// The output's floor: the two base64 texts of the spectrum written to a fresh output file.
void BM_WriteArraysOnly(benchmark::State& state) {
    const std::string text(static_cast<std::size_t>(state.range(0)) * 4 / 3 * 4, 'Q');
    QORV::LMV::COutputFile file;
    const std::string path = OutputPath();
    for (auto _ : state) {
        state.PauseTiming();
        file.Open(path);
        state.ResumeTiming();
        file.Write(text);
        file.Write(text);
    }
    file.Discard();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(BM_MzDataSpectrum)->Arg(200000)->Arg(2000);
BENCHMARK(BM_EncodePeaksOnly)->Arg(200000)->Arg(2000);
BENCHMARK(BM_WriteArraysOnly)->Arg(200000)->Arg(2000);

}  // namespace

BENCHMARK_MAIN();
