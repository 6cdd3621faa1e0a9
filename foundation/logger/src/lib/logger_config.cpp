#include "foundation/logger/src/lib/logger_config.h"

#include <algorithm>
#include <boost/optional/optional.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <boost/regex.hpp>
#include <exception>
#include <fstream>
#include <iterator>
#include <optional>
#include <pugixml.hpp>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <unordered_set>

#include "foundation/diagnostics/throw_with_trace.h"
#include "foundation/logger/src/lib/async_sink.h"
#include "foundation/logger/src/lib/console_sinks.h"
#include "foundation/logger/src/lib/rolling_file_sink.h"
#include "foundation/logger/src/lib/self_loader.h"
#include "foundation/sysutils/src/lib/system_info.h"

namespace qorv {
namespace logging {
namespace impl {

using boost::property_tree::ptree;

Level::type effectiveThreshold(Level::type level, const std::vector<SinkInfo>& sinks) {
    Level::type lowest = Level::FATAL;
    for (const SinkInfo& info : sinks) lowest = std::min(lowest, info.level);
    return std::max(level, lowest);
}

SinkContext::~SinkContext() = default;

// ---- sink classes ----------------------------------------------------------------------------------

const SinkClassRegistry& sink_class_registry() {
    static const SinkClassRegistry classes{
        {"qorv.logging.NullSink", [](SinkContext&, std::mutex*) { return std::shared_ptr<ISink>(); }},
        {"qorv.logging.ConsoleSink",
         [](SinkContext& context, std::mutex* outputMutex) -> std::shared_ptr<ISink> {
             return std::make_shared<ConsoleSink>(outputMutex, context.sink_element());
         }},
        {"qorv.logging.StdOutSink",
         [](SinkContext& context, std::mutex* outputMutex) -> std::shared_ptr<ISink> {
             return std::make_shared<StdOutSink>(outputMutex, context.sink_element());
         }},
        {"qorv.logging.StdErrSink",
         [](SinkContext& context, std::mutex* outputMutex) -> std::shared_ptr<ISink> {
             return std::make_shared<StdErrSink>(outputMutex, context.sink_element());
         }},
        {"qorv.logging.DebugOutputSink",
         [](SinkContext&, std::mutex* outputMutex) -> std::shared_ptr<ISink> {
             return std::make_shared<DebugOutputSink>(outputMutex);
         }},
        {"qorv.logging.RollingFileSink",
         [](SinkContext& context, std::mutex*) -> std::shared_ptr<ISink> {
             return std::make_shared<RollingFileSink>(context.sink_element());
         }},
        {"qorv.logging.AsyncSink",
         [](SinkContext& context, std::mutex*) -> std::shared_ptr<ISink> {
             return std::make_shared<AsyncSink>(context);
         }},
    };
    return classes;
}

const std::string& default_configuration() {
    static const std::string text =
        "<qorv-logconf><sink name=\"console\" class=\"qorv.logging.ConsoleSink\"/>"
        "<root level=\"INFO\"><sink ref=\"console\"/></root></qorv-logconf>";
    return text;
}

// ---- levels --------------------------------------------------------------------------------------

/// Level attribute text <-> Level::type for Boost.PropertyTree: only "TRACE" to "FATAL", exactly
/// as written. A text it does not know makes the tree raise its bad-data error.
struct LevelTranslator {
    using internal_type = std::string;
    using external_type = Level::type;

