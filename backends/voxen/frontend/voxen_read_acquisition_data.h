#pragma once
// CVoxenReadAcquisitionData: a Voxen analysis (a tree of spectrum folders) through the
// data-access read interfaces. The object is its own meta information.
//
//   auto analysis = QORV::OMRA::VOXEN::OpenVoxenAcquiredData(folder);
//   std::vector<std::shared_ptr<const READ::IMSSpectrum>> spectra;
//   analysis->GetSpectra(spectra);  // one proxy per complete spectrum folder
//
// The meta values are read from the parameter files of the first spectrum folder on every
// call; nothing but the parameter definitions is cached. The analysis is never written to.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "backends/voxen/frontend/voxen_read_analysis.h"
#include "omra/src/omradef/read_interfaces.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

/// The instrument code of an "InstTyp" value: 256 to 267 and 269 for the TOF instruments,
/// -1 for any value outside 0 to 18.
int16_t VoxenInstrumentCode(int32_t instrumentType) noexcept;
/// The instrument code of FT-ICR analyses.
inline constexpr int16_t kVoxenIcrInstrumentCode = 528;
/// The instrument name of an "InstTyp" value: one neutral text per instrument code
/// ("Pilx TOF <code>"); empty outside 0 to 18.
std::string VoxenInstrumentName(int32_t instrumentType);
/// The name of the FT-ICR series, for FT-ICR analyses without "InstTyp".
inline constexpr char kVoxenIcrSeriesName[] = "Pilx FT-ICR";

class CVoxenReadAcquisitionData : public READ::IAcquiredData, public READ::IAcquiredDataMetaInfo {
public:
    /// Scans the analysis (see CVoxenReadAnalysis).
    explicit CVoxenReadAcquisitionData(const std::string& path);
    CVoxenReadAcquisitionData(const CVoxenReadAcquisitionData&) = delete;
    CVoxenReadAcquisitionData& operator=(const CVoxenReadAcquisitionData&) = delete;

    /// Set by the opener once a shared pointer owns the object; GetMetaInfo shares that ownership.
    void SetSelfReference(const std::weak_ptr<const CVoxenReadAcquisitionData>& self) { m_self = self; }

    // IAcquiredData
    /// The nil identifier.
    READ::CGuid GetSecondaryGuid() const override;
    /// 1, whatever is asked.
    int32_t QueryCapability(int32_t capability) const override;
    /// "RunGUID" of the first spectrum folder: 2 with its identifier; "0" or empty gives the nil
    /// identifier and 0; absent gives 0 with `guid` untouched.
    int32_t GetAnalysisGuid(READ::CGuid& guid) const override;
    bool IsBeingAcquired() const override;
    /// Nothing to refresh: 0.
    int32_t Refresh() const override;
    std::shared_ptr<const READ::IAcquiredDataMetaInfo> GetMetaInfo() const override;
    /// Voxen analyses have no instrument, parameter, quick-information or extension objects.
    std::shared_ptr<const READ::IInstrumentInfo> GetInstrumentInfo() const override;
    std::shared_ptr<const READ::IAcquiredDataParameter> GetParameters() const override;
    std::shared_ptr<const READ::IQuickInfo> GetQuickInfo() const override;
    std::shared_ptr<const READ::IExtensionObject> GetExtensionObject() const override;
    /// No segments: the vector emptied, 1.
    int32_t GetSegments(std::vector<std::shared_ptr<const READ::ISegment>>& segments) const override;
    int32_t GetSegmentsSinceRefresh(
        std::vector<std::shared_ptr<const READ::ISegment>>& segments) const override;
    /// See CVoxenReadAnalysis::GetAcquiredSpectra.
    int32_t GetSpectra(std::vector<std::shared_ptr<const READ::IMSSpectrum>>& spectra) const override;
    int32_t RefreshAndGetSpectra(
        std::vector<std::shared_ptr<const READ::IMSSpectrum>>& spectra) const override;
    /// 0, nothing appended.
    int32_t GetSpectraSinceLast(
        std::vector<std::shared_ptr<const READ::IMSSpectrum>>& spectra) const override;
    /// Voxen spectra have no retention times: the map emptied, 0.
    int32_t GetSpectrumIdIndexMap(std::map<double, int32_t>& idToIndex) const override;
    int32_t GetGuidIndexMap(std::map<READ::CGuid, int32_t>& guidToIndex) const override;
    /// {0, 1, 7, 0}.
    READ::AnalysisKind GetAnalysisKind() const override;
    /// The FID file of every spectrum GetSpectra lists, in its order (see
    /// CVoxenReadAnalysis::VisitRawFiles); 2.
    int32_t VisitRawFiles(const std::function<void(const std::string& file)>& visit) const override;
    /// The FID file of spectrum `index` of GetSpectra: 2, or 0 for an index outside the list.
    int32_t GetSpectrumRawFile(int32_t index, std::string& file) const override;
    /// The number of precursor m/z values the spectrum folder at `place` gives (see
    /// CVoxenReadAnalysis::PrecursorCountAt).
    int32_t GetPrecursorCountAt(uint32_t place, uint32_t& count) const override;
    /// The listings of the scan's walk, until the spectra are first listed (see
    /// CVoxenReadAnalysis::VisitScanListings); 2 while they are kept, else 1.
    int32_t VisitFolderListings(
        const std::function<void(const std::string& folder,
                                 const std::vector<lumivane::platform::FolderEntry>& entries)>& visit)
        const override;

