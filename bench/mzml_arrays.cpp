// Binary data arrays of the mzML writer: packing, compressing and base64-encoding the m/z and
// intensity arrays of 16 synthetic spectra, the same spectra through every path.
//
// Spectra: 200,000-point profiles on a quadratic TOF axis from m/z 50 to 3000 with integer
// detector counts (Poisson mean 1.5) and a few hundred peaks, and 2,000-point centroids. Paths:
// memcpy of the packed bytes (floor), packing alone, raw zlib level 9 with compress2 (the obvious
// baseline), the serial reference (zlib 9 through the GVL buffer, on the calling thread),
// libdeflate 12 and the conversion's compressors by array kind on one thread, and the pipeline of
// the writer by array kind on 1 to 8 workers. Counters: time per spectrum, compressed bytes (sum
// over both arrays of all spectra), workers.
//
// BM_ProfileMix is the writer's window over a profile export: 80 spectra of which every fifth
// carries a profile (the others, MS/MS line spectra, have no profile array and no task), with
// the window counting encoding tasks (policy 1, the writer's) or spectra (policy 0, the former
// window of twice the workers in spectra); time per profile spectrum and the most tasks pending.
//
// BM_Levels gives the table the compressors by array kind were chosen from: per set (also
// 20,000-point MS1 profiles on three m/z axes and MS/MS line spectra), array kind, level and
// width, the compressed bytes beside zlib 9's.
//
// Setup of the by-kind serial run checks that every stream inflates with zlib to the packed
// bytes and that, for each array kind, the total is not above zlib 9's.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/mzml/mzml_binary_arrays.h"
#include "app/mzml/mzml_encoding_pool.h"
#include "platform/processors/free_processors.h"

