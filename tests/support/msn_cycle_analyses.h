#pragma once
// Large analyses of repeated MS(n) cycles, for the cost of the mzXML scan order: per cycle an MS1,
// an MS2 a, an MS3 of a, an MS2 b and an MS3 of b, in acquisition order, each spectrum with lines
// and a profile. With `ms2aWithoutData` the MS2 a of every cycle is kept without data, so that its
// MS3 is a scan whose parent is not written: in the KVF analysis it has neither profile nor lines
// (data flags 0), in the KLO analysis it has no line block.
//
//   WriteKvfAnalysis(BuildKvfAnalysis(KvfMsnCycles(10000, true)), folder);
//   WriteKloAnalysis(BuildKloAnalysis(KloMsnCycles(10000, true)), folder);

#include <cstddef>
#include <vector>

#include "tests/support/klo_analysis_builder.h"
#include "tests/support/kvf_analysis_builder.h"

namespace lumivane {
namespace test {

/// The precursor lists of `spectra` spectra of the cycles (outermost first; empty for an MS1).
std::vector<std::vector<float>> MsnCyclePrecursorLists(std::size_t spectra);

/// A KVF analysis with its index and spectrum table, as an acquisition leaves it.
KvfAnalysisDescription KvfMsnCycles(std::size_t spectra, bool ms2aWithoutData);

KloAnalysisDescription KloMsnCycles(std::size_t spectra, bool ms2aWithoutData);

}  // namespace test
}  // namespace lumivane
