#pragma once
// CVoxenReadAcquSpectrumProxy: a listed Voxen spectrum that has not been read yet.
//
// Listing an analysis reads no spectrum: each entry only remembers its folder, its kind and the
// analysis's typed definitions. The spectrum itself (CVoxenReadAcquSpectrum) is built on the
// first request for its parameter or its profile data and kept weakly, so it lives as long as a
// caller holds one of its views. Besides, the proxies of one listing share one slot that holds
// the spectrum built last: a caller that drops the parameter view before it asks for the profile
// data (or asks for the parameter twice) still reads the folder once, while no more than one
// spectrum is held beyond what callers hold. A request after another spectrum was built and
// every view was released builds the spectrum again; it looks up no file's spelling again.
//
// A conversion reads each spectrum twice, in a pass over all spectra (precursors, times) and
// again when it writes them: the first reading of a folder keeps of the parameters it merged
// from its files what a later reading can ask for (the entries of the keys the reading looks up
// and of the definitions' names, packed: not the files' texts, nor their other entries) for the
// next reading, which takes them in place of reading and parsing the files again and lets them
// go. Later readings keep nothing: a conversion asks no third time. What the proxies of a
// listing keep so is bounded in the bytes it holds alive (VoxenLastSpectrum::kKeptParameterBytes);
// what does not fit is not kept, and its folder's files are read again.
//
// The proxy does not depend on the reader that listed it. Concurrent first requests build one
// spectrum (the lazy member's mutex).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "backends/voxen/frontend/voxen_analysis_type.h"
#include "backends/voxen/frontend/voxen_known_file_names.h"
#include "backends/voxen/frontend/voxen_read_acqu_spectrum.h"
#include "backends/voxen/frontend/voxen_told_files.h"
#include "backends/voxen/frontend/voxen_util.h"
#include "omra/src/omradef/read_interfaces.h"
#include "omra/src/omrahelper/lazy_member.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

struct ParameterDefinitionCollectionAllTypes;

/// The spectrum built last by the proxies of one listing, and the room left for the parameters
/// their readings keep for the next reading. Its lock is taken after a proxy's lazy member lock
/// and nothing is called under it; a replaced spectrum is released outside it.
class VoxenLastSpectrum {
public:
    /// The most the parameters kept by the proxies of one listing hold at once: some 20,000
    /// spectra whose parameter files hold the usual keys, a few hundred bytes each.
    static constexpr std::size_t kKeptParameterBytes = 8u * 1024u * 1024u;

    void Keep(std::shared_ptr<const CVoxenReadAcquSpectrum> spectrum);
    /// Takes `bytes` of the room for kept parameters: false, nothing taken, where less is left.
    bool TakeRoom(std::size_t bytes) noexcept;
    /// Gives back `bytes` taken before.
    void GiveBackRoom(std::size_t bytes) noexcept;
    /// The room taken now: the bytes the parameters kept by the listing's proxies hold.
    std::size_t KeptBytes() const noexcept;

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<const CVoxenReadAcquSpectrum> m_spectrum;
    std::size_t m_keptBytes = 0;  // under m_mutex
};

class CVoxenReadAcquSpectrumProxy : public READ::IMSSpectrum {
public:
    /// `lastSpectrum` is the slot shared with the other proxies of the listing; without one
    /// (null) the spectrum lives only as long as callers hold it. `fileNames`, the folder's file
    /// names as the listing found them, spares the first reading their look-up. `toldFiles`, the
    /// analysis's, has its readings tell each unreadable parameter file once.
    CVoxenReadAcquSpectrumProxy(const std::string& spectrumFolder, VoxenAnalysisType analysisType,
                                std::shared_ptr<ParameterDefinitionCollectionAllTypes> typedDefinitions,
                                std::shared_ptr<VoxenLastSpectrum> lastSpectrum = nullptr,
                                VoxenKnownFileNames fileNames = VoxenKnownFileNames(),
                                std::shared_ptr<VoxenToldFiles> toldFiles = nullptr);
    // The lazy member's factory refers to this object.
    CVoxenReadAcquSpectrumProxy(const CVoxenReadAcquSpectrumProxy&) = delete;
    CVoxenReadAcquSpectrumProxy& operator=(const CVoxenReadAcquSpectrumProxy&) = delete;
    ~CVoxenReadAcquSpectrumProxy() override;

    /// The index is not known: 1, nothing written.
    int32_t GetIndex(int32_t& index) const override;
    /// Both views are empty for a spectrum whose calibration constants do not read: it is told
    /// and reported lost (CreateListedVoxenReadAcquSpectrum).
    std::shared_ptr<const READ::IMSSpectrumParameter> GetParameter() const override;
    std::shared_ptr<const READ::IMSSpectrumRawData> GetRawData() const override;
    /// Voxen spectra have no line data: always empty.
    std::shared_ptr<const READ::IMSSpectrumReducedData> GetReducedData() const override;

    const std::string& SpectrumFolder() const noexcept { return m_spectrumFolder; }
    /// The slot shared with the other proxies of the listing (null: none).
    const std::shared_ptr<VoxenLastSpectrum>& LastSpectrum() const noexcept { return m_lastSpectrum; }
    VoxenAnalysisType AnalysisType() const noexcept { return m_analysisType; }

private:
    std::shared_ptr<const CVoxenReadAcquSpectrum> Create() const;

    std::string m_spectrumFolder;
    VoxenAnalysisType m_analysisType;
    std::shared_ptr<ParameterDefinitionCollectionAllTypes> m_typedDefinitions;
    std::shared_ptr<VoxenLastSpectrum> m_lastSpectrum;
    // The unreadable files told of by the readings of the analysis (each once); none: each time.
    std::shared_ptr<VoxenToldFiles> m_toldFiles;
    // The file names of the listing or of the last reading, a few bytes beside the folder path
    // (a listing holds one proxy per spectrum for the whole conversion); written and read by
    // Create only, under the lazy member's lock.
    mutable VoxenKnownFileNames m_fileNames;
    // What the first reading of the files merged that a later reading can ask for, for the next
    // reading, and the room it takes of the listing's; whether a reading has tried to keep it
    // already. Written and read by Create only, under the lazy member's lock.
    mutable std::optional<VoxenPackedParameters> m_keptParameters;
    mutable std::size_t m_keptBytes = 0;
    mutable bool m_keepTried = false;
    LazyMember<CVoxenReadAcquSpectrum> m_spectrum;
};

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
