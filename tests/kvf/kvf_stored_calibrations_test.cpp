// The calibrations a KVF analysis stores: the spectrum's own calibration in its spectrum
// condition, the reference calibrations of the meta information and their merge with the
// calibration information of calib.bin. Blobs go through the registered serialization factory.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "backends/kvf/container/kvf_analysis_meta_info.h"
#include "backends/kvf/container/kvf_spectrum_condition.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_factory.h"
#include "foundation/gvl/src/generic/heap_binary.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrageneric/factory_registry.h"
#include "tests/kvf/kvf_meta_info_bytes.h"
#include "tests/kvf/kvf_test_errors.h"
#include "tests/support/calibration_blobs.h"

namespace {

using namespace QORV::OMRA;
using namespace QORV::OMRA::KVF;
using lumivane::test::CalibrationRecord;
using lumivane::test::ContentErrorCode;
using lumivane::test::LinearCalibrationBlob;
using lumivane::test::MetaInfoRecord;
using lumivane::test::SpectrumConditionRecord;
using lumivane::test::SpectrumHead;
using lumivane::test::StandardLinearCalibrationBlob;
using QORV::GVL::GENERIC::IHeapBinary;
using QORV::GVL::GENERIC::OHeapBinary;

// Shared by the information objects built below and by the map lookups, so both sides must use the
// same value. The scan mode read back later is expected to be 2, and a key with polarity 0 must
// count as a different one.
const SpectrumTypeKey kKey(1, 0, 2, 2);

// Wraps the blob in a calibration sub-record behind a default header and loads the whole record,
// so the tests go through the same parsing as a stored spectrum rather than setting the blob
// directly.
std::unique_ptr<CSpectrumConditionImpl> SpectrumWith(const std::vector<uint8_t>& blob) {
    auto condition = std::make_unique<CSpectrumConditionImpl>(nullptr, 1);
    condition->Load(SpectrumConditionRecord(SpectrumHead{}, {CalibrationRecord(blob)}));
    return condition;
}

// The constants are the same on every call, so a transformator made later in a test gives the
// masses expected from one stored earlier.
qorv::calibration::ICalibrationTransformatorPtr Tof() {
    return GetCompatibilityTransformatorSerializationFactory()->createTransformatorTof(0.0, 1.0, 0.0, 1000.0,
                                                                                       0.0);
}

// A calibration information for kKey holding `transformator`.
std::shared_ptr<ICalibrationInformationCommon> Information(
    const qorv::calibration::ICalibrationTransformatorPtr& transformator) {
    auto information = CreateCalibrationInformationCommon();
    information->SetSpectrumTypeKey(kKey);
    information->SetCalibrationTransformator(transformator);
    return information;
}

// Both blob forms hold mass = 100 + 0.5 * index, so index 10 must give 105 whichever form was
// loaded.
TEST(KvfStoredCalibrationsTest, SpectrumCalibrationIsANewTransformatorPerCall) {
    for (const auto& blob : {LinearCalibrationBlob(100.0, 0.5), StandardLinearCalibrationBlob()}) {
        const auto condition = SpectrumWith(blob);
        const auto first = condition->GetCalibrationTransformator();
        const auto second = condition->GetCalibrationTransformator();
        ASSERT_TRUE(first);
        ASSERT_TRUE(second);
        // Compares the pointers, not the calibrations: two calls must not share one object.
        EXPECT_NE(first, second);
        EXPECT_EQ(first->GetCalibrationStrategy(), 4);
        EXPECT_DOUBLE_EQ(first->DIndexToMass(10.0), 105.0);
        // The vector overload converts in place: the indices 0 and 10 are replaced by the masses
        // 100 and 105.
        std::vector<double> masses{0.0, 10.0};
        second->DIndexToMass(masses);
        EXPECT_EQ(masses, (std::vector<double>{100.0, 105.0}));
    }
    // A blob that stores no calibration gives an empty transformator, not an error.
    EXPECT_FALSE(SpectrumWith({0xFF, 0xFF, 0xFF, 0xFF})->GetCalibrationTransformator());
}

// One calibration block is followed through three states, created without a blob, filled, then
// emptied by Clear, so the order of the steps matters.
TEST(KvfStoredCalibrationsTest, SpectrumCalibrationIsWrittenInThePlainForm) {
    CSpectrumConditionImpl condition;
    condition.SetCalibrationTransformator(nullptr);  // the record, without a blob
    ASSERT_TRUE(condition.GetCalibrationBlock());
    EXPECT_EQ(condition.GetCalibrationBlock()->mark, 16);
    EXPECT_FALSE(condition.GetCalibrationTransformator());
    condition.SetCalibrationTransformator(
        GetCompatibilityTransformatorSerializationFactory()->createTransformatorLinear(100.0, 0.5));
    // Compares the bytes, so another encoding of the same calibration would fail here even though
    // its masses agree.
    EXPECT_EQ(condition.GetCalibrationBlock()->blob, StandardLinearCalibrationBlob());
    EXPECT_DOUBLE_EQ(condition.GetCalibrationTransformator()->DIndexToMass(10.0), 105.0);
    condition.Clear();  // the record stays, without its blob
    ASSERT_TRUE(condition.GetCalibrationBlock());
    EXPECT_TRUE(condition.GetCalibrationBlock()->blob.empty());
}

// One writer supplies both the reference blob and the calib.bin image, so the two describe the
// same key. Each test then decides whether to read calib.bin on top of the loaded analysis.
class KvfReferenceCalibratorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The reference blob of kKey, as the writer stores it.
        CAnalysisMetaInfoImpl writer;
        writer.AddReferenceCalibrator(Information(Tof()));
        // Guards the index 0 below; a fatal failure in SetUp also keeps the test body from
        // running.
        ASSERT_EQ(writer.GetCalibrationBlocks().size(), 1u);
        m_blob = writer.GetCalibrationBlocks()[0]->blob;
        // calib.bin holding kKey.
        writer.WriteCalibrationInformationMap(m_calibBin);
    }

    // An analysis with two reference calibrations of kKey and one without measurement mode.
    std::unique_ptr<CAnalysisMetaInfoImpl> Analysis() const {
        auto meta = std::make_unique<CAnalysisMetaInfoImpl>();
        // Loading accepts two blobs of one key, unlike AddReferenceCalibrator, which refuses the
        // second. The linear blob in between has no measurement mode to form a key from, so the
        // three records yield a single map entry.
        meta->Load(
            MetaInfoRecord({}, "",
                           {CalibrationRecord(m_blob), CalibrationRecord(StandardLinearCalibrationBlob()),
                            CalibrationRecord(m_blob)}));
        return meta;
    }

    std::vector<uint8_t> m_blob;
    OHeapBinary m_calibBin;
};

