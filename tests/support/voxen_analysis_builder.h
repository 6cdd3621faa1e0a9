#pragma once
// Whole Voxen analyses for tests and benchmarks: spectrum folders at given places below an
// analysis folder, each written by CompleteVoxenSpectrum.
//
//   WriteVoxenAnalysis(folder / "Sample", BundledVoxenSample());
//
// The analyses here are those the end-to-end tests and the bundled sample use; their values are
// chosen so that every converted number can be predicted: FAST spectra have m/z = 100 + 0.5 i,
// every intensity is FID x 2^NC.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/voxen_folder_builder.h"

namespace lumivane {
namespace test {

/// One spectrum folder of an analysis: where it lies below the analysis folder ('/'-separated)
/// and what it holds.
struct VoxenAnalysisSpectrum {
    std::string relativePath;
    VoxenSpectrumOptions options;
};

/// The bundled sample: a TOF MS1 spectrum of 16 points (NC 1) in 0_A1/1/1SRef and a FAST MS/MS
/// spectrum of 12 points of precursor 350.5 in 0_A1/1/2SLin, both positive, with the analysis
/// entries (instrument, software, operator, method, date, identities) in their ACQUS files.
std::vector<VoxenAnalysisSpectrum> BundledVoxenSample();

/// `cycles` cycles of one TOF MS1 spectrum and `msms` FAST MS/MS spectra at different depths
/// (0_A<c>/1/1SRef, 0_A<c>/1/2SLin, and 0_A<c>/2/1SLin or 0_A<c>/2/deep/er/1SLin, then
/// 0_A<c>/<k + 1>/1SLin for each further MS/MS spectrum k), the polarity alternating per cycle,
/// some intensities 0. `points` points per spectrum.
std::vector<VoxenAnalysisSpectrum> CycledVoxenAnalysis(int cycles, std::size_t points, int msms = 2);

/// The precursor m/z of MS/MS spectrum `k` (from 0) of cycle `c`.
double CycledVoxenPrecursor(int c, int k);

/// Writes every spectrum folder below `folder`.
void WriteVoxenAnalysis(const std::filesystem::path& folder,
                        const std::vector<VoxenAnalysisSpectrum>& spectra);

}  // namespace test
}  // namespace lumivane
