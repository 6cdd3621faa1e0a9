#pragma once
// Path separators of the port: every path function accepts '/' and '\' and writes '/'.

#include <cstddef>
#include <string>
#include <string_view>

namespace lumivane {
namespace platform {

/// The separator the port writes.
inline constexpr char kPathSeparator = '/';

/// True for '/' and '\'.
constexpr bool IsPathSeparator(char c) noexcept { return c == '/' || c == '\\'; }

/// The position of the last '/' or '\' in `path`, std::string_view::npos when there is none.
constexpr std::size_t FindLastPathSeparator(std::string_view path) noexcept {
    return path.find_last_of("/\\");
}

/// The path with every '\' replaced by '/'.
std::string ToNativeSeparators(std::string path);

/// `folder` and `name` joined by one '/': trailing separators of the folder and leading ones of
/// the name are dropped first. An empty folder gives the name, an empty name the folder.
std::string JoinNative(std::string_view folder, std::string_view name);

}  // namespace platform
}  // namespace lumivane
