#pragma once
// Sinks that write to the standard streams and to the system log.
//
// ConsoleSink, StdOutSink and StdErrSink hold the registry's output mutex while they write, so
// lines of different threads and sinks never interleave on the standard streams. A `layout`
// child of their `sink` element colours lines on a terminal (console_color_formatter.h).

#include <boost/property_tree/ptree_fwd.hpp>
#include <mutex>
#include <optional>

#include "foundation/logger/src/lib/console_color_formatter.h"
#include "foundation/logger/src/lib/logger.h"

namespace qorv {
namespace logging {
namespace impl {

/// TRACE, DEBUG and INFO to std::cout; WARN, ERROR and FATAL to std::cerr.
class ConsoleSink : public ISink {
public:
    /// Throws std::runtime_error for an invalid layout.
    ConsoleSink(std::mutex* outputMutex, const boost::property_tree::ptree& sinkElement);
    void write(const LogEvent& event) override;

private:
    std::mutex* m_outputMutex;
    std::optional<ConsoleColorFormatter> m_formatter;
};

/// Every line to the C standard output.
class StdOutSink : public ISink {
public:
    StdOutSink(std::mutex* outputMutex, const boost::property_tree::ptree& sinkElement);
    void write(const LogEvent& event) override;

private:
    std::mutex* m_outputMutex;
    std::optional<ConsoleColorFormatter> m_formatter;
};

/// Every line to the C standard error.
class StdErrSink : public ISink {
public:
    StdErrSink(std::mutex* outputMutex, const boost::property_tree::ptree& sinkElement);
    void write(const LogEvent& event) override;

private:
    std::mutex* m_outputMutex;
    std::optional<ConsoleColorFormatter> m_formatter;
};

/// Every line to the system log at LOG_DEBUG (the debugger-output channel). Takes no lock.
class DebugOutputSink : public ISink {
public:
    explicit DebugOutputSink(std::mutex* outputMutex);
    void write(const LogEvent& event) override;

private:
    std::mutex* m_outputMutex;  // kept for symmetry with the other sinks; syslog needs no lock
};

}  // namespace impl
}  // namespace logging
}  // namespace qorv
