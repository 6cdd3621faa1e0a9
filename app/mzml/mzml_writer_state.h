#pragma once
// What the mzML writer remembers while it writes one document: the spectra it walks, those
// written so far and their base peaks, so that precursors can name the spectra they came from.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/engine/parent_lines.h"
#include "omra/src/omradef/read_interfaces.h"

namespace QORV {
namespace LMV {

/// The spectrum a base-peak m/z text was last stored by.
struct MzMlBasePeakEntry {
    int32_t spectrumNumber = 0;
    int32_t listPosition = 0;
    /// The points of its line data that the lookup of a precursor naming it by this text can
    /// reach; none when its record kept no line data (the lookup reads it then).
    std::optional<ParentLines> lines = std::nullopt;
};

/// The mzML writer's working lists for one document; the conversion context holds them.
struct MzMlWriterState {
    /// The job's spectra, by list position.
    std::vector<std::shared_ptr<const OMRA::READ::IMSSpectrum>> spectra;
    /// FormatFixed of a written spectrum's base-peak m/z to that spectrum.
    std::map<std::string, MzMlBasePeakEntry> basePeaks;
    /// listPosition + 1 of the last spectrum written without precursors.
    int32_t latestMs1 = 1;
    /// With enhanced MS/MS: per list position, the last position whose precursors can name it
    /// (FindLastEnhancedReferrers), and the line data of the written spectra that a spectrum
    /// still to come can name, by list position.
    std::vector<std::size_t> lastReferrers;
    std::map<std::size_t, ParentLines> enhancedParents;
    /// Per list position, the spectrumNumber it was written under; 0 when not written (yet).
    std::vector<int32_t> writtenNumbers;
    /// The number of spectrum elements written so far: the index of the next one.
    int32_t writtenSpectra = 0;
    /// Every spectrum has a source file of its own (a Voxen analysis of several spectra), which
    /// its id names.
    bool perSpectrumSourceFiles = false;
};

}  // namespace LMV
}  // namespace QORV
