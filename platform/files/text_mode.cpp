#include "platform/files/text_mode.h"

namespace lumivane {
namespace platform {

std::string TranslateTextMode(std::string_view raw) {
    const std::string_view::size_type end = raw.find(kTextEndMarker);
    if (end != std::string_view::npos) raw = raw.substr(0, end);

    std::string text;
    text.reserve(raw.size());
    // Copied in runs between the carriage returns that end a line; each of those is dropped.
    std::string_view::size_type start = 0;
    for (std::string_view::size_type cr = raw.find('\r'); cr != std::string_view::npos;
         cr = raw.find('\r', cr + 1)) {
        if (cr + 1 < raw.size() && raw[cr + 1] == '\n') {
            text.append(raw.substr(start, cr - start));
            start = cr + 1;
        }
    }
    text.append(raw.substr(start));
    return text;
}

}  // namespace platform
}  // namespace lumivane
