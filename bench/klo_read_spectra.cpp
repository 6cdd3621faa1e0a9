// Reading the spectra of a KLO analysis through the data-access interfaces: the conversion's hot
// path for analysis.klo.
//
// BM_WalkSpectra: open through IAcquiredData::Open, walk GetSpectra and, per spectrum, take the
// parameter (precursors, time, polarity), the profile intensities as double with their masses
// and the line intensities as double with their masses. Arg 0 is the profile length (20,000
// plain Int32 points with 1,000 lines, or 10 points with 10 lines for the fixed cost per
// spectrum); Arg 1 stores the data blocks as zlib streams. 500 spectra.
// BM_PreadBaseline: one pread of the same stored payload byte ranges (each line and each profile
// block) into reused buffers, inflated with zlib's one-shot uncompress when stored compressed,
// with the profile's int32 words and the lines' floats widened to double.
// Items are spectra, bytes the payload bytes; s_per_spectrum is the time per spectrum.
// BM_PeakMemory: one walk over 200 or 2,000 spectra of 20,000 points that holds nothing beyond
// the spectrum in hand; peak_rss_growth_MB is the highest resident size sampled after each
// spectrum less the size before the walk. It stays bounded by the largest spectrum, not by the
// analysis.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "backends/klo/frontend/klo_opener.h"
#include "omra/src/omradef/read_interfaces.h"
#include "platform/files/file_io.h"
#include "tests/support/byte_builder.h"
#include "tests/support/klo_analysis_builder.h"

using namespace QORV::OMRA;
using lumivane::test::KloAnalysisDescription;
using lumivane::test::KloLinePayloadDescription;
using lumivane::test::KloProfilePayloadDescription;
using lumivane::test::KloSpectrumDescription;

