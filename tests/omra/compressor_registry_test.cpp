/*
 * Tests how folder contents and settings turn into available compressors, and how a loaded plug-in
 * compresses, decompresses and reports failures. The fixture points LUMIVANE_REGISTRY at a
 * temporary folder. A test writes its settings and places its files first, then builds a
 * CompressorRegistry, because the registry takes in both during construction. Tests of the listing
 * use placeholder text files, since listing goes by name and loads nothing; tests of the codecs
 * copy a built module under a GUID name and obtain it through GetCompressor or construct
 * CompressionImpl on its path.
 */
#include "omra/src/omracompression/compressor_registry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/gvl/src/generic/gvl_exception.h"
#include "foundation/gvl/src/generic/registry_helper.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omracompression/compression_impl.h"
#include "tests/support/scoped_environment.h"

using namespace QORV::OMRA;
using lumivane::test::ScopedEnvironment;
using lumivane::test::TempFolder;
using QORV::GVL::GENERIC::CGuid;
using QORV::GVL::GENERIC::CRegistryHelper;
namespace fs = std::filesystem;

namespace {

// The GUIDs the test plug-ins report (tests/plugins/test_compressor.cpp).
const std::string kZlibGuid = "5f0c2a8e-3b1d-4c7e-9a64-2d8b1e7f3c90";
const std::string kNoDeleteGuid = "a1b2c3d4-0000-4000-8000-000000000001";
const std::string kNullCreateGuid = "a1b2c3d4-0000-4000-8000-000000000002";
// Reaches the registry through file names alone: the files put under it are placeholders or the
// minimal module, whose GetGuid call fails.
const std::string kOtherGuid = "0e1d2c3b-4a59-4687-9695-a4b3c2d1e0f0";

// Every test gets its own registry stand-in, an empty "executable folder" and a plug-in folder.
class CompressorRegistryTest : public ::testing::Test {
protected:
    // Runs after the members are built, so the folder exists before the variable names it. It has
    // to precede every SetSetting call and registry construction, or those would not use this
    // test's own settings.
    CompressorRegistryTest() { m_env.Set("LUMIVANE_REGISTRY", m_registry.Path().string()); }

    // The file name decides which GUID the registry lists, not the module behind it. fs::copy_file
    // throws if the target exists, so a name can be installed once per folder.
    static fs::path Install(const char* builtModule, const fs::path& folder, const std::string& fileName) {
        const fs::path target = folder / fileName;
        fs::copy_file(builtModule, target);
        return target;
    }
    // Enough for a name to be listed, but loading the file fails, which LoadFailuresNameTheLibrary
    // relies on.
    static void Touch(const fs::path& path) { std::ofstream(path, std::ios::binary) << "not a library"; }
    // Call it before constructing the registry under test; the values are picked up there.
    static void SetSetting(const char* name, const std::string& value) {
        CRegistryHelper::SetStringValue(0, CompressorRegistry::GetSettingsKeyPath(), name, value);
    }

    std::string ExeFolder() const { return m_exe.Path().string(); }
    const fs::path& Exe() const { return m_exe.Path(); }
    const fs::path& Plugins() const { return m_plugins.Path(); }

