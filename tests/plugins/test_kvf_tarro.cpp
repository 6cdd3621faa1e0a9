// KVF factory plug-ins for the tests, one source built in two variants (see tests/CMakeLists.txt).
// The tests copy a built variant into a temporary folder as "KvfTarro.so" and load it through
// CKvfTarroLoader.
//
//   LMV_TEST_KVF_TARRO_VARIANT_COMPLETE   the four exports; the factory makes nothing
//   LMV_TEST_KVF_TARRO_VARIANT_NO_DELETE  everything except DeleteKVFTarroFactory
// Both export LmvTestKvfTarro_State, the record of the calls received.

#include <memory>
#include <string>

#include "backends/kvf/container/kvf_object_factory_interface.h"
#include "tests/plugins/test_kvf_tarro_state.h"

#if !defined(LMV_TEST_KVF_TARRO_VARIANT_COMPLETE) && !defined(LMV_TEST_KVF_TARRO_VARIANT_NO_DELETE)
#error "no test KVF factory variant chosen"
#endif

#define LMV_EXPORT extern "C" __attribute__((visibility("default")))

// Only handed on: the module needs no more of the calibration library.
namespace qorv {
namespace calibration {
class ICalibrationTransformatorFactorySerialization;
}  // namespace calibration
}  // namespace qorv

namespace {

using namespace QORV::OMRA::KVF;

lumivane::test::KvfTarroPluginState g_state;

// A factory that makes nothing: the tests only follow its creation and destruction.
class NullFactory final : public IKVFObjectFactory {
public:
    WRITE::IAnalysis* CreateAnalysisWriter(const std::string&, int32_t, int32_t, int32_t, int32_t) override {
        return nullptr;
    }
    WRITE::IAnalysis* CreateAnalysisAppender(const std::string&) override { return nullptr; }
    void DeleteExternalSizeHandler(WRITE::CExternalSizeHandler*) override {}
    void DeleteExternalWriteHandler(WRITE::CExternalWriteHandler*) override {}
    void DeleteExtension(WRITE::IExtension*) override {}
    void DeleteLineSpectrum(WRITE::ILineSpectrum*) override {}
    void DeleteScanSpectrum(WRITE::IScanSpectrum*) override {}
    void DeleteSpectrumCondition(WRITE::ISpectrumCondition*) override {}
    void DeleteSegmentCondition(WRITE::ISegmentCondition*) override {}
    void DeleteAnalysisMetaInfo(WRITE::IAnalysisMetaInfo*) override {}
    void DeleteAnalysisCondition(WRITE::IAnalysisCondition*) override {}
    void DeleteInstrumentInfo(WRITE::IInstrumentInfo*) override {}
    void DeleteAnalysisReader(READ::IAnalysis*) override {}
    void DeleteAnalysisWriter(WRITE::IAnalysis*) override {}
    READ::IAnalysis* CreateAnalysisReader(const std::string&) override { return nullptr; }
    WRITE::IInstrumentInfo* CreateInstrumentInfo() override { return nullptr; }
    WRITE::IAnalysisCondition* CreateAnalysisCondition() override { return nullptr; }
    WRITE::IAnalysisMetaInfo* CreateAnalysisMetaInfo() override { return nullptr; }
    WRITE::ISegmentCondition* CreateSegmentCondition() override { return nullptr; }
    WRITE::ISpectrumCondition* CreateSpectrumCondition() override { return nullptr; }
    WRITE::IScanSpectrum* CreateScanSpectrum() override { return nullptr; }
    WRITE::ILineSpectrum* CreateLineSpectrum(int32_t) override { return nullptr; }
    WRITE::ILineSpectrum* CreateLineSpectrum() override { return nullptr; }
    WRITE::IExtension* CreateExtension() override { return nullptr; }
    WRITE::CExternalWriteHandler* CreateExternalWriteHandler() override { return nullptr; }
    WRITE::CExternalSizeHandler* CreateExternalSizeHandler() override { return nullptr; }
};

}  // namespace

LMV_EXPORT lumivane::test::KvfTarroPluginState* LmvTestKvfTarro_State() { return &g_state; }

LMV_EXPORT void InitAssemblyResolve() { ++g_state.initCalls; }

LMV_EXPORT void RegisterKVFTransformatorFactory(
    std::shared_ptr<qorv::calibration::ICalibrationTransformatorFactorySerialization>* factory) {
    ++g_state.registerCalls;
    g_state.serializationFactory = factory != nullptr ? factory->get() : nullptr;
}

LMV_EXPORT IKVFObjectFactory* CreateKVFTarroFactory(std::string* compressorGuid) {
    g_state.compressorGuid = compressorGuid != nullptr ? *compressorGuid : "(null)";
    ++g_state.created;
    IKVFObjectFactory* made = new NullFactory();
    g_state.lastCreated = made;
    return made;
}

#if defined(LMV_TEST_KVF_TARRO_VARIANT_COMPLETE)
LMV_EXPORT void DeleteKVFTarroFactory(IKVFObjectFactory* factory) {
    ++g_state.deleted;
    delete factory;
}
#endif