TEST_F(KvfReferenceCalibratorsTest, WithoutCalibBinEveryCallGetsNewObjects) {
    const auto meta = Analysis();
    EXPECT_TRUE(meta->HasCalibration());
    ReferenceCalibratorMap first;
    meta->GetReferenceCalibrators(first);
    ASSERT_EQ(first.size(), 1u);
    const auto& information = first.at(kKey);
    ASSERT_TRUE(information->GetCalibrationTransformator());
    EXPECT_EQ(information->GetSpectrumTypeKey(), kKey);
    const auto mode = information->GetCalibrationTransformator()->GetMeasurementModeInfo();
    ASSERT_TRUE(mode);
    EXPECT_EQ(mode->GetScanMode(), 2);
    // Starts with a foreign entry: a size of 1 together with a hit for kKey shows that the call
    // replaces the map's content instead of adding to it.
    ReferenceCalibratorMap second{{SpectrumTypeKey(), nullptr}};
    meta->GetReferenceCalibrators(second);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(second.at(kKey), information);
    // Handing out calibrators must not fill the analysis's own information map.
    EXPECT_TRUE(meta->GetCalibrationInformationMap().empty());
}

TEST_F(KvfReferenceCalibratorsTest, CalibBinObjectIsHandedOutItself) {
    const auto meta = Analysis();
    IHeapBinary in(m_calibBin);
    meta->ReadCalibrationInformation(in);
    // Taken before the calibrators are requested, so the checks below show that the merge changed
    // this very object and did not put another in its place.
    const auto stored = meta->GetCalibrationInformationMap().at(kKey);
    ReferenceCalibratorMap calibrators;
    meta->GetReferenceCalibrators(calibrators);
    ASSERT_EQ(calibrators.size(), 1u);
    // The cast gives both sides one pointer type, so this tests object identity.
    EXPECT_EQ(std::static_pointer_cast<ICalibrationInformationBase>(calibrators.at(kKey)), stored);
    // The last calibration of the type was set into the shared object.
    ASSERT_TRUE(stored->GetCalibrationTransformator());
    EXPECT_DOUBLE_EQ(stored->GetCalibrationTransformator()->DIndexToMass(10.0), Tof()->DIndexToMass(10.0));
}

// The second information is a separate object, so the refusal cannot rest on pointer identity.
TEST(KvfStoredCalibrationsTest, ReferenceCalibratorKeyIsUsedOnce) {
    CAnalysisMetaInfoImpl meta;
    meta.AddReferenceCalibrator(Information(Tof()));
    const auto e = lumivane::test::Thrown<COMRAContentException>(
        [&] { meta.AddReferenceCalibrator(Information(Tof())); });
    EXPECT_EQ(e.GetErrorCode(), OmraError::ReferenceCalibratorKeyUsed);
    EXPECT_STREQ(e.what(), "reference calibrator key already used");
    EXPECT_EQ(e.GetSourceFile(), "kvflib/analysismetainfoimpl");
    EXPECT_EQ(e.GetSourceLine(), 235);
    // The refused call must leave nothing behind: still one block.
    EXPECT_EQ(meta.GetCalibrationBlocks().size(), 1u);
    // Another type is accepted.
    auto other = Information(Tof());
    // Polarity alone is enough to make a new key; it has to be set before the information is
    // added.
    other->SetPolarity(0);
    meta.AddReferenceCalibrator(other);
    EXPECT_EQ(meta.GetCalibrationBlocks().size(), 2u);
    // Adding also enters the information in this map, whereas loading calibration records alone
    // leaves it empty.
    EXPECT_EQ(meta.GetCalibrationInformationMap().size(), 2u);
}

}  // namespace
