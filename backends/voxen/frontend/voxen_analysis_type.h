#pragma once
// The kinds of spectra a Voxen spectrum folder holds, in the two numberings the back end uses.
//
// The analysis type (VoxenAnalysisType) is what the reader classifies a folder as and what picks
// its calibration; the spectrum-type code is the second numbering, with which parameter
// definitions are requested and which the writer records. CVoxenUtil converts between them.

namespace QORV {
namespace OMRA {
namespace VOXEN {

/// The analysis type of a Voxen spectrum folder: one of the kVoxenAnalysis constants.
using VoxenAnalysisType = int;

inline constexpr VoxenAnalysisType kVoxenAnalysisTof = 16;          ///< TOF MS, linear or reflector
inline constexpr VoxenAnalysisType kVoxenAnalysisFastSegment = 17;  ///< FAST fragment segments
inline constexpr VoxenAnalysisType kVoxenAnalysisFast = 18;         ///< FAST, pasted
inline constexpr VoxenAnalysisType kVoxenAnalysisVorm = 19;         ///< Vorm (tandem TOF)
inline constexpr VoxenAnalysisType kVoxenAnalysisIcr = 256;         ///< FT-ICR
inline constexpr VoxenAnalysisType kVoxenAnalysisUnknown = -1;
/// Any type; only used as a filter.
inline constexpr VoxenAnalysisType kVoxenAnalysisAny = static_cast<int>(0xEEEEEEEEu);

// Spectrum-type codes.
inline constexpr int kVoxenSpectrumTypeTof = 1;         ///< TOF MS, variant 0
inline constexpr int kVoxenSpectrumTypeTofVariant = 2;  ///< TOF MS, variant 1
inline constexpr int kVoxenSpectrumTypeFastSegment = 4;
inline constexpr int kVoxenSpectrumTypeFast = 5;
inline constexpr int kVoxenSpectrumTypeVorm = 6;
inline constexpr int kVoxenSpectrumTypeIcr = 33;
inline constexpr int kVoxenSpectrumTypeAny = 254;
inline constexpr int kVoxenSpectrumTypeNone = 255;

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
