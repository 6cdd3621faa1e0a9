#pragma once
// Throwing standard exceptions with their throw location (and a stack trace) attached as
// Boost.Exception error information. The thrown object derives from E and boost::exception,
// so it is caught as E, as any base of E, and as boost::exception; what() is E's own text.

#include <boost/exception/error_info.hpp>
#include <boost/exception/info.hpp>
#include <boost/throw_exception.hpp>

#include "foundation/diagnostics/stack_trace.h"

namespace qorv {
namespace diag {

using StackTraceInfo = boost::error_info<StackTraceTag, StackTrace>;

/// Throws `e` with the function signature, file, line and `trace` attached.
template <class E>
[[noreturn]] void throwWithTrace(const E& e, const char* function, const char* file, int line,
                                 const StackTrace& trace) {
    boost::throw_exception(boost::enable_error_info(e)
                           << boost::throw_function(function) << boost::throw_file(file)
                           << boost::throw_line(line) << StackTraceInfo(trace));
}

/// Throws `e` with the function signature, file and line attached, but no stack trace
/// (for throw sites that report an expected condition and need no trace).
template <class E>
[[noreturn]] void throwWithLocation(const E& e, const char* function, const char* file, int line) {
    boost::throw_exception(boost::enable_error_info(e) << boost::throw_function(function)
                                                       << boost::throw_file(file) << boost::throw_line(line));
}

}  // namespace diag
}  // namespace qorv

/// Throw site helper: captures the trace first, then builds the exception, then throws.
#define QORV_THROW_WITH_TRACE(exception)                                                   \
    do {                                                                                   \
        const ::qorv::diag::StackTrace qorv_throw_trace_;                                  \
        ::qorv::diag::throwWithTrace((exception), __PRETTY_FUNCTION__, __FILE__, __LINE__, \
                                     qorv_throw_trace_);                                   \
    } while (false)

/// Throw site helper without a stack trace.
#define QORV_THROW_WITH_LOCATION(exception) \
    ::qorv::diag::throwWithLocation((exception), __PRETTY_FUNCTION__, __FILE__, __LINE__)