    // A registry over the zlib test plug-in, found in the plug-in folder through "Location".
    CompressorRegistry ZlibRegistry() {
        Install(LMV_TEST_COMPRESSOR_ZLIB, Plugins(), "compressor_" + kZlibGuid + ".so");
        // Location counts only while the executable folder holds no plug-in, so a test using this
        // helper must leave that folder empty.
        SetSetting("Location", Plugins().string());
        // Returned as a prvalue, so C++17 builds it directly in the caller's variable without a
        // copy or move.
        return CompressorRegistry(ExeFolder());
    }

private:
    ScopedEnvironment m_env;
    TempFolder m_registry;
    TempFolder m_exe;
    TempFolder m_plugins;
};

// Returns the exception by value so that a test can check code, message and compressor name one by
// one. If nothing is thrown, the test is marked as failed but continues with a dummy exception; an
// exception of another type passes through to GoogleTest.
template <typename Call>
COMRACompressionException CatchCompression(Call&& call) {
    try {
        call();
    } catch (const COMRACompressionException& e) {
        return e;
    }
    ADD_FAILURE() << "no COMRACompressionException";
    return COMRACompressionException(0, "", 0, "", "");
}

// The exception type must be given explicitly, while the call's type is deduced. The handler also
// accepts derived types, so the tests compare the text too.
template <typename Exception, typename Call>
std::string ThrownText(Call&& call) {
    try {
        call();
    } catch (const Exception& e) {
        return e.what();
    }
    ADD_FAILURE() << "nothing thrown";
    return std::string();
}

template <typename T>
void ExpectRoundTrip(ICompressor& compressor, const std::vector<T>& values) {
    const uint8_t* bytes = nullptr;
    uint32_t byteCount = 0;
    ASSERT_TRUE(compressor.Compress(values.data(), static_cast<uint32_t>(values.size()), bytes, byteCount));
    ASSERT_NE(bytes, nullptr);
    // Copied at once because Compress hands out a pointer to memory that the caller did not
    // supply; the check then does not depend on how long that memory stays valid.
    const std::vector<uint8_t> packed(bytes, bytes + byteCount);
    std::vector<T> unpacked = {T(1), T(2)};  // replaced, not appended to
    ASSERT_TRUE(compressor.Decompress(packed, unpacked));
    // Exact comparison, for floating point as well: the codec has to be lossless.
    EXPECT_EQ(unpacked, values);
}

}  // namespace

// Each name carries its own GUID, so a wrongly accepted file shows up as that GUID being
// available. Letter case, braces and a second underscore are tolerated. Text after the GUID, a
// longer prefix, another extension or a suffix after ".so" rules the file out.
TEST_F(CompressorRegistryTest, RegistersPluginNamesByTheirGuid) {
    struct Case {
        std::string fileName;
        std::string guid;
        bool registered;
    };
    const Case cases[] = {
        {"compressor_{5F0C2A8E-3B1D-4C7E-9A64-2D8B1E7F3C90}.so", kZlibGuid, true},  // braces, upper case
        {"COMPRESSOR__11111111-2222-3333-4444-555555555555.SO", "11111111-2222-3333-4444-555555555555", true},
        {"compressor_21111111-2222-3333-4444-555555555555_x.so", "21111111-2222-3333-4444-555555555555",
         false},
        {"decompressor_31111111-2222-3333-4444-555555555555.so", "31111111-2222-3333-4444-555555555555",
         false},
        {"compressor_41111111-2222-3333-4444-555555555555.dll", "41111111-2222-3333-4444-555555555555",
         false},
        {"compressor_51111111-2222-3333-4444-555555555555.so.1", "51111111-2222-3333-4444-555555555555",
         false},
    };
    for (const Case& c : cases) Touch(Exe() / c.fileName);
    // Its name has the accepted form, so being a directory is the one thing that keeps it out.
    fs::create_directory(Exe() / "compressor_61111111-2222-3333-4444-555555555555.so");  // a folder

    const CompressorRegistry registry(ExeFolder());
    for (const Case& c : cases) {
        EXPECT_EQ(registry.IsCompressorAvailable(CGuid(c.guid)), c.registered) << c.fileName;
    }
    EXPECT_FALSE(registry.IsCompressorAvailable(CGuid("61111111-2222-3333-4444-555555555555")));
    // The path keeps the spelling found on disk. One rebuilt from the GUID would miss the file on
    // a case-sensitive file system.
    EXPECT_EQ(registry.GetLibraryPath(CGuid(kZlibGuid)),
              (Exe() / "compressor_{5F0C2A8E-3B1D-4C7E-9A64-2D8B1E7F3C90}.so").string());
    EXPECT_EQ(registry.GetLocation(), "");
}

