/*
 * Path helpers that work on the text alone, except that a relative path needs the current folder.
 */
#include "app/engine/engine_paths.h"

#include <filesystem>
#include <system_error>

#include "omra/src/omrahelper/path_helper.h"
#include "platform/paths/path_separators.h"

namespace QORV {
namespace LMV {

std::string MakeAbsolutePath(const std::string& path) {
    const std::string normalized = OMRA::NormalizePath(path);
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(normalized, error);
    // A failed lookup does not throw here; the normalized, perhaps still relative, path stands in.
    if (error) absolute = std::filesystem::path(normalized);
    // lexically_normal keeps a trailing separator: "/data/x/" loses it below, while "/" stays.
    std::string text = absolute.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

std::string LastPathComponent(const std::string& path) {
    const std::size_t separator = lumivane::platform::FindLastPathSeparator(path);
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string ParentPath(const std::string& path) {
    const std::size_t separator = lumivane::platform::FindLastPathSeparator(path);
    if (separator == std::string::npos) return std::string();
    // For "/a" the separator is at 0, and substr would give the empty text that means no folder.
    return separator == 0 ? std::string(1, lumivane::platform::kPathSeparator) : path.substr(0, separator);
}

}  // namespace LMV
}  // namespace QORV
