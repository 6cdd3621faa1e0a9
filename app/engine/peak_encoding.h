#pragma once
// A spectrum's arrays as the writers export them: the m/z values, recalibrated on request; the
// base64 peak encoding of mzXML and mzData (network byte order, 4-byte floats or, with the
// context's 64-bit precision, 8-byte doubles); the base peak; the intensity nearest to an m/z; and
// the scan-mode names.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/engine/conversion_context.h"
#include "app/engine/parent_lines.h"
#include "omra/src/omradef/read_interfaces.h"

namespace QORV {
namespace LMV {

using SpectrumDataPtr = std::shared_ptr<const OMRA::READ::IMSSpectrumData>;
using SpectrumParameterPtr = std::shared_ptr<const OMRA::READ::IMSSpectrumParameter>;

/// Reads the data's two arrays, each once: the intensities, then the m/z values. With
/// `recalibrate` the m/z values are `transformator`'s m/z of the data's fractional indices (none
/// when the data has no intensities; the data's own m/z values without a transformator or when it
/// delivers no indices). True when the arrays are equally long. The spectrum reader's array step
/// (FillScanInfo); exceptions of the data and the transformator pass unchanged.
bool ReadDataArrays(const OMRA::READ::IMSSpectrumData& data, bool recalibrate,
                    const OMRA::READ::CalibrationTransformatorPtr& transformator, std::vector<double>& masses,
                    std::vector<double>& intensities);

/// Encodes the peaks of two arrays already read: `pairsText` holds m/z and intensity of each
/// peak kept in turn, `massText` and `intensityText` each one of them, all base64 without line
/// breaks (4-byte floats or, with the context's 64-bit precision, 8-byte doubles, most
/// significant byte first). Peaks of intensity exactly 0 are left out unless
/// `keepZeroIntensities`. Returns the number of peaks kept; arrays that are empty or differ in
/// length encode nothing.
int32_t EncodePeakTexts(const ConversionContext& context, const std::vector<double>& masses,
                        const std::vector<double>& intensities, bool keepZeroIntensities,
                        std::string& pairsText, std::string& massText, std::string& intensityText);
/// EncodePeakTexts for a writer that needs the pairs only (mzXML).
int32_t EncodePeakPairText(const ConversionContext& context, const std::vector<double>& masses,
                           const std::vector<double>& intensities, bool keepZeroIntensities,
                           std::string& pairsText);

/// The m/z and intensity (FormatFixed) of the highest intensity, the first on ties. Either
/// list empty: both texts stay as they are.
void FindBasePeak(std::string& massText, std::string& intensityText, const std::vector<double>& masses,
                  const std::vector<double>& intensities);

/// The m/z of the highest intensity, the first on ties (the base peak FindBasePeak formats).
/// False when either list is empty or the intensities reach past the m/z values.
bool FindBasePeakMass(const std::vector<double>& masses, const std::vector<double>& intensities,
                      double& mass);

/// The intensity at the m/z nearest to `mass` in `masses` (ascending; the lower one on a tie)
/// with 17 significant digits; "-1.0" with empty arrays or arrays of different length.
void FormatNearestValue(std::string& text, double mass, const std::vector<double>& masses,
                        const std::vector<double>& intensities);

/// Raises the failure met getting the parent's line data, if any.
void CheckParentLineData(const ParentLines& lines);

/// FormatNearestValue over the parent's line data, after raising a failure met reading it.
void FormatNearestParentValue(std::string& text, double mass, const ParentLines& lines);

/// Keeps only the points the lookup can reach for an m/z with the FormatFixed text of `around`
/// (the base peak a precursor names its parent by): the points within a margin far wider than
/// the text's last digit, and the nearest point on either side. A precursor found through that
/// text gets the same intensity from what is left. Arrays that are empty, of different length,
/// not ascending or not finite (where the lookup's result depends on all of them), or a
/// non-finite `around`, are kept whole.
void NarrowParentLines(ParentLines& lines, double around);

/// The name of the parameter's scan-mode code ("MSScan", "HiResMSScan", "MSMSScan",
/// "HiResMSMSScan", "CIDMSMSScan", "Indepedent" for 254, "Unknown" otherwise); empty when the
/// parameter delivers no code.
std::string GetScanModeName(const SpectrumParameterPtr& parameter);

}  // namespace LMV
}  // namespace QORV
