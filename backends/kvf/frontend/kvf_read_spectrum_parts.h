#pragma once
// The parts of a KVF segment and spectrum through the data-access read interfaces: the segment
// over its segment condition, and the three parts of a spectrum (parameters over the spectrum
// condition, profile data over the scan record, line data over the line spectrum).
//
// Profile masses come from the scan's own calibration, line masses from the line spectrum's;
// a part may instead be given a calibration override, which then converts the stored indices
// or peak positions. The analysis front end never gives one.
//
// Every operation hands any failure to TranslateCurrentException; a wrapper built over an empty
// container object throws COMRAContentException (codes below).

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "backends/kvf/container/kvf_condition_interfaces.h"
#include "backends/kvf/container/kvf_line_spectrum.h"
#include "backends/kvf/container/kvf_scan_spectrum.h"
#include "backends/kvf/container/kvf_spectrum_condition.h"
#include "backends/kvf/frontend/kvf_data_type_maps.h"
#include "omra/src/omradef/data_element_type.h"
#include "omra/src/omradef/read_interfaces.h"

namespace QORV {
namespace OMRA {
namespace KVF {

namespace OmraRead = ::QORV::OMRA::READ;

/// The retention time of a spectrum as the quick-information table gives it.
struct KvfTimeStamp {
    double seconds = 0.0;
    /// False: the table holds no time for the spectrum, and GetTimeStamp reports none.
    bool fromTable = false;
    /// The table holds a time that nothing vouches for: GetTimeStamp reports it withheld.
    bool withheld = false;
};

class CKvfReadSegment : public OmraRead::ISegment {
public:
    /// COMRAContentException 145 "CKvfReadSegment::CKvfReadSegment" for an empty segment.
    explicit CKvfReadSegment(std::shared_ptr<const READ::ISegmentCondition> segment);

    int32_t GetParameterValues(
        std::vector<std::pair<int32_t, std::vector<std::string>>>& values) const override;
    int32_t GetParameterValues(std::vector<std::pair<int32_t, std::vector<double>>>& values) const override;
    int32_t GetParameterValues(std::vector<std::pair<int32_t, std::vector<int32_t>>>& values) const override;
    int32_t GetParameterValues(std::vector<std::pair<int32_t, std::string>>& values) const override;
    int32_t GetParameterValues(std::vector<std::pair<int32_t, double>>& values) const override;
    int32_t GetParameterValues(std::vector<std::pair<int32_t, int32_t>>& values) const override;
    int32_t GetSegmentVector(std::vector<SpectrumTypeKey>& keys) const override;
    int32_t GetParameterValues(std::vector<std::pair<int32_t, std::vector<std::string>>>& values,
                               const SpectrumTypeKey& key) const override;
    int32_t GetParameterValues(std::vector<std::pair<int32_t, std::vector<double>>>& values,
                               const SpectrumTypeKey& key) const override;
    int32_t GetParameterValues(std::vector<std::pair<int32_t, std::vector<int32_t>>>& values,
                               const SpectrumTypeKey& key) const override;
    int32_t GetParameterValues(std::vector<std::pair<int32_t, std::string>>& values,
                               const SpectrumTypeKey& key) const override;
    int32_t GetParameterValues(std::vector<std::pair<int32_t, double>>& values,
                               const SpectrumTypeKey& key) const override;
    int32_t GetParameterValues(std::vector<std::pair<int32_t, int32_t>>& values,
                               const SpectrumTypeKey& key) const override;

private:
    std::shared_ptr<const READ::ISegmentCondition> m_segment;
};

class CKVFReadSpectrumParameter : public OmraRead::IMSSpectrumParameter {
public:
    /// COMRAContentException 137 "CKVFReadSpectrumParameter::CKVFReadSpectrumParameter" for an
    /// empty condition. Without `useOverride` the override is not kept.
    CKVFReadSpectrumParameter(std::shared_ptr<const READ::ISpectrumCondition> condition,
                              KvfTimeStamp timeStamp,
                              OmraRead::CalibrationTransformatorPtr calibrationOverride, bool useOverride);

