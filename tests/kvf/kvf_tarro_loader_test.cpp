// The KVF factory plug-in: loaded from one folder only, its exports checked in order, the
// factory it makes handed out with its own deleter, and the errors when it is missing.

#include "backends/kvf/factory/kvf_tarro_loader.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "foundation/gvl/src/generic/guid.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omracompression/compressor_registry.h"
#include "omra/src/omrageneric/factory_registry.h"
#include "tests/kvf/kvf_test_files.h"
#include "tests/plugins/test_kvf_tarro_state.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace QORV::OMRA;
using namespace QORV::OMRA::KVF;
namespace fs = std::filesystem;

const std::string kNotLoaded =
    "CreateKvfObjectFactory, DLL not loaded\nLoading dll KvfTarro.so failed with system error code ";

/// The text of the runtime error `load` throws; empty when it throws none.
template <class Load>
std::string RuntimeErrorOf(Load&& load) {
    try {
        load();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return std::string();
}

class KvfTarroLoaderTest : public ::testing::Test {
protected:
    /// A copy of a built test plug-in in the temporary folder, under `name`.
    std::string Install(const char* module, const std::string& name) {
        const fs::path path = m_folder.Path() / name;
        fs::copy_file(module, path, fs::copy_options::overwrite_existing);
        return path.string();
    }
    std::string Folder() const { return m_folder.Path().string(); }

    lumivane::test::TempFolder m_folder;
};

// The state of a plug-in the loader has loaded from `path` (the loader keeps it loaded).
lumivane::test::KvfTarroPluginState& StateOf(const std::string& path) {
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(handle, nullptr) << "not loaded: " << path;
    const auto state = reinterpret_cast<KvfTarroStateFunction>(::dlsym(handle, kKvfTarroStateExport));
    ::dlclose(handle);
    return *state();
}

TEST_F(KvfTarroLoaderTest, MissingOrUnloadableLibraryIsARuntimeErrorWithTheErrorNumber) {
    CKvfTarroLoader loader(Folder());
    EXPECT_EQ(RuntimeErrorOf([&] { loader.LoadFactory(); }), kNotLoaded + "2");
    EXPECT_FALSE(loader.IsLoaded());

    // A file of that name that is no library: the load's own error number.
    lumivane::test::WriteFileBytes(m_folder.Path() / "KvfTarro.so", {'n', 'o', 't', ' ', 'E', 'L', 'F'});
    const std::string text = RuntimeErrorOf([&] { loader.LoadFactory(); });
    EXPECT_EQ(text.rfind(kNotLoaded, 0), 0u) << text;
    EXPECT_NE(text, kNotLoaded + "2");
    EXPECT_NE(text, kNotLoaded + "0");
    EXPECT_FALSE(loader.IsLoaded());

    // The process's loader looks beside the test executable, where there is none.
    try {
        CreateKvfObjectFactory(kKvfFactoryPlugin);
        ADD_FAILURE() << "no exception";
    } catch (const COMRABaseException& error) {
        ADD_FAILURE() << "a data-access exception: " << error.what();
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(error.what(), kNotLoaded + "2");
    }
}

TEST_F(KvfTarroLoaderTest, LibraryInTheCurrentFolderIsNeverLoaded) {
    Install(LMV_TEST_KVF_TARRO_COMPLETE, "KvfTarro.so");
    const fs::path previous = fs::current_path();
    fs::current_path(m_folder.Path());
    for (const char* folder : {"", ".", "./"}) {
        CKvfTarroLoader loader(folder);
        EXPECT_EQ(RuntimeErrorOf([&] { loader.LoadFactory(); }), kNotLoaded + "2") << folder;
    }
    fs::current_path(previous);
}

TEST_F(KvfTarroLoaderTest, MissingExportIsCode48AndTheLibraryStaysLoaded) {
    Install(LMV_TEST_KVF_TARRO_NO_DELETE, "KvfTarro.so");
    CKvfTarroLoader loader(Folder());
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            loader.LoadFactory();
            ADD_FAILURE() << "no exception";
        } catch (const COMRAFactoryException& error) {
            EXPECT_EQ(error.GetErrorCode(), OmraError::FactoryPluginExportMissing);
            EXPECT_STREQ(error.what(), "CreateKvfObjectFactory, DeleteFunction");
        }
        EXPECT_TRUE(loader.IsLoaded());
    }
    // Nothing was called before the exports were complete.
    EXPECT_EQ(StateOf(m_folder.Path() / "KvfTarro.so").initCalls, 0);
}

TEST_F(KvfTarroLoaderTest, CompleteLibraryFoundWithoutRegardToCaseMakesFactoriesWithItsDeleter) {
    const std::string path = Install(LMV_TEST_KVF_TARRO_COMPLETE, "KVFTARRO.SO");
    CKvfTarroLoader loader(Folder());
    std::shared_ptr<IKVFObjectFactory> factory = loader.LoadFactory();
    ASSERT_NE(factory, nullptr);
    lumivane::test::KvfTarroPluginState& state = StateOf(path);
    EXPECT_EQ(factory.get(), state.lastCreated);
    EXPECT_EQ(state.initCalls, 1);
    EXPECT_EQ(state.registerCalls, 1);
    EXPECT_EQ(state.serializationFactory, GetTransformatorSerializationFactory().get());
    QORV::GVL::GENERIC::CGuid standard;
    const std::string expectedGuid =
        GetCompressorRegistry().GetStandardCompressorGuid(standard) ? standard.ToString() : std::string();
    EXPECT_EQ(state.compressorGuid, expectedGuid);

    // Every call makes a new factory; each goes back to the plug-in.
    std::shared_ptr<IKVFObjectFactory> second = loader.LoadFactory();
    EXPECT_NE(second, factory);
    EXPECT_EQ(state.initCalls, 2);
    factory.reset();
    EXPECT_EQ(state.deleted, 1);

    // A factory outlives its loader: the library stays loaded while the factory lives.
    {
        CKvfTarroLoader other(Folder());
        second = other.LoadFactory();
    }
    second.reset();
    EXPECT_EQ(state.deleted, 3);
}

}  // namespace
