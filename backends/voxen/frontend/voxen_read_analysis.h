#pragma once
// CVoxenReadAnalysis: the scan of a Voxen analysis, shared by the acquired-data reader (and,
// later, the processed-data reader).
//
// A Voxen analysis is a folder tree; every folder that directly holds a file named FID (in any
// case) is one spectrum folder. The scan runs once, in the constructor: it finds the spectrum
// folders, classifies the first one and takes the parameter definitions of that kind of
// spectrum from the process-wide cache. Spectra are listed as proxies that read their files
// only when a view of them is asked for.
//
// A spectrum's position is its rank among all spectrum folders in path order (separators
// compared as '\', so 0_A10 lists before 0_A1); folders skipped as incomplete keep their
// positions.
//
// Failures are data-access exceptions (COMRAFileException for a missing input or no spectrum
// folder, COMRAContentException for an unknown kind of spectrum or two spectra with one
// identity); the FAST-segment search ends in std::runtime_error "ups".

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backends/voxen/frontend/voxen_analysis_type.h"
#include "backends/voxen/frontend/voxen_known_file_names.h"
#include "backends/voxen/frontend/voxen_parameter_definitions.h"
#include "backends/voxen/frontend/voxen_told_files.h"
#include "foundation/gvl/src/generic/guid.h"
#include "omra/src/omradef/read_interfaces.h"
#include "omra/src/omrahelper/folder_helper.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

struct ParameterDefinitionCollectionAllTypes;

/// One definitions object per spectrum-type code for the whole process. Creating the
/// definitions reads a table file, so every analysis of one kind shares them. The map is locked,
/// so readers on several threads may ask at once.
class VoxenParameterDefinitionsCache {
public:
    static VoxenParameterDefinitionsCache& Instance();

    /// The definitions for `spectrumTypeCode`, created on the first request (the errors of
    /// VoxenParameterDefinitions::Create pass unchanged; an empty result is not kept).
    std::shared_ptr<IVoxenParameterDefinitions> Get(int spectrumTypeCode);
    /// Forgets every entry; the next request reads the tables again (tests that point the
    /// tables elsewhere call it).
    void Clear();
    std::size_t Size() const;

private:
    VoxenParameterDefinitionsCache() = default;

    mutable std::mutex m_mutex;
    std::map<int32_t, std::shared_ptr<IVoxenParameterDefinitions>> m_entries;
};

class CVoxenReadAnalysis {
public:
    using SpectrumList = std::vector<std::shared_ptr<const READ::IMSSpectrum>>;
    using GuidIndexMap = std::map<GVL::GENERIC::CGuid, int32_t>;

    /// Scans the analysis at `path`: a folder, or the FID, ACQUS or PDATA/1/1R file of a
    /// spectrum folder (the scan then covers that spectrum folder).
    explicit CVoxenReadAnalysis(const std::string& path);
    // The folders are kept by address.
    CVoxenReadAnalysis(const CVoxenReadAnalysis&) = delete;
    CVoxenReadAnalysis& operator=(const CVoxenReadAnalysis&) = delete;

    /// The value of `key` in the folder's ACQUS, or else in its PDATA/1/PROCS, normalised
    /// (trimmed, one enclosing "<" ">" removed): 2 and `value` written when present, else 0 with
    /// `value` untouched (also when the analysis has no spectrum folder). A present value may be
    /// empty ("<>"). `file`, when given, receives the path of the file the value came from. A
    /// missing ACQUS raises the file error; a missing PROCS (acquired data only) holds no keys.
    int32_t ReadSpectrumParameter(const std::string& folder, const std::string& key, std::string& value,
                                  std::string* file = nullptr) const;
    /// ReadSpectrumParameter on the first spectrum folder whose parameter files read and tell its
    /// kind (the first folder where none does).
    int32_t ReadFirstParameter(const std::string& key, std::string& value, std::string* file = nullptr) const;
    /// The first spectrum folder's "AQ_DATE" as ISO date and time: 2 and `text` written, else 0
    /// with `text` untouched (absent, or not a date).
    int32_t ReadAcquisitionDateTime(std::string& text) const;
    /// The complete spectrum folders in position order with their acquisition mode; incomplete
    /// folders are left out with a warning, an unknown mode is logged and kept. `fileNames`, when
    /// given, receives for each folder its acquired spectrum's file names as the scan's listing
    /// shows them (nothing known when the listing is no longer at hand).
    std::vector<std::pair<std::string, VoxenAnalysisType>> ListableSpectrumFolders(
        std::vector<VoxenKnownFileNames>* fileNames = nullptr) const;

    /// One proxy per complete spectrum folder in position order; incomplete folders are skipped
    /// with a warning. 1 for one spectrum, 16 for more, -1 for none.
    int32_t GetAcquiredSpectra(SpectrumList& spectra) const;

    /// Spectrum identity to position for every spectrum folder: from "ID_raw" ("ID" when
    /// `processed`), else the digest of FID (PDATA/1/PROCS). 2 when filled, else 0. An identity
    /// met twice raises COMRAContentException 25.
    int32_t GetGuidIndexMap(GuidIndexMap& map, bool processed) const;

