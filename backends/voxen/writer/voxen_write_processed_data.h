#pragma once
// Processed Voxen spectra (`pdata/1/1r`) and their peak lists written through the data-access
// write interfaces; see voxen_write_acquisition_data.h for the way a spectrum is written.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "backends/voxen/frontend/voxen_definition_maps.h"
#include "backends/voxen/writer/voxen_flush_device.h"
#include "foundation/gvl/src/generic/guid.h"
#include "omra/src/omradef/write_interfaces.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

class CVoxenWriteProcessedData final : public WRITE::IProcessedData,
                                       public WRITE::IProcessedDataMetaInfo,
                                       public std::enable_shared_from_this<CVoxenWriteProcessedData> {
public:
    /// The creator of the write registry. `path` names the analysis folder; a spectrum's
    /// `pdata/1/1r` (last name compared without regard to case) names no analysis, only the
    /// default place of peak lists (`peaklist.xml` beside it); a spectrum's `fid` names the
    /// analysis two levels up.
    static std::shared_ptr<WRITE::IProcessedData> Create(const std::string& path);

    CVoxenWriteProcessedData(std::string analysisFolder, std::string defaultPeakListPath);

    // IProcessedData
    WRITE::CGuid GetSecondaryGuid() override;
    /// 1.
    int32_t QueryCapability(int32_t capability) override;
    /// 0, nothing delivered.
    int32_t GetAnalysisGuid(WRITE::CGuid& guid) override;
    std::shared_ptr<WRITE::IProcessedDataMetaInfo> CreateMetaInfo() override;
    /// Ignored: 2.
    int32_t SetMetaInfo(const std::shared_ptr<WRITE::IProcessedDataMetaInfo>& metaInfo) override;
    /// A new processed-spectrum parameter; empty before any definitions or without an analysis
    /// folder.
    std::shared_ptr<WRITE::IMSSpectrumParameter> CreateSpectrumParameter() override;
    /// Empty without an analysis folder.
    std::shared_ptr<WRITE::IMSProcSpectrumProfileData> CreateSpectrumProfileData() override;
    std::shared_ptr<WRITE::IMSPeakList> CreatePeakList() override;
    /// As the acquired AddSpectrum ("CVoxenWriteProcessedData::AddSpectrum"); the spectrum's
    /// peak-list place is kept for AddPeakList under its GUID (the first place stays).
    int32_t AddSpectrum(WRITE::CGuid& spectrumGuid,
                        const std::shared_ptr<WRITE::IMSSpectrumParameter>& parameter,
                        const std::shared_ptr<WRITE::IMSProcSpectrumProfileData>& profileData) override;
    /// Writes the peak list to the place kept for `spectrumGuid`, else the default place; the MD5
    /// GUID of the file written: 2. No place: COMRAContentException VoxenPeakListPathUnknown
    /// "CVoxenWriteProcessedData::AddPeakList". An empty peak list, or one of another writer: 0.
    int32_t AddPeakList(WRITE::CGuid& peakListGuid, const std::shared_ptr<WRITE::IMSPeakList>& peakList,
                        const WRITE::CGuid& spectrumGuid) override;
    /// 1.
    int32_t SetGuidPair(const WRITE::CGuid& processedGuid, const WRITE::CGuid& rawGuid) override;
    int32_t SetAnalysisGuid(const WRITE::CGuid& guid) override;
    int32_t Flush() override;

    // IProcessedDataMetaInfo
    int32_t SetParameterDefinitionCollection(const WRITE::ParameterDefinitionMap& definitions) override;
    /// Not stored: 0.
    int32_t SetOperator(const std::string& text) override;
    int32_t SetAcquisitionDateTime(const std::string& text) override;
    int32_t SetAcquisitionDateTimeNow() override;
    int32_t SetAnalysisMethodPath(const std::string& path) override;
    int32_t Accept(WRITE::FlushDevice& device) override;

    const std::string& GetAnalysisFolder() const noexcept { return m_analysisFolder; }
    const std::string& GetDefaultPeakListPath() const noexcept { return m_defaultPeakListPath; }

private:
    std::string m_analysisFolder;
    VoxenFlushDevice m_device;
    std::shared_ptr<ParameterDefinitionCollectionAllTypes> m_definitions;
    std::map<GVL::GENERIC::CGuid, std::string> m_peakListPaths;
    std::string m_defaultPeakListPath;
};

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
