/*
 * Loads the plug-in library from the executable's folder and obtains KVF factories from it. The
 * library is opened on first use and then shared; each request looks up four exports, initialises
 * the plug-in, registers the serialization factory and only then asks for a factory. The mutex
 * guards just the library handle, so the plug-in's functions run outside it. Each returned factory
 * holds the library through its deleter, because the destroy function it calls lives there.
 */
#include "backends/kvf/factory/kvf_tarro_loader.h"

#include <dlfcn.h>

#include <cerrno>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

#include "foundation/gvl/src/generic/guid.h"
#include "foundation/sysutils/src/lib/system_info.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"
#include "omra/src/omracompression/compressor_registry.h"
#include "omra/src/omrageneric/factory_registry.h"
#include "platform/paths/case_insensitive_lookup.h"

namespace QORV {
namespace OMRA {
namespace KVF {

namespace {

// Gives null for a missing export, so every result must be checked before it is called.
template <typename Function>
Function LookUp(const GVL::WINGENERIC::DllHandle& library, const char* name) noexcept {
    return reinterpret_cast<Function>(::dlsym(library.get(), name));
}

// For ENOENT, which is 2 on Linux, the second line of the message ends with "failed with system
// error code 2". The type is std::runtime_error, unlike the COMRAFactoryException for a missing
// export.
[[noreturn]] void ThrowNotLoaded(int errorNumber) {
    throw std::runtime_error(std::string("CreateKvfObjectFactory, DLL not loaded") + "\nLoading dll " +
                             kKvfTarroLibraryName + " failed with system error code " +
                             std::to_string(errorNumber));
}

[[noreturn]] void ThrowExportMissing(const char* what) {
    throw COMRAFactoryException(OmraError::FactoryPluginExportMissing, __FILE__, __LINE__,
                                std::string("CreateKvfObjectFactory, ") + what);
}

std::string ExecutableFolder() {
    try {
        return qorv::sys::executablePath().parent_path().string();
    } catch (const std::exception&) {
        return std::string();  // no folder: the plug-in is reported missing
    }
}

}  // namespace

CKvfTarroLoader::CKvfTarroLoader(std::string folder) : m_folder(std::move(folder)) {}

bool CKvfTarroLoader::IsLoaded() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_library != nullptr;
}

// The caller must hold m_mutex; locking it here again would deadlock. m_library is set only after
// dlopen succeeds, so a failed attempt leaves it empty and the next LoadFactory tries again.
void CKvfTarroLoader::LoadLibrary() {
    // Only an absolute folder: a relative one would name the current folder.
    std::optional<std::string> name;
    if (!m_folder.empty() && m_folder.front() == '/')
        name = lumivane::platform::FindEntryNameNoCase(m_folder, kKvfTarroLibraryName);
    if (!name) ThrowNotLoaded(ENOENT);

    // Uses the spelling found in the folder, as a case-sensitive file system needs the exact name.
    const std::string path = m_folder + "/" + *name;
    errno = 0;
    // RTLD_NOW makes unresolved symbols fail here instead of at a later call; RTLD_LOCAL keeps the
    // plug-in's symbols from serving libraries loaded afterwards.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // A file that is there but no loadable library may leave errno untouched.
        const int errorNumber = errno != 0 ? errno : ENOEXEC;
        // The error number is saved before this point because dlerror and logging may change
        // errno. The text goes only to the log.
        const char* reason = ::dlerror();
        LogMessage("Loading dll " + path + " failed: " + (reason != nullptr ? reason : "unknown reason"),
                   kLogError);
        ThrowNotLoaded(errorNumber);
    }
    m_library = std::make_shared<GVL::WINGENERIC::DllHandle>(handle);
}

std::shared_ptr<IKVFObjectFactory> CKvfTarroLoader::LoadFactory() {
    GVL::WINGENERIC::DllHandlePtr library;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_library) LoadLibrary();
        library = m_library;
    }

    const auto init = LookUp<InitAssemblyResolveFunction>(*library, kInitAssemblyResolveExport);
    const auto create = LookUp<CreateKVFTarroFactoryFunction>(*library, kCreateFactoryExport);
    const auto destroy = LookUp<DeleteKVFTarroFactoryFunction>(*library, kDeleteFactoryExport);
    const auto registerFactory =
        LookUp<RegisterKVFTransformatorFactoryFunction>(*library, kRegisterTransformatorFactoryExport);
    // All four are checked before the first is called, so an incomplete library runs none of them.
    if (init == nullptr) ThrowExportMissing("InitAssemblyResolveFunction");
    if (create == nullptr) ThrowExportMissing("CreateFunction");
    if (destroy == nullptr) ThrowExportMissing("DeleteFunction");
    if (registerFactory == nullptr) ThrowExportMissing("RegisterCalibrationTransformation");

    init();
    {
        auto serialization = GetTransformatorSerializationFactory();
        // The address is that of a local, valid only during this call.
        registerFactory(&serialization);
    }

    // Stays empty when no standard compressor is registered; the plug-in still gets a valid
    // pointer. Passing a std::string requires both sides to use the same standard library layout.
    std::string compressorGuid;
    GVL::GENERIC::CGuid standard;
    if (GetCompressorRegistry().GetStandardCompressorGuid(standard)) compressorGuid = standard.ToString();

    IKVFObjectFactory* factory = create(&compressorGuid);
    // Without this test the shared pointer would later call destroy with null.
    if (factory == nullptr) return nullptr;
    // The deleter keeps the library loaded for as long as the factory lives.
    return std::shared_ptr<IKVFObjectFactory>(factory,
                                              [destroy, library](IKVFObjectFactory* made) { destroy(made); });
}

std::shared_ptr<IKVFObjectFactory> LoadKvfTarroFactory() {
    // Built once, on the first call, so the folder is fixed from then on.
    static CKvfTarroLoader loader(ExecutableFolder());
    return loader.LoadFactory();
}

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
