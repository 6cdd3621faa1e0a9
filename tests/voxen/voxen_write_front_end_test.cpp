// The Voxen write front end: what the write-interface operations store, which objects the
// creators hand out, where spectra and peak lists are written and what is refused.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "backends/voxen/frontend/voxen_util.h"
#include "backends/voxen/writer/voxen_openers.h"
#include "backends/voxen/writer/voxen_write_acquisition_data.h"
#include "backends/voxen/writer/voxen_write_processed_data.h"
#include "backends/voxen/writer/voxen_write_records.h"
#include "backends/voxen/writer/voxen_write_spectrum_data.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_factory_serialization.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrageneric/factory_registry.h"
#include "omra/src/omrageneric/flush_device.h"
#include "tests/support/scoped_file_size_limit.h"
#include "tests/support/temp_folder.h"
#include "tests/voxen/scoped_voxen_definitions_folder.h"
#include "tests/voxen/voxen_write_test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace QORV::OMRA;
using lumivane::test::DefinitionId;
using lumivane::test::ScopedVoxenDefinitionsFolder;
using lumivane::test::SetNumberByName;
using lumivane::test::SetTextByName;
using lumivane::test::ShippedDefinitions;
using lumivane::test::TempFolder;
using lumivane::test::TreeListing;
using VOXEN::CVoxenWriteAcquisitionData;
using VOXEN::CVoxenWritePeakList;
using VOXEN::CVoxenWriteProcessedData;
using VOXEN::CVoxenWriteSpectrumParameter;
using VOXEN::CVoxenWriteSpectrumProcData;
using VOXEN::CVoxenWriteSpectrumRawData;

// Runs `call` and answers the data-access error code it raised; -1 when it raised none.
template <class Call>
int32_t ErrorCodeOf(Call&& call, std::string* message = nullptr) {
    // Catching the base class covers the derived content and calibration errors too; exceptions
    // outside that family pass through and fail the test. The message is written only when an
    // error was raised, so a string reused across calls keeps the text of the previous error.
    try {
        call();
    } catch (const COMRABaseException& error) {
        if (message != nullptr) *message = error.GetMessage();
        return error.GetErrorCode();
    }
    return -1;
}

// A spectrum parameter of another writer: it never reaches the Voxen device.
class ForeignParameter final : public WRITE::IMSSpectrumParameter {
public:
    // Each setter answers 2, as the Voxen record does for a value it takes. A refusal of this
    // object therefore comes from its type and not from a setter that failed.
    int32_t SetParameterValues(const std::vector<std::pair<int32_t, std::vector<std::string>>>&) override {
        return 2;
    }
    int32_t SetParameterValues(const std::vector<std::pair<int32_t, std::vector<double>>>&) override {
        return 2;
    }
    int32_t SetParameterValues(const std::vector<std::pair<int32_t, std::vector<int32_t>>>&) override {
        return 2;
    }
    int32_t SetParameterValues(const std::vector<std::pair<int32_t, std::string>>&) override { return 2; }
    int32_t SetParameterValues(const std::vector<std::pair<int32_t, double>>&) override { return 2; }
    int32_t SetParameterValues(const std::vector<std::pair<int32_t, int32_t>>&) override { return 2; }
    int32_t SetSpectrumGuid(const WRITE::CGuid&) override { return 2; }
    int32_t SetCalibrationTransformator(const WRITE::CalibrationTransformatorPtr&) override { return 2; }
    int32_t SetDoubleList(const std::vector<double>&, double) override { return 2; }
    int32_t SetTimeStamp(double) override { return 2; }
    int32_t SetKeyCode0(int32_t) override { return 2; }
    int32_t SetKeyCode2(int32_t) override { return 2; }
    int32_t SetKeyCode1(int32_t) override { return 2; }
    int32_t SetReservedPairA(int32_t, int32_t) override { return 2; }
    int32_t SetReservedPairB(int32_t, int32_t) override { return 2; }
    int32_t SetReservedPairC(int32_t, int32_t) override { return 2; }
    // Answers 2 without touching the device. A writer that relied on this answer alone would go on
    // with whatever record the device held from the spectrum before.
    int32_t Accept(WRITE::FlushDevice&) override { return 2; }
};

