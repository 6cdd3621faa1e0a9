// Binary data arrays of the mzML writer: packing, compressing and base64-encoding the m/z and
// intensity arrays of 16 synthetic spectra, the same spectra through every path.
//
// Spectra: 200,000-point profiles on a quadratic TOF axis from m/z 50 to 3000 with integer
// detector counts (Poisson mean 1.5) and a few hundred peaks, and 2,000-point centroids. Paths:
// memcpy of the packed bytes (floor), packing alone, raw zlib level 9 with compress2 (the obvious baseline),
// the serial reference (zlib 9 through the GVL buffer, on the calling thread), libdeflate 12 on
// one thread, and the pipeline of the writer with libdeflate 12 on 1 to 8 workers. Counters:
// time per spectrum, compressed bytes (sum over both arrays of all spectra), workers.
//
// BM_ProfileMix is the writer's window over a profile export: 80 spectra of which every fifth
// carries a profile (the others, MS/MS line spectra, have no profile array and no task), with
// the window counting encoding tasks (policy 1, the writer's) or spectra (policy 0, the former
// window of twice the workers in spectra); time per profile spectrum and the most tasks pending.
//
// Setup checks that every libdeflate stream inflates with zlib to the packed bytes and that
// libdeflate's total is not above zlib's.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/mzml/mzml_binary_arrays.h"
#include "app/mzml/mzml_encoding_pool.h"

namespace {

using QORV::LMV::CMzMlArrayEncoder;
using QORV::LMV::CMzMlEncodingPool;
using QORV::LMV::MzMlCompression;
using QORV::LMV::MzMlEncodingTask;

constexpr std::size_t kSpectra = 16;

struct Spectrum {
    std::vector<double> masses;
    std::vector<double> intensities;
};

std::vector<Spectrum> MakeProfiles() {
    std::vector<Spectrum> spectra(kSpectra);
    std::mt19937 random(20240501);
    std::poisson_distribution<int> counts(1.5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const std::size_t points = 200000;
    const double low = std::sqrt(50.0);
    const double step = (std::sqrt(3000.0) - low) / static_cast<double>(points - 1);
    for (Spectrum& spectrum : spectra) {
        spectrum.masses.resize(points);
        spectrum.intensities.resize(points);
        for (std::size_t i = 0; i < points; ++i) {
            const double root = low + step * static_cast<double>(i);
            spectrum.masses[i] = root * root;
            spectrum.intensities[i] = counts(random);
        }
        for (int peak = 0; peak < 300; ++peak) {
            const std::size_t centre = static_cast<std::size_t>(unit(random) * (points - 40)) + 20;
            const double height = 20.0 + 5000.0 * unit(random) * unit(random);
            for (int k = -12; k <= 12; ++k) {
                const double shape = std::exp(-0.5 * (k / 4.0) * (k / 4.0));
                spectrum.intensities[centre + static_cast<std::size_t>(k)] += std::floor(height * shape);
            }
        }
    }
    return spectra;
}

std::vector<Spectrum> MakeCentroids() {
    std::vector<Spectrum> spectra(kSpectra);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (Spectrum& spectrum : spectra) {
        double mass = 50.0;
        for (int i = 0; i < 2000; ++i) {
            mass += 2950.0 / 2000.0 * (0.5 + unit(random));
            spectrum.masses.push_back(mass);
            spectrum.intensities.push_back(100.0 + 1e5 * unit(random) * unit(random));
        }
    }
    return spectra;
}

const std::vector<Spectrum>& Spectra(int64_t kind) {
    static const std::vector<Spectrum> profiles = MakeProfiles();
    static const std::vector<Spectrum> centroids = MakeCentroids();
    return kind == 0 ? profiles : centroids;
}

std::string Packed(const std::vector<double>& values) {
    std::vector<unsigned char> bytes;
    QORV::LMV::PackLittleEndian(values, false, bytes);
    return std::string(bytes.begin(), bytes.end());
}

std::string InflateWithZlib(const std::string& stream, std::size_t expected) {
    std::string out(expected, '\0');
    uLongf size = static_cast<uLongf>(expected);
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(stream.data()),
                   static_cast<uLong>(stream.size())) != Z_OK ||
        size != expected) {
        return std::string();
    }
    return out;
}

