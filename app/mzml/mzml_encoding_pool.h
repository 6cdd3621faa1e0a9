#pragma once
// Worker threads that encode the binary data arrays of spectra read ahead of the one being
// written. The thread that owns the document reads each spectrum's arrays, hands them over as a
// task and later waits for that task, in document order; workers only pack, compress and
// base64-encode, each with its own compressor, and touch no process-wide state.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/mzml/mzml_binary_arrays.h"

namespace QORV {
namespace LMV {

/// The arrays of one spectrum and, once done, their texts or the failure.
struct MzMlEncodingTask {
    const std::vector<double>* masses = nullptr;
    const std::vector<double>* intensities = nullptr;
    bool wide = false;
    std::string mzText;
    std::string intensityText;
    /// What the encoder raised (MZXMLException kArrayCompressionFailed, std::bad_alloc).
    std::exception_ptr failure;

private:
    friend class CMzMlEncodingPool;
    bool m_done = false;
};

class CMzMlEncodingPool {
public:
    /// Starts `workers` threads (at least one), each with an encoder of `compression` at `level`.
    CMzMlEncodingPool(unsigned workers, MzMlCompression compression, int level = -1);
    /// Drops the tasks not started and waits for those running.
    ~CMzMlEncodingPool();
    CMzMlEncodingPool(const CMzMlEncodingPool&) = delete;
    CMzMlEncodingPool& operator=(const CMzMlEncodingPool&) = delete;

    /// Queues `task`; it and its arrays must stay in place until Wait returns for it or the pool
    /// is destroyed.
    void Submit(MzMlEncodingTask& task);
    /// Blocks until `task` (submitted before) is done.
    void Wait(MzMlEncodingTask& task);

    std::size_t GetWorkerCount() const noexcept { return m_workers.size(); }
    /// The most tasks submitted and not yet waited for at any one time.
    std::size_t GetPeakOutstanding();

private:
    void Run(MzMlCompression compression, int level);

    std::mutex m_mutex;
    std::condition_variable m_queued;
    std::condition_variable m_finished;
    std::deque<MzMlEncodingTask*> m_queue;
    std::size_t m_outstanding = 0;
    std::size_t m_peakOutstanding = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_workers;
};

/// How far the thread that reads spectra may run ahead of the one it writes. The workers only
/// have work in the encoding tasks, so the window counts those; spectra without arrays (the
/// MS(n) spectra of a profile export) cost a record each and are bounded only by a generous count
/// of their own, and the bytes of the arrays held bound the memory.
class CMzMlReadAhead {
public:
    /// Limits on what is held beyond the spectrum just read: encoding tasks, bytes of arrays and
    /// spectra. All 0: nothing is held (the serial path writes each spectrum once read).
    CMzMlReadAhead(std::size_t maxTasks, std::size_t maxBytes, std::size_t maxSpectra) noexcept
        : m_maxTasks(maxTasks), m_maxBytes(maxBytes), m_maxSpectra(maxSpectra) {}

    /// A spectrum read: with an encoding task or not, holding `bytes` of arrays.
    void Push(bool task, std::size_t bytes) noexcept;
    /// The oldest spectrum written.
    void Pop(bool task, std::size_t bytes) noexcept;
    /// Whether the oldest spectrum must be written before the next is read.
    bool Full() const noexcept {
        return m_tasks > m_maxTasks || m_bytes > m_maxBytes || m_spectra > m_maxSpectra;
    }

    std::size_t GetSpectra() const noexcept { return m_spectra; }
    /// The most spectra held at any one time.
    std::size_t GetPeakSpectra() const noexcept { return m_peakSpectra; }

private:
    std::size_t m_maxTasks;
    std::size_t m_maxBytes;
    std::size_t m_maxSpectra;
    std::size_t m_tasks = 0;
    std::size_t m_bytes = 0;
    std::size_t m_spectra = 0;
    std::size_t m_peakSpectra = 0;
};

/// The number of encoding workers a conversion uses by default: the processors the process may
/// run on (its affinity mask, which taskset, cgroup cpusets and batch schedulers set), however
/// busy the machine is when the conversion starts; at least 1.
unsigned GetDefaultEncodingWorkers();

}  // namespace LMV
}  // namespace QORV
