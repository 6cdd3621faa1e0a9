/*
 * Checks the physical side of an FTMS calibration. Size, two modes, freq low and freq width are
 * stored, and the axis start a0 and step a1 are worked out from them: a0 is freq low plus freq
 * width, and a1 is minus the width over a divisor that depends on the mode. Setters and
 * Deserialize take unknown modes, which raise an error when the axis is used. The size is checked
 * on entry, because the step divides by it or by one less.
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
#include "calibration-core/src/constants/ftms/calibration_constants_physical_ftms.h"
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

// SetSize throws for fewer than two points, while an unknown mode passes, so objects with mode 7
// or -1 can be built here. The defaults give a0 = 100000 + 50000 = 150000.
std::shared_ptr<CalibrationConstantsPhysicalFTMS> MakeAxis(int mode, int rawMode = 0,
                                                           double freqLow = 100000.0,
                                                           double freqWidth = 50000.0, int size = 1024) {
    auto constants = std::make_shared<CalibrationConstantsPhysicalFTMS>();
    constants->SetCalibMode(mode);
    constants->SetFtmsRawMode(rawMode);
    constants->SetFreqLow(freqLow);
    constants->SetFreqWidth(freqWidth);
    constants->SetSize(size);
    return constants;
}

TEST(CalibrationConstantsPhysicalFTMS, DefaultsSerializesAndPrints) {
    const CalibrationConstantsPhysicalFTMS constants;
    EXPECT_EQ(constants.GetA0(), 0.0);
    EXPECT_EQ(constants.GetA1(), 0.0);
    EXPECT_EQ(SerializeToText(constants), "0 0 0 0 0 ");
    EXPECT_EQ(constants.ToString(),
              "\tCalibrationConstantsPhysicalFTMS[ \n\t\tfreq low = 0, freq width = 0, size = 0\n"
              "\t\tcalib mode = 0, ftms raw mode = 0\n\t\ta0 = 0, a1 = 0\n\t] \n");
}

struct AxisCase {
    int mode;
    int rawMode;
    double a0;
    double a1;
};

void PrintTo(const AxisCase& c, std::ostream* out) { *out << "mode " << c.mode << " raw mode " << c.rawMode; }

class FTMSAxisByMode : public ::testing::TestWithParam<AxisCase> {};

TEST_P(FTMSAxisByMode, DerivesA0AndA1FromTheIcrMode) {
    const AxisCase& c = GetParam();
    const auto constants = MakeAxis(c.mode, c.rawMode);
    EXPECT_EQ(constants->GetA0(), c.a0);
    EXPECT_EQ(constants->GetA1(), c.a1);
}

// Modes 0, 1 and 3 divide the width by size - 1, so 1024 points have 1023 steps of about -48.876.
// Modes 4, 5 and 6 divide by the size itself, giving -48.828125. Mode 2 is the identity, a0 = 0
// and a1 = 1, in both raw modes tested.
INSTANTIATE_TEST_SUITE_P(Modes, FTMSAxisByMode,
                         ::testing::Values(AxisCase{0, 0, 150000.0, -50000.0 / 1023.0},
                                           AxisCase{1, 0, 150000.0, -50000.0 / 1023.0},
                                           AxisCase{3, 0, 150000.0, -50000.0 / 1023.0},
                                           AxisCase{4, 0, 150000.0, -50000.0 / 1024.0},
                                           AxisCase{5, 0, 150000.0, -50000.0 / 1024.0},
                                           AxisCase{6, 0, 150000.0, -50000.0 / 1024.0},
                                           AxisCase{2, 0, 0.0, 1.0}, AxisCase{2, 1, 0.0, 1.0},
                                           // Raw mode 1 leaves freq low out; any other raw mode applies it.
                                           AxisCase{0, 1, 50000.0, -50000.0 / 1023.0},
                                           AxisCase{4, 1, 50000.0, -50000.0 / 1024.0},
                                           AxisCase{0, 2, 150000.0, -50000.0 / 1023.0}),
                         lumivane::test::ReadableCaseName());

class FTMSUnknownMode : public ::testing::TestWithParam<int> {};

TEST_P(FTMSUnknownMode, AxisOperationsRaiseAndChangeNothing) {
    const int mode = GetParam();
    // Raw mode 1 is used because a successful AssimilateIndexOffset in mode 0 resets it to 0.
    // Finding it still 1 at the end shows that the mode is checked before anything is written.
    const auto constants = MakeAxis(mode, 1);
    const std::string expected =
        ": invalid calibration constants: icr mode unknown. Expected 0..6, but got " + std::to_string(mode);
    const auto expectError = [&](auto operation, const std::string& name) {
        try {
            operation();
            ADD_FAILURE() << name << ": nothing thrown";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), "CalibrationConstantsPhysicalFTMS::" + name + "()" + expected);
        }
    };
    expectError([&] { constants->GetA0(); }, "GetA0");
    expectError([&] { constants->GetA1(); }, "GetA1");
    expectError([&] { constants->AssimilateIndexOffset(10.0); }, "AssimilateIndexOffset");
    // Printing asks for the step first.
    expectError([&] { constants->ToString(); }, "GetA1");
    EXPECT_EQ(constants->GetFreqLow(), 100000.0);
    EXPECT_EQ(constants->GetFtmsRawMode(), 1);
}

INSTANTIATE_TEST_SUITE_P(Modes, FTMSUnknownMode, ::testing::Values(7, -1));

TEST(CalibrationConstantsPhysicalFTMS, AssimilateIndexOffsetMakesTheOffsetIndexZero) {
    const auto constants = MakeAxis(0, 1);
    const double oldA0 = constants->GetA0();
    const double oldA1 = constants->GetA1();
    constants->AssimilateIndexOffset(10.0);
    // In raw mode 1 the stored 100000 was not part of the axis, so the new freq low starts from 0:
    // 0 - 50000 * 10 / 1023, about -488.76. Raw mode then has to become 0, or this value would be
    // left out too.
    EXPECT_EQ(constants->GetFreqLow(), 0.0 - 50000.0 * 10.0 / 1023.0);
    EXPECT_EQ(constants->GetFtmsRawMode(), 0);
    EXPECT_EQ(constants->GetA0(), 50000.0 - 500000.0 / 1023.0);
    // The new index 0 lies where index 10 was. The two sides are rounded along different paths, so
    // this check allows a few units in the last place, unlike the exact ones around it.
    EXPECT_DOUBLE_EQ(constants->GetA0(), oldA0 + oldA1 * 10.0);
    EXPECT_EQ(constants->GetA1(), oldA1);

    const auto step4 = MakeAxis(4);
    step4->AssimilateIndexOffset(-8.0);
    // A negative offset raises freq low: 100000 + 400000 / 1024 = 100390.625.
    EXPECT_EQ(step4->GetFreqLow(), 100000.0 - 50000.0 * -8.0 / 1024.0);
}

TEST(CalibrationConstantsPhysicalFTMS, AssimilateInIdentityModeOnlyDropsTheUnappliedFreqLow) {
    const auto constants = MakeAxis(2, 1);
    // The identity axis does not use freq low, so the offset of 10 cannot be worked into it; a0
    // stays 0 and a1 stays 1.
    constants->AssimilateIndexOffset(10.0);
    EXPECT_EQ(constants->GetFreqLow(), 0.0);
    EXPECT_EQ(constants->GetFtmsRawMode(), 1);
}

TEST(CalibrationConstantsPhysicalFTMS, AdjustStoresTheSmallerValue) {
    CalibrationConstantsPhysicalFTMS constants;
    constants.AdjustPhysicalConstants(5.0, 3.0);
    EXPECT_EQ(constants.GetFreqLow(), 3.0);
    constants.AdjustPhysicalConstants(3.0, 5.0);
    EXPECT_EQ(constants.GetFreqLow(), 3.0);
    // Ordered comparisons with NaN are false, so 1.0 is not found to be smaller and the NaN given
    // first is stored.
    constants.AdjustPhysicalConstants(std::numeric_limits<double>::quiet_NaN(), 1.0);
    EXPECT_TRUE(std::isnan(constants.GetFreqLow()));
}

class FTMSTooFewPoints : public ::testing::TestWithParam<int> {};

TEST_P(FTMSTooFewPoints, AreRejectedWhenSetOrRead) {
    const int size = GetParam();
    const auto constants = MakeAxis(0);
    try {
        constants->SetSize(size);
        FAIL() << "nothing thrown";
    } catch (const std::invalid_argument& e) {
        EXPECT_THAT(e.what(), HasSubstr("CalibrationConstantsPhysicalFTMS::SetSize()"));
        EXPECT_THAT(e.what(), HasSubstr("at least 2 points, but got " + std::to_string(size)));
    }
    // The text is readable, so this is std::invalid_argument and not the std::runtime_error of an
    // unreadable value. The size is checked before storing: the mode 4 and freq low 1 in the text
    // do not replace 0 and 100000.
    EXPECT_THROW(constants->Deserialize(std::to_string(size) + " 4 1 1 2 "), std::invalid_argument);
    EXPECT_EQ(constants->GetSize(), 1024);
    EXPECT_EQ(constants->GetCalibMode(), 0);
    EXPECT_EQ(constants->GetFreqLow(), 100000.0);
    EXPECT_TRUE(std::isfinite(constants->GetA1()));
}

INSTANTIATE_TEST_SUITE_P(Sizes, FTMSTooFewPoints, ::testing::Values(0, 1, -5));

TEST(CalibrationConstantsPhysicalFTMS, TwoPointsSpanTheWholeWidth) {
    EXPECT_EQ(MakeAxis(0, 0, 100.0, 50.0, 2)->GetA1(), -50.0);
    EXPECT_EQ(MakeAxis(4, 0, 100.0, 50.0, 2)->GetA1(), -25.0);
}

TEST(CalibrationConstantsPhysicalFTMS, DeserializeReadsFiveValuesAndReturnsTheRestOfTheLine) {
    CalibrationConstantsPhysicalFTMS constants;
    EXPECT_EQ(constants.Deserialize("1024 4 1 100000.5 50000 rest\nnext line"), " rest");
    EXPECT_EQ(constants.GetSize(), 1024);
    EXPECT_EQ(constants.GetCalibMode(), 4);
    EXPECT_EQ(constants.GetFtmsRawMode(), 1);
    EXPECT_EQ(constants.GetFreqLow(), 100000.5);
    EXPECT_EQ(constants.GetFreqWidth(), 50000.0);
    EXPECT_EQ(SerializeToText(constants), "1024 4 1 100000.5 50000 ");
    // The modes are read as they come; only the axis operations check them.
    EXPECT_EQ(constants.Deserialize("16 9 -3 0.1 0.2"), "");
    EXPECT_EQ(constants.GetCalibMode(), 9);
    EXPECT_EQ(SerializeToText(constants), "16 9 -3 0.100000000000000006 0.200000000000000011 ");
}

TEST(CalibrationConstantsPhysicalFTMS, DeserializeRejectsUnreadableValuesAndKeepsTheOldOnes) {
    const auto constants = MakeAxis(0);
    // The texts have too few values, a fraction where an integer is due, a letter, and nothing at
    // all. Reading finishes before storing, so the mode 4 and freq low 100000.5 of the first text
    // are not kept, unlike in the functional classes.
    for (const std::string text : {"1024 4 1 100000.5", "1024.5 4 1 100000.5 50000", "1024 x 1 1 1", ""}) {
        EXPECT_THROW(constants->Deserialize(text), std::runtime_error) << text;
    }
    EXPECT_EQ(constants->GetSize(), 1024);
    EXPECT_EQ(constants->GetCalibMode(), 0);
    EXPECT_EQ(constants->GetFreqLow(), 100000.0);
}

TEST(CalibrationConstantsPhysicalFTMS, PrintsTheStoredValuesAndTheDerivedAxis) {
    // ToString prints six significant digits, -48.8281 for -48.828125, so it cannot replace
    // Serialize where exact values matter. a0 is the width alone because the raw mode is 1.
    EXPECT_EQ(MakeAxis(4, 1)->ToString(),
              "\tCalibrationConstantsPhysicalFTMS[ \n\t\tfreq low = 100000, freq width = 50000, size = 1024\n"
              "\t\tcalib mode = 4, ftms raw mode = 1\n\t\ta0 = 50000, a1 = -48.8281\n\t] \n");
}

TEST(CalibrationConstantsPhysicalFTMS, ComparesRealsWithToleranceAndIntegersExactly) {
    const auto base = MakeAxis(0);
    EXPECT_TRUE(base->IsEqual(MakeAxis(0, 0, std::nextafter(100000.0, 0.0))));
    // A difference of 0.001 in 50000 is already too large, while one double step in freq low
    // passes.
    EXPECT_FALSE(base->IsEqual(MakeAxis(0, 0, 100000.0, 50000.001)));
    EXPECT_FALSE(base->IsEqual(MakeAxis(0, 0, 100000.0, 50000.0, 1025)));
    EXPECT_FALSE(base->IsEqual(MakeAxis(4)));
    EXPECT_FALSE(base->IsEqual(MakeAxis(0, 1)));
    EXPECT_FALSE(base->IsEqual(nullptr));
    EXPECT_FALSE(
        base->IsEqual(std::make_shared<CalibrationConstantsPhysicalTOF>(150000.0, -50000.0 / 1023.0)));
    // A Linear receiver compares the derived axis only.
    const auto identity = MakeAxis(2);
    // A default Linear object matches a0 = 0 and a1 = 1, although the FTMS object still stores
    // freq low 100000.
    EXPECT_TRUE(std::make_shared<CalibrationConstantsPhysicalLinear>()->IsEqual(identity));
}

}  // namespace
