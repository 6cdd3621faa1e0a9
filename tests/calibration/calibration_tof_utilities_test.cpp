// The TOF calibration utilities: the c1 <-> a1 conversion and the main constants of TOF1 and TOF2
// transformators, read, written back and refused with their exact texts.

#include "calibration-core/src/utilities/calibration_tof_utilities.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "calibration-core/src/constants/calibration_constants_creation.h"
#include "calibration-core/src/transformation/calibration_transformator_linear.h"
#include "calibration-core/src/transformation/calibration_transformator_tof.h"
#include "calibration-core/src/transformation/calibration_transformator_tof2.h"

using namespace qorv::calibration;
using namespace qorv::calibration::Transformation;

namespace {

// Created during static initialization, before any test runs, and shared by the tests below; the
// constants they read and write belong to the transformator passed to each call.
const ICalibrationTOFUtilitiesPtr utilities = Utilities::CreateCalibrationTOFUtilities();

// Builds a new transformator on each call, so a test that overwrites constants does not affect
// another. The functional arguments are c0, c1 and c2 in that order, as ReadsTheMainConstants
// reads them back.
ICalibrationTransformatorPtr Tof1() {
    return std::make_shared<CalibrationTransformatorTOFLinear>(
        Constants::CreateCalibrationConstantsFunctionalTOF1(10.0, 2e11, 0.0),
        Constants::CreateCalibrationConstantsPhysicalTOF(0.0, 1.0));
}

// The functional arguments are c0, c1, c2, c3 and dm, so 0.25 is the value that comes back as dm.
ICalibrationTransformatorPtr Tof2() {
    return std::make_shared<CalibrationTransformatorTOF2Quadratic>(
        Constants::CreateCalibrationConstantsFunctionalTOF2(10.0, 2e11, 1e-3, 0.0, 0.25),
        Constants::CreateCalibrationConstantsPhysicalTOF(0.0, 1.0));
}

// The texts are compared as whole strings, so tabs, line breaks and punctuation all count. This
// one has no final period, unlike the other three.
const std::string kGetTof1 =
    "qorv::calibration::CalibrationTOFUtilities::GetMainCalibConstants( "
    "\t\t\t\t\tICalibrationTransformatorPtr "
    "transformer, double & c0, double & c1, double & c2)\n: calibration transformer is not of type "
    "ICalibrationConstantsFunctionalTOF1Ptr";
// The run of tabs occurs twice, before the parameter list and again after the colon on the second
// line.
const std::string kGetTof2 =
    "qorv::calibration::CalibrationTOFUtilities::GetMainCalibConstants(\t\t\t\t\t\t\t\t\t\t\t\t"
    "ICalibrationTransformatorPtr transformer, double & c0, double & c1, double & c2, double & c3, double & "
    "dm)\n: \t\t\t\t\t\t\t\t\t\t\t\tcalibration transformer is not of type "
    "ICalibrationConstantsFunctionalTOF2Ptr.";
// Both setter texts list the constants by value, contain no tabs and say "not of type" without
// "is".
const std::string kSetTof1 =
    "qorv::calibration::CalibrationTOFUtilities::SetMainCalibConstants(ICalibrationTransformatorPtr "
    "transformer, "
    "double c0, double c1, double c2)\n: calibration transformer not of type "
    "ICalibrationConstantsFunctionalTOF1Ptr.";
const std::string kSetTof2 =
    "qorv::calibration::CalibrationTOFUtilities::SetMainCalibConstants(ICalibrationTransformatorPtr "
    "transformer, "
    "double c0, double c1, double c2, double c3, double dm)\n: calibration transformer not of type "
    "ICalibrationConstantsFunctionalTOF2Ptr.";

// Returns the text of a std::invalid_argument thrown by the call. Another exception type passes
// through and fails the test, while a call that throws nothing yields a placeholder that matches
// none of the expected texts.
std::string MessageOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

}  // namespace

