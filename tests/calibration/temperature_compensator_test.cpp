// The temperature compensator: a temperature-compensated TOF2 reference adapted to the
// temperatures of a spectrum's calibrator.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "calibration-core/src/constants/calibration_constants_creation.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_temperature_compensation.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_tof2.h"
#include "calibration-core/src/transformation/calibration_transformator_tof.h"
#include "calibration-core/src/transformation/calibration_transformator_tof2.h"
#include "calibration-core/src/transformation/factory/calibration_transformator_factory.h"
#include "calibration-core/src/transformation/modeinfo/measurement_mode_info.h"

using namespace qorv::calibration;
using namespace qorv::calibration::Transformation;

namespace {

// Reference: c1 = 2e11 measured at 27 degrees with factor 50, physical (0, 1), a mode key.
ICalibrationTransformatorPtr Reference() {
    // The c1 of 2e11 differs from the calibrator's 1e12, and the physical pair (0, 1) from its (3,
    // 2), so a result shows which side each value was taken from.
    const auto reference = std::make_shared<CalibrationTransformatorTOF2Linear>(
        Constants::CreateCalibrationConstantsFunctionalTOF2TemperatureCompensation(0.0, 2e11, 0.0, 0.0, 0.0,
                                                                                   {27.0}, {50.0}, 2),
        Constants::CreateCalibrationConstantsPhysicalTOF(0.0, 1.0));
    // The key lets the tests tell a plain copy, which keeps a mode key, from an adapted result,
    // which has none.
    reference->SetMeasurementModeInfo(std::make_shared<MeasurementModeInfo>(1, 2, 3, 4));
    return reference;
}

// A spectrum's calibrator measured at 25 degrees, physical (3, 2), with its own key.
ICalibrationTransformatorPtr Calibrator() {
    // This overload takes temperatures but no factors: the factor applied to the 2 degree
    // difference comes from the reference.
    const auto calibrator = std::make_shared<CalibrationTransformatorTOF2Linear>(
        Constants::CreateCalibrationConstantsFunctionalTOF2TemperatureCompensation(0.0, 1e12, 0.0, 0.0, 0.0,
                                                                                   {25.0}, 2),
        Constants::CreateCalibrationConstantsPhysicalTOF(3.0, 2.0));
    calibrator->SetMeasurementModeInfo(std::make_shared<MeasurementModeInfo>(5, 6, 7, 8));
    return calibrator;
}

// Gives null when the functional constants do not offer the compensation interface, so callers
// assert on the result before using it. The transformator itself is dereferenced unchecked and
// must not be null.
ICalibrationConstantsFunctionalTemperatureCompensationPtr Compensated(const ICalibrationTransformatorPtr& t) {
    return std::dynamic_pointer_cast<ICalibrationConstantsFunctionalTemperatureCompensation>(
        t->GetFunctionalConstants());
}

}  // namespace

TEST(TemperatureCompensator, AdaptsTheReferenceToTheCalibratorsTemperatures) {
    const auto compensator = CreateCalibrationTemperatureCompensator();
    const auto reference = Reference();
    compensator->InitializeFromReference(reference);
    EXPECT_EQ(compensator->GetReferenceTemperatures(), std::vector<double>{27.0});
    EXPECT_EQ(compensator->GetTemperatureFactors(), std::vector<double>{50.0});
    // The compensator holds a separate transformator with equal content, not the caller's object.
    EXPECT_NE(compensator->GetReferenceCalibrator(), reference);
    EXPECT_TRUE(compensator->GetReferenceCalibrator()->IsEqual(reference));
    ASSERT_TRUE(compensator->GetReferenceMeasurementModeInfo());

    const auto calibrator = Calibrator();
    const auto adapted = compensator->Compensate(calibrator);
    ASSERT_TRUE(adapted);
    EXPECT_TRUE(std::dynamic_pointer_cast<CalibrationTransformatorTOF2Linear>(adapted));
    const auto constants = Compensated(adapted);
    // The pointer is dereferenced below, so a null has to end the test here. The expected c1 is
    // 2.0002e11; the tolerance of 1.0 admits rounding but is tiny against the shift of 2e7 being
    // tested.
    ASSERT_TRUE(constants);
    // f = 1 + (27 - 25) * 50 / 1e6 = 1.0001.
    EXPECT_NEAR(std::dynamic_pointer_cast<ICalibrationConstantsFunctionalTOF2>(constants)->GetC1(),
                2e11 * 1.0001, 1.0);
    // The result is stated at the calibrator's 25 degrees, not the reference's 27, because its c1
    // now holds for that temperature.
    EXPECT_EQ(constants->GetTemperatures(), std::vector<double>{25.0});
    EXPECT_EQ(constants->GetCompensationMode(), 1);
    EXPECT_TRUE(adapted->GetPhysicalConstants()->IsEqual(calibrator->GetPhysicalConstants()));
    // Neither key is carried over, though both the reference and the calibrator have one.
    EXPECT_FALSE(adapted->GetMeasurementModeInfo());

    // The stored reference is untouched: a second calibrator gets the same result.
    EXPECT_TRUE(compensator->GetReferenceCalibrator()->IsEqual(reference));
    EXPECT_TRUE(compensator->Compensate(Calibrator())->IsEqual(adapted));
}

