/*
 * Answers processed-side questions about a whole analysis from one CVoxenReadAnalysis, which is
 * set up at construction. Spectra are handed out as proxies that build their content later. The
 * pair map and the lookup by raw identity both take identities from StoredOrDigestGuid, so they
 * agree on when a stored key counts. Objects should come from OpenVoxenProcessedData, since
 * GetMetaInfo answers null until the self reference is set.
 */
#include "backends/voxen/frontend/voxen_read_processed_data.h"

#include <utility>

#include "backends/voxen/frontend/voxen_read_proc_spectrum_proxy.h"
#include "backends/voxen/frontend/voxen_util.h"
#include "backends/voxen/frontend/voxen_vocabulary.h"
#include "foundation/gvl/src/generic/date_time.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"
#include "omra/src/omrahelper/date_time_text.h"
#include "omra/src/omrahelper/path_helper.h"
#include "platform/paths/case_insensitive_lookup.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

using READ::CGuid;

namespace {

constexpr int32_t kAnalysisKindValue2 = 7;

/// The identity stored under `key` in `folder`, or `digest` of the folder when the key is
/// absent, empty or "0". `idText` receives the key's text as read (empty when absent).
template <class Digest>
CGuid StoredOrDigestGuid(const CVoxenReadAnalysis& analysis, const std::string& folder, const char* key,
                         Digest digest, std::string& idText) {
    // A reused string must not carry another folder's text when the key is absent.
    idText.clear();
    // The comparison is exact: "0" leads to the digest, while "00" goes on to CGuid as an
    // identifier.
    if (analysis.ReadSpectrumParameter(folder, key, idText) == READ::kDelivered && !idText.empty() &&
        idText != "0") {
        return CGuid(idText);
    }
    return digest(folder);
}

}  // namespace

CVoxenReadProcessedData::CVoxenReadProcessedData(const std::string& path) : m_analysis(path) {}

CGuid CVoxenReadProcessedData::RawGuid(const std::string& folder) const {
    // The key's text is dropped here: only the processed identity is quoted in the duplicate
    // message.
    std::string idText;
    return StoredOrDigestGuid(m_analysis, folder, kKeyIdRaw, &CVoxenUtil::GetFidDigestGuid, idText);
}

CGuid CVoxenReadProcessedData::ProcessedGuid(const std::string& folder, std::string& idText) const {
    return StoredOrDigestGuid(m_analysis, folder, kKeyId, &CVoxenUtil::GetProcsDigestGuid, idText);
}

// ---- IProcessedData -------------------------------------------------------------------------------

CGuid CVoxenReadProcessedData::GetSecondaryGuid() const { return CGuid(); }

int32_t CVoxenReadProcessedData::QueryCapability(int32_t /*capability*/) const { return READ::kNotProvided; }

// There is no digest to fall back on. An absent key leaves `guid` as it was, while an empty text
// or "0" sets it to nil; both answer kNoValue, so the answer has to be checked before the
// identifier is used.
int32_t CVoxenReadProcessedData::GetAnalysisGuid(CGuid& guid) const {
    return Translated([&]() -> int32_t {
        std::string text;
        if (m_analysis.ReadFirstParameter(kKeyRunGuid, text) != READ::kDelivered) return READ::kNoValue;
        if (text.empty() || text == "0") {
            guid = CGuid();
            return READ::kNoValue;
        }
        guid = CGuid(text);
        return READ::kDelivered;
    });
}

int32_t CVoxenReadProcessedData::Refresh() const { return READ::kNoValue; }

std::shared_ptr<const READ::IProcessedDataMetaInfo> CVoxenReadProcessedData::GetMetaInfo() const {
    // The reference is weak because a strong one to itself would keep the object alive for good.
    // Locking it gives the caller a share in the ownership.
    return m_self.lock();
}

int32_t CVoxenReadProcessedData::GetSpectra(
    std::vector<std::shared_ptr<const READ::IMSProcSpectrum>>& spectra) const {
    return Translated([&]() -> int32_t {
        const PathTextSet& folders = m_analysis.SpectrumFolders();
        // With no folders at all the caller's vector is left alone; when folders exist but none
        // can be listed, it comes back empty with the same -1.
        if (folders.empty()) return -1;
        spectra.clear();
        spectra.reserve(folders.size());
        for (const auto& [folder, type] : m_analysis.ListableSpectrumFolders())
            spectra.push_back(
                std::make_shared<CVoxenReadProcSpectrumProxy>(folder, type, m_analysis.TypedDefinitions()));
        if (spectra.empty()) return -1;
        // Three folders of which one is incomplete give two proxies and the answer 16; with two
        // incomplete, one proxy and 1.
        return spectra.size() == 1 ? 1 : 16;
    });
}

