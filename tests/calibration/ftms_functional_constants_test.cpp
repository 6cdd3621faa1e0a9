/*
 * Checks the functional calibration values of two FTMS formulas: their coefficients, accepted
 * modes, text form, cloning and comparison. The text path ties these to the physical values.
 * Deserialize reads four values of its own, looks ahead into the physical part for the calibration
 * mode and raw mode, and returns the text from the physical size on, so that the physical class
 * can read the same modes again. Its own values are stored before the mode is checked, so a
 * refused mode leaves them changed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

#include "calibration-core/src/constants/ftms/calibration_constants_functional_ftms04.h"
#include "calibration-core/src/constants/ftms/calibration_constants_functional_ftms1356.h"
#include "calibration-core/src/constants/ftms/calibration_constants_physical_ftms.h"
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

const char* const kFTMS04ModeError =
    "CalibrationConstantsFunctionalFTMS04::SetCalibMode: Invalid FTMS mode: 0 or 4 are possible";
const char* const kFTMS1356ModeError =
    "CalibrationConstantsFunctionalFTMS1356::SetCalibMode: Invalid FTMS Mode: 1, 3, 5 and 6 are valid";
const char* const kFTMS1356ConstructorError =
    "CalibrationConstantsFunctionalFTMS1356 c'tor: Invalid FTMS Mode: 1, 3, 5 and 6 are valid";

// A calibration line after its family prefix: four functional values, then the five physical ones.
const char* const kModeFourLine = "0 -2.5 1000000 0 2048 4 1 100000 50000 \nnext line";
// The flag is 1 although the mode is 1, a pair the constructor would not produce. It shows that
// Deserialize reads the flag instead of deriving it from the mode.
const char* const kModeOneLine = "0.125 -2.5 1000000 1 2048 1 1 100000 50000 \nnext line";

// Compares the whole message. A missing exception is recorded without ending the test, so checks
// after the call still run; another exception type passes through and fails the test.
template <class Operation>
void ExpectInvalidArgument(Operation operation, const char* text) {
    try {
        operation();
        ADD_FAILURE() << "nothing thrown, expected: " << text;
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), text);
    }
}

// ---- FTMS04 -----------------------------------------------------------------------------

TEST(CalibrationConstantsFunctionalFTMS04, DefaultHoldsNegativeZeroBeta) {
    const CalibrationConstantsFunctionalFTMS04 constants;
    EXPECT_EQ(constants.GetBeta(), 0.0);
    // 0.0 == -0.0 is true, so the sign bit is needed to show that beta is the negation of a stored
    // 0.
    EXPECT_TRUE(std::signbit(constants.GetBeta()));
    EXPECT_EQ(constants.GetFreqHigh(), 1.0);
    EXPECT_EQ(constants.GetCalibMode(), 0);
    EXPECT_EQ(constants.GetFtmsRawMode(), 0);
    EXPECT_EQ(constants.GetCalibrationStrategy(), 3);
    EXPECT_FALSE(constants.IsAlternateLegacyType());
    // The first and last 0 stand where the other formula writes alpha and its quadratic flag, so
    // both share one line layout.
    EXPECT_EQ(SerializeToText(constants), "0 -0 1 0 ");
    EXPECT_EQ(constants.ToString(),
              "\tCalibrationConstantsFunctionalFTMS04[ \n"
              "\t\tbeta = -0, freq high = 1, calib mode = 0, ftms raw mode = 0\n\t] \n");
}

// Beta and the constant coefficient are negations of each other in both directions: beta 2.5 gives
// the coefficient -2.5, and setting the coefficient to 3.0 gives beta -3.0. The text carries beta,
// not the coefficient.
TEST(CalibrationConstantsFunctionalFTMS04, StoresBetaNegatedInTheConstantTerm) {
    CalibrationConstantsFunctionalFTMS04 constants(2.5, 1000000.0);
    const ICalibrationConstantsFunctionalComputationLinear& computation = constants;
    EXPECT_EQ(computation.GetConstantCoefficient(), -2.5);
    EXPECT_EQ(computation.GetLinearCoefficient(), 1000000.0);
    EXPECT_EQ(constants.GetBeta(), 2.5);
    constants.SetConstantCoefficient(3.0);
    EXPECT_EQ(constants.GetBeta(), -3.0);
    constants.SetBeta(1.23456789);
    EXPECT_EQ(computation.GetConstantCoefficient(), -1.23456789);
    EXPECT_EQ(SerializeToText(constants), "0 1.23456788999999989 1000000 0 ");
    // The cast looks at the type of the cloned object, not of the pointer. A null result shows
    // that FTMS04 offers no quadratic interface.
    EXPECT_FALSE(std::dynamic_pointer_cast<ICalibrationConstantsFunctionalComputationQuadratic>(CloneShared(
        ICalibrationConstantsFunctionalFTMS04Ptr(std::make_shared<CalibrationConstantsFunctionalFTMS04>()))));
}

TEST(CalibrationConstantsFunctionalFTMS04, OnlyTheSetterChecksTheMode) {
    // The constructor takes mode 1 unchecked, and the setter then refuses the same value. A
    // refused call keeps the old mode, even one the setter itself would not accept.
    CalibrationConstantsFunctionalFTMS04 constants(1.0, 2.0, 1);
    EXPECT_EQ(constants.GetCalibMode(), 1);
    ExpectInvalidArgument([&] { constants.SetCalibMode(1); }, kFTMS04ModeError);
    EXPECT_EQ(constants.GetCalibMode(), 1);
    constants.SetCalibMode(4);
    EXPECT_EQ(constants.GetCalibMode(), 4);
    constants.SetCalibMode(0);
    EXPECT_EQ(constants.GetCalibMode(), 0);
    for (const int mode : {-1, 2, 3, 5, 6, 7}) {
        ExpectInvalidArgument([&] { constants.SetCalibMode(mode); }, kFTMS04ModeError);
    }
}

TEST(CalibrationConstantsFunctionalFTMS04, DeserializeTakesTheModesFromThePhysicalValues) {
    CalibrationConstantsFunctionalFTMS04 functional;
    const std::string rest = functional.Deserialize(kModeFourLine);
    // The modes 4 and 1 were read but are still in the rest. It starts with the blank before 2048,
    // because reading stops right behind the flag, and it ends at the line break.
    EXPECT_EQ(rest, " 2048 4 1 100000 50000 ");
    EXPECT_EQ(functional.GetBeta(), -2.5);
    EXPECT_EQ(functional.GetFreqHigh(), 1000000.0);
    EXPECT_EQ(functional.GetCalibMode(), 4);
    EXPECT_EQ(functional.GetFtmsRawMode(), 1);

    CalibrationConstantsPhysicalFTMS physical;
    EXPECT_EQ(physical.Deserialize(rest), " ");
    EXPECT_EQ(physical.GetCalibMode(), functional.GetCalibMode());
    EXPECT_EQ(physical.GetFtmsRawMode(), functional.GetFtmsRawMode());
    EXPECT_EQ(physical.GetSize(), 2048);
}

TEST(CalibrationConstantsFunctionalFTMS04, DeserializeOfAForeignModeKeepsTheRawMode) {
    CalibrationConstantsFunctionalFTMS04 constants;
    constants.SetFtmsRawMode(7);
    // Beta and freq high are stored first, then the calibration mode, then the raw mode. Mode 1
    // stops this in the middle: -2.5 and 1000000 are in place, while mode 0 and raw mode 7 remain.
    // A caller that catches the error holds a partly updated object.
    ExpectInvalidArgument([&] { constants.Deserialize(kModeOneLine); }, kFTMS04ModeError);
    EXPECT_EQ(constants.GetBeta(), -2.5);
    EXPECT_EQ(constants.GetFreqHigh(), 1000000.0);
    EXPECT_EQ(constants.GetCalibMode(), 0);
    EXPECT_EQ(constants.GetFtmsRawMode(), 7);
}

// ---- FTMS1356 ---------------------------------------------------------------------------

TEST(CalibrationConstantsFunctionalFTMS1356, DefaultsSerializesAndPrints) {
    const CalibrationConstantsFunctionalFTMS1356 constants;
    EXPECT_EQ(constants.GetCalibMode(), 1);
    EXPECT_EQ(constants.GetFtmsRawMode(), 0);
    EXPECT_FALSE(constants.GetQuadraticFlag());
    EXPECT_EQ(constants.GetCalibrationStrategy(), 3);
    EXPECT_FALSE(constants.IsAlternateLegacyType());
    EXPECT_EQ(SerializeToText(constants), "0 0 1 0 ");
    EXPECT_EQ(constants.ToString(),
              "\tCalibrationConstantsFunctionalFTMS1356[ \n"
              "\t\talpha = 0, beta = 0, freq high = 1, calib mode = 1, ftms raw mode = 0\n\t] \n");
}

struct FlagCase {
    int mode;
    bool flag;
};

void PrintTo(const FlagCase& c, std::ostream* out) {
    *out << "mode " << c.mode << (c.flag ? " flag" : " no flag");
}

class FTMS1356Constructor : public ::testing::TestWithParam<FlagCase> {};

// The constructor derives the flag from the mode. Afterwards the two are separate values that can
// be set apart.
TEST_P(FTMS1356Constructor, SetsTheFlagForModesThreeAndSix) {
    const CalibrationConstantsFunctionalFTMS1356 constants(0.5, -2.0, 1e6, GetParam().mode);
    EXPECT_EQ(constants.GetQuadraticFlag(), GetParam().flag);
    EXPECT_EQ(constants.GetCalibMode(), GetParam().mode);
    EXPECT_EQ(constants.GetAlpha(), 0.5);
    EXPECT_EQ(constants.GetBeta(), -2.0);
    EXPECT_EQ(constants.GetFreqHigh(), 1e6);
}

INSTANTIATE_TEST_SUITE_P(Modes, FTMS1356Constructor,
                         ::testing::Values(FlagCase{1, false}, FlagCase{3, true}, FlagCase{5, false},
                                           FlagCase{6, true}),
                         lumivane::test::ReadableCaseName());

TEST(CalibrationConstantsFunctionalFTMS1356, RefusesTheModesOfTheOtherFormula) {
    for (const int mode : {-1, 0, 2, 4, 7}) {
        ExpectInvalidArgument([&] { CalibrationConstantsFunctionalFTMS1356(0.0, 0.0, 1.0, mode); },
                              kFTMS1356ConstructorError);
    }
    CalibrationConstantsFunctionalFTMS1356 constants;
    ExpectInvalidArgument([&] { constants.SetCalibMode(4); }, kFTMS1356ModeError);
    EXPECT_EQ(constants.GetCalibMode(), 1);
    // Changing the mode does not change the flag.
    constants.SetCalibMode(3);
    EXPECT_EQ(constants.GetCalibMode(), 3);
    // Mode 3 given to the constructor would have set the flag. After SetCalibMode a caller has to
    // set it with SetQuadraticFlag.
    EXPECT_FALSE(constants.GetQuadraticFlag());
}

TEST(CalibrationConstantsFunctionalFTMS1356, ComputationInterfaceAndFlagSetter) {
    const ICalibrationConstantsFunctionalFTMS1356Ptr constants =
        std::make_shared<CalibrationConstantsFunctionalFTMS1356>(0.5, -2.0, 3.0, 1);
    EXPECT_EQ(constants->GetConstantCoefficient(), -2.0);
    EXPECT_EQ(constants->GetLinearCoefficient(), 3.0);
    EXPECT_EQ(constants->GetQuadraticCoefficient(), 0.5);
    EXPECT_EQ(constants->GetSquaredCoefficient(), 9.0);
    constants->SetQuadraticFlag(true);
    EXPECT_TRUE(constants->GetQuadraticFlag());
    const auto copy = CloneShared(constants);
    EXPECT_TRUE(copy->GetQuadraticFlag());
    EXPECT_TRUE(constants->IsEqual(copy));
    // The coefficients and modes still match, so the flag alone makes the two unequal, and the
    // source object was not changed through its clone.
    copy->SetQuadraticFlag(false);
    EXPECT_FALSE(constants->IsEqual(copy));
}

TEST(CalibrationConstantsFunctionalFTMS1356, SerializesWithFullPrecision) {
    CalibrationConstantsFunctionalFTMS1356 source(1.23456789, 1.0 / 3.0, 1234567.891, 6);
    EXPECT_EQ(SerializeToText(source), "1.23456788999999989 0.333333333333333315 1234567.89100000006 1 ");
    CalibrationConstantsFunctionalFTMS1356 target;
    // The functional text holds no mode, so physical values must follow before it can be read
    // back: 100 is the size, 6 the mode and 0 the raw mode.
    EXPECT_EQ(target.Deserialize(SerializeToText(source) + "100 6 0 1 2 \n"), " 100 6 0 1 2 ");
    EXPECT_EQ(target.GetAlpha(), 1.23456789);
    EXPECT_EQ(target.GetBeta(), 1.0 / 3.0);
    EXPECT_EQ(target.GetFreqHigh(), 1234567.891);
    EXPECT_TRUE(target.GetQuadraticFlag());
    EXPECT_EQ(target.GetCalibMode(), 6);
}

TEST(CalibrationConstantsFunctionalFTMS1356, DeserializeTakesTheModesFromThePhysicalValues) {
    CalibrationConstantsFunctionalFTMS1356 constants;
    EXPECT_EQ(constants.Deserialize(kModeOneLine), " 2048 1 1 100000 50000 ");
    EXPECT_EQ(constants.GetAlpha(), 0.125);
    EXPECT_EQ(constants.GetBeta(), -2.5);
    EXPECT_TRUE(constants.GetQuadraticFlag());
    EXPECT_EQ(constants.GetCalibMode(), 1);
    EXPECT_EQ(constants.GetFtmsRawMode(), 1);
    ExpectInvalidArgument([&] { constants.Deserialize(kModeFourLine); }, kFTMS1356ModeError);
    // The second line replaced alpha 0.125 and the flag before mode 4 was refused, so the new 0
    // and false stand beside the old mode 1.
    EXPECT_EQ(constants.GetAlpha(), 0.0);
    EXPECT_FALSE(constants.GetQuadraticFlag());
    EXPECT_EQ(constants.GetCalibMode(), 1);
}

// ---- both -------------------------------------------------------------------------------

TEST(FTMSFunctionalConstants, DeserializeRejectsMissingValuesInEitherPart) {
    // The first text lacks the flag. In the second, the physical values stand behind the line
    // break, where reading ends. The third lacks the raw mode, and in the fourth 4.5 is no
    // integer. Unreadable text gives std::runtime_error, a readable but refused mode
    // std::invalid_argument.
    for (const std::string text : {"0 -2.5 1000000", "0 -2.5 1000000 0 \n2048 4 1 100000 50000",
                                   "0 -2.5 1000000 0 2048 4", "0 -2.5 1000000 0 2048 4.5 1"}) {
        CalibrationConstantsFunctionalFTMS04 ftms04;
        EXPECT_THROW(ftms04.Deserialize(text), std::runtime_error) << text;
        CalibrationConstantsFunctionalFTMS1356 ftms1356;
        EXPECT_THROW(ftms1356.Deserialize(text), std::runtime_error) << text;
    }
    CalibrationConstantsFunctionalFTMS04 constants;
    try {
        constants.Deserialize("0 -2.5 1000000 0 2048");
        FAIL() << "nothing thrown";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), HasSubstr("CalibrationConstantsFunctionalFTMS04::Deserialize"));
        EXPECT_THAT(e.what(), HasSubstr("a value for the icr mode was expected"));
    }
}

// The offset itself is not used: 123.0 and -4.0 leave the checked coefficients alone. The physical
// class, outside its identity mode, works the offset into freq low and sets its raw mode to 0, so
// the reset here keeps both in step.
TEST(FTMSFunctionalConstants, AssimilateIndexOffsetOnlyResetsTheRawMode) {
    CalibrationConstantsFunctionalFTMS04 ftms04(2.5, 1e6, 4);
    ftms04.SetFtmsRawMode(1);
    ftms04.AssimilateIndexOffset(123.0);
    EXPECT_EQ(ftms04.GetFtmsRawMode(), 0);
    EXPECT_EQ(ftms04.GetBeta(), 2.5);
    EXPECT_EQ(ftms04.GetFreqHigh(), 1e6);

    CalibrationConstantsFunctionalFTMS1356 ftms1356(0.5, 2.5, 1e6, 3);
    ftms1356.SetFtmsRawMode(1);
    ftms1356.AssimilateIndexOffset(-4.0);
    EXPECT_EQ(ftms1356.GetFtmsRawMode(), 0);
    EXPECT_EQ(ftms1356.GetAlpha(), 0.5);
    EXPECT_EQ(ftms1356.GetCalibMode(), 3);
}

TEST(FTMSFunctionalConstants, CompareOnlyWithinTheirOwnFormula) {
    const auto ftms04 = std::make_shared<CalibrationConstantsFunctionalFTMS04>(2.5, 1e6);
    // Beta -2.5 here and 2.5 in FTMS04 give the same constant coefficient, -2.5, and the same
    // linear one, so the formula type is what separates them.
    const auto ftms1356 = std::make_shared<CalibrationConstantsFunctionalFTMS1356>(0.0, -2.5, 1e6, 1);
    EXPECT_FALSE(ftms04->IsEqual(ftms1356));
    EXPECT_FALSE(ftms1356->IsEqual(ftms04));
    EXPECT_FALSE(ftms04->IsEqual(nullptr));
    EXPECT_FALSE(ftms1356->IsEqual(nullptr));

    // The next double above 2.5 still counts as equal, so beta is compared with a tolerance.
    EXPECT_TRUE(ftms04->IsEqual(
        std::make_shared<CalibrationConstantsFunctionalFTMS04>(std::nextafter(2.5, 3.0), 1e6)));
    EXPECT_FALSE(ftms04->IsEqual(std::make_shared<CalibrationConstantsFunctionalFTMS04>(2.5, 1e6, 4)));
    const auto rawModeOne = std::make_shared<CalibrationConstantsFunctionalFTMS04>(2.5, 1e6);
    rawModeOne->SetFtmsRawMode(1);
    EXPECT_FALSE(ftms04->IsEqual(rawModeOne));

    EXPECT_TRUE(
        ftms1356->IsEqual(std::make_shared<CalibrationConstantsFunctionalFTMS1356>(0.0, -2.5, 1e6, 1)));
    // That tolerance is no fixed margin for alpha: even 1e-300 differs from 0.
    EXPECT_FALSE(
        ftms1356->IsEqual(std::make_shared<CalibrationConstantsFunctionalFTMS1356>(1e-300, -2.5, 1e6, 1)));
    // Modes 1 and 5 both give a false flag, so the mode is what differs here.
    EXPECT_FALSE(
        ftms1356->IsEqual(std::make_shared<CalibrationConstantsFunctionalFTMS1356>(0.0, -2.5, 1e6, 5)));
}

}  // namespace
