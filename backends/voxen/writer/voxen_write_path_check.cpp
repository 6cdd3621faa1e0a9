#include "backends/voxen/writer/voxen_write_path_check.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/paths/path_separators.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

namespace {

// The subfolders below a spectrum folder that the writer creates for the processed files.
constexpr const char* kProcessedLevels[] = {"pdata", "1"};

void AppendComponents(std::vector<std::string>& out, const std::string& path) {
    std::string component;
    const auto flush = [&] {
        if (!component.empty() && component != ".") out.push_back(component);
        component.clear();
    };
    for (const char c : path) {
        if (lumivane::platform::IsPathSeparator(c)) {
            flush();
        } else {
            component.push_back(c);
        }
    }
    flush();
}

std::string JoinComponents(const std::vector<std::string>& components, std::size_t count) {
    std::string joined;
    for (std::size_t i = 0; i < count; ++i) {
        joined.push_back(lumivane::platform::kPathSeparator);
        joined += components[i];
    }
    return joined.empty() ? std::string(1, lumivane::platform::kPathSeparator) : joined;
}

enum class LevelState { Folder, Missing, Refused };

// What a level is, the link itself examined rather than what it points to: a folder, missing,
// or anything else (a link, a file, a level that cannot be examined).
LevelState ExamineLevel(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return errno == ENOENT ? LevelState::Missing : LevelState::Refused;
    return S_ISDIR(status.st_mode) ? LevelState::Folder : LevelState::Refused;
}

}  // namespace

std::vector<std::string> LexicalPathComponents(const std::string& path) {
    std::vector<std::string> components;
    if (path.empty() || !lumivane::platform::IsPathSeparator(path.front())) {
        std::error_code error;
        const std::filesystem::path current = std::filesystem::current_path(error);
        if (!error) AppendComponents(components, current.string());
    }
    AppendComponents(components, path);
    return components;
}

std::string NormalizedSpectrumFolder(const std::string& spectrumFolder) {
    const std::vector<std::string> components = LexicalPathComponents(spectrumFolder);
    return JoinComponents(components, components.size());
}

bool IsSpectrumFolderInside(const std::string& analysisFolder, const std::string& spectrumFolder) {
    if (analysisFolder.empty() || spectrumFolder.empty()) return false;
    const std::vector<std::string> analysis = LexicalPathComponents(analysisFolder);
    std::vector<std::string> spectrum = LexicalPathComponents(spectrumFolder);
    for (const std::string& component : spectrum) {
        if (component == "..") return false;
    }
    if (spectrum.size() < analysis.size()) return false;
    for (std::size_t i = 0; i < analysis.size(); ++i) {
        if (spectrum[i] != analysis[i]) return false;
    }
    // Every existing level below the analysis folder, down to where the processed files go.
    for (const char* level : kProcessedLevels) spectrum.emplace_back(level);
    for (std::size_t depth = analysis.size() + 1; depth <= spectrum.size(); ++depth) {
        const LevelState state = ExamineLevel(JoinComponents(spectrum, depth));
        if (state == LevelState::Refused) return false;
        if (state == LevelState::Missing) break;  // nothing exists below a missing level
    }
    return true;
}

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
