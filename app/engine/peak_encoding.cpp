/*
 * Works on a spectrum's parallel m/z and intensity arrays, from reading them out of the data
 * object to packing them as big-endian base64 and searching them for a peak. The encoders and
 * searches take plain vectors, so one pair of arrays read by ReadDataArrays can serve them all
 * without touching the data again. Index i must mean the same peak in both vectors, and functions
 * that walk both check the lengths first. Parent line data follows a separate path: it may be
 * narrowed around one m/z, and its lookup raises any stored read failure before searching.
 */
#include "app/engine/peak_encoding.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>

#include "app/engine/base64.h"
#include "app/engine/conversion_log.h"
#include "app/engine/export_job.h"
#include "app/engine/output_utilities.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator.h"
#include "foundation/sysutils/src/lib/number_text.h"

namespace QORV {
namespace LMV {

namespace {

/// Stores the value most significant byte first: as a 4-byte float or an 8-byte double.
inline unsigned char* PutFloat(unsigned char* out, double value) {
    // The value is rounded to float before its bits are taken, so a 4-byte peak carries about
    // seven significant digits.
    const float narrow = static_cast<float>(value);
    uint32_t bits;
    // memcpy takes the bit pattern without breaking the aliasing rules, and the copy below puts no
    // alignment demand on the output pointer.
    std::memcpy(&bits, &narrow, sizeof bits);
    // Reverses the bytes of a little-endian host: 1.0f has the bits 0x3F800000 and is written as
    // 3F 80 00 00.
    bits = __builtin_bswap32(bits);
    std::memcpy(out, &bits, sizeof bits);
    return out + sizeof bits;
}

// The 8-byte counterpart of PutFloat with the same signature, so either can be the packers'
// template argument; 1.0 is written as 3F F0 followed by six zero bytes. The returned pointer is
// where the next value goes.
inline unsigned char* PutDouble(unsigned char* out, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    bits = __builtin_bswap64(bits);
    std::memcpy(out, &bits, sizeof bits);
    return out + sizeof bits;
}

/// Writes the kept peaks into the three buffers; returns how many were kept.
template <unsigned char* (*Put)(unsigned char*, double)>
std::size_t PackPeaks(const std::vector<double>& masses, const std::vector<double>& intensities,
                      bool keepZeros, unsigned char* pairs, unsigned char* massBytes,
                      unsigned char* intensityBytes) {
    std::size_t kept = 0;
    // The loop is bounded by the m/z count alone, so the caller must have made sure that the
    // intensities are equally long.
    const std::size_t count = masses.size();
    for (std::size_t i = 0; i < count; ++i) {
        const double intensity = intensities[i];
        // An exact comparison: negative zero is dropped too, while a tiny nonzero value or a NaN
        // is kept.
        if (intensity == 0.0 && !keepZeros) continue;
        const double mass = masses[i];
        // The inner call writes the m/z and returns the place for the intensity, so the pair lies
        // side by side; with 4-byte values each kept peak moves this pointer by 8 bytes and the
        // other two by 4.
        pairs = Put(Put(pairs, mass), intensity);
        massBytes = Put(massBytes, mass);
        intensityBytes = Put(intensityBytes, intensity);
        ++kept;
    }
    return kept;
}

/// Writes the kept peaks as m/z, intensity pairs; returns how many were kept.
template <unsigned char* (*Put)(unsigned char*, double)>
std::size_t PackPairs(const std::vector<double>& masses, const std::vector<double>& intensities,
                      bool keepZeros, unsigned char* pairs) {
    std::size_t kept = 0;
    const std::size_t count = masses.size();
    for (std::size_t i = 0; i < count; ++i) {
        const double intensity = intensities[i];
        // The same test as in PackPeaks, so both encoders keep the same peaks and report the same
        // count for the same input.
        if (intensity == 0.0 && !keepZeros) continue;
        pairs = Put(Put(pairs, masses[i]), intensity);
        ++kept;
    }
    return kept;
}

/// The m/z values with the intensities already known to be present or not.
void FillMasses(const OMRA::READ::IMSSpectrumData& data, bool hasIntensities, std::vector<double>& masses,
                const OMRA::READ::CalibrationTransformatorPtr& transformator) {
    masses.clear();
    if (!transformator) {
        data.GetMasses(masses);
        return;
    }
    // Leaving the m/z values empty here keeps the two arrays equally long, so a spectrum without
    // intensities does not count as damaged.
    if (!hasIntensities) return;
    std::vector<double> indices;
    data.GetIndices(indices);
    // Without fractional indices there is nothing to transform, and the data's own m/z values
    // stand in for the recalibrated ones.
    if (indices.empty()) {
        data.GetMasses(masses);
    } else {
        transformator->DIndexToMass(indices, masses);
    }
}

// Codes 5 to 253 share the default name with 255, the value GetScanModeName starts from.
const char* ScanModeName(int32_t code) {
    switch (code) {
        case 0:
            return "MSScan";
        case 1:
            return "HiResMSScan";
        case 2:
            return "MSMSScan";
        case 3:
            return "HiResMSMSScan";
        case 4:
            return "CIDMSMSScan";
        case 254:
            return "Indepedent";
        default:
            return "Unknown";
    }
}

}  // namespace

bool ReadDataArrays(const OMRA::READ::IMSSpectrumData& data, bool recalibrate,
                    const OMRA::READ::CalibrationTransformatorPtr& transformator, std::vector<double>& masses,
                    std::vector<double>& intensities) {
    masses.clear();
    intensities.clear();
    // Intensities come first because FillMasses has to know whether there are any before it
    // decides to deliver m/z values.
    data.GetIntensities(intensities);
    if (recalibrate) {
        FillMasses(data, !intensities.empty(), masses, transformator);
    } else {
        data.GetMasses(masses);
    }
    // Two empty arrays agree, so an empty spectrum gives true.
    return masses.size() == intensities.size();
}

int32_t EncodePeakTexts(const ConversionContext& context, const std::vector<double>& masses,
                        const std::vector<double>& intensities, bool keepZeroIntensities,
                        std::string& pairsText, std::string& massText, std::string& intensityText) {
    pairsText.clear();
    massText.clear();
    intensityText.clear();
    // The packers index the intensities by the m/z count, so unequal lengths must stop here; the
    // texts are already cleared and stay empty.
    if (masses.empty() || masses.size() != intensities.size()) return 0;
    const bool wide = context.Precision64();
    const std::size_t width = wide ? 8 : 4;
    // Buffer sizes and offsets use the full count because the number of kept peaks is known only
    // after packing. Three peaks of 4-byte values need 24 bytes for the pairs and 12 for each
    // single array, 48 in all, which is 4 * width * count.
    const std::size_t count = masses.size();
    // One allocation for the three buffers: pairs, then m/z, then intensities.
    const std::unique_ptr<unsigned char[]> bytes(new unsigned char[4 * width * count + 1]);
    unsigned char* const pairs = bytes.get();
    unsigned char* const massBytes = pairs + 2 * width * count;
    unsigned char* const intensityBytes = massBytes + width * count;
    const std::size_t kept =
        wide
            ? PackPeaks<PutDouble>(masses, intensities, keepZeroIntensities, pairs, massBytes, intensityBytes)
            : PackPeaks<PutFloat>(masses, intensities, keepZeroIntensities, pairs, massBytes, intensityBytes);
    // When zero peaks are dropped and nothing remains, the three texts stay empty.
    if (kept == 0) return 0;
    // Only the filled front of each region is encoded: with 2 of 3 peaks kept at 4 bytes, that is
    // 16 of the 24 pair bytes and 8 of the 12 in each single array.
    AppendBase64(pairsText, pairs, 2 * width * kept);
    AppendBase64(massText, massBytes, width * kept);
    AppendBase64(intensityText, intensityBytes, width * kept);
    return qorv::sys::clampToInt32(kept);
}

int32_t EncodePeakPairText(const ConversionContext& context, const std::vector<double>& masses,
                           const std::vector<double>& intensities, bool keepZeroIntensities,
                           std::string& pairsText) {
    pairsText.clear();
    if (masses.empty() || masses.size() != intensities.size()) return 0;
    const bool wide = context.Precision64();
    const std::size_t width = wide ? 8 : 4;
    const std::size_t count = masses.size();
    const std::unique_ptr<unsigned char[]> pairs(new unsigned char[2 * width * count + 1]);
    const std::size_t kept = wide
                                 ? PackPairs<PutDouble>(masses, intensities, keepZeroIntensities, pairs.get())
                                 : PackPairs<PutFloat>(masses, intensities, keepZeroIntensities, pairs.get());
    // The text was cleared above, so it remains empty when no peak was kept.
    if (kept > 0) AppendBase64(pairsText, pairs.get(), 2 * width * kept);
    return qorv::sys::clampToInt32(kept);
}

bool FindBasePeakMass(const std::vector<double>& masses, const std::vector<double>& intensities,
                      double& mass) {
    if (masses.empty() || intensities.empty()) return false;
    const std::size_t highest = static_cast<std::size_t>(
        std::max_element(intensities.begin(), intensities.end()) - intensities.begin());
    // With more intensities than m/z values the highest one may have no partner; `mass` is then
    // left as the caller set it.
    if (highest >= masses.size()) return false;
    mass = masses[highest];
    return true;
}

// Uses the same search as FindBasePeakMass, so both name the same peak: intensities 5, 9, 9 give
// index 1. The two texts are set together or not at all.
void FindBasePeak(std::string& massText, std::string& intensityText, const std::vector<double>& masses,
                  const std::vector<double>& intensities) {
    if (masses.empty() || intensities.empty()) return;
    const std::size_t highest = static_cast<std::size_t>(
        std::max_element(intensities.begin(), intensities.end()) - intensities.begin());
    if (highest >= masses.size()) return;
    massText = FormatFixed(masses[highest]);
    intensityText = FormatFixed(intensities[highest]);
}

void FormatNearestValue(std::string& text, double mass, const std::vector<double>& masses,
                        const std::vector<double>& intensities) {
    // Set before the checks, so text from an earlier call never survives a lookup that finds
    // nothing.
    text = "-1.0";
    if (intensities.empty() || masses.empty() || intensities.size() != masses.size()) return;
    // The binary search finds the first m/z not below `mass`, which holds only for ascending
    // values; the nearest point is either this one or the one before it.
    const auto found = std::lower_bound(masses.begin(), masses.end(), mass);
    std::size_t position;
    if (found == masses.begin()) {
        position = 0;
    } else if (found == masses.end()) {
        position = masses.size() - 1;
    } else {
        position = static_cast<std::size_t>(found - masses.begin());
        // Steps down when the lower neighbour is at least as close. Between 100 and 200, an m/z of
        // 150 has 50 on both sides and takes 100, while 160 compares 40 with 60 and stays at 200.
        if (*found - mass >= mass - *(found - 1)) --position;
    }
    // Seventeen significant digits are enough to read the same double back.
    text = qorv::sys::formatReal(intensities[position], 17);
}

void CheckParentLineData(const ParentLines& lines) {
    // The stored exception is not consumed, so each precursor that looks up this parent meets the
    // same failure.
    if (lines.dataFailure) std::rethrow_exception(lines.dataFailure);
}

void FormatNearestParentValue(std::string& text, double mass, const ParentLines& lines) {
    CheckParentLineData(lines);
    if (lines.arrayFailure) std::rethrow_exception(lines.arrayFailure);
    FormatNearestValue(text, mass, lines.masses, lines.intensities);
}

void NarrowParentLines(ParentLines& lines, double around) {
    std::vector<double>& masses = lines.masses;
    std::vector<double>& intensities = lines.intensities;
    if (lines.dataFailure || lines.arrayFailure || !std::isfinite(around)) return;
    if (masses.empty() || masses.size() != intensities.size()) return;
    for (std::size_t i = 0; i < masses.size(); ++i) {
        // Equal neighbours are allowed. A descending or non-finite value would make the result of
        // a binary search depend on the points it happens to visit, so cutting the arrays could
        // change the answer.
        if (!std::isfinite(masses[i]) || (i > 0 && masses[i] < masses[i - 1])) return;
    }
    // Two m/z values with one 8-decimal text lie within 1e-8 of each other; the margin leaves
    // room for the rounding of the text at any magnitude.
    const double margin = 1e-6 + std::fabs(around) * 1e-9;
    const auto low = std::lower_bound(masses.begin(), masses.end(), around - margin);
    const auto high = std::lower_bound(masses.begin(), masses.end(), around + margin);
    // One step below the window keeps the lower neighbour. For m/z 100, 200, 300, 400 around 200,
    // the window starts at index 1, so `first` is 0.
    const std::size_t first = low == masses.begin() ? 0 : static_cast<std::size_t>(low - masses.begin()) - 1;
    // `high` is already the first point at or above the window's end, so it serves as the upper
    // neighbour; in the example it is 300, and indices 0 to 2 are kept.
    const std::size_t last =
        high == masses.end() ? masses.size() - 1 : static_cast<std::size_t>(high - masses.begin());
    // A new vector is built and moved in, which releases the full-size storage; erasing elements
    // would keep the capacity.
    masses = std::vector<double>(masses.begin() + static_cast<std::ptrdiff_t>(first),
                                 masses.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    // The same bounds as for the m/z values, so the pairs stay aligned.
    intensities = std::vector<double>(intensities.begin() + static_cast<std::ptrdiff_t>(first),
                                      intensities.begin() + static_cast<std::ptrdiff_t>(last) + 1);
}

std::string GetScanModeName(const SpectrumParameterPtr& parameter) {
    int32_t code = 255;
    if (!parameter || parameter->GetScanMode(code) != OMRA::READ::kDelivered) return std::string();
    return ScanModeName(code);
}

}  // namespace LMV
}  // namespace QORV
