/*
 * Checks the TOF2 functional constants: five coefficients c0 to c4 and a calibration mode, seen
 * through their own accessors, through the cubic and shift computation interfaces, and as text.
 * The interfaces work on the same stored values, with c1 converted to a linear coefficient and c4
 * serving as the shift. Text written by Serialize goes back in through Deserialize, which hands on
 * the unread part of its line so that a further reader can continue.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

#include "calibration-core/src/constants/tof/calibration_constants_functional_tof1.h"
#include "calibration-core/src/constants/tof2/calibration_constants_functional_tof2.h"

using namespace qorv::calibration;
using namespace qorv::calibration::Constants;
using ::testing::HasSubstr;

namespace {

// Serialize appends, so it starts from an empty string here and the result is this object's text
// alone.
std::string SerializeToText(const ICalibrationSerializationConstants& constants) {
    std::string text;
    constants.Serialize(text);
    return text;
}

TEST(CalibrationConstantsFunctionalTOF2, DefaultsSerializesAndPrints) {
    const CalibrationConstantsFunctionalTOF2 constants;
    EXPECT_EQ(constants.GetC1(), 1e12);
    EXPECT_EQ(constants.GetCalibMode(), -1);
    EXPECT_EQ(constants.GetCalibrationStrategy(), 12);
    EXPECT_EQ(SerializeToText(constants), "0 1000000000000 0 0 0 -1 ");
    EXPECT_EQ(constants.ToString(),
              "\tCalibrationConstantsFunctionalTOF2[ c0 = 0, c1 = 1e+12, c2 = 0, c3 = 0, "
              "c4 = 0, calibMode = -1] \n");
}

// The linear coefficient is 1e12 / c1, so 4e11 reads as 2.5, and setting it to 4.0 stores 1e12 / 4
// = 2.5e11 in c1.
TEST(CalibrationConstantsFunctionalTOF2, ComputationInterfacesConvertTheLinearCoefficient) {
    CalibrationConstantsFunctionalTOF2 constants(1.0, 4e11, 0.5, 0.25, -3.0);
    const ICalibrationConstantsFunctionalComputationCubic& cubic = constants;
    const ICalibrationConstantsFunctionalComputationShift& shift = constants;
    EXPECT_EQ(cubic.GetConstantCoefficient(), 1.0);
    EXPECT_EQ(cubic.GetLinearCoefficient(), 2.5);
    EXPECT_EQ(cubic.GetQuadraticCoefficient(), 0.5);
    EXPECT_EQ(cubic.GetCubicCoefficient(), 0.25);
    EXPECT_EQ(cubic.GetSquaredCoefficient(), 1e12 / (4e11 * 4e11));
    EXPECT_FALSE(cubic.GetQuadraticFlag());
    EXPECT_EQ(shift.GetShift(), -3.0);

    constants.SetLinearCoefficient(4.0);
    EXPECT_EQ(constants.GetC1(), 2.5e11);
    constants.SetCubicCoefficient(7.0);
    constants.SetShift(8.0);
    EXPECT_EQ(constants.GetC3(), 7.0);
    EXPECT_EQ(SerializeToText(constants), "1 250000000000 0.5 7 8 -1 ");
    // An index offset leaves c0 as it was.
    constants.AssimilateIndexOffset(10.0);
    EXPECT_EQ(constants.GetC0(), 1.0);
}

TEST(CalibrationConstantsFunctionalTOF2, ComparesFiveCoefficientsWithToleranceAndModeExactly) {
    const auto make = [](double c4, int mode) {
        auto constants = std::make_shared<CalibrationConstantsFunctionalTOF2>(1.0, 1e12, 0.5, 0.25, c4);
        constants->SetCalibMode(mode);
        return constants;
    };
    EXPECT_TRUE(make(2.0, 0)->IsEqual(make(2.0, 0)));
    EXPECT_FALSE(make(2.0, 0)->IsEqual(make(2.0, 5)));
    EXPECT_TRUE(make(2.0, 0)->IsEqual(make(std::nextafter(2.0, 3.0), 0)));
    // One representable step above 2.0, about 4.4e-16, is tolerated, while 1e-12 is roughly 2250
    // such steps and counts as a difference.
    EXPECT_FALSE(make(2.0, 0)->IsEqual(make(2.0 + 1e-12, 0)));
    EXPECT_FALSE(make(2.0, 0)->IsEqual(nullptr));
    EXPECT_FALSE(
        make(2.0, -1)->IsEqual(std::make_shared<CalibrationConstantsFunctionalTOF1>(1.0, 1e12, 0.5)));
}

TEST(CalibrationConstantsFunctionalTOF2, ReadsBackWhatItWroteAndReturnsTheRestOfTheLine) {
    auto source = std::make_shared<CalibrationConstantsFunctionalTOF2>(0.1, 1.0 / 3.0, -2.5e-7, 1e-20, 0.7);
    source->SetCalibMode(6);
    auto target = std::make_shared<CalibrationConstantsFunctionalTOF2>();
    // The rest begins right after the mode, with its space, and ends before the line break.
    EXPECT_EQ(target->Deserialize(SerializeToText(*source) + "tail\nnext line"), " tail");
    EXPECT_TRUE(source->IsEqual(target));
    EXPECT_EQ(target->GetC1(), 1.0 / 3.0);
    EXPECT_EQ(target->GetShift(), 0.7);
    // A fractional mode is accepted and cut toward zero, 2.9 to 2.
    EXPECT_EQ(target->Deserialize("1 2 3 4 5 2.9"), "");
    EXPECT_EQ(target->GetCalibMode(), 2);
}

TEST(CalibrationConstantsFunctionalTOF2, DeserializeRejectsAMissingShiftOrMode) {
    CalibrationConstantsFunctionalTOF2 constants;
    try {
        // Four numbers fill c0 to c3, so c4 is the first value found missing.
        constants.Deserialize("1 2 3 4");
        FAIL() << "nothing thrown";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), HasSubstr("CalibrationConstantsFunctionalTOF2::Deserialize"));
        EXPECT_THAT(e.what(), HasSubstr("a value for c4 was expected"));
    }
    EXPECT_THROW(constants.Deserialize("1 2 3 4 5 mode"), std::runtime_error);
}

}  // namespace