// A stray file with the plug-in form but no GUID is skipped: it does not empty the registry.
TEST_F(CompressorRegistryTest, NameWithoutValidGuidIsSkippedAndTheOthersStay) {
    Touch(Exe() / ("compressor_" + kOtherGuid + ".so"));
    // Two stray forms: no GUID at all, and a cut-off one in braces. Directory order is
    // unspecified, so the valid file may be met before or after them and has to survive both.
    Touch(Exe() / "compressor_backup-copy.so");
    Touch(Exe() / "COMPRESSOR_{0e1d2c3b-4a59}.SO");
    SetSetting("Standard", kOtherGuid);

    const CompressorRegistry registry(ExeFolder());
    EXPECT_TRUE(registry.IsCompressorAvailable(CGuid(kOtherGuid)));
    CGuid standard;
    EXPECT_TRUE(registry.GetStandardCompressorGuid(standard));
    EXPECT_EQ(standard, CGuid(kOtherGuid));
}

// Builds two registries over the same settings, changing only the executable folder in between.
// Location is a fallback, not an additional source: one plug-in beside the executable hides the
// one there.
TEST_F(CompressorRegistryTest, LocationIsListedOnlyWhenTheExecutableFolderHasNoPlugin) {
    Touch(Plugins() / ("compressor_" + kOtherGuid + ".so"));
    SetSetting("Location", Plugins().string() + "/");
    {
        const CompressorRegistry registry(ExeFolder());
        EXPECT_TRUE(registry.IsCompressorAvailable(CGuid(kOtherGuid)));
        // Reported as written in the setting, trailing slash included.
        EXPECT_EQ(registry.GetLocation(), Plugins().string() + "/");
    }
    Touch(Exe() / ("compressor_" + kZlibGuid + ".so"));
    const CompressorRegistry registry(ExeFolder());
    EXPECT_TRUE(registry.IsCompressorAvailable(CGuid(kZlibGuid)));
    EXPECT_FALSE(registry.IsCompressorAvailable(CGuid(kOtherGuid)));
    // The setting still exists, but a Location that was not used is reported as empty.
    EXPECT_EQ(registry.GetLocation(), "");
}

TEST_F(CompressorRegistryTest, RelativeOrMissingLocationRegistersNothing) {
    const fs::path previous = fs::current_path();
    // From here "plugins" would resolve to a folder with a well-named plug-in, so an empty
    // registry proves that the relative path was refused, not merely that nothing was found.
    fs::current_path(Plugins());
    fs::create_directory("plugins");
    Touch(Plugins() / "plugins" / ("compressor_" + kOtherGuid + ".so"));
    SetSetting("Location", "plugins");
    const CompressorRegistry relative(ExeFolder());
    // The current folder belongs to the whole process. It is restored before the fixture removes
    // the temporary folder, so that later tests do not start in a deleted one.
    fs::current_path(previous);
    EXPECT_FALSE(relative.IsCompressorAvailable(CGuid(kOtherGuid)));
    EXPECT_EQ(relative.GetLocation(), "");

    // An absolute path without a folder behind it must not make the constructor throw.
    SetSetting("Location", (Plugins() / "missing").string());
    const CompressorRegistry missing(ExeFolder());
    EXPECT_FALSE(missing.IsCompressorAvailable(CGuid(kOtherGuid)));
}