class VoxenWriteFrontEnd : public ::testing::Test {
protected:
    // Members are initialised in the order of their declaration, not of this list, so the
    // definitions folder is set up before the shipped definitions are requested.
    VoxenWriteFrontEnd() : m_tables(LMV_VOXEN_TABLES_DIR), m_definitions(ShippedDefinitions(1)) {}

    // Names the folder without creating it, which lets tests assert that a refused call has not
    // brought it into being.
    std::string Analysis() const { return (m_temp.Path() / "Sample").string(); }

    // An acquired-data writer on the analysis folder with the TOF definitions.
    std::shared_ptr<WRITE::IAcquiredData> AcquiredWriter() const {
        auto writer = CVoxenWriteAcquisitionData::Create(Analysis(), 0, 0);
        // This has to come before the first CreateSpectrumParameter, which answers null as long as
        // the writer has no definitions.
        EXPECT_EQ(writer->CreateMetaInfo()->SetParameterDefinitionCollection(m_definitions), 2);
        return writer;
    }

    // A TOF spectrum parameter of `writer`, positive, mode 1.
    std::shared_ptr<WRITE::IMSSpectrumParameter> TofParameter(WRITE::IAcquiredData& writer) const {
        // The result is used without a null check, so the writer passed in must already have its
        // definitions. Calibration, mode and polarity are set here; the folder and segment are
        // left to the tests.
        auto parameter = writer.CreateSpectrumParameter();
        EXPECT_EQ(parameter->SetCalibrationTransformator(lumivane::test::TofTransformator()), 2);
        EXPECT_EQ(parameter->SetKeyCode1(1), 2);
        EXPECT_EQ(parameter->SetKeyCode0(0), 2);
        return parameter;
    }

    static std::shared_ptr<WRITE::IMSSpectrumRawData> RawData(WRITE::IAcquiredData& writer,
                                                              const std::vector<int32_t>& values) {
        // The int32_t values match the storage type of raw data, so no conversion takes part in
        // tests that are about folders and files.
        auto data = writer.CreateSpectrumRawData();
        EXPECT_EQ(data->SetIntensities(values), 2);
        return data;
    }

    static const CVoxenWriteSpectrumParameter& Record(const std::shared_ptr<WRITE::IMSSpectrumParameter>& p) {
        // The cast to a reference throws std::bad_cast for an object of another writer instead of
        // giving null. The result refers into the object, so the shared pointer has to stay alive
        // while the record is read.
        return dynamic_cast<const CVoxenWriteSpectrumParameter&>(*p);
    }

    // These are destroyed in reverse order, so the temporary folder goes before the definitions
    // folder setting is undone.
    ScopedVoxenDefinitionsFolder m_tables;
    TempFolder m_temp;
    WRITE::ParameterDefinitionMap m_definitions;
};

TEST_F(VoxenWriteFrontEnd, RegistersBothCreatorsUnderTheVoxenFormat) {
    ASSERT_TRUE(RegisterVoxenOpeners());
    WriteFactoryRegistry::AcquiredDataCreator acquired;
    WriteFactoryRegistry::ProcessedDataCreator processed;
    // Assertions that stop the test are needed here, because calling an empty creator below would
    // throw instead of reporting what was not registered.
    ASSERT_TRUE(GetWriteFactoryRegistry().FindAcquiredDataCreator(acquired, DataFormatId::VoxenFolder));
    ASSERT_TRUE(GetWriteFactoryRegistry().FindProcessedDataCreator(processed, DataFormatId::VoxenFolder));
    ASSERT_TRUE(acquired && processed);
    // The creators return the interface type; the cast gives null if the registry handed out a
    // writer of some other class.
    EXPECT_NE(std::dynamic_pointer_cast<CVoxenWriteAcquisitionData>(acquired(Analysis(), 7, 9)), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<CVoxenWriteProcessedData>(processed(Analysis())), nullptr);
}

