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
        const std::lock_guard<std::mutex> lock(mutex_);
        sinks_.push_back(sink);
    }

    void remove(AsyncSink* sink) noexcept {
        const std::lock_guard<std::mutex> lock(mutex_);
        sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), sink), sinks_.end());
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
        std::unique_lock<std::mutex> lock(mutex_);
        while (!sinks_.empty()) {
            AsyncSink* const sink = sinks_.back();
            sinks_.pop_back();
            std::vector<SinkInfo> released = sink->stopWorker();
            lock.unlock();
            released.clear();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::vector<AsyncSink*> sinks_;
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
        if (info.sink) children_.push_back(std::move(info));
    }
    if (!referenced) {
        QORV_THROW_WITH_LOCATION(
            std::runtime_error("No <sink> reference within sink '" + name + "' element"));
    }

    worker_ = std::thread([this] { async_write(); });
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
        const std::lock_guard<std::mutex> lock(queueMutex_);
        late = dropped_;
    }
    if (late != 0) {
        QORV_LOGGING_REPORT_INTERNAL_FORMAT(2, "There are %lu remaining events\n",
                                            static_cast<unsigned long>(late));
    }
}

void AsyncSink::write(const LogEvent& event) {
    {
        const std::lock_guard<std::mutex> lock(queueMutex_);
        if (workerEnded_) {
            ++dropped_;
            return;
        }
        queue_.push_back(event);
    }
    queueCondition_.notify_one();
}

std::size_t AsyncSink::queued() const {
    const std::lock_guard<std::mutex> lock(queueMutex_);
    return queue_.size();
}

std::optional<LogEvent> AsyncSink::waitingPop() {
    std::unique_lock<std::mutex> lock(queueMutex_);
    queueCondition_.wait(lock, [this] { return stopRequested_ || !queue_.empty(); });
    if (stopRequested_) return std::nullopt;
    std::optional<LogEvent> event(std::move(queue_.front()));
    queue_.pop_front();
    return event;
}

std::optional<LogEvent> AsyncSink::drainingPop() {
    const std::lock_guard<std::mutex> lock(queueMutex_);
    if (queue_.empty()) {
        workerEnded_ = true;
        return std::nullopt;
    }
    std::optional<LogEvent> event(std::move(queue_.front()));
    queue_.pop_front();
    return event;
}

void AsyncSink::handOver(const LogEvent& event) {
    for (const SinkInfo& child : children_) {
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
        const std::lock_guard<std::mutex> lock(queueMutex_);
        dropped_ += queue_.size();
        std::deque<LogEvent>().swap(queue_);
        workerEnded_ = true;
    }
}

void AsyncSink::stop() noexcept {
    RunningAsyncSinks::instance().remove(this);
    const std::vector<SinkInfo> released = stopWorker();
}

std::vector<SinkInfo> AsyncSink::stopWorker() noexcept {
    std::vector<SinkInfo> released;
    try {
        const std::lock_guard<std::mutex> stopLock(stopMutex_);
        if (!worker_.joinable()) return released;
        {
            const std::lock_guard<std::mutex> lock(queueMutex_);
            stopRequested_ = true;
        }
        queueCondition_.notify_all();
        worker_.join();

        bool regular = false;
        std::uint64_t remaining = 0;
        {
            const std::lock_guard<std::mutex> lock(queueMutex_);
            regular = workerEnded_;
            remaining = queue_.size() + dropped_;
            std::deque<LogEvent>().swap(queue_);
            dropped_ = 0;
            workerEnded_ = true;
        }
        if (!regular) {
            QORV_LOGGING_REPORT_INTERNAL(
                1, "Irregular worker thread join, some logging events might got lost!\n");
        }
        if (remaining != 0) {
            QORV_LOGGING_REPORT_INTERNAL_FORMAT(2, "There are %lu remaining events\n",
                                                static_cast<unsigned long>(remaining));
        }
        released.swap(children_);
    } catch (...) {
        QORV_LOGGING_REPORT_CURRENT_EXCEPTION_FORMAT("AsyncSink::stop: Caught exception!\n");
    }
    return released;
}

}  // namespace impl
}  // namespace logging
}  // namespace qorv
