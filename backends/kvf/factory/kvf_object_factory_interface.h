#pragma once
// IKVFObjectFactory, the interface through which every object of the KVF container library is
// made and destroyed, apart from the classes it makes: a plug-in that implements it needs only
// this header.

#include <cstdint>
#include <string>

namespace QORV {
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
// The writer side of an analysis and the handlers that write KVF objects into a caller's
// device. Only their destruction is known here until the KVF writer exists.
class IAnalysis {
public:
    virtual ~IAnalysis() = default;
};
class CExternalWriteHandler {
public:
    virtual ~CExternalWriteHandler() = default;
};
class CExternalSizeHandler {
public:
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