TEST(TemperatureCompensator, EmptyAndUncompensatedCases) {
    const auto compensator = CreateCalibrationTemperatureCompensator();
    // Without a reference there is nothing to adapt, and the answer is null rather than an
    // exception.
    EXPECT_FALSE(compensator->Compensate(Calibrator()));
    compensator->InitializeFromReference(nullptr);
    EXPECT_FALSE(compensator->GetReferenceCalibrator());

    compensator->InitializeFromReference(Reference());
    EXPECT_FALSE(compensator->Compensate(nullptr));

    // A calibrator without compensated constants gets a plain copy of the reference.
    const auto plain = std::make_shared<CalibrationTransformatorTOFLinear>(
        Constants::CreateCalibrationConstantsFunctionalTOF1(0.0, 1e12, 0.0),
        Constants::CreateCalibrationConstantsPhysicalTOF(3.0, 2.0));
    const auto copy = compensator->Compensate(plain);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, compensator->GetReferenceCalibrator());
    EXPECT_TRUE(copy->IsEqual(Reference()));
    EXPECT_TRUE(copy->GetMeasurementModeInfo());

    // A reference without compensated constants keeps the old temperature vectors...
    compensator->InitializeFromReference(plain);
    EXPECT_EQ(compensator->GetReferenceTemperatures(), std::vector<double>{27.0});
    EXPECT_TRUE(compensator->GetReferenceCalibrator()->IsEqual(plain));
    // The mode key, unlike the temperatures, is replaced: plain has none, so the earlier
    // reference's key is gone.
    EXPECT_FALSE(compensator->GetReferenceMeasurementModeInfo());
    // ...and cannot adapt a compensated calibrator.
    try {
        // Here the calibrator asks for a compensation that the stored TOF1 constants cannot give,
        // which raises a logic_error instead of returning null as the empty cases do.
        compensator->Compensate(Calibrator());
        FAIL();
    } catch (const std::logic_error& e) {
        // Searching backwards from position 0 can match at the very start alone, so the result is
        // 0 if the message begins with the prefix and npos otherwise.
        EXPECT_EQ(std::string(e.what()).rfind("CalibrationTemperatureCompensator::Compensate: ", 0), 0u);
    }
}

TEST(TemperatureCompensator, CloneSharesTheReference) {
    const auto compensator = CreateCalibrationTemperatureCompensator();
    compensator->InitializeFromReference(Reference());
    const auto clone = std::dynamic_pointer_cast<ICalibrationTemperatureCompensator>(compensator->Clone());
    ASSERT_TRUE(clone);
    // Equal pointers: the clone refers to the same stored reference, where InitializeFromReference
    // made a copy.
    EXPECT_EQ(clone->GetReferenceCalibrator(), compensator->GetReferenceCalibrator());
    EXPECT_EQ(clone->GetReferenceMeasurementModeInfo(), compensator->GetReferenceMeasurementModeInfo());
    // The temperature vectors belong to each compensator separately, so setting them on the clone
    // leaves the original at 27.
    clone->SetReferenceTemperatures({30.0});
    EXPECT_EQ(compensator->GetReferenceTemperatures(), std::vector<double>{27.0});

    // Errors of the adaptation pass through: factors without temperatures.
    clone->SetReferenceTemperatures({});
    EXPECT_ANY_THROW(clone->Compensate(Calibrator()));
    EXPECT_TRUE(compensator->Compensate(Calibrator()));
}