    int32_t GetParameterValues(
        std::vector<std::pair<int32_t, std::vector<std::string>>>& values) const override;
    int32_t GetParameterValues(std::vector<std::pair<int32_t, std::vector<double>>>& values) const override;
    int32_t GetParameterValues(std::vector<std::pair<int32_t, std::vector<int32_t>>>& values) const override;
    int32_t GetParameterValues(std::vector<std::pair<int32_t, std::string>>& values) const override;
    int32_t GetParameterValues(std::vector<std::pair<int32_t, double>>& values) const override;
    int32_t GetParameterValues(std::vector<std::pair<int32_t, int32_t>>& values) const override;
    /// The override, or a new transformator from the stored calibration (a condition without
    /// one throws its calibration error).
    int32_t GetCalibrationTransformator(OmraRead::CalibrationTransformatorPtr& transformator) const override;
    int32_t GetPrecursorMasses(std::vector<double>& masses) const override;
    /// 0 with the output untouched when the table holds no time.
    int32_t GetTimeStamp(double& seconds) const override;
    int32_t QueryCondition(int32_t condition) const override;
    int32_t GetPolarity(int32_t& polarity) const override;
    int32_t GetScanMode(int32_t& scanMode) const override;
    int32_t GetAcquisitionMode(int32_t& acquisitionMode) const override;
    /// {polarity, acquisition mode, scan mode, MS level}, written before any check; a code 254
    /// ("any") then throws COMRAContentException 25. 2 when polarity, scan mode and acquisition
    /// mode are all set (not 255), else 0.
    int32_t GetSpectrumKey(SpectrumTypeKey& key) const override;
    int32_t QueryIndexedValue1(int32_t first, int32_t second) const override;
    int32_t QueryIndexedValue2(int32_t first, int32_t second) const override;
    int32_t QueryIndexedValue3(int32_t first, int32_t second) const override;

private:
    std::shared_ptr<const READ::ISpectrumCondition> m_condition;
    KvfTimeStamp m_timeStamp;
    OmraRead::CalibrationTransformatorPtr m_calibrationOverride;
    bool m_useOverride;
};

class CKVFReadSpectrumRawData : public OmraRead::IMSSpectrumRawData {
public:
    /// COMRAContentException 137 "CKVFReadSpectrumRawData::CKVFReadSpectrumRawData" for an empty
    /// scan. An empty override means none.
    CKVFReadSpectrumRawData(std::shared_ptr<const READ::IScanSpectrum> scan,
                            OmraRead::CalibrationTransformatorPtr calibrationOverride);

    /// The scan's data code mapped by ScanDataTypeToElementType.
    DataElementType GetDataType() const override;
    void GetIntensities(std::vector<double>& intensities) const override;
    void GetIntensities(std::vector<float>& intensities) const override;
    void GetIntensities(std::vector<uint32_t>& intensities) const override;
    void GetIntensities(std::vector<int32_t>& intensities) const override;
    void GetMasses(std::vector<double>& masses) const override;
    void GetIndices(std::vector<double>& indices) const override;
    /// The scan's intensity range, widened.
    void GetMassRange(double& low, double& high) const override;
    int32_t GetRawCount(uint32_t& count) const override;

private:
    std::shared_ptr<const READ::IScanSpectrum> m_scan;
    OmraRead::CalibrationTransformatorPtr m_calibrationOverride;
};

class CKVFReadSpectrumLineData : public OmraRead::IMSSpectrumReducedData {
public:
    /// COMRAContentException 137 "CKVFReadSpectrumLineData::CKVFReadSpectrumLineData" for an
    /// empty line spectrum. An empty override means none.
    CKVFReadSpectrumLineData(std::shared_ptr<const READ::ILineSpectrum> line,
                             OmraRead::CalibrationTransformatorPtr calibrationOverride);

    /// The line type mapped by LineTypeToElementType.
    DataElementType GetDataType() const override;
    void GetIntensities(std::vector<double>& intensities) const override;
    /// Each intensity rounded to float.
    void GetIntensities(std::vector<float>& intensities) const override;
    /// Each intensity truncated toward zero; values beyond the type's range saturate, NaN is 0.
    void GetIntensities(std::vector<uint32_t>& intensities) const override;
    void GetIntensities(std::vector<int32_t>& intensities) const override;
    void GetMasses(std::vector<double>& masses) const override;
    /// The peak positions (fractional indices).
    void GetIndices(std::vector<double>& indices) const override;
    /// The stored smallest and largest intensity, widened.
    void GetMassRange(double& low, double& high) const override;
    int32_t GetLineCode(int32_t& code) const override;
    int32_t GetPeakWidths(std::vector<double>& values) const override;
    int32_t GetPeakValues3(std::vector<double>& values) const override;
    int32_t GetPeakValues4(std::vector<double>& values) const override;
    int32_t GetPeakValues5(std::vector<double>& values) const override;
    int32_t GetPositionRange(double& first, double& last) const override;

private:
    std::shared_ptr<const READ::ILineSpectrum> m_line;
    OmraRead::CalibrationTransformatorPtr m_calibrationOverride;
};

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
