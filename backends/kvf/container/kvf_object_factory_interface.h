#pragma once
// IKVFObjectFactory, the interface through which every object of the KVF container library is
// made and destroyed, apart from the classes it makes: a plug-in that implements it needs only
// this header.

#include <cstdint>
#include <memory>
#include <string>

namespace QORV {
namespace GVL {
namespace GENERIC {
class CGuid;
}  // namespace GENERIC
}  // namespace GVL

namespace OMRA {
namespace KVF {

namespace READ {
class IAnalysis;
}  // namespace READ

namespace WRITE {
class IAnalysisCondition;
class IAnalysisMetaInfo;
class IExtension;
class IInstrumentInfo;
class ILineSpectrum;
class IScanSpectrum;
class ISegmentCondition;
class ISpectrumCondition;
}  // namespace WRITE

namespace WRITE {
/// The writer of a new KVF analysis. Numbers handed out are counted from 0 in the order of
/// writing (spectra, scans, lines and extensions each have their own count); a segment number
/// is the index of the segment among those added. Every operation that writes reports a failure
/// as a data-access exception; once a write has failed, every later operation fails too and the
/// analysis is never finished.
class IAnalysis {
public:
    virtual ~IAnalysis() = default;

    /// The nil GUID.
    virtual void GetSecondaryGuid(GVL::GENERIC::CGuid& guid) const = 0;
    /// False: the writer offers no optional capability.
    virtual bool QueryCapability(int32_t capability) const = 0;
    virtual void GetAnalysisGuid(GVL::GENERIC::CGuid& guid) const = 0;
    /// Each of the three is written once; a second call (or an empty instrument information or
    /// analysis condition) is logged as a warning and writes nothing.
    virtual void SetInstrumentInfo(const std::shared_ptr<IInstrumentInfo>& info) = 0;
    virtual void SetAnalysisMetaInfo(const std::shared_ptr<IAnalysisMetaInfo>& metaInfo) = 0;
    virtual void SetAnalysisCondition(const std::shared_ptr<IAnalysisCondition>& condition) = 0;
    virtual void AddSegment(uint32_t& segmentNumber, const std::shared_ptr<ISegmentCondition>& segment) = 0;

    virtual void AddSpectrum(int32_t& spectrumNumber, uint32_t segmentNumber,
                             const std::shared_ptr<ISpectrumCondition>& condition) = 0;
    virtual void AddSpectrum(int32_t& spectrumNumber, int32_t& lineNumber, uint32_t segmentNumber,
                             const std::shared_ptr<ISpectrumCondition>& condition,
                             const std::shared_ptr<ILineSpectrum>& line) = 0;
    virtual void AddSpectrum(int32_t& spectrumNumber, int32_t& scanNumber, uint32_t segmentNumber,
                             const std::shared_ptr<ISpectrumCondition>& condition,
                             const std::shared_ptr<IScanSpectrum>& scan) = 0;
    virtual void AddSpectrum(int32_t& spectrumNumber, int32_t& scanNumber, int32_t& lineNumber,
                             uint32_t segmentNumber, const std::shared_ptr<ISpectrumCondition>& condition,
                             const std::shared_ptr<IScanSpectrum>& scan,
                             const std::shared_ptr<ILineSpectrum>& line) = 0;
    /// The same four with an extension, which may be empty (its number is then left as it was).
    virtual void AddSpectrum(int32_t& spectrumNumber, int32_t& extensionNumber, uint32_t segmentNumber,
                             const std::shared_ptr<ISpectrumCondition>& condition,
                             const std::shared_ptr<IExtension>& extension) = 0;
    virtual void AddSpectrum(int32_t& spectrumNumber, int32_t& lineNumber, int32_t& extensionNumber,
                             uint32_t segmentNumber, const std::shared_ptr<ISpectrumCondition>& condition,
                             const std::shared_ptr<ILineSpectrum>& line,
                             const std::shared_ptr<IExtension>& extension) = 0;
    virtual void AddSpectrum(int32_t& spectrumNumber, int32_t& scanNumber, int32_t& extensionNumber,
                             uint32_t segmentNumber, const std::shared_ptr<ISpectrumCondition>& condition,
                             const std::shared_ptr<IScanSpectrum>& scan,
                             const std::shared_ptr<IExtension>& extension) = 0;
    virtual void AddSpectrum(int32_t& spectrumNumber, int32_t& scanNumber, int32_t& lineNumber,
                             int32_t& extensionNumber, uint32_t segmentNumber,
                             const std::shared_ptr<ISpectrumCondition>& condition,
                             const std::shared_ptr<IScanSpectrum>& scan,
                             const std::shared_ptr<ILineSpectrum>& line,
                             const std::shared_ptr<IExtension>& extension) = 0;
    /// Does nothing: every block is on its way to the file when its operation returns.
    virtual void Flush() = 0;
};

namespace DETAIL {
/// A caller's output for single KVF blocks: Write answers whether all `n` bytes were taken.
class WriteDeviceAdapter {
public:
    virtual bool Write(const void* bytes, uint32_t n) = 0;
    virtual ~WriteDeviceAdapter() = default;
};
}  // namespace DETAIL

/// Writes single KVF blocks into a caller's device, numbering them first. Each operation does
/// nothing when the device or the object is null; a device answering false, or a block too large
/// for its size word, throws COMRAContentException 101 "writing incomplete". Numbers are given
/// counted from 0 and stored counted from 1.
class CExternalWriteHandler {
public:
    /// The meta information with `text` as its analysis label and `stamp` as its analysis value.
    virtual void WriteMetaInfo(DETAIL::WriteDeviceAdapter* device, IAnalysisMetaInfo* metaInfo,
                               const std::string& text, int32_t stamp) = 0;
    virtual void WriteSegmentCondition(DETAIL::WriteDeviceAdapter* device, ISegmentCondition* segment,
                                       int32_t stamp, uint32_t segmentNumber) = 0;
    /// `dataKind`: 0 condition only, 1 scan, 2 line, 3 scan and line.
    virtual void WriteSpectrumCondition(DETAIL::WriteDeviceAdapter* device, ISpectrumCondition* condition,
                                        uint32_t segmentNumber, int32_t spectrumNumber, int32_t dataKind) = 0;
    virtual void WriteScanSpectrum(DETAIL::WriteDeviceAdapter* device, IScanSpectrum* scan,
                                   int32_t spectrumNumber, int32_t scanNumber) = 0;
    virtual void WriteLineSpectrum(DETAIL::WriteDeviceAdapter* device, ILineSpectrum* line,
                                   int32_t spectrumNumber, int32_t lineNumber) = 0;
    /// With `explicitBlock` a new extension record of the spectrum is written, carrying the
    /// entries of `extension` when it is one of this library's extensions (none otherwise).
    virtual void WriteExtension(DETAIL::WriteDeviceAdapter* device, IExtension* extension,
                                int32_t spectrumNumber, int32_t extensionNumber, bool explicitBlock) = 0;
    virtual ~CExternalWriteHandler() = default;
};

/// The sizes the write handler's blocks take; 0 for a null object. A size that does not fit the
/// block's 32-bit size word, or a line spectrum whose columns differ in length, throws
/// COMRAContentException 101 "writing incomplete".
class CExternalSizeHandler {
public:
    virtual uint32_t GetMetaInfoSize(IAnalysisMetaInfo* metaInfo) = 0;
    virtual uint32_t GetSegmentConditionSize(ISegmentCondition* segment) = 0;
    virtual uint32_t GetSpectrumConditionSize(ISpectrumCondition* condition) = 0;
    virtual uint32_t GetScanSpectrumSize(IScanSpectrum* scan) = 0;
    virtual uint32_t GetLineSpectrumSize(ILineSpectrum* line) = 0;
    virtual uint32_t GetExtensionSize(IExtension* extension) = 0;
    /// The quick-information entry of a spectrum made of these parts (scan and line may be
    /// null); 0 without a condition.
    virtual uint32_t GetQuickInfoSize(ISpectrumCondition* condition, IScanSpectrum* scan,
                                      ILineSpectrum* line) = 0;
    virtual ~CExternalSizeHandler() = default;
};
}  // namespace WRITE

/// Factory kinds of CreateKvfObjectFactory.
enum KvfFactoryKind : int32_t {
    kKvfFactoryInProcess = 16,
    kKvfFactoryPlugin = 4096,
};

class IKVFObjectFactory {
public:
    virtual ~IKVFObjectFactory() = default;

