// The Ondrexa (ion trap) transformators: the raw-mass axis, the linear and quadratic formulas with
// the root of the quadratic inverse, the legacy block, the data text and the printed form.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "calibration-core/src/constants/calibration_constants_creation.h"
#include "calibration-core/src/transformation/calibration_transformator_linear.h"
#include "calibration-core/src/transformation/calibration_transformator_ondrexa.h"
#include "calibration-core/src/transformation/modeinfo/measurement_mode_info.h"
#include "tests/support/byte_builder.h"

using namespace qorv::calibration;
using namespace qorv::calibration::Transformation;
using lumivane::test::ByteBuilder;

namespace {

// Checks the ion trap calibration, where raw = (index + offset + beginRawMass) /
// measurementsPerRawMass and mass = c0 + c1 * raw, with c2 * raw * raw added in the quadratic
// class. One template helper builds either class from the same five numbers, so both can be tested
// side by side. The tests move from the axis to the formulas and their inverse, then to failure
// handling, vector forms, equality and the binary and text output. Hand-computed values pin the
// results, and round trips confirm that the inverse matches the forward formula.
template <class T>
std::shared_ptr<T> Make(double c0, double c1, double c2, double beginRawMass = 0.0,
                        double measurementsPerRawMass = 1.0) {
    return std::make_shared<T>(
        Constants::CreateCalibrationConstantsFunctionalOndrexa(c0, c1, c2),
        Constants::CreateCalibrationConstantsPhysicalOndrexa(beginRawMass, measurementsPerRawMass));
}

// The scalar and short vector forms carry this message, while a long vector reports a general one
// instead.
const char* const kComplexRoot =
    "complex valued solution in computation due to invalid calibration constants/value range";

}  // namespace

TEST(OndrexaTransformator, RawMassAxisAndItsAdjustment) {
    // The explicit conversions give both elements one pointer type, which a braced list needs for
    // its element type to be deduced.
    for (const ICalibrationTransformatorPtr& t :
         {ICalibrationTransformatorPtr(Make<CalibrationTransformatorOndrexaLinear>(0.0, 1.0, 0.0, 10.0, 2.0)),
          ICalibrationTransformatorPtr(
              Make<CalibrationTransformatorOndrexaQuadratic>(0.0, 1.0, 0.0, 10.0, 2.0))}) {
        // Begin 10 at 2 measurements per raw mass gives (0 + 10) / 2 = 5, and each further index
        // adds 0.5.
        EXPECT_EQ(t->IndexToRaw(0), 5.0);
        EXPECT_EQ(t->IndexToRaw(1), 5.5);
        EXPECT_EQ(t->RawToDIndex(5.25), 0.5);
        // Fractional index 5.25 * 2 - 10 = 0.5 is rounded up to 1.
        EXPECT_EQ(t->RawToIndex(5.25), 1);
        // Offset 3 gives (0 + 3 + 10) / 2 = 6.5. Assimilating folds it into the begin raw mass, so
        // the value stays 6.5 without an offset.
        t->SetIndexOffset(3.0);
        EXPECT_EQ(t->IndexToRaw(0), 6.5);
        t->AssimilateIndexOffset();
        EXPECT_EQ(t->IndexToRaw(0), 6.5);
        t->SetIndexOffset(0.0);
        // The first argument is the raw value wanted at index 0, and the begin raw mass is derived
        // from it as 7.5 * 2 = 15. The second argument, 123, leaves the 2 measurements per raw
        // mass as they were.
        t->AdjustPhysicalConstants(7.5, 123.0);
        EXPECT_EQ(t->IndexToRaw(0), 7.5);
        const auto physical =
            std::dynamic_pointer_cast<ICalibrationConstantsPhysicalOndrexa>(t->GetPhysicalConstants());
        EXPECT_EQ(physical->GetBeginRawMass(), 15.0);
    }
}

