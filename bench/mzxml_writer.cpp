// The mzXML writer's hot path: scans of a 200,000-point profile and a 2,000-point centroid
// spectrum, 32- and 64-bit, written whole (scan line, precursor-free peaks, end tag, index
// entry, SHA-1 of every byte) through a context's output file into /dev/null; per point.
//
// Baseline: the same scan element built by hand with Crypto++'s Base64Encoder (no line breaks)
// in place of our encoder, written through the same output file.
//
// Also: the output file with and without its running SHA-1 against a bare write(2), and a
// 1,000-spectrum document whose peak heap growth (counted by the replaced operator new) is
// reported beside the size of one spectrum's m/z and intensity arrays.

#include "app/writers/mzxml_writer.h"

#include <benchmark/benchmark.h>
#include <cryptopp/base64.h>
#include <cryptopp/filters.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/engine/export_job.h"
#include "app/engine/output_file.h"
#include "app/engine/output_utilities.h"
#include "app/engine/peak_encoding.h"
#include "tests/support/fake_acquired_data.h"
#include "tests/support/spectrum_records.h"

// ---- heap accounting ---------------------------------------------------------------------------

namespace {

// Sum of the usable sizes of all blocks handed out by the replaced operator new and not yet
// released. Both counters are atomic because any thread may allocate, and constant-initialized, so
// allocations made while other statics are being constructed already find them ready.
std::atomic<int64_t> g_liveBytes{0};
// High-water mark of g_liveBytes. It only rises in Count; a measurement lowers it explicitly to
// the current live count before it starts.
std::atomic<int64_t> g_peakBytes{0};

// Charges a block by its usable size rather than the requested one, because Release can ask malloc
// for the same figure again. Additions and subtractions thus balance without a size header on each
// block.
void Count(void* p) {
    const auto size = static_cast<int64_t>(malloc_usable_size(p));
    const int64_t live = g_liveBytes.fetch_add(size) + size;
    int64_t peak = g_peakBytes.load();
    // A failed exchange reloads peak, so the loop ends either when this thread has stored its
    // value or when another thread has already recorded one at least as high.
    while (live > peak && !g_peakBytes.compare_exchange_weak(peak, live)) {
    }
}

// Shared body of both operator new forms. A request for zero bytes becomes one byte, since
// malloc(0) may return null and that would be mistaken for running out of memory.
void* Allocate(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    Count(p);
    return p;
}

void Release(void* p) noexcept {
    if (p == nullptr) return;
    // The size must be read before the free; afterwards the pointer may no longer be queried.
    g_liveBytes.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)));
    std::free(p);
}

}  // namespace

// Replacements must stand at global scope, hence the break in the unnamed namespace. Direct malloc
// calls and over-aligned allocations do not pass through them and are not counted.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
// The sized forms ignore the size they are given and go by the usable size, which is what Count
// added.
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }

