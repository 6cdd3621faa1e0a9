#pragma once
// A KVF analysis through the data-access read interfaces. The opener registered under format
// 16 makes an in-process KVF object factory, lets it open the container reader and wraps the
// reader in CKvfReadAcqData; the reader returns to its factory when the last wrapper, segment
// or spectrum that holds it lets go.
//
// Each class is a thin translation layer: it forwards every operation to one operation of the
// container object it wraps, converts the result to the read interfaces' convention (2
// delivered, 0 nothing) and hands any failure to TranslateCurrentException.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "backends/kvf/container/kvf_ianalysis.h"
#include "backends/kvf/container/kvf_iquick_info_collection.h"
#include "omra/src/omradef/read_interfaces.h"

namespace QORV {
namespace OMRA {

/// Registers the KVF read opener under format 16 in the read registry and the KVF write creator
/// (CKvfWriteAcqData::Create) under format 16 in the write registry; an opener or creator
/// registered there before stays. True unless a registration threw.
/// Called by the converting process's start-up, never from a static initialiser, so a program
/// may register its own opener under format 16 first.
bool RegisterKvfOpeners();

namespace KVF {

namespace OmraRead = ::QORV::OMRA::READ;

class CKvfReadAcqData : public OmraRead::IAcquiredData {
public:
    /// Opens the analysis at `path` (its folder or its analysis.kvf) with a factory of `kind`.
    /// COMRAFactoryException 55 for an unknown kind, 51 "CKvfReadAcqData::Create" when the
    /// factory gives no reader.
    static std::shared_ptr<const OmraRead::IAcquiredData> Create(const std::string& path, int32_t kind);

    CKvfReadAcqData(std::shared_ptr<READ::IAnalysis> analysis, std::string path);

    OmraRead::CGuid GetSecondaryGuid() const override;
    int32_t QueryCapability(int32_t capability) const override;
    int32_t GetAnalysisGuid(OmraRead::CGuid& guid) const override;
    bool IsBeingAcquired() const override;
    /// Takes what the acquisition added: the reader's new index entries and the quick
    /// information's new rows. 0 when the analysis has no quick information.
    int32_t Refresh() const override;
    std::shared_ptr<const OmraRead::IAcquiredDataMetaInfo> GetMetaInfo() const override;
    std::shared_ptr<const OmraRead::IInstrumentInfo> GetInstrumentInfo() const override;
    std::shared_ptr<const OmraRead::IAcquiredDataParameter> GetParameters() const override;
    std::shared_ptr<const OmraRead::IQuickInfo> GetQuickInfo() const override;
    /// Always empty for KVF.
    std::shared_ptr<const OmraRead::IExtensionObject> GetExtensionObject() const override;
    /// 2 with one segment per index; 0 with an empty list when there are none or one of them
    /// cannot be read.
    int32_t GetSegments(std::vector<std::shared_ptr<const OmraRead::ISegment>>& segments) const override;
    int32_t GetSegmentsSinceRefresh(
        std::vector<std::shared_ptr<const OmraRead::ISegment>>& segments) const override;
    /// -1 no spectra, 1 one spectrum, 16 several without retention times, 256 several with
    /// retention times from the quick-information table. A table with fewer rows than there are
    /// spectra gives the code with an empty list.
    int32_t GetSpectra(std::vector<std::shared_ptr<const OmraRead::IMSSpectrum>>& spectra) const override;
    int32_t RefreshAndGetSpectra(
        std::vector<std::shared_ptr<const OmraRead::IMSSpectrum>>& spectra) const override;
    /// Appends the spectra beyond the list's length; always 2.
    int32_t GetSpectraSinceLast(
        std::vector<std::shared_ptr<const OmraRead::IMSSpectrum>>& spectra) const override;
    /// Retention time to index; the first index of a repeated time stays.
    int32_t GetSpectrumIdIndexMap(std::map<double, int32_t>& idToIndex) const override;
    /// KVF stores no spectrum identifiers: 0 and an empty map.
    int32_t GetGuidIndexMap(std::map<OmraRead::CGuid, int32_t>& guidToIndex) const override;
    OmraRead::AnalysisKind GetAnalysisKind() const override;

private:
    void EnsureMetaInfo() const;
    void EnsureQuickInfo() const;
    int32_t FillSegments(std::vector<std::shared_ptr<const OmraRead::ISegment>>& segments,
                         int32_t count) const;
    int32_t FillSpectra(std::vector<std::shared_ptr<const OmraRead::IMSSpectrum>>& spectra,
                        int32_t count) const;
    std::vector<double> RetentionTimes() const;

    std::string m_path;
    std::shared_ptr<READ::IAnalysis> m_analysis;
    // Filled on first use; a reader that gives none is asked again next time.
    mutable std::shared_ptr<const READ::IAnalysisMetaInfo> m_metaInfo;
    mutable std::shared_ptr<READ::IQuickInfoCollection> m_quickInfo;
};

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
