#pragma once
// Voxen spectrum folders written through the data-access write interfaces.
//
//   CVoxenWriteAcquisitionData  acquired spectra (`fid` and `pdata/1/1r`) below an analysis folder;
//   CVoxenWriteProcessedData    processed spectra (`pdata/1/1r`) and their peak lists
//                               (voxen_write_processed_data.h).
//
// Both are the creators RegisterVoxenAcquiredDataOpeners and RegisterVoxenProcessedDataOpeners put
// under format 1 in the write registry. A caller hands over the parameter definitions (through the
// object's meta information), creates a spectrum parameter and a data object per spectrum, fills
// them and adds them: the parameter settles the spectrum's folder, then the parameter and the data
// visit the object's VoxenFlushDevice, which writes the folder and completes it in Flush.
//
// The spectrum folder is "CurrSpecFile" when the parameter holds one, else a name composed below
// the analysis folder from the calibration and the parameters "SEGNO", "BufType" and "AQOP_m"; it
// never lies outside the analysis folder. Two spectra that resolve to one folder replace each
// other.
//
// Results: 2 done, 0 nothing done, 1 not supported. Every operation hands any failure to
// TranslateCurrentException; a failure is never answered as done. One caller at a time.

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

/// Appends the given definitions to `collection`, creating it (room for 100 entries per value
/// type) when it is empty. Objects that share the collection see the later definitions too.
void AddWriterDefinitions(std::shared_ptr<ParameterDefinitionCollectionAllTypes>& collection,
                          const WRITE::ParameterDefinitionMap& definitions);

/// Lets the parameter, then the data, visit `device`, then flushes the spectrum. Refused before
/// anything is written, with `operation` in the message: a missing parameter, or a parameter or
/// data object of another writer (COMRAContentException VoxenSpectrumWithoutParameter);
/// intensities of the other kind of spectrum (VoxenStorageTypeMismatch); no data object, or one
/// without intensities (COMRAFileException VoxenWriteFailed), since no reader finds a spectrum
/// folder without its intensity file.
void WriteVoxenSpectrum(VoxenFlushDevice& device,
                        const std::shared_ptr<WRITE::IMSSpectrumParameter>& parameter,
                        const std::shared_ptr<WRITE::IMSSpectrumData>& data, const char* operation);

