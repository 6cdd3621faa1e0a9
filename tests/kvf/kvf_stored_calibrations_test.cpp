// The calibrations a KVF analysis stores: the spectrum's own calibration in its spectrum
// condition, the reference calibrations of the meta information and their merge with the
// calibration information of calib.bin. Blobs go through the registered serialization factory.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_factory.h"
#include "foundation/gvl/src/generic/heap_binary.h"
#include "omra/src/kvflib/kvf_analysis_meta_info.h"
#include "omra/src/kvflib/kvf_spectrum_condition.h"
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

const SpectrumTypeKey kKey(1, 0, 2, 2);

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

TEST(KvfStoredCalibrationsTest, SpectrumCalibrationIsWrittenInThePlainForm) {
    CSpectrumConditionImpl condition;
    condition.SetCalibrationTransformator(nullptr);  // the record, without a blob
    ASSERT_TRUE(condition.GetCalibrationBlock());
    EXPECT_EQ(condition.GetCalibrationBlock()->mark, 16);
    condition.SetCalibrationTransformator(
        GetCompatibilityTransformatorSerializationFactory()->createTransformatorLinear(100.0, 0.5));
    EXPECT_EQ(condition.GetCalibrationBlock()->blob, StandardLinearCalibrationBlob());
    condition.Clear();  // the record stays, without its blob
    ASSERT_TRUE(condition.GetCalibrationBlock());
    EXPECT_TRUE(condition.GetCalibrationBlock()->blob.empty());
}

TEST(KvfStoredCalibrationsTest, ReferenceCalibratorKeyIsUsedOnce) {
    CAnalysisMetaInfoImpl meta;
    meta.AddReferenceCalibrator(Information(Tof()));
    const auto e = lumivane::test::Thrown<COMRAContentException>(
        [&] { meta.AddReferenceCalibrator(Information(Tof())); });
    EXPECT_EQ(e.GetErrorCode(), OmraError::ReferenceCalibratorKeyUsed);
    EXPECT_STREQ(e.what(), "reference calibrator key already used");
    EXPECT_EQ(e.GetSourceFile(), "kvflib/analysismetainfoimpl");
    EXPECT_EQ(e.GetSourceLine(), 235);
    EXPECT_EQ(meta.GetCalibrationBlocks().size(), 1u);
    // Another type is accepted.
    auto other = Information(Tof());
    other->SetPolarity(0);
    meta.AddReferenceCalibrator(other);
    EXPECT_EQ(meta.GetCalibrationBlocks().size(), 2u);
    EXPECT_EQ(meta.GetCalibrationInformationMap().size(), 2u);
}

}  // namespace