TEST_F(VoxenWriteFrontEnd, ParameterOperationsStoreValuesByDefinition) {
    auto writer = CVoxenWriteAcquisitionData::Create(Analysis(), 0, 0);
    EXPECT_EQ(writer->CreateSpectrumParameter(), nullptr) << "no definitions yet";
    ASSERT_EQ(writer->CreateMetaInfo()->SetParameterDefinitionCollection(m_definitions), 2);
    const auto parameter = writer->CreateSpectrumParameter();
    ASSERT_NE(parameter, nullptr);
    const CVoxenWriteSpectrumParameter& record = Record(parameter);

    // An empty list is no error: it answers 0, whereas an unknown id throws. The vector type is
    // spelled out in these calls because it selects the overload, and with it the value type the
    // id is looked up under.
    EXPECT_EQ(parameter->SetParameterValues(std::vector<std::pair<int32_t, int32_t>>{}), 0);
    std::string message;
    EXPECT_EQ(
        ErrorCodeOf(
            [&] {
                (void)parameter->SetParameterValues(std::vector<std::pair<int32_t, double>>{{987654, 1.0}});
            },
            &message),
        OmraError::VoxenUnknownParameterId);
    EXPECT_EQ(message, "Unknown Parameter Id: 987654");
    // An id of another value type is unknown as well: "SEGNO" is an int.
    EXPECT_EQ(ErrorCodeOf([&] {
                  (void)parameter->SetParameterValues(std::vector<std::pair<int32_t, std::string>>{
                      {DefinitionId(m_definitions, "SEGNO"), "3"}});
              }),
              OmraError::VoxenUnknownParameterId);

    EXPECT_EQ(SetNumberByName(*parameter, m_definitions, "SEGNO", 3), 2);
    EXPECT_EQ(SetTextByName(*parameter, m_definitions, "ACQMETH", "method.m"), 2);
    // The record keeps its values by parameter name, not by id, and holds int and double
    // parameters alike as double, so SEGNO comes back as 3.0.
    EXPECT_EQ(record.GetNumbers().at("SEGNO"), 3.0);
    EXPECT_EQ(record.GetTexts().at("ACQMETH"), "method.m");

    struct CodeCase {
        const char* name;
        // A pointer to the interface's member function lets one table drive both setters; the call
        // still dispatches to the Voxen record.
        int32_t (WRITE::IMSSpectrumParameter::*operation)(int32_t);
        int32_t code;
        int32_t result;
        std::map<std::string, double> stored;  // numbers expected after the call
    };
    // The rows run in order on one record and build on each other. Mode 3 and polarity 2 answer 0
    // and must leave the values of the row before them, which is why their expected numbers
    // repeat. Polarity is inverted on its way into POLARI: code 0 is stored as 1 and code 1 as 0.
    const CodeCase codes[] = {
        {"mode 2", &WRITE::IMSSpectrumParameter::SetKeyCode1, 2, 2, {{"SPType", 0.0}, {"AQOP_m", 1.0}}},
        {"mode 3", &WRITE::IMSSpectrumParameter::SetKeyCode1, 3, 0, {{"SPType", 0.0}, {"AQOP_m", 1.0}}},
        {"mode 5", &WRITE::IMSSpectrumParameter::SetKeyCode1, 5, 2, {{"SPType", 1.0}, {"AQOP_m", 1.0}}},
        {"positive", &WRITE::IMSSpectrumParameter::SetKeyCode0, 0, 2, {{"POLARI", 1.0}}},
        {"negative", &WRITE::IMSSpectrumParameter::SetKeyCode0, 1, 2, {{"POLARI", 0.0}}},
        {"polarity 2", &WRITE::IMSSpectrumParameter::SetKeyCode0, 2, 0, {{"POLARI", 0.0}}},
    };
    for (const CodeCase& c : codes) {
        // The parentheses around the member access are required, since the call operator binds
        // tighter than the pointer-to-member operator.
        EXPECT_EQ(((*parameter).*(c.operation))(c.code), c.result) << c.name;
        for (const auto& [key, value] : c.stored) EXPECT_EQ(record.GetNumbers().at(key), value) << c.name;
    }

    EXPECT_EQ(parameter->SetDoubleList({}, 0.0), 0);
    // Just a list with exactly one mass is taken. The count check that follows shows that the
    // first of two masses was not stored before the list was turned down.
    EXPECT_EQ(parameter->SetDoubleList({500.5, 250.25}, 0.0), 0);
    EXPECT_EQ(record.GetNumbers().count("Parent"), 0u);
    EXPECT_EQ(parameter->SetDoubleList({500.5}, 0.0), 2);
    EXPECT_EQ(record.GetNumbers().at("Parent"), 500.5);

    const WRITE::CGuid guid = WRITE::CGuid::Create();
    EXPECT_EQ(parameter->SetSpectrumGuid(guid), 2);
    EXPECT_EQ(record.GetSpectrumGuid(), guid);
    // One GUID ends up in three places: the record's own field and the texts ID and ID_raw. A
    // change to the setter has to keep them equal.
    EXPECT_EQ(record.GetTexts().at("ID"), guid.ToString());
    EXPECT_EQ(record.GetTexts().at("ID_raw"), guid.ToString());
}