TEST(CalibrationTOFUtilities, ConversionIsItsOwnInverse) {
    // Both directions fit 1e12 / x: 1e12 / 1e6 is 1e6 again, and 1e12 / 1 is 1e12.
    EXPECT_EQ(utilities->ConvertC1ToA1(1e6), 1e6);
    EXPECT_EQ(utilities->ConvertA1ToC1(1), 1e12);
    // 4.0 becomes 2.5e11 on the way to c1, and 1e12 / 2.5e11 is 4.0 again.
    EXPECT_EQ(utilities->ConvertC1ToA1(utilities->ConvertA1ToC1(4.0)), 4.0);
    EXPECT_TRUE(std::dynamic_pointer_cast<ICalibrationTOFUtilities>(utilities->Clone()));
}

TEST(CalibrationTOFUtilities, ReadsTheMainConstants) {
    double c0 = 0, c1 = 0, c2 = 0, c3 = 0, dm = 0;
    // The number of output arguments picks the overload: three for TOF1, five for TOF2.
    utilities->GetMainCalibConstants(Tof1(), c0, c1, c2);
    EXPECT_EQ(c0, 10.0);
    EXPECT_EQ(c1, 2e11);
    EXPECT_EQ(c2, 0.0);

    utilities->GetMainCalibConstants(Tof2(), c0, c1, c2, c3, dm);
    EXPECT_EQ(c0, 10.0);
    EXPECT_EQ(c1, 2e11);
    EXPECT_EQ(c2, 1e-3);
    EXPECT_EQ(c3, 0.0);
    EXPECT_EQ(dm, 0.25);
}

TEST(CalibrationTOFUtilities, SettingHandsTheConstantsBackToTheTransformator) {
    double c0 = 0, c1 = 0, c2 = 0, c3 = 0, dm = 0;
    const auto tof1 = Tof1();
    // Must be taken before the setter runs, because the setter changes this same object and the
    // old mass could not be computed afterwards.
    const double before = tof1->RawToMass(1000.0);
    utilities->SetMainCalibConstants(tof1, 20.0, 3e11, 0.0);
    utilities->GetMainCalibConstants(tof1, c0, c1, c2);
    EXPECT_EQ(c0, 20.0);
    EXPECT_EQ(c1, 3e11);
    EXPECT_EQ(c2, 0.0);
    // The conversion follows the new constants.
    EXPECT_NE(tof1->RawToMass(1000.0), before);

    const auto tof2 = Tof2();
    // A negative dm is accepted and comes back with its sign.
    utilities->SetMainCalibConstants(tof2, 5.0, 4e11, 2e-3, 0.0, -0.5);
    utilities->GetMainCalibConstants(tof2, c0, c1, c2, c3, dm);
    EXPECT_EQ(c0, 5.0);
    EXPECT_EQ(c1, 4e11);
    EXPECT_EQ(c2, 2e-3);
    EXPECT_EQ(c3, 0.0);
    EXPECT_EQ(dm, -0.5);
}

TEST(CalibrationTOFUtilities, RefusesOtherFamiliesWithTheirTexts) {
    double c0 = 0, c1 = 0, c2 = 0, c3 = 0, dm = 0;
    const ICalibrationTransformatorPtr none;
    const ICalibrationTransformatorPtr linear = MakeDefaultLinearTransformator();
    // A TOF1 transformator in the TOF2 forms, a TOF2 one in the TOF1 forms, another family, none.
    for (const auto& t : {Tof1(), linear, none}) {
        // The lambda captures by reference, which holds because MessageOf runs it before
        // returning. The empty pointer gets the same type message as a transformator of the wrong
        // family.
        EXPECT_EQ(MessageOf([&] { utilities->GetMainCalibConstants(t, c0, c1, c2, c3, dm); }), kGetTof2);
        EXPECT_EQ(MessageOf([&] { utilities->SetMainCalibConstants(t, 1, 1, 1, 1, 1); }), kSetTof2);
    }
    for (const auto& t : {Tof2(), linear, none}) {
        // Three arguments select the TOF1 overloads, which refuse a TOF2 transformator just as the
        // TOF2 overloads refuse a TOF1 one.
        EXPECT_EQ(MessageOf([&] { utilities->GetMainCalibConstants(t, c0, c1, c2); }), kGetTof1);
        EXPECT_EQ(MessageOf([&] { utilities->SetMainCalibConstants(t, 1, 1, 1); }), kSetTof1);
    }
    // A refused call leaves the outputs as they were.
    EXPECT_EQ(c0, 0.0);
}
