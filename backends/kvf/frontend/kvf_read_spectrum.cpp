/*
 * Hands out one spectrum of an analysis as three separately built parts. Each public part getter
 * goes through a LazyMember, whose builder fetches the record from m_analysis by m_index and wraps
 * it in a part class. For profile and line data the analysis is first asked whether the record
 * exists. The time stamp and the calibration override are fixed at construction and passed on to
 * the parts that need them.
 */
#include "backends/kvf/frontend/kvf_read_spectrum.h"

#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"

namespace QORV {
namespace OMRA {
namespace KVF {

namespace {

using OmraRead::kDelivered;
using OmraRead::kNoValue;

}  // namespace

// ---- spectrum ----

CKvfReadSpectrum::CKvfReadSpectrum(std::shared_ptr<READ::IAnalysis> analysis, uint32_t index,
                                   KvfTimeStamp timeStamp, int32_t spectrumNumber,
                                   OmraRead::CalibrationTransformatorPtr calibrationOverride,
                                   bool useOverride)
    : m_analysis(std::move(analysis)),
      m_index(index),
      m_timeStamp(timeStamp),
      m_spectrumNumber(spectrumNumber),
      m_calibrationOverride(std::move(calibrationOverride)),
      m_useOverride(useOverride),
      m_parameter([this] { return BuildParameter(); }),
      m_rawData([this] { return BuildRawData(); }),
      m_lineData([this] { return BuildLineData(); }) {
    // The three builders capture this, which is why the class cannot be copied: a copy's builders
    // would still read from the first object. They use m_analysis without a check and rely on this
    // one.
    if (!m_analysis)
        throw COMRAContentException(OmraError::MissingContent, __FILE__, __LINE__,
                                    "CKvfReadSpectrum::CKvfReadSpectrum");
}

int32_t CKvfReadSpectrum::GetIndex(int32_t& index) const {
    // -1 marks an unknown number and leaves the argument untouched. 0 is a real number, since the
    // table counts from 0, and is delivered.
    if (m_spectrumNumber == -1) return kNoValue;
    index = m_spectrumNumber;
    return kDelivered;
}

std::shared_ptr<const OmraRead::IMSSpectrumParameter> CKvfReadSpectrum::GetParameter() const {
    return Translated([&] { return m_parameter.Get(); });
}

std::shared_ptr<const OmraRead::IMSSpectrumRawData> CKvfReadSpectrum::GetRawData() const {
    return Translated([&]() -> std::shared_ptr<const OmraRead::IMSSpectrumRawData> {
        bool has = false;
        m_analysis->HasScanSpectrum(has, m_index);
        // The question is repeated on each call, and a no returns an empty pointer without
        // starting the builder.
        return has ? m_rawData.Get() : nullptr;
    });
}

std::shared_ptr<const OmraRead::IMSSpectrumReducedData> CKvfReadSpectrum::GetReducedData() const {
    return Translated([&]() -> std::shared_ptr<const OmraRead::IMSSpectrumReducedData> {
        bool has = false;
        m_analysis->HasLineSpectrum(has, m_index);
        return has ? m_lineData.Get() : nullptr;
    });
}

std::shared_ptr<const OmraRead::IMSSpectrumParameter> CKvfReadSpectrum::BuildParameter() const {
    READ::SpectrumConditionPtr condition;
    int32_t spectrumNumber = 0;
    int32_t segmentNumber = 0;
    // The type of the first argument selects the overload and thus the kind of record. The two
    // numbers are required by the signature and not used afterwards.
    m_analysis->GetSpectrum(condition, spectrumNumber, segmentNumber, m_index);
    if (!condition) return nullptr;
    // The flag travels with the override here, because the parameter part must tell an empty
    // override from no override at all.
    return std::make_shared<const CKVFReadSpectrumParameter>(std::move(condition), m_timeStamp,
                                                             m_calibrationOverride, m_useOverride);
}

std::shared_ptr<const OmraRead::IMSSpectrumRawData> CKvfReadSpectrum::BuildRawData() const {
    READ::ScanSpectrumPtr scan;
    int32_t scanNumber = 0;
    m_analysis->GetSpectrum(scan, scanNumber, m_index);
    if (!scan) return nullptr;
    // This part gets no flag: an empty pointer tells it to use the masses of the record itself.
    // The line data follow the same rule.
    return std::make_shared<const CKVFReadSpectrumRawData>(std::move(scan),
                                                           m_useOverride ? m_calibrationOverride : nullptr);
}

std::shared_ptr<const OmraRead::IMSSpectrumReducedData> CKvfReadSpectrum::BuildLineData() const {
    READ::LineSpectrumPtr line;
    int32_t lineNumber = 0;
    m_analysis->GetSpectrum(line, lineNumber, m_index);
    if (!line) return nullptr;
    return std::make_shared<const CKVFReadSpectrumLineData>(std::move(line),
                                                            m_useOverride ? m_calibrationOverride : nullptr);
}

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
