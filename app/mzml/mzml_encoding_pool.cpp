#include "app/mzml/mzml_encoding_pool.h"

#include <algorithm>
#include <utility>

#include "platform/processors/free_processors.h"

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
    // Every processor the process may use, whatever else runs at the start: a conversion runs
    // for seconds, over which a snapshot of the machine's load says little, and one taken at a
    // momentary peak left a whole conversion on one worker. Workers that find the processors busy
    // take turns with the other work, and the window of tasks ahead keeps them from running
    // further than the writing thread.
    return static_cast<unsigned>(lumivane::platform::AllowedProcessors());
}

}  // namespace LMV
}  // namespace QORV