namespace {

using QORV::LMV::CMzMlArrayEncoder;
using QORV::LMV::CMzMlEncodingPool;
using QORV::LMV::MzMlArrayKind;
using QORV::LMV::MzMlCompression;
using QORV::LMV::MzMlEncodingTask;

constexpr std::size_t kSpectra = 16;

struct Spectrum {
    std::vector<double> masses;
    std::vector<double> intensities;
};

/// The m/z axis of a profile: a quadratic TOF axis from 50 to 3000, a linear one (FT, Voxen),
/// or a calibrated TOF axis with an offset and a small cubic term that drifts from spectrum to
/// spectrum.
enum class Axis { Quadratic, Linear, CalibratedTof };

std::vector<Spectrum> MakeProfiles(std::size_t count, std::size_t points, int peaks, unsigned seed,
                                   Axis axis) {
    std::vector<Spectrum> spectra(count);
    std::mt19937 random(seed);
    std::poisson_distribution<int> counts(1.5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double low = std::sqrt(50.0);
    const double step = (std::sqrt(3000.0) - low) / static_cast<double>(points - 1);
    for (std::size_t s = 0; s < count; ++s) {
        Spectrum& spectrum = spectra[s];
        spectrum.masses.resize(points);
        spectrum.intensities.resize(points);
        for (std::size_t i = 0; i < points; ++i) {
            const double index = static_cast<double>(i);
            switch (axis) {
                case Axis::Quadratic: {
                    const double root = low + step * index;
                    spectrum.masses[i] = root * root;
                    break;
                }
                case Axis::Linear:
                    spectrum.masses[i] = 100.0 + 0.05 * index + 0.001 * static_cast<double>(s);
                    break;
                case Axis::CalibratedTof: {
                    const double time = 20000.0 + 0.5 * index - 117.3;
                    const double slope = 0.00231 + 1e-8 * static_cast<double>(s);
                    spectrum.masses[i] = (slope * time) * (slope * time) + 1e-12 * time * time * time;
                    break;
                }
            }
            spectrum.intensities[i] = counts(random);
        }
        for (int peak = 0; peak < peaks; ++peak) {
            const std::size_t centre =
                static_cast<std::size_t>(unit(random) * static_cast<double>(points - 40)) + 20;
            const double height = 20.0 + 5000.0 * unit(random) * unit(random);
            for (int k = -12; k <= 12; ++k) {
                const double shape = std::exp(-0.5 * (k / 4.0) * (k / 4.0));
                spectrum.intensities[centre + static_cast<std::size_t>(k)] += std::floor(height * shape);
            }
        }
    }
    return spectra;
}

std::vector<Spectrum> MakeCentroids(std::size_t count, int peaks, unsigned seed) {
    std::vector<Spectrum> spectra(count);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (Spectrum& spectrum : spectra) {
        double mass = 50.0;
        for (int i = 0; i < peaks; ++i) {
            mass += 2950.0 / peaks * (0.5 + unit(random));
            spectrum.masses.push_back(mass);
            spectrum.intensities.push_back(100.0 + 1e5 * unit(random) * unit(random));
        }
    }
    return spectra;
}

/// 0: 16 profiles of 200,000 points, 1: 16 centroids of 2,000 points (the throughput sets);
/// sets for the level table: 2: 40 MS1 profiles of 20,000 points on the quadratic axis, 3: the
/// same on a linear axis, 4: on a calibrated TOF axis, 5: 160 MS/MS line spectra of 300 peaks.
const std::vector<Spectrum>& Spectra(int64_t set) {
    static const std::vector<Spectrum> profiles =
        MakeProfiles(kSpectra, 200000, 300, 20240501, Axis::Quadratic);
    static const std::vector<Spectrum> centroids = MakeCentroids(kSpectra, 2000, 7);
    switch (set) {
        case 0:
            return profiles;
        case 1:
            return centroids;
        case 2: {
            static const std::vector<Spectrum> ms1 = MakeProfiles(40, 20000, 120, 11, Axis::Quadratic);
            return ms1;
        }
        case 3: {
            static const std::vector<Spectrum> linear = MakeProfiles(40, 20000, 120, 17, Axis::Linear);
            return linear;
        }
        case 4: {
            static const std::vector<Spectrum> tof = MakeProfiles(40, 20000, 120, 19, Axis::CalibratedTof);
            return tof;
        }
        default: {
            static const std::vector<Spectrum> lines = MakeCentroids(160, 300, 13);
            return lines;
        }
    }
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

/// The streams of `compression` inflate with zlib to the packed bytes, and for each array kind
/// their total is not above zlib 9's.
bool CheckStreams(benchmark::State& state, int64_t kind, MzMlCompression compression) {
    CMzMlArrayEncoder tested(compression);
    CMzMlArrayEncoder zlib(MzMlCompression::Zlib9);
    std::size_t testedBytes[2] = {0, 0};
    std::size_t zlibBytes[2] = {0, 0};
    std::string text;
    for (const Spectrum& spectrum : Spectra(kind)) {
        for (const MzMlArrayKind arrayKind : {MzMlArrayKind::Masses, MzMlArrayKind::Intensities}) {
            const bool masses = arrayKind == MzMlArrayKind::Masses;
            const std::vector<double>& values = masses ? spectrum.masses : spectrum.intensities;
            const std::string packed = Packed(values);
            tested.Encode(arrayKind, values, false, text);
            testedBytes[masses ? 0 : 1] += text.size();
            if (InflateWithZlib(DecodeBase64(text), packed.size()) != packed) {
                state.SkipWithError("a stream does not inflate to the packed bytes");
                return false;
            }
            zlib.Encode(arrayKind, values, false, text);
            zlibBytes[masses ? 0 : 1] += text.size();
        }
    }
    if (testedBytes[0] > zlibBytes[0] || testedBytes[1] > zlibBytes[1]) {
        state.SkipWithError("more bytes than zlib 9 for an array kind");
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
    if (compression == MzMlCompression::ByArrayKind && !CheckStreams(state, kind, compression)) return;
    CMzMlArrayEncoder encoder(compression);
    std::string masses;
    std::string intensities;
    std::size_t total = 0;
    for (auto _ : state) {
        total = 0;
        for (const Spectrum& spectrum : Spectra(kind)) {
            encoder.Encode(MzMlArrayKind::Masses, spectrum.masses, false, masses);
            encoder.Encode(MzMlArrayKind::Intensities, spectrum.intensities, false, intensities);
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
    CMzMlEncodingPool pool(workers, MzMlCompression::ByArrayKind);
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
    CMzMlEncodingPool pool(workers, MzMlCompression::ByArrayKind);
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

// ---- how many workers a conversion starts ----------------------------------------------------

/// The running count of /proc/loadavg (threads of the whole machine running or ready to run, the
/// caller among them); 0 when it cannot be read.
long RunningThreads() {
    std::ifstream file("/proc/loadavg");
    std::string text;
    std::getline(file, text);
    // FreeProcessorsFromLoadText gives `allowed` less the running threads beyond the caller.
    constexpr int kMany = 1 << 20;
    const int free = lumivane::platform::FreeProcessorsFromLoadText(kMany, text.c_str());
    return free == kMany ? 1 : kMany - free + 1;
}

/// A pool that follows the free processors while it runs: it starts a worker for each processor
/// the process may use, and lets as many of them encode at once as the machine leaves free,
/// sampled again at most every 10 ms when a task is submitted (the running count less the
/// caller and the pool's own busy workers). The same tasks and encoders as CMzMlEncodingPool.
class FollowingPool {
public:
    FollowingPool(unsigned workers, MzMlCompression compression) : m_limit(workers), m_most(workers) {
        for (unsigned i = 0; i < workers; ++i)
            m_workers.emplace_back([this, compression] { Run(compression); });
    }
    ~FollowingPool() {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        for (std::thread& worker : m_workers) worker.join();
    }
    FollowingPool(const FollowingPool&) = delete;
    FollowingPool& operator=(const FollowingPool&) = delete;

    void Submit(MzMlEncodingTask& task, std::size_t& done) {
        const auto now = std::chrono::steady_clock::now();
        const bool sample = now - m_sampled >= std::chrono::milliseconds(10);
        const long running = sample ? RunningThreads() : 0;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (sample && running > 0) {
                m_sampled = now;
                const long others = std::max(0L, running - 1 - static_cast<long>(m_busy));
                m_limit = static_cast<unsigned>(
                    std::clamp(static_cast<long>(m_most) - others, 1L, static_cast<long>(m_most)));
                m_lowest = std::min(m_lowest, m_limit);
            }
            m_queue.push_back({&task, &done});
        }
        m_changed.notify_all();
    }
    void Wait(const std::size_t& done) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_finished.wait(lock, [&done] { return done != 0; });
    }
    unsigned LowestLimit() const { return m_lowest; }

private:
    struct Queued {
        MzMlEncodingTask* task;
        std::size_t* done;
    };
    void Run(MzMlCompression compression) {
        CMzMlArrayEncoder encoder(compression);
        for (;;) {
            Queued next{};
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [this] { return m_stopping || (!m_queue.empty() && m_busy < m_limit); });
                if (m_stopping) return;
                next = m_queue.front();
                m_queue.pop_front();
                ++m_busy;
            }
            MzMlEncodingTask& task = *next.task;
            encoder.Encode(MzMlArrayKind::Masses, *task.masses, task.wide, task.mzText);
            encoder.Encode(MzMlArrayKind::Intensities, *task.intensities, task.wide, task.intensityText);
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                --m_busy;
                *next.done = 1;
            }
            m_finished.notify_all();
            m_changed.notify_one();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::condition_variable m_finished;
    std::deque<Queued> m_queue;
    unsigned m_busy = 0;
    unsigned m_limit;
    unsigned m_lowest = ~0u;
    const unsigned m_most;
    bool m_stopping = false;
    std::chrono::steady_clock::time_point m_sampled{};
    std::vector<std::thread> m_workers;
};

/// The choices of how many workers encode a conversion's arrays, side by side on a conversion of
/// 160 MS1 profiles of 20,000 points (set 2 four times; above a second of one processor), through
/// the writer's pipeline: the calling thread "reads" each spectrum (copies its arrays), submits
/// it, and "writes" the oldest (waits for it and appends its texts to the document) while twice
/// the workers are ahead. A fresh pool per conversion, sized when it starts:
///   0: the processors the process may use less the threads running elsewhere at the start (the
///      former choice, a snapshot of the load);
///   1: the processors the process may use (GetDefaultEncodingWorkers);
///   2: a worker per processor the process may use, as many encoding at once as the machine
///      leaves free while it runs (FollowingPool).
/// Counters: workers started (mean over conversions), for 2 the fewest allowed to encode at once;
/// same_bytes is 1 when every text equals the serial encoder's.
void BM_WorkerChoice(benchmark::State& state) {
    const int64_t choice = state.range(0);
    const std::vector<Spectrum>& profiles = Spectra(2);
    constexpr std::size_t kRounds = 4;
    const std::size_t count = profiles.size() * kRounds;
    static const std::vector<std::pair<std::string, std::string>> reference = [&profiles] {
        std::vector<std::pair<std::string, std::string>> texts(profiles.size());
        CMzMlArrayEncoder encoder(MzMlCompression::ByArrayKind);
        for (std::size_t i = 0; i < profiles.size(); ++i) {
            encoder.Encode(MzMlArrayKind::Masses, profiles[i].masses, false, texts[i].first);
            encoder.Encode(MzMlArrayKind::Intensities, profiles[i].intensities, false, texts[i].second);
        }
        return texts;
    }();
    // Slots for the spectra held: one more than the window, reused once written.
    std::vector<Spectrum> read;
    std::vector<MzMlEncodingTask> tasks;
    std::vector<std::size_t> done;
    std::string document;
    bool sameBytes = true;
    double started = 0.0;
    unsigned lowest = ~0u;
    for (auto _ : state) {
        const unsigned workers = choice == 0 ? static_cast<unsigned>(lumivane::platform::FreeProcessors())
                                 : choice == 1
                                     ? QORV::LMV::GetDefaultEncodingWorkers()
                                     : static_cast<unsigned>(lumivane::platform::AllowedProcessors());
        started += workers;
        const std::size_t ahead = 2 * std::size_t{workers};
        const std::size_t slots = ahead + 1;
        if (read.size() < slots) {
            read.resize(slots);
            tasks.resize(slots);
            done.resize(slots);
        }
        std::unique_ptr<CMzMlEncodingPool> pool;
        std::unique_ptr<FollowingPool> following;
        if (choice == 2) {
            following = std::make_unique<FollowingPool>(workers, MzMlCompression::ByArrayKind);
        } else {
            pool = std::make_unique<CMzMlEncodingPool>(workers, MzMlCompression::ByArrayKind);
        }
        document.clear();
        const auto write = [&](std::size_t position) {
            MzMlEncodingTask& task = tasks[position % slots];
            if (pool) {
                pool->Wait(task);
            } else {
                following->Wait(done[position % slots]);
            }
            const auto& expected = reference[position % profiles.size()];
            sameBytes = sameBytes && task.mzText == expected.first && task.intensityText == expected.second;
            document += task.mzText;
            document += task.intensityText;
        };
        std::size_t written = 0;
        for (std::size_t position = 0; position < count; ++position) {
            const std::size_t slot = position % slots;
            read[slot] = profiles[position % profiles.size()];
            tasks[slot].masses = &read[slot].masses;
            tasks[slot].intensities = &read[slot].intensities;
            if (pool) {
                pool->Submit(tasks[slot]);
            } else {
                done[slot] = 0;
                following->Submit(tasks[slot], done[slot]);
            }
            while (position + 1 - written > ahead) write(written++);
        }
        while (written < count) write(written++);
        benchmark::DoNotOptimize(document.data());
        if (following) lowest = std::min(lowest, following->LowestLimit());
    }
    state.counters["time_per_spectrum"] =
        benchmark::Counter(static_cast<double>(state.iterations() * count),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["workers"] = started / static_cast<double>(state.iterations());
    if (choice == 2) state.counters["fewest_encoding"] = lowest;
    state.counters["same_bytes"] = sameBytes ? 1.0 : 0.0;
}

/// The level table: the bytes of one array kind of one set compressed by zlib 9 or a libdeflate
/// level, beside zlib 9's (cached), 32-bit or 64-bit values; vs_zlib9_percent is the difference.
void BM_Levels(benchmark::State& state) {
    const int64_t set = state.range(0);
    const bool masses = state.range(1) == 0;
    const auto level = static_cast<int>(state.range(2));
    const bool wide = state.range(3) == 1;
    const MzMlArrayKind arrayKind = masses ? MzMlArrayKind::Masses : MzMlArrayKind::Intensities;
    std::vector<std::string> texts;
    const auto total = [&](CMzMlArrayEncoder& encoder) {
        std::size_t bytes = 0;
        texts.resize(Spectra(set).size());
        std::size_t i = 0;
        for (const Spectrum& spectrum : Spectra(set)) {
            std::string& text = texts[i++];
            encoder.Encode(arrayKind, masses ? spectrum.masses : spectrum.intensities, wide, text);
            bytes += text.size() / 4 * 3;  // the compressed bytes, within the padding
        }
        return bytes;
    };
    static std::map<std::vector<int64_t>, std::pair<std::size_t, std::vector<std::string>>> zlibTotals;
    auto& [zlibBytes, zlibTexts] = zlibTotals[{set, state.range(1), state.range(3)}];
    if (zlibBytes == 0) {
        CMzMlArrayEncoder zlib(MzMlCompression::Zlib9);
        zlibBytes = total(zlib);
        zlibTexts = texts;
    }
    // Levels below 0 are zlib's (-1 to -9), 0 is zlib 9, above 0 libdeflate's.
    CMzMlArrayEncoder encoder(level <= 0 ? MzMlCompression::Zlib9 : MzMlCompression::Libdeflate12,
                              level == 0 ? 9 : (level < 0 ? -level : level));
    std::size_t bytes = 0;
    for (auto _ : state) bytes = total(encoder);
    state.counters["same_as_zlib9"] = texts == zlibTexts ? 1.0 : 0.0;
    state.counters["compressed_bytes"] = static_cast<double>(bytes);
    state.counters["vs_zlib9_percent"] = 100.0 *
                                         (static_cast<double>(bytes) - static_cast<double>(zlibBytes)) /
                                         static_cast<double>(zlibBytes);
    state.counters["time_per_spectrum"] =
        benchmark::Counter(static_cast<double>(state.iterations() * Spectra(set).size()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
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
BENCHMARK_CAPTURE(BM_Serial, by_array_kind, MzMlCompression::ByArrayKind)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_Parallel)
    ->ArgsProduct({{0, 1}, {1, 2, 4, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);
// Set (see Spectra), array kind (0: m/z, 1: intensities), level (0: zlib 9, -1 to -8: zlib at
// that level, above 0: libdeflate), 64-bit values (1) or 32-bit (0); same_as_zlib9 is 1 when
// every stream equals zlib 9's byte for byte. Run alone: --benchmark_filter=BM_Levels.
BENCHMARK(BM_Levels)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5},
                   {0, 1},
                   {-1, -2, -3, -4, -5, -6, -7, -8, 0, 1, 2, 4, 6, 8, 9, 10, 11, 12},
                   {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
// The choice of workers (see BM_WorkerChoice); compare under the same background load, the
// choices interleaved: --benchmark_filter=BM_WorkerChoice --benchmark_repetitions=3 (or
// scripts/bench-mzml-workers.sh, which runs them with and without busy processors).
BENCHMARK(BM_WorkerChoice)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
// Workers, window policy (0: spectra, 1: encoding tasks).
BENCHMARK(BM_ProfileMix)
    ->ArgsProduct({{1, 2, 3, 4, 8}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
