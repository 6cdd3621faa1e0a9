#pragma once
// CVoxenReadProcSpectrumProxy: a processed spectrum as the processed-data reader lists it. The
// proxy only remembers where the spectrum lies; the spectrum itself (CVoxenReadProcSpectrum),
// which reads the folder's files, is built on the first request for one of its views and kept
// only weakly: once nobody holds a view, the next request builds it again.
//
// Every view shares ownership of the whole spectrum. The proxy takes no lock: it serves one
// thread at a time.

#include <memory>
#include <string>

#include "backends/voxen/frontend/voxen_read_proc_spectrum.h"
#include "omra/src/omradef/processed_read_interfaces.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

struct ParameterDefinitionCollectionAllTypes;

class CVoxenReadProcSpectrumProxy : public READ::IMSProcSpectrum {
public:
    CVoxenReadProcSpectrumProxy(std::string spectrumFolder, VoxenAnalysisType analysisType,
                                std::shared_ptr<ParameterDefinitionCollectionAllTypes> typedDefinitions);

    std::shared_ptr<const READ::IMSProcSpectrumParameter> GetParameter() const override;
    std::shared_ptr<const READ::IMSProcSpectrumProfileData> GetProfileData() const override;
    std::shared_ptr<const READ::IMSPeakList> GetPeakList() const override;

    const std::string& GetSpectrumFolder() const noexcept { return m_spectrumFolder; }
    VoxenAnalysisType GetAnalysisType() const noexcept { return m_analysisType; }

private:
    /// The spectrum while someone holds it, else a new one; failures of the creation leave
    /// through TranslateCurrentException.
    std::shared_ptr<CVoxenReadProcSpectrum> Spectrum() const;

    std::string m_spectrumFolder;
    VoxenAnalysisType m_analysisType;
    std::shared_ptr<ParameterDefinitionCollectionAllTypes> m_typedDefinitions;
    mutable std::weak_ptr<CVoxenReadProcSpectrum> m_spectrum;
};

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
