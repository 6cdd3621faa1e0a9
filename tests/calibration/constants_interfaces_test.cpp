// Cloning, cross-interface casts and the equality rule as every constants class shares them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

#include "calibration-core/src/constants/calibration_constants_functional_linear.h"
#include "calibration-core/src/constants/calibration_constants_physical_linear.h"
#include "calibration-core/src/constants/tof/calibration_constants_functional_tof1.h"
#include "calibration-core/src/constants/tof/calibration_constants_physical_tof.h"

using namespace qorv::calibration;
using namespace qorv::calibration::Constants;

namespace {

TEST(CloneShared, GivesAnIndependentCopyThroughTheSameInterface) {
    const ICalibrationConstantsFunctionalTOF1Ptr source =
        std::make_shared<CalibrationConstantsFunctionalTOF1>(1.0, 2e11, 3.0, 4);
    const ICalibrationConstantsFunctionalTOF1Ptr copy = CloneShared(source);
    // The copy is dereferenced below, so an empty result has to end the test here instead of
    // crashing it.
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy.get(), source.get());
    EXPECT_TRUE(source->IsEqual(copy));
    // Both fields move away from the source's 1.0 and 4. If the two objects shared state, the
    // source's getters below would give 99.0 and 5.
    copy->SetC0(99.0);
    copy->SetCalibMode(5);
    EXPECT_EQ(source->GetC0(), 1.0);
    EXPECT_EQ(source->GetCalibMode(), 4);
    EXPECT_FALSE(source->IsEqual(copy));
}

TEST(CloneShared, WorksThroughEveryBaseInterfaceAndFromConstPointers) {
    // The source is held through a pointer to const, yet the clone comes back through a pointer to
    // non-const, since the copy is a separate object that its holder may change.
    const std::shared_ptr<const ICalibrationConstantsPhysical> physical =
        std::make_shared<CalibrationConstantsPhysicalTOF>(2.0, 0.5);
    const ICalibrationConstantsPhysicalPtr copy = CloneShared(physical);
    // Casting back to the concrete class shows that the clone kept its dynamic type, although
    // CloneShared was given just the base interface.
    EXPECT_TRUE(std::dynamic_pointer_cast<CalibrationConstantsPhysicalTOF>(copy));
    // The offset of 2.0 takes the copy's a0 from 2.0 to 3.0, which fits 2.0 + 2.0 * 0.5 with the
    // two constructor values. The source must stay at 2.0.
    copy->AssimilateIndexOffset(2.0);
    EXPECT_EQ(std::dynamic_pointer_cast<const ICalibrationConstantsPhysicalLinear>(physical)->GetA0(), 2.0);
    EXPECT_EQ(std::dynamic_pointer_cast<ICalibrationConstantsPhysicalLinear>(copy)->GetA0(), 3.0);

    const ICalibrationConstantsFunctionalPtr linear =
        std::make_shared<CalibrationConstantsFunctionalLinear>(1.0, 2.0);
    const ICalibrationConstantsFunctionalPtr linearCopy = CloneShared(linear);
    EXPECT_TRUE(linear->IsEqual(linearCopy));
}

// A class whose Clone makes an object of another type.
class WrongClone : public CalibrationConstantsFunctionalTOF1 {
public:
    // This compiles because the physical class also converts to ICloneablePtr. The mismatch shows
    // up at run time, when CloneShared needs the functional interface it was called with.
    ICloneablePtr Clone() const override { return std::make_shared<CalibrationConstantsPhysicalTOF>(); }
};

TEST(CloneShared, RaisesWhenCloneGivesAnotherType) {
    const ICalibrationConstantsFunctionalPtr broken = std::make_shared<WrongClone>();
    try {
        CloneShared(broken);
        // FAIL records the failure and returns from the test without throwing, so the handler
        // below can't mistake it for the expected error.
        FAIL() << "nothing thrown";
    } catch (const std::runtime_error& e) {
        // The whole message is compared by content, so any rewording in CloneShared has to be
        // repeated here.
        EXPECT_STREQ(
            e.what(),
            "Error while cloning an object. It is not of type ICloneable. This means there's an error in "
            "an object's Clone() implementation.");
    }
}

