#pragma once
// CVoxenReadProcSpectrum: the processed side of a Voxen spectrum folder (PDATA/1): its
// processing parameters, the 1R intensities and the peak list PEAKLIST.XML, served by an
// embedded CVoxenReadSpectrum in processed mode.
//
// Processed mode reads PDATA/1/1R with the keys "SI", "BYTORDP" and "NC_proc", calibrates with
// the plain "ML1".."ML3" (never their raw copies) and takes the spectrum's identity from "ID".
// Parameter values, calibration, precursor mass, polarity, type code and intensities are those
// of the acquired spectrum.
//
// Peak operations load the peak list on first use. A spectrum without PEAKLIST.XML, or with one
// that cannot be loaded (logged as a warning, tried again on the next call), answers 0 to each of
// them; the conversion errors of the document itself (a missing root, a text that is no number)
// reach the caller.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "backends/voxen/frontend/voxen_read_acqu_spectrum.h"
#include "backends/voxen/frontend/voxen_read_spectrum.h"
#include "omra/src/omradef/processed_read_interfaces.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

class CVoxenReadProcSpectrum : public READ::IMSProcSpectrumParameter,
                               public READ::IMSProcSpectrumProfileData,
                               public READ::IMSPeakList,
                               public std::enable_shared_from_this<CVoxenReadProcSpectrum> {
public:
    CVoxenReadProcSpectrum(const std::string& folder, VoxenAnalysisType analysisType,
                           CVoxenReadSpectrum::Definitions definitions);
    // m_values refers to m_spectrum: a copy would refer to the original.
    CVoxenReadProcSpectrum(const CVoxenReadProcSpectrum&) = delete;
    CVoxenReadProcSpectrum& operator=(const CVoxenReadProcSpectrum&) = delete;

    int32_t GetParameterValues(
        std::vector<std::pair<int32_t, std::vector<std::string>>>& values) const override;
    int32_t GetParameterValues(std::vector<std::pair<int32_t, std::vector<double>>>& values) const override;
    int32_t GetParameterValues(std::vector<std::pair<int32_t, std::vector<int32_t>>>& values) const override;
    int32_t GetParameterValues(std::vector<std::pair<int32_t, std::string>>& values) const override;
    int32_t GetParameterValues(std::vector<std::pair<int32_t, double>>& values) const override;
    int32_t GetParameterValues(std::vector<std::pair<int32_t, int32_t>>& values) const override;

    int32_t GetCalibrationTransformator(READ::CalibrationTransformatorPtr& transformator) const override;
    /// "Parent" for every type but TOF MS, appended to `values`.
    int32_t GetDoubleList(std::vector<double>& values) const override;
    /// The identity from "ID", else the digest of the 1R file.
    int32_t QueryCondition(CGuid& spectrumGuid) const override;
    int32_t GetPolarityCode(int32_t& polarity) const override;
    /// Writes 255 and answers 0.
    int32_t GetSecondaryTypeCode(uint8_t& code) const override;
    int32_t GetSpectrumTypeCode(int32_t& code) const override;
    int32_t QueryIndexedValue1(int32_t first, int32_t second) const override;
    int32_t QueryIndexedValue2(int32_t first, int32_t second) const override;
    int32_t QueryIndexedValue3(int32_t first, int32_t second) const override;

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

    int32_t GetNumberOfPeaks() const override;
    int32_t GetCreator(std::string& text) const override;
    int32_t GetDateTime(std::string& text) const override;
    int32_t GetNumberOfSummedSpectra(int32_t& count) const override;
    int32_t GetSpectrumID(std::string& text) const override;
    int32_t GetParentMass(double& mass) const override;
    int32_t GetParentCharge(int32_t& charge) const override;
    int32_t GetFragmentAllFlag(bool& flag) const override;
    int32_t GetFragmentNonFlag(bool& flag) const override;
    /// Replaces the vector's content with the peaks; untouched when there are none to read.
    int32_t GetAllPeaks(std::vector<std::map<std::string, double>>& peaks) const override;

    const CVoxenReadSpectrum& Spectrum() const noexcept { return m_spectrum; }

private:
    /// The loaded peak list, or null when there is none to read.
    CXMLPeakList* LoadedPeakList() const;

    // The intensity statistics and the peak list change on reading; one spectrum serves one
    // thread at a time.
    mutable CVoxenReadSpectrum m_spectrum;
    CVoxenSpectrumValues m_values;
};

/// Creates the processed spectrum of `folder`; every failure leaves through
/// TranslateCurrentException.
std::shared_ptr<CVoxenReadProcSpectrum> CreateVoxenReadProcSpectrum(
    const std::string& folder, VoxenAnalysisType analysisType, CVoxenReadSpectrum::Definitions definitions);

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
