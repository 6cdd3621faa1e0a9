#include "platform/files/text_mode.h"

namespace lumivane {
namespace platform {

std::string TranslateTextMode(std::string_view raw) {
    const std::string_view::size_type end = raw.find(kTextEndMarker);
    if (end != std::string_view::npos) raw = raw.substr(0, end);

    std::string text;
    text.reserve(raw.size());
    for (std::string_view::size_type i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
        text.push_back(raw[i]);
    }
    return text;
}

}  // namespace platform
}  // namespace lumivane
