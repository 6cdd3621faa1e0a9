#pragma once
// A KVF analysis being written, through the data-access write interfaces. CKvfWriteAcqData
// is the creator registered under format 16 in the write registry: it makes an in-process KVF
// object factory and an analysis writer (CAnalysisWriteImpl) on the path, and hands out the
// wrappers of kvf_write_spectrum_parts.h over the factory's container objects. A wrapper's
// Accept hands it to KVFFlushDevice, which takes its container object and passes it on to the
// analysis writer. The analysis is finished when the CKvfWriteAcqData is released.
//
// Segments. AddSegment writes the segment and hands out a new GUID as its key; a spectrum added
// with that GUID lands in that segment. The nil GUID and any GUID AddSegment did not hand out
// are refused (COMRAContentException 145 "writing to KVF analysis: invalid segment guid"). A
// spectrum added without a segment GUID lands in the segment added last; before any segment the
// analysis gets an empty default segment 0 first.
//
// Retention times: the analysis counts one tick per microsecond, so a spectrum parameter's
// time in seconds is kept to the microsecond.
//
// Results: 2 done, 0 nothing written (an empty pointer handed in, or an object that did not hand
// its container object to the device), 1 not supported. Every operation hands any failure to
// TranslateCurrentException. One caller at a time.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "backends/kvf/factory/kvf_object_factory.h"
#include "backends/kvf/frontend/kvf_write_spectrum_parts.h"
#include "foundation/gvl/src/generic/guid.h"
#include "omra/src/omradef/write_interfaces.h"
#include "omra/src/omrageneric/flush_device.h"

namespace QORV {
namespace OMRA {
namespace KVF {

/// Collects the container objects of the wrappers that visit it and hands them to the analysis
/// writer: meta information and segments at once, a spectrum's parts when WriteSpectrum is
/// called.
class KVFFlushDevice : public OmraWrite::FlushDevice {
public:
    /// Which parts a spectrum is written with, besides its condition.
    enum class SpectrumParts { Line, Scan, ScanAndLine };

    /// COMRAFactoryException 1 "KVFFlushDevice::KVFFlushDevice" without a writer.
    KVFFlushDevice(std::shared_ptr<WRITE::IAnalysis> writer, std::shared_ptr<IKVFObjectFactory> factory,
                   int32_t kind = kKvfFactoryInProcess);

    using FlushDevice::Visit;
    /// The spectrum parts: kept until the spectrum is written.
    void Visit(const CKvfWriteSpectrumLineData& lineData) override;
    void Visit(const CKvfWriteSpectrumRawData& rawData) override;
    void Visit(const CKvfWriteSpectrumParameter& parameter) override;
    /// Adds the segment to the analysis; it becomes the current segment and gets a new GUID.
    void Visit(const CKvfWriteSegment& segment) override;
    /// Hands the meta information to the analysis.
    void Visit(const CKvfWriteAcqDataMetaInfo& metaInfo) override;

    /// Drops the spectrum parts collected so far.
    void ForgetSpectrumParts() noexcept;
    /// True when the condition and the parts `parts` names were collected.
    bool HasSpectrumParts(SpectrumParts parts) const noexcept;
    /// Adds an empty default segment when none was added yet (the writer's first, number 0).
    void EnsureSegment();
    /// Writes the collected parts as one spectrum of segment `segmentNumber`, then drops them
    /// (also when the writer fails). False, with nothing written, when a part is missing.
    bool WriteSpectrum(uint32_t segmentNumber, SpectrumParts parts);

    /// The number of the segment added last; -1 before any.
    int32_t GetCurrentSegment() const noexcept { return m_currentSegment; }
    /// The GUID of the segment added last through a segment visit; nil before any.
    const GVL::GENERIC::CGuid& GetLastSegmentGuid() const noexcept { return m_lastSegmentGuid; }
    /// How many meta-information and segment visits reached the writer, so a caller can tell
    /// whether an object it handed over was written.
    uint32_t GetMetaInfoVisits() const noexcept { return m_metaInfoVisits; }
    uint32_t GetSegmentVisits() const noexcept { return m_segmentVisits; }
    WRITE::IAnalysis& GetWriter() const noexcept { return *m_writer; }

private:
    std::shared_ptr<WRITE::IAnalysis> m_writer;
    std::shared_ptr<WRITE::ISpectrumCondition> m_condition;
    std::shared_ptr<WRITE::IScanSpectrum> m_scan;
    std::shared_ptr<WRITE::ILineSpectrum> m_line;
    int32_t m_currentSegment = -1;
    GVL::GENERIC::CGuid m_lastSegmentGuid;
    std::shared_ptr<IKVFObjectFactory> m_factory;
    int32_t m_kind;
    uint32_t m_metaInfoVisits = 0;
    uint32_t m_segmentVisits = 0;
};

class CKvfWriteAcqData final : public OmraWrite::IAcquiredData {
public:
    /// A new analysis in the folder `path` (created when missing). The two numbers are not
    /// used. The writer's failures pass (a folder that already holds an analysis, one that cannot
    /// be created, a full disk); COMRAFactoryException 51 "CKvfWriteAcqData::Create" when the
    /// factory gives no writer.
    static std::shared_ptr<OmraWrite::IAcquiredData> Create(const std::string& path, int32_t unused1,
                                                            int32_t unused2);

