/*
 * Builds the processed spectrum of one folder on demand and hands out the same object through
 * three interface views. Each getter goes through Spectrum(), so views requested while another is
 * still held share one reading of the files.
 */
#include "backends/voxen/frontend/voxen_read_proc_spectrum_proxy.h"

#include <utility>

#include "backends/voxen/frontend/voxen_definition_maps.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

CVoxenReadProcSpectrumProxy::CVoxenReadProcSpectrumProxy(
    std::string spectrumFolder, VoxenAnalysisType analysisType,
    std::shared_ptr<ParameterDefinitionCollectionAllTypes> typedDefinitions)
    : m_spectrumFolder(std::move(spectrumFolder)),
      m_analysisType(analysisType),
      m_typedDefinitions(std::move(typedDefinitions)) {}

std::shared_ptr<CVoxenReadProcSpectrum> CVoxenReadProcSpectrumProxy::Spectrum() const {
    std::shared_ptr<CVoxenReadProcSpectrum> spectrum = m_spectrum.lock();
    // If the creation throws, m_spectrum stays expired and the next request tries again. The
    // definitions are passed without a move because a later rebuild needs them.
    if (!spectrum) {
        // The creation logs and passes on its own failures.
        spectrum = CreateVoxenReadProcSpectrum(m_spectrumFolder, m_analysisType, m_typedDefinitions);
        m_spectrum = spectrum;
    }
    return spectrum;
}

std::shared_ptr<const READ::IMSProcSpectrumParameter> CVoxenReadProcSpectrumProxy::GetParameter() const {
    return Spectrum();
}

std::shared_ptr<const READ::IMSProcSpectrumProfileData> CVoxenReadProcSpectrumProxy::GetProfileData() const {
    return Spectrum();
}

std::shared_ptr<const READ::IMSPeakList> CVoxenReadProcSpectrumProxy::GetPeakList() const {
    return Spectrum();
}

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