    const std::string& AnalysisPath() const noexcept { return m_analysisPath; }
    bool IsIcr() const noexcept { return m_isIcr; }
    const PathTextSet& SpectrumFolders() const noexcept { return m_spectrumFolders; }

    /// Calls `visit` with every spectrum folder GetAcquiredSpectra lists and its FID file, in
    /// the list's order, without holding them all: the file a spectrum's reading takes its
    /// intensities from (of several spellings of FID in one folder, the one the reading picks),
    /// spelled as found on disk. Before the first listing the folders it will skip are decided
    /// here, from the same listings and without a warning; the listing then keeps to it.
    void VisitRawFiles(
        const std::function<void(const std::string& folder, const std::string& fidFile)>& visit) const;
    /// Calls `visit` with every folder the scan listed and its entries, while the scan's
    /// listings are kept (until the spectra are first listed): true; false, with no call, after.
    bool VisitScanListings(
        const std::function<void(const std::string& folder,
                                 const std::vector<lumivane::platform::FolderEntry>& entries)>& visit) const;
    /// The FID files VisitRawFiles names, as a list.
    std::vector<std::string> RawFiles() const;
    /// The FID file of spectrum `index` of that list, as VisitRawFiles names it; nothing for an
    /// index outside it.
    std::optional<std::string> RawFileOf(std::size_t index) const;
    /// The number of precursor m/z values the spectrum folder at `place` (among all spectrum
    /// folders) gives its acquired spectrum, as that spectrum's reading takes them: 2 with `count`
    /// where its ACQUS is whole (it holds entries and its end marker) and tells it, with its
    /// PDATA/1/PROCS where the ACQUS holds no precursor m/z, and its SPTYPE where the kind of
    /// spectrum decides; 3 where those files do not tell it (missing, cut or unreadable, a kind
    /// of spectrum that cannot be told); 0 for a place beyond the folders. For a folder the
    /// listing leaves out or whose spectrum is lost, whose level its files may still give.
    int32_t PrecursorCountAt(std::size_t place, uint32_t& count) const;
    const std::shared_ptr<VoxenParameterDefinitions>& Definitions() const noexcept { return m_definitions; }
    const std::shared_ptr<ParameterDefinitionCollectionAllTypes>& TypedDefinitions() const noexcept {
        return m_typedDefinitions;
    }

private:
    /// The kind of a spectrum folder as a classification found it.
    struct FirstClassification {
        bool known = false;
        VoxenAnalysisType type = kVoxenAnalysisUnknown;
        bool isPsd = false;
        /// The folder's position among the spectrum folders.
        std::size_t position = 0;
    };
    /// A spectrum folder a listing leaves out: its position and why ("it has no PDATA/1/PROCS").
    using SkippedFolders = std::vector<std::pair<std::size_t, std::string>>;
    /// The folder listings of the scan, for the first listing of the spectra that follows it;
    /// later listings ask the file system again.
    struct ScanListings {
        std::mutex mutex;
        FolderListings listings;
        /// The scan's classification of the first spectrum folder that tells its kind (its kind,
        /// and whether its type file says psd), which the first listing takes rather than
        /// classify it again.
        FirstClassification first;
        /// Whether the spectra were listed; until then `listings` are the scan's.
        bool listed = false;
        /// Whether `skipped` is decided: by the last listing, or before the first one by a
        /// question about the raw files, which the first listing then keeps to.
        bool skippedDecided = false;
        /// The folders left out, positions ascending.
        SkippedFolders skipped;
        /// The kind of each spectrum folder by position, as `skipped` was decided (unknown for
        /// those left out).
        std::vector<FirstClassification> kinds;
    };

    /// The folders the listing of `listings` leaves out: those that lack a file or cannot read
    /// one, and those whose acquisition mode cannot be told. `kinds` receives the kind of each
    /// folder by position; `first`, when known, is taken for its folder.
    SkippedFolders FindSkippedFolders(const FolderListings& listings, const FirstClassification& first,
                                      std::vector<FirstClassification>& kinds) const;
    /// The positions of the folders the last listing left out (or the first will leave out).
    std::vector<std::size_t> SkippedPositions() const;

    std::string m_analysisPath;
    bool m_isIcr = false;
    PathTextSet m_spectrumFolders;
    // The spectrum folders by position, for the question about one spectrum's raw file.
    std::vector<const std::string*> m_folderAt;
    // The position of the first folder whose parameter files read and tell its kind (the first
    // folder where none does): the analysis's values are read from it.
    std::size_t m_firstReadFolder = 0;
    // The spelling of each spectrum folder's FID file, in the folders' order: which of its
    // letters are capitals (CaseMaskOf), rather than a path per folder.
    std::vector<std::uint8_t> m_fidSpellings;
    std::shared_ptr<ScanListings> m_scanListings = std::make_shared<ScanListings>();
    // The unreadable parameter files the spectra's readings told of, each told once.
    std::shared_ptr<VoxenToldFiles> m_toldFiles = std::make_shared<VoxenToldFiles>();
    std::shared_ptr<VoxenParameterDefinitions> m_definitions;
    std::shared_ptr<ParameterDefinitionCollectionAllTypes> m_typedDefinitions;
};

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