int32_t CVoxenReadProcessedData::GetGuidPairMap(std::map<CGuid, CGuid>& processedToRaw) const {
    return Translated([&]() -> int32_t {
        processedToRaw.clear();
        // Runs over all spectrum folders, not just the listable ones GetSpectra uses, so the map
        // can name a spectrum for which no proxy is handed out.
        for (const std::string& folder : m_analysis.SpectrumFolders()) {
            const CGuid raw = RawGuid(folder);
            std::string idText;
            const CGuid processed = ProcessedGuid(folder, idText);
            // emplace does not overwrite, so the pair entered first stays. The message quotes the
            // key as read: idText is empty or "0" when the shared identity came from the digest.
            if (!processedToRaw.emplace(processed, raw).second) {
                const COMRAContentException error(
                    OmraError::VoxenDuplicateSpectrumGuid, __FILE__, __LINE__,
                    "guid " + idText + " for processed spectrum " + folder + " occured more then once");
                LogException(error, kLogError);
            }
        }
        return processedToRaw.empty() ? READ::kNoValue : READ::kDelivered;
    });
}

std::shared_ptr<const READ::IExtensionObject> CVoxenReadProcessedData::GetExtensionObject() const {
    return nullptr;
}

int32_t CVoxenReadProcessedData::GetGuidIndexMap(std::map<CGuid, int32_t>& guidToIndex) const {
    // The flag `true` selects the processed identities, the same kind that keys GetGuidPairMap.
    return m_analysis.GetGuidIndexMap(guidToIndex, true);
}

CGuid CVoxenReadProcessedData::GetProcessedGuid(const CGuid& rawGuid) const {
    return Translated([&] {
        CGuid result;
        // Every folder is visited: the last one made from `rawGuid` wins.
        for (const std::string& folder : m_analysis.SpectrumFolders()) {
            // The raw identity is compared first, so the processed one, which may need a digest of
            // PROCS, is worked out for matching folders only. If two folders share a raw identity,
            // the second one's processed identity is returned; without a match, result stays nil.
            if (RawGuid(folder) != rawGuid) continue;
            std::string idText;
            result = ProcessedGuid(folder, idText);
        }
        return result;
    });
}

READ::AnalysisKind CVoxenReadProcessedData::GetAnalysisKind() const {
    READ::AnalysisKind kind;
    kind.spectrumMultiplicity = 1;
    kind.value2 = kAnalysisKindValue2;
    return kind;
}

// ---- IParameterDefinitionCollection ---------------------------------------------------------------

int32_t CVoxenReadProcessedData::GetParameterDefinitions(std::map<std::string, int32_t>& definitions) const {
    const auto& source = m_analysis.Definitions();
    // An analysis may have no definitions; the caller's map is then left untouched.
    return source ? source->GetParameterDefinitions(definitions) : READ::kNoValue;
}

int32_t CVoxenReadProcessedData::GetParameterDefinitionsAlt(
    std::map<int32_t, std::shared_ptr<const IParameterDefinitionEntry>>& definitions) const {
    const auto& source = m_analysis.Definitions();
    return source ? source->GetParameterDefinitionsAlt(definitions) : READ::kNoValue;
}

// ---- IProcessedDataMetaInfo -----------------------------------------------------------------------

int32_t CVoxenReadProcessedData::GetAnalysisName(std::string& /*text*/) const { return READ::kNoValue; }

int32_t CVoxenReadProcessedData::GetOperatorName(std::string& text) const {
    return m_analysis.ReadFirstParameter(kKeyOpId, text);
}

int32_t CVoxenReadProcessedData::GetAcquisitionDateTime(std::string& text) const {
    return m_analysis.ReadAcquisitionDateTime(text);
}

int32_t CVoxenReadProcessedData::GetInstrumentKind(READ::InstrumentKind& /*kind*/) const {
    return READ::kNoValue;
}

int32_t CVoxenReadProcessedData::GetAnalysisMethodPath(std::string& path) const {
    return Translated([&]() -> int32_t {
        const std::string method =
            lumivane::platform::ResolveInFolderNoCase(m_analysis.AnalysisPath(), kVoxenAnalysisMethodFile);
        const PathKind kind = GetPathKind(method);
        // A file that cannot be opened for exclusive writing still counts, since only its path is
        // handed out; CVoxenReadSpectrum accepts the same two kinds for the peak list. `path` is
        // written only after this test.
        if (kind != PathKind::File && kind != PathKind::FileNotExclusivelyWritable) return READ::kNoValue;
        path = method;
        return READ::kDelivered;
    });
}

std::shared_ptr<const READ::IProcessedData> OpenVoxenProcessedData(const std::string& path) {
    return Translated([&]() -> std::shared_ptr<const READ::IProcessedData> {
        // Opening takes two steps because no shared pointer owns the object while its constructor
        // runs. The concrete type is kept until SetSelfReference has been called, and only then is
        // the object returned as the interface.
        auto processed = std::make_shared<CVoxenReadProcessedData>(path);
        processed->SetSelfReference(processed);
        return processed;
    });
}

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
