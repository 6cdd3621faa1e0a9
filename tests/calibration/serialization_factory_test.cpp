// The serialization factory: clones, the clone helper, the reference key and the registration.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "calibration-core/src/serialization/calibration_transformator_factory_serialization.h"
#include "calibration-core/src/transformation/modeinfo/measurement_mode_info.h"
#include "omra/src/omrageneric/factory_registry.h"
#include "tests/support/stub_transformator.h"

namespace {

using qorv::calibration::CloneTransformator;
using qorv::calibration::ICalibrationTransformatorPtr;
using qorv::calibration::ICloneablePtr;
using qorv::calibration::Transformation::CalibrationTransformatorFactorySerialization;
using qorv::calibration::Transformation::CCORefCalibKeyImpl;
using qorv::calibration::Transformation::MeasurementModeInfo;

TEST(SerializationFactory, CloneSharesTheTransformatorFactory) {
    const CalibrationTransformatorFactorySerialization original;
    const auto clone =
        std::dynamic_pointer_cast<CalibrationTransformatorFactorySerialization>(original.Clone());
    ASSERT_TRUE(clone);
    EXPECT_NE(clone.get(), &original);
    // Two null pointers would compare equal, so the original's factory is checked first.
    ASSERT_TRUE(original.GetTransformatorFactory());
    EXPECT_EQ(clone->GetTransformatorFactory(), original.GetTransformatorFactory());
    // A new factory makes its own.
    EXPECT_NE(CalibrationTransformatorFactorySerialization().GetTransformatorFactory(),
              original.GetTransformatorFactory());
}

TEST(SerializationFactory, RegisteredWhileTheProgramLoads) {
    // Nothing in this test registers a factory beforehand; the lookup relies on the registration
    // done while the program loaded.
    const auto registered = QORV::OMRA::GetTransformatorSerializationFactory();
    const auto serialization =
        std::dynamic_pointer_cast<CalibrationTransformatorFactorySerialization>(registered);
    ASSERT_TRUE(serialization);
    // The compatibility factory is the one the serialization factory builds with.
    EXPECT_EQ(QORV::OMRA::GetCompatibilityTransformatorSerializationFactory(),
              serialization->GetTransformatorFactory());
    // A second registration changes nothing.
    EXPECT_TRUE(qorv::calibration::RegisterCalibrationFactories());
    // The repeated call reports success but keeps the object already registered, which the pointer
    // comparison shows.
    EXPECT_EQ(QORV::OMRA::GetTransformatorSerializationFactory(), registered);
}

// A transformator whose Clone gives an object of another kind.
class MisclonedTransformator : public lumivane::test::StubTransformator {
public:
    // The returned object exists and is cloneable but is no transformator, so it is the type of
    // the clone, not a missing clone, that CloneTransformator has to refuse.
    ICloneablePtr Clone() const override { return std::make_shared<MeasurementModeInfo>(); }
};

TEST(CloneTransformator, CopiesEmptyAndRefusesAForeignClone) {
    const ICalibrationTransformatorPtr stub = std::make_shared<lumivane::test::StubTransformator>(2.0, 1.0);
    const auto copy = CloneTransformator(stub);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, stub);
    // The copy keeps the factor 2 and the offset 1: 2 * 3 + 1 = 7.
    EXPECT_EQ(copy->RawToMass(3.0), 7.0);

    // An empty pointer is passed on as empty, without an error.
    EXPECT_EQ(CloneTransformator(nullptr), nullptr);

    try {
        // The foreign clone leads to an exception instead of a null result, so a caller can tell
        // it from the empty input above.
        CloneTransformator(std::make_shared<MisclonedTransformator>());
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(
            e.what(),
            "Error while cloning an object. It is not of type ICloneable. This means there's an error "
            "in an object's Clone() implementation.");
    }
}

TEST(CCORefCalibKeyImpl, CopiesTheKeyAtConstruction) {
    MeasurementModeInfo info;
    info.SetPolarity(0);
    info.SetAcquisitionMode(2);
    info.SetScanMode(5);
    info.SetMSMSLevel(1);
    const CCORefCalibKeyImpl key(info);
    // The key took its values in the constructor, so this later change does not reach it: its
    // polarity stays 0 and it stays valid.
    info.SetPolarity(255);
    EXPECT_TRUE(key.IsValid());
    EXPECT_EQ(key.GetPolarity(), 0);
    EXPECT_EQ(key.GetAcquisitionMode(), 2);
    EXPECT_EQ(key.GetScanMode(), 5);
    EXPECT_EQ(key.GetMSMSLevel(), 1);
    // A key made from the changed info is invalid, although polarity is the only one of the four
    // fields that differs.
    EXPECT_FALSE(CCORefCalibKeyImpl(info).IsValid());
}

}  // namespace
