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

private:
    void Run(MzMlCompression compression, int level);

    std::mutex m_mutex;
    std::condition_variable m_queued;
    std::condition_variable m_finished;
    std::deque<MzMlEncodingTask*> m_queue;
    bool m_stopping = false;
    std::vector<std::thread> m_workers;
};

/// The number of encoding workers a conversion uses by default: the hardware threads, at least 1.
unsigned GetDefaultEncodingWorkers();

}  // namespace LMV
}  // namespace QORV
