#pragma once
// VoxenKnownFileNames: what a reading learnt of an acquired spectrum's files, kept small.
//
// A listing of thousands of spectra keeps, for every spectrum, the spelling of its intensity
// file (FID in some case) and its type file (SPTYPE in some case), what the type file says and
// whether a reading looked over the parameter values, so that the next reading does not do it
// again. Both files lie directly in the spectrum folder, whose path the holder of the names
// keeps anyway: what is kept here is only which letters of the two names are capitals, in a few
// bytes. Names of any other form (a folder
// whose joined path does not give them back, a peak-list file) are kept whole.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "backends/voxen/frontend/voxen_read_spectrum.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

/// Which letters of `name` are capitals, one bit per letter from the first, when `name` is
/// `canonical` spelled in some case (ASCII letters only, at most 8 of them); else nothing.
std::optional<std::uint8_t> CaseMaskOf(const std::string& name, const char* canonical);
/// `canonical` with the letters `mask` marks in capitals and the others in small letters.
std::string SpellingOf(std::uint8_t mask, const char* canonical);

class VoxenKnownFileNames {
public:
    VoxenKnownFileNames() noexcept = default;
    VoxenKnownFileNames(VoxenKnownFileNames&&) noexcept = default;
    VoxenKnownFileNames& operator=(VoxenKnownFileNames&&) noexcept = default;

    /// Keeps `names`, the file names of the spectrum in `folder`, in place of what was kept.
    void Keep(const std::string& folder, const VoxenSpectrumFileNames& names);
    void Forget() noexcept;
    bool Known() const noexcept { return m_form != Form::None; }
    /// The names kept, joined to `folder` as they were when kept (the same folder text).
    std::optional<VoxenSpectrumFileNames> Names(const std::string& folder) const;

private:
    enum class Form : std::uint8_t { None, Spellings, Whole };
    // A bool that may be unknown.
    enum class Word : std::uint8_t { Unknown, No, Yes };

    Form m_form = Form::None;
    std::uint8_t m_dataFileCase = 0;
    std::uint8_t m_typeFileCase = 0;
    Word m_typeIsPsd = Word::Unknown;
    bool m_parametersChecked = false;
    std::unique_ptr<VoxenSpectrumFileNames> m_whole;
};

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
