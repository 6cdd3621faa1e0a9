/*
 * Checks how an analysis is opened through the registry that maps format ids to opener functions,
 * and the rules of the registries themselves. A static initialiser puts fake openers into the
 * process-wide read registry. The opening tests then create files in a temporary folder so that a
 * certain format is detected, call READ::IAcquiredData::Open and look at the returned object, the
 * recorded path or the exception. The tests of the registration rules work on local registries, so
 * they leave the shared one as it is.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_factory.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_factory_serialization.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omradef/read_interfaces.h"
#include "omra/src/omrageneric/factory_registry.h"
#include "tests/support/fake_transformator_factory.h"
#include "tests/support/scoped_environment.h"

using namespace QORV::OMRA;
using lumivane::test::TempFolder;
namespace fs = std::filesystem;

namespace {

// An analysis that remembers the path it was opened with and delivers nothing.
class FakeAcquiredData : public READ::IAcquiredData {
public:
    explicit FakeAcquiredData(std::string openedPath) : path(std::move(openedPath)) {}
    // Tests reach this by casting the interface returned by Open back to the fake. Being const, it
    // still holds what the opener received.
    const std::string path;

    READ::CGuid GetSecondaryGuid() const override { return READ::CGuid(); }
    int32_t QueryCapability(int32_t) const override { return READ::kNotProvided; }
    int32_t GetAnalysisGuid(READ::CGuid& guid) const override {
        guid = READ::CGuid();
        return READ::kNoValue;
    }
    bool IsBeingAcquired() const override { return false; }
    int32_t Refresh() const override { return READ::kNoValue; }
    std::shared_ptr<const READ::IAcquiredDataMetaInfo> GetMetaInfo() const override { return nullptr; }
    std::shared_ptr<const READ::IInstrumentInfo> GetInstrumentInfo() const override { return nullptr; }
    std::shared_ptr<const READ::IAcquiredDataParameter> GetParameters() const override { return nullptr; }
    std::shared_ptr<const READ::IQuickInfo> GetQuickInfo() const override { return nullptr; }
    std::shared_ptr<const READ::IExtensionObject> GetExtensionObject() const override { return nullptr; }
    // The list is emptied before kNoValue is returned, so a caller that reuses a vector does not
    // find old entries in it.
    int32_t GetSegments(std::vector<std::shared_ptr<const READ::ISegment>>& segments) const override {
        segments.clear();
        return READ::kNoValue;
    }
    int32_t GetSegmentsSinceRefresh(
        std::vector<std::shared_ptr<const READ::ISegment>>& segments) const override {
        return GetSegments(segments);
    }
    int32_t GetSpectra(std::vector<std::shared_ptr<const READ::IMSSpectrum>>& spectra) const override {
        spectra.clear();
        return READ::kNoValue;
    }
    int32_t RefreshAndGetSpectra(
        std::vector<std::shared_ptr<const READ::IMSSpectrum>>& spectra) const override {
        return GetSpectra(spectra);
    }
    int32_t GetSpectraSinceLast(std::vector<std::shared_ptr<const READ::IMSSpectrum>>&) const override {
        return READ::kDelivered;
    }
    int32_t GetSpectrumIdIndexMap(std::map<double, int32_t>& idToIndex) const override {
        idToIndex.clear();
        return READ::kNoValue;
    }
    int32_t GetGuidIndexMap(std::map<READ::CGuid, int32_t>& guidToIndex) const override {
        guidToIndex.clear();
        return READ::kNoValue;
    }
    READ::AnalysisKind GetAnalysisKind() const override { return READ::AnalysisKind{0, 1, 0, 0}; }
};

// The list is created on the first call, so it exists whenever an opener runs, whatever the order
// of static initialisation. It is shared by the whole program, so a test must clear it before it
// checks the contents.
std::vector<std::string>& OpenedPaths() {
    static std::vector<std::string> paths;
    return paths;
}

// Registered while the program loads, as the back ends register theirs. The ids are ones that
// no back end of the system registers, so these stay the first registrations.
const bool kFakeOpenersRegistered = [] {
    // The registry is fetched through a function rather than named as a global object, and this
    // runs before main. The registrations stay for the whole run, so each test here sees the same
    // openers.
    ReadFactoryRegistry& registry = GetReadFactoryRegistry();
    registry.RegisterAcquiredDataOpener(
        [](const std::string& path) -> std::shared_ptr<const READ::IAcquiredData> {
            OpenedPaths().push_back(path);
            return std::make_shared<FakeAcquiredData>(path);
        },
        DataFormatId::RztStorageIndex);
    // Two openers fail on purpose, this one with an exception of the COMRA family and the next
    // with a plain std::runtime_error, because Open passes the first on unchanged and wraps the
    // second.
    registry.RegisterAcquiredDataOpener(
        [](const std::string&) -> std::shared_ptr<const READ::IAcquiredData> {
            throw COMRAContentException(133, __FILE__, __LINE__, "damaged analysis");
        },
        DataFormatId::ExtensionMmd);
    registry.RegisterAcquiredDataOpener(
        [](const std::string&) -> std::shared_ptr<const READ::IAcquiredData> {
            throw std::runtime_error("disk on fire");
        },
        DataFormatId::ExtensionRaw);
    // An empty function takes the id without giving anything to call. Finding this entry succeeds,
    // yet Open has to treat the format as one without an opener.
    registry.RegisterAcquiredDataOpener(ReadFactoryRegistry::AcquiredDataOpener(),
                                        DataFormatId::ExtensionCdf);
    // A later registration of an id is ignored.
    registry.RegisterAcquiredDataOpener(
        [](const std::string&) -> std::shared_ptr<const READ::IAcquiredData> { return nullptr; },
        DataFormatId::RztStorageIndex);
    // The value exists so that the lambda can run as the initialiser of a constant.
    return true;
}();

void Touch(const fs::path& path) {
    // The folders come first because a file stream does not create them. The stream is a
    // temporary, so the file is written and closed when the next statement ends, before a test
    // opens it.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << "x";
}

// Gives the error code of a failed opening, or -1000 if the analysis opens, which is none of the
// codes expected here. An exception outside the COMRABaseException family is not caught and fails
// the test.
int32_t OpenErrorCode(const std::string& path) {
    try {
        READ::IAcquiredData::Open(path);
    } catch (const COMRABaseException& e) {
        return e.GetErrorCode();
    }
    return -1000;
}

// The registry only stores and hands out the factory; none of its operations is called.
struct FakeSerializationFactory : qorv::calibration::ICalibrationTransformatorFactorySerialization {
    using TransformatorPtr = qorv::calibration::ICalibrationTransformatorPtr;
    void SerializeToBlob(TransformatorPtr, std::vector<unsigned char>&) const override { Unused(); }
    void SerializeToBlob(TransformatorPtr, std::vector<unsigned char>&, uint8_t, uint8_t, uint8_t,
                         uint8_t) const override {
        Unused();
    }
    TransformatorPtr DeserializeFromBlob(const std::vector<unsigned char>&) const override { Unused(); }
    void SerializeToString(TransformatorPtr, std::string&) const override { Unused(); }
    TransformatorPtr DeserializeFromString(const std::string&) const override { Unused(); }
    int GetStringVersionNumberOfStringPrefix(const std::string&) const override { Unused(); }
    // Being noreturn, it lets the overrides with a result leave out a return statement. An
    // unexpected call ends in an exception instead of a made-up value.
    [[noreturn]] static void Unused() { throw std::logic_error("not used by the registry"); }
};
using FakeCompatibilityFactory = lumivane::test::FakeTransformatorFactory;

}  // namespace

TEST(ReadFactoryRegistryTest, RegistrationsOfStaticInitialisersAreVisible) {
    ASSERT_TRUE(kFakeOpenersRegistered);
    ReadFactoryRegistry::AcquiredDataOpener opener;
    EXPECT_TRUE(GetReadFactoryRegistry().FindAcquiredDataOpener(opener, DataFormatId::RztStorageIndex));
    EXPECT_TRUE(opener);
    // The result tells whether the id is registered, not whether the opener can be called, so a
    // caller has to test the opener as well.
    EXPECT_TRUE(GetReadFactoryRegistry().FindAcquiredDataOpener(opener, DataFormatId::ExtensionCdf));
    EXPECT_FALSE(opener) << "an empty opener is stored as it was registered";
    EXPECT_FALSE(GetReadFactoryRegistry().FindAcquiredDataOpener(opener, DataFormatId::ExtensionSer));
}

TEST(AcquiredDataOpenTest, HandsThePathAsGivenToTheOpenerOfTheDetectedFormat) {
    TempFolder folder;
    // The file inside the folder is what identifies the format; the path opened below is that of
    // the folder run.d.
    Touch(folder.Path() / "run.d" / "storage.rzt_idx");
    // Leading blanks, a trailing backslash and a trailing blank must not hinder the detection, and
    // yet the opener has to receive the string with all of them.
    const std::string path = "  " + (folder.Path() / "run.d").string() + "\\ ";
    OpenedPaths().clear();

    const std::shared_ptr<const READ::IAcquiredData> analysis = READ::IAcquiredData::Open(path);

    ASSERT_NE(analysis, nullptr) << "the first registration of the id stays";
    EXPECT_EQ(dynamic_cast<const FakeAcquiredData&>(*analysis).path, path);
    // One entry means that the opener ran once for one call of Open.
    EXPECT_EQ(OpenedPaths(), std::vector<std::string>{path});

    // The variable starts as Unknown, so RztStorageIndex can have come from nowhere but Open.
    DataFormatId detected = DataFormatId::Unknown;
    EXPECT_NE(READ::IAcquiredData::Open(path, detected), nullptr);
    EXPECT_EQ(detected, DataFormatId::RztStorageIndex);
}

TEST(AcquiredDataOpenTest, ReportsWhyAnAnalysisCannotBeOpened) {
    TempFolder folder;
    Touch(folder.Path() / "x.csv");
    Touch(folder.Path() / "x.abcd");
    Touch(folder.Path() / "x.cdf");
    // The folder itself is opened, with a second file beside run.ser. It must fail with 51, like
    // x.cdf whose opener is empty, and not with the 48 of x.abcd.
    Touch(folder.Path() / "series" / "notes.txt");
    Touch(folder.Path() / "series" / "run.ser");

    EXPECT_EQ(OpenErrorCode((folder.Path() / "x.csv").string()), 51);
    EXPECT_EQ(OpenErrorCode((folder.Path() / "x.cdf").string()), 51) << "an empty opener counts as none";
    EXPECT_EQ(OpenErrorCode((folder.Path() / "series").string()), 51);
    EXPECT_EQ(OpenErrorCode((folder.Path() / "x.abcd").string()), 48);
    // The check before has shown that this path throws, so the type and the text are left to test.
    // Another type of exception would escape and fail the test.
    try {
        READ::IAcquiredData::Open((folder.Path() / "x.abcd").string());
    } catch (const COMRAFactoryException& e) {
        EXPECT_STREQ(e.what(), "READ::IAcquiredData::Open");
    }
    try {
        // Nothing creates "gone". The exception must name the path, so that a caller can report
        // which file was missing.
        READ::IAcquiredData::Open((folder.Path() / "gone").string());
        FAIL() << "no exception";
    } catch (const COMRAFileException& e) {
        EXPECT_EQ(e.GetErrorCode(), OmraError::FileMissing);
        EXPECT_EQ(e.GetFileName(), (folder.Path() / "gone").string());
    }
}

TEST(AcquiredDataOpenTest, PassesOpenerDataAccessExceptionsAndKeepsTheTextOfOthers) {
    TempFolder folder;
    Touch(folder.Path() / "x.mmd");
    Touch(folder.Path() / "x.raw");
    try {
        // The type, the code and the text must all arrive as thrown: a wrapped exception would
        // miss this catch or show another text.
        READ::IAcquiredData::Open((folder.Path() / "x.mmd").string());
        FAIL() << "no exception";
    } catch (const COMRAContentException& e) {
        EXPECT_EQ(e.GetErrorCode(), 133);
        EXPECT_STREQ(e.what(), "damaged analysis");
    }
    try {
        READ::IAcquiredData::Open((folder.Path() / "x.raw").string());
        FAIL() << "no exception";
    } catch (const COMRABaseException& e) {
        // The catch also accepts derived classes, so the dynamic type is compared: the wrapped
        // error must be exactly the base class.
        EXPECT_EQ(typeid(e), typeid(COMRABaseException));
        EXPECT_EQ(e.GetErrorCode(), OmraError::UnknownFailure);
        // The wrapper puts the name of the opening function before the original text and adds the
        // path, so neither the cause nor the file is lost.
        EXPECT_EQ(e.GetMessage(), "READ::IAcquiredData::Open: disk on fire");
        EXPECT_EQ(e.GetFilePath(), (folder.Path() / "x.raw").string());
    }
}

TEST(FactoryRegistryTest, FirstRegistrationOfAnIdWins) {
    ReadFactoryRegistry read;
    const auto first = [](const std::string&) -> std::shared_ptr<const READ::IAcquiredData> {
        return std::make_shared<FakeAcquiredData>("first");
    };
    // This one returns null while the first returns an object, so calling the opener that was
    // found tells which registration was kept.
    const auto second = [](const std::string&) -> std::shared_ptr<const READ::IAcquiredData> {
        return nullptr;
    };
    EXPECT_TRUE(read.RegisterAcquiredDataOpener(first, DataFormatId::Kvf));
    EXPECT_FALSE(read.RegisterAcquiredDataOpener(second, DataFormatId::Kvf));
    ReadFactoryRegistry::AcquiredDataOpener found;
    ASSERT_TRUE(read.FindAcquiredDataOpener(found, DataFormatId::Kvf));
    EXPECT_NE(found("x"), nullptr);
    // An empty function is accepted and occupies its id; the second attempt returns false just as
    // it would after a real opener.
    EXPECT_TRUE(read.RegisterProcessedDataOpener(nullptr, DataFormatId::VoxenFolder));
    EXPECT_FALSE(read.RegisterProcessedDataOpener(nullptr, DataFormatId::VoxenFolder));

    WriteFactoryRegistry write;
    int called = 0;
    EXPECT_TRUE(write.RegisterAcquiredDataCreator(
        [&](const std::string&, int32_t, int32_t) -> std::shared_ptr<WRITE::IAcquiredData> {
            ++called;
            return nullptr;
        },
        DataFormatId::Kvf));
    EXPECT_FALSE(write.RegisterAcquiredDataCreator(nullptr, DataFormatId::Kvf));
    WriteFactoryRegistry::AcquiredDataCreator creator;
    ASSERT_TRUE(write.FindAcquiredDataCreator(creator, DataFormatId::Kvf));
    // The call proves that the first creator was kept. Had the null registration replaced it,
    // calling the empty std::function would throw std::bad_function_call.
    creator("out", 0, 0);
    EXPECT_EQ(called, 1);
    EXPECT_TRUE(write.RegisterProcessedDataCreator(nullptr, DataFormatId::VoxenFolder));
    EXPECT_FALSE(write.RegisterProcessedDataCreator(nullptr, DataFormatId::VoxenFolder));
}

TEST(TransformatorSerializationRegistryTest, FactoriesAreMissingUntilRegisteredAndTheFirstStays) {
    TransformatorSerializationRegistry registry;
    // The unary plus turns both lambdas into the same function pointer type; without it they would
    // have different types and could not share one braced list.
    for (const auto& get :
         {+[](const TransformatorSerializationRegistry& r) { r.GetSerializationFactory(); },
          +[](const TransformatorSerializationRegistry& r) { r.GetCompatibilityFactory(); }}) {
        try {
            get(registry);
            FAIL() << "no exception";
        } catch (const COMRAFactoryException& e) {
            EXPECT_EQ(e.GetErrorCode(), OmraError::FactoryNotRegistered);
            EXPECT_STREQ(e.what(), "Factory for calibration serialization is not registered");
        }
    }

    try {
        // Null is refused with an exception here, unlike in the opener registries, where an empty
        // function is stored.
        registry.RegisterSerializationFactory(nullptr);
        FAIL() << "no exception";
    } catch (const COMRAFactoryException& e) {
        EXPECT_EQ(e.GetErrorCode(), OmraError::InvalidFactory);
        EXPECT_STREQ(e.what(), "invalid factory for transformator serialization");
    }
    try {
        registry.RegisterCompatibilityFactory(nullptr);
        FAIL() << "no exception";
    } catch (const COMRAFactoryException& e) {
        EXPECT_EQ(e.GetErrorCode(), OmraError::InvalidFactory);
        EXPECT_STREQ(e.what(), "invalid compatibility factory for transformator serialization");
    }

    const auto serialization = std::make_shared<FakeSerializationFactory>();
    const auto compatibility = std::make_shared<FakeCompatibilityFactory>();
    EXPECT_TRUE(registry.RegisterSerializationFactory(serialization));
    EXPECT_FALSE(registry.RegisterSerializationFactory(std::make_shared<FakeSerializationFactory>()));
    // With a factory already stored, null still throws rather than returning false, so it is not
    // treated as just another late registration.
    EXPECT_THROW(registry.RegisterSerializationFactory(nullptr), COMRAFactoryException);
    EXPECT_TRUE(registry.RegisterCompatibilityFactory(compatibility));
    EXPECT_FALSE(registry.RegisterCompatibilityFactory(std::make_shared<FakeCompatibilityFactory>()));
    // Comparing shared pointers compares identity, which matters because the refused factories are
    // of the same types as the stored ones.
    EXPECT_EQ(registry.GetSerializationFactory(), serialization);
    EXPECT_EQ(registry.GetCompatibilityFactory(), compatibility);
}
