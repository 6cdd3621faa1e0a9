#include "backends/voxen/frontend/voxen_read_acqu_spectrum_proxy.h"

#include <optional>
#include <utility>

#include "backends/voxen/frontend/voxen_definition_maps.h"
#include "omra/src/omrabase/omra_log.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

void VoxenLastSpectrum::Keep(std::shared_ptr<const CVoxenReadAcquSpectrum> spectrum) {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_spectrum.swap(spectrum);
    }
    // `spectrum` now holds the one replaced, released here outside the lock.
}

bool VoxenLastSpectrum::TakeRoom(std::size_t bytes) noexcept {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (bytes > kKeptParameterBytes - m_keptBytes) return false;
    m_keptBytes += bytes;
    return true;
}

void VoxenLastSpectrum::GiveBackRoom(std::size_t bytes) noexcept {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_keptBytes -= bytes < m_keptBytes ? bytes : m_keptBytes;
}

std::size_t VoxenLastSpectrum::KeptBytes() const noexcept {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_keptBytes;
}

CVoxenReadAcquSpectrumProxy::CVoxenReadAcquSpectrumProxy(
    const std::string& spectrumFolder, VoxenAnalysisType analysisType,
    std::shared_ptr<ParameterDefinitionCollectionAllTypes> typedDefinitions,
    std::shared_ptr<VoxenLastSpectrum> lastSpectrum, VoxenKnownFileNames fileNames,
    std::shared_ptr<VoxenToldFiles> toldFiles)
    : m_spectrumFolder(spectrumFolder),
      m_analysisType(analysisType),
      m_typedDefinitions(std::move(typedDefinitions)),
      m_lastSpectrum(std::move(lastSpectrum)),
      m_toldFiles(std::move(toldFiles)),
      m_fileNames(std::move(fileNames)),
      m_spectrum([this] { return Create(); }) {}

CVoxenReadAcquSpectrumProxy::~CVoxenReadAcquSpectrumProxy() {
    if (m_keptParameters && m_lastSpectrum) m_lastSpectrum->GiveBackRoom(m_keptBytes);
}

std::shared_ptr<const CVoxenReadAcquSpectrum> CVoxenReadAcquSpectrumProxy::Create() const {
    // The creation logs and raises its own failures as data-access exceptions.
    std::optional<VoxenSpectrumFileNames> known = m_fileNames.Names(m_spectrumFolder);
    // The parameters the last reading kept serve this one alone (the names come with them).
    const bool keptTaken = known && m_keptParameters;
    if (m_keptParameters) {
        if (known) known->parameters = std::move(m_keptParameters);
        m_keptParameters.reset();
        if (m_lastSpectrum) m_lastSpectrum->GiveBackRoom(m_keptBytes);
        m_keptBytes = 0;
    }
    const ScopedVoxenToldFiles told(m_toldFiles.get());
    std::shared_ptr<const CVoxenReadAcquSpectrum> spectrum = CreateListedVoxenReadAcquSpectrum(
        m_spectrumFolder, m_analysisType, m_typedDefinitions, known ? &*known : nullptr);
    if (!spectrum) return nullptr;  // lost to its calibration constants, and told
    // What the reading learnt (the names, and what the type file says) serves the next one.
    m_fileNames.Keep(m_spectrumFolder, spectrum->Spectrum().GetFileNames());
    // The first reading of the files keeps what it merged for the next reading, where there is
    // room for all the map holds alive (a copy holds no more than the map it copies).
    if (!keptTaken && !m_keepTried && m_lastSpectrum) {
        m_keepTried = true;
        const VoxenParameterMap& parameters = spectrum->Spectrum().GetParameters();
        const std::size_t bytes = parameters.HeldBytes();
        if (m_lastSpectrum->TakeRoom(bytes)) {
            m_keptParameters = std::make_shared<const VoxenParameterMap>(parameters);
            m_keptBytes = bytes;
        }
    }
    if (m_lastSpectrum) m_lastSpectrum->Keep(spectrum);
    return spectrum;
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