// Takes one registry through successive selection states, so the order of the calls matters.
TEST_F(CompressorRegistryTest, StandardWithoutPluginIsForgotten) {
    Touch(Exe() / ("compressor_" + kOtherGuid + ".so"));
    SetSetting("Standard", "{" + kZlibGuid + "}");
    CompressorRegistry registry(ExeFolder());

    // Starts with a real GUID so that the nil check shows the failing call resetting its output.
    CGuid guid(kNoDeleteGuid);
    EXPECT_FALSE(registry.GetStandardCompressorGuid(guid));
    EXPECT_TRUE(guid.IsNil());
    EXPECT_FALSE(registry.IsCompressionEnabled());
    EXPECT_FALSE(registry.GetSelectedCompressorGuid(guid));

    EXPECT_FALSE(registry.SelectCompressor(CGuid(kZlibGuid), true));  // not available
    EXPECT_FALSE(registry.IsCompressionEnabled());                    // nothing selected, no standard
    EXPECT_TRUE(registry.SelectCompressor(CGuid(kOtherGuid), true));
    // Compression needs both the flag and a selected compressor: the refused call above also
    // passed true, yet compression stayed off.
    EXPECT_TRUE(registry.IsCompressionEnabled());
    ASSERT_TRUE(CompressorRegistryAccess(registry).GetSelectedCompressorGuid(guid));
    EXPECT_EQ(guid, CGuid(kOtherGuid));

    // The flag is stored even when nothing is selected by the call.
    EXPECT_FALSE(registry.SelectCompressor(CGuid(), false));
    EXPECT_FALSE(registry.IsCompressionEnabled());
    // The false result above meant that the call selected nothing; the earlier selection is still
    // in place.
    EXPECT_TRUE(registry.GetSelectedCompressorGuid(guid));
}

TEST_F(CompressorRegistryTest, StandardPluginEnablesCompressionOnceSelected) {
    Touch(Exe() / ("compressor_" + kOtherGuid + ".so"));
    SetSetting("Standard", kOtherGuid);
    CompressorRegistry registry(ExeFolder());
    CGuid standard;
    ASSERT_TRUE(registry.GetStandardCompressorGuid(standard));
    // A standard compressor is merely a proposal: until SelectCompressor is called, compression
    // stays off.
    EXPECT_FALSE(registry.IsCompressionEnabled());
    // How the KVF writer selects: the standard one, with compression enabled.
    EXPECT_TRUE(registry.SelectCompressor(standard, true));
    EXPECT_TRUE(registry.IsCompressionEnabled());
}

// A well-formed GUID without a plug-in is dropped quietly, as StandardWithoutPluginIsForgotten
// shows, but text that is no GUID makes the constructor throw.
TEST_F(CompressorRegistryTest, MalformedStandardFailsTheBuild) {
    SetSetting("Standard", "standard-compressor");
    EXPECT_THROW(CompressorRegistry registry(ExeFolder()), QORV::GVL::GENERIC::GuidGenerationException);
}

// The settings come before the first GetCompressorRegistry call because later calls return the
// same object. Another test using it in the same process would meet a registry built from this
// test's folders.
TEST_F(CompressorRegistryTest, ProcessRegistryReadsTheMachineSettings) {
    Install(LMV_TEST_COMPRESSOR_ZLIB, Plugins(), "compressor_" + kZlibGuid + ".so");
    SetSetting("Location", Plugins().string());
    SetSetting("Standard", kZlibGuid);
    CompressorRegistry& registry = GetCompressorRegistry();
    EXPECT_EQ(&registry, &GetCompressorRegistry());
    EXPECT_TRUE(registry.IsCompressorAvailable(CGuid(kZlibGuid)));
    CGuid standard;
    EXPECT_TRUE(registry.GetStandardCompressorGuid(standard));
    EXPECT_EQ(standard, CGuid(kZlibGuid));
}

// A nil or unlisted GUID gives a null pointer, not an exception, so callers have to test the
// result.
TEST_F(CompressorRegistryTest, GetCompressorNeedsARegisteredGuid) {
    CompressorRegistry registry = ZlibRegistry();
    EXPECT_EQ(registry.GetCompressor(CGuid()), nullptr);
    EXPECT_EQ(registry.GetCompressor(CGuid(kOtherGuid)), nullptr);
    EXPECT_NE(registry.GetCompressor(CGuid(kZlibGuid)), nullptr);
}

