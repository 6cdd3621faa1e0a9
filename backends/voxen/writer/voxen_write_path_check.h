#pragma once
// Keeps the Voxen writer inside the analysis folder it was given. A caller may name the folder of
// a spectrum itself ("CurrSpecFile"); the writer uses that folder only when it lies inside the
// analysis folder, so a parameter value can never direct files elsewhere.

#include <string>
#include <vector>

namespace QORV {
namespace OMRA {
namespace VOXEN {

/// The components of `path` with both separators accepted, empty and "." components dropped,
/// ".." kept as it stands. A relative path is taken below the current folder first, so that an
/// absolute and a relative spelling of one folder compare equal.
std::vector<std::string> LexicalPathComponents(const std::string& path);

/// `spectrumFolder` as the writer uses it: the components of LexicalPathComponents joined with
/// '/' below the root.
std::string NormalizedSpectrumFolder(const std::string& spectrumFolder);

/// True when `spectrumFolder` may receive a spectrum of the analysis in `analysisFolder`:
/// - it has no ".." component;
/// - the components of the analysis folder are its first components (the folder itself counts);
/// - every level below the analysis folder that exists, down to the spectrum folder's pdata/1
///   where the writer puts the processed files, is a folder and not a symbolic link.
/// Both paths are compared as LexicalPathComponents gives them.
bool IsSpectrumFolderInside(const std::string& analysisFolder, const std::string& spectrumFolder);

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
