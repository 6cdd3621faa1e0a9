#pragma once
// The logging configuration as the logger registry sees it: built once with the registry, then
// asked, once per new logger name, for that logger's threshold and sinks.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/logger/src/lib/logger.h"

namespace qorv {
namespace logging {
namespace impl {

/// What a new logger is built from.
struct ResolvedLogger {
    std::string name;
    Level::type threshold;
    std::vector<SinkInfo> sinks;
};

/// The larger of `level` and the lowest own level of `sinks` (FATAL when there are none), so a
/// logger never formats a line that no sink would take.
Level::type effectiveThreshold(Level::type level, const std::vector<SinkInfo>& sinks);

class LoggerSettings {
public:
    /// `outputMutex` is the registry's mutex that the console sinks hold while they write.
    explicit LoggerSettings(std::mutex* outputMutex);
    ~LoggerSettings();
    LoggerSettings(const LoggerSettings&) = delete;
    LoggerSettings& operator=(const LoggerSettings&) = delete;

    ResolvedLogger resolve_logger(const std::string& name) const;

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace impl
}  // namespace logging
}  // namespace qorv
