#pragma once
// A sink that takes log events off the logging thread: write only queues a copy of the event,
// and a worker thread of the sink hands the queued events, in order, to the sinks it refers to.
//
//   <sink name="async" class="qorv.logging.AsyncSink">
//     <sink ref="file"/>            (one or more references to other sinks of the configuration)
//   </sink>
//
// Every running asynchronous sink of the process is known to a process-wide list; at the end of
// the process each one still running is stopped there, so its queued events reach its children
// before the process ends, whatever the order in which static objects are destroyed.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "foundation/logger/src/lib/logger.h"
#include "foundation/logger/src/lib/logger_config.h"

namespace qorv {
namespace logging {
namespace impl {

class AsyncSink : public ISink {
public:
    /// Resolves the `sink ref` children of the context's `sink` element through the context and
    /// starts the worker. Throws std::runtime_error "No <sink> reference within sink '<name>'
    /// element" without any reference, "Invalid self-reference within <sink> reference of sink
    /// '<name>'" for a reference to itself, the context's error for an unknown reference, and
    /// std::system_error when the worker thread cannot be started. A reference to a null sink
    /// adds no child.
    explicit AsyncSink(SinkContext& context);

    /// Stops the sink; a count of events that were never written is reported.
    ~AsyncSink() override;

    /// Queues a copy of the event for the worker. Once the worker has ended (stopped, or ended by
    /// a child's failure) nobody would write the event: it is counted and dropped instead, and
    /// the count is reported when the sink stops or goes away.
    void write(const LogEvent& event) override;

    /// Empties the queue into the children, ends and joins the worker and releases the children.
    /// Events that could not be written are counted and reported ("There are <n> remaining
    /// events"). Does nothing when the worker is not running. Never throws.
    void stop() noexcept;

    /// Events waiting for the worker.
    std::size_t queued() const;

    /// The sinks the worker writes to, in reference order (empty once stopped).
    const std::vector<SinkInfo>& children() const noexcept { return m_children; }

private:
    friend class RunningAsyncSinks;

    /// The worker's body: hands events to the children until stopped, then drains the queue.
    /// Never throws: a failing child is reported and ends the worker.
    void async_write() noexcept;

    /// Waits for an event; nothing once a stop was requested.
    std::optional<LogEvent> waitingPop();

    /// The next event, or nothing when the queue is empty; in that case the worker is marked
    /// ended in the same step, so no event can slip in unseen behind the last one.
    std::optional<LogEvent> drainingPop();

    void handOver(const LogEvent& event);

    /// stop without leaving the running list (which the caller takes care of). Hands back the
    /// children instead of releasing them, so that the caller can release them where it holds
    /// no lock of its own.
    [[nodiscard]] std::vector<SinkInfo> stopWorker() noexcept;

    mutable std::mutex m_queueMutex;
    std::condition_variable m_queueCondition;
    std::deque<LogEvent> m_queue;
    bool m_stopRequested = false;
    bool m_workerEnded = false;
    std::uint64_t m_dropped = 0;  // events given to write that nobody will write, not yet reported

    std::vector<SinkInfo> m_children;
    std::mutex m_stopMutex;  // serialises stop between the owner and the end of the process
    std::thread m_worker;
};

}  // namespace impl
}  // namespace logging
}  // namespace qorv