namespace {

constexpr int64_t kSpectra = 500;
/// Tarnex block header in front of every stored payload.
constexpr uint64_t kBlockHeadSize = 48;
constexpr std::size_t kProfileHeadSize = 96;
constexpr std::size_t kLineHeadSize = 72;

// A temporary folder holding a KLO analysis of `spectra` spectra with `points`-point plain Int32
// profiles and `lines` lines each, with the stored byte ranges of their data blocks.
class BenchAnalysis {
public:
    BenchAnalysis(int64_t spectra, int64_t points, int64_t lines, bool compress) {
        std::string pattern = (std::filesystem::temp_directory_path() / "lmv-bench-klo-XXXXXX").string();
        m_folder = ::mkdtemp(pattern.data());
        KloProfilePayloadDescription profile;
        profile.constant = 10;
        profile.first = 1000;
        profile.last = profile.first + static_cast<int32_t>(points) - 1;
        for (int64_t i = 0; i < points; ++i) profile.words.push_back(static_cast<int32_t>(i % 1000) * 3);
        KloLinePayloadDescription lineData;
        lineData.constant = 10.0f;
        lineData.items = {lumivane::test::KloValuesItem({{11, lumivane::test::KloFloatBits(35.0f)}}),
                          lumivane::test::KloPrecursorFixedItem(500.25f, 0.0f, 0.0f, 0.0f)};
        for (int64_t i = 0; i < lines; ++i)
            lineData.lines.emplace_back(static_cast<float>(i) * 2.0f + 100.25f,
                                        static_cast<float>(i % 97) * 10.0f);
        const std::vector<uint8_t> profileBytes = lumivane::test::KloProfilePayload(profile);
        const std::vector<uint8_t> lineBytes = lumivane::test::KloLinePayload(lineData);
        m_profileSize = profileBytes.size();
        m_lineSize = lineBytes.size();

        KloAnalysisDescription d;
        for (int64_t s = 0; s < spectra; ++s) {
            KloSpectrumDescription spectrum;
            spectrum.number = static_cast<uint32_t>(s + 1);
            spectrum.ticks = static_cast<uint64_t>(s + 1) * 15625;
            spectrum.low = 100.0f;
            spectrum.high = 2000.0f;
            spectrum.precursorBytes = lumivane::test::ByteBuilder().F32(500.25f).Take();
            spectrum.codeBytes = lumivane::test::ByteBuilder().F32(0).F32(0).F32(1.0f).F32(2.0f).Take();
            spectrum.blocks.linePayload = lineBytes;
            spectrum.blocks.profilePayload = profileBytes;
            spectrum.blocks.compress = compress;
            d.spectra.push_back(spectrum);
        }
        const lumivane::test::TarnexImage image = lumivane::test::BuildKloAnalysis(d);
        lumivane::test::WriteKloAnalysis(image, m_folder);
        // The spectra's blocks come last, line then profile per spectrum.
        const auto& blocks = image.sessions.at(0).blocks;
        for (std::size_t i = blocks.size() - 2 * static_cast<std::size_t>(spectra); i < blocks.size(); ++i)
            m_ranges.push_back(
                {blocks[i].offset + kBlockHeadSize, blocks[i].storedSize, blocks[i].compressed});
        m_path = (std::filesystem::path(m_folder) / "analysis.klo").string();
    }
    ~BenchAnalysis() {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    BenchAnalysis(const BenchAnalysis&) = delete;
    BenchAnalysis& operator=(const BenchAnalysis&) = delete;

    struct Range {
        uint64_t offset;
        uint32_t size;
        bool compressed;
    };
    const std::string& Path() const { return m_path; }
    const std::vector<Range>& Ranges() const { return m_ranges; }
    std::size_t ProfileSize() const { return m_profileSize; }
    std::size_t LineSize() const { return m_lineSize; }
    int64_t PayloadBytes() const {
        return static_cast<int64_t>(m_ranges.size() / 2 * (m_profileSize + m_lineSize));
    }

private:
    std::string m_folder;
    std::string m_path;
    std::vector<Range> m_ranges;
    std::size_t m_profileSize = 0;
    std::size_t m_lineSize = 0;
};

// One analysis per shape, built once for all the benchmarks that use it.
const BenchAnalysis& Analysis(int64_t spectra, int64_t points, bool compress) {
    static std::map<std::vector<int64_t>, std::unique_ptr<BenchAnalysis>> analyses;
    auto& slot = analyses[{spectra, points, compress ? 1 : 0}];
    const int64_t lines = points >= 1000 ? 1000 : points;
    if (!slot) slot = std::make_unique<BenchAnalysis>(spectra, points, lines, compress);
    return *slot;
}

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

std::shared_ptr<const READ::IAcquiredData> OpenAnalysis(const BenchAnalysis& analysis) {
    RegisterKloOpener();
    return READ::IAcquiredData::Open(analysis.Path());
}

void BM_WalkSpectra(benchmark::State& state) {
    const BenchAnalysis& analysis = Analysis(kSpectra, state.range(0), state.range(1) != 0);
    const auto data = OpenAnalysis(analysis);
    SpectrumBuffers buffers;
    std::vector<std::shared_ptr<const READ::IMSSpectrum>> spectra;
    for (auto _ : state) {
        data->GetSpectra(spectra);
        if (!ReadAll(spectra, buffers, state)) return;
    }
    state.SetItemsProcessed(state.iterations() * kSpectra);
    state.SetBytesProcessed(state.iterations() * analysis.PayloadBytes());
    state.counters["s_per_spectrum"] = PerSpectrum(kSpectra);
}
BENCHMARK(BM_WalkSpectra)
    ->ArgNames({"points", "zlib"})
    ->Args({10, 0})
    ->Args({20000, 0})
    ->Args({20000, 1})
    ->Unit(benchmark::kMillisecond);

// Widens `count` little-endian 4-byte values of type T at `from` into `to`.
template <class T>
void Widen(const uint8_t* from, std::size_t count, std::vector<double>& to) {
    to.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        T value{};
        std::memcpy(&value, from + i * sizeof(T), sizeof(T));
        to[i] = static_cast<double>(value);
    }
}

void BM_PreadBaseline(benchmark::State& state) {
    const BenchAnalysis& analysis = Analysis(kSpectra, state.range(0), state.range(1) != 0);
    lumivane::platform::FileDescriptor file;
    if (lumivane::platform::OpenFile(analysis.Path(), {}, file)) {
        state.SkipWithError("cannot open the analysis");
        return;
    }
    std::vector<uint8_t> stored;
    std::vector<uint8_t> inflated;
    std::vector<double> widened;
    for (auto _ : state) {
        bool lines = true;  // ranges alternate: line payload, profile payload
        for (const auto& range : analysis.Ranges()) {
            stored.resize(range.size);
            if (::pread(file.Get(), stored.data(), range.size, static_cast<off_t>(range.offset)) !=
                static_cast<ssize_t>(range.size)) {
                state.SkipWithError("short read");
                return;
            }
            const uint8_t* payload = stored.data();
            if (range.compressed) {
                inflated.resize(lines ? analysis.LineSize() : analysis.ProfileSize());
                uLongf size = static_cast<uLongf>(inflated.size());
                if (::uncompress(inflated.data(), &size, stored.data(), static_cast<uLong>(stored.size())) !=
                    Z_OK) {
                    state.SkipWithError("inflate failed");
                    return;
                }
                payload = inflated.data();
            }
            if (lines) {
                const std::size_t floats = (analysis.LineSize() - kLineHeadSize) / 4;
                Widen<float>(payload + kLineHeadSize, floats, widened);
            } else {
                const std::size_t words = (analysis.ProfileSize() - kProfileHeadSize) / 4;
                Widen<int32_t>(payload + kProfileHeadSize, words, widened);
            }
            benchmark::DoNotOptimize(widened.data());
            lines = !lines;
        }
    }
    state.SetItemsProcessed(state.iterations() * kSpectra);
    state.SetBytesProcessed(state.iterations() * analysis.PayloadBytes());
    state.counters["s_per_spectrum"] = PerSpectrum(kSpectra);
}
BENCHMARK(BM_PreadBaseline)
    ->ArgNames({"points", "zlib"})
    ->Args({10, 0})
    ->Args({20000, 0})
    ->Args({20000, 1})
    ->Unit(benchmark::kMillisecond);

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
    const BenchAnalysis& analysis = Analysis(spectraCount, 20000, false);
    const auto data = OpenAnalysis(analysis);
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
