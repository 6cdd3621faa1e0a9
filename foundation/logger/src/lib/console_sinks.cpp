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
    : outputMutex_(outputMutex), formatter_(read_formatter(sinkElement)) {}

void ConsoleSink::write(const LogEvent& event) {
    const std::unique_lock<std::mutex> lock = lockOutput(outputMutex_);
    const bool toError = event.level >= Level::WARN;
    std::ostream& stream = toError ? std::cerr : std::cout;
    if (formatter_) {
        formatter_->write(stream, toError ? STDERR_FILENO : STDOUT_FILENO, event);
    } else {
        stream.write(event.line.data(), static_cast<std::streamsize>(event.line.size()));
    }
    stream.flush();
}

StdOutSink::StdOutSink(std::mutex* outputMutex, const boost::property_tree::ptree& sinkElement)
    : outputMutex_(outputMutex), formatter_(read_formatter(sinkElement)) {}

void StdOutSink::write(const LogEvent& event) {
    const std::unique_lock<std::mutex> lock = lockOutput(outputMutex_);
    writeFile(stdout, formatter_, event);
}

StdErrSink::StdErrSink(std::mutex* outputMutex, const boost::property_tree::ptree& sinkElement)
    : outputMutex_(outputMutex), formatter_(read_formatter(sinkElement)) {}

void StdErrSink::write(const LogEvent& event) {
    const std::unique_lock<std::mutex> lock = lockOutput(outputMutex_);
    writeFile(stderr, formatter_, event);
}

DebugOutputSink::DebugOutputSink(std::mutex* outputMutex) : outputMutex_(outputMutex) {}

void DebugOutputSink::write(const LogEvent& event) { ::syslog(LOG_DEBUG, "%s", event.line.c_str()); }

}  // namespace impl
}  // namespace logging
}  // namespace qorv
