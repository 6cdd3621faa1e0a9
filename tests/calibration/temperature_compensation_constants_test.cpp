/*
 * Checks that the TOF1 and TOF2 constants with temperature compensation handle text, adaptation,
 * comparison and copying as expected. An adaptation takes the coefficients of a reference and
 * rescales them by a factor f built from the temperature differences. It refuses an unsuitable
 * reference or empty temperatures before it touches the compensation mode, but sets the mode
 * before it looks at the vector lengths. Fields are stored as they are read from text, so a text
 * that breaks off leaves a partly updated object. The tests build their own objects and share just
 * the helpers and the golden text.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "calibration-core/src/constants/tof/calibration_constants_functional_tof1.h"
#include "calibration-core/src/constants/tof/calibration_constants_functional_tof1_temperature_compensation.h"
#include "calibration-core/src/constants/tof2/calibration_constants_functional_tof2.h"
#include "calibration-core/src/constants/tof2/calibration_constants_functional_tof2_temperature_compensation.h"

using namespace qorv::calibration;
using namespace qorv::calibration::Constants;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

using TOF1TC = CalibrationConstantsFunctionalTOF1TemperatureCompensation;
using TOF2TC = CalibrationConstantsFunctionalTOF2TemperatureCompensation;

std::string SerializeToText(const ICalibrationSerializationConstants& constants) {
    std::string text;
    constants.Serialize(text);
    return text;
}

// The rescaling factor of an adaptation with one measured temperature.
double RescalingFactor(double measured, double reference, double factor) {
    // The factor counts in millionths per unit of temperature: (27 - 25) * 50 / 1000000 + 1 =
    // 1.0001. The order of operations matters, since results built on it are compared exactly.
    return (reference - measured) * factor / 1000000.0 + 1.0;
}

// In order: c0, c1, c2, calibration mode, compensation mode, then three vectors, each a tag, a
// count and the values. The first vector holds a 0 for each temperature, the second the
// temperatures, the third the correction factors. The closing numbers start with c0, 1e12 / c1 and
// c2 again, and Deserialize hands them back unread.
const char* const kTOF1Golden =
    "0 1000000000000 0 -1 2 V1.0VectorDouble 1 0 V1.0VectorDouble 1 25.5 V1.0VectorDouble 1 2 0 1 0 0 ";

TEST(CompensationModeFromInt, AcceptsZeroToThreeOnly) {
    for (int mode = 0; mode <= 3; ++mode) {
        EXPECT_EQ(ICalibrationConstantsFunctionalTemperatureCompensation::compensationModeFromInt(mode),
                  mode);
    }
    for (const int mode : {-1, 4}) {
        try {
            ICalibrationConstantsFunctionalTemperatureCompensation::compensationModeFromInt(mode);
            ADD_FAILURE() << mode;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(
                std::string(error.what()),
                "ICalibrationConstantsFunctionalTemperatureCompensation::compensationModeFromInt: No such "
                "compensation mode: " +
                    std::to_string(mode));
        }
    }
}

TEST(TOF1TemperatureCompensation, ForwardsTheTOF1ValuesAndTracksTheCompensationMode) {
    TOF1TC constants(1.0, 4e11, 0.5, {25.0}, 1);
    EXPECT_EQ(constants.GetCalibrationStrategy(), 9);
    EXPECT_EQ(constants.GetCalibMode(), -1);
    EXPECT_EQ(constants.GetLinearCoefficient(), 2.5);
    EXPECT_EQ(constants.GetSquaredCoefficient(), 1e12 / (4e11 * 4e11));
    EXPECT_FALSE(constants.GetQuadraticFlag());
    EXPECT_TRUE(constants.GetCorrectionFactors().empty());
    EXPECT_TRUE(constants.IsCompensated());

    // Factors do not affect the mode, whereas new temperatures reset it to an uncompensated one:
    // two of them give 2. Modes 1 and 3 count as compensated, 2 does not.
    constants.SetCorrectionFactors({3.0});
    EXPECT_EQ(constants.GetCompensationMode(), 1);
    constants.SetTemperatures({26.0, 27.0});
    EXPECT_EQ(constants.GetCompensationMode(), 2);
    EXPECT_FALSE(constants.IsCompensated());
    constants.SetCompensationMode(3);
    EXPECT_TRUE(constants.IsCompensated());
    constants.SetLinearCoefficient(4.0);
    constants.SetCalibMode(7);
    constants.AssimilateIndexOffset(5.0);
    // The linear coefficient 4 is stored as c1 = 1e12 / 4, and the index offset 5 leaves both c1
    // and c0 as they were.
    EXPECT_EQ(constants.GetC1(), 2.5e11);
    EXPECT_EQ(constants.GetC0(), 1.0);
    EXPECT_EQ(constants.GetCalibMode(), 7);
}

TEST(TOF1TemperatureCompensation, SerializesToTheGoldenTextAndPrints) {
    const TOF1TC constants(0.0, 1e12, 0.0, {25.5}, {2.0}, 2);
    EXPECT_EQ(SerializeToText(constants), kTOF1Golden);
    const TOF1TC two(1.0, 2.5e11, 0.0, {25.5, 30.0}, {2.0}, 3);
    EXPECT_EQ(two.ToString(),
              "\tCalibrationConstantsFunctionalTOF1[ c0 = 1, c1 = 2.5e+11, c2 = 0, calibMode = -1 "
              "(corresponding to a1 = 4)] \n"
              "\tCalibrationConstantsFunctionalTOF1TemperatureCompensation[ compensation mode = 3, "
              "temperatures: (25.5, 30), correction factors: (2)] \n");
}

TEST(TOF1TemperatureCompensation, ReadsTheGoldenTextBackAndReturnsTheUnreadRest) {
    // Every starting value differs from the text, so a field the reader skipped would show, and
    // the two old temperatures would remain if vectors were appended to instead of replaced.
    TOF1TC constants(1.0, 2.0, 3.0, {1.0, 2.0}, {}, 0);
    constants.SetCalibMode(5);
    const std::string rest = constants.Deserialize(std::string(kTOF1Golden) + "\nsecond line");
    // Reading stops right behind the last factor, so the rest begins with the blank, and it ends
    // at the line break: the second line is dropped.
    EXPECT_EQ(rest, " 0 1 0 0 ");
    EXPECT_EQ(constants.GetC0(), 0.0);
    EXPECT_EQ(constants.GetC1(), 1e12);
    EXPECT_EQ(constants.GetC2(), 0.0);
    EXPECT_EQ(constants.GetCalibMode(), -1);
    EXPECT_EQ(constants.GetCompensationMode(), 2);
    EXPECT_THAT(constants.GetTemperatures(), ElementsAre(25.5));
    EXPECT_THAT(constants.GetCorrectionFactors(), ElementsAre(2.0));

    // The stored mode is taken as written, not reset the way SetTemperatures resets it.
    const TOF1TC adapted(0.25, 3e11, 1e-3, {25.0, 26.5}, {0.5, 0.75}, 3);
    TOF1TC copy(0.0, 1.0, 0.0, {}, 0);
    copy.Deserialize(SerializeToText(adapted));
    EXPECT_TRUE(copy.IsEqual(std::make_shared<TOF1TC>(adapted)));
    EXPECT_EQ(copy.GetCompensationMode(), 3);
    // Equality of TOF1 objects passes over the correction factors, so they need a check of their
    // own.
    EXPECT_THAT(copy.GetCorrectionFactors(), ElementsAre(0.5, 0.75));
}

TEST(TOF1TemperatureCompensation, TruncatedTextThrowsAndKeepsWhatWasRead) {
    TOF1TC constants(1.0, 2.0, 3.0, {}, {7.0}, 0);
    const std::string text = "4 5 6 -1 3 V1.0VectorDouble 1 0 V1.0VectorDouble 1 25.5 ";
    try {
        constants.Deserialize(text);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "vector deserialization");
    }
    // The text ends before the factor vector. What came earlier has already been stored by then,
    // while the factors keep their old 7; a failed read is not rolled back.
    EXPECT_EQ(constants.GetC0(), 4.0);
    EXPECT_EQ(constants.GetCompensationMode(), 3);
    EXPECT_THAT(constants.GetTemperatures(), ElementsAre(25.5));
    EXPECT_THAT(constants.GetCorrectionFactors(), ElementsAre(7.0));

    try {
        // Here a vector promises four values and two follow, so the message names the third; a
        // vector missing altogether gives the shorter text above.
        constants.Deserialize("4 5 6 -1 3 V1.0VectorDouble 1 0 V1.0VectorDouble 4 25.5 26");
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_THAT(error.what(),
                    HasSubstr("CalibrationConstantsFunctionalTOF1TemperatureCompensation::Deserialize: the "
                              "calibration text ended where a value for value 3 of 4 of the vector"));
    }
}

TEST(TOF1TemperatureCompensation, AdaptsTheReferenceCoefficientsByTheTemperatureFactor) {
    auto reference = std::make_shared<TOF1TC>(5.0, 2e11, 0.5, std::vector<double>{27.0}, 2);
    reference->SetCalibMode(4);
    TOF1TC constants(1.0, 1e12, 0.0, {25.0}, {9.0}, 2);
    constants.SetCalibMode(6);

    constants.AdaptToReference(reference, {27.0}, {50.0});
    const double f = RescalingFactor(25.0, 27.0, 50.0);
    EXPECT_EQ(f, 100.0 / 1000000.0 + 1.0);
    // The mode follows the number of temperatures, 1 for one and 3 for two, and replaces the 2
    // given to the constructor.
    EXPECT_EQ(constants.GetCompensationMode(), 1);
    EXPECT_TRUE(constants.IsCompensated());
    EXPECT_EQ(constants.GetC0(), 5.0);
    // c1 is rescaled through the linear coefficient: 1e12 / 2e11 = 5, divided by f, turned back
    // into c1. The comparison is exact, so the grouping has to stay; the effect is c1 * f, about
    // 2.0002e11.
    EXPECT_EQ(constants.GetC1(), 1e12 / ((1e12 / 2e11) / f));
    EXPECT_NEAR(constants.GetC1(), 2e11 * 1.0001, 1.0);
    EXPECT_EQ(constants.GetC2(), 0.5 / f);
    EXPECT_EQ(constants.GetCalibMode(), 6);
    // The object keeps its own temperatures, factors and calibration mode; the 50 serves this one
    // calculation and is not stored.
    EXPECT_THAT(constants.GetTemperatures(), ElementsAre(25.0));
    EXPECT_THAT(constants.GetCorrectionFactors(), ElementsAre(9.0));
    EXPECT_EQ(reference->GetC1(), 2e11);
    EXPECT_EQ(reference->GetCompensationMode(), 2);

    // Equal temperatures take the reference's coefficients.
    TOF1TC same(1.0, 1e12, 0.0, {25.0, 30.0}, 2);
    // The reference temperatures come from the argument, so a reference holding one temperature
    // serves an object with two. Differences of 0 make f exactly 1, whatever the factors; c1 still
    // makes the detour through the linear coefficient and may pick up rounding.
    same.AdaptToReference(reference, {25.0, 30.0}, {50.0, 7.0});
    EXPECT_EQ(same.GetCompensationMode(), 3);
    EXPECT_EQ(same.GetC0(), 5.0);
    EXPECT_DOUBLE_EQ(same.GetC1(), 2e11);
    EXPECT_EQ(same.GetC2(), 0.5);
}

TEST(TOF1TemperatureCompensation, IgnoresVectorsOfAnotherLengthButSetsTheMode) {
    const auto reference = std::make_shared<TOF1TC>(5.0, 2e11, 0.5, std::vector<double>{27.0}, 2);
    TOF1TC constants(1.0, 1e12, 0.25, {25.0, 26.0}, 2);
    // Two own temperatures meet one reference temperature, so the lengths do not match. The TOF1
    // class then skips the rescaling without an error, while the TOF2 class throws; in both the
    // mode is already 3.
    EXPECT_NO_THROW(constants.AdaptToReference(reference, {27.0}, {50.0, 50.0}));
    EXPECT_EQ(constants.GetCompensationMode(), 3);
    EXPECT_EQ(constants.GetC0(), 1.0);
    EXPECT_EQ(constants.GetC1(), 1e12);
    EXPECT_EQ(constants.GetC2(), 0.25);
}

TEST(TOF1TemperatureCompensation, RejectsAReferenceWithoutTOF1ValuesAndEmptyTemperatures) {
    TOF1TC constants(1.0, 1e12, 0.25, {25.0}, 0);
    const std::string wrongType =
        "qorv::calibration::Transformation::CalibrationConstantsFunctionalTOF1TemperatureCompensation::"
        "AdaptToReference: referenceConstants is not of type ICalibrationConstantsFunctionalTOF1";
    // A null pointer and a TOF2 object fail in the same way, as neither yields a TOF1 object, and
    // this happens before the mode is changed: it stays 0 below.
    for (const ICalibrationConstantsFunctionalTemperatureCompensationPtr& reference :
         {ICalibrationConstantsFunctionalTemperatureCompensationPtr(),
          ICalibrationConstantsFunctionalTemperatureCompensationPtr(std::make_shared<TOF2TC>())}) {
        try {
            constants.AdaptToReference(reference, {27.0}, {50.0});
            ADD_FAILURE() << "no error";
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(error.what(), wrongType);
        }
    }
    EXPECT_EQ(constants.GetCompensationMode(), 0);

    TOF1TC empty(1.0, 1e12, 0.25, {}, 2);
    try {
        empty.AdaptToReference(std::make_shared<TOF1TC>(constants), {}, {});
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(),
                     "CalibrationConstantsFunctionalTOF1TemperatureCompensation::AdaptToReference: empty "
                     "temperatures vector");
    }
    EXPECT_EQ(empty.GetCompensationMode(), 2);
    EXPECT_EQ(empty.GetC2(), 0.25);
}

TEST(TOF1TemperatureCompensation, ComparesModesCoefficientsAndTemperaturesButNotFactors) {
    const auto make = [](double temperature, double factor, int mode) {
        return std::make_shared<TOF1TC>(1.0, 2e11, 0.5, std::vector<double>{25.0, temperature},
                                        std::vector<double>{factor}, mode);
    };
    const auto constants = make(30.0, 1.0, 2);
    EXPECT_TRUE(constants->IsEqual(make(30.0, 2.0, 2)));
    // Temperatures are compared without a tolerance: 1e-12 is far more than the spacing of doubles
    // near 30, about 3.6e-15, so the two differ.
    EXPECT_FALSE(constants->IsEqual(make(30.0 + 1e-12, 1.0, 2)));
    EXPECT_FALSE(constants->IsEqual(make(30.0, 1.0, 3)));
    EXPECT_FALSE(constants->IsEqual(nullptr));
    const auto other = make(30.0, 1.0, 2);
    other->SetCalibMode(1);
    EXPECT_FALSE(constants->IsEqual(other));

    // A plain TOF1 object has no temperatures; compared by a plain TOF1 object, only c0 to c2 and
    // the calibration mode count.
    const auto plain = std::make_shared<CalibrationConstantsFunctionalTOF1>(1.0, 2e11, 0.5);
    EXPECT_FALSE(constants->IsEqual(plain));
    EXPECT_TRUE(plain->IsEqual(constants));
}

TEST(TOF1TemperatureCompensation, CopiesOwnTheirTOF1Values) {
    const auto source = std::make_shared<TOF1TC>(1.0, 2e11, 0.5, std::vector<double>{25.0}, 2);
    // Copying through the TOF1 interface still gives the full class, temperatures included, which
    // the cast below confirms; writes to the copy must not reach the source.
    const auto copy = CloneShared(ICalibrationConstantsFunctionalTOF1Ptr(source));
    copy->SetC0(9.0);
    copy->SetCalibMode(3);
    EXPECT_EQ(source->GetC0(), 1.0);
    EXPECT_EQ(source->GetCalibMode(), -1);
    const auto temperatureCopy = std::dynamic_pointer_cast<TOF1TC>(copy);
    ASSERT_TRUE(temperatureCopy);
    EXPECT_THAT(temperatureCopy->GetTemperatures(), ElementsAre(25.0));
}

TEST(TOF2TemperatureCompensation, DefaultsSerializeAndPrint) {
    const TOF2TC constants;
    EXPECT_EQ(constants.GetCalibrationStrategy(), 13);
    EXPECT_EQ(constants.GetCompensationMode(), 2);
    EXPECT_FALSE(constants.IsCompensated());
    // Without temperatures each of the three vectors is just its tag and the count 0; two more
    // coefficients stand before the calibration mode than in the TOF1 text.
    EXPECT_EQ(SerializeToText(constants),
              "0 1000000000000 0 0 0 -1 2 V1.0VectorDouble 0 V1.0VectorDouble 0 V1.0VectorDouble 0 0 1 0 0 ");
    const TOF2TC two(1.0, 2.5e11, 0.0, 0.5, -2.0, {25.5, 30.0}, {2.0}, 1);
    EXPECT_EQ(two.ToString(),
              "\tCalibrationConstantsFunctionalTOF2[ c0 = 1, c1 = 2.5e+11, c2 = 0, c3 = 0.5, c4 = -2, "
              "calibMode = -1] \n"
              "\tCalibrationConstantsFunctionalTOF2TemperatureCompensation[ compensation mode = 1 "
              "temperatures: (25.5, 30), correction factors: (2)] \n");
}

TEST(TOF2TemperatureCompensation, ReadsItsTextBackAndReturnsTheUnreadRest) {
    TOF2TC written(0.25, 4e11, 0.5, 0.1, -0.125, {25.0, 26.5}, {0.5, 0.75}, 3);
    written.SetCalibMode(8);
    const std::string text = SerializeToText(written);
    // 0.1 appears with 18 significant digits, enough to read back the identical double; the
    // closing numbers again begin with c0, 1e12 / 4e11 = 2.5 and c2.
    EXPECT_EQ(text,
              "0.25 400000000000 0.5 0.100000000000000006 -0.125 8 3 V1.0VectorDouble 2 0 0 "
              "V1.0VectorDouble 2 25 26.5 V1.0VectorDouble 2 0.5 0.75 0.25 2.5 0.5 1 ");
    TOF2TC read;
    EXPECT_EQ(read.Deserialize(text + "\nnext"), " 0.25 2.5 0.5 1 ");
    EXPECT_TRUE(read.IsEqual(std::make_shared<TOF2TC>(written)));
    EXPECT_EQ(read.GetCompensationMode(), 3);
    EXPECT_EQ(read.GetCalibMode(), 8);
}

TEST(TOF2TemperatureCompensation, AdaptsATOF2ReferenceDividingAllButConstantAndShift) {
    const auto reference = std::make_shared<TOF2TC>(5.0, 2e11, 0.5, 0.25, -3.0, std::vector<double>{27.0}, 2);
    TOF2TC constants(1.0, 1e12, 0.0, 9.0, 9.0, {25.0}, 2);
    constants.AdaptToReference(reference, {27.0}, {50.0});
    const double f = RescalingFactor(25.0, 27.0, 50.0);
    EXPECT_EQ(constants.GetCompensationMode(), 1);
    EXPECT_EQ(constants.GetC0(), 5.0);
    EXPECT_EQ(constants.GetC1(), 1e12 / ((1e12 / 2e11) / f));
    EXPECT_EQ(constants.GetC2(), 0.5 / f);
    // With f = 1.0001 the cubic term is divided like c2, while c0 and the shift come over
    // unchanged; both 9s set above are replaced.
    EXPECT_EQ(constants.GetC3(), 0.25 / f);
    EXPECT_EQ(constants.GetShift(), -3.0);
}

TEST(TOF2TemperatureCompensation, AdaptsATOF1ReferenceWithoutCubicTermAndShift) {
    const auto reference = std::make_shared<TOF1TC>(5.0, 2e11, 0.5, std::vector<double>{27.0}, 2);
    TOF2TC constants(1.0, 1e12, 0.0, 9.0, 9.0, {25.0, 24.0}, 2);
    constants.AdaptToReference(reference, {27.0, 26.0}, {50.0, 25.0});
    // The contributions of the temperatures add up: (27 - 25) * 50 + (26 - 24) * 25 = 150, so f =
    // 1.00015.
    const double f = (2.0 * 50.0 + 2.0 * 25.0) / 1000000.0 + 1.0;
    EXPECT_EQ(constants.GetCompensationMode(), 3);
    EXPECT_EQ(constants.GetC0(), 5.0);
    EXPECT_EQ(constants.GetC1(), 1e12 / ((1e12 / 2e11) / f));
    EXPECT_EQ(constants.GetC2(), 0.5 / f);
    // A TOF1 reference has neither a cubic term nor a shift, so both become 0 instead of keeping
    // the 9.
    EXPECT_EQ(constants.GetC3(), 0.0);
    EXPECT_EQ(constants.GetShift(), 0.0);
}

TEST(TOF2TemperatureCompensation, RaisesTheSizeErrorWithItsExactText) {
    const auto reference = std::make_shared<TOF2TC>(5.0, 2e11, 0.5, 0.25, -3.0, std::vector<double>{27.0}, 2);
    TOF2TC constants(1.0, 1e12, 0.0, 9.0, 9.0, {25.0, 26.0}, 0);
    try {
        constants.AdaptToReference(reference, {27.0, 28.0}, {50.0});
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(
            std::string(error.what()),
            "CalibrationConstantsFunctionalTOF2TemperatureCompensation::AdaptToReference: Parameter vectors "
            "have inappropriate size: \t\t\t\t\t\t\t\t\t\t\t m_measTemp.size() = 2, "
            "referenceTemperatures.size() = 2, temperatureFactors.size() = 1");
    }
    // The mode was set before the lengths were checked, so it has moved from 0 to 3 although the
    // coefficients are still the object's own.
    EXPECT_EQ(constants.GetCompensationMode(), 3);
    EXPECT_EQ(constants.GetC0(), 1.0);
    EXPECT_EQ(constants.GetC3(), 9.0);
}

TEST(TOF2TemperatureCompensation, RejectsAReferenceWithoutTOFValuesAndEmptyTemperatures) {
    TOF2TC constants(1.0, 1e12, 0.0, 9.0, 9.0, {25.0}, 0);
    try {
        constants.AdaptToReference(nullptr, {27.0}, {50.0});
        ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(
            error.what(),
            "qorv::calibration::Transformation::CalibrationConstantsFunctionalTOF2TemperatureCompensation::"
            "AdaptToReference:  is not of type ICalibrationConstantsFunctionalTOF1");
    }
    EXPECT_EQ(constants.GetCompensationMode(), 0);

    TOF2TC empty;
    try {
        empty.AdaptToReference(std::make_shared<TOF2TC>(constants), {}, {});
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(
            error.what(),
            "CalibrationConstantsFunctionalTOF2TemperatureCompensation::AdaptToReference: Temperature "
            "vector is empty.");
    }
    EXPECT_EQ(empty.GetCompensationMode(), 2);
}

TEST(TOF2TemperatureCompensation, EqualsOnlyObjectsOfItsOwnClassWithTheSameFactors) {
    const auto make = [](double factor) {
        return std::make_shared<TOF2TC>(1.0, 2e11, 0.5, 0.25, -3.0, std::vector<double>{25.0},
                                        std::vector<double>{factor}, 2);
    };
    const auto constants = make(1.0);
    EXPECT_TRUE(constants->IsEqual(make(1.0)));
    EXPECT_FALSE(constants->IsEqual(make(2.0)));
    const auto plain = std::make_shared<CalibrationConstantsFunctionalTOF2>(1.0, 2e11, 0.5, 0.25, -3.0);
    // The plain object is not of the compensating class, so the answer depends on which of the two
    // is asked.
    EXPECT_FALSE(constants->IsEqual(plain));
    EXPECT_TRUE(plain->IsEqual(constants));  // the plain class compares its six values only
    EXPECT_FALSE(constants->IsEqual(nullptr));
}

}  // namespace
