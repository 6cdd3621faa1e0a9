#pragma once
// Path forms of the conversion engine. Inputs may use '/' or '\' as separators; the engine
// writes '/'.

#include <string>

namespace QORV {
namespace LMV {

/// The absolute, lexically normal form of `path`: trimmed of white space, '\' turned into '/',
/// a relative path taken from the current folder, "." and ".." resolved without looking at the
/// file system, no trailing separator (except for the root). No length limit. An empty path
/// gives the current folder.
std::string MakeAbsolutePath(const std::string& path);

/// The text after the last separator of either kind; the whole path when it has none.
std::string LastPathComponent(const std::string& path);

/// The text before the last separator of either kind ("/" for a name in the root); empty when
/// the path has none.
std::string ParentPath(const std::string& path);

}  // namespace LMV
}  // namespace QORV
