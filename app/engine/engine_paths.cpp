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
    if (error) absolute = std::filesystem::path(normalized);
    std::string text = absolute.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

std::string LastPathComponent(const std::string& path) {
    for (std::size_t i = path.size(); i > 0; --i) {
        if (lumivane::platform::IsPathSeparator(path[i - 1])) return path.substr(i);
    }
    return path;
}

std::string ParentPath(const std::string& path) {
    for (std::size_t i = path.size(); i > 0; --i) {
        if (lumivane::platform::IsPathSeparator(path[i - 1])) {
            return i == 1 ? std::string(1, lumivane::platform::kPathSeparator) : path.substr(0, i - 1);
        }
    }
    return std::string();
}

}  // namespace LMV
}  // namespace QORV