namespace {

namespace READ = QORV::OMRA::READ;

// ---- a spectrum held in memory, shared by every spectrum of a document --------------------------

template <class Base>
class MemoryData : public Base {
public:
    // Fills ascending masses in steps of 0.01 from 100.0, so 2,000 points end at 119.99 and
    // 200,000 at 2099.99. Every seventh point from index 0 has zero intensity: of 2,000 points 286
    // are zero and 1,714 are not. The zeros make the code that drops empty points do real work.
    explicit MemoryData(std::size_t points) : m_intensities(points), m_masses(points), m_indices(points) {
        for (std::size_t i = 0; i < points; ++i) {
            m_indices[i] = static_cast<double>(i);
            m_masses[i] = 100.0 + 0.01 * static_cast<double>(i);
            m_intensities[i] = (i % 7 == 0) ? 0.0 : 1000.0 + static_cast<double>(i % 997);
        }
    }
    QORV::OMRA::DataElementType GetDataType() const override { return QORV::OMRA::DataElementType::Real64; }
    void GetIntensities(std::vector<double>& v) const override { v = m_intensities; }
    void GetIntensities(std::vector<float>& v) const override {
        v.assign(m_intensities.begin(), m_intensities.end());
    }
    void GetIntensities(std::vector<uint32_t>& v) const override { v.assign(m_intensities.size(), 0); }
    void GetIntensities(std::vector<int32_t>& v) const override { v.assign(m_intensities.size(), 0); }
    void GetMasses(std::vector<double>& v) const override { v = m_masses; }
    void GetIndices(std::vector<double>& v) const override { v = m_indices; }
    // Front and back are the extremes because the masses ascend. The object must hold at least one
    // point, as both calls are undefined on an empty vector.
    void GetMassRange(double& low, double& high) const override {
        low = m_masses.front();
        high = m_masses.back();
    }

protected:
    std::vector<double> m_intensities, m_masses, m_indices;
};

class MemoryProfile : public MemoryData<READ::IMSSpectrumRawData> {
public:
    using MemoryData::MemoryData;
    // The count includes the zero-intensity points.
    int32_t GetRawCount(uint32_t& count) const override {
        count = static_cast<uint32_t>(m_intensities.size());
        return READ::kDelivered;
    }
};

class MemoryLines : public MemoryData<READ::IMSSpectrumReducedData> {
public:
    using MemoryData::MemoryData;
    int32_t GetLineCode(int32_t& code) const override {
        code = 255;
        return READ::kNoValue;
    }
    int32_t GetPeakWidths(std::vector<double>& v) const override { return None(v); }
    int32_t GetPeakValues3(std::vector<double>& v) const override { return None(v); }
    int32_t GetPeakValues4(std::vector<double>& v) const override { return None(v); }
    int32_t GetPeakValues5(std::vector<double>& v) const override { return None(v); }
    int32_t GetPositionRange(double& first, double& last) const override {
        GetMassRange(first, last);
        return READ::kDelivered;
    }

private:
    // Clears the caller's vector before reporting no value, so a vector reused from an earlier
    // call cannot keep stale entries.
    static int32_t None(std::vector<double>& v) {
        v.clear();
        return READ::kNoValue;
    }
};

// Hands out shared pointers to data it does not copy. Either data pointer may be null: MakeJob
// fills just the one that matches the kind of spectrum.
class MemorySpectrum : public READ::IMSSpectrum {
public:
    MemorySpectrum(std::shared_ptr<const READ::IMSSpectrumParameter> parameter,
                   std::shared_ptr<const READ::IMSSpectrumRawData> profile,
                   std::shared_ptr<const READ::IMSSpectrumReducedData> lines)
        : m_parameter(std::move(parameter)), m_profile(std::move(profile)), m_lines(std::move(lines)) {}
    int32_t GetIndex(int32_t& index) const override {
        index = 0;
        return READ::kDelivered;
    }
    std::shared_ptr<const READ::IMSSpectrumParameter> GetParameter() const override { return m_parameter; }
    std::shared_ptr<const READ::IMSSpectrumRawData> GetRawData() const override { return m_profile; }
    std::shared_ptr<const READ::IMSSpectrumReducedData> GetReducedData() const override { return m_lines; }

private:
    std::shared_ptr<const READ::IMSSpectrumParameter> m_parameter;
    std::shared_ptr<const READ::IMSSpectrumRawData> m_profile;
    std::shared_ptr<const READ::IMSSpectrumReducedData> m_lines;
};

/// A job of `count` MS1 spectra sharing one data object: profile data of `points` points, or
/// line data for a centroid spectrum.
QORV::LMV::ExportJobData MakeJob(std::size_t count, std::size_t points, bool profile) {
    lumivane::test::FakeSpectrumDescription description;
    // The baseline's scan line spells this retention time out as a literal, so the two must be
    // changed together.
    description.retentionTime = 12.5;
    description.polarity = 0;
    const auto parameter = lumivane::test::MakeFakeParameter(description);
    std::shared_ptr<const READ::IMSSpectrumRawData> profileData;
    std::shared_ptr<const READ::IMSSpectrumReducedData> lineData;
    if (profile) {
        profileData = std::make_shared<MemoryProfile>(points);
    } else {
        lineData = std::make_shared<MemoryLines>(points);
    }
    QORV::LMV::ExportJobData job;
    job.exportProfile = profile;
    job.fullPath = "/data/run1.d/analysis.kvf";
    job.inputSha1 = std::string(40, '0');
    // One spectrum object serves every record, and only the number passed with it differs. A job
    // of 1,000 spectra therefore needs one set of three arrays, 4.8 MB at 200,000 points, instead
    // of 1,000 sets.
    const auto spectrum = std::make_shared<MemorySpectrum>(parameter, profileData, lineData);
    for (std::size_t i = 0; i < count; ++i)
        job.records.push_back(lumivane::test::MakeSpectrumRecord(spectrum, static_cast<int32_t>(i)));
    return job;
}

/// A conversion context whose output file is opened on a temporary file whose descriptor then
/// points at /dev/null: the writer's checks and hashing run as for a real file, the disk stays out.
class NullOutput {
public:
    // The hashed flag goes to the file's Open, the wide flag to the context.
    explicit NullOutput(bool hashed = true, bool wide = false) : context(nullptr, wide) {
        const std::string path = (std::filesystem::temp_directory_path() / "lumivane_bench.mzXML").string();
        // Open has to come first, since it creates the descriptor that is redirected below.
        context.Output().Open(path, hashed);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        // dup2 puts /dev/null under the descriptor number the output file already holds, so the
        // file object needs no change. A failure aborts, because carrying on would time the disk.
        // The extra descriptor can then be closed without affecting the duplicate.
        if (null < 0 || ::dup2(null, context.Output().GetDescriptor()) < 0) std::abort();
        ::close(null);
    }
    ~NullOutput() { context.Output().Discard(); }
    // The destructor discards the one output file, so a copy must not exist to discard it again.
    NullOutput(const NullOutput&) = delete;
    NullOutput& operator=(const NullOutput&) = delete;

