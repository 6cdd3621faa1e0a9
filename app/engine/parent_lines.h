#pragma once
// ParentLines: what a writer keeps of a spectrum that a precursor can name as its parent. A
// precursor line gives the intensity of its parent's line data at the m/z nearest to its own
// (FormatNearestParentValue, peak_encoding.h); the spectrum reader keeps that line data in the
// parent's record when it reads the parent (FillScanInfo, scan_info.h).

#include <exception>
#include <vector>

namespace QORV {
namespace LMV {

/// A spectrum's line data as stored (neither profile nor recalibrated m/z values), kept for the
/// precursors that name the spectrum as their parent: a precursor's intensity is the intensity
/// there at the nearest m/z. The spectrum reader fills it once, when it reads the spectrum; a
/// failure met reading it is kept and raised by the lookup, where reading it raised it before.
struct ParentLines {
    std::vector<double> masses;
    std::vector<double> intensities;
    /// Getting the line data failed: raised first.
    std::exception_ptr dataFailure;
    /// Reading its arrays failed: raised when the intensity is looked up.
    std::exception_ptr arrayFailure;
};

}  // namespace LMV
}  // namespace QORV