    boost::optional<Level::type> get_value(const std::string& text) const {
        static const std::unordered_map<std::string, Level::type> levels{
            {"TRACE", Level::TRACE}, {"DEBUG", Level::DEBUG}, {"INFO", Level::INFO},
            {"WARN", Level::WARN},   {"ERROR", Level::ERROR}, {"FATAL", Level::FATAL}};
        const auto found = levels.find(text);
        if (found == levels.end()) return boost::none;
        return found->second;
    }
};

// ---- the settings ----------------------------------------------------------------------------------

namespace {

/// One `logger` element.
struct LoggerEntry {
    Level::type level = Level::INFO;
    std::vector<SinkInfo> sinks;
    bool nullSink = false;  // a "qorv.logging.NullSink" is referenced: silence, not the root's sinks
};

/// One `sink` element, while its configuration is built.
struct SinkEntry {
    std::string name;
    std::string className;
    const ptree* element = nullptr;  // inside the document being parsed
    SinkInfo info;                   // sink empty until created (and for a null sink)
    bool created = false;
};

/// Everything a configuration resolves to; replaced as a whole, so a failed parse leaves nothing
/// behind.
struct Configuration {
    std::unordered_map<std::string, LoggerEntry> loggers;
    Level::type rootLevel = Level::INFO;
    std::vector<SinkInfo> rootSinks;
    bool rootNullSink = false;
};

/// The deepest element nesting a configuration may have; its own elements go four levels deep.
constexpr unsigned kMaxNesting = 64;

/// Throws std::runtime_error for text that is not well-formed XML or nests elements deeper than
/// kMaxNesting. The tree reader recurses once per level and would overflow the stack on a
/// hostile file; this check walks the text without recursion before it gets there.
void checkNesting(const std::string& text) {
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(text.data(), text.size());
    if (!parsed) {
        QORV_THROW_WITH_LOCATION(std::runtime_error(std::string("Not well-formed XML: ") + parsed.description() +
                                                    " at offset " + std::to_string(parsed.offset)));
    }
    struct DepthWalker : pugi::xml_tree_walker {
        bool tooDeep = false;
        bool for_each(pugi::xml_node&) override {
            if (depth() >= static_cast<int>(kMaxNesting)) tooDeep = true;
            return !tooDeep;
        }
    } walker;
    document.traverse(walker);
    if (walker.tooDeep) {
        QORV_THROW_WITH_LOCATION(std::runtime_error("XML elements nested deeper than " +
                                                    std::to_string(kMaxNesting) + " levels"));
    }
}

std::optional<Level::type> optionalLevel(const ptree& element) {
    if (const boost::optional<const ptree&> attribute = element.get_child_optional("<xmlattr>.level")) {
        return attribute->get_value<Level::type>(LevelTranslator());
    }
    return std::nullopt;
}

}  // namespace

class LoggerSettings::Impl {
public:
    class MapSinkContext;

    /// The sink table of one configuration being built.
    struct SinkTable {
        std::mutex* outputMutex;
        const SinkClassRegistry& classes;
        std::unordered_map<std::string, SinkEntry> entries;
        std::unordered_set<std::string> underConstruction;  // a sink asked for again here is a cycle

        SinkInfo get(const std::string& name);
    };

    explicit Impl(std::mutex* outputMutex) : outputMutex_(outputMutex) {}

    ResolvedLogger resolve(const std::string& name) const;

    static std::optional<ptree> find_configuration(const ConfigurationSources& sources);
    static std::optional<ptree> try_safe_conf_xml_load(HostConfigFunction function);
    static std::optional<ptree> try_safe_conf_path_load(HostConfigFunction function);
    static std::optional<ptree> try_safe_load_xml(std::istream& stream);
    static std::optional<ptree> try_safe_load_file(const std::filesystem::path& path);
    static ptree load_default();

    /// Applies `document`, or the built-in configuration when `document` is unusable.
    void try_parse_configuration(const ptree& document, const SinkClassRegistry& classes);

