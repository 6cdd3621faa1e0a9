/*
 * Turns paths to the port's separator and joins two parts with exactly one of it between them.
 */
#include "platform/paths/path_separators.h"

#include <algorithm>

namespace lumivane {
namespace platform {

std::string ToNativeSeparators(std::string path) {
    std::replace(path.begin(), path.end(), '\\', kPathSeparator);
    return path;
}

std::string JoinNative(std::string_view folder, std::string_view name) {
    if (folder.empty()) return std::string(name);
    if (name.empty()) return std::string(folder);
    while (!folder.empty() && IsPathSeparator(folder.back())) folder.remove_suffix(1);
    while (!name.empty() && IsPathSeparator(name.front())) name.remove_prefix(1);
    // A folder of "/" has been stripped to nothing here, and the separator appended below restores
    // it: "/" and "x" give "/x".
    std::string joined;
    joined.reserve(folder.size() + 1 + name.size());
    joined.append(folder).append(1, kPathSeparator).append(name);
    return joined;
}

}  // namespace platform
}  // namespace lumivane
