#pragma once
// The KLO analyses the end-to-end conversion tests feed to `lumivane`, built by the KLO analysis
// builder. Profiles have 10 points per m/z; line positions are stored m/z values.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "tests/support/klo_analysis_builder.h"

namespace lumivane {
namespace test {

/// The id of the double parameter "Collision_Energy_Act" in the variable table.
constexpr uint32_t kKloCollisionEnergyId = 60;

/// The small analysis (summary layout 0xBFA00005, 64-µs ticks):
///   spectrum 1: MS1, 1.0 s, polarity code 0, lines (150.5, 20), (300.25, 40); profile of the
///               points 1000 to 1004 with intensities 5, 6, 7, 8, 9 (m/z 100.0 to 100.4);
///   spectrum 2: MS2 of 500.5, 2.0 s, polarity code 1, collision energy 35, lines (250.5, 11),
///               (499.75, 12);
///   spectrum 3: MS2 of 600.75, 3.0 s, polarity code 1, collision energy 20, lines (350.125, 13);
///               profile of the points 2000 to 2002 with intensities 3, 4, 5 (m/z 200.0 to 200.2).
/// Every record the meta information reads: operator "Ann Smith", method "Method 1",
/// registration "Acquire" "4.2", component value 12.5, instrument "Trap_1", sample "Sample".
/// `withConditionSpectrum` adds spectrum 4 (4.0 s, lines (120.5, 7)) whose spectrum code 4 is 1.
KloAnalysisDescription KloConversionAnalysis(bool withConditionSpectrum = false);

/// The bundled sample samples/klo-sample.d: the small analysis above, without the extra spectrum.
KloAnalysisDescription KloBundledSampleAnalysis();

/// The small analysis with a profile for every spectrum: spectrum 2 gains one of the points 1500
/// to 1502 with intensities 2, 4, 6 (the payload's default constant).
KloAnalysisDescription KloWithEveryProfile();

/// The small analysis with its spectra numbered from `first` in the file (their summaries and the
/// keys of their data blocks); nothing else changes, and the outputs still number them from 1.
KloAnalysisDescription KloNumberedFrom(uint32_t first);

/// Writes the blocks of `image` (every session's, in order) through the project's Tarnex writer into
/// one session, and copies analysis.klo into `folder` as a reader finds it while that session is
/// still open, once the first `blocks` of them are written: length 0 and directory offset 0 in the
/// session header, the blocks whole, no directory, session checksum or file checksum. Returns the
/// folder.
std::filesystem::path WriteKloWhileWritten(const TarnexImage& image, const std::filesystem::path& folder,
                                           std::size_t blocks);
/// Writes the blocks of `image` through the project's Tarnex writer as WriteKloWhileWritten does,
/// all of them, and copies analysis.klo into `folder` once the writer has closed its session.
std::filesystem::path WriteKloThroughWriter(const TarnexImage& image, const std::filesystem::path& folder);

/// The states the project's Tarnex writer leaves analysis.klo in while it writes the blocks of
/// `image` (every session's, in order) into a new file: the file's bytes after each of its writes,
/// in order, the last the finished file. The writer closes its session behind the first
/// `closeAfter` blocks when given, and writes the rest into a second session; `opened` receives
/// the index of the state whose last session holds its header alone, and `closing` that of the
/// state in which the last session's directory and session checksum are written but its header
/// not yet filled in.
struct KloWriterStates {
    std::vector<std::vector<uint8_t>> states;
    std::size_t opened = 0;
    std::size_t closing = 0;
};
KloWriterStates RecordKloWriterStates(const TarnexImage& image, const std::filesystem::path& folder,
                                      std::optional<std::size_t> closeAfter = std::nullopt);

/// extension.kvf of the small analysis: enhanced MS/MS records (group 7) naming spectrum 1 an
/// MS1, spectra 2 and 3 MS/MS spectra of it.
std::vector<uint8_t> KloMsmsExtension();

/// The small analysis with spectrum 2 an MS1 (without precursors) and no profile block: spectrum
/// 3 is an MS2 spectrum of it, with a profile.
KloAnalysisDescription KloMs1WithoutProfileBeforeMs2();

/// The small analysis as an MS(n) history of three: spectrum 2 an MS2 spectrum of 445.12,
/// spectrum 3 an MS3 spectrum of 445.12 and 600.
KloAnalysisDescription KloMs3History();

/// The small analysis with spectrum 2's precursor list `values` values long in its summary: 500.5,
/// 500.75, ... (again from 500.5 after 4,000 values), the last one NaN. Every block matches its
/// checksum.
KloAnalysisDescription KloLongPrecursorList(std::size_t values);

/// The small analysis with one spectrum s (from 1) per precursor list (outermost first; empty for
/// an MS1 spectrum), s seconds, polarity code 0, the lines (300.0, 10 s) and (600.0, 100 s + 0.25),
/// and a profile of the points 1000 s to 1002 s with intensities 5, 6, 7.
KloAnalysisDescription KloMsnAnalysis(const std::vector<std::vector<float>>& precursorLists);

}  // namespace test
}  // namespace lumivane
