#include "platform/files/text_mode.h"

#include <cstring>

namespace lumivane {
namespace platform {

std::string TranslateTextMode(std::string_view raw) {
    // Only the content before a Ctrl-Z is copied; the translation then works on the copy.
    std::string text(raw.substr(0, raw.find(kTextEndMarker)));
    text.resize(TranslateTextModeInPlace(text.data(), text.size()));
    return text;
}

std::size_t TranslateTextModeInPlace(char* data, std::size_t size) noexcept {
    if (size == 0) return 0;
    if (const void* end = std::memchr(data, kTextEndMarker, size)) {
        size = static_cast<std::size_t>(static_cast<const char*>(end) - data);
    }
    // Runs between the carriage returns that end a line move down over the dropped ones; the
    // text before the first such CR stays where it is.
    std::size_t kept = 0;   // end of the text translated so far
    std::size_t start = 0;  // start of the run not yet moved
    for (std::size_t from = 0; from < size;) {
        const void* found = std::memchr(data + from, '\r', size - from);
        if (found == nullptr) break;
        const auto cr = static_cast<std::size_t>(static_cast<const char*>(found) - data);
        if (cr + 1 < size && data[cr + 1] == '\n') {
            if (kept != start) std::memmove(data + kept, data + start, cr - start);
            kept += cr - start;
            start = cr + 1;
        }
        from = cr + 1;
    }
    if (kept != start) std::memmove(data + kept, data + start, size - start);
    return kept + (size - start);
}

}  // namespace platform
}  // namespace lumivane
