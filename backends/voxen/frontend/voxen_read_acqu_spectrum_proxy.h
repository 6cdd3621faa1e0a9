#pragma once
// CVoxenReadAcquSpectrumProxy: a listed Voxen spectrum that has not been read yet.
//
// Listing an analysis reads no spectrum: each entry only remembers its folder, its kind and the
// analysis's typed definitions. The spectrum itself (CVoxenReadAcquSpectrum) is built on the
// first request for its parameter or its profile data and kept weakly, so it lives exactly as
// long as a caller holds one of its views; a request after that reads the folder again.
//
// The proxy does not depend on the reader that listed it. Concurrent first requests build one
// spectrum (the lazy member's mutex).

#include <cstdint>
#include <memory>
#include <string>

#include "backends/voxen/frontend/voxen_analysis_type.h"
#include "backends/voxen/frontend/voxen_read_acqu_spectrum.h"
#include "omra/src/omradef/read_interfaces.h"
#include "omra/src/omrahelper/lazy_member.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

struct ParameterDefinitionCollectionAllTypes;

class CVoxenReadAcquSpectrumProxy : public READ::IMSSpectrum {
public:
    CVoxenReadAcquSpectrumProxy(const std::string& spectrumFolder, VoxenAnalysisType analysisType,
                                std::shared_ptr<ParameterDefinitionCollectionAllTypes> typedDefinitions);
    // The lazy member's factory refers to this object.
    CVoxenReadAcquSpectrumProxy(const CVoxenReadAcquSpectrumProxy&) = delete;
    CVoxenReadAcquSpectrumProxy& operator=(const CVoxenReadAcquSpectrumProxy&) = delete;

    /// The index is not known: 1, nothing written.
    int32_t GetIndex(int32_t& index) const override;
    std::shared_ptr<const READ::IMSSpectrumParameter> GetParameter() const override;
    std::shared_ptr<const READ::IMSSpectrumRawData> GetRawData() const override;
    /// Voxen spectra have no line data: always empty.
    std::shared_ptr<const READ::IMSSpectrumReducedData> GetReducedData() const override;

    const std::string& SpectrumFolder() const noexcept { return m_spectrumFolder; }
    VoxenAnalysisType AnalysisType() const noexcept { return m_analysisType; }

private:
    std::shared_ptr<const CVoxenReadAcquSpectrum> Create() const;

    std::string m_spectrumFolder;
    VoxenAnalysisType m_analysisType;
    std::shared_ptr<ParameterDefinitionCollectionAllTypes> m_typedDefinitions;
    LazyMember<CVoxenReadAcquSpectrum> m_spectrum;
};

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
