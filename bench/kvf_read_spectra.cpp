// Reading the spectra of a KVF analysis through the data-access interfaces: the conversion's
// hot path.
//
// BM_WalkSpectra: walk GetSpectra and, per spectrum, take the parameter (precursors, time,
// polarity), the profile intensities as double with their masses and the line intensities as
// double with their masses. Arg 0 is the profile length (20,000 points with 1,000 peaks, or 10
// points with 10 peaks for the fixed cost per spectrum); 500 spectra.
// BM_PreadBaseline: one pread of the same payload byte ranges (each profile and each line
// record) into reused buffers plus the float-to-double widening of the profile.
// Items are spectra, bytes the profile and line payload; s_per_spectrum is the time per spectrum.
// BM_PeakMemory: one walk over 200 or 2,000 spectra of 20,000 points that holds nothing beyond
// the spectrum in hand; the counter peak_rss_growth_MB is the highest resident size sampled
// after each spectrum less the size before the walk. It stays bounded by the largest spectrum,
// not by the analysis.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "backends/kvf/frontend/kvf_read_acq_data.h"
#include "platform/files/file_io.h"
#include "tests/support/calibration_blobs.h"
#include "tests/support/kvf_analysis_builder.h"

using namespace QORV::OMRA;
using lumivane::test::KvfAnalysisDescription;
using lumivane::test::KvfLinesDescription;
using lumivane::test::KvfProfileDescription;
using lumivane::test::KvfSpectrumDescription;

namespace {

constexpr uint32_t kScanHeadSize = 44;

// A temporary folder holding an analysis of `spectra` spectra with `points`-point Real32
// profiles and `peaks` float32 lines each, with the byte ranges of their payloads.
class BenchAnalysis {
public:
    BenchAnalysis(int64_t spectra, int64_t points, int64_t peaks) {
        std::string pattern = (std::filesystem::temp_directory_path() / "lmv-bench-kvf-XXXXXX").string();
        m_folder = ::mkdtemp(pattern.data());
        KvfAnalysisDescription d;
        d.calibrationBlob = lumivane::test::StandardLinearCalibrationBlob();
        std::vector<double> profile(static_cast<size_t>(points));
        for (size_t i = 0; i < profile.size(); ++i) profile[i] = static_cast<double>(i % 1000) * 0.5;
        KvfLinesDescription lines;
        lines.layout = 1;
        for (int64_t i = 0; i < peaks; ++i) {
            lines.positions.push_back(static_cast<double>(i) * 2.0 + 0.25);
            lines.intensities.push_back(static_cast<double>(i % 97) * 10.0);
        }
        for (int64_t s = 0; s < spectra; ++s) {
            KvfSpectrumDescription spectrum;
            spectrum.retentionTicks = static_cast<uint64_t>(s + 1) * 10;
            spectrum.msLevel = s % 2 == 0 ? 1 : 2;
            spectrum.precursors = {500.25f};
            spectrum.profile = KvfProfileDescription{9, profile, {}};
            spectrum.lines = lines;
            d.spectra.push_back(spectrum);
        }
        const auto image = lumivane::test::BuildKvfAnalysis(d);
        lumivane::test::WriteKvfAnalysis(image, m_folder);
        for (const auto& offsets : image.spectra) {
            m_ranges.push_back({offsets.scan + kScanHeadSize, static_cast<size_t>(points) * sizeof(float)});
            uint32_t lineSize = 0;
            std::memcpy(&lineSize, image.analysis.data() + offsets.line, sizeof(lineSize));
            m_ranges.push_back({offsets.line, lineSize});
        }
        m_path = (std::filesystem::path(m_folder) / "analysis.kvf").string();
    }
    ~BenchAnalysis() { std::filesystem::remove_all(m_folder); }
    BenchAnalysis(const BenchAnalysis&) = delete;
    BenchAnalysis& operator=(const BenchAnalysis&) = delete;

