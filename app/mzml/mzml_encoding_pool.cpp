#include "app/mzml/mzml_encoding_pool.h"

#include <sched.h>

#include <algorithm>
#include <utility>

namespace QORV {
namespace LMV {

CMzMlEncodingPool::CMzMlEncodingPool(unsigned workers, MzMlCompression compression, int level) {
    const unsigned count = workers == 0 ? 1 : workers;
    m_workers.reserve(count);
    try {
        for (unsigned i = 0; i < count; ++i)
            m_workers.emplace_back([this, compression, level] { Run(compression, level); });
    } catch (...) {
        // A thread that cannot start: stop those that did.
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_queued.notify_all();
        for (std::thread& worker : m_workers) worker.join();
        throw;
    }
}

CMzMlEncodingPool::~CMzMlEncodingPool() {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        m_queue.clear();
    }
    m_queued.notify_all();
    for (std::thread& worker : m_workers) worker.join();
}

void CMzMlEncodingPool::Submit(MzMlEncodingTask& task) {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        task.m_done = false;
        task.failure = nullptr;
        m_queue.push_back(&task);
        ++m_outstanding;
        m_peakOutstanding = std::max(m_peakOutstanding, m_outstanding);
    }
    m_queued.notify_one();
}

void CMzMlEncodingPool::Wait(MzMlEncodingTask& task) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_finished.wait(lock, [&task] { return task.m_done; });
    if (m_outstanding > 0) --m_outstanding;
}

std::size_t CMzMlEncodingPool::GetPeakOutstanding() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_peakOutstanding;
}

void CMzMlEncodingPool::Run(MzMlCompression compression, int level) {
    CMzMlArrayEncoder encoder(compression, level);
    for (;;) {
        MzMlEncodingTask* task = nullptr;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_queued.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_stopping) return;
            task = m_queue.front();
            m_queue.pop_front();
        }
        try {
            encoder.Encode(MzMlArrayKind::Masses, *task->masses, task->wide, task->mzText);
            encoder.Encode(MzMlArrayKind::Intensities, *task->intensities, task->wide, task->intensityText);
        } catch (...) {
            task->failure = std::current_exception();
        }
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            task->m_done = true;
        }
        m_finished.notify_all();
    }
}

void CMzMlReadAhead::Push(bool task, std::size_t bytes) noexcept {
    if (task) ++m_tasks;
    m_bytes += bytes;
    ++m_spectra;
    m_peakSpectra = std::max(m_peakSpectra, m_spectra);
}

void CMzMlReadAhead::Pop(bool task, std::size_t bytes) noexcept {
    if (task && m_tasks > 0) --m_tasks;
    m_bytes -= std::min(m_bytes, bytes);
    if (m_spectra > 0) --m_spectra;
}

unsigned GetDefaultEncodingWorkers() {
    // hardware_concurrency counts every processor of the machine, also those the process may not
    // use; workers beyond the allowed ones only take turns.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        const int count = CPU_COUNT(&allowed);
        if (count > 0) return static_cast<unsigned>(count);
    }
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware == 0 ? 1 : hardware;
}

}  // namespace LMV
}  // namespace QORV