    /// Builds the configuration of `document`; throws when it is unusable.
    Configuration parse_configuration(const ptree& document, const SinkClassRegistry& classes) const;

private:
    std::mutex* outputMutex_;
    Configuration configuration_;
};

class LoggerSettings::Impl::MapSinkContext : public SinkContext {
public:
    MapSinkContext(SinkTable& table, const ptree& sinkElement) : SinkContext(sinkElement), table_(table) {}
    SinkInfo get_sink_info(const std::string& name) override { return table_.get(name); }

private:
    SinkTable& table_;
};

SinkInfo LoggerSettings::Impl::SinkTable::get(const std::string& name) {
    const auto found = entries.find(name);
    if (found == entries.end()) {
        QORV_THROW_WITH_LOCATION(std::runtime_error("Unknown <sink> reference '" + name + "'"));
    }
    SinkEntry& entry = found->second;
    if (!entry.created) {
        // A sink that forwards to others creates them from its constructor; meeting a sink that
        // is still being built means the references form a cycle, which would never end.
        if (!underConstruction.insert(name).second) {
            QORV_THROW_WITH_LOCATION(std::runtime_error("Cyclic <sink> reference to sink '" + name + "'"));
        }
        try {
            MapSinkContext context(*this, *entry.element);
            entry.info.sink = classes.at(entry.className)(context, outputMutex);
        } catch (...) {
            underConstruction.erase(name);
            throw;
        }
        underConstruction.erase(name);
        entry.created = true;
    }
    return entry.info;
}

Configuration LoggerSettings::Impl::parse_configuration(const ptree& document,
                                                        const SinkClassRegistry& classes) const {
    static const boost::regex sinkNamePattern("[A-Za-z:.\\-_0-9]+");

    Configuration result;
    SinkTable sinks{outputMutex_, classes, {}, {}};
    bool sinkSeen = false;
    bool rootSeen = false;
    bool loggerSeen = false;

    // The `sink ref` children of `root` or `logger`: appends the sinks, or raises the null flag.
    const auto readReferences = [&sinks](const ptree& element, std::vector<SinkInfo>& list, bool& nullSink) {
        std::size_t references = 0;
        for (const auto& child : element) {
            if (child.first != "sink") continue;
            ++references;
            SinkInfo info = sinks.get(child.second.get<std::string>("<xmlattr>.ref"));
            if (info.sink) {
                list.push_back(std::move(info));
            } else {
                nullSink = true;
            }
        }
        return references;
    };

    const ptree& top = document.get_child("qorv-logconf");
    for (const auto& [elementName, element] : top) {
        if (elementName == "sink") {
            if (rootSeen)
                QORV_THROW_WITH_LOCATION(std::runtime_error("<root> element before <sink> element"));
            if (loggerSeen)
                QORV_THROW_WITH_LOCATION(std::runtime_error("<logger> element before <sink> element"));
            sinkSeen = true;
            SinkEntry entry;
            entry.name = element.get<std::string>("<xmlattr>.name");
            if (!boost::regex_match(entry.name, sinkNamePattern)) {
                QORV_THROW_WITH_LOCATION(
                    std::runtime_error("Invalid sink name provided: '" + entry.name + "'"));
            }
            entry.info.level = optionalLevel(element).value_or(Level::TRACE);
            if (sinks.entries.count(entry.name) != 0) {
                QORV_THROW_WITH_LOCATION(
                    std::runtime_error("<sink> element with duplicate name '" + entry.name + "' found"));
            }
            entry.className = element.get<std::string>("<xmlattr>.class");
            if (classes.count(entry.className) == 0) {
                QORV_THROW_WITH_LOCATION(std::runtime_error("<sink> element with unknown class attribute '" +
                                                            entry.className + "'"));
            }
            entry.element = &element;
            std::string name = entry.name;
            sinks.entries.emplace(std::move(name), std::move(entry));
        } else if (elementName == "root") {
            if (rootSeen) QORV_THROW_WITH_LOCATION(std::runtime_error("Duplicate <root> element found"));
            if (!sinkSeen)
                QORV_THROW_WITH_LOCATION(std::runtime_error("No <sink> element before <root> element"));
            rootSeen = true;
            result.rootLevel = element.get<Level::type>("<xmlattr>.level", LevelTranslator());
            if (readReferences(element, result.rootSinks, result.rootNullSink) == 0) {
                QORV_THROW_WITH_LOCATION(std::runtime_error("No <sink> reference within <root> element"));
            }
        } else if (elementName == "logger") {
            if (!rootSeen)
                QORV_THROW_WITH_LOCATION(std::runtime_error("No <root> element before <logger> element"));
            if (!sinkSeen)
                QORV_THROW_WITH_LOCATION(std::runtime_error("No <sink> element before <logger> element"));
            loggerSeen = true;
            const std::string name = element.get<std::string>("<xmlattr>.name");
            if (result.loggers.count(name) != 0) {
                QORV_THROW_WITH_LOCATION(
                    std::runtime_error("<logger> element with duplicate name '" + name + "' found"));
            }
            LoggerEntry entry;
            entry.level = optionalLevel(element).value_or(result.rootLevel);
            readReferences(element, entry.sinks, entry.nullSink);
            result.loggers.emplace(name, std::move(entry));
        }
    }
    if (!sinkSeen) QORV_THROW_WITH_LOCATION(std::runtime_error("No <sink> element found"));
    if (!rootSeen) QORV_THROW_WITH_LOCATION(std::runtime_error("No <root> element found"));
    // The sink table goes now: sinks nothing referenced were never created, and every created
    // sink lives on in the lists that hold it.
    return result;
}

void LoggerSettings::Impl::try_parse_configuration(const ptree& document, const SinkClassRegistry& classes) {
    try {
        configuration_ = parse_configuration(document, classes);
        return;
    } catch (...) {
        QORV_LOGGING_REPORT_CURRENT_EXCEPTION(
            "XML analysis error: The resulting configuration is unusable - Falling back to default "
            "configuration");
    }
    configuration_ = parse_configuration(load_default(), classes);
}

ptree LoggerSettings::Impl::load_default() {
    std::istringstream text(default_configuration());
    if (std::optional<ptree> document = try_safe_load_xml(text)) return std::move(*document);
    QORV_LOGGING_REPORT_INTERNAL(2, "Default configuration could not be loaded - program terminate\n");
    std::terminate();
}

std::optional<ptree> LoggerSettings::Impl::try_safe_load_xml(std::istream& stream) {
    try {
        const std::string text{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
        checkNesting(text);
        std::istringstream checked(text);
        ptree document;
        boost::property_tree::read_xml(checked, document);
        return document;
    } catch (...) {
        QORV_LOGGING_REPORT_CURRENT_EXCEPTION("qorv-logconf configuration could not be parsed");
    }
    return std::nullopt;
}

std::optional<ptree> LoggerSettings::Impl::try_safe_conf_xml_load(HostConfigFunction function) {
    std::string text;
    try {
        function(&text);
    } catch (...) {
        QORV_LOGGING_REPORT_CURRENT_EXCEPTION("qorv_logging_get_logconf failure");
        return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    std::istringstream stream(text);
    return try_safe_load_xml(stream);
}

std::optional<ptree> LoggerSettings::Impl::try_safe_conf_path_load(HostConfigFunction function) {
    std::string path;
    try {
        function(&path);
    } catch (...) {
        QORV_LOGGING_REPORT_CURRENT_EXCEPTION("qorv_logging_get_logconf_path failure");
        return std::nullopt;
    }
    if (path.empty()) return std::nullopt;
    // Paths are UTF-8 bytes here and are opened as given.
    std::ifstream stream(path, std::ios::in | std::ios::binary);
    if (!stream.is_open()) {
        const std::string message =
            "qorv_logging_get_logconf_path returned a file path that cannot be opened: " + path + "\n";
        QORV_LOGGING_REPORT_INTERNAL(2, message.c_str());
        return std::nullopt;
    }
    return try_safe_load_xml(stream);
}

std::optional<ptree> LoggerSettings::Impl::try_safe_load_file(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error || status.type() == std::filesystem::file_type::not_found) return std::nullopt;
    std::ifstream stream(path, std::ios::in | std::ios::binary);
    if (!stream.is_open()) return std::nullopt;
    return try_safe_load_xml(stream);
}

std::optional<ptree> LoggerSettings::Impl::find_configuration(const ConfigurationSources& sources) {
    if (sources.xmlFunction != nullptr) {
        if (std::optional<ptree> document = try_safe_conf_xml_load(sources.xmlFunction)) return document;
    }
    if (sources.pathFunction != nullptr) {
        if (std::optional<ptree> document = try_safe_conf_path_load(sources.pathFunction)) return document;
    }
    if (!sources.executable.empty()) {
        std::filesystem::path beside = sources.executable;
        beside += "-qorv-logconf.xml";
        if (std::optional<ptree> document = try_safe_load_file(beside)) return document;
        if (std::optional<ptree> document =
                try_safe_load_file(sources.executable.parent_path() / "qorv-logconf.xml")) {
            return document;
        }
    }
    return std::nullopt;
}

ResolvedLogger LoggerSettings::Impl::resolve(const std::string& name) const {
    const LoggerEntry* entry = nullptr;
    if (!configuration_.loggers.empty()) {
        std::string prefix = name;
        while (!prefix.empty()) {
            const auto found = configuration_.loggers.find(prefix);
            if (found != configuration_.loggers.end()) {
                entry = &found->second;
                break;
            }
            const std::string::size_type dot = prefix.rfind('.');
            if (dot == std::string::npos) break;
            prefix.resize(dot);
        }
    }
    const Level::type level = entry != nullptr ? entry->level : configuration_.rootLevel;
    const std::vector<SinkInfo>& sinks = entry != nullptr && (!entry->sinks.empty() || entry->nullSink)
                                             ? entry->sinks
                                             : configuration_.rootSinks;
    return ResolvedLogger{name, effectiveThreshold(level, sinks), sinks};
}

// ---- sources -----------------------------------------------------------------------------------------

ConfigurationSources ConfigurationSources::ofRunningExecutable() {
    ConfigurationSources sources;
    const self_loader executable;
    sources.xmlFunction = executable.find_function<HostConfigFunction>("qorv_logging_get_logconf");
    sources.pathFunction = executable.find_function<HostConfigFunction>("qorv_logging_get_logconf_path");
    try {
        sources.executable = sys::executablePath();
    } catch (...) {
        QORV_LOGGING_REPORT_CURRENT_EXCEPTION(
            "The executable's path is unknown, no configuration file is tried");
    }
    return sources;
}

// ---- LoggerSettings ------------------------------------------------------------------------------------

LoggerSettings::LoggerSettings(std::mutex* outputMutex)
    : LoggerSettings(outputMutex, ConfigurationSources::ofRunningExecutable()) {}

LoggerSettings::LoggerSettings(std::mutex* outputMutex, const ConfigurationSources& sources)
    : impl_(std::make_unique<Impl>(outputMutex)) {
    std::optional<ptree> document = Impl::find_configuration(sources);
    if (!document) document = Impl::load_default();
    impl_->try_parse_configuration(*document, sink_class_registry());
}

LoggerSettings::LoggerSettings(std::mutex* outputMutex, const std::string& configurationXml,
                               const SinkClassRegistry& classes)
    : impl_(std::make_unique<Impl>(outputMutex)) {
    std::istringstream text(configurationXml);
    std::optional<ptree> document = Impl::try_safe_load_xml(text);
    if (!document) document = Impl::load_default();
    impl_->try_parse_configuration(*document, classes);
}

LoggerSettings::~LoggerSettings() = default;

ResolvedLogger LoggerSettings::resolve_logger(const std::string& name) const { return impl_->resolve(name); }

}  // namespace impl
}  // namespace logging
}  // namespace qorv