TEST(OndrexaTransformator, LinearFormula) {
    const auto t = Make<CalibrationTransformatorOndrexaLinear>(10.0, 2.0, 0.0, 10.0, 2.0);
    EXPECT_EQ(t->RawToMass(5.0), 20.0);
    EXPECT_EQ(t->MassToRaw(20.0), 5.0);
    EXPECT_EQ(t->IndexToMass(1), 21.0);
    EXPECT_EQ(t->MassToDIndex(21.0), 1.0);
    // Mass 21.4 is raw 5.7, hence fractional index 5.7 * 2 - 10 = 1.4, which rounds to 1.
    EXPECT_EQ(t->MassToIndex(21.4), 1);
    EXPECT_EQ(t->GetFunctionalDegree(), 1);
    // The linear class reads only c0 and c1, whatever c2 a later setter brings.
    t->SetFunctionalConstants(Constants::CreateCalibrationConstantsFunctionalOndrexa(10.0, 2.0, 5.0));
    // If c2 = 5 took part, raw 5 would give 20 + 5 * 25 = 145.
    EXPECT_EQ(t->RawToMass(5.0), 20.0);
}

// The root is taken from the discriminant of the equation for every mass, so the round trip holds
// below c0 as well as above it.
TEST(OndrexaTransformator, QuadraticRootRoundTripsOnBothSidesOfC0) {
    const struct {
        double c0, c1, c2, mass, raw;
    } cases[] = {
        {0.0, 1.0, 1.0, 2.0, 1.0},
        {0.0, 1.0, 1.0, -0.2, (std::sqrt(0.2) - 1.0) / 2.0},
        {0.0, 1.0, 1.0, 0.0, 0.0},
        {5.0, -2.0, 0.0, 1.0, 2.0},                // c2 = 0 and c1 < 0: the linear root
        {5.0, -2.0, 0.01, 1.0, 2.0 - 0.04 / 2.0},  // approximately; checked by the round trip
        {100.0, 0.5, 1e-4, 90.0, -20.0},
    };
    for (const auto& c : cases) {
        const auto t = Make<CalibrationTransformatorOndrexaQuadratic>(c.c0, c.c1, c.c2);
        const double raw = t->MassToRaw(c.mass);
        // The round trip alone cannot tell the two roots apart: with c1 = c2 = 1, raw 1 and raw -2
        // both give mass 2. This comparison selects the root close to the linear solution. Its 5
        // percent margin covers the approximate table entries, and the added 1e-12 covers raw 0.
        EXPECT_NEAR(raw, c.raw, 0.05 * std::abs(c.raw) + 1e-12) << c.mass;
        EXPECT_NEAR(t->RawToMass(raw), c.mass, 1e-12 * (1.0 + std::abs(c.mass))) << c.mass;
    }
    const auto t = Make<CalibrationTransformatorOndrexaQuadratic>(0.0, 1.0, 1.0);
    // Pins the root below c0 to almost full double precision, which the wide margin in the loop
    // does not.
    EXPECT_NEAR(t->MassToRaw(-0.2), -0.2763932022500210, 1e-15);
    EXPECT_EQ(t->GetFunctionalDegree(), 2);
}

// Raw + raw * raw cannot go below -0.25, nor raw - raw * raw above 0.25, so neither mass is
// reachable: the discriminants are 1 - 2 = -1 and 1 - 4 = -3.
TEST(OndrexaTransformator, ComplexRootIsALogicErrorSeriallyAndABatchFailureInParallel) {
    const struct { double c2, mass; } cases[] = {{1.0, -0.5}, {-1.0, 1.0}};
    for (const auto& c : cases) {
        const auto t = Make<CalibrationTransformatorOndrexaQuadratic>(0.0, 1.0, c.c2);
        try {
            t->MassToRaw(c.mass);
            FAIL() << c.mass;
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), kComplexRoot);
        }
        EXPECT_THROW(t->MassToDIndex(c.mass), std::logic_error);
        std::vector<double> few(10, c.mass);
        EXPECT_THROW(t->MassToRaw(few), std::logic_error);
        // With 100 values the error arrives as std::runtime_error, not std::logic_error. An
        // exception must not leave an OpenMP parallel region, so the failure is reported for the
        // batch as a whole. The two types are siblings, and a caller handling one of them misses
        // the other.
        std::vector<double> many(100, c.mass);
        try {
            t->MassToRaw(many);
            FAIL() << c.mass;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Transformation failed, most likely due to bad calibration constants.");
        }
    }
}

