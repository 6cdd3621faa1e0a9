#include "calibration-core/src/utilities/conversion_team.h"

#include <omp.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/processors/free_processors.h"

namespace qorv {
namespace calibration {
namespace Functors {
namespace detail {

namespace {

thread_local bool t_inTeam = false;

/// Sets the team flag of the calling thread for one scope.
class TeamScope {
public:
    TeamScope() : m_previous(t_inTeam) { t_inTeam = true; }
    ~TeamScope() { t_inTeam = m_previous; }
    TeamScope(const TeamScope&) = delete;
    TeamScope& operator=(const TeamScope&) = delete;

private:
    bool m_previous;
};

/// One run over a range of pieces. Shared by the caller and the helpers that join it: a helper that
/// wakes after the run has ended still holds the run, finds the counter past the end and leaves
/// without touching the caller's work function.
struct TeamRun {
    TeamRun(std::int64_t first, std::int64_t last, int helperSeats,
            const std::function<bool(std::int64_t)>& work)
        : next(first), end(last), unfinished(last - first), seats(helperSeats), piece(&work) {}

    std::atomic<std::int64_t> next;
    const std::int64_t end;
    std::atomic<std::int64_t> unfinished;
    std::atomic<bool> failed{false};
    std::atomic<int> seats;
    // Dereferenced only for a claimed piece below `end`, that is while the caller still waits.
    const std::function<bool(std::int64_t)>* piece;
    std::mutex mutex;
    std::condition_variable finished;
};

/// Claims pieces and converts them until none is left; after a failure the remaining pieces are
/// claimed and skipped, so that the run still ends.
void Work(TeamRun& run) {
    for (;;) {
        const std::int64_t p = run.next.fetch_add(1, std::memory_order_relaxed);
        if (p >= run.end) {
            return;
        }
        if (!run.failed.load(std::memory_order_relaxed) && !(*run.piece)(p)) {
            run.failed.store(true, std::memory_order_relaxed);
        }
        if (run.unfinished.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            const std::lock_guard<std::mutex> lock(run.mutex);
            run.finished.notify_all();
        }
    }
}

class ConversionTeam {
public:
    static ConversionTeam& Instance() {
        static ConversionTeam team;
        return team;
    }

    ~ConversionTeam() {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        for (auto& helper : m_helpers) {
            helper.join();
        }
    }

    bool Run(std::int64_t begin, std::int64_t end, int members,
             const std::function<bool(std::int64_t)>& piece) {
        std::unique_lock<std::mutex> busy(m_busy, std::try_to_lock);
        if (!busy.owns_lock() || members < 2) {
            return RunAlone(begin, end, piece);
        }
        const int helpers = members - 1;
        auto run = std::make_shared<TeamRun>(begin, end, helpers, piece);
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            while (static_cast<int>(m_helpers.size()) < helpers) {
                m_helpers.emplace_back([this] { HelperLoop(); });
            }
            m_run = run;
            ++m_generation;
        }
        m_wake.notify_all();
        {
            const TeamScope scope;
            Work(*run);
        }
        // Only pieces that helpers are converting right now remain: a short spin, then sleep.
        for (int spin = 0; spin < 2000 && run->unfinished.load(std::memory_order_acquire) != 0; ++spin) {
            std::this_thread::yield();
        }
        {
            std::unique_lock<std::mutex> lock(run->mutex);
            run->finished.wait(lock, [&] { return run->unfinished.load(std::memory_order_acquire) == 0; });
        }
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_run.reset();
        }
        return run->failed.load(std::memory_order_relaxed);
    }

private:
    ConversionTeam() = default;

    static bool RunAlone(std::int64_t begin, std::int64_t end,
                         const std::function<bool(std::int64_t)>& piece) {
        const TeamScope scope;
        for (std::int64_t p = begin; p < end; ++p) {
            if (!piece(p)) {
                return true;
            }
        }
        return false;
    }

    void HelperLoop() {
        t_inTeam = true;
        std::uint64_t seen = 0;
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_stop || m_generation != seen; });
            if (m_stop) {
                return;
            }
            seen = m_generation;
            std::shared_ptr<TeamRun> run = m_run;
            lock.unlock();
            if (run && run->seats.fetch_sub(1, std::memory_order_relaxed) > 0) {
                Work(*run);
            }
            run.reset();
            lock.lock();
        }
    }

    std::mutex m_busy;  // one run at a time; a second caller converts alone
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::shared_ptr<TeamRun> m_run;
    std::uint64_t m_generation = 0;
    bool m_stop = false;
    std::vector<std::thread> m_helpers;
};

}  // namespace

bool InConversionTeam() noexcept { return t_inTeam; }

int UsableProcessors() noexcept {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0) {
        return std::max(1, omp_get_num_procs());
    }
    return std::max(1, CPU_COUNT(&set));
}

std::atomic<int>& TeamProcessorsOverride() noexcept {
    static std::atomic<int> processors{0};
    return processors;
}

int ConversionTeamSize() noexcept {
    const int pinned = TeamProcessorsOverride().load(std::memory_order_relaxed);
    // A team sized by the processors the affinity mask allows takes turns with whatever else runs
    // on them, and its helpers then finish late: on a machine others keep busy only the free
    // processors count.
    const int processors =
        pinned > 0 ? std::min(pinned, UsableProcessors()) : lumivane::platform::FreeProcessors();
    return std::max(1, std::min(omp_get_max_threads(), processors));
}

bool RunOnConversionTeam(std::int64_t begin, std::int64_t end, int members,
                         const std::function<bool(std::int64_t)>& piece) {
    if (end <= begin) {
        return false;
    }
    return ConversionTeam::Instance().Run(begin, end, members, piece);
}

}  // namespace detail
}  // namespace Functors
}  // namespace calibration
}  // namespace qorv
