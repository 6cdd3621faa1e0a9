#pragma once
// One spectrum of a KVF analysis through the data-access read interfaces: CKvfReadSpectrum is a
// spectrum of the analysis reader, by 0-based index. It builds its three parts (parameters,
// profile data, line data) on first request, each through a LazyMember, so the arrays live
// only while a caller holds them; a part asked for after its release is read again.

#include <cstdint>
#include <memory>

#include "backends/kvf/container/kvf_ianalysis.h"
#include "backends/kvf/frontend/kvf_read_spectrum_parts.h"
#include "omra/src/omradef/read_interfaces.h"
#include "omra/src/omrahelper/lazy_member.h"

namespace QORV {
namespace OMRA {
namespace KVF {

class CKvfReadSpectrum : public OmraRead::IMSSpectrum {
public:
    /// COMRAContentException 133 "CKvfReadSpectrum::CKvfReadSpectrum" for an empty reader.
    /// `spectrumNumber` is the table's 0-based number, -1 when unknown.
    CKvfReadSpectrum(std::shared_ptr<READ::IAnalysis> analysis, uint32_t index, KvfTimeStamp timeStamp,
                     int32_t spectrumNumber, OmraRead::CalibrationTransformatorPtr calibrationOverride = {},
                     bool useOverride = false);
    CKvfReadSpectrum(const CKvfReadSpectrum&) = delete;
    CKvfReadSpectrum& operator=(const CKvfReadSpectrum&) = delete;

    /// The table's spectrum number: 0 when unknown.
    int32_t GetIndex(int32_t& index) const override;
    std::shared_ptr<const OmraRead::IMSSpectrumParameter> GetParameter() const override;
    /// Empty, without reading the record, when the spectrum has no profile data.
    std::shared_ptr<const OmraRead::IMSSpectrumRawData> GetRawData() const override;
    /// Empty, without reading the record, when the spectrum has no line data.
    std::shared_ptr<const OmraRead::IMSSpectrumReducedData> GetReducedData() const override;

private:
    std::shared_ptr<const OmraRead::IMSSpectrumParameter> BuildParameter() const;
    std::shared_ptr<const OmraRead::IMSSpectrumRawData> BuildRawData() const;
    std::shared_ptr<const OmraRead::IMSSpectrumReducedData> BuildLineData() const;

    std::shared_ptr<READ::IAnalysis> m_analysis;
    uint32_t m_index;
    KvfTimeStamp m_timeStamp;
    int32_t m_spectrumNumber;
    OmraRead::CalibrationTransformatorPtr m_calibrationOverride;
    bool m_useOverride;
    LazyMember<OmraRead::IMSSpectrumParameter> m_parameter;
    LazyMember<OmraRead::IMSSpectrumRawData> m_rawData;
    LazyMember<OmraRead::IMSSpectrumReducedData> m_lineData;
};

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