std::string DecodeBase64(const std::string& text) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    uint32_t bits = 0;
    int held = 0;
    for (const char c : text) {
        if (c == '=') break;
        bits = (bits << 6) | static_cast<uint32_t>(alphabet.find(c));
        held += 6;
        if (held >= 8) {
            held -= 8;
            out.push_back(static_cast<char>((bits >> held) & 0xFF));
        }
    }
    return out;
}

/// Libdeflate's streams inflate with zlib to the packed bytes; its total is not above zlib's.
bool CheckStreams(benchmark::State& state, int64_t kind) {
    CMzMlArrayEncoder deflate(MzMlCompression::Libdeflate12);
    CMzMlArrayEncoder zlib(MzMlCompression::Zlib9);
    std::size_t deflateBytes = 0;
    std::size_t zlibBytes = 0;
    std::string text;
    for (const Spectrum& spectrum : Spectra(kind)) {
        for (const std::vector<double>* values : {&spectrum.masses, &spectrum.intensities}) {
            const std::string packed = Packed(*values);
            deflate.Encode(*values, false, text);
            deflateBytes += text.size();
            if (InflateWithZlib(DecodeBase64(text), packed.size()) != packed) {
                state.SkipWithError("a libdeflate stream does not inflate to the packed bytes");
                return false;
            }
            zlib.Encode(*values, false, text);
            zlibBytes += text.size();
        }
    }
    if (deflateBytes > zlibBytes) {
        state.SkipWithError("libdeflate 12 writes more than zlib 9");
        return false;
    }
    return true;
}

void Report(benchmark::State& state, std::size_t bytes, double workers) {
    state.counters["time_per_spectrum"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kSpectra),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["compressed_bytes"] = static_cast<double>(bytes);
    state.counters["workers"] = workers;
}

void BM_Memcpy(benchmark::State& state) {
    std::vector<std::string> packed;
    for (const Spectrum& spectrum : Spectra(state.range(0))) {
        packed.push_back(Packed(spectrum.masses));
        packed.push_back(Packed(spectrum.intensities));
    }
    std::string copy;
    for (auto _ : state) {
        for (const std::string& bytes : packed) {
            copy.resize(bytes.size());
            std::memcpy(copy.data(), bytes.data(), bytes.size());
            benchmark::DoNotOptimize(copy.data());
        }
    }
    Report(state, 0, 1.0);
}

/// Packing alone: doubles to little-endian floats, against the memcpy above.
void BM_Pack(benchmark::State& state) {
    std::vector<unsigned char> bytes;
    for (auto _ : state) {
        for (const Spectrum& spectrum : Spectra(state.range(0))) {
            for (const std::vector<double>* values : {&spectrum.masses, &spectrum.intensities}) {
                bytes.clear();
                QORV::LMV::PackLittleEndian(*values, false, bytes);
                benchmark::DoNotOptimize(bytes.data());
            }
        }
    }
    Report(state, 0, 1.0);
}

void BM_RawZlib9(benchmark::State& state) {
    std::vector<std::string> packed;
    for (const Spectrum& spectrum : Spectra(state.range(0))) {
        packed.push_back(Packed(spectrum.masses));
        packed.push_back(Packed(spectrum.intensities));
    }
    std::vector<Bytef> out;
    std::size_t total = 0;
    for (auto _ : state) {
        total = 0;
        for (const std::string& bytes : packed) {
            uLongf size = compressBound(static_cast<uLong>(bytes.size()));
            out.resize(size);
            compress2(out.data(), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                      static_cast<uLong>(bytes.size()), 9);
            total += size;
        }
    }
    Report(state, total, 1.0);
}

/// One thread, one encoder: the writer's path without workers.
void BM_Serial(benchmark::State& state, MzMlCompression compression) {
    const int64_t kind = state.range(0);
    if (compression == MzMlCompression::Libdeflate12 && !CheckStreams(state, kind)) return;
    CMzMlArrayEncoder encoder(compression);
    std::string masses;
    std::string intensities;
    std::size_t total = 0;
    for (auto _ : state) {
        total = 0;
        for (const Spectrum& spectrum : Spectra(kind)) {
            encoder.Encode(spectrum.masses, false, masses);
            encoder.Encode(spectrum.intensities, false, intensities);
            total += masses.size() + intensities.size();
        }
    }
    Report(state, total, 0.0);
}

