/*
 * Makes the concrete KVF objects behind their interfaces and deletes them again. Create operations
 * run inside Translated, which gives their failures one common route out, and return plain
 * pointers that the caller must bring back to the matching Delete. The only state is the time
 * resolution: CreateAnalysisWriter sets it, and meta information and spectrum conditions made
 * later receive it, so the writer has to be created first. The free functions at the end choose
 * between this factory and the plug-in's, and open the extension reader.
 */
#include "backends/kvf/factory/kvf_object_factory.h"

#include "backends/kvf/container/kvf_analysis_condition.h"
#include "backends/kvf/container/kvf_analysis_read.h"
#include "backends/kvf/container/kvf_analysis_write.h"
#include "backends/kvf/container/kvf_external_handlers.h"
#include "backends/kvf/container/kvf_instrument_info.h"
#include "backends/kvf/container/kvf_segment_condition.h"
#include "backends/kvf/factory/kvf_tarro_loader.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"

namespace QORV {
namespace OMRA {
namespace KVF {

namespace {

// The line type of CreateLineSpectrum without an argument: Real64 peak columns.
constexpr int32_t kDefaultLineType = 256;

// The value the analysis writer's numbering stores in the meta information and every segment
// condition of the analyses this factory writes.
constexpr int32_t kWriterStamp = 0;

}  // namespace

// One factory carries one resolution at a time. After a writer with 1 and then a writer with 100,
// meta information made for either analysis gets 100, so analyses with different resolutions need
// separate factories or careful ordering.
WRITE::IAnalysis* KVFObjectFactory::CreateAnalysisWriter(const std::string& folder, int32_t timeResolution,
                                                         int32_t /*unused1*/, int32_t /*unused2*/,
                                                         int32_t /*unused3*/) {
    return Translated([&]() -> WRITE::IAnalysis* {
        // Stored before the constructor runs, because a throw from it would skip anything placed
        // after the new.
        m_timeResolution = timeResolution;
        return new CAnalysisWriteImpl(folder, kWriterStamp, kAnalysisNameStem);
    });
}

// Throws directly instead of going through Translated, so the caller receives exactly this
// exception type and code.
WRITE::IAnalysis* KVFObjectFactory::CreateAnalysisAppender(const std::string& /*folder*/) {
    throw COMRAFactoryException(OmraError::OperationNotSupported, __FILE__, __LINE__,
                                "append not supported for KVF-FS");
}

// These deletes pair with the new expressions in this class, so an object made by the plug-in's
// factory must not be passed here. The interface types must be complete at this point for the
// virtual destructors to be called, which the includes ensure.
void KVFObjectFactory::DeleteExternalSizeHandler(WRITE::CExternalSizeHandler* object) { delete object; }
void KVFObjectFactory::DeleteExternalWriteHandler(WRITE::CExternalWriteHandler* object) { delete object; }
void KVFObjectFactory::DeleteExtension(WRITE::IExtension* object) { delete object; }
void KVFObjectFactory::DeleteLineSpectrum(WRITE::ILineSpectrum* object) { delete object; }
void KVFObjectFactory::DeleteScanSpectrum(WRITE::IScanSpectrum* object) { delete object; }
void KVFObjectFactory::DeleteSpectrumCondition(WRITE::ISpectrumCondition* object) { delete object; }
void KVFObjectFactory::DeleteSegmentCondition(WRITE::ISegmentCondition* object) { delete object; }
void KVFObjectFactory::DeleteAnalysisMetaInfo(WRITE::IAnalysisMetaInfo* object) { delete object; }
void KVFObjectFactory::DeleteAnalysisCondition(WRITE::IAnalysisCondition* object) { delete object; }
void KVFObjectFactory::DeleteInstrumentInfo(WRITE::IInstrumentInfo* object) { delete object; }
void KVFObjectFactory::DeleteAnalysisReader(READ::IAnalysis* object) { delete object; }
void KVFObjectFactory::DeleteAnalysisWriter(WRITE::IAnalysis* object) { delete object; }

READ::IAnalysis* KVFObjectFactory::CreateAnalysisReader(const std::string& path) {
    return Translated([&]() -> READ::IAnalysis* { return new CAnalysisReadImpl(path); });
}

WRITE::IInstrumentInfo* KVFObjectFactory::CreateInstrumentInfo() {
    return Translated([]() -> WRITE::IInstrumentInfo* { return new CInstrumentInfoImpl(); });
}

WRITE::IAnalysisCondition* KVFObjectFactory::CreateAnalysisCondition() {
    return Translated([]() -> WRITE::IAnalysisCondition* { return new CAnalysisConditionImpl(); });
}

WRITE::IAnalysisMetaInfo* KVFObjectFactory::CreateAnalysisMetaInfo() {
    return Translated([&]() -> WRITE::IAnalysisMetaInfo* {
        // The signed resolution is reinterpreted as unsigned without a range check: 100 stays 100,
        // while -1 would become 4294967295.
        return new CAnalysisMetaInfoImpl(static_cast<uint32_t>(m_timeResolution));
    });
}

WRITE::ISegmentCondition* KVFObjectFactory::CreateSegmentCondition() {
    return Translated([]() -> WRITE::ISegmentCondition* { return new CSegmentConditionImpl(); });
}

WRITE::ISpectrumCondition* KVFObjectFactory::CreateSpectrumCondition() {
    return Translated([&]() -> WRITE::ISpectrumCondition* {
        return new CSpectrumConditionImpl(nullptr, m_timeResolution);
    });
}

WRITE::IScanSpectrum* KVFObjectFactory::CreateScanSpectrum() {
    return Translated([]() -> WRITE::IScanSpectrum* { return new CScanSpectrumImpl(); });
}

WRITE::ILineSpectrum* KVFObjectFactory::CreateLineSpectrum(int32_t lineType) {
    return Translated([&]() -> WRITE::ILineSpectrum* { return new CLineSpectrumImpl(lineType, nullptr); });
}

// Needs no Translated of its own because the overload it calls has one. That call is virtual, so a
// derived factory that overrides the typed version changes this one too.
WRITE::ILineSpectrum* KVFObjectFactory::CreateLineSpectrum() { return CreateLineSpectrum(kDefaultLineType); }

WRITE::IExtension* KVFObjectFactory::CreateExtension() {
    return Translated([]() -> WRITE::IExtension* { return new CExtensionDataImpl(); });
}

WRITE::CExternalWriteHandler* KVFObjectFactory::CreateExternalWriteHandler() {
    return Translated(
        []() -> WRITE::CExternalWriteHandler* { return new WRITE::CKvfExternalWriteHandler(); });
}

WRITE::CExternalSizeHandler* KVFObjectFactory::CreateExternalSizeHandler() {
    return Translated([]() -> WRITE::CExternalSizeHandler* { return new WRITE::CKvfExternalSizeHandler(); });
}

// Each call gives a separate factory, so a new in-process one starts again with time resolution 0.
// The plug-in route can return an empty pointer, when the plug-in's create function returns null,
// so callers must test the result. Exceptions of that route pass through untranslated.
std::shared_ptr<IKVFObjectFactory> CreateKvfObjectFactory(int32_t kind) {
    if (kind == kKvfFactoryInProcess) return std::make_shared<KVFObjectFactory>();
    if (kind == kKvfFactoryPlugin) return LoadKvfTarroFactory();
    throw COMRAFactoryException(OmraError::UnknownFactoryKind, __FILE__, __LINE__, "CreateKvfObjectFactory");
}

void CreateAnalysisReadExtension(std::shared_ptr<READ::IAnalysisExtension>& extension,
                                 const std::string& path) {
    try {
        // An earlier reader in extension is released only after the new one has been built, so
        // both exist for a moment.
        extension = std::make_shared<CAnalysisReadExtensionImpl>(path);
    } catch (...) {
        // The reset has to come first, since the exception leaves through the next call and
        // nothing after it would run.
        extension.reset();
        TranslateCurrentException();
    }
}

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
