/*
 * Writes finished log lines to the standard streams or the system log. The three stream sinks take
 * the output mutex, write through their formatter if a layout was configured and plainly
 * otherwise, and flush before releasing the mutex. They only borrow the mutex, so it must outlive
 * them.
 */
#include "foundation/logger/src/lib/console_sinks.h"

#include <syslog.h>
#include <unistd.h>

#include <boost/property_tree/ptree.hpp>
#include <cstdio>
#include <iostream>

namespace qorv {
namespace logging {
namespace impl {

namespace {

// A null mutex gives a lock that owns nothing, so writing goes on unserialised. The caller must
// keep the result in a named variable, or it would unlock at once.
std::unique_lock<std::mutex> lockOutput(std::mutex* mutex) {
    return mutex != nullptr ? std::unique_lock<std::mutex>(*mutex) : std::unique_lock<std::mutex>();
}

void writeFile(std::FILE* file, const std::optional<ConsoleColorFormatter>& formatter,
               const LogEvent& event) {
    if (formatter) {
        formatter->write(file, event);
    } else {
        std::fwrite(event.line.data(), 1, event.line.size(), file);
    }
    std::fflush(file);
}

}  // namespace

ConsoleSink::ConsoleSink(std::mutex* outputMutex, const boost::property_tree::ptree& sinkElement)
    : m_outputMutex(outputMutex), m_formatter(read_formatter(sinkElement)) {}

void ConsoleSink::write(const LogEvent& event) {
    const std::unique_lock<std::mutex> lock = lockOutput(m_outputMutex);
    // One test picks both the stream and the descriptor, since either stream may be redirected on
    // its own.
    const bool toError = event.level >= Level::WARN;
    std::ostream& stream = toError ? std::cerr : std::cout;
    if (m_formatter) {
        m_formatter->write(stream, toError ? STDERR_FILENO : STDOUT_FILENO, event);
    } else {
        stream.write(event.line.data(), static_cast<std::streamsize>(event.line.size()));
    }
    stream.flush();
}

StdOutSink::StdOutSink(std::mutex* outputMutex, const boost::property_tree::ptree& sinkElement)
    : m_outputMutex(outputMutex), m_formatter(read_formatter(sinkElement)) {}

void StdOutSink::write(const LogEvent& event) {
    const std::unique_lock<std::mutex> lock = lockOutput(m_outputMutex);
    writeFile(stdout, m_formatter, event);
}

StdErrSink::StdErrSink(std::mutex* outputMutex, const boost::property_tree::ptree& sinkElement)
    : m_outputMutex(outputMutex), m_formatter(read_formatter(sinkElement)) {}

void StdErrSink::write(const LogEvent& event) {
    const std::unique_lock<std::mutex> lock = lockOutput(m_outputMutex);
    writeFile(stderr, m_formatter, event);
}

DebugOutputSink::DebugOutputSink(std::mutex* outputMutex) : m_outputMutex(outputMutex) {}

// Passing the line as an argument of "%s" keeps percent signs in it from being read as
// conversions.
void DebugOutputSink::write(const LogEvent& event) { ::syslog(LOG_DEBUG, "%s", event.line.c_str()); }

}  // namespace impl
}  // namespace logging
}  // namespace qorv