class CVoxenWriteAcquisitionData final : public WRITE::IAcquiredData,
                                         public WRITE::IAcquiredDataMetaInfo,
                                         public std::enable_shared_from_this<CVoxenWriteAcquisitionData> {
public:
    /// The creator of the write registry: `path` is the analysis folder, taken as it stands; the
    /// two numbers are not used.
    static std::shared_ptr<WRITE::IAcquiredData> Create(const std::string& path, int32_t unused1,
                                                        int32_t unused2);

    explicit CVoxenWriteAcquisitionData(std::string analysisFolder);

    // IAcquiredData
    /// Nil.
    WRITE::CGuid GetSecondaryGuid() override;
    /// 1.
    int32_t QueryCapability(int32_t capability) override;
    /// 1, nothing delivered.
    int32_t GetAnalysisGuid(WRITE::CGuid& guid) override;
    /// The object itself, under its own ownership.
    std::shared_ptr<WRITE::IAcquiredDataMetaInfo> CreateMetaInfo() override;
    /// Ignored: 2.
    int32_t SetMetaInfo(const std::shared_ptr<WRITE::IAcquiredDataMetaInfo>& metaInfo) override;
    /// A new acquired-spectrum parameter sharing the definitions; empty before any definitions.
    std::shared_ptr<WRITE::IMSSpectrumParameter> CreateSpectrumParameter() override;
    std::shared_ptr<WRITE::IMSSpectrumRawData> CreateSpectrumRawData() override;
    /// Voxen folders hold no line data: empty.
    std::shared_ptr<WRITE::IMSSpectrumReducedData> CreateSpectrumReducedData() override;
    /// The forms with a segment or with line data: 1, nothing written.
    int32_t AddSpectrum(WRITE::CGuid& spectrumGuid, const WRITE::CGuid& segmentGuid,
                        const std::shared_ptr<WRITE::IMSSpectrumParameter>& parameter,
                        const std::shared_ptr<WRITE::IMSSpectrumReducedData>& reducedData) override;
    int32_t AddSpectrum(WRITE::CGuid& spectrumGuid, const WRITE::CGuid& segmentGuid,
                        const std::shared_ptr<WRITE::IMSSpectrumParameter>& parameter,
                        const std::shared_ptr<WRITE::IMSSpectrumRawData>& rawData) override;
    int32_t AddSpectrum(WRITE::CGuid& spectrumGuid, const WRITE::CGuid& segmentGuid,
                        const std::shared_ptr<WRITE::IMSSpectrumParameter>& parameter,
                        const std::shared_ptr<WRITE::IMSSpectrumRawData>& rawData,
                        const std::shared_ptr<WRITE::IMSSpectrumReducedData>& reducedData) override;
    int32_t AddSpectrum(WRITE::CGuid& spectrumGuid,
                        const std::shared_ptr<WRITE::IMSSpectrumParameter>& parameter,
                        const std::shared_ptr<WRITE::IMSSpectrumReducedData>& reducedData) override;
    /// Writes one spectrum folder from the parameter and the intensities; the GUID of the
    /// spectrum written: 2. Refused before anything is written as WriteVoxenSpectrum says, with
    /// "CVoxenWriteAcquisitionData::AddSpectrum": no parameter object or objects of another writer
    /// (COMRAContentException VoxenSpectrumWithoutParameter), no intensities (COMRAFileException
    /// VoxenWriteFailed).
    int32_t AddSpectrum(WRITE::CGuid& spectrumGuid,
                        const std::shared_ptr<WRITE::IMSSpectrumParameter>& parameter,
                        const std::shared_ptr<WRITE::IMSSpectrumRawData>& rawData) override;
    int32_t AddSpectrum(WRITE::CGuid& spectrumGuid,
                        const std::shared_ptr<WRITE::IMSSpectrumParameter>& parameter,
                        const std::shared_ptr<WRITE::IMSSpectrumRawData>& rawData,
                        const std::shared_ptr<WRITE::IMSSpectrumReducedData>& reducedData) override;
    /// No segments: empty, and 1.
    std::shared_ptr<WRITE::ISegment> CreateSegment() override;
    int32_t AddSegment(WRITE::CGuid& segmentGuid, const std::shared_ptr<WRITE::ISegment>& segment) override;
    /// Every spectrum is complete once added: 1.
    int32_t Flush() override;

    // IAcquiredDataMetaInfo
    /// AddWriterDefinitions: 2.
    int32_t SetParameterDefinitionCollection(const WRITE::ParameterDefinitionMap& definitions) override;
    /// The other items are not stored: 1.
    int32_t SetAnalysisPath(const std::string& path) override;
    int32_t SetOperator(const std::string& text) override;
    int32_t SetAcquisitionDateTime(const std::string& text) override;
    int32_t SetAcquisitionDateTimeNow() override;
    int32_t SetDescriptionNumbers(int32_t first, int32_t second, int32_t third, int32_t fourth) override;
    int32_t SetDescriptionText2(const std::string& text) override;
    int32_t SetDescriptionText7(const std::string& text) override;
    int32_t SetMetaInfoNumber(int32_t number) override;
    int32_t SetDescriptionText4(const std::string& text) override;
    int32_t SetDescriptionText5(const std::string& text) override;
    int32_t SetAcquisitionMethod(const std::string& text) override;
    int32_t SetDescriptionText9(const std::string& text) override;
    int32_t SetDescriptionText10(const std::string& text) override;
    int32_t SetIonSourceType(int32_t type) override;
    int32_t AddAnonymousData(const std::shared_ptr<const ISerializableData>& data) override;
    /// Nothing to write: 0.
    int32_t Accept(WRITE::FlushDevice& device) override;

    const std::string& GetAnalysisFolder() const noexcept { return m_analysisFolder; }

private:
    std::string m_analysisFolder;
    VoxenFlushDevice m_device;
    std::shared_ptr<ParameterDefinitionCollectionAllTypes> m_definitions;
};

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
