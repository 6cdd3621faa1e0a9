// The KVF write front end: registration, the default segment, segment keys, what AddSpectrum
// refuses, the wrappers' checks and answers, and the flush device.

#include "backends/kvf/frontend/kvf_write_acq_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "backends/kvf/container/kvf_analysis_write.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"
#include "tests/kvf/kvf_test_errors.h"
#include "tests/kvf/kvf_write_front_end_fixture.h"

namespace lumivane {
namespace test {
namespace {

using namespace QORV::OMRA;
using QORV::GVL::GENERIC::CGuid;
namespace Kvf = QORV::OMRA::KVF;

// Raw data of another back end: its Accept reaches none of the KVF device's visits.
class ForeignRawData : public WRITE::IMSSpectrumRawData {
public:
    // The setters keep nothing and answer 2, the same answer the KVF objects give when they store
    // a value.
    int32_t SetIntensities(const std::vector<double>&) override { return 2; }
    int32_t SetIntensities(const std::vector<float>&) override { return 2; }
    int32_t SetIntensities(const std::vector<uint32_t>&) override { return 2; }
    int32_t SetIntensities(const std::vector<int32_t>&) override { return 2; }
    int32_t SetDataFloat(double) override { return 2; }
    int32_t SetIntensityRange(const double&, const double&) override { return 2; }
    int32_t SetDataInt(int32_t) override { return 2; }
    // Answers 2 without calling back into the device, so the return value looks like a good write.
    // AddSpectrum can only tell that nothing arrived from what the device did or did not receive.
    int32_t Accept(WRITE::FlushDevice&) override { return 2; }
};

// The helpers build parts that are complete enough for AddSpectrum, so a refusal in a test comes
// from the one thing that the test changes.
class KvfWriteAcqDataTest : public KvfWriteFrontEndTest {
protected:
    // The parts come from the analysis they are used with. Only a time is set: no calibration is
    // needed, because these tests count spectra and never read masses.
    std::shared_ptr<WRITE::IMSSpectrumParameter> Parameter(WRITE::IAcquiredData& analysis) {
        auto parameter = analysis.CreateSpectrumParameter();
        EXPECT_EQ(parameter->SetTimeStamp(1.0), 2);
        return parameter;
    }
    std::shared_ptr<WRITE::IMSSpectrumRawData> Raw(WRITE::IAcquiredData& analysis) {
        auto raw = analysis.CreateSpectrumRawData();
        EXPECT_EQ(raw->SetIntensities(std::vector<float>{1.0f, 2.0f}), 2);
        return raw;
    }
    // One line at position 3 with intensity 4; both columns hold the same number of entries.
    std::shared_ptr<WRITE::IMSSpectrumReducedData> Lines(WRITE::IAcquiredData& analysis) {
        auto lines = analysis.CreateSpectrumReducedData();
        EXPECT_EQ(lines->SetColumn1({3.0}), 2);
        EXPECT_EQ(lines->SetColumn2({4.0}), 2);
        return lines;
    }
};

// Checks that the creator found through the registry passes on the exception of the writer, with
// its type and code, instead of answering an empty pointer.
TEST_F(KvfWriteAcqDataTest, RegistrationGivesFormat16ACreatorThatReportsTheWritersFileErrors) {
    WriteFactoryRegistry::AcquiredDataCreator creator;
    ASSERT_TRUE(GetWriteFactoryRegistry().FindAcquiredDataCreator(creator, DataFormatId::Kvf));
    // An empty std::function would throw std::bad_function_call when called, which would hide the
    // error this test is after.
    ASSERT_TRUE(static_cast<bool>(creator));

    // A folder below a plain file can never be created.
    const std::filesystem::path blocker = std::filesystem::path(Folder()).parent_path() / "plain-file";
    // The temporary stream is closed at the end of this statement, so the plain file exists before
    // the creator runs.
    std::ofstream(blocker) << "x";
    // The error is raised by the creator call itself; no spectrum or meta information has to be
    // written first.
    const auto error = Thrown<COMRAFileException>([&] { (void)creator((blocker / "run.d").string(), 0, 0); });
    EXPECT_EQ(error.GetErrorCode(), OmraError::FolderNotCreatable);
}

TEST_F(KvfWriteAcqDataTest, AnswersOfTheAnalysisObject) {
    const auto analysis = NewAnalysis();
    ASSERT_NE(analysis, nullptr);
    EXPECT_TRUE(analysis->GetSecondaryGuid().IsNil());
    for (int32_t capability : {0, 1, 2, 256}) EXPECT_EQ(analysis->QueryCapability(capability), 1);
    CGuid guid;
    EXPECT_EQ(analysis->GetAnalysisGuid(guid), 2);
    EXPECT_FALSE(guid.IsNil());
    // Flush answers 2 even though neither meta information nor a spectrum has been handed in yet.
    EXPECT_EQ(analysis->Flush(), 2);
    // Nothing handed in, or a second meta information: nothing written.
    EXPECT_EQ(analysis->SetMetaInfo(nullptr), 0);
    // The null hand-in above must not count as the one allowed meta information: this call expects
    // a 2.
    SetMinimalMetaInfo(*analysis);
    // The comparison below takes the whole log, so entries of earlier calls have to go first.
    Hooks().logs.clear();
    // A newly created object is used, so the 0 depends on the analysis already having meta
    // information and not on the same object coming twice.
    EXPECT_EQ(analysis->SetMetaInfo(analysis->CreateMetaInfo()), 0);
    EXPECT_EQ(Hooks().logs, std::vector<std::string>{Kvf::kMetaInfoTwiceText});
    CGuid segment = CGuid::Create();
    // The key starts as a real guid, not nil, so the comparison would notice a refused AddSegment
    // that clears it as well as one that replaces it.
    const CGuid before = segment;
    EXPECT_EQ(analysis->AddSegment(segment, nullptr), 0);
    EXPECT_EQ(segment, before);
}

// The inner block matters: the analysis is finished when its last reference goes at the closing
// brace, and only then can the container reader count segments and spectra.
TEST_F(KvfWriteAcqDataTest, FirstSpectrumWithoutSegmentGetsADefaultSegmentZero) {
    {
        const auto analysis = NewAnalysis();
        SetMinimalMetaInfo(*analysis);
        CGuid spectrum;
        // No segment exists at this point, so this call makes segment 0 by itself.
        ASSERT_EQ(analysis->AddSpectrum(spectrum, Parameter(*analysis), Raw(*analysis)), 2);
        // The second keyless spectrum joins the same default segment instead of making another
        // one.
        ASSERT_EQ(analysis->AddSpectrum(spectrum, Parameter(*analysis), Lines(*analysis)), 2);
        // A segment added afterwards is number 1 and takes the spectra without a key from then on.
        CGuid key;
        ASSERT_EQ(analysis->AddSegment(key, analysis->CreateSegment()), 2);
        ASSERT_EQ(analysis->AddSpectrum(spectrum, Parameter(*analysis), Raw(*analysis), Lines(*analysis)), 2);
        // The key names segment 1, which is also where the keyless call before it went, so both
        // ways lead to the same segment.
        ASSERT_EQ(analysis->AddSpectrum(spectrum, key, Parameter(*analysis), Raw(*analysis)), 2);
    }
    // The default segment and the one added by hand; a default made per spectrum would raise the
    // count.
    EXPECT_EQ(SegmentCount(), 2);
    // The two spectra before AddSegment are in segment 0; the keyless one and the keyed one after
    // it are in segment 1.
    EXPECT_EQ(SegmentOfEachSpectrum(), (std::vector<int32_t>{0, 0, 1, 1}));
}

TEST_F(KvfWriteAcqDataTest, MissingOrUnvisitedPartsAnswerZeroAndWriteNothing) {
    {
        const auto analysis = NewAnalysis();
        SetMinimalMetaInfo(*analysis);
        CGuid key;
        // A valid key is needed for the keyed calls below: with an unknown one AddSpectrum throws
        // before it looks at the parts, and the 0 answers would never be reached.
        ASSERT_EQ(analysis->AddSegment(key, analysis->CreateSegment()), 2);
        const auto parameter = Parameter(*analysis);
        const auto raw = Raw(*analysis);
        const auto lines = Lines(*analysis);
        const std::shared_ptr<WRITE::IMSSpectrumRawData> foreign = std::make_shared<ForeignRawData>();

        // Written once, so that a later call could only reuse what the device kept from it.
        CGuid spectrum;
        ASSERT_EQ(analysis->AddSpectrum(spectrum, parameter, raw, lines), 2);

        // Each entry spoils one part and leaves the others valid. The lambdas capture by reference
        // and use the parts already written once, so leftovers of that first write are within
        // reach of every call.
        const std::vector<std::pair<std::string, std::function<int32_t(CGuid&)>>> calls{
            {"no parameter", [&](CGuid& g) { return analysis->AddSpectrum(g, nullptr, raw); }},
            {"no raw data",
             [&](CGuid& g) {
                 return analysis->AddSpectrum(g, parameter, std::shared_ptr<WRITE::IMSSpectrumRawData>());
             }},
            {"no raw data beside line data",
             [&](CGuid& g) { return analysis->AddSpectrum(g, parameter, nullptr, lines); }},
            {"no line data, keyed",
             [&](CGuid& g) { return analysis->AddSpectrum(g, key, parameter, raw, nullptr); }},
            {"no parameter, keyed", [&](CGuid& g) { return analysis->AddSpectrum(g, key, nullptr, lines); }},
            {"raw data that does not visit",
             [&](CGuid& g) { return analysis->AddSpectrum(g, parameter, foreign); }},
            {"raw data that does not visit, keyed",
             [&](CGuid& g) { return analysis->AddSpectrum(g, key, parameter, foreign, lines); }},
        };
        for (const auto& [name, call] : calls) {
            CGuid out;
            // EXPECT lets the loop go on after a failure, and the name tells which entry gave the
            // wrong answer.
            EXPECT_EQ(call(out), 0) << name;
        }
    }
    // Just the complete spectrum written at the start; the seven refused calls leave no record
    // behind.
    EXPECT_EQ(SpectrumCount(), 1);
}

TEST_F(KvfWriteAcqDataTest, SpectrumForAKeyNotHandedOutIsRefused) {
    {
        const auto analysis = NewAnalysis();
        SetMinimalMetaInfo(*analysis);
        // The second analysis lies beside the first in the same temporary folder. It stays open,
        // so its key is a live one that merely belongs elsewhere.
        const auto other = NewAnalysis((std::filesystem::path(Folder()).parent_path() / "other.d").string());
        CGuid foreignKey;
        ASSERT_EQ(other->AddSegment(foreignKey, other->CreateSegment()), 2);

        CGuid before;
        // A nil key is not the same as leaving the key out: the keyless overload would make a
        // default segment here, while the keyed one throws.
        const auto refusedBefore = Thrown<COMRAContentException>(
            [&] { (void)analysis->AddSpectrum(before, CGuid(), Parameter(*analysis), Raw(*analysis)); });
        EXPECT_EQ(refusedBefore.GetErrorCode(), OmraError::InvalidSegmentGuid);
        EXPECT_EQ(refusedBefore.GetMessage(), "writing to KVF analysis: invalid segment guid");

        CGuid key;
        // With a segment present, the refusals below come from the key not matching and not from
        // the lack of segments.
        ASSERT_EQ(analysis->AddSegment(key, analysis->CreateSegment()), 2);
        // Three kinds of unknown key: nil, random, and one handed out by another analysis.
        for (const CGuid& unknown : {CGuid(), CGuid::Create(), foreignKey}) {
            CGuid spectrum;
            EXPECT_EQ(ContentErrorCode([&] {
                          (void)analysis->AddSpectrum(spectrum, unknown, Parameter(*analysis),
                                                      Lines(*analysis));
                      }),
                      OmraError::InvalidSegmentGuid)
                << unknown.ToString();
            // Refused before the parts are looked at: an empty part does not turn it into a 0.
            EXPECT_EQ(ContentErrorCode(
                          [&] { (void)analysis->AddSpectrum(spectrum, unknown, nullptr, Raw(*analysis)); }),
                      OmraError::InvalidSegmentGuid);
        }
    }
    // Neither the refused calls before the first segment nor those after it wrote a spectrum.
    EXPECT_EQ(SpectrumCount(), 0);
}

TEST_F(KvfWriteAcqDataTest, WrappersOverEmptyObjectsAreRefused) {
    // The three spectrum wrappers share one error code, while meta information and segment have
    // their own.
    const std::vector<std::pair<std::function<void()>, int32_t>> cases{
        {[] { Kvf::CKvfWriteAcqDataMetaInfo wrapper(nullptr); }, OmraError::EmptyMetaInfo},
        {[] { Kvf::CKvfWriteSegment wrapper(nullptr); }, OmraError::EmptySegment},
        {[] { Kvf::CKvfWriteSpectrumParameter wrapper(nullptr); }, OmraError::EmptySpectrumWriteObject},
        {[] { Kvf::CKvfWriteSpectrumRawData wrapper(nullptr); }, OmraError::EmptySpectrumWriteObject},
        {[] { Kvf::CKvfWriteSpectrumLineData wrapper(nullptr); }, OmraError::EmptySpectrumWriteObject},
    };
    for (const auto& [construct, code] : cases) EXPECT_EQ(ContentErrorCode(construct), code);

    // The factory argument is a real one, so the null first argument is the cause. The device
    // throws another exception type than the wrappers, and its message is the name of the
    // constructor.
    const auto error = Thrown<COMRAFactoryException>(
        [] { Kvf::KVFFlushDevice device(nullptr, Kvf::CreateKvfObjectFactory(Kvf::kKvfFactoryInProcess)); });
    EXPECT_EQ(error.GetErrorCode(), 1);
    EXPECT_EQ(error.GetMessage(), "KVFFlushDevice::KVFFlushDevice");
}

TEST_F(KvfWriteAcqDataTest, ValuesTheRecordCannotHoldAreRefused) {
    const auto analysis = NewAnalysis();
    const auto parameter = analysis->CreateSpectrumParameter();
    const auto metaInfo = analysis->CreateMetaInfo();
    // Comparisons with a NaN are false, so a check written as "below the minimum or above the
    // maximum" would let it pass; it needs its own case.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each value lies outside what its field can hold. For the time, 2e13 seconds are 2e19
    // microseconds, more than 2^64, which is about 1.84e19.
    const std::vector<std::pair<std::string, std::function<void()>>> refused{
        {"polarity 256", [&] { (void)parameter->SetKeyCode0(256); }},
        {"scan mode -1", [&] { (void)parameter->SetKeyCode2(-1); }},
        {"acquisition mode 1000", [&] { (void)parameter->SetKeyCode1(1000); }},
        {"negative time", [&] { (void)parameter->SetTimeStamp(-0.5); }},
        {"time not a number", [&] { (void)parameter->SetTimeStamp(nan); }},
        {"infinite time", [&] { (void)parameter->SetTimeStamp(std::numeric_limits<double>::infinity()); }},
        {"time beyond 2^64 microseconds", [&] { (void)parameter->SetTimeStamp(2e13); }},
        {"ion source 256", [&] { (void)metaInfo->SetIonSourceType(256); }},
        {"type code 65536", [&] { (void)metaInfo->SetDescriptionNumbers(65536, 0, 0, 0); }},
        {"negative sub-code", [&] { (void)metaInfo->SetDescriptionNumbers(1, -1, 0, 0); }},
        {"flag 256", [&] { (void)metaInfo->SetDescriptionNumbers(1, 0, 0, 256); }},
    };
    // The refusals are exceptions and not 0 answers, so a caller that ignores return values still
    // notices them.
    for (const auto& [name, call] : refused)
        EXPECT_EQ(ContentErrorCode(call), OmraError::KvfValueNotStorable) << name;
    // The bounds themselves are values.
    EXPECT_EQ(parameter->SetKeyCode0(255), 2);
    // Zero is a valid time; the refused range starts below it.
    EXPECT_EQ(parameter->SetTimeStamp(0.0), 2);
    // The third number is signed and takes -3, while the second refuses -1 above. The first two
    // reach 65535 and the fourth 255.
    EXPECT_EQ(metaInfo->SetDescriptionNumbers(65535, 65535, -3, 255), 2);
}

// A 0 tells the caller that the value was not kept, without an exception; the values refused by
// exception are in the test before this one.
TEST_F(KvfWriteAcqDataTest, SettersThatStoreNothingAnswerSo) {
    const auto analysis = NewAnalysis();
    const auto parameter = analysis->CreateSpectrumParameter();
    // A real guid is passed, so the 0 does not come from an empty argument.
    EXPECT_EQ(parameter->SetSpectrumGuid(CGuid::Create()), 0);
    EXPECT_EQ(parameter->SetReservedPairA(1, 2), 0);
    EXPECT_EQ(parameter->SetReservedPairB(1, 2), 0);
    EXPECT_EQ(parameter->SetReservedPairC(1, 2), 0);
    // Null is answered with 0 here; the round-trip tests get 2 with a real transformator.
    EXPECT_EQ(parameter->SetCalibrationTransformator(nullptr), 0);
    // The element type of the vector selects the overload. An empty list stores nothing and
    // answers 0, whatever the type.
    EXPECT_EQ(parameter->SetParameterValues(std::vector<std::pair<int32_t, int32_t>>{}), 0);
    EXPECT_EQ(parameter->SetParameterValues(std::vector<std::pair<int32_t, std::vector<std::string>>>{}), 0);
    const auto segment = analysis->CreateSegment();
    EXPECT_EQ(segment->SetParameterValues(std::vector<std::pair<int32_t, double>>{}), 0);
    // The same overload answers 2 as soon as the list has an entry.
    EXPECT_EQ(segment->SetParameterValues(std::vector<std::pair<int32_t, double>>{{1, 2.0}}), 2);

    const auto metaInfo = analysis->CreateMetaInfo();
    // A text that is no date is answered with 0 and does not throw, unlike a number out of range.
    EXPECT_EQ(metaInfo->SetAcquisitionDateTime("yesterday"), 0);
    EXPECT_EQ(metaInfo->SetAcquisitionDateTime("2024-03-05 06:07:08"), 2);
    EXPECT_EQ(metaInfo->SetAcquisitionDateTimeNow(), 2);
    EXPECT_EQ(metaInfo->AddAnonymousData(nullptr), 0);
}

}  // namespace
}  // namespace test
}  // namespace lumivane
