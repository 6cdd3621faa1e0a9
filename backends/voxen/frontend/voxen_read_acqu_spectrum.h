#pragma once
// CVoxenReadAcquSpectrum: the acquired spectrum of a Voxen spectrum folder as the converter sees
// it: its parameter values and its profile data (FID), both served by an embedded
// CVoxenReadSpectrum.
//
// The spectrum has no fixed parameter list: the analysis's definitions say which keys exist and
// with which value type, the parameter map holds their texts. The answers follow the read
// interfaces: 2 delivered, 0 not available, 1 where an operation has nothing to say.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "backends/voxen/frontend/voxen_read_spectrum.h"
#include "omra/src/omradef/read_interfaces.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

using CGuid = ::QORV::GVL::GENERIC::CGuid;

/// Integer intensities from the scaled doubles: truncated toward zero, saturated to the int32
/// range, NaN gives 0.
int32_t SaturatingIntensity(double value) noexcept;
/// Float intensities from the scaled doubles: a value beyond the float range becomes an infinity
/// of its sign (a large exponent can scale the integers that far).
float NarrowedIntensity(double value) noexcept;

/// The precursor m/z that "Parent" of a spectrum's parameters gives: 0 where the key is absent,
/// empty or no number (no precursor). PrecursorMasses reads it so.
double VoxenParentMass(const VoxenParameterMap& parameters);

/// The operations the acquired and the processed spectrum share, over one CVoxenReadSpectrum.
class CVoxenSpectrumValues {
public:
    explicit CVoxenSpectrumValues(CVoxenReadSpectrum& spectrum) : m_spectrum(spectrum) {}

    template <class T>
    int32_t ParameterValues(std::vector<std::pair<int32_t, T>>& values) const;
    int32_t TextParameterValues(std::vector<std::pair<int32_t, std::string>>& values) const;
    int32_t CalibrationTransformator(READ::CalibrationTransformatorPtr& transformator) const;
    int32_t PrecursorMasses(std::vector<double>& masses) const;
    /// The spectrum's identity from "ID_raw" (acquired) or "ID" (processed), else the digest of
    /// its data file.
    int32_t SpectrumGuid(CGuid& guid) const;
    int32_t Polarity(int32_t& polarity) const;
    int32_t SpectrumTypeCode(int32_t& code) const;

    void Intensities(std::vector<double>& intensities) const;
    void Intensities(std::vector<float>& intensities) const;
    void Intensities(std::vector<int32_t>& intensities) const;

private:
    CVoxenReadSpectrum& m_spectrum;
};

class CVoxenReadAcquSpectrum : public READ::IMSSpectrumParameter, public READ::IMSSpectrumRawData {
public:
    CVoxenReadAcquSpectrum(const std::string& folder, VoxenAnalysisType analysisType,
                           CVoxenReadSpectrum::Definitions definitions,
                           const VoxenSpectrumFileNames* knownFiles = nullptr);
    // m_values refers to m_spectrum: a copy would refer to the original.
    CVoxenReadAcquSpectrum(const CVoxenReadAcquSpectrum&) = delete;
    CVoxenReadAcquSpectrum& operator=(const CVoxenReadAcquSpectrum&) = delete;

    int32_t GetParameterValues(
        std::vector<std::pair<int32_t, std::vector<std::string>>>& values) const override;
    int32_t GetParameterValues(std::vector<std::pair<int32_t, std::vector<double>>>& values) const override;
    int32_t GetParameterValues(std::vector<std::pair<int32_t, std::vector<int32_t>>>& values) const override;
    int32_t GetParameterValues(std::vector<std::pair<int32_t, std::string>>& values) const override;
    int32_t GetParameterValues(std::vector<std::pair<int32_t, double>>& values) const override;
    int32_t GetParameterValues(std::vector<std::pair<int32_t, int32_t>>& values) const override;

    int32_t GetCalibrationTransformator(READ::CalibrationTransformatorPtr& transformator) const override;
    /// "Parent" for every type but TOF MS, appended to `masses`.
    int32_t GetPrecursorMasses(std::vector<double>& masses) const override;
    /// Writes 0.0 and answers 1.
    int32_t GetTimeStamp(double& seconds) const override;
    /// 0 for every condition.
    int32_t QueryCondition(int32_t condition) const override;
    int32_t GetPolarity(int32_t& polarity) const override;
    /// Writes 255 and answers 1.
    int32_t GetScanMode(int32_t& scanMode) const override;
    int32_t GetAcquisitionMode(int32_t& acquisitionMode) const override;
    /// Writes the invalid key (255, 255, 255, -1) and answers 0.
    int32_t GetSpectrumKey(QORV::OMRA::SpectrumTypeKey& key) const override;
    int32_t QueryIndexedValue1(int32_t first, int32_t second) const override;
    int32_t QueryIndexedValue2(int32_t first, int32_t second) const override;
    int32_t QueryIndexedValue3(int32_t first, int32_t second) const override;

    /// The spectrum's identity (see CVoxenSpectrumValues::SpectrumGuid).
    int32_t GetSpectrumGuid(CGuid& guid) const;

    DataElementType GetDataType() const override;
    void GetIntensities(std::vector<double>& intensities) const override;
    void GetIntensities(std::vector<float>& intensities) const override;
    /// Not offered: the output is emptied.
    void GetIntensities(std::vector<uint32_t>& intensities) const override;
    void GetIntensities(std::vector<int32_t>& intensities) const override;
    void GetMasses(std::vector<double>& masses) const override;
    void GetIndices(std::vector<double>& indices) const override;
    /// Minimum and maximum intensity.
    void GetMassRange(double& low, double& high) const override;
    /// Answers 1 without writing.
    int32_t GetRawCount(uint32_t& count) const override;

    const CVoxenReadSpectrum& Spectrum() const noexcept { return m_spectrum; }

private:
    // The intensity statistics change on reading; one spectrum serves one thread at a time.
    mutable CVoxenReadSpectrum m_spectrum;
    CVoxenSpectrumValues m_values;
};

/// Creates the acquired spectrum of `folder` (with the file names of an earlier reading when
/// known); every failure leaves through TranslateCurrentException.
std::shared_ptr<CVoxenReadAcquSpectrum> CreateVoxenReadAcquSpectrum(
    const std::string& folder, VoxenAnalysisType analysisType, CVoxenReadSpectrum::Definitions definitions,
    const VoxenSpectrumFileNames* knownFiles = nullptr);

/// CreateVoxenReadAcquSpectrum for a spectrum an analysis lists: one whose calibration constants
/// do not read (a "calibration constants not found" error naming the constant) is lost alone.
/// Its folder and the error (file, line, constant) are told (OMRA::ReportDamage, once per
/// reading that tells its files once), its profile data reported lost, and the result is empty.
std::shared_ptr<CVoxenReadAcquSpectrum> CreateListedVoxenReadAcquSpectrum(
    const std::string& folder, VoxenAnalysisType analysisType, CVoxenReadSpectrum::Definitions definitions,
    const VoxenSpectrumFileNames* knownFiles = nullptr);

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
