/*
 * Counts the processors open to the process and estimates how many are idle. FreeProcessors takes
 * the affinity count, reads /proc/loadavg and leaves the arithmetic to FreeProcessorsFromLoadText,
 * which works on plain text and needs no system call.
 */
#include "platform/processors/free_processors.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace lumivane {
namespace platform {

int AllowedProcessors() noexcept {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // This can fail when the kernel's mask is larger than cpu_set_t; the hardware count then
    // stands in, and 1 when that is unknown.
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        const int count = CPU_COUNT(&allowed);
        if (count > 0) return count;
    }
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware == 0 ? 1 : static_cast<int>(std::min(hardware, 1u << 16));
}

int FreeProcessorsFromLoadText(int allowed, const char* text) noexcept {
    allowed = std::max(allowed, 1);
    if (text == nullptr) return allowed;
    // The fourth field: running/total.
    const char* at = text;
    for (int field = 0; field < 3; ++field) {
        while (*at == ' ') ++at;
        while (*at != '\0' && *at != ' ') ++at;
    }
    while (*at == ' ') ++at;
    if (*at < '0' || *at > '9') return allowed;
    long running = 0;
    for (; *at >= '0' && *at <= '9'; ++at) {
        // Held below 2^24, far beyond any machine's processors, so that it cannot overflow.
        running = std::min(running * 10 + (*at - '0'), 1L << 24);
    }
    if (*at != '/') return allowed;
    // One running thread is taken to be the caller. With 8 allowed and "3/512", 2 others run and 6
    // are free.
    const long others = std::max(0L, running - 1);
    return static_cast<int>(std::max(1L, static_cast<long>(allowed) - others));
}

int FreeProcessors() noexcept {
    const int allowed = AllowedProcessors();
    const int file = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    if (file < 0) return allowed;
    char text[128];
    ssize_t got = 0;
    do {
        // One byte is kept back for the NUL that ends the text for the parser.
        got = ::read(file, text, sizeof text - 1);
    } while (got < 0 && errno == EINTR);
    ::close(file);
    if (got <= 0) return allowed;
    text[got] = '\0';
    return FreeProcessorsFromLoadText(allowed, text);
}

}  // namespace platform
}  // namespace lumivane
