// The mzXML and mzData writers over whole documents: 4,000 spectra of 20,000 profile points (one
// fake spectrum listed 4,000 times, so the data stays small), 32-bit, written through a
// context's output file whose descriptor points at /dev/null; per document.
//
// Floors: reading the same spectra through the data-access interfaces alone (parameter, profile
// data, intensities and m/z values), and reading through the spectrum reader (FillScanInfo) plus
// the base64 peak encoding the writer does.
// What a writer costs beyond them is its document work; the counter write_calls is the number of
// writes a document takes.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/engine/export_job.h"
#include "app/engine/output_file.h"
#include "app/engine/peak_encoding.h"
#include "app/engine/scan_info.h"
#include "app/writers/mzdata_writer.h"
#include "app/writers/mzxml_writer.h"
#include "tests/support/fake_acquired_data.h"
#include "tests/support/spectrum_records.h"

namespace {

using lumivane::test::FakeAnalysisDescription;
using lumivane::test::FakeSpectrumDescription;

/// A job of `count` profile spectra of `points` points each, no zero intensities.
QORV::LMV::ExportJobData MakeJob(std::size_t count, std::size_t points) {
    FakeSpectrumDescription spectrum;
    std::vector<double> intensities(points);
    for (std::size_t i = 0; i < points; ++i) intensities[i] = 1.0 + static_cast<double>(i % 977);
    spectrum.profile = intensities;
    spectrum.c0 = 100.0;
    spectrum.c1 = 0.01;
    spectrum.retentionTime = 12.0;
    spectrum.polarity = 0;
    spectrum.scanMode = 0;
    FakeAnalysisDescription description;
    description.spectra.push_back(spectrum);
    QORV::LMV::ExportJobData job;
    job.analysis = lumivane::test::MakeFakeAcquiredData(description);
    std::vector<std::shared_ptr<const QORV::OMRA::READ::IMSSpectrum>> one;
    job.analysis->GetSpectra(one);
    for (std::size_t i = 0; i < count; ++i)
        job.records.push_back(lumivane::test::MakeSpectrumRecord(one.front(), static_cast<int32_t>(i)));
    job.exportProfile = true;
    return job;
}

/// A conversion context whose output file is a temporary file with its descriptor pointed at
/// /dev/null: checks and hashing run as for a real file, the disk stays out.
class NullOutput {
public:
    NullOutput() {
        const std::string path = (std::filesystem::temp_directory_path() /
                                  ("lumivane_bench_documents_" + std::to_string(::getpid())))
                                     .string();
        context.Output().Open(path, true);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null < 0 || ::dup2(null, context.Output().GetDescriptor()) < 0) std::abort();
        ::close(null);
    }
    ~NullOutput() { context.Output().Discard(); }
    NullOutput(const NullOutput&) = delete;
    NullOutput& operator=(const NullOutput&) = delete;

    QORV::LMV::ConversionContext context;
};

std::size_t Spectra(const benchmark::State& state) { return static_cast<std::size_t>(state.range(0)); }
std::size_t Points(const benchmark::State& state) { return static_cast<std::size_t>(state.range(1)); }

void SetPoints(benchmark::State& state) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * Spectra(state) * Points(state)));
}

void BM_ReadSpectraOnly(benchmark::State& state) {
    const QORV::LMV::ExportJobData job = MakeJob(Spectra(state), Points(state));
    std::vector<double> masses;
    std::vector<double> intensities;
    for (auto _ : state) {
        for (const auto& record : job.records) {
            const auto parameter = record.spectrum->GetParameter();
            const auto data = record.spectrum->GetRawData();
            data->GetIntensities(intensities);
            data->GetMasses(masses);
            benchmark::DoNotOptimize(masses.data());
            benchmark::DoNotOptimize(parameter.get());
        }
    }
    SetPoints(state);
}

void BM_ReadAndEncode(benchmark::State& state) {
    const QORV::LMV::ExportJobData job = MakeJob(Spectra(state), Points(state));
    const QORV::LMV::ConversionContext context;
    QORV::LMV::ScanInfo info;
    std::string pairs;
    std::string massText;
    std::string intensityText;
    for (auto _ : state) {
        for (std::size_t i = 0; i < job.records.size(); ++i) {
            QORV::LMV::FillScanInfo(job, i, info);
            const int32_t peaks = QORV::LMV::EncodePeakTexts(context, info.masses, info.intensities, false,
                                                             pairs, massText, intensityText);
            benchmark::DoNotOptimize(peaks);
        }
    }
    SetPoints(state);
}

void BM_MzXmlDocument(benchmark::State& state) {
    const QORV::LMV::ExportJobData job = MakeJob(Spectra(state), Points(state));
    NullOutput output;
    QORV::LMV::COutputFile& file = output.context.Output();
    uint64_t writes = 0;
    for (auto _ : state) {
        const uint64_t before = file.WriteCount();
        QORV::LMV::WriteMzXml(output.context, job, false);
        writes = file.WriteCount() - before;
    }
    SetPoints(state);
    state.counters["write_calls"] = static_cast<double>(writes);
}

void BM_MzDataDocument(benchmark::State& state) {
    const QORV::LMV::ExportJobData job = MakeJob(Spectra(state), Points(state));
    NullOutput output;
    QORV::LMV::COutputFile& file = output.context.Output();
    uint64_t writes = 0;
    for (auto _ : state) {
        const uint64_t before = file.WriteCount();
        QORV::LMV::CMzDataWriter writer(output.context, job, false);
        writer.WriteDocument();
        writes = file.WriteCount() - before;
    }
    SetPoints(state);
    state.counters["write_calls"] = static_cast<double>(writes);
}

// Spectra, points.
#define LMV_DOCUMENT_ARGS ->Args({4000, 20000})->Args({200, 2000})->Unit(benchmark::kMillisecond)
BENCHMARK(BM_ReadSpectraOnly) LMV_DOCUMENT_ARGS;
BENCHMARK(BM_ReadAndEncode) LMV_DOCUMENT_ARGS;
BENCHMARK(BM_MzXmlDocument) LMV_DOCUMENT_ARGS;
BENCHMARK(BM_MzDataDocument) LMV_DOCUMENT_ARGS;

}  // namespace

BENCHMARK_MAIN();