TEST_F(VoxenWriteFrontEnd, CalibrationTakesOverTheConstantsAndRefusesIcr) {
    auto writer = AcquiredWriter();
    const auto parameter = writer->CreateSpectrumParameter();
    const CVoxenWriteSpectrumParameter& record = Record(parameter);
    // A null calibration is answered with 0 and no exception, unlike the ICR calibration below,
    // which throws.
    EXPECT_EQ(parameter->SetCalibrationTransformator(nullptr), 0);

    ASSERT_EQ(parameter->SetCalibrationTransformator(lumivane::test::LinearTransformator(100.0, 0.5)), 2);
    EXPECT_EQ(record.GetCalibrationStrategy(), 4);
    EXPECT_EQ(record.GetLinearConstants()[0], 100.0);
    EXPECT_EQ(record.GetLinearConstants()[1], 0.5);

    const auto tof = lumivane::test::TofTransformator();
    ASSERT_EQ(parameter->SetCalibrationTransformator(tof), 2);
    std::string text;
    // The expected text comes from serializing the same transformator, so the comparison holds
    // whatever the serialized format looks like.
    GetTransformatorSerializationFactory()->SerializeToString(tof, text);
    EXPECT_EQ(record.GetCalibrationText(), text);
    EXPECT_EQ(record.GetCalibrationStrategy(), 1);
    const CVoxenWriteSpectrumParameter::TofConstants expected{20000.0, 0.5, 150.0, 2.0e6, 0.0};
    EXPECT_EQ(record.GetTofConstants(), expected);

    // A Vorm calibration keeps the constants of the one before: only its text is stored.
    ASSERT_EQ(parameter->SetCalibrationTransformator(lumivane::test::VormTransformator()), 2);
    // The strategy changes while the TOF constants stay, so the constants on their own do not tell
    // which calibration is current; a reader has to look at the strategy first.
    EXPECT_EQ(record.GetCalibrationStrategy(), 7);
    EXPECT_EQ(record.GetTofConstants(), expected);
    // Puts the record back to the TOF calibration, so that the checks after the refusal have a
    // known strategy and text to compare with.
    ASSERT_EQ(parameter->SetCalibrationTransformator(tof), 2);

    EXPECT_EQ(ErrorCodeOf(
                  [&] { (void)parameter->SetCalibrationTransformator(lumivane::test::IcrTransformator()); }),
              OmraError::VoxenIcrNotWritable);
    EXPECT_EQ(record.GetCalibrationStrategy(), 1) << "the refused calibration leaves the record as it was";
    EXPECT_EQ(record.GetCalibrationText(), text);
}

