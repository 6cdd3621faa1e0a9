#pragma once
// The one place where objects of the KVF container library are made and destroyed. A caller
// never names the concrete classes, and every object goes back to the factory that made it:
// the shared pointers of the front ends carry a KvfObjectDeleter, which holds the factory, so a
// factory lives as long as the last object it made.
//
// Objects are handed out as plain pointers to their write interface (the analysis reader as its
// read interface); the caller owns them until it gives them to the matching Delete operation.
//
// This build has no KVF writer: the operations that would create the analysis writer and the
// external write and size handlers throw COMRAFactoryException 259 naming the operation.

#include <cstdint>
#include <memory>
#include <string>

#include "omra/src/kvflib/kvf_analysis_meta_info.h"
#include "omra/src/kvflib/kvf_condition_interfaces.h"
#include "omra/src/kvflib/kvf_extension_data.h"
#include "omra/src/kvflib/kvf_ianalysis.h"
#include "omra/src/kvflib/kvf_line_spectrum.h"
#include "omra/src/kvflib/kvf_scan_spectrum.h"
#include "omra/src/kvflib/kvf_spectrum_condition.h"

namespace QORV {
namespace OMRA {
namespace KVF {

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

/// The in-process factory. Create operations hand any failure to TranslateCurrentException.
class KVFObjectFactory : public IKVFObjectFactory {
public:
    KVFObjectFactory() = default;

    /// Throws COMRAFactoryException 259 "KVFObjectFactory::CreateAnalysisWriter" (no KVF writer
    /// in this build); the time resolution is kept for the objects made afterwards.
    WRITE::IAnalysis* CreateAnalysisWriter(const std::string& folder, int32_t timeResolution, int32_t unused1,
                                           int32_t unused2, int32_t unused3) override;
    /// Throws COMRAFactoryException 259 "append not supported for KVF-FS".
    WRITE::IAnalysis* CreateAnalysisAppender(const std::string& folder) override;

    void DeleteExternalSizeHandler(WRITE::CExternalSizeHandler* object) override;
    void DeleteExternalWriteHandler(WRITE::CExternalWriteHandler* object) override;
    void DeleteExtension(WRITE::IExtension* object) override;
    void DeleteLineSpectrum(WRITE::ILineSpectrum* object) override;
    void DeleteScanSpectrum(WRITE::IScanSpectrum* object) override;
    void DeleteSpectrumCondition(WRITE::ISpectrumCondition* object) override;
    void DeleteSegmentCondition(WRITE::ISegmentCondition* object) override;
    void DeleteAnalysisMetaInfo(WRITE::IAnalysisMetaInfo* object) override;
    void DeleteAnalysisCondition(WRITE::IAnalysisCondition* object) override;
    void DeleteInstrumentInfo(WRITE::IInstrumentInfo* object) override;
    void DeleteAnalysisReader(READ::IAnalysis* object) override;
    void DeleteAnalysisWriter(WRITE::IAnalysis* object) override;

    READ::IAnalysis* CreateAnalysisReader(const std::string& path) override;
    WRITE::IInstrumentInfo* CreateInstrumentInfo() override;
    WRITE::IAnalysisCondition* CreateAnalysisCondition() override;
    /// With the time resolution last given to CreateAnalysisWriter (0 before).
    WRITE::IAnalysisMetaInfo* CreateAnalysisMetaInfo() override;
    WRITE::ISegmentCondition* CreateSegmentCondition() override;
    /// Without parameter definitions, with the time resolution last given to CreateAnalysisWriter.
    WRITE::ISpectrumCondition* CreateSpectrumCondition() override;
    WRITE::IScanSpectrum* CreateScanSpectrum() override;
    WRITE::ILineSpectrum* CreateLineSpectrum(int32_t lineType) override;
    WRITE::ILineSpectrum* CreateLineSpectrum() override;
    WRITE::IExtension* CreateExtension() override;
    /// Both throw COMRAFactoryException 259 naming the operation (no KVF writer in this build).
    WRITE::CExternalWriteHandler* CreateExternalWriteHandler() override;
    WRITE::CExternalSizeHandler* CreateExternalSizeHandler() override;

    int32_t GetTimeResolution() const noexcept { return m_timeResolution; }

private:
    int32_t m_timeResolution = 0;
};

/// Kind 16: a new in-process factory. Any other kind: COMRAFactoryException 55
/// "CreateKvfObjectFactory".
std::shared_ptr<IKVFObjectFactory> CreateKvfObjectFactory(int32_t kind);

// The Delete operation that takes back an object of each type.
inline void DeleteKvfObject(IKVFObjectFactory& factory, READ::IAnalysis* object) {
    factory.DeleteAnalysisReader(object);
}
inline void DeleteKvfObject(IKVFObjectFactory& factory, WRITE::IAnalysis* object) {
    factory.DeleteAnalysisWriter(object);
}
inline void DeleteKvfObject(IKVFObjectFactory& factory, WRITE::IInstrumentInfo* object) {
    factory.DeleteInstrumentInfo(object);
}
inline void DeleteKvfObject(IKVFObjectFactory& factory, WRITE::IAnalysisCondition* object) {
    factory.DeleteAnalysisCondition(object);
}
inline void DeleteKvfObject(IKVFObjectFactory& factory, WRITE::IAnalysisMetaInfo* object) {
    factory.DeleteAnalysisMetaInfo(object);
}
inline void DeleteKvfObject(IKVFObjectFactory& factory, WRITE::ISegmentCondition* object) {
    factory.DeleteSegmentCondition(object);
}
inline void DeleteKvfObject(IKVFObjectFactory& factory, WRITE::ISpectrumCondition* object) {
    factory.DeleteSpectrumCondition(object);
}
inline void DeleteKvfObject(IKVFObjectFactory& factory, WRITE::IScanSpectrum* object) {
    factory.DeleteScanSpectrum(object);
}
inline void DeleteKvfObject(IKVFObjectFactory& factory, WRITE::ILineSpectrum* object) {
    factory.DeleteLineSpectrum(object);
}
inline void DeleteKvfObject(IKVFObjectFactory& factory, WRITE::IExtension* object) {
    factory.DeleteExtension(object);
}
inline void DeleteKvfObject(IKVFObjectFactory& factory, WRITE::CExternalWriteHandler* object) {
    factory.DeleteExternalWriteHandler(object);
}
inline void DeleteKvfObject(IKVFObjectFactory& factory, WRITE::CExternalSizeHandler* object) {
    factory.DeleteExternalSizeHandler(object);
}

/// The deleter of a shared pointer to a KVF object: keeps the factory that made the object
/// alive and hands the object back to it.
template <class T>
class KvfObjectDeleter {
public:
    explicit KvfObjectDeleter(std::shared_ptr<IKVFObjectFactory> factory) : m_factory(std::move(factory)) {}
    void operator()(T* object) const {
        if (object != nullptr) DeleteKvfObject(*m_factory, object);
    }
    const std::shared_ptr<IKVFObjectFactory>& GetFactory() const noexcept { return m_factory; }

private:
    std::shared_ptr<IKVFObjectFactory> m_factory;
};

/// `object` in a shared pointer that returns it to `factory`; null gives an empty pointer.
template <class T>
std::shared_ptr<T> MakeKvfShared(T* object, std::shared_ptr<IKVFObjectFactory> factory) {
    if (object == nullptr) return {};
    return std::shared_ptr<T>(object, KvfObjectDeleter<T>(std::move(factory)));
}

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
