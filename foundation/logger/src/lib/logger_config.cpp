#include "foundation/logger/src/lib/logger_config.h"

#include <algorithm>
#include <boost/property_tree/ptree.hpp>

#include "foundation/logger/src/lib/console_sinks.h"

namespace qorv {
namespace logging {
namespace impl {

Level::type effectiveThreshold(Level::type level, const std::vector<SinkInfo>& sinks) {
    Level::type lowest = Level::FATAL;
    for (const SinkInfo& info : sinks) lowest = std::min(lowest, info.level);
    return std::max(level, lowest);
}

// The built-in configuration: one console sink at TRACE, and every logger at INFO writing to it.
class LoggerSettings::Impl {
public:
    explicit Impl(std::mutex* outputMutex) {
        const boost::property_tree::ptree consoleElement;  // no layout: plain lines
        rootSinks_.push_back(
            SinkInfo{std::make_shared<ConsoleSink>(outputMutex, consoleElement), Level::TRACE});
    }

    ResolvedLogger resolve(const std::string& name) const {
        return ResolvedLogger{name, effectiveThreshold(rootLevel_, rootSinks_), rootSinks_};
    }

private:
    Level::type rootLevel_ = Level::INFO;
    std::vector<SinkInfo> rootSinks_;
};

LoggerSettings::LoggerSettings(std::mutex* outputMutex) : impl_(std::make_unique<Impl>(outputMutex)) {}

LoggerSettings::~LoggerSettings() = default;

ResolvedLogger LoggerSettings::resolve_logger(const std::string& name) const { return impl_->resolve(name); }

}  // namespace impl
}  // namespace logging
}  // namespace qorv
