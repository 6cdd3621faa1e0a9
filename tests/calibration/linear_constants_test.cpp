/*
 * Checks the linear calibration constants, both the functional pair c0/c1 and the physical axis
 * a0/a1, and the three-coefficient holder beneath the quadratic families. The functional tests
 * follow values from constructor or setter through the computation interface, and then through
 * text and back. The physical tests cover how a0 is moved and how two axes are compared. The
 * quadratic holder is exercised through two small classes defined here, because the tests need
 * complete, cloneable types. Each test builds its own objects, so nothing is shared and the order
 * of the tests does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

#include "calibration-core/src/constants/calibration_constants_functional_linear.h"
#include "calibration-core/src/constants/calibration_constants_physical_linear.h"
#include "calibration-core/src/constants/quadratic_functional_constants.h"
#include "calibration-core/src/constants/tof/calibration_constants_physical_tof.h"

using namespace qorv::calibration;
using namespace qorv::calibration::Constants;

namespace {

TEST(CalibrationConstantsFunctionalLinear, DefaultsSerializesAndPrints) {
    const CalibrationConstantsFunctionalLinear constants;
    EXPECT_EQ(constants.GetC0(), 0.0);
    EXPECT_EQ(constants.GetC1(), 1.0);
    EXPECT_EQ(constants.GetCalibMode(), -1);
    EXPECT_EQ(constants.GetCalibrationStrategy(), 4);
    std::string text;
    constants.Serialize(text);
    // Each coefficient is followed by one space, the last one included, and no line break is
    // added. Another set of values can therefore follow on the same line.
    EXPECT_EQ(text, "0 1 ");
    EXPECT_EQ(constants.ToString(),
              "\tCalibrationConstantsFunctionalLinear[ c0 = 0, c1 = 1, calibMode = -1] \n");
}

TEST(CalibrationConstantsFunctionalLinear, ComputationInterfaceIsTheHolderWithoutConversion) {
    CalibrationConstantsFunctionalLinear constants(2.5, 4.0);
    // The reference views the same object, so changes made through the setters below show up in it
    // at once.
    const ICalibrationConstantsFunctionalComputationLinear& computation = constants;
    EXPECT_EQ(computation.GetConstantCoefficient(), 2.5);
    EXPECT_EQ(computation.GetLinearCoefficient(), 4.0);
    constants.SetLinearCoefficient(8.0);
    constants.SetC0(-1.0);
    EXPECT_EQ(constants.GetC1(), 8.0);
    EXPECT_EQ(computation.GetConstantCoefficient(), -1.0);
    // An index offset leaves c0 at -1; on the physical linear axis the same call shifts a0.
    constants.AssimilateIndexOffset(5.0);
    EXPECT_EQ(constants.GetC0(), -1.0);
}

TEST(CalibrationConstantsFunctionalLinear, TextCarriesNoModeSoARoundTripLosesIt) {
    const auto source = std::make_shared<CalibrationConstantsFunctionalLinear>(0.1, 1.0 / 3.0);
    source->SetCalibMode(3);
    std::string text;
    source->Serialize(text);
    // Eighteen significant digits are written. Seventeen are enough to restore a double exactly,
    // which is why the exact comparisons of c0 and c1 below can hold.
    EXPECT_EQ(text, "0.100000000000000006 0.333333333333333315 ");
    const auto copy = std::make_shared<CalibrationConstantsFunctionalLinear>();
    // Reading stops right after c1, so the space behind it stays in the returned rest. The rest
    // ends at the line break, and "next line" is dropped.
    EXPECT_EQ(copy->Deserialize(text + "-1 \nnext line"), " -1 ");
    EXPECT_EQ(copy->GetC0(), 0.1);
    EXPECT_EQ(copy->GetC1(), 1.0 / 3.0);
    EXPECT_EQ(copy->GetCalibMode(), -1);
    // The coefficients match, but mode 3 against the default -1 is enough to make the two unequal.
    EXPECT_FALSE(source->IsEqual(copy));
    copy->SetCalibMode(3);
    EXPECT_TRUE(source->IsEqual(copy));
}

TEST(CalibrationConstantsFunctionalLinear, DeserializeOfATruncatedTextRaises) {
    CalibrationConstantsFunctionalLinear constants;
    // The first text has c0 but lacks c1; the second has no value at all on its first line.
    EXPECT_THROW(constants.Deserialize("0.5"), std::runtime_error);
    EXPECT_THROW(constants.Deserialize(" \n"), std::runtime_error);
}

TEST(CalibrationConstantsPhysicalLinear, DefaultsToTheIdentityAxisAndHasAnEmptyText) {
    CalibrationConstantsPhysicalLinear constants;
    EXPECT_EQ(constants.GetA0(), 0.0);
    EXPECT_EQ(constants.GetA1(), 1.0);
    std::string text = "kept";
    constants.Serialize(text);
    EXPECT_EQ(text, "kept");
    // This class consumes nothing and hands back its whole input, line break and second line
    // included, whereas the functional constants return the rest of the first line.
    EXPECT_EQ(constants.Deserialize("1 2 3\nfour"), "1 2 3\nfour");
    EXPECT_EQ(constants.Deserialize(""), "");
    EXPECT_EQ(constants.ToString(), "\tCalibrationConstantsPhysicalLinear[ a0 = 0, a1 = 1] \n");
}

TEST(CalibrationConstantsPhysicalLinear, AdjustStoresTheTargetButNeverANegativeOne) {
    CalibrationConstantsPhysicalLinear constants;
    constants.AdjustPhysicalConstants(-5.0, 99.0);
    EXPECT_EQ(constants.GetA0(), 0.0);
    constants.AdjustPhysicalConstants(7.25, 99.0);
    EXPECT_EQ(constants.GetA0(), 7.25);
    EXPECT_EQ(constants.GetA1(), 1.0);
    // NaN is stored although negative targets are ignored: NaN < 0 is false, so a check for
    // negative values does not stop it.
    constants.AdjustPhysicalConstants(std::numeric_limits<double>::quiet_NaN(), 0.0);
    EXPECT_TRUE(std::isnan(constants.GetA0()));
}

TEST(CalibrationConstantsPhysicalLinear, AssimilateIndexOffsetMovesA0) {
    CalibrationConstantsPhysicalLinear constants;
    constants.AssimilateIndexOffset(3.0);
    EXPECT_EQ(constants.GetA0(), 3.0);
    constants.AssimilateIndexOffset(-0.5);
    EXPECT_EQ(constants.GetA0(), 2.5);
    EXPECT_EQ(constants.ToString(), "\tCalibrationConstantsPhysicalLinear[ a0 = 2.5, a1 = 1] \n");
}

TEST(CalibrationConstantsPhysicalLinear, ComparesAnyLinearAxisByA0AndA1) {
    const auto linear = std::make_shared<CalibrationConstantsPhysicalLinear>();
    EXPECT_TRUE(linear->IsEqual(std::make_shared<CalibrationConstantsPhysicalLinear>()));
    // The other object may be of another class, as long as it offers a0 and a1 with the same
    // values.
    EXPECT_TRUE(linear->IsEqual(std::make_shared<CalibrationConstantsPhysicalTOF>(0.0, 1.0)));
    EXPECT_FALSE(linear->IsEqual(std::make_shared<CalibrationConstantsPhysicalTOF>(0.0, 0.5)));
    EXPECT_FALSE(linear->IsEqual(nullptr));
}

// A minimal complete class over the quadratic holder, as the quadratic families build theirs.
class QuadraticHolderProbe : public virtual QuadraticFunctionalConstants {
public:
    QuadraticHolderProbe() = default;
    // The holder is a virtual base, so the most derived class initialises it. When
    // ScaledLinearProbe is built, this initialiser is skipped and the holder gets its defaults.
    QuadraticHolderProbe(double c0, double c1, double c2) : QuadraticFunctionalConstants(c0, c1, c2) {}
    // A subclass without its own override, such as ScaledLinearProbe, is cloned as a plain
    // QuadraticHolderProbe.
    ICloneablePtr Clone() const override { return std::make_shared<QuadraticHolderProbe>(*this); }
};

// Overriding the linear getter changes the square too.
class ScaledLinearProbe : public QuadraticHolderProbe {
public:
    double GetLinearCoefficient() const override { return 10.0; }
};

TEST(QuadraticFunctionalConstants, HoldsThreeCoefficientsAndTheFlag) {
    QuadraticHolderProbe defaults;
    EXPECT_EQ(defaults.GetConstantCoefficient(), 0.0);
    EXPECT_EQ(defaults.GetLinearCoefficient(), 1.0);
    EXPECT_EQ(defaults.GetQuadraticCoefficient(), 0.0);
    EXPECT_TRUE(defaults.GetQuadraticFlag());
    EXPECT_EQ(defaults.GetSquaredCoefficient(), 1.0);

    QuadraticHolderProbe values(1.0, 3.0, 0.25);
    values.SetQuadraticFlag(false);
    const auto copy = CloneShared(std::shared_ptr<ICalibrationConstantsFunctionalComputationQuadratic>(
        std::make_shared<QuadraticHolderProbe>(values)));
    EXPECT_EQ(copy->GetSquaredCoefficient(), 9.0);
    EXPECT_EQ(copy->GetQuadraticCoefficient(), 0.25);
    EXPECT_FALSE(copy->GetQuadraticFlag());

    // The stored linear coefficient is still the default 1, so 100 = 10 * 10 shows that the square
    // is taken from the virtual getter and not from the stored value.
    EXPECT_EQ(ScaledLinearProbe().GetSquaredCoefficient(), 100.0);
}

}  // namespace
