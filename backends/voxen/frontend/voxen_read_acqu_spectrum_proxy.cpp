#include "backends/voxen/frontend/voxen_read_acqu_spectrum_proxy.h"

#include <utility>

#include "backends/voxen/frontend/voxen_definition_maps.h"
#include "omra/src/omrabase/omra_log.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

CVoxenReadAcquSpectrumProxy::CVoxenReadAcquSpectrumProxy(
    const std::string& spectrumFolder, VoxenAnalysisType analysisType,
    std::shared_ptr<ParameterDefinitionCollectionAllTypes> typedDefinitions)
    : m_spectrumFolder(spectrumFolder),
      m_analysisType(analysisType),
      m_typedDefinitions(std::move(typedDefinitions)),
      m_spectrum([this] { return Create(); }) {}

std::shared_ptr<const CVoxenReadAcquSpectrum> CVoxenReadAcquSpectrumProxy::Create() const {
    // The creation logs and raises its own failures as data-access exceptions.
    return CreateVoxenReadAcquSpectrum(m_spectrumFolder, m_analysisType, m_typedDefinitions);
}

int32_t CVoxenReadAcquSpectrumProxy::GetIndex(int32_t& /*index*/) const { return READ::kNotProvided; }

std::shared_ptr<const READ::IMSSpectrumParameter> CVoxenReadAcquSpectrumProxy::GetParameter() const {
    return m_spectrum.Get();
}

std::shared_ptr<const READ::IMSSpectrumRawData> CVoxenReadAcquSpectrumProxy::GetRawData() const {
    return m_spectrum.Get();
}

std::shared_ptr<const READ::IMSSpectrumReducedData> CVoxenReadAcquSpectrumProxy::GetReducedData() const {
    return nullptr;
}

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