    QORV::LMV::ConversionContext context;
};

// Both scan benchmarks use this count, which keeps their per-point figures comparable.
const std::size_t kScansPerDocument = 16;

// Arguments: points, precision (32 or 64), profile (1) or centroid (0).
void BM_MzXmlScans(benchmark::State& state) {
    const auto points = static_cast<std::size_t>(state.range(0));
    const QORV::LMV::ExportJobData job = MakeJob(kScansPerDocument, points, state.range(2) == 1);
    NullOutput output(true, state.range(1) == 64);
    uint64_t bytes = 0;
    for (auto _ : state) {
        // Every iteration writes to the same output, so the document's size is taken as the
        // difference of two positions.
        const uint64_t before = output.context.Output().Tell();
        QORV::LMV::WriteMzXml(output.context, job, false);
        bytes += output.context.Output().Tell() - before;
    }
    // Items are input points, including those with zero intensity: 16 scans of 200,000 points make
    // 3.2 million per iteration.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kScansPerDocument * points));
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

/// The scan element as the writer builds it, with Crypto++ doing the base64.
void WriteBaselineScan(QORV::LMV::COutputFile& file, int32_t number, const READ::IMSSpectrumData& data,
                       bool wide, std::vector<double>& masses, std::vector<double>& intensities,
                       std::vector<unsigned char>& pairs, std::string& text) {
    // The vectors and strings belong to the caller, so their capacity carries over from scan to
    // scan.
    data.GetIntensities(intensities);
    data.GetMasses(masses);
    const std::size_t width = wide ? 8 : 4;
    // Sized for the worst case in which no point is dropped: 200,000 points need 1.6 MB at 32 bits
    // and 3.2 MB at 64. Only the part filled by kept points is encoded.
    pairs.resize(2 * width * masses.size());
    unsigned char* out = pairs.data();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < masses.size(); ++i) {
        if (intensities[i] == 0.0) continue;
        // Each kept point gives its m/z first and its intensity second, the order announced by the
        // pairOrder attribute.
        for (const double value : {masses[i], intensities[i]}) {
            if (wide) {
                uint64_t bits;
                std::memcpy(&bits, &value, sizeof bits);
                // Network order is big-endian, so on a little-endian host the bytes are reversed.
                // The value passes through an integer by memcpy, which avoids aliasing and
                // alignment trouble.
                bits = __builtin_bswap64(bits);
                std::memcpy(out, &bits, sizeof bits);
            } else {
                const float narrow = static_cast<float>(value);
                uint32_t bits;
                std::memcpy(&bits, &narrow, sizeof bits);
                bits = __builtin_bswap32(bits);
                std::memcpy(out, &bits, sizeof bits);
            }
            out += width;
        }
        ++kept;
    }
    text.clear();
    // The true argument pumps all input inside the constructor, so text is complete once this
    // statement ends. The pipeline owns and deletes the encoder and the sink. At 2,000 points and
    // 32 bits, 1,714 kept pairs are 13,712 bytes and become 18,284 characters.
    CryptoPP::StringSource source(pairs.data(), 2 * width * kept, true,
                                  new CryptoPP::Base64Encoder(new CryptoPP::StringSink(text), false));
    std::string baseMass, baseIntensity;
    // Base peak, mass limits and total come from the full arrays, not just the kept points.
    QORV::LMV::FindBasePeak(baseMass, baseIntensity, masses, intensities);
    double total = 0.0;
    for (const double intensity : intensities) total += intensity;
    // The scan line precedes the peaks in the output but carries the kept count, which is why the
    // encoding is done first and held in text.
    QORV::LMV::WriteLine(
        file, "<scan num=\"" + std::to_string(number) +
                  "\" centroided=\"0\" retentionTime=\"PT12.50000000S\" polarity=\"+\" msLevel=\"1\" "
                  "peaksCount=\"" +
                  std::to_string(kept) + "\" lowMz=\"" + QORV::LMV::FormatFixed(masses.front()) +
                  "\" highMz=\"" + QORV::LMV::FormatFixed(masses.back()) + "\" basePeakMz=\"" + baseMass +
                  "\" basePeakIntensity=\"" + baseIntensity + "\" totIonCurrent=\"" +
                  QORV::LMV::FormatFixed(total) + "\">");
    QORV::LMV::WriteText(file, std::string("<peaks precision=\"") + (wide ? "64" : "32") +
                                   "\" byteOrder=\"network\" pairOrder=\"m/z-int\">");
    QORV::LMV::WriteText(file, text);
    QORV::LMV::WriteLine(file, "</peaks>");
    QORV::LMV::WriteLine(file, "</scan>");
}

void BM_BaselineScansCryptopp(benchmark::State& state) {
    const auto points = static_cast<std::size_t>(state.range(0));
    const bool wide = state.range(1) == 64;
    const MemoryProfile data(points);
    // Hashing is on by default here, as in BM_MzXmlScans, so both sides pay for it. The precision
    // goes straight to WriteBaselineScan rather than through the context.
    NullOutput output;
    // Declared outside the timed loop so that the buffers grow once and are then reused.
    std::vector<double> masses, intensities;
    std::vector<unsigned char> pairs;
    std::string text;
    for (auto _ : state) {
        for (std::size_t i = 0; i < kScansPerDocument; ++i) {
            WriteBaselineScan(output.context.Output(), static_cast<int32_t>(i + 1), data, wide, masses,
                              intensities, pairs, text);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kScansPerDocument * points));
}

// Applied to both scan benchmarks, so each result has a counterpart with the same points and
// precision.
void ScanArguments(benchmark::internal::Benchmark* bench) {
    bench->Args({200000, 32, 1})->Args({200000, 64, 1})->Args({2000, 32, 0})->Args({2000, 64, 0});
}

BENCHMARK(BM_MzXmlScans)->Apply(ScanArguments)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BaselineScansCryptopp)->Apply(ScanArguments)->Unit(benchmark::kMicrosecond);