/// The writer's pipeline: tasks submitted up to twice the workers ahead, taken in order.
void BM_Parallel(benchmark::State& state) {
    const int64_t kind = state.range(0);
    const auto workers = static_cast<unsigned>(state.range(1));
    const std::size_t lookahead = 2 * std::size_t{workers};
    CMzMlEncodingPool pool(workers, MzMlCompression::Libdeflate12);
    std::vector<MzMlEncodingTask> tasks(kSpectra);
    std::size_t total = 0;
    for (auto _ : state) {
        total = 0;
        std::size_t next = 0;
        for (std::size_t taken = 0; taken < kSpectra; ++taken) {
            for (; next < kSpectra && next < taken + lookahead + 1; ++next) {
                tasks[next].masses = &Spectra(kind)[next].masses;
                tasks[next].intensities = &Spectra(kind)[next].intensities;
                pool.Submit(tasks[next]);
            }
            pool.Wait(tasks[taken]);
            total += tasks[taken].mzText.size() + tasks[taken].intensityText.size();
        }
    }
    Report(state, total, static_cast<double>(workers));
}

/// A profile export through the writer's read-ahead window: per spectrum, submit its task when it
/// has a profile, then write (wait for) the oldest while the window is full.
void BM_ProfileMix(benchmark::State& state) {
    const auto workers = static_cast<unsigned>(state.range(0));
    const bool countTasks = state.range(1) == 1;
    const std::vector<Spectrum>& profiles = Spectra(0);
    constexpr std::size_t kEvery = 5;
    const std::size_t count = kSpectra * kEvery;
    const std::size_t ahead = 2 * std::size_t{workers};
    CMzMlEncodingPool pool(workers, MzMlCompression::Libdeflate12);
    std::vector<MzMlEncodingTask> tasks(kSpectra);
    std::size_t total = 0;
    std::size_t peakPending = 0;
    for (auto _ : state) {
        total = 0;
        QORV::LMV::CMzMlReadAhead window(ahead, std::size_t{256} << 20, countTasks ? 4096 : ahead);
        std::deque<std::size_t> held;
        std::size_t pending = 0;
        const auto writeOldest = [&] {
            const std::size_t position = held.front();
            held.pop_front();
            const bool task = position % kEvery == 0;
            window.Pop(task || !countTasks, 0);
            if (!task) return;
            MzMlEncodingTask& done = tasks[position / kEvery];
            pool.Wait(done);
            --pending;
            total += done.mzText.size() + done.intensityText.size();
        };
        for (std::size_t position = 0; position < count; ++position) {
            const bool task = position % kEvery == 0;
            if (task) {
                MzMlEncodingTask& next = tasks[position / kEvery];
                next.masses = &profiles[position / kEvery].masses;
                next.intensities = &profiles[position / kEvery].intensities;
                pool.Submit(next);
                peakPending = std::max(peakPending, ++pending);
            }
            window.Push(task || !countTasks, 0);
            held.push_back(position);
            while (!held.empty() && window.Full()) writeOldest();
        }
        while (!held.empty()) writeOldest();
    }
    state.counters["time_per_profile"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kSpectra),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["compressed_bytes"] = static_cast<double>(total);
    state.counters["workers"] = static_cast<double>(workers);
    state.counters["peak_tasks"] = static_cast<double>(peakPending);
}

// Argument 0: profiles (200,000 points), 1: centroids (2,000 points). Base64 sizes for the
// encoders, compressed sizes for raw zlib.
BENCHMARK(BM_Memcpy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pack)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawZlib9)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Serial, zlib9, MzMlCompression::Zlib9)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_Serial, libdeflate12, MzMlCompression::Libdeflate12)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_Parallel)
    ->ArgsProduct({{0, 1}, {1, 2, 4, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);
// Workers, window policy (0: spectra, 1: encoding tasks).
BENCHMARK(BM_ProfileMix)
    ->ArgsProduct({{1, 2, 3, 4, 8}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
