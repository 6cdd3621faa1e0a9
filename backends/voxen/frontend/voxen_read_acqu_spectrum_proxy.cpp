#include "backends/voxen/frontend/voxen_read_acqu_spectrum_proxy.h"

#include <iterator>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "backends/voxen/frontend/voxen_definition_maps.h"
#include "backends/voxen/frontend/voxen_vocabulary.h"
#include "omra/src/omrabase/omra_log.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

namespace {

/// The keys a reading of a spectrum looks its parameters up by: the reading's own and the names
/// of `definitions`, by which the parameter views give the values. Made once per collection on
/// each thread (the spectra of an analysis share theirs), which is held while its keys are.
const VoxenPackedParameters::Keys& AskedKeysOf(
    const std::shared_ptr<ParameterDefinitionCollectionAllTypes>& definitions) {
    struct Made {
        std::shared_ptr<ParameterDefinitionCollectionAllTypes> definitions;
        VoxenPackedParameters::Keys keys;
        bool made = false;
    };
    thread_local Made made;
    if (!made.made || made.definitions != definitions) {
        std::vector<std::string_view> names(std::begin(kParameterKeys), std::end(kParameterKeys));
        if (definitions) {
            for (const auto* list :
                 {&definitions->ints, &definitions->doubles, &definitions->strings, &definitions->intLists,
                  &definitions->doubleLists, &definitions->stringLists}) {
                for (const auto& [name, id] : *list) names.emplace_back(name);
            }
        }
        made.definitions = definitions;
        made.keys = VoxenPackedParameters::OrderKeys(names);
        made.made = true;
    }
    return made.keys;
}

}  // namespace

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
        if (known) known->parameters = std::make_shared<const VoxenParameterMap>(m_keptParameters->Unpack());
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
    // The first reading of the files keeps what a later reading can ask for of what it merged,
    // for the next reading, where the listing has room for it.
    if (!keptTaken && !m_keepTried && m_lastSpectrum) {
        m_keepTried = true;
        VoxenPackedParameters kept(spectrum->Spectrum().GetParameters(), AskedKeysOf(m_typedDefinitions));
        const std::size_t bytes = kept.HeldBytes();
        if (m_lastSpectrum->TakeRoom(bytes)) {
            m_keptParameters = std::move(kept);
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