// The output file with its running SHA-1 (argument 1, mzXML) and without (0, the other
// formats) against a bare write(2), 1 MiB blocks.
void BM_OutputFileWrite(benchmark::State& state) {
    const std::string block(1 << 20, 'x');
    NullOutput output(state.range(0) == 1);
    for (auto _ : state) output.context.Output().Write(block);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(block.size()));
}

void BM_BareWrite(benchmark::State& state) {
    const std::string block(1 << 20, 'x');
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    for (auto _ : state) {
        // A short write counts as failure. A failed open is caught here too, since writing to
        // descriptor -1 returns -1.
        if (::write(null, block.data(), block.size()) != static_cast<ssize_t>(block.size())) std::abort();
    }
    ::close(null);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(block.size()));
}

BENCHMARK(BM_OutputFileWrite)->Arg(1)->Arg(0);
BENCHMARK(BM_BareWrite);

// A 1,000-spectrum document of 200,000-point profiles: the heap grows by about one spectrum's
// working set, whatever the number of spectra.
void BM_ThousandSpectraPeakHeap(benchmark::State& state) {
    const std::size_t points = 200000;
    // The job and the output are built before the measurement, so the shared arrays are not part
    // of the reported growth.
    const QORV::LMV::ExportJobData job = MakeJob(1000, points, true);
    NullOutput output;
    int64_t growth = 0;
    for (auto _ : state) {
        const int64_t before = g_liveBytes.load();
        // Resets the peak to the current live count; otherwise the high-water mark of setup or of
        // an earlier benchmark would hide this run's growth.
        g_peakBytes.store(before);
        QORV::LMV::WriteMzXml(output.context, job, false);
        growth = g_peakBytes.load() - before;
    }
    state.counters["peak_heap_MB"] = static_cast<double>(growth) / 1e6;
    // The yardstick for the peak: two arrays of 200,000 doubles, or 3.2 MB.
    state.counters["arrays_MB"] = static_cast<double>(2 * points * sizeof(double)) / 1e6;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 1000 * points));
}

// One iteration is enough, as it already covers 200 million points and the growth counter keeps
// only the last iteration's value.
BENCHMARK(BM_ThousandSpectraPeakHeap)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