TEST_F(VoxenWriteFrontEnd, IntensitiesConvertIntoTheStorageType) {
    // Both classes offer the same setters but store differently: raw data as int32_t, processed
    // data as double. Neither needs a writer to be filled.
    CVoxenWriteSpectrumRawData raw(Analysis());
    CVoxenWriteSpectrumProcData processed(Analysis());

    // Fractions are cut towards zero, not rounded: 1.9 becomes 1 and -1.9 becomes -1.
    EXPECT_EQ(raw.SetIntensities(std::vector<float>{1.9f, -1.9f}), 2);
    EXPECT_EQ(raw.GetRecord().GetIntegerValues(), (std::vector<int32_t>{1, -1}));
    // The range is judged after the fraction is cut. 2147483647.9 still becomes the largest int
    // and -2147483648.9 the smallest, whereas -2147483649.0 is refused below.
    EXPECT_EQ(raw.SetIntensities(std::vector<double>{2147483647.9, -2147483648.9}), 2);
    EXPECT_EQ(raw.GetRecord().GetIntegerValues(), (std::vector<int32_t>{2147483647, -2147483647 - 1}));
    // Unsigned values are not range checked but keep their 32 bits, so 4294967295 is stored as -1.
    // The processed data below holds the same input at its full value.
    EXPECT_EQ(raw.SetIntensities(std::vector<uint32_t>{4294967295u, 7u}), 2);
    EXPECT_EQ(raw.GetRecord().GetIntegerValues(), (std::vector<int32_t>{-1, 7}));

    EXPECT_EQ(processed.SetIntensities(std::vector<uint32_t>{4294967295u}), 2);
    EXPECT_EQ(processed.GetRecord().GetDoubleValues(), (std::vector<double>{4294967295.0}));
    EXPECT_EQ(processed.SetIntensities(std::vector<float>{1.5f, -2.25f}), 2);
    EXPECT_EQ(processed.GetRecord().GetDoubleValues(), (std::vector<double>{1.5, -2.25}));
    EXPECT_EQ(processed.SetIntensities(std::vector<int32_t>{-5}), 2);
    EXPECT_EQ(processed.GetRecord().GetDoubleValues(), (std::vector<double>{-5.0}));

    // Values an integer cannot hold are refused, and the record keeps what it had.
    for (const double bad : {std::nan(""), 3.0e9, -2147483649.0, std::numeric_limits<double>::infinity()}) {
        // The first element is valid and the second is not, so a conversion that wrote into the
        // record as it went would leave a 5 behind. The check after the loop expects the values of
        // the last successful call.
        EXPECT_EQ(ErrorCodeOf([&] {
                      (void)raw.SetIntensities(std::vector<double>{5.0, bad});
                  }),
                  OmraError::VoxenIntensityNotStorable)
            << bad;
        EXPECT_EQ(ErrorCodeOf([&] { (void)raw.SetIntensityRange(bad, 10.0); }),
                  OmraError::VoxenIntensityNotStorable);
    }
    EXPECT_EQ(raw.GetRecord().GetIntegerValues(), (std::vector<int32_t>{-1, 7}));

    // The answer is 0 here although the range is stored; the limits are cut towards zero like the
    // intensities, -3.7 to -3 and 99.9 to 99.
    EXPECT_EQ(raw.SetIntensityRange(-3.7, 99.9), 0);
    int32_t minimum = 0;
    int32_t maximum = 0;
    ASSERT_TRUE(raw.GetRecord().GetRange(minimum, maximum));
    EXPECT_EQ(minimum, -3);
    EXPECT_EQ(maximum, 99);
}

TEST_F(VoxenWriteFrontEnd, AcceptComposesTheSampleNameWithBackslashes) {
    auto writer = AcquiredWriter();
    const auto parameter = writer->CreateSpectrumParameter();
    const std::string folder = Analysis() + "/S1/0_A1/1/1SRef";
    ASSERT_EQ(SetTextByName(*parameter, m_definitions, "CurrSpecFile", folder), 2);
    // The four fields feed one name: SMPNAM, then CHIPNO and PATCHNO joined by an underscore, then
    // EXPNO, with backslashes between the parts. S1, 0, A1 and 1 give S1\0_A1\1. The folder above
    // uses slashes and is stored as it stands.
    ASSERT_EQ(SetTextByName(*parameter, m_definitions, "SMPNAM", "S1"), 2);
    ASSERT_EQ(SetTextByName(*parameter, m_definitions, "CHIPNO", "0"), 2);
    ASSERT_EQ(SetTextByName(*parameter, m_definitions, "PATCHNO", "A1"), 2);
    ASSERT_EQ(SetNumberByName(*parameter, m_definitions, "EXPNO", 1), 2);

    // A plain FlushDevice is enough, since the test looks at how Accept completes the record and
    // not at any file.
    WRITE::FlushDevice nothingWritten;
    ASSERT_EQ(parameter->Accept(nothingWritten), 2);
    const CVoxenWriteSpectrumParameter& record = Record(parameter);
    EXPECT_EQ(record.GetTexts().at("SMPNAM"), "S1\\0_A1\\1");
    EXPECT_EQ(record.GetSpectrumFolder(), folder);
    EXPECT_EQ(record.GetRawTexts().at("CurrSpecFile"), folder);
    EXPECT_FALSE(record.GetSpectrumGuid().IsNil()) << "a spectrum without GUID gets one";

    // A name that holds its separators already is kept.
    ASSERT_EQ(parameter->Accept(nothingWritten), 2);
    EXPECT_EQ(record.GetTexts().at("SMPNAM"), "S1\\0_A1\\1");
}

