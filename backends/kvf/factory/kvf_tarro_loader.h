#pragma once
// The external KVF object factory: a plug-in library "KvfTarro.so" (its name matched without
// regard to case) that makes the KVF objects in place of the in-process factory. It is looked
// for in one folder only, the executable's for the process, never the current folder.
//
// The library exports four C functions:
//   InitAssemblyResolve()                              called first for every factory made
//   RegisterKVFTransformatorFactory(shared_ptr<ICalibrationTransformatorFactorySerialization>*)
//                                                      receives the process's blob serializer
//   CreateKVFTarroFactory(std::string* compressorGuid) makes a factory; the text is the
//                                                      standard compressor's GUID or empty
//   DeleteKVFTarroFactory(IKVFObjectFactory*)          destroys a factory it made
// Once loaded, the library stays loaded; every factory it made also keeps it loaded, since its
// deleter lives there.

#include <memory>
#include <mutex>
#include <string>

#include "backends/kvf/factory/kvf_object_factory.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_factory_serialization.h"
#include "foundation/sysutils/src/lib/dll_handle.h"

namespace QORV {
namespace OMRA {
namespace KVF {

/// The plug-in's file name.
inline constexpr const char* kKvfTarroLibraryName = "KvfTarro.so";

/// The plug-in's exports by name and type.
inline constexpr const char* kInitAssemblyResolveExport = "InitAssemblyResolve";
inline constexpr const char* kRegisterTransformatorFactoryExport = "RegisterKVFTransformatorFactory";
inline constexpr const char* kCreateFactoryExport = "CreateKVFTarroFactory";
inline constexpr const char* kDeleteFactoryExport = "DeleteKVFTarroFactory";
using InitAssemblyResolveFunction = void (*)();
using RegisterKVFTransformatorFactoryFunction =
    void (*)(std::shared_ptr<qorv::calibration::ICalibrationTransformatorFactorySerialization>*);
using CreateKVFTarroFactoryFunction = IKVFObjectFactory* (*)(std::string*);
using DeleteKVFTarroFactoryFunction = void (*)(IKVFObjectFactory*);

class CKvfTarroLoader {
public:
    /// Looks for the plug-in in `folder`, which must be an absolute path.
    explicit CKvfTarroLoader(std::string folder);
    CKvfTarroLoader(const CKvfTarroLoader&) = delete;
    CKvfTarroLoader& operator=(const CKvfTarroLoader&) = delete;

    /// Loads the library on the first call, then makes a new external factory whose deleter is
    /// the plug-in's; a null factory from the plug-in is returned empty.
    /// - No library loaded: std::runtime_error "CreateKvfObjectFactory, DLL not loaded\nLoading
    ///   dll KvfTarro.so failed with system error code N", N being 2 (ENOENT) when the folder
    ///   holds no such file and otherwise the error number of the failed load, whose text goes
    ///   to the data-access log. The next call tries again.
    /// - An export missing: COMRAFactoryException 48 "CreateKvfObjectFactory, <function>" for
    ///   the first missing of InitAssemblyResolve, CreateKVFTarroFactory, DeleteKVFTarroFactory
    ///   and RegisterKVFTransformatorFactory; the library stays loaded.
    /// - No serialization factory registered: the registry's exception.
    std::shared_ptr<IKVFObjectFactory> LoadFactory();

    bool IsLoaded() const;

private:
    // Loads the library into m_library or throws the runtime error.
    void LoadLibrary();

    mutable std::mutex m_mutex;
    const std::string m_folder;
    GVL::WINGENERIC::DllHandlePtr m_library;
};

/// Kind 4096 of CreateKvfObjectFactory: LoadFactory of the process's loader, which looks in the
/// executable's folder.
std::shared_ptr<IKVFObjectFactory> LoadKvfTarroFactory();

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
