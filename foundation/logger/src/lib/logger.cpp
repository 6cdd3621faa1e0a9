/*
 * Creates named loggers on demand, formats each event into one line and hands it to the logger's
 * sinks. LoggerMapWrapper resolves a name once, under its mutex, and keeps the resulting immutable
 * Impl, which all Logger values of that name share, so logging itself takes no registry lock.
 * LogStream gathers text and logs it from its destructor. Failures inside the library go through
 * the report functions, which meet in write_internal and never use a logger, so a broken sink
 * cannot cause recursion.
 */
#include "foundation/logger/src/lib/logger.h"

#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/exception/diagnostic_information.hpp>
#include <boost/regex.hpp>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <exception>
#include <locale>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

#include "foundation/diagnostics/throw_with_trace.h"
#include "foundation/logger/src/lib/logger_config.h"
#include "foundation/logger/src/lib/module_lifetime.h"
#include "foundation/sysutils/src/lib/system_info.h"
#include "foundation/sysutils/src/lib/time_format.h"

namespace qorv {
namespace logging {

// ---- internal diagnostics --------------------------------------------------------------------

namespace impl {

ISink::~ISink() = default;

namespace {

/// Where the internal diagnostics of one level group go: a standard stream when the process
/// has it open, and the system log.
struct DiagnosticChannel {
    std::FILE* stream;
};

// F_GETFD only reads the descriptor's flags and fails for a closed one, so the check has no side
// effect.
bool descriptorOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// Levels above 0 go to standard error, the rest, negative ones included, to standard output. Each
// static is set on first use, so a descriptor closed later is not noticed.
const DiagnosticChannel& channelFor(int level) {
    if (level > 0) {
        static const DiagnosticChannel errors{descriptorOpen(STDERR_FILENO) ? stderr : nullptr};
        return errors;
    }
    static const DiagnosticChannel messages{descriptorOpen(STDOUT_FILENO) ? stdout : nullptr};
    return messages;
}

const char* diagnosticLevelText(int level) {
    switch (level) {
        case 0:
            return "INFO";
        case 1:
            return "WARN";
        case 2:
            return "ERROR";
        default:
            return "???";
    }
}

const char* baseName(const char* file) {
    if (file == nullptr) return "";
    const char* base = file;
    for (const char* p = file; *p != '\0'; ++p) {
        // Both separators count, so "a/b\\c.cpp" gives "c.cpp"; a path without one is returned
        // whole.
        if (*p == '/' || *p == '\\') base = p + 1;
    }
    return base;
}

/// printf-style formatting into a string of whatever length the text needs.
std::string vformat(const char* format, std::va_list args) {
    if (format == nullptr) return std::string();
    std::va_list measure;
    // Measuring consumes an argument list, so it runs on a copy and leaves `args` for the real
    // formatting below.
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length <= 0) return std::string();
    // One extra byte for the terminating null that vsnprintf writes, cut off again afterwards:
    // "n=%d" with 42 measures 4, uses a buffer of 5 and returns 4 characters.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

}  // namespace

std::string format_internal(int level, const char* message, const char* file, long line) {
    std::string text = ">>>>>>>>|- ";
    text += diagnosticLevelText(level);
    text += " in [qorv-logconf:";
    text += baseName(file);
    text += ':';
    text += std::to_string(line);
    text += "] - ";
    if (message != nullptr) text += message;
    return text;
}

void write_internal(int level, const std::string& text) noexcept {
    const DiagnosticChannel& channel = channelFor(level);
    if (channel.stream != nullptr) {
        std::fwrite(text.data(), 1, text.size(), channel.stream);
        // Flushed at once so that the text is not lost in the buffer if the process ends abruptly.
        std::fflush(channel.stream);
    }
    ::syslog(LOG_DEBUG, "%s", text.c_str());
}

void report_internal(int level, const char* message, const char* file, long line,
                     const char* /*function*/) noexcept {
    try {
        write_internal(level, format_internal(level, message, file, line));
    } catch (...) {
        // Out of memory while formatting: nothing sensible is left to report with.
    }
}

void report_internal_format(int level, const char* file, long line, const char* function, const char* format,
                            ...) noexcept {
    try {
        std::va_list args;
        va_start(args, format);
        std::string message;
        // va_end has to run before the function is left on either path, so a failure in vformat is
        // caught, the list closed and the exception passed to the outer handler.
        try {
            message = vformat(format, args);
        } catch (...) {
            va_end(args);
            throw;
        }
        va_end(args);
        report_internal(level, message.c_str(), file, line, function);
    } catch (...) {
    }
}

// Rethrows the exception in flight to find out its type. The result is empty both when there is
// none and when its type is foreign; a caller that must tell these apart checks
// std::current_exception itself, as logCurrentException does.
std::optional<std::string> current_exception_text() {
    const std::exception_ptr current = std::current_exception();
    if (!current) return std::nullopt;
    try {
        std::rethrow_exception(current);
    } catch (const boost::exception& e) {
        return boost::diagnostic_information(e, true);
    } catch (const std::exception& e) {
        return boost::diagnostic_information(e, true);
    } catch (...) {
    }
    return std::nullopt;
}

void report_current_exception(const char* message, const char* file, long line,
                              const char* function) noexcept {
    try {
        std::string text = message != nullptr ? message : "";
        if (std::optional<std::string> info = current_exception_text()) {
            text += ":\n" + *info + "\n";
        } else {
            // Also the text when called with no exception in flight.
            text += ":\n unknown exception.\n";
        }
        report_internal(2, text.c_str(), file, line, function);
    } catch (...) {
    }
}

void report_current_exception_format(const char* file, long line, const char* function, const char* format,
                                     ...) noexcept {
    try {
        std::va_list args;
        va_start(args, format);
        std::string message;
        try {
            message = vformat(format, args);
        } catch (...) {
            va_end(args);
            throw;
        }
        va_end(args);
        report_current_exception(message.c_str(), file, line, function);
    } catch (...) {
    }
}

}  // namespace impl

// ---- levels and lines --------------------------------------------------------------------------

namespace {

[[noreturn]] void throwInvalidLevel(Level::type level) {
    QORV_THROW_WITH_LOCATION(std::runtime_error(
        "Invalid logging level (ordinal value: " + std::to_string(static_cast<int>(level)) + ")"));
}

void checkLevel(Level::type level) {
    // Needed before a level is compared or used as an index: 6 would pass every threshold and then
    // read past the end of the name table.
    if (!isValidLevel(level)) throwInvalidLevel(level);
}

}  // namespace

const char* Logger::Impl::toLevelName(Level::type level) {
    static const char* const names[] = {"TRACE", "DEBUG", "INFO", "WARN", "ERROR", "FATAL"};
    checkLevel(level);
    return names[static_cast<unsigned>(level)];
}

std::string Logger::Impl::formatLine(const boost::posix_time::ptime& localTime, std::uint64_t threadId,
                                     Level::type level, const std::string& name, std::string_view text) {
    const char* levelName = toLevelName(level);
    const std::string stamp =
        sys::posix::toIsoExtendedString(localTime, sys::posix::FormatOption::Microseconds);
    // A 64-bit value has at most 16 hexadecimal digits, so the conversion cannot run out of room
    // and its error code needs no check.
    char hex[16];
    const std::to_chars_result tid = std::to_chars(hex, hex + sizeof hex, threadId, 16);

    std::string line;
    // 37 is the most the fixed parts can take: 8 for " [tid=0x", 16 digits, 3 for "] [", 5 for the
    // level, 2 for "] ", 2 for ": " and the line feed.
    line.reserve(stamp.size() + name.size() + text.size() + 37);
    line += stamp;
    line += " [tid=0x";
    line.append(hex, tid.ptr);
    line += "] [";
    line += levelName;
    // The level names have four or five letters, so this adds one space for INFO and WARN and none
    // for the others; a longer name would make the count wrap around.
    line.append(5 - std::char_traits<char>::length(levelName), ' ');
    line += "] ";
    line += name;
    line += ": ";
    line += text;
    line += '\n';
    return line;
}

Logger::Impl::Impl(std::string name, Level::type threshold, std::vector<impl::SinkInfo> sinks)
    : m_name(std::move(name)), m_threshold(threshold), m_sinks(std::move(sinks)) {}

// Applies no logger threshold; that is the caller's part. Only the sinks' own levels are compared
// here.
void Logger::Impl::log(Level::type level, std::string_view text) const {
    // Saves the formatting when nobody would receive the line. An invalid level also goes
    // unnoticed here, since it is formatLine that rejects it.
    if (m_sinks.empty()) return;
    const impl::LogEvent event{formatLine(boost::posix_time::microsec_clock::local_time(),
                                          sys::currentThreadId(), level, m_name, text),
                               level};
    for (const impl::SinkInfo& info : m_sinks) {
        if (level >= info.level && info.sink) info.sink->write(event);
    }
}

// ---- the registry --------------------------------------------------------------------------------

/// One per process. Built on the first request for a logger and never destroyed, so loggers
/// stay usable from static destructors at the end of the process.
class LoggerMapWrapper {
public:
    static LoggerMapWrapper& instance() {
        // Initialisation of a function's static is thread-safe, so threads racing for the first
        // logger get the same registry. If the constructor throws, the next call tries again.
        static LoggerMapWrapper* const registry = new LoggerMapWrapper();
        return *registry;
    }

