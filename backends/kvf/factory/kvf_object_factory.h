#pragma once
// The one place where objects of the KVF container library are made and destroyed. A caller
// never names the concrete classes, and every object goes back to the factory that made it:
// the shared pointers of the front ends carry a KvfObjectDeleter, which holds the factory, so a
// factory lives as long as the last object it made.
//
// Objects are handed out as plain pointers to their write interface (the analysis reader as its
// read interface); the caller owns them until it gives them to the matching Delete operation.
//

#include <cstdint>
#include <memory>
#include <string>

#include "backends/kvf/container/kvf_analysis_meta_info.h"
#include "backends/kvf/container/kvf_analysis_read_extension.h"
#include "backends/kvf/container/kvf_condition_interfaces.h"
#include "backends/kvf/container/kvf_extension_data.h"
#include "backends/kvf/container/kvf_ianalysis.h"
#include "backends/kvf/container/kvf_line_spectrum.h"
#include "backends/kvf/container/kvf_object_factory_interface.h"
#include "backends/kvf/container/kvf_scan_spectrum.h"
#include "backends/kvf/container/kvf_spectrum_condition.h"

namespace QORV {
namespace OMRA {
namespace KVF {

/// The in-process factory. Create operations hand any failure to TranslateCurrentException.
class KVFObjectFactory : public IKVFObjectFactory {
public:
    KVFObjectFactory() = default;

    /// A CAnalysisWriteImpl creating the analysis in `folder`, with stamp 0 and the name
    /// "analysis"; the time resolution is kept for the objects made afterwards, also when the
    /// writer cannot be created.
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
    WRITE::CExternalWriteHandler* CreateExternalWriteHandler() override;
    WRITE::CExternalSizeHandler* CreateExternalSizeHandler() override;

    int32_t GetTimeResolution() const noexcept { return m_timeResolution; }

private:
    int32_t m_timeResolution = 0;
};

/// Kind 16: a new in-process factory. Kind 4096: a new factory of the plug-in library
/// (LoadKvfTarroFactory, kvf_tarro_loader.h). Any other kind: COMRAFactoryException 55
/// "CreateKvfObjectFactory".
std::shared_ptr<IKVFObjectFactory> CreateKvfObjectFactory(int32_t kind);

/// The reader of extension.kvf in the analysis folder `path` (or of the file `path` names),
/// stored in `extension`. On failure `extension` is emptied and the exception leaves through
/// TranslateCurrentException.
void CreateAnalysisReadExtension(std::shared_ptr<READ::IAnalysisExtension>& extension,
                                 const std::string& path);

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