    /// A writer of the analysis in `folder` with `timeResolution` microseconds per tick; the
    /// remaining arguments are not used.
    virtual WRITE::IAnalysis* CreateAnalysisWriter(const std::string& folder, int32_t timeResolution,
                                                   int32_t unused1, int32_t unused2, int32_t unused3) = 0;
    virtual WRITE::IAnalysis* CreateAnalysisAppender(const std::string& folder) = 0;

    /// Each Delete destroys the object through its virtual destructor; null does nothing.
    virtual void DeleteExternalSizeHandler(WRITE::CExternalSizeHandler* object) = 0;
    virtual void DeleteExternalWriteHandler(WRITE::CExternalWriteHandler* object) = 0;
    virtual void DeleteExtension(WRITE::IExtension* object) = 0;
    virtual void DeleteLineSpectrum(WRITE::ILineSpectrum* object) = 0;
    virtual void DeleteScanSpectrum(WRITE::IScanSpectrum* object) = 0;
    virtual void DeleteSpectrumCondition(WRITE::ISpectrumCondition* object) = 0;
    virtual void DeleteSegmentCondition(WRITE::ISegmentCondition* object) = 0;
    virtual void DeleteAnalysisMetaInfo(WRITE::IAnalysisMetaInfo* object) = 0;
    virtual void DeleteAnalysisCondition(WRITE::IAnalysisCondition* object) = 0;
    virtual void DeleteInstrumentInfo(WRITE::IInstrumentInfo* object) = 0;
    virtual void DeleteAnalysisReader(READ::IAnalysis* object) = 0;
    virtual void DeleteAnalysisWriter(WRITE::IAnalysis* object) = 0;

    /// A reader that has opened the analysis at `path` (its folder or its analysis.kvf).
    virtual READ::IAnalysis* CreateAnalysisReader(const std::string& path) = 0;
    virtual WRITE::IInstrumentInfo* CreateInstrumentInfo() = 0;
    virtual WRITE::IAnalysisCondition* CreateAnalysisCondition() = 0;
    virtual WRITE::IAnalysisMetaInfo* CreateAnalysisMetaInfo() = 0;
    virtual WRITE::ISegmentCondition* CreateSegmentCondition() = 0;
    virtual WRITE::ISpectrumCondition* CreateSpectrumCondition() = 0;
    virtual WRITE::IScanSpectrum* CreateScanSpectrum() = 0;
    virtual WRITE::ILineSpectrum* CreateLineSpectrum(int32_t lineType) = 0;
    /// A line spectrum of type 256.
    virtual WRITE::ILineSpectrum* CreateLineSpectrum() = 0;
    virtual WRITE::IExtension* CreateExtension() = 0;
    virtual WRITE::CExternalWriteHandler* CreateExternalWriteHandler() = 0;
    virtual WRITE::CExternalSizeHandler* CreateExternalSizeHandler() = 0;
};

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
