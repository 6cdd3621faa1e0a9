/*
 * Finds an XML logging configuration, turns it into a property tree, builds the sinks it refers to
 * and answers which sinks and threshold a logger name gets. Constructing LoggerSettings runs the
 * whole chain: pick a source, parse its text, check the elements in document order and create
 * sinks on first reference through the registry's factories. A source without parsable text passes
 * the turn to the next one, while a parsed document with unusable content goes straight to the
 * built-in configuration. The result is stored as one Configuration during construction, and
 * lookups afterwards only read it.
 */
#include "foundation/logger/src/lib/logger_config.h"

#include <algorithm>
#include <boost/optional/optional.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/regex.hpp>
#include <exception>
#include <optional>
#include <pugixml.hpp>
#include <stdexcept>
#include <system_error>
#include <unordered_set>

#include "foundation/diagnostics/throw_with_trace.h"
#include "foundation/logger/src/lib/async_sink.h"
#include "foundation/logger/src/lib/console_sinks.h"
#include "foundation/logger/src/lib/rolling_file_sink.h"
#include "foundation/logger/src/lib/self_loader.h"
#include "foundation/sysutils/src/lib/system_info.h"
#include "platform/files/file_io.h"

namespace qorv {
namespace logging {
namespace impl {

using boost::property_tree::ptree;

// The result is the higher of the logger's own level and the lowest sink level: DEBUG with sinks
// at WARN and ERROR gives WARN, while FATAL with the same sinks stays FATAL. With no sinks the
// loop leaves FATAL, which is what a silenced logger gets. This needs Level::type values that rise
// from TRACE to FATAL.
Level::type effectiveThreshold(Level::type level, const std::vector<SinkInfo>& sinks) {
    Level::type lowest = Level::FATAL;
    for (const SinkInfo& info : sinks) lowest = std::min(lowest, info.level);
    return std::max(level, lowest);
}

SinkContext::~SinkContext() = default;

// ---- sink classes ----------------------------------------------------------------------------------

const SinkClassRegistry& sink_class_registry() {
    // Maps the class attribute of a sink element to its factory. A factory may return an empty
    // pointer, as the first one does; readReferences then raises the null flag instead of listing
    // a sink. The rolling file and async factories ignore the output mutex, the console and debug
    // ones pass it on.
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
             // Takes the whole context, not just the element, because a sink that forwards to
             // others looks them up with get_sink_info, which leads back into SinkTable::get.
             return std::make_shared<AsyncSink>(context);
         }},
    };
    return classes;
}

const std::string& default_configuration() {
    // This text has to pass the same checks as a host's document, so the sink must stay before the
    // root and the class must exist in the registry in use. If it cannot be parsed, load_default
    // ends the program.
    static const std::string text =
        "<qorv-logconf><sink name=\"console\" class=\"qorv.logging.StdErrSink\"/>"
        "<root level=\"WARN\"><sink ref=\"console\"/></root></qorv-logconf>";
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
    // Empty with nullSink unset means that the logger falls back to the root's sinks when it is
    // resolved.
    std::vector<SinkInfo> sinks;
    bool nullSink = false;  // a "qorv.logging.NullSink" is referenced: silence, not the root's sinks
};

/// One `sink` element, while its configuration is built.
struct SinkEntry {
    std::string name;
    std::string className;
    // The document must outlive the sink table, since the factory reads the element only when the
    // sink is first referenced.
    const ptree* element = nullptr;  // inside the document being parsed
    SinkInfo info;                   // sink empty until created (and for a null sink)
    // A separate flag is needed because an empty sink pointer is also the finished result of a
    // null sink.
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

// An empty string counts as blank. The four characters tested are the ones XML itself defines as
// white space, whatever the locale.
bool isBlank(const char* text) {
    for (; *text != '\0'; ++text) {
        if (*text != ' ' && *text != '\t' && *text != '\r' && *text != '\n') return false;
    }
    return true;
}

[[noreturn]] void throwNotWellFormed(const std::string& description, std::size_t offset) {
    QORV_THROW_WITH_LOCATION(
        std::runtime_error("Not well-formed XML: " + description + " at offset " + std::to_string(offset)));
}

}  // namespace

