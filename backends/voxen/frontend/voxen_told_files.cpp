/*
 * Links each thread to a set of told paths through a thread-local pointer that scopes swap and
 * restore.
 */
#include "backends/voxen/frontend/voxen_told_files.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

namespace {

thread_local VoxenToldFiles* t_told = nullptr;

}  // namespace

bool VoxenToldFiles::FirstTime(const std::string& path) {
    // Scopes on several threads may share one object.
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_told.insert(path).second;
}

ScopedVoxenToldFiles::ScopedVoxenToldFiles(VoxenToldFiles* told) noexcept : m_previous(t_told) {
    t_told = told;
}

// Correct only on the constructing thread, with inner scopes ended first.
ScopedVoxenToldFiles::~ScopedVoxenToldFiles() { t_told = m_previous; }

bool ScopedVoxenToldFiles::ToTell(const std::string& path) {
    return t_told == nullptr || t_told->FirstTime(path);
}

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
