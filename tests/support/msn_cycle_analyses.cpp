/*
 * Describes KVF and KLO analyses of any length from the spectrum index alone, so equal arguments
 * give equal analyses. Both builders first take the precursor lists from MsnCyclePrecursorLists
 * and then fill one spectrum per list. The KVF builder also derives the MS level from the list's
 * length, while the KLO builder stores the list as raw float bytes. KeptWithoutData decides for
 * both which spectra lose data, but each format drops something different.
 */
#include "tests/support/msn_cycle_analyses.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "tests/support/calibration_blobs.h"

namespace lumivane {
namespace test {

namespace {

// The switch in MsnCyclePrecursorLists has one branch per position, so the two must change
// together.
constexpr std::size_t kCycle = 5;
/// The position of MS2 a in its cycle.
constexpr std::size_t kMs2a = 1;

// The bytes are the floats as they lie in memory, in the host's byte order. An MS1's empty list
// gives an empty result, and the guard keeps null pointers away from memcpy.
std::vector<uint8_t> FloatBytes(const std::vector<float>& values) {
    std::vector<uint8_t> bytes(values.size() * sizeof(float));
    if (!values.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// True for s = 1, 6, 11 and so on when the flag is set.
bool KeptWithoutData(std::size_t s, bool ms2aWithoutData) { return ms2aWithoutData && s % kCycle == kMs2a; }

}  // namespace

std::vector<std::vector<float>> MsnCyclePrecursorLists(std::size_t spectra) {
    std::vector<std::vector<float>> lists;
    lists.reserve(spectra);
    for (std::size_t s = 0; s < spectra; ++s) {
        // The precursors differ from cycle to cycle, as a data-dependent acquisition picks them.
        const float a = 400.0f + static_cast<float>(s / kCycle % 200) + 0.25f;
        // For s = 7, the second cycle's position 2, a is 401.25 and the list becomes {401.25,
        // 200.625}. Every a ends in .25 and every b in .75, so the two never coincide, in one
        // cycle or across cycles. The values repeat after 200 cycles, that is 1000 spectra.
        const float b = a + 100.5f;
        switch (s % kCycle) {
            case 0:
                lists.push_back({});
                break;
            case 1:
                lists.push_back({a});
                break;
            case 2:
                // The first entry equals the only entry of the MS2 just before it, bit for bit, so
                // the parent can be found by comparing values.
                lists.push_back({a, a / 2.0f});
                break;
            case 3:
                lists.push_back({b});
                break;
            default:
                lists.push_back({b, b / 2.0f});
                break;
        }
    }
    return lists;
}

KvfAnalysisDescription KvfMsnCycles(std::size_t spectra, bool ms2aWithoutData) {
    KvfAnalysisDescription d;
    d.calibrationBlob = LinearCalibrationBlob(100.0, 0.5);
    d.timeStampBase = 100;
    d.withIndex = true;
    d.withTable = true;
    const std::vector<std::vector<float>> lists = MsnCyclePrecursorLists(spectra);
    d.spectra.reserve(spectra);
    for (std::size_t s = 0; s < spectra; ++s) {
        const double f = static_cast<double>(s % 100 + 1);
        KvfSpectrumDescription spectrum;
        // An empty list gives level 1, {a} level 2 and {a, a / 2} level 3.
        spectrum.msLevel = static_cast<uint32_t>(lists[s].size() + 1);
        spectrum.precursors = lists[s];
        spectrum.retentionTicks = 10000u * static_cast<uint64_t>(s + 1);
        spectrum.polarity = 0;
        // A spectrum kept without data still has its level, precursors and time; only the profile
        // and the lines stay unset.
        if (!KeptWithoutData(s, ms2aWithoutData)) {
            spectrum.profile = KvfProfileDescription{9, {5.0 * f, 6.0 * f, 7.0 * f}, {}};
            spectrum.lines =
                KvfLinesDescription{1, {400.0, 1000.0, 1600.0}, {10.0 * f, 100.0 * f + 0.25, 5.0}};
        }
        d.spectra.push_back(std::move(spectrum));
    }
    return d;
}

KloAnalysisDescription KloMsnCycles(std::size_t spectra, bool ms2aWithoutData) {
    KloAnalysisDescription d;
    const std::vector<std::vector<float>> lists = MsnCyclePrecursorLists(spectra);
    KloProfilePayloadDescription profile;
    profile.constant = 10;
    profile.first = 1000;
    profile.last = 1002;
    profile.words = {5, 6, 7};
    // Built once, because every spectrum carries the same profile. The range 1000 to 1002 counts
    // both ends and so matches the three words.
    const std::vector<uint8_t> profileBytes = KloProfilePayload(profile);
    d.spectra.reserve(spectra);
    for (std::size_t s = 0; s < spectra; ++s) {
        const float f = static_cast<float>(s % 100 + 1);
        KloSpectrumDescription spectrum;
        spectrum.number = static_cast<uint32_t>(s + 1);
        spectrum.ticks = static_cast<uint64_t>(s + 1) * 15625;
        // Keeps the low 32 bits of the ticks, so it wraps from spectrum number 274878 on, while
        // the ticks go on rising.
        spectrum.timeStamp = static_cast<uint32_t>(spectrum.ticks);
        spectrum.low = 100.0f;
        spectrum.high = 1000.0f;
        spectrum.precursorBytes = FloatBytes(lists[s]);
        spectrum.codeBytes = FloatBytes({0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
        spectrum.auxiliary = spectrum.number;
        if (!KeptWithoutData(s, ms2aWithoutData)) {
            KloLinePayloadDescription lines;
            lines.constant = 1.0f;
            lines.lines = {{300.0f, 10.0f * f}, {600.0f, 100.0f * f + 0.25f}};
            spectrum.blocks.linePayload = KloLinePayload(lines);
        }
        // Set outside the branch: an MS2 a without lines keeps its profile here, unlike in the KVF
        // analysis.
        spectrum.blocks.profilePayload = profileBytes;
        d.spectra.push_back(std::move(spectrum));
    }
    return d;
}

}  // namespace test
}  // namespace lumivane
