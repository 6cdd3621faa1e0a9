#pragma once
// The unreadable parameter files a conversion was told of, so that each is told once: a
// spectrum is read again whenever its reading was let go (its parameters for the spectrum list,
// its data for the output), and each reading meets the same file.

#include <mutex>
#include <set>
#include <string>

namespace QORV {
namespace OMRA {
namespace VOXEN {

/// The files told of among the readings of one analysis's spectra.
class VoxenToldFiles {
public:
    /// True the first time it is asked for `path`.
    bool FirstTime(const std::string& path);

private:
    std::mutex m_mutex;
    std::set<std::string> m_told;
};

/// While it lives, the readings on this thread tell an unreadable parameter file only when
/// `told` hears of it for the first time (without one, every time). Scopes nest.
class ScopedVoxenToldFiles {
public:
    explicit ScopedVoxenToldFiles(VoxenToldFiles* told) noexcept;
    ~ScopedVoxenToldFiles();
    ScopedVoxenToldFiles(const ScopedVoxenToldFiles&) = delete;
    ScopedVoxenToldFiles& operator=(const ScopedVoxenToldFiles&) = delete;

    /// Whether a reading on this thread is to tell of `path` now.
    static bool ToTell(const std::string& path);

private:
    VoxenToldFiles* m_previous;
};

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