// Converts pugixml's nodes into the tree layout that Boost's XML reader uses, with attributes
// under "<xmlattr>" and comments under "<xmlcomment>", so that paths such as "<xmlattr>.level"
// work on it. It checks the syntax only; which elements are allowed, and in what order, is left to
// parse_configuration. Every refusal is an exception, which try_safe_load_xml turns into a report.
ptree parse_configuration_text(const std::string& text) {
    // No line-end or attribute white-space normalisation: values are kept exactly as written.
    // Fragment parsing keeps text outside the root element, which would otherwise be dropped
    // silently, so that it can be refused below; so is a document type declaration kept, to be
    // refused: a logging configuration needs none, and the entities it might declare would
    // never be expanded.
    constexpr unsigned int options = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_comments |
                                     pugi::parse_ws_pcdata | pugi::parse_fragment | pugi::parse_doctype;
    pugi::xml_document document;
    // The encoding is fixed to UTF-8, so none is guessed from the bytes or taken from an XML
    // declaration.
    const pugi::xml_parse_result parsed =
        document.load_buffer(text.data(), text.size(), options, pugi::encoding_utf8);
    if (!parsed) throwNotWellFormed(parsed.description(), static_cast<std::size_t>(parsed.offset));
    // Fragment parsing accepts a text without any element, even an empty one, so this has to be
    // checked separately.
    if (!document.find_child([](const pugi::xml_node& node) { return node.type() == pugi::node_element; })) {
        // Points at the last byte, 9 for a text of 10 bytes; the test for an empty text keeps the
        // unsigned subtraction from wrapping.
        throwNotWellFormed("No document element found", text.empty() ? 0 : text.size() - 1);
    }

    ptree root;
    struct Pending {
        pugi::xml_node next;  // the next node to convert at this level
        ptree* tree;          // the tree receiving it; stable, trees are node-based
    };
    // An explicit stack replaces recursion, so deep input does not use up the call stack. The back
    // entry is the level being read, and its size is the depth of the node at hand: the root
    // element is met at size 1.
    std::vector<Pending> levels{{document.first_child(), &root}};
    while (!levels.empty()) {
        // Node and tree pointer are copied out because the push_back further down may move the
        // vector's entries.
        const pugi::xml_node node = levels.back().next;
        ptree* const tree = levels.back().tree;
        if (!node) {
            levels.pop_back();
            continue;
        }
        // The step to the sibling must come before a child level is pushed, as back() would then
        // be the child's entry and this element would be converted again.
        levels.back().next = node.next_sibling();
        const pugi::xml_node_type type = node.type();
        const bool blank = type == pugi::node_pcdata && isBlank(node.value());
        // Elements and text count for the nesting; white space alone does not.
        const bool counted =
            type == pugi::node_element || (type == pugi::node_pcdata && !blank) || type == pugi::node_cdata;
        // An element at depth 64 is met with 64 entries on the stack and passes; one at depth 65
        // is refused. Text counts as one level below its element, so real text directly inside an
        // element at depth 64 is refused too.
        if (counted && levels.size() > kMaxNesting) {
            QORV_THROW_WITH_LOCATION(std::runtime_error("XML elements nested deeper than " +
                                                        std::to_string(kMaxNesting) + " levels"));
        }
        if (type == pugi::node_element) {
            // push_back keeps repeated names apart and in document order; parse_configuration
            // relies on both for its lists of sinks and its order checks.
            ptree& element = tree->push_back(ptree::value_type(node.name(), ptree()))->second;
            if (node.first_attribute()) {
                ptree& attributes = element.push_back(ptree::value_type("<xmlattr>", ptree()))->second;
                for (const pugi::xml_attribute& attribute : node.attributes()) {
                    attributes.push_back(ptree::value_type(attribute.name(), ptree(attribute.value())));
                }
            }
            levels.push_back(Pending{node.first_child(), &element});
        } else if (type == pugi::node_pcdata || type == pugi::node_cdata) {
            if (tree == &root) {
                // White space around the root element is no text of the document.
                if (blank) continue;
                if (type == pugi::node_pcdata) throwNotWellFormed("Text outside the root element", 0);
            }
            // Appending joins text that a comment or child element splits: "a", a comment and "b"
            // become "ab".
            tree->data() += node.value();
        } else if (type == pugi::node_comment) {
            tree->push_back(ptree::value_type("<xmlcomment>", ptree(node.value())));
        } else if (type == pugi::node_doctype) {
            QORV_THROW_WITH_LOCATION(
                std::runtime_error("A document type declaration has no place in a logging configuration"));
        }
    }
    return root;
}