// Vector and scalar results must match exactly. The return to the starting index is allowed 1e-9,
// because the square root in the inverse rounds.
TEST(OndrexaTransformator, VectorFormsGiveTheScalarBits) {
    const auto t = Make<CalibrationTransformatorOndrexaQuadratic>(12.5, 0.9, 3e-5, 40.0, 4.0);
    std::vector<double> indices(1000);
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<double>(i) * 0.7;
    std::vector<double> masses;
    t->DIndexToMass(indices, masses);
    std::vector<double> back;
    t->MassToDIndex(masses, back);
    for (std::size_t i = 0; i < indices.size(); ++i) {
        ASSERT_EQ(masses[i], t->DIndexToMass(indices[i]));
        ASSERT_EQ(back[i], t->MassToDIndex(masses[i]));
        ASSERT_NEAR(back[i], indices[i], 1e-9);
    }
}

// Linear constants have no quadratic view and are refused before being stored. The old c1 = c2 = 1
// therefore still apply, and mass 2 gives raw 1.
TEST(OndrexaTransformator, QuadraticNeedsTheQuadraticView) {
    const auto t = Make<CalibrationTransformatorOndrexaQuadratic>(0.0, 1.0, 1.0);
    try {
        t->SetFunctionalConstants(Constants::CreateCalibrationConstantsFunctionalLinear());
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()),
                  "qorv::calibration::Transformation::RMQuadratic::UpdateFunctionalConstants(const "
                  "ICalibrationConstantsFunctionalPtr funConsts):\n" +
                      std::string(13, '\t') +
                      "funConsts is not of type ICalibrationConstantsFunctionalComputationQuadratic.");
    }
    EXPECT_EQ(t->MassToRaw(2.0), 1.0);
}

// With c2 = 0 both classes compute the same masses, yet they count as different. Both directions
// are checked because equality is asked of a different class each time.
TEST(OndrexaTransformator, LinearAndQuadraticAreNeverEqual) {
    const auto linear = Make<CalibrationTransformatorOndrexaLinear>(1.0, 2.0, 0.0);
    const auto quadratic = Make<CalibrationTransformatorOndrexaQuadratic>(1.0, 2.0, 0.0);
    EXPECT_FALSE(linear->IsEqual(quadratic));
    EXPECT_FALSE(quadratic->IsEqual(linear));
    EXPECT_TRUE(linear->IsEqual(Make<CalibrationTransformatorOndrexaLinear>(1.0, 2.0, 0.0)));
    EXPECT_TRUE(quadratic->IsEqual(std::dynamic_pointer_cast<ICalibrationTransformator>(quadratic->Clone())));
    EXPECT_FALSE(quadratic->IsEqual(Make<CalibrationTransformatorOndrexaQuadratic>(1.0, 2.0, 1e-3)));
}

// Five doubles follow the existing byte: c0, c1, c2, begin raw mass and measurements per raw mass.
// Linear and quadratic share type 4097, so the type number does not tell them apart.
TEST(OndrexaTransformator, AppendsTheFortyByteIonTrapBlock) {
    const auto t = Make<CalibrationTransformatorOndrexaQuadratic>(1.5, 2.5, 3.5, 10.0, 2.0);
    std::vector<unsigned char> blob{0xAA};
    t->SerializeToBlob(blob);
    const auto expected = ByteBuilder().U8(0xAA).F64(1.5).F64(2.5).F64(3.5).F64(10.0).F64(2.0).Take();
    EXPECT_EQ(blob, std::vector<unsigned char>(expected.begin(), expected.end()));
    EXPECT_EQ(t->GetLegacyCalibrationType(), 4097);
    EXPECT_EQ(Make<CalibrationTransformatorOndrexaLinear>(0.0, 1.0, 0.0)->GetLegacyCalibrationType(), 4097);
    EXPECT_EQ(t->GetSerializationPrefix(), "V3.0COndrexaCalibrationConstants");
}

TEST(OndrexaTransformator, BlockRefusesConstantsOfAnotherFamily) {
    const auto t = Make<CalibrationTransformatorOndrexaLinear>(0.0, 1.0, 0.0);
    std::vector<unsigned char> blob;
    // The linear formula accepts these constants for computing, so the mismatch surfaces when the
    // block is built.
    t->SetPhysicalConstants(Constants::CreateCalibrationConstantsPhysicalLinear());
    try {
        t->SerializeToBlob(blob);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(),
                     "CCOConversionUtil::MapCCO2KVF: transformer->GetPhysicalConstants() is not an Ondrexa "
                     "transformator");
    }
    // Now both kinds are foreign and the message names the functional one, which shows that it is
    // checked first.
    t->SetFunctionalConstants(Constants::CreateCalibrationConstantsFunctionalLinear());
    try {
        t->SerializeToBlob(blob);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(),
                     "CCOConversionUtil::MapCCO2KVF: transformer->GetFunctionalConstants() is not an Ondrexa "
                     "transformator");
    }
    EXPECT_TRUE(blob.empty());
}