    // IParameterDefinitionCollection: those of the analysis's definitions.
    int32_t GetParameterDefinitions(std::map<std::string, int32_t>& definitions) const override;
    int32_t GetParameterDefinitionsAlt(
        std::map<int32_t, std::shared_ptr<const IParameterDefinitionEntry>>& definitions) const override;

    // IAcquiredDataMetaInfo
    /// -1 and 1.
    int32_t GetMicrosecondsPerTick(int32_t& microseconds) const override;
    /// The full path of the analysis folder; 2.
    int32_t GetAnalysisName(std::string& text) const override;
    /// "OpId".
    int32_t GetOperatorName(std::string& text) const override;
    /// "AQ_DATE" as ISO-8601 with milliseconds, without offset.
    int32_t GetAcquisitionDateTime(std::string& text) const override;
    /// The instrument code from "InstTyp" (528 for FT-ICR) and the number from "InstrID". An
    /// empty "InstTyp" counts as absent; one that is not a number raises COMRAContentException
    /// VoxenParameterUnreadable naming the file, the key and the text.
    int32_t GetInstrumentKind(READ::InstrumentKind& kind) const override;
    /// The name of the "InstTyp" row, or the FT-ICR series name; same error as above.
    int32_t GetInstrumentName(std::string& text) const override;
    /// Emptied; 0.
    int32_t GetDescription(std::string& text) const override;
    /// 0 and 1.
    int32_t GetAnalysisNumber(int32_t& number) const override;
    /// First word of "QKVer".
    int32_t GetAcquisitionSoftware(std::string& text) const override;
    /// Second word of "QKVer".
    int32_t GetAcquisitionSoftwareVersion(std::string& text) const override;
    /// "ACQMETH".
    int32_t GetAcquisitionMethod(std::string& text) const override;
    /// 0, nothing written.
    int32_t GetSampleName(std::string& text) const override;
    /// 1, nothing written.
    int32_t GetSampleComment(std::string& text) const override;
    /// FT-ICR: 0 and 0; otherwise 7 and 2.
    int32_t GetIonSourceType(int32_t& type) const override;
    /// 1.
    int32_t HasCalibration() const override;
    /// Emptied; 1.
    int32_t GetReferenceCalibrators(std::map<SpectrumTypeKey, std::shared_ptr<ICalibrationInformationCommon>>&
                                        calibrators) const override;

    const CVoxenReadAnalysis& Analysis() const noexcept { return m_analysis; }

private:
    /// Reads "QKVer" into the two words.
    int32_t ReadSoftware(std::string& name, std::string& version) const;

    std::weak_ptr<const CVoxenReadAcquisitionData> m_self;
    CVoxenReadAnalysis m_analysis;
};

/// Opens the Voxen analysis at `path`; failures leave through TranslateCurrentException.
std::shared_ptr<const READ::IAcquiredData> OpenVoxenAcquiredData(const std::string& path);

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
