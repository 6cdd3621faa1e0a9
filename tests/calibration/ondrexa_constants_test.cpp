/*
 * Checks the Ondrexa calibration constants: the functional part with three coefficients and a
 * mode, and the physical part, which stores a begin raw mass and a rate and derives a linear axis
 * from them. Both parts are written to and read from one text line, the functional values first,
 * and the rest returned by the first reader is the input of the second. Comparison differs between
 * them: the functional part is exact, the physical part allows a small tolerance. Linear and TOF1
 * constants appear as partners to show how comparison behaves across classes.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

#include "calibration-core/src/constants/calibration_constants_functional_ondrexa.h"
#include "calibration-core/src/constants/calibration_constants_physical_linear.h"
#include "calibration-core/src/constants/calibration_constants_physical_ondrexa.h"
#include "calibration-core/src/constants/tof/calibration_constants_functional_tof1.h"

using namespace qorv::calibration;
using namespace qorv::calibration::Constants;
using ::testing::HasSubstr;

namespace {

// Works for the functional and the physical constants alike, since both offer the serialization
// interface. It starts from an empty string, so the result holds just what Serialize adds.
std::string SerializeToText(const ICalibrationSerializationConstants& constants) {
    std::string text;
    constants.Serialize(text);
    return text;
}

// ---- functional -------------------------------------------------------------------------

TEST(CalibrationConstantsFunctionalOndrexa, DefaultsSerializesAndPrints) {
    const CalibrationConstantsFunctionalOndrexa constants;
    EXPECT_EQ(constants.GetCalibrationStrategy(), 2);
    EXPECT_EQ(constants.GetCalibMode(), -1);
    EXPECT_TRUE(constants.GetQuadraticFlag());
    EXPECT_EQ(constants.GetSquaredCoefficient(), 1.0);
    EXPECT_EQ(SerializeToText(constants), "0 1 0 ");
    EXPECT_EQ(constants.ToString(),
              "\tCalibrationConstantsFunctionalOndrexa[ c0 = 0, c1 = 1, c2 = 0, calibMode = -1] \n");

    // The constructor with two values leaves c2 at 0, and the quadratic flag is set even so.
    const CalibrationConstantsFunctionalOndrexa twoValues(1.5, 1234567.891);
    EXPECT_EQ(twoValues.GetC2(), 0.0);
    EXPECT_EQ(twoValues.GetCalibMode(), -1);
    EXPECT_TRUE(twoValues.GetQuadraticFlag());
    // ToString keeps about six significant digits, so 1234567.891 becomes 1.23457e+06. It is meant
    // for display; Serialize writes enough digits to restore the value.
    EXPECT_EQ(
        twoValues.ToString(),
        "\tCalibrationConstantsFunctionalOndrexa[ c0 = 1.5, c1 = 1.23457e+06, c2 = 0, calibMode = -1] \n");
}

TEST(CalibrationConstantsFunctionalOndrexa, ComputationInterfaceIsTheHolderUnchanged) {
    CalibrationConstantsFunctionalOndrexa constants(1.0, 3.0, 0.25);
    const ICalibrationConstantsFunctionalComputationQuadratic& computation = constants;
    EXPECT_EQ(computation.GetConstantCoefficient(), 1.0);
    EXPECT_EQ(computation.GetLinearCoefficient(), 3.0);
    EXPECT_EQ(computation.GetQuadraticCoefficient(), 0.25);
    // The square is that of the linear coefficient, 3 * 3 = 9, and is not related to c2.
    EXPECT_EQ(computation.GetSquaredCoefficient(), 9.0);
    constants.SetQuadraticCoefficient(-2.0);
    EXPECT_EQ(constants.GetC2(), -2.0);
    // The functional side ignores index offsets; on this family's physical side they move the
    // begin raw mass.
    constants.AssimilateIndexOffset(7.0);
    EXPECT_EQ(constants.GetC0(), 1.0);
}

TEST(CalibrationConstantsFunctionalOndrexa, ComparesCoefficientsExactly) {
    const auto base = std::make_shared<CalibrationConstantsFunctionalOndrexa>(1.0, 1000.0, 0.5);
    EXPECT_TRUE(base->IsEqual(std::make_shared<CalibrationConstantsFunctionalOndrexa>(1.0, 1000.0, 0.5)));
    // One unit in the last place is within the shared tolerance, but not equal here.
    EXPECT_FALSE(base->IsEqual(
        std::make_shared<CalibrationConstantsFunctionalOndrexa>(1.0, std::nextafter(1000.0, 2000.0), 0.5)));
    const auto otherMode = std::make_shared<CalibrationConstantsFunctionalOndrexa>(1.0, 1000.0, 0.5);
    otherMode->SetCalibMode(3);
    EXPECT_FALSE(base->IsEqual(otherMode));
    // NaN differs from itself, so constants holding one are unequal even to their own clone.
    const auto nan = std::make_shared<CalibrationConstantsFunctionalOndrexa>(
        std::numeric_limits<double>::quiet_NaN(), 1.0);
    EXPECT_FALSE(nan->IsEqual(CloneShared(ICalibrationConstantsFunctionalPtr(nan))));
    EXPECT_FALSE(base->IsEqual(nullptr));
    // Another functional class built from the same three numbers still does not compare equal.
    EXPECT_FALSE(base->IsEqual(std::make_shared<CalibrationConstantsFunctionalTOF1>(1.0, 1000.0, 0.5)));
}

TEST(CalibrationConstantsFunctionalOndrexa, TextCarriesTheCoefficientsButNotTheMode) {
    const CalibrationConstantsFunctionalOndrexa source(0.1, 1.0 / 3.0, -2.5e-7);
    EXPECT_EQ(SerializeToText(source), "0.100000000000000006 0.333333333333333315 -2.49999999999999989e-07 ");
    CalibrationConstantsFunctionalOndrexa target;
    target.SetCalibMode(4);
    // The mode is not in the text, so the target keeps the 4 set beforehand. The two numbers after
    // c2 are handed back for the physical constants to read.
    EXPECT_EQ(target.Deserialize(SerializeToText(source) + "100 20 \nnext line"), " 100 20 ");
    EXPECT_EQ(target.GetC0(), 0.1);
    EXPECT_EQ(target.GetC1(), 1.0 / 3.0);
    EXPECT_EQ(target.GetC2(), -2.5e-7);
    EXPECT_EQ(target.GetCalibMode(), 4);
}

TEST(CalibrationConstantsFunctionalOndrexa, DeserializeRejectsAMissingCoefficient) {
    CalibrationConstantsFunctionalOndrexa constants;
    try {
        // The line supplies c0 = 1 and c1 = 2 and then ends. The message has to name both the
        // method and the value that is absent.
        constants.Deserialize("1 2 \n");
        FAIL() << "nothing thrown";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), HasSubstr("CalibrationConstantsFunctionalOndrexa::Deserialize"));
        EXPECT_THAT(e.what(), HasSubstr("a value for c2 was expected"));
    }
}

// ---- physical ---------------------------------------------------------------------------

TEST(CalibrationConstantsPhysicalOndrexa, DefaultsSerializesAndPrints) {
    const CalibrationConstantsPhysicalOndrexa constants;
    EXPECT_EQ(constants.GetBeginRawMass(), 0.0);
    EXPECT_EQ(constants.GetMeasurementsPerRawMass(), 1.0);
    EXPECT_EQ(SerializeToText(constants), "0 1 ");
    EXPECT_EQ(constants.ToString(),
              "\tCalibrationConstantsPhysicalOndrexa[ measurements per raw mass = 1, begin raw mass = 0] \n");
}

TEST(CalibrationConstantsPhysicalOndrexa, DerivesTheLinearAxisAndAssimilatesOffsets) {
    CalibrationConstantsPhysicalOndrexa constants(100.0, 20.0);
    // The axis is derived from the stored pair: a0 = begin / rate = 100 / 20 = 5 and a1 = 1 / rate
    // = 0.05.
    EXPECT_EQ(constants.GetA0(), 5.0);
    EXPECT_EQ(constants.GetA1(), 0.05);
    // The offset counts measurements and is added to the begin raw mass unscaled: 100 + 20 = 120,
    // so a0 rises by 20 / 20 = 1.
    constants.AssimilateIndexOffset(20.0);
    EXPECT_EQ(constants.GetBeginRawMass(), 120.0);
    EXPECT_EQ(constants.GetA0(), 6.0);

    // A rate of 0 is accepted. The divisions 100 / 0 and 1 / 0 then give infinity instead of an
    // exception, so users of the axis must expect infinite values.
    const CalibrationConstantsPhysicalOndrexa noRate(100.0, 0.0);
    EXPECT_TRUE(std::isinf(noRate.GetA0()));
    EXPECT_TRUE(std::isinf(noRate.GetA1()));
}

TEST(CalibrationConstantsPhysicalOndrexa, AdjustMovesIndexZeroToTheTarget) {
    CalibrationConstantsPhysicalOndrexa constants(10.0, 2.0);
    // The begin raw mass becomes target * rate = 7.5 * 2 = 15, which makes a0 = 15 / 2 = 7.5. The
    // rate stays as it was.
    constants.AdjustPhysicalConstants(7.5, 999.0);
    EXPECT_EQ(constants.GetBeginRawMass(), 15.0);
    EXPECT_EQ(constants.GetMeasurementsPerRawMass(), 2.0);
    EXPECT_EQ(constants.GetA0(), 7.5);
}

TEST(CalibrationConstantsPhysicalOndrexa, AdjustStepsDownWhenRoundingLeavesIndexZeroAboveTheTarget) {
    // (7 * 0.1 - 5) + 5 rounds to just above 0.7, which puts index 0 above 0.1; the correction then
    // moves the begin raw mass down by one whole measurement.
    CalibrationConstantsPhysicalOndrexa constants(5.0, 7.0);
    constants.AdjustPhysicalConstants(0.1, 0.0);
    // This repeats the arithmetic step by step; a plain 7 * 0.1 could round differently and break
    // the exact comparison below.
    const double moved = (7.0 * 0.1 - 5.0) + 5.0;
    // Guards the premise: without an overshoot, the correction would not be needed and the
    // following checks would not apply.
    ASSERT_GT(moved / 7.0, 0.1);
    EXPECT_EQ(constants.GetBeginRawMass(), moved - 1.0);
    EXPECT_LE(constants.GetA0(), 0.1);
}

TEST(CalibrationConstantsPhysicalOndrexa, ComparesWithTheToleranceThroughItsFamily) {
    const auto base = std::make_shared<CalibrationConstantsPhysicalOndrexa>(100.0, 20.0);
    // A difference of one unit in the last place passes here, while the functional constants treat
    // the same kind of difference as unequal.
    EXPECT_TRUE(base->IsEqual(
        std::make_shared<CalibrationConstantsPhysicalOndrexa>(std::nextafter(100.0, 200.0), 20.0)));
    EXPECT_FALSE(base->IsEqual(std::make_shared<CalibrationConstantsPhysicalOndrexa>(100.0, 21.0)));
    EXPECT_FALSE(base->IsEqual(nullptr));
    // A Linear receiver reads only a0 and a1, which the Ondrexa axis offers.
    const auto unitAxis = std::make_shared<CalibrationConstantsPhysicalOndrexa>(0.0, 1.0);
    // The result depends on which side is asked. The axis built from 0 and 1 gives a0 = 0 and a1 =
    // 1, equal to the Linear defaults, but an Ondrexa receiver does not accept a Linear partner.
    EXPECT_TRUE(std::make_shared<CalibrationConstantsPhysicalLinear>()->IsEqual(unitAxis));
    EXPECT_FALSE(unitAxis->IsEqual(std::make_shared<CalibrationConstantsPhysicalLinear>()));
}

TEST(CalibrationConstantsPhysicalOndrexa, FollowsTheFunctionalValuesOnTheCalibrationLine) {
    CalibrationConstantsFunctionalOndrexa functional;
    CalibrationConstantsPhysicalOndrexa physical;
    // The functional constants must read first: they take 0.5, 2 and 0.001 and return " 100.25 20
    // ". The physical constants then take those two and leave a single space. The second line,
    // with the version text, is already cut off by the first reader.
    const std::string rest = functional.Deserialize("0.5 2 0.001 100.25 20 \nV3.0CCalibrator 2");
    EXPECT_EQ(physical.Deserialize(rest), " ");
    EXPECT_EQ(physical.GetBeginRawMass(), 100.25);
    EXPECT_EQ(physical.GetMeasurementsPerRawMass(), 20.0);
    EXPECT_EQ(SerializeToText(physical), "100.25 20 ");
    // The begin raw mass can be read, but "x" is not a number, so the rate is rejected just like
    // an absent one.
    EXPECT_THROW(physical.Deserialize("100.25 x"), std::runtime_error);
}

}  // namespace
