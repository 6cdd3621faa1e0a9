#pragma once
// The logging configuration as the logger registry sees it: built once with the registry, then
// asked, once per new logger name, for that logger's threshold and sinks.
//
// The configuration is an XML text whose top-level element is `qorv-logconf`:
//   <qorv-logconf>
//     <sink name="console" class="qorv.logging.ConsoleSink" level="TRACE"/>   (any number, first)
//     <root level="INFO"><sink ref="console"/></root>                           (exactly one)
//     <logger name="qorv.io" level="DEBUG"><sink ref="console"/></logger>       (any number, last)
//   </qorv-logconf>
// It is searched for in this order: the host executable's exported function
// qorv_logging_get_logconf (XML text), its exported function qorv_logging_get_logconf_path (a
// file path), the file "<executable path>-qorv-logconf.xml", the file "qorv-logconf.xml" in the
// executable's folder, and finally the built-in configuration (standard error, root at WARN: library code
// never writes to standard output, which a front end may use for its own results). A configuration that
// cannot be used is reported and replaced by the built-in one.

#include <boost/property_tree/ptree_fwd.hpp>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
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

/// What a sink factory receives while a configuration is built: the sink's own `sink` element,
/// and access to the other sinks of the configuration (for sinks that forward to others).
class SinkContext {
public:
    explicit SinkContext(const boost::property_tree::ptree& sinkElement) noexcept
        : m_sinkElement(sinkElement) {}
    SinkContext(const SinkContext&) = delete;
    SinkContext& operator=(const SinkContext&) = delete;
    virtual ~SinkContext();

    /// The sink (created on first use) and level of the sink named `name`. Throws
    /// std::runtime_error "Unknown <sink> reference '<name>'" for a name the configuration does
    /// not declare, and when the sinks refer to each other in a cycle.
    virtual SinkInfo get_sink_info(const std::string& name) = 0;

    const boost::property_tree::ptree& sink_element() const noexcept { return m_sinkElement; }

private:
    const boost::property_tree::ptree& m_sinkElement;
};

/// Creates the sink of one `sink` element; an empty pointer stands for a sink that discards
/// everything. Throws when the element's settings are unusable.
using SinkFactory = std::function<std::shared_ptr<ISink>(SinkContext& context, std::mutex* outputMutex)>;

/// Sink class name -> factory.
using SinkClassRegistry = std::unordered_map<std::string, SinkFactory>;

/// The sink classes a configuration can name: "qorv.logging.NullSink", "qorv.logging.ConsoleSink",
/// "qorv.logging.StdOutSink", "qorv.logging.StdErrSink", "qorv.logging.DebugOutputSink",
/// "qorv.logging.RollingFileSink" and "qorv.logging.AsyncSink".
const SinkClassRegistry& sink_class_registry();

/// The built-in configuration: a standard-error sink named "console" and the root at WARN
/// writing to it.
const std::string& default_configuration();

/// The tree of a configuration text, in the form sinks read their settings from: an element is
/// a child named after it, its attributes are children of an "<xmlattr>" child, its text and
/// CDATA sections joined exactly as written (white space between child elements and line ends
/// included) are its value, and a comment is an "<xmlcomment>" child. Throws std::runtime_error
/// for text that is not well-formed XML (also without an element, or with text outside the
/// elements), that holds a document type declaration (a logging configuration needs none) or
/// that nests elements or text deeper than 64 levels below the document element. Nothing here
/// recurses, so no nesting in the text, however deep, can exhaust the stack.
boost::property_tree::ptree parse_configuration_text(const std::string& text);

/// The host functions' signature: fill the string with XML text (or with a UTF-8 file path);
/// leaving it empty means "no configuration from here".
using HostConfigFunction = void (*)(std::string* text);

/// Where the configuration search looks.
struct ConfigurationSources {
    HostConfigFunction xmlFunction = nullptr;   ///< qorv_logging_get_logconf, when exported
    HostConfigFunction pathFunction = nullptr;  ///< qorv_logging_get_logconf_path, when exported
    std::filesystem::path executable;           ///< empty: no configuration files are tried

    /// The host functions the running executable exports and its own path.
    static ConfigurationSources ofRunningExecutable();
};

class LoggerSettings {
public:
    /// Searches the running executable's configuration and applies it. `outputMutex` is the
    /// registry's mutex that the console sinks hold while they write. Never fails for a bad
    /// configuration: it falls back to the built-in one.
    explicit LoggerSettings(std::mutex* outputMutex);

    /// The same search over the given sources.
    LoggerSettings(std::mutex* outputMutex, const ConfigurationSources& sources);

    /// Applies the given configuration text (falling back to the built-in one when it is
    /// unusable), with the given sink classes in place of sink_class_registry().
    LoggerSettings(std::mutex* outputMutex, const std::string& configurationXml,
                   const SinkClassRegistry& classes = sink_class_registry());

    ~LoggerSettings();
    LoggerSettings(const LoggerSettings&) = delete;
    LoggerSettings& operator=(const LoggerSettings&) = delete;

    /// The threshold and sinks of the logger `name`: those of the `logger` entry whose name is
    /// the longest dotted prefix of `name` (the whole name included), else those of the root.
    ResolvedLogger resolve_logger(const std::string& name) const;

    class Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

}  // namespace impl
}  // namespace logging
}  // namespace qorv
