#pragma once
// Named diagnostic loggers.
//
// A Logger is a small value sharing the state of one named logger. Asking for a name creates
// the logger on first request, with the threshold and the sinks the logging configuration gives
// that name; the logger then never changes. Each event becomes one line
//   "2019-03-07 14:02:33.512044 [tid=0x2f1c] [WARN ] qorv.math.monotonicPolyRange: abc\n"
// (local time with microseconds, the calling thread's id, the level padded to five characters,
// the logger's name and the text), formatted once and handed to every sink whose own level the
// event reaches.
//
// The library reports its own troubles (configuration errors, failing sinks) as lines that begin
// ">>>>>>>>|- " on the standard streams and the system log, never through a logger.

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace qorv {
namespace logging {

struct Level {
    // A fixed underlying type makes every int a representable value, so out-of-range levels
    // can be passed in and rejected.
    enum type : int { TRACE = 0, DEBUG = 1, INFO = 2, WARN = 3, ERROR = 4, FATAL = 5 };
};

/// True for TRACE to FATAL; any other value (negative ones included) is invalid.
inline bool isValidLevel(Level::type level) noexcept { return static_cast<unsigned>(level) <= 5u; }

namespace impl {

/// What a sink receives: the finished line (ending in a line feed) and its level.
struct LogEvent {
    std::string line;
    Level::type level;
};

/// Base of all sinks. A sink protects what it writes: several loggers and threads may call
/// write at the same time.
class ISink {
public:
    ISink() = default;
    ISink(const ISink&) = delete;
    ISink& operator=(const ISink&) = delete;
    virtual ~ISink();
    virtual void write(const LogEvent& event) = 0;
};

/// One sink attached to a logger, with the sink's own level: events below it are not given to
/// this sink.
struct SinkInfo {
    std::shared_ptr<ISink> sink;
    Level::type level;
};

// ---- internal diagnostics --------------------------------------------------------------------
// Levels: 0 "INFO" (standard output), 1 "WARN" and 2 "ERROR" (standard error); any other value
// prints as "???". Each text is also sent to the system log at LOG_DEBUG. None of these functions
// throws or logs through a logger.

/// The text report_internal writes:
/// ">>>>>>>>|- <LEVEL> in [qorv-logconf:<base name of file>:<line>] - <message>".
std::string format_internal(int level, const char* message, const char* file, long line);

void report_internal(int level, const char* message, const char* file, long line,
                     const char* function) noexcept;

void report_internal_format(int level, const char* file, long line, const char* function, const char* format,
                            ...) noexcept __attribute__((format(printf, 5, 6)));

/// To be called inside a catch block: reports at level 2 the message, ":\n" and the diagnostic
/// text of the exception in flight.
void report_current_exception(const char* message, const char* file, long line,
                              const char* function) noexcept;

void report_current_exception_format(const char* file, long line, const char* function, const char* format,
                                     ...) noexcept __attribute__((format(printf, 4, 5)));

/// Writes `text` unchanged where report_internal would write a text of `level`.
void write_internal(int level, const std::string& text) noexcept;

/// The text of the exception in flight as the library reports it: Boost's diagnostic
/// information for Boost and standard exceptions, nothing for anything else.
std::optional<std::string> current_exception_text();

}  // namespace impl

class Logger {
public:
    class Impl;

    /// A logger over the given state (the registry builds these; tests use it for loggers
    /// outside the registry).
    explicit Logger(std::shared_ptr<const Impl> impl) noexcept : m_impl(std::move(impl)) {}

    /// The logger of a dotted name such as "qorv.io.amiReader" (segments of a letter followed by
    /// letters, digits, '_' or '-'), created on first request. Throws std::runtime_error
    /// "Invalid logger name: \"<name>\"" (or "Invalid logger name: <NULL>").
    static Logger getLogger(const char* name);

    /// False when `level` is below the threshold. Throws std::runtime_error
    /// "Invalid logging level (ordinal value: <n>)" for an invalid level.
    bool isEnabled(Level::type level) const;

    /// Checks the level as isEnabled does and writes the text when the level is enabled.
    void log(Level::type level, const char* text) const;

    /// Writes the text with no threshold check (callers ask isEnabled first).
    void log(Level::type level, const std::string& text) const;

    /// Inside a catch block: logs the exception in flight at ERROR. Never throws.
    void logCurrentException() const noexcept;

    const std::string& name() const noexcept;

private:
    std::shared_ptr<const Impl> m_impl;
};

/// The state of one named logger, fixed when it is created.
class Logger::Impl {
public:
    Impl(std::string name, Level::type threshold, std::vector<impl::SinkInfo> sinks);

    const std::string& name() const noexcept { return m_name; }
    Level::type threshold() const noexcept { return m_threshold; }
    const std::vector<impl::SinkInfo>& sinks() const noexcept { return m_sinks; }

    /// Formats the line once and gives it to every sink whose own level `level` reaches. A sink
    /// that throws ends the dispatch with its exception.
    void log(Level::type level, std::string_view text) const;

    /// "TRACE" ... "FATAL"; throws the invalid-level error for any other value.
    static const char* toLevelName(Level::type level);

    /// The log line for the given time stamp and thread id.
    static std::string formatLine(const boost::posix_time::ptime& localTime, std::uint64_t threadId,
                                  Level::type level, const std::string& name, std::string_view text);

private:
    const std::string m_name;
    const Level::type m_threshold;
    const std::vector<impl::SinkInfo> m_sinks;
};

/// One streamed log statement: collects text while the level is enabled and logs it when the
/// statement ends. A failure to log at that point is reported through the internal diagnostics.
///   LogStream(logger, Level::INFO) << "read " << count << " spectra";
class LogStream {
public:
    /// Throws the invalid-level error for an invalid level.
    LogStream(const Logger& logger, Level::type level);
    ~LogStream();

    LogStream(const LogStream&) = delete;
    LogStream& operator=(const LogStream&) = delete;

    bool enabled() const noexcept { return m_enabled; }

    LogStream& operator<<(const std::string& value);
    LogStream& operator<<(const char* value);

    template <class T>
    std::enable_if_t<std::is_arithmetic_v<T>, LogStream&> operator<<(T value) {
        if (m_enabled) stream() << value;
        return *this;
    }

private:
    std::ostringstream& stream();

    Logger m_logger;
    Level::type m_level;
    bool m_enabled;
    std::unique_ptr<std::ostringstream> m_stream;
};

}  // namespace logging
}  // namespace qorv

#define QORV_LOGGING_REPORT_INTERNAL(level, message) \
    ::qorv::logging::impl::report_internal((level), (message), __FILE__, __LINE__, __PRETTY_FUNCTION__)

#define QORV_LOGGING_REPORT_INTERNAL_FORMAT(level, ...)                                             \
    ::qorv::logging::impl::report_internal_format((level), __FILE__, __LINE__, __PRETTY_FUNCTION__, \
                                                  __VA_ARGS__)

#define QORV_LOGGING_REPORT_CURRENT_EXCEPTION(message) \
    ::qorv::logging::impl::report_current_exception((message), __FILE__, __LINE__, __PRETTY_FUNCTION__)

#define QORV_LOGGING_REPORT_CURRENT_EXCEPTION_FORMAT(...)                                           \
    ::qorv::logging::impl::report_current_exception_format(__FILE__, __LINE__, __PRETTY_FUNCTION__, \
                                                           __VA_ARGS__)
