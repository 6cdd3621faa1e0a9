/*
 * Checks the TOF1 functional constants (c0, c1, c2 and a mode) and the TOF physical constants
 * (time delay and time base) as stored values, computation input, text and partners in equality.
 * Both kinds write their numbers with a space after each and read them back in the same order,
 * returning the rest of the line. A record with the physical pair first can therefore be read by
 * chaining the two Deserialize calls. Parameterised suites cover damaged text and the snapping of
 * the delay.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

#include "calibration-core/src/constants/calibration_constants_physical_linear.h"
#include "calibration-core/src/constants/tof/calibration_constants_functional_tof1.h"
#include "calibration-core/src/constants/tof/calibration_constants_physical_tof.h"
#include "tests/support/case_names.h"

using namespace qorv::calibration;
using namespace qorv::calibration::Constants;
using ::testing::HasSubstr;

namespace {

std::string SerializeToText(const ICalibrationSerializationConstants& constants) {
    std::string text;
    constants.Serialize(text);
    return text;
}

// ---- TOF1 functional --------------------------------------------------------------------

TEST(CalibrationConstantsFunctionalTOF1, DefaultsToTheIdentityLinearCoefficient) {
    const CalibrationConstantsFunctionalTOF1 constants;
    EXPECT_EQ(constants.GetC0(), 0.0);
    EXPECT_EQ(constants.GetC1(), 1e12);
    EXPECT_EQ(constants.GetC2(), 0.0);
    EXPECT_EQ(constants.GetCalibMode(), -1);
    EXPECT_EQ(constants.GetCalibrationStrategy(), 1);
    // 1e12 / c1 is 1 for the default c1, which is why 1e12 and not 1 is the neutral value.
    EXPECT_EQ(constants.GetLinearCoefficient(), 1.0);
    EXPECT_EQ(constants.GetSquaredCoefficient(), 1e-12);
    EXPECT_FALSE(constants.GetQuadraticFlag());
    EXPECT_EQ(SerializeToText(constants), "0 1000000000000 0 -1 ");
}

TEST(CalibrationConstantsFunctionalTOF1, ComputationInterfaceConvertsTheLinearCoefficient) {
    CalibrationConstantsFunctionalTOF1 constants(3.0, 4e11, 5.0, 7);
    const ICalibrationConstantsFunctionalComputationQuadratic& computation = constants;
    EXPECT_EQ(computation.GetConstantCoefficient(), 3.0);
    EXPECT_EQ(computation.GetLinearCoefficient(), 2.5);
    EXPECT_EQ(computation.GetQuadraticCoefficient(), 5.0);
    // With c1 = 4e11 this is 1e12 / 1.6e23 = 6.25e-12: c1 enters squared, the 1e12 does not.
    EXPECT_EQ(computation.GetSquaredCoefficient(), 1e12 / (4e11 * 4e11));
    constants.SetLinearCoefficient(2.0);
    EXPECT_EQ(constants.GetC1(), 5e11);
    constants.SetConstantCoefficient(-1.0);
    constants.SetQuadraticCoefficient(0.5);
    EXPECT_EQ(constants.GetC0(), -1.0);
    EXPECT_EQ(constants.GetC2(), 0.5);
    // A c1 of zero is stored without complaint; the division then yields infinity rather than an
    // exception.
    constants.SetC1(0.0);
    EXPECT_TRUE(std::isinf(constants.GetLinearCoefficient()));
    // The offset does not touch c0; the physical constants absorb it in their time delay.
    constants.AssimilateIndexOffset(10.0);
    EXPECT_EQ(constants.GetC0(), -1.0);
    EXPECT_EQ(constants.GetCalibMode(), 7);
}

TEST(CalibrationConstantsFunctionalTOF1, SerializeAppendsAndKeeps18Digits) {
    const CalibrationConstantsFunctionalTOF1 constants(0.1, 1234567.891, -2.5e-7, 3);
    std::string text = "prefix ";
    constants.Serialize(text);
    constants.Serialize(text);
    // Eighteen significant digits are more than the 17 a double needs to be read back unchanged,
    // which is why 0.1 shows its tail.
    const std::string once = "0.100000000000000006 1234567.89100000006 -2.49999999999999989e-07 3 ";
    EXPECT_EQ(text, "prefix " + once + once);
}

TEST(CalibrationConstantsFunctionalTOF1, PrintsSixDigitsWithTheCorrespondingA1) {
    EXPECT_EQ(CalibrationConstantsFunctionalTOF1().ToString(),
              "\tCalibrationConstantsFunctionalTOF1[ c0 = 0, c1 = 1e+12, c2 = 0, calibMode = -1 "
              "(corresponding to a1 = 1)] \n");
    // 1e12 / 1234567.891 is about 810000.007, shown as 810000 at six digits, so this text is for
    // reading and not for restoring values.
    EXPECT_EQ(CalibrationConstantsFunctionalTOF1(0.5, 1234567.891, 0.0, 2).ToString(),
              "\tCalibrationConstantsFunctionalTOF1[ c0 = 0.5, c1 = 1.23457e+06, c2 = 0, calibMode = 2 "
              "(corresponding to a1 = 810000)] \n");
}

TEST(CalibrationConstantsFunctionalTOF1, DeserializeReturnsTheRestOfTheLine) {
    CalibrationConstantsFunctionalTOF1 constants;
    EXPECT_EQ(constants.Deserialize("1 2 3 -1 word\nsecond line"), " word");
    EXPECT_EQ(constants.GetC0(), 1.0);
    EXPECT_EQ(constants.GetC1(), 2.0);
    EXPECT_EQ(constants.GetC2(), 3.0);
    EXPECT_EQ(constants.GetCalibMode(), -1);
    EXPECT_EQ(constants.Deserialize("1 2 3 2.9"), "");
    EXPECT_EQ(constants.GetCalibMode(), 2);
}

TEST(CalibrationConstantsFunctionalTOF1, ReadsBackWhatItWrote) {
    const CalibrationConstantsFunctionalTOF1 source(0.1, 1.0 / 3.0, -2.5e-7, 6);
    CalibrationConstantsFunctionalTOF1 target;
    // The single space left over is the separator Serialize puts after the mode.
    EXPECT_EQ(target.Deserialize(SerializeToText(source)), " ");
    EXPECT_EQ(target.GetC0(), source.GetC0());
    EXPECT_EQ(target.GetC1(), source.GetC1());
    EXPECT_EQ(target.GetC2(), source.GetC2());
    EXPECT_EQ(target.GetCalibMode(), 6);
}

struct TruncatedCase {
    std::string text;
    std::string missing;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of TruncatedCase.
void PrintTo(const TruncatedCase& c, std::ostream* out) {
    *out << "missing " << c.missing << " in " << ::testing::PrintToString(c.text);
}

class TruncatedTOF1Text : public ::testing::TestWithParam<TruncatedCase> {};

TEST_P(TruncatedTOF1Text, RaisesAnErrorNamingTheMissingValue) {
    CalibrationConstantsFunctionalTOF1 constants;
    try {
        constants.Deserialize(GetParam().text);
        FAIL() << "nothing thrown";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), HasSubstr("CalibrationConstantsFunctionalTOF1::Deserialize"));
        EXPECT_THAT(e.what(), HasSubstr("a value for " + GetParam().missing + " was expected"));
    }
}

// Text that is not a number counts as missing just as the end of the text does, hence c1 for
// "garbled". The last case has a mode of 1e20, which does not fit the integer and is reported the
// same way.
INSTANTIATE_TEST_SUITE_P(Texts, TruncatedTOF1Text,
                         ::testing::Values(TruncatedCase{"", "c0"}, TruncatedCase{"0 1000000000000", "c2"},
                                           TruncatedCase{"0 1000000000000 0", "the calibration mode"},
                                           TruncatedCase{"0 1e12 0 x -1", "the calibration mode"},
                                           TruncatedCase{"0 garbled 0 -1", "c1"},
                                           TruncatedCase{"0 1e12 0 1e20", "the calibration mode"}),
                         lumivane::test::ReadableCaseName());

// Values are stored as they are read, so a failed call leaves a mixture: c0 and c1 from the text,
// c2 and the mode from before. A caller that needs the old state must keep a copy.
TEST(CalibrationConstantsFunctionalTOF1, KeepsTheValuesReadBeforeATruncation) {
    CalibrationConstantsFunctionalTOF1 constants(9.0, 9.0, 9.0, 9);
    EXPECT_THROW(constants.Deserialize("1 2"), std::runtime_error);
    EXPECT_EQ(constants.GetC0(), 1.0);
    EXPECT_EQ(constants.GetC1(), 2.0);
    EXPECT_EQ(constants.GetC2(), 9.0);
    EXPECT_EQ(constants.GetCalibMode(), 9);
}

TEST(CalibrationConstantsFunctionalTOF1, ComparesCoefficientsWithToleranceAndModeExactly) {
    const auto base = std::make_shared<CalibrationConstantsFunctionalTOF1>(1.0, 1e12, 0.0, 0);
    EXPECT_TRUE(base->IsEqual(
        std::make_shared<CalibrationConstantsFunctionalTOF1>(1.0, std::nextafter(1e12, 2e12), 0.0, 0)));
    // The tolerance is not a fixed margin: even 1e-300 differs from 0.0, while near 1e12 the
    // neighbouring double passes.
    EXPECT_FALSE(base->IsEqual(std::make_shared<CalibrationConstantsFunctionalTOF1>(1.0, 1e12, 1e-300, 0)));
    EXPECT_FALSE(base->IsEqual(std::make_shared<CalibrationConstantsFunctionalTOF1>(1.0, 1e12, 0.0, 1)));
    EXPECT_FALSE(base->IsEqual(nullptr));
}

// ---- TOF physical -----------------------------------------------------------------------

TEST(CalibrationConstantsPhysicalTOF, DefaultsSerializesAndPrints) {
    const CalibrationConstantsPhysicalTOF constants;
    EXPECT_EQ(constants.GetTimeDelay(), 0.0);
    EXPECT_EQ(constants.GetTimeBase(), 1.0);
    EXPECT_EQ(SerializeToText(constants), "0 1 ");
    EXPECT_EQ(constants.ToString(), "\tCalibrationConstantsPhysicalTOF[ time delay = 0, time base = 1] \n");
    const CalibrationConstantsPhysicalTOF other(12345.678901, 0.5);
    EXPECT_EQ(other.GetA0(), 12345.678901);
    EXPECT_EQ(other.GetA1(), 0.5);
    EXPECT_EQ(SerializeToText(other), "12345.6789009999993 0.5 ");
    EXPECT_EQ(other.ToString(),
              "\tCalibrationConstantsPhysicalTOF[ time delay = 12345.7, time base = 0.5] \n");
}

TEST(CalibrationConstantsPhysicalTOF, DeserializeReadsDelayAndBaseAndPassesTheRestOn) {
    CalibrationConstantsPhysicalTOF physical;
    CalibrationConstantsFunctionalTOF1 functional;
    // The text holds a physical record followed by a functional one; the first call takes two
    // numbers, and its return value feeds the second.
    const std::string rest = physical.Deserialize("2.5 0.125 0 1000000000000 0 -1 \nnext");
    EXPECT_EQ(physical.GetTimeDelay(), 2.5);
    EXPECT_EQ(physical.GetTimeBase(), 0.125);
    EXPECT_EQ(rest, " 0 1000000000000 0 -1 ");
    EXPECT_EQ(functional.Deserialize(rest), " ");
    EXPECT_THROW(physical.Deserialize("2.5"), std::runtime_error);
}

struct AdjustCase {
    double delay;
    double base;
    double target;
    double expected;
};

void PrintTo(const AdjustCase& c, std::ostream* out) {
    *out << "delay " << c.delay << " base " << c.base << " target " << c.target;
}

class AdjustPhysicalTOF : public ::testing::TestWithParam<AdjustCase> {};

// The delay moves to a point delay + k * base with whole k, in general the nearest one not above
// the target. The time base must come through exactly. The second argument is the same for each
// case, and the expected delays follow from the other values.
TEST_P(AdjustPhysicalTOF, SnapsTheDelayOntoTheSamplingGrid) {
    const AdjustCase& c = GetParam();
    CalibrationConstantsPhysicalTOF constants(c.delay, c.base);
    constants.AdjustPhysicalConstants(c.target, 12345.0);
    EXPECT_DOUBLE_EQ(constants.GetTimeDelay(), c.expected) << c.target;
    EXPECT_EQ(constants.GetTimeBase(), c.base);
}

// For delay 2.0, base 0.5 and target 7.3 there are 10.6 steps, cut to 10, giving 7.0; for target
// 1.9 there are -0.2 steps, taken down to -1, giving 1.5. Just below a grid point the case
// matters: 1.5 - 1e-9 falls to 1.0, but -1e-9 stays at 0.0.
INSTANTIATE_TEST_SUITE_P(
    Targets, AdjustPhysicalTOF,
    ::testing::Values(AdjustCase{0.0, 0.5, 1.26, 1.0}, AdjustCase{0.0, 0.5, 1.5 - 1e-9, 1.0},
                      AdjustCase{0.0, 0.5, 1.5, 1.5}, AdjustCase{0.0, 0.5, -0.3, -0.5},
                      AdjustCase{0.0, 0.5, -1e-9, 0.0}, AdjustCase{0.0, 0.5, -1.0, -1.0},
                      AdjustCase{2.0, 0.5, 7.3, 7.0}, AdjustCase{2.0, 0.5, 1.9, 1.5},
                      // Beyond the range of a 32-bit step count the snap still lands on the grid.
                      AdjustCase{0.0, 0.5, 3e9 + 0.75, 3e9 + 0.5}),
    lumivane::test::ReadableCaseName());

TEST(CalibrationConstantsPhysicalTOF, AdjustWithZeroTimeBaseDoesNotSnapToAFiniteValue) {
    CalibrationConstantsPhysicalTOF constants(1.0, 0.0);
    // With a zero step the distance of 1.0 cannot be counted in steps. The call returns normally
    // and the delay ends up infinite or NaN, so callers have to rule out a zero time base
    // themselves.
    constants.AdjustPhysicalConstants(2.0, 0.0);
    EXPECT_FALSE(std::isfinite(constants.GetTimeDelay()));
}

TEST(CalibrationConstantsPhysicalTOF, AssimilateIndexOffsetMovesTheDelayByWholeSteps) {
    CalibrationConstantsPhysicalTOF constants(2.0, 0.5);
    // Ten steps of 0.5 add 5.0 to the delay of 2.0.
    constants.AssimilateIndexOffset(10.0);
    EXPECT_EQ(constants.GetTimeDelay(), 7.0);
    EXPECT_EQ(constants.GetTimeBase(), 0.5);
}

TEST(CalibrationConstantsPhysicalTOF, EqualityReadsTheArgumentThroughTheReceiversFamily) {
    const auto tof = std::make_shared<CalibrationConstantsPhysicalTOF>(0.0, 1.0);
    const auto linear = std::make_shared<CalibrationConstantsPhysicalLinear>();
    // Equality is not symmetric here: the linear constants accept a TOF argument while the TOF
    // constants refuse a linear one, so the choice of receiver matters when the two families meet.
    EXPECT_TRUE(linear->IsEqual(tof));
    EXPECT_FALSE(tof->IsEqual(linear));
    EXPECT_TRUE(
        tof->IsEqual(std::make_shared<CalibrationConstantsPhysicalTOF>(0.0, std::nextafter(1.0, 2.0))));
    EXPECT_FALSE(tof->IsEqual(std::make_shared<CalibrationConstantsPhysicalTOF>(1e-300, 1.0)));
    EXPECT_FALSE(tof->IsEqual(nullptr));
}

}  // namespace