TEST(CloneShared, RaisesOnAnEmptyPointer) {
    // An empty source gives std::invalid_argument, a logic_error, so a handler for the
    // std::runtime_error of a wrong Clone does not catch it.
    EXPECT_THROW(CloneShared(ICalibrationConstantsFunctionalPtr()), std::invalid_argument);
}

TEST(ConstantsInterfaces, SiblingInterfacesOfOneObjectAreReachedByCasts) {
    const ICalibrationConstantsFunctionalPtr tof1 = std::make_shared<CalibrationConstantsFunctionalTOF1>();
    EXPECT_TRUE(std::dynamic_pointer_cast<ICalibrationSerializationConstants>(tof1));
    EXPECT_TRUE(std::dynamic_pointer_cast<ICalibrationDeserializationConstants>(tof1));
    EXPECT_TRUE(std::dynamic_pointer_cast<ICalibrationConstantsFunctionalComputationQuadratic>(tof1));
    // A cast to an interface the object lacks gives an empty pointer, which tests as false.
    // Callers can therefore probe for an interface without handling exceptions.
    EXPECT_FALSE(std::dynamic_pointer_cast<ICalibrationConstantsFunctionalComputationCubic>(tof1));

    const ICalibrationConstantsFunctionalPtr linear =
        std::make_shared<CalibrationConstantsFunctionalLinear>();
    EXPECT_TRUE(std::dynamic_pointer_cast<ICalibrationConstantsFunctionalComputationLinear>(linear));
    EXPECT_FALSE(std::dynamic_pointer_cast<ICalibrationConstantsFunctionalComputationQuadratic>(linear));
    EXPECT_TRUE(std::dynamic_pointer_cast<ICalibrationSerializationConstants>(linear));

    const ICalibrationConstantsPhysicalPtr tof = std::make_shared<CalibrationConstantsPhysicalTOF>();
    EXPECT_TRUE(std::dynamic_pointer_cast<ICalibrationConstantsPhysicalLinear>(tof));
    EXPECT_TRUE(std::dynamic_pointer_cast<ICalibrationDeserializationConstants>(tof));
    // The relation holds one way: a TOF object is also linear, but a plain linear object is not a
    // TOF one.
    EXPECT_FALSE(std::dynamic_pointer_cast<ICalibrationConstantsPhysicalTOF>(
        ICalibrationConstantsPhysicalPtr(std::make_shared<CalibrationConstantsPhysicalLinear>())));
}

TEST(ConstantsInterfaces, ForeignFamiliesAreNeverEqual) {
    const ICalibrationConstantsFunctionalPtr tof1 = std::make_shared<CalibrationConstantsFunctionalTOF1>();
    const ICalibrationConstantsFunctionalPtr linear =
        std::make_shared<CalibrationConstantsFunctionalLinear>();
    // Both directions are checked because each call dispatches on the left-hand object, and the
    // two classes must agree.
    EXPECT_FALSE(tof1->IsEqual(linear));
    EXPECT_FALSE(linear->IsEqual(tof1));
    // A null argument is a valid question with the answer false, not an error.
    EXPECT_FALSE(tof1->IsEqual(nullptr));
    EXPECT_FALSE(linear->IsEqual(nullptr));
}

TEST(ConstantsInterfaces, AnObjectHoldingANaNIsNotEqualToItsClone) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const ICalibrationConstantsFunctionalPtr tof1 =
        std::make_shared<CalibrationConstantsFunctionalTOF1>(nan, 1e12, 0.0);
    EXPECT_FALSE(tof1->IsEqual(CloneShared(tof1)));
    const ICalibrationConstantsPhysicalPtr tof = std::make_shared<CalibrationConstantsPhysicalTOF>(0.0, nan);
    EXPECT_FALSE(tof->IsEqual(CloneShared(tof)));
    // Even the same object compared with itself is unequal, because NaN differs from itself. A
    // shortcut in IsEqual that returns true for identical pointers would break this rule.
    EXPECT_FALSE(tof1->IsEqual(tof1));
}

}  // namespace
