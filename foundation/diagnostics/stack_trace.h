#pragma once
// Stack traces attached to exceptions of the calibration, calibrator-file and math libraries.
//
// A StackTrace is captured at a throw site (cheap: return addresses only) and turned into
// frame texts when it is printed. A capture never throws: if it fails, the trace is empty,
// so the exception the site is about to throw is never replaced by a capture failure.
//
// The trace keeps the bare return addresses, so this header (which every throw site includes)
// needs no Boost.Stacktrace header; only stack_trace.cpp resolves the addresses.

#include <cstddef>
#include <string>
#include <vector>

namespace qorv {
namespace diag {

class StackTrace {
public:
    /// Captures the calling thread's stack, innermost frame first.
    StackTrace() noexcept;

    /// One text per frame, innermost first:
    /// "<address>: <symbol> at line <n|???> in <file|???> in <module|???>".
    /// The address is upper-case hexadecimal, zero-padded to pointer width, without prefix.
    std::vector<std::string> frames() const;

    bool empty() const noexcept { return m_addresses.empty(); }
    std::size_t size() const noexcept { return m_addresses.size(); }

private:
    std::vector<const void*> m_addresses;
};

/// The frame texts, each followed by a line feed; an empty trace gives "".
/// Found by argument-dependent lookup, which is how Boost.Exception prints the trace.
std::string to_string(const StackTrace& trace);

/// Builds the text of one frame from its parts; empty parts print as described on frames().
std::string formatFrame(const void* address, const std::string& symbol, unsigned line,
                        const std::string& file, const std::string& module);

/// Tag under which a trace travels with an exception.
struct StackTraceTag;

}  // namespace diag
}  // namespace qorv