namespace {

// Only a missing attribute gives nullopt, for which callers put in their own default. A level that
// is present but unknown throws, which makes the whole configuration unusable.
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
        // Holds the names whose factory call is still running, which can be several at once when
        // forwarding sinks are nested.
        std::unordered_set<std::string> underConstruction;  // a sink asked for again here is a cycle

        SinkInfo get(const std::string& name);
    };

    explicit Impl(std::mutex* outputMutex) : m_outputMutex(outputMutex) {}

    ResolvedLogger resolve(const std::string& name) const;

    static std::optional<ptree> find_configuration(const ConfigurationSources& sources);
    static std::optional<ptree> try_safe_conf_xml_load(HostConfigFunction function);
    static std::optional<ptree> try_safe_conf_path_load(HostConfigFunction function);
    static std::optional<ptree> try_safe_load_xml(const std::string& text);
    enum class FileRead { NotOpened, Failed, Read };
    /// Reads a configuration file into `text`: NotOpened when it cannot be opened, Failed
    /// (reported) when it is not a regular file, is too large or cannot be read.
    static FileRead read_configuration_file(const std::string& path, std::string& text);
    /// The largest configuration file that is read.
    static constexpr std::size_t kMaxFileBytes = 16u << 20;
    // Unlike the load through the host's path function, a file that is missing or cannot be opened
    // is passed over without a report.
    static std::optional<ptree> try_safe_load_file(const std::filesystem::path& path);
    static ptree load_default();

    /// Applies `document`, or the built-in configuration when `document` is unusable.
    void try_parse_configuration(const ptree& document, const SinkClassRegistry& classes);

    /// Builds the configuration of `document`; throws when it is unusable.
    Configuration parse_configuration(const ptree& document, const SinkClassRegistry& classes) const;

private:
    // Not owned: it comes from the constructor's caller and is handed to each factory call.
    std::mutex* m_outputMutex;
    Configuration m_configuration;
};

class LoggerSettings::Impl::MapSinkContext : public SinkContext {
public:
    MapSinkContext(SinkTable& table, const ptree& sinkElement) : SinkContext(sinkElement), m_table(table) {}
    SinkInfo get_sink_info(const std::string& name) override { return m_table.get(name); }

private:
    SinkTable& m_table;
};

// Creates a sink on its first reference and returns the same one afterwards, so loggers that name
// the same sink share one object. The call can nest: if A forwards to B and B to A, get(A) runs
// B's factory, whose get(A) finds A still under construction and throws. The handlers then take B
// and A off the set while the exception passes through.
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
            // The context lives only for the factory call, so a sink may use it in its constructor
            // but must not keep a reference to it.
            MapSinkContext context(*this, *entry.element);
            // The class name was checked against the registry when the element was read, so at()
            // finds it.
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

// Walks the top-level elements once and enforces the order sinks, one root, loggers. No sink is
// created before the root is read, by which time the table is complete; a forwarding sink may
// therefore name one that is declared after it. Elements with other names, comments included, are
// skipped.
Configuration LoggerSettings::Impl::parse_configuration(const ptree& document,
                                                        const SinkClassRegistry& classes) const {
    static const boost::regex sinkNamePattern("[A-Za-z:.\\-_0-9]+");

    Configuration result;
    SinkTable sinks{m_outputMutex, classes, {}, {}};
    bool sinkSeen = false;
    bool rootSeen = false;
    bool loggerSeen = false;

    // The `sink ref` children of `root` or `logger`: appends the sinks, or raises the null flag.
    const auto readReferences = [&sinks](const ptree& element, std::vector<SinkInfo>& list, bool& nullSink) {
        std::size_t references = 0;
        for (const auto& child : element) {
            if (child.first != "sink") continue;
            ++references;
            // A missing ref attribute throws. Giving the same ref twice appends the sink twice.
            SinkInfo info = sinks.get(child.second.get<std::string>("<xmlattr>.ref"));
            if (info.sink) {
                list.push_back(std::move(info));
            } else {
                nullSink = true;
            }
        }
        // Null sinks are counted too, so a root that refers only to a null sink passes the check
        // for at least one reference.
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
            // The whole name has to match: "file-1" is accepted, while "my sink" and an empty name
            // are not.
            if (!boost::regex_match(entry.name, sinkNamePattern)) {
                QORV_THROW_WITH_LOCATION(
                    std::runtime_error("Invalid sink name provided: '" + entry.name + "'"));
            }
            // With TRACE as default the sink does not raise the threshold, and the logger's level
            // alone decides.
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
            // The key needs its own copy, because the entry that holds the name is moved in the
            // same call.
            std::string name = entry.name;
            sinks.entries.emplace(std::move(name), std::move(entry));
        } else if (elementName == "root") {
            if (rootSeen) QORV_THROW_WITH_LOCATION(std::runtime_error("Duplicate <root> element found"));
            if (!sinkSeen)
                QORV_THROW_WITH_LOCATION(std::runtime_error("No <sink> element before <root> element"));
            rootSeen = true;
            // The level is mandatory on root, where a missing attribute throws; on sinks and
            // loggers it is optional.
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
            // The default is the root's level, which is known because root comes first. It is not
            // taken from a parent: "a.b" without a level ignores the one set for "a".
            entry.level = optionalLevel(element).value_or(result.rootLevel);
            // The count is not needed here, since a logger without references is valid and uses
            // the root's sinks.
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
        // The assignment happens only after the whole document was accepted. When parsing throws,
        // the partly filled lists and the sink table are destroyed before the handler runs, so the
        // fallback starts without them.
        m_configuration = parse_configuration(document, classes);
        return;
    } catch (...) {
        QORV_LOGGING_REPORT_CURRENT_EXCEPTION(
            "XML analysis error: The resulting configuration is unusable - Falling back to default "
            "configuration");
    }
    // This call is outside the try block: should even the built-in configuration fail with the
    // given registry, the exception leaves the LoggerSettings constructor.
    m_configuration = parse_configuration(load_default(), classes);
}