TEST_F(VoxenWriteFrontEnd, WritesASpectrumOnlyInsideTheAnalysisFolder) {
    const fs::path root = m_temp.Path();
    const std::string a = Analysis();
    // The link sits inside the analysis folder but leads to its sibling "Outside". Its path text
    // looks like an inner one, so comparing texts alone cannot find this case; the link has to be
    // resolved.
    fs::create_directories(root / "Sample" / "kept");
    fs::create_directories(root / "Outside");
    fs::create_directory_symlink(root / "Outside", root / "Sample" / "link");

    struct FolderCase {
        const char* name;
        std::string folder;
    };
    // With an analysis folder ending in "Sample", the third path begins with the same characters
    // but names "Samplex", so a comparison has to respect component borders. The second path
    // contains the whole analysis path in its middle, not at its start.
    const FolderCase refused[] = {
        {"a parent component", a + "/../x/1SRef"},
        {"another root", (root / "other").string() + a + "/1SRef"},
        {"a name that only starts alike", a + "x/run/1SRef"},
        {"a link below the analysis folder", a + "/link/run/1SRef"},
    };
    for (const FolderCase& c : refused) {
        // A new writer for each case keeps a folder set up by one case from influencing the next.
        auto writer = AcquiredWriter();
        const auto parameter = TofParameter(*writer);
        ASSERT_EQ(SetTextByName(*parameter, m_definitions, "CurrSpecFile", c.folder), 2);
        // Taken right before the call and over the whole temporary root, so folders created on the
        // way to a refusal would show up as well, also outside the analysis folder.
        const auto before = TreeListing(root);
        WRITE::CGuid guid;
        std::string message;
        EXPECT_EQ(ErrorCodeOf(
                      [&] {
                          (void)writer->AddSpectrum(guid, parameter, RawData(*writer, {1, 2}));
                      },
                      &message),
                  OmraError::VoxenSpectrumPathRefused)
            << c.name;
        EXPECT_EQ(message, "initialization of spectrum path failed");
        EXPECT_EQ(TreeListing(root), before) << c.name << ": nothing may be written";
    }

    auto writer = AcquiredWriter();
    const auto parameter = TofParameter(*writer);
    // A "." component is harmless and gets resolved: the file is expected under kept/run. The
    // folder "run" does not exist beforehand, so the writer has to create it.
    const std::string inside = a + "/kept/./run/1SRef";
    ASSERT_EQ(SetTextByName(*parameter, m_definitions, "CurrSpecFile", inside), 2);
    WRITE::CGuid guid;
    ASSERT_EQ(writer->AddSpectrum(guid, parameter, RawData(*writer, {1, 2, 3})), 2);
    EXPECT_FALSE(guid.IsNil());
    EXPECT_TRUE(fs::is_regular_file(root / "Sample" / "kept" / "run" / "1SRef" / "fid"));
    EXPECT_TRUE(fs::is_empty(root / "Outside"));
}

TEST_F(VoxenWriteFrontEnd, ComposesTheFolderFromSegmentAndMode) {
    auto writer = AcquiredWriter();
    // No CurrSpecFile is set in this test, so the writer makes up the folder from the segment
    // number and a name for the mode. The first parameter never sets SEGNO and lands in 1Lin; the
    // second has segment 2 and mode 2 and lands in 2Ref.
    auto first = TofParameter(*writer);  // mode 1: "Lin"
    auto second = TofParameter(*writer);
    ASSERT_EQ(second->SetKeyCode1(2), 2);  // mode 2: "Ref"
    ASSERT_EQ(SetNumberByName(*second, m_definitions, "SEGNO", 2), 2);
    WRITE::CGuid guid;
    ASSERT_EQ(writer->AddSpectrum(guid, first, RawData(*writer, {5, 6})), 2);
    ASSERT_EQ(writer->AddSpectrum(guid, second, RawData(*writer, {7, 8})), 2);
    EXPECT_TRUE(fs::is_regular_file(m_temp.Path() / "Sample" / "1Lin" / "fid"));
    EXPECT_TRUE(fs::is_regular_file(m_temp.Path() / "Sample" / "2Ref" / "fid"));
    // The composed folder is written back into the record, so the stored CurrSpecFile matches the
    // place where the file really is.
    EXPECT_EQ(Record(first).GetRawTexts().at("CurrSpecFile"), Analysis() + "/1Lin");
}

