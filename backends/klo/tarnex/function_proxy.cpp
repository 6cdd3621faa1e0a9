/*
 * Routes error and notice reports to a replaceable proxy, falling back to a built-in one while
 * none is set. The free report functions look the proxy up on each call, so a change takes effect
 * with the next report. The null proxy's FormatError overloads build on one another, each adding
 * its labelled texts to the shorter form.
 */
#include "backends/klo/tarnex/function_proxy.h"

#include <atomic>
#include <charconv>

namespace Tarnex {

namespace {

// Constant-initialised, so it exists before any code of the program runs.
CNullFunctionProxy g_nullProxy;
std::atomic<CFunctionProxyIF*> g_activeProxy{nullptr};

std::string Quoted(const char* label, const std::string& text) {
    return std::string(label) + "'" + text + "'";
}

}  // namespace

CNullFunctionProxy& CNullFunctionProxy::Instance() noexcept { return g_nullProxy; }

std::string FormatCodeHex(uint32_t code) {
    // Eight digits hold any 32-bit code. to_chars writes no terminator, prefix or leading zeros,
    // so the text is cut at end.ptr: 255 gives "FF" and 0 gives "0".
    char digits[8];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, code, 16);
    std::string text(digits, end.ptr);
    for (char& c : text) {
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');  // not through the locale
    }
    return text;
}

std::string CNullFunctionProxy::FormatError(uint32_t code) { return "code: " + FormatCodeHex(code); }

std::string CNullFunctionProxy::FormatError(uint32_t code, const std::string& m1) {
    return FormatError(code) + Quoted(", m1: ", m1);
}

std::string CNullFunctionProxy::FormatError(uint32_t code, const std::string& m1, const std::string& m2) {
    return FormatError(code, m1) + Quoted(", m2: ", m2);
}

std::string CNullFunctionProxy::FormatError(uint32_t code, const std::string& m1, const std::string& m2,
                                            const std::string& m3, const std::string& m4,
                                            const std::string& m5) {
    return FormatError(code, m1, m2) + Quoted(", m3: ", m3) + Quoted(", m4: ", m4) + Quoted(", m5: ", m5);
}

// The pointer is stored without taking ownership, so the proxy must outlive its use; null brings
// back the fallback.
void SetFunctionProxy(CFunctionProxyIF* proxy) noexcept {
    g_activeProxy.store(proxy, std::memory_order_release);
}

CFunctionProxyIF& GetFunctionProxy() noexcept {
    // Acquire pairs with the release store above, so a thread that sees the pointer also sees the
    // proxy as it was set up before.
    CFunctionProxyIF* proxy = g_activeProxy.load(std::memory_order_acquire);
    return proxy != nullptr ? *proxy : g_nullProxy;
}

void ReportError(const std::string& text) { GetFunctionProxy().ReportError(text); }

void ReportNotice(const std::string& text) { GetFunctionProxy().ReportNotice(text); }

}  // namespace Tarnex