    Logger getLogger(const char* name) {
        // Held while the settings are resolved, so two threads asking for a new name cannot both
        // create it. The mutex is not recursive: code run by resolve_logger must not ask for a
        // logger on the same thread.
        std::lock_guard<std::mutex> lock(m_registryMutex);
        if (name != nullptr) {
            const auto found = m_loggers.find(name);
            if (found != m_loggers.end()) return Logger(found->second);
            // regex_match must cover the whole name: "qorv.io" passes, while "qorv..io", "qorv.1a"
            // and the empty name are refused. Known names skip the check, since only accepted ones
            // are stored.
            if (boost::regex_match(name, m_namePattern)) {
                // If this throws, nothing has been stored and a later request for the name
                // resolves it afresh.
                impl::ResolvedLogger resolved = m_settings.resolve_logger(name);
                auto wrapper = std::make_shared<impl::lifetime_wrapper<Logger::Impl>>(
                    std::string(name), resolved.threshold, std::move(resolved.sinks));
                // The aliasing constructor points at the Impl inside the wrapper but shares
                // ownership of the wrapper, so any Logger copy keeps the whole wrapper alive.
                std::shared_ptr<const Logger::Impl> state(wrapper, &wrapper->value());
                m_loggers.emplace(name, state);
                return Logger(std::move(state));
            }
            QORV_THROW_WITH_LOCATION(
                std::runtime_error(std::string("Invalid logger name: \"") + name + "\""));
        }
        QORV_THROW_WITH_LOCATION(std::runtime_error("Invalid logger name: <NULL>"));
    }

private:
    LoggerMapWrapper()
        : m_settings(&m_outputMutex),
          m_namePattern("[A-Za-z][A-Za-z0-9_\\-]*(\\.[A-Za-z][A-Za-z0-9_\\-]*)*") {}

