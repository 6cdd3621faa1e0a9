#include "foundation/diagnostics/stack_trace.h"

#include <dlfcn.h>

#include <boost/stacktrace/stacktrace.hpp>
#include <cstdint>
#include <iomanip>
#include <locale>
#include <mutex>
#include <sstream>

namespace qorv {
namespace diag {

namespace {

// Captures and symbol look-ups are serialised process-wide: the unwinder's symbol reader
// keeps state that is not meant to be driven from several threads at once.
std::mutex& captureMutex() {
    static std::mutex mutex;
    return mutex;
}

constexpr std::size_t kMaxFrames = 128;

std::string moduleOf(const void* address) {
    Dl_info info{};
    if (address != nullptr && dladdr(address, &info) != 0 && info.dli_fname != nullptr) {
        return info.dli_fname;
    }
    return std::string();
}

}  // namespace

StackTrace::StackTrace() noexcept {
    try {
        std::lock_guard<std::mutex> lock(captureMutex());
        const boost::stacktrace::stacktrace trace(0, kMaxFrames);
        m_addresses.reserve(trace.size());
        for (const boost::stacktrace::frame& frame : trace) m_addresses.push_back(frame.address());
    } catch (...) {
        // A failed capture leaves the trace empty; it must never replace the caller's exception.
        m_addresses.clear();
    }
}

std::string formatFrame(const void* address, const std::string& symbol, unsigned line,
                        const std::string& file, const std::string& module) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::uppercase << std::hex << std::setfill('0') << std::setw(sizeof(void*) * 2)
        << reinterpret_cast<std::uintptr_t>(address) << std::dec;
    out << ": " << symbol;
    out << " at line ";
    if (line == 0) {
        out << "???";
    } else {
        out << line;
    }
    out << " in " << (file.empty() ? std::string("???") : file);
    out << " in " << (module.empty() ? std::string("???") : module);
    return out.str();
}

std::vector<std::string> StackTrace::frames() const {
    std::vector<std::string> texts;
    texts.reserve(m_addresses.size());
    std::lock_guard<std::mutex> lock(captureMutex());
    for (const void* address : m_addresses) {
        const boost::stacktrace::frame frame(address);
        std::string symbol, file;
        unsigned line = 0;
        try {
            symbol = frame.name();
            file = frame.source_file();
            line = static_cast<unsigned>(frame.source_line());
        } catch (...) {
            // Symbol information is optional: the frame is still listed.
        }
        texts.push_back(formatFrame(address, symbol, line, file, moduleOf(address)));
    }
    return texts;
}

std::string to_string(const StackTrace& trace) {
    std::string text;
    for (const std::string& frame : trace.frames()) {
        text += frame;
        text += '\n';
    }
    return text;
}

}  // namespace diag
}  // namespace qorv
