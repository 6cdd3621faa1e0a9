#pragma once
// CVoxenReadProcessedData: the processed side of a Voxen analysis (PDATA/1 of every spectrum
// folder: processed intensities, processing parameters, peak list) through the processed read
// interfaces. The object is its own meta information. It rests on the same scan as the
// acquired-data reader (CVoxenReadAnalysis) and opens exactly as that one does.
//
//   auto processed = QORV::OMRA::VOXEN::OpenVoxenProcessedData(folder);
//   std::vector<std::shared_ptr<const READ::IMSProcSpectrum>> spectra;
//   processed->GetSpectra(spectra);  // one proxy per complete spectrum folder
//
// Identities: a processed spectrum is known by "ID" (else the digest of its PDATA/1/PROCS), the
// raw spectrum it was made from by "ID_raw" (else the digest of its FID). A text of "0" or an
// empty one counts as absent in every identity operation, so the pairs agree with the index
// map. A text that is no identifier raises the identifier's error; two folders with one
// processed identity raise COMRAContentException 25.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "backends/voxen/frontend/voxen_read_analysis.h"
#include "omra/src/omradef/processed_read_interfaces.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

/// The name of the method file an analysis folder may hold.
inline constexpr char kVoxenAnalysisMethodFile[] = "Analysis.QJmethod";

class CVoxenReadProcessedData : public READ::IProcessedData, public READ::IProcessedDataMetaInfo {
public:
    /// Scans the analysis (see CVoxenReadAnalysis).
    explicit CVoxenReadProcessedData(const std::string& path);
    CVoxenReadProcessedData(const CVoxenReadProcessedData&) = delete;
    CVoxenReadProcessedData& operator=(const CVoxenReadProcessedData&) = delete;

    /// Set by the opener once a shared pointer owns the object; GetMetaInfo shares that ownership.
    void SetSelfReference(const std::weak_ptr<const CVoxenReadProcessedData>& self) { m_self = self; }

    // IProcessedData
    /// The nil identifier.
    READ::CGuid GetSecondaryGuid() const override;
    /// 1, whatever is asked.
    int32_t QueryCapability(int32_t capability) const override;
    /// "RunGUID" of the first spectrum folder, as the acquired-data reader answers it.
    int32_t GetAnalysisGuid(READ::CGuid& guid) const override;
    /// Nothing to refresh: 0.
    int32_t Refresh() const override;
    std::shared_ptr<const READ::IProcessedDataMetaInfo> GetMetaInfo() const override;
    /// One proxy per complete spectrum folder in position order, incomplete folders skipped with
    /// a warning: 1 for one spectrum, 16 for more, -1 for none.
    int32_t GetSpectra(std::vector<std::shared_ptr<const READ::IMSProcSpectrum>>& spectra) const override;
    /// Processed identity to raw identity for every spectrum folder: 2 when filled, else 0.
    int32_t GetGuidPairMap(std::map<READ::CGuid, READ::CGuid>& processedToRaw) const override;
    /// No extension object.
    std::shared_ptr<const READ::IExtensionObject> GetExtensionObject() const override;
    /// Processed identity to position (see CVoxenReadAnalysis::GetGuidIndexMap).
    int32_t GetGuidIndexMap(std::map<READ::CGuid, int32_t>& guidToIndex) const override;
    /// The processed identity of the last folder whose raw identity is `rawGuid`; nil for none.
    READ::CGuid GetProcessedGuid(const READ::CGuid& rawGuid) const override;
    /// {0, 1, 7, 0}.
    READ::AnalysisKind GetAnalysisKind() const override;

    // IParameterDefinitionCollection: those of the analysis's definitions.
    int32_t GetParameterDefinitions(std::map<std::string, int32_t>& definitions) const override;
    int32_t GetParameterDefinitionsAlt(
        std::map<int32_t, std::shared_ptr<const IParameterDefinitionEntry>>& definitions) const override;

    // IProcessedDataMetaInfo
    /// 0, nothing written.
    int32_t GetAnalysisName(std::string& text) const override;
    /// "OpId" of the first spectrum folder.
    int32_t GetOperatorName(std::string& text) const override;
    /// "AQ_DATE" as ISO-8601 with milliseconds, without offset.
    int32_t GetAcquisitionDateTime(std::string& text) const override;
    /// 0, nothing written.
    int32_t GetInstrumentKind(READ::InstrumentKind& kind) const override;
    /// The analysis folder's Analysis.QJmethod (name found without regard to case) when it is a
    /// readable file: 2; else 0.
    int32_t GetAnalysisMethodPath(std::string& path) const override;

    const CVoxenReadAnalysis& Analysis() const noexcept { return m_analysis; }

private:
    /// The raw / processed identity of `folder`; `idText` receives the key's text as read.
    READ::CGuid RawGuid(const std::string& folder) const;
    READ::CGuid ProcessedGuid(const std::string& folder, std::string& idText) const;

    std::weak_ptr<const CVoxenReadProcessedData> m_self;
    CVoxenReadAnalysis m_analysis;
};

/// Opens the processed side of the Voxen analysis at `path`; failures leave through
/// TranslateCurrentException.
std::shared_ptr<const READ::IProcessedData> OpenVoxenProcessedData(const std::string& path);

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