    impl::module_handle m_handle;
    std::mutex m_registryMutex;
    // Declared before m_settings, whose constructor receives its address; members are built in
    // declaration order.
    std::mutex m_outputMutex;
    impl::LoggerSettings m_settings;
    std::unordered_map<std::string, std::shared_ptr<const Logger::Impl>> m_loggers;
    boost::regex m_namePattern;
};

// ---- Logger --------------------------------------------------------------------------------------

Logger Logger::getLogger(const char* name) { return LoggerMapWrapper::instance().getLogger(name); }

bool Logger::isEnabled(Level::type level) const {
    checkLevel(level);
    return level >= m_impl->threshold();
}

void Logger::log(Level::type level, const char* text) const {
    // A null text is logged as an empty one, so the line still appears with its time, level and
    // name.
    if (isEnabled(level)) m_impl->log(level, text != nullptr ? std::string_view(text) : std::string_view());
}

// Chosen for std::string arguments, whereas a literal takes the checking overload above. The
// callers in this file, logCurrentException and LogStream, test the level themselves.
void Logger::log(Level::type level, const std::string& text) const { m_impl->log(level, text); }

void Logger::logCurrentException() const noexcept {
    try {
        // Outside a handler there is nothing to log; without this test the call would log the
        // "Unknown exception" text.
        if (!std::current_exception()) return;
        std::optional<std::string> text = impl::current_exception_text();
        if (!isEnabled(Level::ERROR)) return;
        log(Level::ERROR, text ? *text : std::string("Unknown exception during logger IO streaming"));
    } catch (...) {
        // Logging the failure could fail the same way; the caller's handler goes on regardless.
    }
}

const std::string& Logger::name() const noexcept { return m_impl->name(); }

// ---- LogStream -------------------------------------------------------------------------------------

LogStream::LogStream(const Logger& logger, Level::type level)
    : m_logger(logger), m_level(level), m_enabled(logger.isEnabled(level)) {}

// Destructors are noexcept by default, so an exception leaving this one would terminate the
// process. An enabled statement that streamed nothing still logs a line with empty text.
LogStream::~LogStream() {
    if (!m_enabled) return;
    try {
        m_logger.log(m_level, m_stream ? m_stream->str() : std::string());
    } catch (...) {
        // A destructor must not let the sink's failure end the program.
        QORV_LOGGING_REPORT_CURRENT_EXCEPTION("LogStream could not write its statement");
    }
}

std::ostringstream& LogStream::stream() {
    // Made on the first piece of text and reused for the rest, so a disabled statement never pays
    // for a stream.
    if (!m_stream) {
        m_stream = std::make_unique<std::ostringstream>();
        // Keeps numbers independent of the global locale, which might otherwise write 1234 as
        // "1,234".
        m_stream->imbue(std::locale::classic());
    }
    return *m_stream;
}

LogStream& LogStream::operator<<(const std::string& value) {
    if (m_enabled) stream() << value;
    return *this;
}

LogStream& LogStream::operator<<(const char* value) {
    // Streaming a null character pointer is undefined, so it is skipped and the rest of the
    // statement is kept.
    if (m_enabled && value != nullptr) stream() << value;
    return *this;
}

}  // namespace logging
}  // namespace qorv
