#include "foundation/sysutils/src/lib/string_conversion.h"

#include <cwchar>
#include <stdexcept>

#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace sys {

namespace {

using Codecvt = std::codecvt<wchar_t, char, std::mbstate_t>;

// Each facet call converts into a window of the output buffer. A call that produces nothing
// widens the window by one step; when even the whole buffer gives no progress, the input
// cannot be converted.
constexpr std::size_t kBufferSize = 32;
constexpr std::size_t kWindowStep = 8;

[[noreturn]] void badConversion() { QORV_THROW_WITH_LOCATION(std::range_error("bad conversion")); }

}  // namespace

std::string do_narrow(const wchar_t* first, const wchar_t* last, const std::locale& locale) {
    std::string result;
    if (first == last) return result;
    const Codecvt& facet = std::use_facet<Codecvt>(locale);
    std::mbstate_t state{};
    char buffer[kBufferSize];
    std::size_t window = kWindowStep;
    const wchar_t* from = first;
    while (from != last) {
        const wchar_t* fromNext = from;
        char* toNext = buffer;
        const std::codecvt_base::result r =
            facet.out(state, from, last, fromNext, buffer, buffer + window, toNext);
        if (r == std::codecvt_base::noconv) {
            for (; from != last; ++from) result.push_back(static_cast<char>(*from));
            break;
        }
        if (r == std::codecvt_base::error) badConversion();
        result.append(buffer, toNext);
        if (toNext == buffer) {
            window += kWindowStep;
            if (window > kBufferSize) badConversion();
        }
        from = fromNext;
    }
    return result;
}

std::wstring do_widen(const char* first, const char* last, const std::locale& locale) {
    std::wstring result;
    if (first == last) return result;
    const Codecvt& facet = std::use_facet<Codecvt>(locale);
    std::mbstate_t state{};
    wchar_t buffer[kBufferSize];
    std::size_t window = kWindowStep;
    const char* from = first;
    while (from != last) {
        const char* fromNext = from;
        wchar_t* toNext = buffer;
        const std::codecvt_base::result r =
            facet.in(state, from, last, fromNext, buffer, buffer + window, toNext);
        if (r == std::codecvt_base::noconv) {
            for (; from != last; ++from)
                result.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*from)));
            break;
        }
        if (r == std::codecvt_base::error) badConversion();
        result.append(buffer, toNext);
        if (toNext == buffer) {
            window += kWindowStep;
            if (window > kBufferSize) badConversion();
        }
        from = fromNext;
    }
    // The facet keeps the bytes of a sequence cut at the end in its state instead of failing.
    if (!std::mbsinit(&state)) badConversion();
    return result;
}

std::string narrow(const wchar_t* first, const wchar_t* last) {
    return do_narrow(first, last, std::locale());
}

std::wstring widen(const char* first, const char* last) { return do_widen(first, last, std::locale()); }

}  // namespace sys
}  // namespace qorv