    struct Range {
        uint64_t offset;
        size_t size;
    };
    const std::string& Path() const { return m_path; }
    const std::vector<Range>& Ranges() const { return m_ranges; }
    int64_t PayloadBytes() const {
        int64_t total = 0;
        for (const Range& range : m_ranges) total += static_cast<int64_t>(range.size);
        return total;
    }

private:
    std::string m_folder;
    std::string m_path;
    std::vector<Range> m_ranges;
};

// One analysis per shape, built once for all the benchmarks that use it.
const BenchAnalysis& Analysis(int64_t spectra, int64_t points, int64_t peaks) {
    static std::map<std::vector<int64_t>, std::unique_ptr<BenchAnalysis>> analyses;
    auto& slot = analyses[{spectra, points, peaks}];
    if (!slot) slot = std::make_unique<BenchAnalysis>(spectra, points, peaks);
    return *slot;
}

int64_t PeaksFor(int64_t points) { return points >= 1000 ? 1000 : points; }

// Everything the conversion takes from one spectrum, into reused buffers.
struct SpectrumBuffers {
    std::vector<double> precursors;
    std::vector<double> intensities;
    std::vector<double> masses;
};

void ReadSpectrum(const READ::IMSSpectrum& spectrum, SpectrumBuffers& buffers) {
    const auto parameter = spectrum.GetParameter();
    double seconds = 0.0;
    int32_t polarity = 0;
    parameter->GetPrecursorMasses(buffers.precursors);
    parameter->GetTimeStamp(seconds);
    parameter->GetPolarity(polarity);
    benchmark::DoNotOptimize(seconds);
    benchmark::DoNotOptimize(polarity);
    if (const auto raw = spectrum.GetRawData()) {
        raw->GetIntensities(buffers.intensities);
        raw->GetMasses(buffers.masses);
        benchmark::DoNotOptimize(buffers.masses.data());
    }
    if (const auto lines = spectrum.GetReducedData()) {
        lines->GetIntensities(buffers.intensities);
        lines->GetMasses(buffers.masses);
        benchmark::DoNotOptimize(buffers.masses.data());
    }
}

// Reads every spectrum; a failure (a build whose calibration blob reader cannot give the masses)
// ends the benchmark with its text.
bool ReadAll(const std::vector<std::shared_ptr<const READ::IMSSpectrum>>& spectra, SpectrumBuffers& buffers,
             benchmark::State& state) {
    try {
        for (const auto& spectrum : spectra) ReadSpectrum(*spectrum, buffers);
        return true;
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return false;
    }
}

// Seconds per spectrum, shown with a prefix (u: microseconds), to set beside the baseline's.
benchmark::Counter PerSpectrum(int64_t spectraCount) {
    return benchmark::Counter(static_cast<double>(spectraCount),
                              benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_WalkSpectra(benchmark::State& state) {
    const int64_t spectraCount = 500;
    const BenchAnalysis& analysis = Analysis(spectraCount, state.range(0), PeaksFor(state.range(0)));
    RegisterKvfOpeners();
    const auto data = READ::IAcquiredData::Open(analysis.Path());
    SpectrumBuffers buffers;
    std::vector<std::shared_ptr<const READ::IMSSpectrum>> spectra;
    for (auto _ : state) {
        data->GetSpectra(spectra);
        if (!ReadAll(spectra, buffers, state)) return;
    }
    state.SetItemsProcessed(state.iterations() * spectraCount);
    state.SetBytesProcessed(state.iterations() * analysis.PayloadBytes());
    state.counters["s_per_spectrum"] = PerSpectrum(spectraCount);
}
BENCHMARK(BM_WalkSpectra)->Arg(10)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_PreadBaseline(benchmark::State& state) {
    const int64_t spectraCount = 500;
    const BenchAnalysis& analysis = Analysis(spectraCount, state.range(0), PeaksFor(state.range(0)));
    lumivane::platform::FileDescriptor file;
    if (lumivane::platform::OpenFile(analysis.Path(), {}, file)) {
        state.SkipWithError("cannot open the analysis");
        return;
    }
    std::vector<uint8_t> bytes;
    std::vector<double> widened;
    for (auto _ : state) {
        bool profile = true;  // ranges alternate: profile payload, line record
        for (const auto& range : analysis.Ranges()) {
            bytes.resize(range.size);
            if (::pread(file.Get(), bytes.data(), range.size, static_cast<off_t>(range.offset)) !=
                static_cast<ssize_t>(range.size)) {
                state.SkipWithError("short read");
                return;
            }
            if (profile) {
                const size_t count = range.size / sizeof(float);
                widened.resize(count);
                for (size_t i = 0; i < count; ++i) {
                    float value = 0.0f;
                    std::memcpy(&value, bytes.data() + i * sizeof(float), sizeof(value));
                    widened[i] = static_cast<double>(value);
                }
                benchmark::DoNotOptimize(widened.data());
            }
            profile = !profile;
        }
    }
    state.SetItemsProcessed(state.iterations() * spectraCount);
    state.SetBytesProcessed(state.iterations() * analysis.PayloadBytes());
    state.counters["s_per_spectrum"] = PerSpectrum(spectraCount);
}
BENCHMARK(BM_PreadBaseline)->Arg(10)->Arg(20000)->Unit(benchmark::kMillisecond);

// The process's resident size now, from /proc/self/statm (0 when it cannot be read).
double ResidentMegabytes() {
    std::string text;
    if (lumivane::platform::ReadFile("/proc/self/statm", 4096, text)) return 0.0;
    const size_t blank = text.find(' ');
    if (blank == std::string::npos) return 0.0;
    const double pages = std::strtod(text.c_str() + blank + 1, nullptr);
    return pages * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void BM_PeakMemory(benchmark::State& state) {
    const int64_t spectraCount = state.range(0);
    const int64_t points = 20000;
    const BenchAnalysis& analysis = Analysis(spectraCount, points, PeaksFor(points));
    RegisterKvfOpeners();
    const auto data = READ::IAcquiredData::Open(analysis.Path());
    SpectrumBuffers buffers;
    const double before = ResidentMegabytes();
    double peak = before;
    for (auto _ : state) {
        std::vector<std::shared_ptr<const READ::IMSSpectrum>> spectra;
        data->GetSpectra(spectra);
        // The list is kept for the whole walk, as a converter keeps it: only the parts that a
        // caller holds may stay in memory.
        for (const auto& spectrum : spectra) {
            if (!ReadAll({spectrum}, buffers, state)) return;
            const double now = ResidentMegabytes();
            if (now > peak) peak = now;
        }
    }
    state.counters["peak_rss_growth_MB"] = peak - before;
    state.SetItemsProcessed(state.iterations() * spectraCount);
}
BENCHMARK(BM_PeakMemory)->Arg(200)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