// The data text lists c0, c1, c2, begin raw mass, measurements per raw mass and the calibration
// mode, and the whole group occurs twice. The printed form names measurements per raw mass before
// begin raw mass.
TEST(OndrexaTransformator, DataTextAndPrintedForm) {
    const auto t = Make<CalibrationTransformatorOndrexaLinear>(10.0, 0.1, 0.0, 10.0, 2.0);
    std::string text;
    t->SerializeDataToString(text);
    EXPECT_EQ(text,
              "V3.0COndrexaCalibrationConstants 10 0.100000000000000006 0 10 2 -1 "
              "V3.0COndrexaCalibrationConstants 10 0.100000000000000006 0 10 2 -1  ");

    const auto q = Make<CalibrationTransformatorOndrexaQuadratic>(10.0, 2.0, 0.5, 10.0, 2.0);
    q->SetIndexOffset(0.25);
    q->SetMeasurementModeInfo(std::make_shared<MeasurementModeInfo>(1, 1, 2, 2));
    const std::string printed = q->ToString();
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test.
    // Head and tail are compared separately, leaving open what the mode info prints between them.
    EXPECT_EQ(
        printed.rfind("CalibrationTransformatorOndrexaQuadratic[ V3.0COndrexaCalibrationConstants\n"
                      "\tCalibrationConstantsFunctionalOndrexa[ c0 = 10, c1 = 2, c2 = 0.5, calibMode = -1] \n"
                      "\tCalibrationConstantsPhysicalOndrexa[ measurements per raw mass = 2, begin raw mass "
                      "= 10] \n",
                      0),
        0u)
        << printed;
    // The Ondrexa form closes on the offset's line, not on a line of its own as the TOF forms do.
    const std::string ending = "\tIndex offset[0.25] ] \n";
    // Guards the subtraction below, which would wrap around in unsigned arithmetic if the text
    // were shorter than the ending.
    ASSERT_GE(printed.size(), ending.size());
    EXPECT_EQ(printed.substr(printed.size() - ending.size()), ending) << printed;

    std::string whole;
    q->SerializeToString(whole);
    // The leading 2 is the strategy of the Ondrexa constants, and the offset 0.25 is rounded to 0
    // in the third number.
    EXPECT_EQ(whole.rfind("V3.0CCalibrator 2 1 0 0 ", 0), 0u) << whole;
}

TEST(OndrexaTransformator, PrintedFormWholeText) {
    const std::string constants =
        "\tCalibrationConstantsFunctionalOndrexa[ c0 = 10, c1 = 2, c2 = 0.5, calibMode = -1] \n"
        "\tCalibrationConstantsPhysicalOndrexa[ measurements per raw mass = 2, begin raw mass = 10] \n";
    const struct {
        double offset;
        const char* printedOffset;
    } cases[] = {{0.0, "0"}, {2.5, "2.5"}};
    for (const auto& c : cases) {
        const auto linear = Make<CalibrationTransformatorOndrexaLinear>(10.0, 2.0, 0.5, 10.0, 2.0);
        const auto quadratic = Make<CalibrationTransformatorOndrexaQuadratic>(10.0, 2.0, 0.5, 10.0, 2.0);
        linear->SetIndexOffset(c.offset);
        quadratic->SetIndexOffset(c.offset);
        const std::string tail = std::string("\tIndex offset[") + c.printedOffset + "] ] \n";
        EXPECT_EQ(
            linear->ToString(),
            "CalibrationTransformatorOndrexaLinear[ V3.0COndrexaCalibrationConstants\n" + constants + tail);
        EXPECT_EQ(quadratic->ToString(),
                  "CalibrationTransformatorOndrexaQuadratic[ V3.0COndrexaCalibrationConstants\n" + constants +
                      tail);
    }
}