TEST_F(VoxenWriteFrontEnd, RefusesSpectraWithoutParameterAndPeakListsWithoutPlace) {
    auto acquired = AcquiredWriter();
    WRITE::CGuid guid;
    std::string message;
    // A null parameter is an error and not a quiet 0, because the parameter holds what the
    // spectrum's folder is derived from. The message names the method that refused.
    EXPECT_EQ(
        ErrorCodeOf([&] { (void)acquired->AddSpectrum(guid, nullptr, RawData(*acquired, {1})); }, &message),
        OmraError::VoxenSpectrumWithoutParameter);
    EXPECT_EQ(message, "CVoxenWriteAcquisitionData::AddSpectrum");

    auto processed = CVoxenWriteProcessedData::Create(Analysis());
    ASSERT_EQ(processed->CreateMetaInfo()->SetParameterDefinitionCollection(m_definitions), 2);
    EXPECT_EQ(
        ErrorCodeOf(
            [&] { (void)processed->AddSpectrum(guid, nullptr, processed->CreateSpectrumProfileData()); },
            &message),
        OmraError::VoxenSpectrumWithoutParameter);
    EXPECT_EQ(message, "CVoxenWriteProcessedData::AddSpectrum");
    // This writer was opened on the analysis folder and has added no spectrum, so the GUID passed
    // here leads to no folder in which the peak list could be placed.
    EXPECT_EQ(
        ErrorCodeOf(
            [&] { (void)processed->AddPeakList(guid, processed->CreatePeakList(), WRITE::CGuid::Create()); },
            &message),
        OmraError::VoxenPeakListPathUnknown);
    EXPECT_EQ(message, "CVoxenWriteProcessedData::AddPeakList");
    EXPECT_FALSE(fs::exists(m_temp.Path() / "Sample"));

    // The unsupported forms write nothing.
    const auto parameter = TofParameter(*acquired);
    // The parameter is complete, so the answer 1 is due to this overload with a second GUID and
    // not to the data. The call does not throw, which means a caller has to look at the result to
    // notice that nothing was written.
    EXPECT_EQ(acquired->AddSpectrum(guid, WRITE::CGuid(), parameter, RawData(*acquired, {1})), 1);
    EXPECT_EQ(acquired->CreateSpectrumReducedData(), nullptr);
    EXPECT_EQ(acquired->CreateSegment(), nullptr);
    EXPECT_FALSE(fs::exists(m_temp.Path() / "Sample"));
}

TEST_F(VoxenWriteFrontEnd, RefusesObjectsOfAnotherWriterWithoutRewritingThePreviousSpectrum) {
    auto writer = AcquiredWriter();
    WRITE::CGuid guid;
    // A valid spectrum goes first, so that the writer has a previous record it could write again
    // by mistake.
    ASSERT_EQ(writer->AddSpectrum(guid, TofParameter(*writer), RawData(*writer, {1, 2, 3})), 2);
    const fs::path acqus = m_temp.Path() / "Sample" / "1Lin" / "acqus";
    // The time stamp is needed besides the listing: writing the same spectrum again would leave
    // the same set of files.
    const auto before = fs::last_write_time(acqus);
    const auto listing = TreeListing(m_temp.Path());

    WRITE::CGuid second;
    EXPECT_EQ(ErrorCodeOf([&] {
                  (void)writer->AddSpectrum(second, std::make_shared<ForeignParameter>(),
                                            RawData(*writer, {4}));
              }),
              OmraError::VoxenSpectrumWithoutParameter);
    // The caller's GUID is left alone on failure, so a nil GUID after the call means that no
    // spectrum was added.
    EXPECT_TRUE(second.IsNil());
    EXPECT_EQ(fs::last_write_time(acqus), before);
    EXPECT_EQ(TreeListing(m_temp.Path()), listing);
}