ptree LoggerSettings::Impl::load_default() {
    if (std::optional<ptree> document = try_safe_load_xml(default_configuration()))
        return std::move(*document);
    QORV_LOGGING_REPORT_INTERNAL(2, "Default configuration could not be loaded - program terminate\n");
    // There is nothing left to fall back to, and the return type has no way to say so.
    std::terminate();
}

std::optional<ptree> LoggerSettings::Impl::try_safe_load_xml(const std::string& text) {
    try {
        return parse_configuration_text(text);
    } catch (...) {
        QORV_LOGGING_REPORT_CURRENT_EXCEPTION("qorv-logconf configuration could not be parsed");
    }
    return std::nullopt;
}

// An exception from the host's function is reported and counts as no configuration. An empty text
// means that the host has none to offer and is passed over silently.
std::optional<ptree> LoggerSettings::Impl::try_safe_conf_xml_load(HostConfigFunction function) {
    std::string text;
    try {
        function(&text);
    } catch (...) {
        QORV_LOGGING_REPORT_CURRENT_EXCEPTION("qorv_logging_get_logconf failure");
        return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    return try_safe_load_xml(text);
}

LoggerSettings::Impl::FileRead LoggerSettings::Impl::read_configuration_file(const std::string& path,
                                                                             std::string& text) {
    const lumivane::platform::FileError error = lumivane::platform::ReadFile(path, kMaxFileBytes, text);
    if (!error) return FileRead::Read;
    // Left unreported, because only the caller knows whether the file was expected: a path named
    // by the host was, a file beside the executable is optional.
    if (error.Kind() == lumivane::platform::FileErrorKind::Open) return FileRead::NotOpened;
    // Opened, but not a configuration file (a folder, a device) or not readable: reported as a
    // configuration that cannot be parsed.
    try {
        // Thrown only to be caught at once, as the reporting macro works on the exception
        // currently being handled.
        QORV_THROW_WITH_LOCATION(std::runtime_error(error.Message()));
    } catch (...) {
        QORV_LOGGING_REPORT_CURRENT_EXCEPTION("qorv-logconf configuration could not be parsed");
    }
    return FileRead::Failed;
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
    std::string text;
    switch (read_configuration_file(path, text)) {
        case FileRead::NotOpened: {
            const std::string message =
                "qorv_logging_get_logconf_path returned a file path that cannot be opened: " + path + "\n";
            QORV_LOGGING_REPORT_INTERNAL(2, message.c_str());
            return std::nullopt;
        }
        case FileRead::Failed:
            return std::nullopt;
        case FileRead::Read:
            break;
    }
    return try_safe_load_xml(text);
}

std::optional<ptree> LoggerSettings::Impl::try_safe_load_file(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    // The error_code overload does not throw, and any failure to query the file is treated like a
    // missing one.
    if (error || status.type() == std::filesystem::file_type::not_found) return std::nullopt;
    std::string text;
    if (read_configuration_file(path.string(), text) != FileRead::Read) return std::nullopt;
    return try_safe_load_xml(text);
}

// Tries the host's XML, the host's path, then two files beside the executable, and stops at the
// first that parses. Content is not judged here, so a well-formed document with, say, no root
// element still wins and hides the later sources.
std::optional<ptree> LoggerSettings::Impl::find_configuration(const ConfigurationSources& sources) {
    if (sources.xmlFunction != nullptr) {
        if (std::optional<ptree> document = try_safe_conf_xml_load(sources.xmlFunction)) return document;
    }
    if (sources.pathFunction != nullptr) {
        if (std::optional<ptree> document = try_safe_conf_path_load(sources.pathFunction)) return document;
    }
    if (!sources.executable.empty()) {
        std::filesystem::path beside = sources.executable;
        // The += appends to the file name without a separator: /opt/app/tool gives
        // /opt/app/tool-qorv-logconf.xml. The second attempt is /opt/app/qorv-logconf.xml, shared
        // by the programs in that folder.
        beside += "-qorv-logconf.xml";
        if (std::optional<ptree> document = try_safe_load_file(beside)) return document;
        if (std::optional<ptree> document =
                try_safe_load_file(sources.executable.parent_path() / "qorv-logconf.xml")) {
            return document;
        }
    }
    return std::nullopt;
}

// Looks for the longest configured prefix at dot boundaries: "a.b.c" is tried as "a.b.c", "a.b"
// and "a", and the first hit wins. An empty name, or one without a hit, gets the root's level and
// sinks.
ResolvedLogger LoggerSettings::Impl::resolve(const std::string& name) const {
    const LoggerEntry* entry = nullptr;
    if (!m_configuration.loggers.empty()) {
        std::string prefix = name;
        while (!prefix.empty()) {
            const auto found = m_configuration.loggers.find(prefix);
            if (found != m_configuration.loggers.end()) {
                entry = &found->second;
                break;
            }
            const std::string::size_type dot = prefix.rfind('.');
            if (dot == std::string::npos) break;
            prefix.resize(dot);
        }
    }
    const Level::type level = entry != nullptr ? entry->level : m_configuration.rootLevel;
    // Level and sinks are chosen independently: an entry without sinks keeps its own level but
    // takes the root's sinks, not those of a shorter prefix. With only a null sink referenced, its
    // empty list is used and the logger stays without output.
    const std::vector<SinkInfo>& sinks = entry != nullptr && (!entry->sinks.empty() || entry->nullSink)
                                             ? entry->sinks
                                             : m_configuration.rootSinks;
    // The result carries the name that was asked for, not the prefix that matched.
    return ResolvedLogger{name, effectiveThreshold(level, sinks), sinks};
}

// ---- sources -----------------------------------------------------------------------------------------

ConfigurationSources ConfigurationSources::ofRunningExecutable() {
    ConfigurationSources sources;
    const self_loader executable;
    sources.xmlFunction = executable.find_function<HostConfigFunction>("qorv_logging_get_logconf");
    sources.pathFunction = executable.find_function<HostConfigFunction>("qorv_logging_get_logconf_path");
    try {
        // On failure the path stays empty, which makes find_configuration skip both files; the
        // host functions are still tried.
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
    : m_impl(std::make_unique<Impl>(outputMutex)) {
    std::optional<ptree> document = Impl::find_configuration(sources);
    // Covers the case that no source gave a document; one that parses but is unusable is replaced
    // later, inside try_parse_configuration.
    if (!document) document = Impl::load_default();
    m_impl->try_parse_configuration(*document, sink_class_registry());
}

// Uses only the given text and consults neither host functions nor files. The registry must also
// provide qorv.logging.StdErrSink, because the built-in configuration is built from the same
// registry when the text is unusable.
LoggerSettings::LoggerSettings(std::mutex* outputMutex, const std::string& configurationXml,
                               const SinkClassRegistry& classes)
    : m_impl(std::make_unique<Impl>(outputMutex)) {
    std::optional<ptree> document = Impl::try_safe_load_xml(configurationXml);
    if (!document) document = Impl::load_default();
    m_impl->try_parse_configuration(*document, classes);
}

// Defined here because destroying the unique_ptr needs the complete Impl type, which exists only
// in this source.
LoggerSettings::~LoggerSettings() = default;

ResolvedLogger LoggerSettings::resolve_logger(const std::string& name) const { return m_impl->resolve(name); }

}  // namespace impl
}  // namespace logging
}  // namespace qorv