TEST_F(CompressorRegistryTest, ZlibPluginRoundTripsEveryElementType) {
    CompressorRegistry registry = ZlibRegistry();
    const std::shared_ptr<ICompressor> compressor = registry.GetCompressor(CGuid(kZlibGuid));
    ASSERT_NE(compressor, nullptr);

    std::string text;
    compressor->GetGuid(text);
    EXPECT_EQ(text, kZlibGuid);
    compressor->GetDescription(text);
    EXPECT_EQ(text, "zlib test compressor");
    for (const DataElementType type :
         {DataElementType::Int32, DataElementType::UInt32, DataElementType::Int64, DataElementType::Real32,
          DataElementType::Real64}) {
        EXPECT_TRUE(compressor->Supports(type)) << static_cast<int>(type);
    }
    // For a value without a codec, Supports answers false and does not throw.
    EXPECT_FALSE(compressor->Supports(DataElementType::Unknown));
    EXPECT_FALSE(compressor->Supports(static_cast<DataElementType>(8)));

    ExpectRoundTrip<double>(*compressor,
                            {0.0, -1.5, 1e300, std::numeric_limits<double>::denorm_min(), 42.25});
    ExpectRoundTrip<float>(*compressor, {1.0f, -2.5f, 3e38f});
    ExpectRoundTrip<int64_t>(*compressor, {std::numeric_limits<int64_t>::min(), 0, 7});
    ExpectRoundTrip<uint32_t>(*compressor, {0u, 0xFFFFFFFFu, 12345u});
    ExpectRoundTrip<int32_t>(*compressor, std::vector<int32_t>(10000, -3));
    // data() of an empty vector may be null, so Compress has to accept that with a count of 0. It
    // must still deliver a non-null result, and Decompress must then remove the two preset
    // elements.
    ExpectRoundTrip<int32_t>(*compressor, {});
}

// A text supplied by the plug-in becomes the message under CompressionPluginError. A failure
// without a text gets CompressionCallFailed, as the minimal plug-in shows below.
TEST_F(CompressorRegistryTest, PluginFailureWithItsOwnTextIsCode1799) {
    CompressorRegistry registry = ZlibRegistry();
    const std::shared_ptr<ICompressor> compressor = registry.GetCompressor(CGuid(kZlibGuid));
    ASSERT_NE(compressor, nullptr);
    // These bytes have to get as far as zlib's uncompress, whose -3 is Z_DATA_ERROR, the result
    // for corrupt input.
    const std::vector<uint8_t> garbage = {3, 0, 0, 0, 0xde, 0xad, 0xbe, 0xef};
    std::vector<double> values = {1.0};
    const COMRACompressionException e = CatchCompression([&] { compressor->Decompress(garbage, values); });
    EXPECT_EQ(e.GetErrorCode(), OmraError::CompressionPluginError);
    EXPECT_EQ(e.GetMessage(), "test compressor: zlib uncompress failed with -3");
    EXPECT_EQ(e.GetCompressorName(), kZlibGuid);
    EXPECT_EQ(std::string(e.what()),
              "test compressor: zlib uncompress failed with -3 (compressor: " + kZlibGuid + ")");
    EXPECT_EQ(values, std::vector<double>{1.0});  // untouched on failure
}

