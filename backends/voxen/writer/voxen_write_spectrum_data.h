#pragma once
// The intensities of one written Voxen spectrum through the data-access write interfaces:
// CVoxenWriteSpectrumRawData for acquired spectra (32-bit integers, `fid`), and
// CVoxenWriteSpectrumProcData for processed spectra (doubles, `pdata/1/1r`). Each fills one
// CVoxenWriteSpectrumData record that the flush device reads when the object accepts it.
//
// Results: SetIntensities 2; SetDataFloat, SetDataInt and SetIntensityRange 0; Accept 2. Every
// operation hands any failure to TranslateCurrentException.

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "backends/voxen/writer/voxen_write_records.h"
#include "omra/src/omradef/write_interfaces.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

/// The int a floating-point intensity truncates to (toward zero). A value that is not a number or
/// whose truncation lies outside the int range raises COMRAContentException
/// VoxenIntensityNotStorable naming the value and its position.
std::int32_t TruncatedIntensity(double value, std::size_t position);

/// Fills `out` with the elements of `in`, converted to the storage element type:
/// - into int32: floating-point values truncated toward zero (TruncatedIntensity), unsigned
///   32-bit values with their bit pattern kept (2^31 and above become negative), ints copied;
/// - into double: every value converted (unsigned ones stay non-negative).
/// `out` is changed only when every element converted.
template <class Out, class In>
void ConvertingCopy(std::vector<Out>& out, const std::vector<In>& in) {
    std::vector<Out> converted(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        if constexpr (std::is_same_v<Out, std::int32_t> && std::is_floating_point_v<In>) {
            converted[i] = TruncatedIntensity(static_cast<double>(in[i]), i);
        } else {
            converted[i] = static_cast<Out>(in[i]);
        }
    }
    out.swap(converted);
}

class CVoxenWriteSpectrumRawData final : public WRITE::IMSSpectrumRawData {
public:
    /// An empty record of integers whose path is the analysis folder.
    explicit CVoxenWriteSpectrumRawData(const std::string& analysisFolder);

    int32_t SetIntensities(const std::vector<double>& intensities) override;
    int32_t SetIntensities(const std::vector<float>& intensities) override;
    int32_t SetIntensities(const std::vector<uint32_t>& intensities) override;
    int32_t SetIntensities(const std::vector<int32_t>& intensities) override;
    int32_t SetDataFloat(double value) override;
    /// Both limits truncated toward zero to ints (TruncatedIntensity) and kept for the parameter
    /// files in place of the values' own smallest and largest.
    int32_t SetIntensityRange(const double& minimum, const double& maximum) override;
    int32_t SetDataInt(int32_t value) override;
    /// The device visits the record.
    int32_t Accept(WRITE::FlushDevice& device) override;

    const CVoxenWriteSpectrumData& GetRecord() const noexcept { return m_record; }

private:
    CVoxenWriteSpectrumData m_record;
};

class CVoxenWriteSpectrumProcData final : public WRITE::IMSProcSpectrumProfileData {
public:
    /// An empty record of doubles whose path is the analysis folder.
    explicit CVoxenWriteSpectrumProcData(const std::string& analysisFolder);

    int32_t SetIntensities(const std::vector<double>& intensities) override;
    int32_t SetIntensities(const std::vector<float>& intensities) override;
    int32_t SetIntensities(const std::vector<uint32_t>& intensities) override;
    int32_t SetIntensities(const std::vector<int32_t>& intensities) override;
    int32_t SetDataFloat(double value) override;
    /// As the raw data's; the processed file is scaled from its values, so the range is only kept.
    int32_t SetIntensityRange(const double& minimum, const double& maximum) override;
    int32_t Accept(WRITE::FlushDevice& device) override;

    const CVoxenWriteSpectrumData& GetRecord() const noexcept { return m_record; }

private:
    CVoxenWriteSpectrumData m_record;
};

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
