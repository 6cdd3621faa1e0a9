#pragma once
// The container reader of one KVF analysis as the front end sees it: analysis-wide records,
// segments and spectra by 0-based index. Every record is read from analysis.kvf on request;
// only the meta information and the quick information are kept.
//
// Numbers handed out (spectrum, segment, line, scan and extension numbers) are the 1-based
// numbers stored in the records minus 1. Output pointers of records that are absent are emptied
// unless an operation says it leaves them alone.

#include <cstdint>
#include <memory>

#include "foundation/gvl/src/generic/guid.h"

namespace QORV {
namespace OMRA {
namespace KVF {
namespace READ {

class IAnalysisMetaInfo;
class IAnalysisCondition;
class IExtension;
class IInstrumentInfo;
class ILineSpectrum;
class IQuickInfoCollection;
class IScanSpectrum;
class ISegmentCondition;
class ISpectrumCondition;

/// What GetAnalysisKind reports: {0, kind, 0, 0}, kind 2 with two spectra or more, else 1.
struct AnalysisKind {
    int32_t reserved0 = 0;
    int32_t kind = 0;
    int32_t reserved2 = 0;
    int32_t reserved3 = 0;
};

using SpectrumConditionPtr = std::shared_ptr<const ISpectrumCondition>;
using LineSpectrumPtr = std::shared_ptr<const ILineSpectrum>;
using ScanSpectrumPtr = std::shared_ptr<const IScanSpectrum>;
using ExtensionPtr = std::shared_ptr<const IExtension>;

class IAnalysis {
public:
    virtual void GetAnalysisKind(AnalysisKind& kind) = 0;
    /// The nil GUID.
    virtual void GetSecondaryGuid(GVL::GENERIC::CGuid& guid) const = 0;
    /// Always false.
    virtual bool QueryCapability(int32_t capability) const = 0;
    /// The container GUID; nil when analysis.kvf has no library header.
    virtual void GetAnalysisGuid(GVL::GENERIC::CGuid& guid) const = 0;
    /// analysis.kvf exists but an acquisition still holds it.
    virtual bool IsBeingAcquired() = 0;
    /// Takes the index entries an acquisition has appended since the last call.
    virtual void Refresh() = 0;
    /// Leaves `info` as it was when the analysis has no instrument information.
    virtual void GetInstrumentInfo(std::shared_ptr<const IInstrumentInfo>& info) = 0;
    virtual void GetAnalysisMetaInfo(std::shared_ptr<const IAnalysisMetaInfo>& metaInfo) const = 0;
    /// Leaves `condition` as it was when the analysis has no analysis condition.
    virtual void GetAnalysisCondition(std::shared_ptr<const IAnalysisCondition>& condition) = 0;
    /// Created on the first call, then the same collection.
    virtual void GetQuickInfoCollection(std::shared_ptr<IQuickInfoCollection>& collection) = 0;
    /// Does nothing.
    virtual void GetExtensionObject(std::shared_ptr<void>& object) const = 0;
    /// 1.
    virtual void GetFormatVersion(int32_t& version) const = 0;
    /// No effect; false.
    virtual bool ReservedOperation12() const = 0;
    /// No effect for KVF, whose spectra grow through Refresh; false.
    virtual bool RefreshSpectrumCount() const = 0;
    /// No effect; false.
    virtual bool ReservedOperation14() const = 0;

    virtual void GetNumberOfSegments(int32_t& count) = 0;
    /// COMRAInvalidIndexException 32 "CAnalysisReadImpl::GetSegment" for an index at or beyond
    /// the number of segments.
    virtual void GetSegment(int32_t& segmentNumber, std::shared_ptr<const ISegmentCondition>& segment,
                            uint32_t index) = 0;
    virtual void GetNumberOfSpectra(int32_t& count) = 0;
    /// Each throws COMRAInvalidIndexException 32 with the operation's name for an index at or
    /// beyond the number of spectra.
    virtual void HasScanSpectrum(bool& has, uint32_t index) = 0;
    virtual void HasLineSpectrum(bool& has, uint32_t index) = 0;
    virtual void HasSpectrumExtension(bool& has, uint32_t index) = 0;

    /// The spectrum forms. A missing condition is COMRAContentException 133; a missing line or
    /// scan record gives an empty pointer and number 0 without an exception; parts that carry
    /// another spectrum number than the condition are COMRAContentException 32 "identifier
    /// mismatch".
    virtual void GetSpectrum(SpectrumConditionPtr& condition, int32_t& spectrumNumber, LineSpectrumPtr& line,
                             int32_t& lineNumber, int32_t& segmentNumber, uint32_t index) = 0;
    virtual void GetSpectrum(SpectrumConditionPtr& condition, int32_t& spectrumNumber, ScanSpectrumPtr& scan,
                             int32_t& scanNumber, int32_t& segmentNumber, uint32_t index) = 0;
    virtual void GetSpectrum(SpectrumConditionPtr& condition, int32_t& spectrumNumber, LineSpectrumPtr& line,
                             int32_t& lineNumber, ScanSpectrumPtr& scan, int32_t& scanNumber,
                             int32_t& segmentNumber, uint32_t index) = 0;
    /// Leaves both outputs alone when the spectrum has no extension.
    virtual void GetSpectrum(ExtensionPtr& extension, int32_t& extensionNumber, uint32_t index) = 0;
    virtual void GetSpectrum(ScanSpectrumPtr& scan, int32_t& scanNumber, uint32_t index) = 0;
    virtual void GetSpectrum(LineSpectrumPtr& line, int32_t& lineNumber, uint32_t index) = 0;
    virtual void GetSpectrum(SpectrumConditionPtr& condition, int32_t& spectrumNumber, int32_t& segmentNumber,
                             uint32_t index) = 0;
    virtual void GetSpectrum(SpectrumConditionPtr& condition, int32_t& spectrumNumber, LineSpectrumPtr& line,
                             int32_t& lineNumber, int32_t& segmentNumber, ExtensionPtr& extension,
                             int32_t& extensionNumber, uint32_t index) = 0;
    virtual void GetSpectrum(SpectrumConditionPtr& condition, int32_t& spectrumNumber, ScanSpectrumPtr& scan,
                             int32_t& scanNumber, int32_t& segmentNumber, ExtensionPtr& extension,
                             int32_t& extensionNumber, uint32_t index) = 0;
    virtual void GetSpectrum(SpectrumConditionPtr& condition, int32_t& spectrumNumber, LineSpectrumPtr& line,
                             int32_t& lineNumber, ScanSpectrumPtr& scan, int32_t& scanNumber,
                             int32_t& segmentNumber, ExtensionPtr& extension, int32_t& extensionNumber,
                             uint32_t index) = 0;

    virtual ~IAnalysis() = default;
};

}  // namespace READ
}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
