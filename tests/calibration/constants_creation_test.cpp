/*
 * Calls the creation functions for the functional and physical calibration constants and checks
 * what stands behind each returned pointer. Each result in the first test goes through one helper,
 * which checks the concrete class, the ownership and the two serialization interfaces, then hands
 * the pointer back so that a getter can be called on it. Those getters show that an argument
 * reached its intended place, or which default applies when it is omitted. The second test covers
 * a mode value that is refused with an exception.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <typeinfo>
#include <vector>

#include "calibration-core/src/constants/calibration_constants_creation.h"
#include "calibration-core/src/constants/calibration_constants_functional_linear.h"
#include "calibration-core/src/constants/calibration_constants_functional_ondrexa.h"
#include "calibration-core/src/constants/calibration_constants_physical_linear.h"
#include "calibration-core/src/constants/calibration_constants_physical_ondrexa.h"
#include "calibration-core/src/constants/ftms/calibration_constants_functional_ftms04.h"
#include "calibration-core/src/constants/ftms/calibration_constants_functional_ftms1356.h"
#include "calibration-core/src/constants/ftms/calibration_constants_physical_ftms.h"
#include "calibration-core/src/constants/tof/calibration_constants_functional_tof1.h"
#include "calibration-core/src/constants/tof/calibration_constants_functional_tof1_temperature_compensation.h"
#include "calibration-core/src/constants/tof/calibration_constants_physical_tof.h"
#include "calibration-core/src/constants/tof2/calibration_constants_functional_tof2.h"
#include "calibration-core/src/constants/tof2/calibration_constants_functional_tof2_temperature_compensation.h"

using namespace qorv::calibration;
using namespace qorv::calibration::Constants;
using ::testing::ElementsAre;

namespace {

// The object is of class C, the returned pointer is its only owner, and the object offers both
// text interfaces.
template <class C, class P>
P ExpectSoleOwnerOf(P created) {
    // Holds only if the caller passes the creation result directly, as a temporary: a named
    // pointer copied into the parameter would already make the count 2. It also fails for an empty
    // pointer, whose count is 0.
    EXPECT_EQ(created.use_count(), 1) << typeid(C).name();
    // C is named by the caller while P is deduced from the creation function. The class name is
    // added to the message because one helper serves many classes, and the line number alone would
    // not tell which one failed.
    EXPECT_TRUE(dynamic_cast<const C*>(created.get()) != nullptr) << typeid(C).name();
    // The cast creates a second owner only for the length of this statement, so it does not affect
    // the count of the pointer handed back.
    EXPECT_TRUE(std::dynamic_pointer_cast<ICalibrationSerializationConstants>(created)) << typeid(C).name();
    EXPECT_TRUE(std::dynamic_pointer_cast<ICalibrationDeserializationConstants>(created)) << typeid(C).name();
    // Returning a by-value parameter moves it, so the caller again holds the only reference.
    return created;
}

TEST(ConstantsCreation, EveryFunctionReturnsTheOnlyOwnerOfASerializableObject) {
    const std::vector<double> temperatures{25.0, 26.0};
    const std::vector<double> factors{2.0};

    // Without a fourth argument the calibration mode is -1.
    EXPECT_EQ(ExpectSoleOwnerOf<CalibrationConstantsFunctionalTOF1>(
                  CreateCalibrationConstantsFunctionalTOF1(1, 2, 3))
                  ->GetCalibMode(),
              -1);
    // The same function with a mode: 7 must arrive as the mode, while 3 stays c2.
    const auto tof1 = ExpectSoleOwnerOf<CalibrationConstantsFunctionalTOF1>(
        CreateCalibrationConstantsFunctionalTOF1(1, 2, 3, 7));
    EXPECT_EQ(tof1->GetCalibMode(), 7);
    EXPECT_EQ(tof1->GetC2(), 3.0);
    // Without arguments c1 is 1e12, not zero.
    EXPECT_EQ(
        ExpectSoleOwnerOf<CalibrationConstantsFunctionalTOF1>(CreateCalibrationConstantsFunctionalTOF1())
            ->GetC1(),
        1e12);

    // The second argument is the time base; the distinct values 2.0 and 0.5 would expose a swap.
    EXPECT_EQ(
        ExpectSoleOwnerOf<CalibrationConstantsPhysicalTOF>(CreateCalibrationConstantsPhysicalTOF(2.0, 0.5))
            ->GetTimeBase(),
        0.5);
    // Where the result is dropped, the checks inside the helper are the whole test for that form.
    ExpectSoleOwnerOf<CalibrationConstantsPhysicalTOF>(CreateCalibrationConstantsPhysicalTOF());
    ExpectSoleOwnerOf<CalibrationConstantsFunctionalLinear>(CreateCalibrationConstantsFunctionalLinear());
    ExpectSoleOwnerOf<CalibrationConstantsPhysicalLinear>(CreateCalibrationConstantsPhysicalLinear());

    // Reading the third argument back as c2 shows that the constants are passed in the order c0,
    // c1, c2.
    EXPECT_EQ(ExpectSoleOwnerOf<CalibrationConstantsFunctionalOndrexa>(
                  CreateCalibrationConstantsFunctionalOndrexa(1.0, 2.0, 3.0))
                  ->GetC2(),
              3.0);
    ExpectSoleOwnerOf<CalibrationConstantsFunctionalOndrexa>(CreateCalibrationConstantsFunctionalOndrexa());
    // The second argument is the number of measurements per raw mass, so 20.0 is expected and not
    // 100.0.
    EXPECT_EQ(ExpectSoleOwnerOf<CalibrationConstantsPhysicalOndrexa>(
                  CreateCalibrationConstantsPhysicalOndrexa(100.0, 20.0))
                  ->GetMeasurementsPerRawMass(),
              20.0);
    ExpectSoleOwnerOf<CalibrationConstantsPhysicalOndrexa>(CreateCalibrationConstantsPhysicalOndrexa());

    // Five different values make the position visible: the fifth one, 5.0, has to come back as the
    // shift.
    const auto tof2 = ExpectSoleOwnerOf<CalibrationConstantsFunctionalTOF2>(
        CreateCalibrationConstantsFunctionalTOF2(1.0, 2.0, 3.0, 4.0, 5.0));
    EXPECT_EQ(tof2->GetShift(), 5.0);
    // No mode was given, so TOF2 constants report -1, as TOF1 constants do.
    EXPECT_EQ(tof2->GetCalibMode(), -1);
    ExpectSoleOwnerOf<CalibrationConstantsFunctionalTOF2>(CreateCalibrationConstantsFunctionalTOF2());

    EXPECT_EQ(ExpectSoleOwnerOf<CalibrationConstantsFunctionalFTMS04>(
                  CreateCalibrationConstantsFunctionalFTMS04(2.0, 3.0))
                  ->GetFreqHigh(),
              3.0);
    ExpectSoleOwnerOf<CalibrationConstantsFunctionalFTMS04>(CreateCalibrationConstantsFunctionalFTMS04());
    // The fourth argument is the calibration mode. 6 is accepted here, whereas 2 in the same place
    // is refused in the test below.
    EXPECT_EQ(ExpectSoleOwnerOf<CalibrationConstantsFunctionalFTMS1356>(
                  CreateCalibrationConstantsFunctionalFTMS1356(1.0, 2.0, 3.0, 6))
                  ->GetCalibMode(),
              6);
    ExpectSoleOwnerOf<CalibrationConstantsFunctionalFTMS1356>(CreateCalibrationConstantsFunctionalFTMS1356());
    ExpectSoleOwnerOf<CalibrationConstantsPhysicalFTMS>(CreateCalibrationConstantsPhysicalFTMS());

    // Two temperatures with a single factor are accepted, and both lists come back with their own
    // lengths, so no equal size is demanded at creation.
    const auto tof1tc = ExpectSoleOwnerOf<CalibrationConstantsFunctionalTOF1TemperatureCompensation>(
        CreateCalibrationConstantsFunctionalTOF1TemperatureCompensation(1.0, 2.0, 3.0, temperatures, factors,
                                                                        1));
    EXPECT_THAT(tof1tc->GetTemperatures(), ElementsAre(25.0, 26.0));
    EXPECT_THAT(tof1tc->GetCorrectionFactors(), ElementsAre(2.0));
    EXPECT_EQ(tof1tc->GetCompensationMode(), 1);
    // In the form without factors the last argument is the compensation mode, and the list of
    // correction factors stays empty.
    EXPECT_TRUE(
        ExpectSoleOwnerOf<CalibrationConstantsFunctionalTOF1TemperatureCompensation>(
            CreateCalibrationConstantsFunctionalTOF1TemperatureCompensation(1.0, 2.0, 3.0, temperatures, 0))
            ->GetCorrectionFactors()
            .empty());

    const auto tof2tc = ExpectSoleOwnerOf<CalibrationConstantsFunctionalTOF2TemperatureCompensation>(
        CreateCalibrationConstantsFunctionalTOF2TemperatureCompensation(1.0, 2.0, 3.0, 4.0, 5.0, temperatures,
                                                                        factors, 3));
    EXPECT_THAT(tof2tc->GetCorrectionFactors(), ElementsAre(2.0));
    EXPECT_EQ(tof2tc->GetCompensationMode(), 3);
    // The shift is read through the plain TOF2 interface, so this also shows that temperature
    // compensated constants can be used where ordinary TOF2 constants are expected.
    EXPECT_EQ(std::dynamic_pointer_cast<ICalibrationConstantsFunctionalTOF2>(tof2tc)->GetShift(), 5.0);
    // Leaving out the factors must not lose the temperatures, which are still stored in the given
    // order.
    EXPECT_THAT(ExpectSoleOwnerOf<CalibrationConstantsFunctionalTOF2TemperatureCompensation>(
                    CreateCalibrationConstantsFunctionalTOF2TemperatureCompensation(1.0, 2.0, 3.0, 4.0, 5.0,
                                                                                    temperatures, 0))
                    ->GetTemperatures(),
                ElementsAre(25.0, 26.0));
    // The form without arguments starts in compensation mode 2, not 0.
    EXPECT_EQ(ExpectSoleOwnerOf<CalibrationConstantsFunctionalTOF2TemperatureCompensation>(
                  CreateCalibrationConstantsFunctionalTOF2TemperatureCompensation())
                  ->GetCompensationMode(),
              2);
}

TEST(ConstantsCreation, PassesTheConstructorsModeErrorOn) {
    // The other arguments equal those of the accepted call above, so the mode 2 alone causes the
    // refusal. The exception has to reach the caller as std::invalid_argument instead of turning
    // into an empty pointer.
    EXPECT_THROW(CreateCalibrationConstantsFunctionalFTMS1356(1.0, 2.0, 3.0, 2), std::invalid_argument);
}

}  // namespace