// Uses CompressionImpl directly, with no registry. Construction succeeds although functions are
// absent: missing texts and codecs surface at the call, whereas a missing delete function already
// fails the load.
TEST_F(CompressorRegistryTest, PluginWithoutTextsOrCodecsReportsCode1793) {
    const fs::path path = Install(LMV_TEST_COMPRESSOR_MINIMAL, Plugins(), "compressor_" + kOtherGuid + ".so");
    CompressionImpl compressor(path.string());
    std::string text = "kept";

    COMRACompressionException e = CatchCompression([&] { compressor.GetGuid(text); });
    EXPECT_EQ(e.GetErrorCode(), OmraError::CompressionCallFailed);
    EXPECT_EQ(e.GetMessage(), "CompressionImpl::GetGuid");
    // The file name contains a GUID, but it does not stand in for the one the plug-in fails to
    // report.
    EXPECT_EQ(e.GetCompressorName(), "");

    e = CatchCompression([&] { compressor.GetDescription(text); });
    EXPECT_EQ(e.GetErrorCode(), OmraError::CompressionCallFailed);
    EXPECT_EQ(e.GetMessage(), "CompressionImpl::GetDescription");
    EXPECT_EQ(text, "kept");

    // Only half of the Int32 pair exists, and that half fails without an error text.
    EXPECT_FALSE(compressor.Supports(DataElementType::Int32));
    const int32_t values[] = {1, 2};
    const uint8_t* bytes = nullptr;
    uint32_t byteCount = 0;
    // Called although Supports said false: the half that exists runs, fails, and is reported with
    // the generic message.
    e = CatchCompression([&] { compressor.Compress(values, 2, bytes, byteCount); });
    EXPECT_EQ(e.GetErrorCode(), OmraError::CompressionCallFailed);
    EXPECT_EQ(std::string(e.what()), "Compress / Decompress (compressor: )");

    // For double the outcome is the same code and message as for the failing Int32 function.
    std::vector<double> unpacked;
    e = CatchCompression([&] { compressor.Decompress(std::vector<uint8_t>{1, 2, 3}, unpacked); });
    EXPECT_EQ(e.GetErrorCode(), OmraError::CompressionCallFailed);
    EXPECT_EQ(e.GetMessage(), "Compress / Decompress");
}

// The first two modules load but are unusable, which gives std::invalid_argument with the GUID. A
// file that cannot be loaded gives std::runtime_error with the path as passed in.
TEST_F(CompressorRegistryTest, LoadFailuresNameTheLibrary) {
    const fs::path noDelete =
        Install(LMV_TEST_COMPRESSOR_NO_DELETE, Plugins(), "compressor_" + kNoDeleteGuid + ".so");
    EXPECT_EQ(ThrownText<std::invalid_argument>([&] { CompressionImpl compressor(noDelete.string()); }),
              "invalid compression dll (missing functions): " + kNoDeleteGuid);

    const fs::path nullCreate =
        Install(LMV_TEST_COMPRESSOR_NULL_CREATE, Plugins(), "compressor_" + kNullCreateGuid + ".so");
    EXPECT_EQ(ThrownText<std::invalid_argument>([&] { CompressionImpl compressor(nullCreate.string()); }),
              "invalid compressor handle for: " + kNullCreateGuid);

    const fs::path notALibrary = Plugins() / ("compressor_" + kOtherGuid + ".so");
    Touch(notALibrary);
    const std::string prefix = "could not load compression dll: \nLoading dll " + notALibrary.string() +
                               " failed with system error code ";
    // Only the start is compared, since the rest depends on the system.
    EXPECT_EQ(ThrownText<std::runtime_error>([&] {
                  CompressionImpl compressor(notALibrary.string());
              }).substr(0, prefix.size()),
              prefix);

    // Never through a search path or the current folder.
    EXPECT_EQ(ThrownText<std::runtime_error>([&] {
                  // The dynamic loader could find this bare name by searching, so the failure
                  // shows that no search takes place. rfind with position 0 can match only at the
                  // start, which makes it a prefix test.
                  CompressionImpl compressor("libz.so.1");
              }).rfind("could not load compression dll: \nLoading dll libz.so.1 failed", 0),
              0u);
}

TEST_F(CompressorRegistryTest, EachCompressorLoadsTheLibraryAnew) {
    CompressorRegistry registry = ZlibRegistry();
    std::shared_ptr<ICompressor> first = registry.GetCompressor(CGuid(kZlibGuid));
    const std::shared_ptr<ICompressor> second = registry.GetCompressor(CGuid(kZlibGuid));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    first.reset();  // deletes its handle and releases its reference on the library
    // The second compressor still needs the library's code, so this fails if releasing the first
    // one unloaded it.
    ExpectRoundTrip<double>(*second, {1.0, 2.0});
}
