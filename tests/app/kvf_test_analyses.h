#pragma once
// The KVF analyses the end-to-end conversion tests feed to `lumivane`, built from their record
// layouts by the analysis builder. Both use the Linear calibration m/z = 100 + 0.5 · index and
// a time-stamp base of 100 µs per tick.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "tests/support/kvf_analysis_builder.h"

namespace lumivane {
namespace test {

/// The small analysis: an MS1 and two MS2 spectra, each with profile and line data.
///   spectrum 1: MS1, 1.2 s, polarity +, Real32 profile {0, 5, 10, 0, 20}, float lines at
///               positions 4, 800.5 (m/z 500.25), 802, 810 with intensities 50, 70, 0, 30;
///   spectrum 2: MS2 of 500.25, 1.3 s, polarity -, collision energy 35.9 (typed), Real64
///               profile {3, 0, 4}, double lines at 10 with intensity 9.5;
///   spectrum 3: MS2 of 500.25, 1.4 s, no polarity (255), collision energy 20 (legacy), UInt32
///               profile {7, 8}, lines at 20.25 (double positions) with intensity 11.
/// Operator "Ann Smith", sample "Sample".
KvfAnalysisDescription SmallAnalysis();

/// The small analysis's three spectra in turn, `count` of them, spectrum s (0-based) at
/// 0.1 · (s + 1) s: an analysis long enough to lose part of to damage.
KvfAnalysisDescription RepeatedSmallAnalysis(uint32_t count);

/// Five spectra of the small analysis's kinds, 1.2 s to 1.6 s: an MS1; an MS2 of 500.25 (the MS1's
/// line there has intensity 70); an MS3 of 500.25 and 505 without any data (data flags 0); an MS4
/// of 500.25, 505 and 510; an MS1.
KvfAnalysisDescription Ms4HistoryAnalysis();

/// The bundled sample of `make run` (samples/sample.d): two cycles of an MS1 spectrum with
/// profile and line data followed by an MS2 spectrum with line data only, sample "Sample",
/// operator "Ann Smith". Both exports work on it: line spectra, and profile spectra (a spectrum
/// after the first holds profile data).
KvfAnalysisDescription BundledSampleAnalysis();

/// An analysis of the small analysis's calibration (m/z = 100 + 0.5 position) with one spectrum s
/// (from 1) per precursor list (outermost first, empty for an MS1 spectrum): s seconds, polarity
/// +, the lines (300.0, 10 s) and (600.0, 100 s + 0.25), so that every parent gives its own
/// precursor intensities, and a profile 5 s, 6 s, 7 s.
KvfAnalysisDescription KvfMsnAnalysis(const std::vector<std::vector<float>>& precursorLists);

/// How the entries of ValueTableAnalysis's value tables are laid out: exactly as long as their
/// values (`padTo` 0), or each grown to a multiple of `padTo` bytes, the room behind numbers and
/// legacy texts filled with `fill` and that behind typed texts with zero bytes.
struct KvfValueTableLayout {
    uint16_t padTo = 0;
    uint8_t fill = 0;
    /// Spectrum 3 holds only an integer value table (1750 for parameter 8), no double table.
    bool loneIntTable = false;
    /// Behind the tables, a second table of each kind whose entries have room to spare (0xcd
    /// bytes behind numbers, zero bytes behind texts), holding other values: never read.
    bool secondTables = false;
};

/// The small analysis's spectra with typed integer, double and text tables and a legacy text
/// table in the conditions of the two MS2 spectra, single values and vectors, laid out as
/// `layout` says; the collision energies (35.9 and 20) are in the double tables.
KvfAnalysisDescription ValueTableAnalysis(const KvfValueTableLayout& layout);

/// Writes into `folder`, with this project's own KVF writer through the data-access write
/// interface, three MS1 spectra at 1, 2 and 3 s with line data at m/z 102, 105.5 and 350.5
/// (positions 4, 11 and 501 through the Linear calibration 100 + 0.5 x), sample "Sample".
/// Spectrum 1 leaves its line summaries to the writer; the others set theirs as a writer may,
/// and the quick information copies what they set:
///   spectrum 1: intensities 700, 1500, 80; profile {0, 5, 10};
///   spectrum 2: intensities 570, 1140, 285.5; intensity range 100 to 300, intensity sum 600,
///               position range 10 to 20 (which holds only the middle peak); no profile;
///   spectrum 3: intensities 2100, 4500, 80; intensity range (0, 0), intensity sum 0; profile
///               {0, 5, 30}.
void WriteSetLineSummariesAnalysis(const std::filesystem::path& folder);

/// Spectra of the large analysis: cycles of one MS1 and four MS2 spectra.
constexpr uint32_t kLargeSpectra = 250;
constexpr uint32_t kLargeCycle = 5;
constexpr uint32_t kLargeProfilePoints = 120;

/// Precursor m/z of the `k`-th MS2 (0..3) of every cycle.
double LargePrecursorMz(uint32_t k);
/// The profile intensity of point `i` of spectrum `s` (0-based); never 0.
double LargeProfileIntensity(uint32_t s, uint32_t i);
/// Intensity of the MS1 line nearest to the precursor m/z of MS2 `k` in cycle `cycle` (half an
/// m/z below it; a line of intensity 1 lies one m/z above it).
double LargeMs1LineIntensity(uint32_t cycle, uint32_t k);

/// `count` spectra in cycles of one MS1 and four MS2 spectra, as the large analysis has them.
KvfAnalysisDescription CycledAnalysis(uint32_t count);

/// The large analysis (kLargeSpectra spectra, kLargeProfilePoints profile points each, with
/// lines), built once per test program.
const KvfAnalysisImage& LargeAnalysisImage();

/// A spectrum written through the KVF write interface, under the Linear calibration 100 / 0.5 and
/// polarity +.
struct WrittenKvfSpectrum {
    double seconds = 0.0;
    std::vector<double> precursors;  ///< empty: MS1
    std::optional<std::vector<float>> profile;
    /// Line positions and intensities.
    std::optional<std::pair<std::vector<double>, std::vector<double>>> lines;
};

/// A KVF analysis in `folder`, sample "Sample", written by this project's KVF writer (its write
/// interface, as a client writes one). Throws std::runtime_error when no KVF writer is registered.
/// `positionRanges` sets, by 0-based spectrum, the position range of its line data through the
/// write interface; the writer takes it from the positions for the others. `written`, when given,
/// is called with the 0-based spectrum each time the writer has taken one whole.
void WriteWithKvfWriter(const std::filesystem::path& folder, const std::vector<WrittenKvfSpectrum>& spectra,
                        const std::map<std::size_t, std::pair<double, double>>& positionRanges = {},
                        const std::function<void(std::size_t)>& written = {});

/// Written by WriteWithKvfWriter: two cycles of an MS1 and two MS2 spectra (lines at m/z 105 and 110
/// in each MS1, the MS2 spectra of those two), the second MS1 with profile data only, every MS2
/// with line data only.
std::vector<WrittenKvfSpectrum> KvfMs1ProfileOnlyCycles();

/// Written by WriteWithKvfWriter: an MS1, an MS2 of 105 and one of 110, an MS3 of 110 and 120,
/// an MS1; every spectrum with profile and line data but the MS2 of 110 (line data only), whose
/// line at m/z 120 has intensity 33.
std::vector<WrittenKvfSpectrum> KvfMs3OfLineOnlyMs2();

/// Written by WriteWithKvfWriter: an MS1, an MS2 of 105 with line data only (its line at m/z 120
/// has intensity 33), an MS3 of 105 and 120, an MS2 of 110, an MS1 (its line at m/z 110 has
/// intensity 70); the others with profile and line data.
std::vector<WrittenKvfSpectrum> KvfMs3AfterLineOnlyMs2BeforeMs2();

}  // namespace test
}  // namespace lumivane