    CKvfWriteAcqData(std::shared_ptr<IKVFObjectFactory> factory, KVFFlushDevice device, std::string path);

    /// Nil.
    OmraWrite::CGuid GetSecondaryGuid() override;
    /// The KVF writer offers no optional capability: 1.
    int32_t QueryCapability(int32_t capability) override;
    /// The GUID in the analysis's header: 2.
    int32_t GetAnalysisGuid(OmraWrite::CGuid& guid) override;
    std::shared_ptr<OmraWrite::IAcquiredDataMetaInfo> CreateMetaInfo() override;
    /// Writes the meta information at once (a reader cannot open the analysis without it). The
    /// analysis keeps the first: a later one is logged as a warning and answers 0.
    int32_t SetMetaInfo(const std::shared_ptr<OmraWrite::IAcquiredDataMetaInfo>& metaInfo) override;
    std::shared_ptr<OmraWrite::IMSSpectrumParameter> CreateSpectrumParameter() override;
    std::shared_ptr<OmraWrite::IMSSpectrumRawData> CreateSpectrumRawData() override;
    /// Line data in the Real64 layout (line type 256).
    std::shared_ptr<OmraWrite::IMSSpectrumReducedData> CreateSpectrumReducedData() override;

    /// Each writes one spectrum from the parameter and the data parts given; every part must
    /// be there (else 0 and nothing written). `spectrumGuid` becomes nil: the format keeps no
    /// spectrum identifiers.
    int32_t AddSpectrum(OmraWrite::CGuid& spectrumGuid, const OmraWrite::CGuid& segmentGuid,
                        const std::shared_ptr<OmraWrite::IMSSpectrumParameter>& parameter,
                        const std::shared_ptr<OmraWrite::IMSSpectrumReducedData>& reducedData) override;
    int32_t AddSpectrum(OmraWrite::CGuid& spectrumGuid, const OmraWrite::CGuid& segmentGuid,
                        const std::shared_ptr<OmraWrite::IMSSpectrumParameter>& parameter,
                        const std::shared_ptr<OmraWrite::IMSSpectrumRawData>& rawData) override;
    int32_t AddSpectrum(OmraWrite::CGuid& spectrumGuid, const OmraWrite::CGuid& segmentGuid,
                        const std::shared_ptr<OmraWrite::IMSSpectrumParameter>& parameter,
                        const std::shared_ptr<OmraWrite::IMSSpectrumRawData>& rawData,
                        const std::shared_ptr<OmraWrite::IMSSpectrumReducedData>& reducedData) override;
    int32_t AddSpectrum(OmraWrite::CGuid& spectrumGuid,
                        const std::shared_ptr<OmraWrite::IMSSpectrumParameter>& parameter,
                        const std::shared_ptr<OmraWrite::IMSSpectrumReducedData>& reducedData) override;
    int32_t AddSpectrum(OmraWrite::CGuid& spectrumGuid,
                        const std::shared_ptr<OmraWrite::IMSSpectrumParameter>& parameter,
                        const std::shared_ptr<OmraWrite::IMSSpectrumRawData>& rawData) override;
    int32_t AddSpectrum(OmraWrite::CGuid& spectrumGuid,
                        const std::shared_ptr<OmraWrite::IMSSpectrumParameter>& parameter,
                        const std::shared_ptr<OmraWrite::IMSSpectrumRawData>& rawData,
                        const std::shared_ptr<OmraWrite::IMSSpectrumReducedData>& reducedData) override;

    std::shared_ptr<OmraWrite::ISegment> CreateSegment() override;
    /// Writes the segment; `segmentGuid` receives its new key. 0, with `segmentGuid` untouched,
    /// for an empty pointer or an object that did not reach the writer.
    int32_t AddSegment(OmraWrite::CGuid& segmentGuid,
                       const std::shared_ptr<OmraWrite::ISegment>& segment) override;
    int32_t Flush() override;

    const std::string& GetPath() const noexcept { return m_path; }

private:
    using SpectrumParts = KVFFlushDevice::SpectrumParts;

    // The common way of the six AddSpectrum: `segmentGuid` null lets the device choose.
    int32_t AddSpectrumParts(OmraWrite::CGuid& spectrumGuid, const OmraWrite::CGuid* segmentGuid,
                             const std::shared_ptr<OmraWrite::IMSSpectrumParameter>& parameter,
                             const std::shared_ptr<OmraWrite::IMSSpectrumRawData>& rawData,
                             const std::shared_ptr<OmraWrite::IMSSpectrumReducedData>& reducedData,
                             SpectrumParts parts);

    KVFFlushDevice m_device;
    std::shared_ptr<IKVFObjectFactory> m_factory;
    // Segment key to the writer's segment number.
    std::map<GVL::GENERIC::CGuid, uint32_t> m_segments;
    std::string m_path;
};

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
