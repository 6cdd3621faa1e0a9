#include "foundation/logger/src/lib/async_sink.h"

#include <algorithm>
#include <boost/property_tree/ptree.hpp>
#include <stdexcept>
#include <string>
#include <utility>

#include "foundation/diagnostics/throw_with_trace.h"
#include "foundation/sysutils/src/lib/system_info.h"

namespace qorv {
namespace logging {
namespace impl {

/// The asynchronous sinks of the process whose workers run. At the end of the process every sink
/// still listed is stopped, newest first: a sink is listed after the sinks it writes to (they are
/// built while it is built), so an asynchronous sink that feeds another one is emptied into it
/// before that one stops.
class RunningAsyncSinks {
public:
    static RunningAsyncSinks& instance() {
        // Never destroyed: sinks may still leave the list from static destructors that run after
        // the stop at the end of the process.
        static RunningAsyncSinks* const running = new RunningAsyncSinks();
        // Made on the first use, that is after everything the first sink's children needed while
        // they were built, so it runs before those statics are destroyed.
        static const StopAtExit stopAtExit{running};
        return *running;
    }

    void add(AsyncSink* sink) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_sinks.push_back(sink);
    }

    void remove(AsyncSink* sink) noexcept {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_sinks.erase(std::remove(m_sinks.begin(), m_sinks.end(), sink), m_sinks.end());
    }

private:
    struct StopAtExit {
        RunningAsyncSinks* running;
        ~StopAtExit() { running->stopAll(); }
    };

    /// Holds the list's lock while it stops a sink, so an owner that stops or destroys its sink
    /// at the same time waits in remove() until its sink has been stopped here. The children the
    /// sink lets go are released with the lock open: one may be the last holder of another
    /// asynchronous sink, whose destructor leaves the list (and empties its queue) in turn.
    void stopAll() noexcept {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_sinks.empty()) {
            AsyncSink* const sink = m_sinks.back();
            m_sinks.pop_back();
            std::vector<SinkInfo> released = sink->stopWorker();
            lock.unlock();
            released.clear();
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::vector<AsyncSink*> m_sinks;
};

AsyncSink::AsyncSink(SinkContext& context) {
    const boost::property_tree::ptree& element = context.sink_element();
    const std::string name = element.get<std::string>("<xmlattr>.name");
    bool referenced = false;
    for (const auto& [childName, child] : element) {
        if (childName != "sink") continue;
        referenced = true;
        const std::string reference = child.get<std::string>("<xmlattr>.ref");
        if (reference == name) {
            QORV_THROW_WITH_LOCATION(
                std::runtime_error("Invalid self-reference within <sink> reference of sink '" + name + "'"));
        }
        SinkInfo info = context.get_sink_info(reference);
        if (info.sink) m_children.push_back(std::move(info));
    }
    if (!referenced) {
        QORV_THROW_WITH_LOCATION(
            std::runtime_error("No <sink> reference within sink '" + name + "' element"));
    }

    m_worker = std::thread([this] { async_write(); });
    try {
        RunningAsyncSinks::instance().add(this);
    } catch (...) {
        (void)stopWorker();
        throw;
    }
}

AsyncSink::~AsyncSink() {
    stop();
    std::uint64_t late = 0;
    {
        const std::lock_guard<std::mutex> lock(m_queueMutex);
        late = m_dropped;
    }
    if (late != 0) {
        QORV_LOGGING_REPORT_INTERNAL_FORMAT(2, "There are %lu remaining events\n",
                                            static_cast<unsigned long>(late));
    }
}

void AsyncSink::write(const LogEvent& event) {
    {
        const std::lock_guard<std::mutex> lock(m_queueMutex);
        if (m_workerEnded) {
            ++m_dropped;
            return;
        }
        m_queue.push_back(event);
    }
    m_queueCondition.notify_one();
}

std::size_t AsyncSink::queued() const {
    const std::lock_guard<std::mutex> lock(m_queueMutex);
    return m_queue.size();
}

std::optional<LogEvent> AsyncSink::waitingPop() {
    std::unique_lock<std::mutex> lock(m_queueMutex);
    m_queueCondition.wait(lock, [this] { return m_stopRequested || !m_queue.empty(); });
    if (m_stopRequested) return std::nullopt;
    std::optional<LogEvent> event(std::move(m_queue.front()));
    m_queue.pop_front();
    return event;
}

std::optional<LogEvent> AsyncSink::drainingPop() {
    const std::lock_guard<std::mutex> lock(m_queueMutex);
    if (m_queue.empty()) {
        m_workerEnded = true;
        return std::nullopt;
    }
    std::optional<LogEvent> event(std::move(m_queue.front()));
    m_queue.pop_front();
    return event;
}

void AsyncSink::handOver(const LogEvent& event) {
    for (const SinkInfo& child : m_children) {
        if (child.level <= event.level) child.sink->write(event);
    }
}

void AsyncSink::async_write() noexcept {
    try {
        while (const std::optional<LogEvent> event = waitingPop()) handOver(*event);
        while (const std::optional<LogEvent> event = drainingPop()) handOver(*event);
    } catch (...) {
        QORV_LOGGING_REPORT_CURRENT_EXCEPTION_FORMAT("[tid=%llu] Worker thread exception\n",
                                                     static_cast<unsigned long long>(sys::currentThreadId()));
        // Nobody writes these any more: count them and free their memory.
        const std::lock_guard<std::mutex> lock(m_queueMutex);
        m_dropped += m_queue.size();
        std::deque<LogEvent>().swap(m_queue);
        m_workerEnded = true;
    }
}

void AsyncSink::stop() noexcept {
    RunningAsyncSinks::instance().remove(this);
    const std::vector<SinkInfo> released = stopWorker();
}

std::vector<SinkInfo> AsyncSink::stopWorker() noexcept {
    std::vector<SinkInfo> released;
    try {
        const std::lock_guard<std::mutex> stopLock(m_stopMutex);
        if (!m_worker.joinable()) return released;
        {
            const std::lock_guard<std::mutex> lock(m_queueMutex);
            m_stopRequested = true;
        }
        m_queueCondition.notify_all();
        m_worker.join();

        bool regular = false;
        std::uint64_t remaining = 0;
        {
            const std::lock_guard<std::mutex> lock(m_queueMutex);
            regular = m_workerEnded;
            remaining = m_queue.size() + m_dropped;
            std::deque<LogEvent>().swap(m_queue);
            m_dropped = 0;
            m_workerEnded = true;
        }
        if (!regular) {
            QORV_LOGGING_REPORT_INTERNAL(
                1, "Irregular worker thread join, some logging events might got lost!\n");
        }
        if (remaining != 0) {
            QORV_LOGGING_REPORT_INTERNAL_FORMAT(2, "There are %lu remaining events\n",
                                                static_cast<unsigned long>(remaining));
        }
        released.swap(m_children);
    } catch (...) {
        QORV_LOGGING_REPORT_CURRENT_EXCEPTION_FORMAT("AsyncSink::stop: Caught exception!\n");
    }
    return released;
}

}  // namespace impl
}  // namespace logging
}  // namespace qorv