TEST_F(VoxenWriteFrontEnd, ProcessedWriterOnAnIntensityFileWritesOnlyPeakLists) {
    const fs::path pdata = m_temp.Path() / "Sample" / "1SRef" / "pdata" / "1";
    fs::create_directories(pdata);
    // Only the folders exist; the file 1r does not. The name at the end of the path is enough to
    // make the writer one for peak lists.
    auto processed = CVoxenWriteProcessedData::Create((pdata / "1r").string());
    ASSERT_EQ(processed->CreateMetaInfo()->SetParameterDefinitionCollection(m_definitions), 2);
    // The definitions are set, so these null results come from the path the writer was opened on
    // and not from missing definitions.
    EXPECT_EQ(processed->CreateSpectrumParameter(), nullptr);
    EXPECT_EQ(processed->CreateSpectrumProfileData(), nullptr);

    const auto peakList = processed->CreatePeakList();
    EXPECT_EQ(peakList->SetCreator("lumivane"), 2);
    EXPECT_EQ(peakList->SetAllPeaks({{{"mass", 1234.5}, {"intensity", 88.0}}}), 2);
    WRITE::CGuid peakListGuid;
    // The spectrum GUID is a new one that belongs to no spectrum. It is accepted because the
    // writer's own path already says where the peak list goes, in contrast to a writer opened on
    // an analysis folder.
    ASSERT_EQ(processed->AddPeakList(peakListGuid, peakList, WRITE::CGuid::Create()), 2);
    ASSERT_TRUE(fs::is_regular_file(pdata / "peaklist.xml"));
    // The returned GUID is derived from the finished file, so it can be computed again from
    // peaklist.xml later; changing the file changes it.
    EXPECT_EQ(peakListGuid, VOXEN::CVoxenUtil::GetFileDigestGuid((pdata / "peaklist.xml").string()));

    // A spectrum's `fid` names the analysis two levels up.
    const auto fromFid = std::dynamic_pointer_cast<CVoxenWriteProcessedData>(
        CVoxenWriteProcessedData::Create((m_temp.Path() / "Sample" / "1SRef" / "FID").string()));
    // From Sample/1SRef/FID the first step up gives the spectrum folder and the second the
    // analysis. The name is in upper case here, and no such file exists, so the path text alone
    // decides.
    EXPECT_EQ(fromFid->GetAnalysisFolder(), (m_temp.Path() / "Sample").string());
}

TEST_F(VoxenWriteFrontEnd, ARefusedWriteFailsAddSpectrumAndLeavesNoFid) {
    auto writer = AcquiredWriter();
    const auto parameter = TofParameter(*writer);
    // 65536 values of four bytes are 262144 bytes, sixteen times the limit of 16384 set below, so
    // the write must break off partway. The data is built before the limit applies.
    const std::vector<int32_t> values(64 * 1024, 1000);
    const auto data = RawData(*writer, values);
    WRITE::CGuid guid;
    int32_t code = -1;
    {
        // The limit lasts until the end of this block. The code is kept in a variable outside, so
        // the assertions, and anything they print to a file, run without the limit.
        lumivane::test::ScopedFileSizeLimit limit(16 * 1024);
        ASSERT_TRUE(limit.Applied());
        code = ErrorCodeOf([&] { (void)writer->AddSpectrum(guid, parameter, data); });
    }
    EXPECT_EQ(code, OmraError::VoxenWriteFailed) << "the failure must surface from AddSpectrum";
    EXPECT_TRUE(guid.IsNil());
    // The writer has to remove what it had written so far: a shortened fid left behind would look
    // like a complete spectrum with fewer points.
    EXPECT_FALSE(fs::exists(m_temp.Path() / "Sample" / "1Lin" / "fid"));
}

TEST_F(VoxenWriteFrontEnd, ARefusedPeakListWriteFailsAddPeakList) {
    const fs::path pdata = m_temp.Path() / "Sample" / "1SRef" / "pdata" / "1";
    fs::create_directories(pdata);
    // No definitions are set on this writer; creating and adding a peak list does not need them.
    auto processed = CVoxenWriteProcessedData::Create((pdata / "1r").string());
    const auto peakList = processed->CreatePeakList();
    ASSERT_EQ(peakList->SetAllPeaks({{{"mass", 1234.5}, {"intensity", 88.0}}}), 2);
    WRITE::CGuid peakListGuid;
    int32_t code = -1;
    {
        // Sixteen bytes cannot hold an XML document with this peak, so the write fails even though
        // the list is tiny.
        lumivane::test::ScopedFileSizeLimit limit(16);
        ASSERT_TRUE(limit.Applied());
        code = ErrorCodeOf(
            [&] { (void)processed->AddPeakList(peakListGuid, peakList, WRITE::CGuid::Create()); });
    }
    // Peak lists report their own code here and not the VoxenWriteFailed of a spectrum, so a
    // caller that handles failed writes has to know both. As with spectra, the GUID stays nil and
    // no partial file remains.
    EXPECT_EQ(code, OmraError::PeakListNotFlushed);
    EXPECT_TRUE(peakListGuid.IsNil());
    EXPECT_FALSE(fs::exists(pdata / "peaklist.xml"));
}

}  // namespace
