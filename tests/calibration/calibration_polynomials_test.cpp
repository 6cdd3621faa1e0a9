// The simple and Vorm1 calibration polynomials: preparation for a parent mass, equality (relative
// tolerance, kinds compared across), copies, texts and the simple polynomial's serialized form.

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <iterator>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "calibration-core/src/serialization/polynomial_text.h"
#include "calibration-core/src/transformation/calibration_polynomial_simple.h"
#include "calibration-core/src/transformation/calibration_polynomial_vorm1.h"

using namespace qorv::calibration;
using namespace qorv::calibration::Transformation;

namespace {

/// A Vorm1 polynomial with every field away from its default.
std::shared_ptr<CalibrationPolynomialVorm1> FullVorm1() {
    auto polynomial = std::make_shared<CalibrationPolynomialVorm1>();
    polynomial->SetVormCoefficients({1.0, 1.0, 1.0});
    // 1600 / 100 = 16, whose quarter powers are whole numbers. With Vorm coefficients of 1,
    // preparation gives exactly 16, 8 and 4, the values the tests below expect.
    polynomial->SetCalibrationParentMass(100.0);
    polynomial->SetParentMass(1600.0);
    polynomial->SetCalibTimeRangeMin(2.5);
    polynomial->SetCalibTimeRangeMax(40.0);
    polynomial->SetIndexRangeMin(10);
    polynomial->SetIndexRangeMax(9000);
    polynomial->SetIgnoreIndexBounds(true);
    polynomial->SetCorrectionTime(0.75);
    polynomial->SetVormTime(12.5);
    return polynomial;
}

// Starts from a new polynomial, so an empty result means that PrepareForParentMass wrote nothing.
std::vector<double> Prepared(double parentMass, double calibrationParentMass) {
    CalibrationPolynomialVorm1 polynomial;
    polynomial.SetVormCoefficients({1.0, 1.0, 1.0});
    polynomial.SetParentMass(parentMass);
    polynomial.SetCalibrationParentMass(calibrationParentMass);
    polynomial.PrepareForParentMass();
    return polynomial.GetCoefficients();
}

// The step from 1.0 to the next larger double. Just above 2.0 the step is twice as large, and just
// below 1.0 it is half as large.
constexpr double kUlp = std::numeric_limits<double>::epsilon();

}  // namespace

TEST(CalibrationPolynomialVorm1, PrepareScalesMassesAndTimeAxisWithTheParentMass) {
    // Coefficient i becomes v_i * (M / Mc)^(1 - i/4).
    EXPECT_EQ(Prepared(1600.0, 100.0), (std::vector<double>{16.0, 8.0, 4.0}));
    EXPECT_EQ(Prepared(250.0, 250.0), (std::vector<double>{1.0, 1.0, 1.0}));
    // The inverse ratio, 1/16, gives 1/16, 1/8 and 1/4. These are compared with EXPECT_DOUBLE_EQ,
    // which leaves room for rounding in the fractional powers.
    const auto down = Prepared(100.0, 1600.0);
    ASSERT_EQ(down.size(), 3u);
    EXPECT_DOUBLE_EQ(down[0], 1.0 / 16.0);
    EXPECT_DOUBLE_EQ(down[1], 1.0 / 8.0);
    EXPECT_DOUBLE_EQ(down[2], 1.0 / 4.0);
}

// Zero, negative and tiny masses such as 1e-12 count as unset, on either side of the ratio.
// Preparation then does nothing, which avoids dividing by zero or taking a fractional power of a
// negative ratio.
TEST(CalibrationPolynomialVorm1, PrepareLeavesCoefficientsWhenAMassIsUnset) {
    const struct {
        double parentMass;
        double calibrationParentMass;
    } cases[] = {{0.0, 100.0},     {100.0, 0.0},   {-1600.0, 100.0},
                 {1600.0, -100.0}, {1e-12, 100.0}, {100.0, 1e-12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.parentMass) + " / " + std::to_string(c.calibrationParentMass));
        EXPECT_TRUE(Prepared(c.parentMass, c.calibrationParentMass).empty());

        // A polynomial prepared before keeps what it had.
        CalibrationPolynomialVorm1 polynomial;
        polynomial.SetVormCoefficients({1.0, 1.0, 1.0});
        // A marker that no preparation of three Vorm coefficients would produce: one value instead
        // of three.
        polynomial.SetCoefficients({7.0});
        polynomial.SetParentMass(c.parentMass);
        polynomial.SetCalibrationParentMass(c.calibrationParentMass);
        polynomial.PrepareForParentMass();
        EXPECT_EQ(polynomial.GetCoefficients(), std::vector<double>{7.0});
        EXPECT_EQ(polynomial.GetCoefficientCount(), 1u);
    }
}

// After a change of mass or Vorm coefficients the prepared coefficients are stale until
// PrepareForParentMass is called again. The second preparation has 100 / 100 = 1 as its ratio, so
// {2.0} stays {2.0}, and the three old values are replaced rather than partly overwritten.
TEST(CalibrationPolynomialVorm1, SettersDoNotPrepareAgain) {
    const auto polynomial = FullVorm1();
    polynomial->PrepareForParentMass();
    polynomial->SetParentMass(100.0);
    polynomial->SetVormCoefficients({2.0});
    EXPECT_EQ(polynomial->GetCoefficients(), (std::vector<double>{16.0, 8.0, 4.0}));
    polynomial->PrepareForParentMass();
    EXPECT_EQ(polynomial->GetCoefficients(), std::vector<double>{2.0});
}

// Both pairs of names reach the same limits. The test sets one limit under each name and reads it
// under the other.
TEST(CalibrationPolynomialVorm1, ArgumentRangeIsTheCalibratedTimeRange) {
    CalibrationPolynomialVorm1 polynomial;
    polynomial.SetArgRangeMin(1.5);
    polynomial.SetCalibTimeRangeMax(9.5);
    EXPECT_EQ(polynomial.GetCalibTimeRangeMin(), 1.5);
    EXPECT_EQ(polynomial.GetArgRangeMax(), 9.5);
}

// Cloning drops the prepared coefficients, so a clone has to be prepared before it is evaluated.
// It still equals its source in both directions, because equality leaves those coefficients out.
TEST(CalibrationPolynomialVorm1, CloneStartsUnpreparedAndIsEqual) {
    const auto source = FullVorm1();
    source->PrepareForParentMass();
    ASSERT_EQ(source->GetCoefficientCount(), 3u);

    const auto clone = CloneShared(ICalibrationPolynomialVorm1Ptr(source));
    EXPECT_EQ(clone->GetCoefficientCount(), 0u);
    EXPECT_TRUE(clone->GetCoefficients().empty());
    EXPECT_EQ(clone->GetVormCoefficients(), source->GetVormCoefficients());
    EXPECT_TRUE(source->IsEqual(clone));
    EXPECT_TRUE(clone->IsEqual(source));

    // A clone shares nothing with its source, and is owned by a shared pointer.
    clone->SetVormCoefficients({5.0});
    EXPECT_EQ(source->GetVormCoefficients(), (std::vector<double>{1.0, 1.0, 1.0}));
    // shared_from_this() throws std::bad_weak_ptr for an object that no shared pointer owns, so
    // this also checks how the clone was created.
    EXPECT_EQ(clone->shared_from_this(), clone);
}

TEST(CalibrationPolynomialVorm1, EveryComparedFieldCounts) {
    using Change = void (*)(CalibrationPolynomialVorm1&);
    // Each entry changes one field of a copy. The second one moves a Vorm coefficient by the
    // smallest possible step above 1.0, so these coefficients are compared without tolerance.
    const Change changes[] = {
        [](CalibrationPolynomialVorm1& p) {
            p.SetVormCoefficients({1.0, 1.0});
        },
        [](CalibrationPolynomialVorm1& p) {
            p.SetVormCoefficients({1.0, 1.0, 1.0 + kUlp});
        },
        [](CalibrationPolynomialVorm1& p) { p.SetCalibrationParentMass(100.001); },
        [](CalibrationPolynomialVorm1& p) { p.SetCorrectionTime(0.5); },
        [](CalibrationPolynomialVorm1& p) { p.SetVormTime(12.0); },
        [](CalibrationPolynomialVorm1& p) { p.SetIndexRangeMin(11); },
        [](CalibrationPolynomialVorm1& p) { p.SetIndexRangeMax(8999); },
        [](CalibrationPolynomialVorm1& p) { p.SetCalibTimeRangeMin(2.0); },
        [](CalibrationPolynomialVorm1& p) { p.SetCalibTimeRangeMax(41.0); },
        [](CalibrationPolynomialVorm1& p) { p.SetIgnoreIndexBounds(false); },
        [](CalibrationPolynomialVorm1& p) { p.SetParentMass(1601.0); },
    };
    const auto source = FullVorm1();
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        SCOPED_TRACE(i);
        // A new copy for each change, so a difference found below comes from that one change. Both
        // directions are checked because IsEqual is called on one side only.
        auto changed = std::make_shared<CalibrationPolynomialVorm1>(*source);
        changes[i](*changed);
        EXPECT_FALSE(source->IsEqual(changed));
        EXPECT_FALSE(changed->IsEqual(source));
    }
    // The prepared coefficients are not compared.
    auto prepared = std::make_shared<CalibrationPolynomialVorm1>(*source);
    prepared->SetCoefficients({3.0});
    EXPECT_TRUE(source->IsEqual(prepared));
    EXPECT_FALSE(source->IsEqual(nullptr));
}

// The tolerance applies to the parent mass and both range limits, and each is tested by itself. It
// is relative: 1 + 3 epsilon still matches and 1 + 4 epsilon does not. Downwards, 1 - 3 epsilon is
// six representable steps away, as the steps there are half as wide, and it still matches.
TEST(CalibrationPolynomialSimple, RelativeEqualityAllowsThreeUnitsInTheLastPlace) {
    const auto base = CreateCalibrationPolynomialSimple({1.0, 2.0}, 1.0, 1.0, 1.0);
    const struct {
        double value;
        bool equal;
    } cases[] = {{1.0 + 3 * kUlp, true}, {1.0 + 4 * kUlp, false}, {1.0 - 3 * kUlp, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value - 1.0);
        EXPECT_EQ(base->IsEqual(CreateCalibrationPolynomialSimple({1.0, 2.0}, c.value, 1.0, 1.0)), c.equal);
        EXPECT_EQ(base->IsEqual(CreateCalibrationPolynomialSimple({1.0, 2.0}, 1.0, c.value, 1.0)), c.equal);
        EXPECT_EQ(base->IsEqual(CreateCalibrationPolynomialSimple({1.0, 2.0}, 1.0, 1.0, c.value)), c.equal);
    }
    // Coefficients compare exactly, vectors of another length never match.
    EXPECT_FALSE(base->IsEqual(CreateCalibrationPolynomialSimple({1.0, 2.0 + 2 * kUlp}, 1.0, 1.0, 1.0)));
    EXPECT_FALSE(base->IsEqual(CreateCalibrationPolynomialSimple({1.0}, 1.0, 1.0, 1.0)));
    EXPECT_FALSE(base->IsEqual(CreateCalibrationPolynomialSimple({1.0, 2.0, 0.0}, 1.0, 1.0, 1.0)));
    EXPECT_TRUE(CreateCalibrationPolynomialSimple()->IsEqual(CreateCalibrationPolynomialSimple()));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto withNaN = CreateCalibrationPolynomialSimple({nan}, 1.0, 1.0, 1.0);
    // A polynomial holding a NaN is not even equal to itself, which shows that IsEqual takes no
    // shortcut for identical pointers.
    EXPECT_FALSE(withNaN->IsEqual(withNaN));
}

// Equality across the two kinds is not symmetric, so the side on which IsEqual is called matters.
// The simple side can match only after the Vorm1 polynomial has been prepared, since it compares
// the prepared coefficients and not the Vorm ones.
TEST(CalibrationPolynomialSimple, ComparesWithVorm1OnlyFromTheSimpleSide) {
    const auto vorm1 = FullVorm1();
    vorm1->PrepareForParentMass();
    const auto simple = CreateCalibrationPolynomialSimple({16.0, 8.0, 4.0}, 1600.0, 2.5, 40.0);
    // The simple side sees argument range, parent mass and prepared coefficients.
    EXPECT_TRUE(simple->IsEqual(vorm1));
    EXPECT_FALSE(vorm1->IsEqual(simple));
    // One coefficient fewer is enough to break the match, although the remaining two still agree.
    vorm1->SetCoefficients({16.0, 8.0});
    EXPECT_FALSE(simple->IsEqual(vorm1));
}

TEST(CalibrationPolynomialSimple, CloneCopiesEveryValue) {
    const auto source = CreateCalibrationPolynomialSimple({1.5, -2.0}, 500.0, 1.0, 9.0);
    const auto clone = CloneShared(source);
    EXPECT_NE(clone.get(), source.get());
    EXPECT_EQ(clone->GetCoefficients(), source->GetCoefficients());
    EXPECT_EQ(clone->GetParentMass(), 500.0);
    EXPECT_EQ(clone->GetArgRangeMin(), 1.0);
    EXPECT_EQ(clone->GetArgRangeMax(), 9.0);
    clone->SetCoefficients({});
    EXPECT_EQ(source->GetCoefficients().size(), 2u);
}

// The text is a version tag, the vector with its count, then the parent mass and both range
// limits, each followed by a space. Numbers carry up to 18 significant digits, so 0.1 appears as
// 0.100000000000000006. Serialize appends, which is why "before " must still be there.
TEST(CalibrationPolynomialSimple, SerializesThroughTheSimplePolynomialWriter) {
    const auto polynomial = CreateCalibrationPolynomialSimple({1.5, 0.1}, 500.25, -1.0, 1e-7);
    std::string text = "before ";
    std::dynamic_pointer_cast<ICalibrationSerializationConstants>(polynomial)->Serialize(text);
    EXPECT_EQ(text,
              "before V1.0CCalibPolynomial V1.0VectorDouble 2 1.5 0.100000000000000006 500.25 -1 "
              "9.99999999999999955e-08 ");

    std::ostringstream stream;
    SerializePolynomialSimple(CreateCalibrationPolynomialSimple(), stream);
    EXPECT_EQ(stream.str(), "V1.0CCalibPolynomial V1.0VectorDouble 0 0 0 0 ");

    // The caller's notation and precision neither change the text nor are changed by it.
    std::ostringstream fixed;
    // Fixed notation with two decimals would turn 1e-7 into 0.00. The writer has to set its own
    // format and restore the caller's afterwards, as the precision check shows.
    fixed << std::fixed << std::setprecision(2);
    SerializePolynomialSimple(polynomial, fixed);
    EXPECT_EQ("before " + fixed.str(), text);
    EXPECT_EQ(fixed.precision(), 2);
    EXPECT_THROW(SerializePolynomialSimple(nullptr, stream), std::invalid_argument);

    // The text is reached through the object's own shared pointer.
    const CalibrationPolynomialSimple unowned({1.0}, 1.0, 1.0, 1.0);
    std::string ignored;
    // Without an owning shared pointer Serialize throws std::bad_weak_ptr, so a polynomial on the
    // stack cannot be written this way.
    EXPECT_THROW(unowned.Serialize(ignored), std::bad_weak_ptr);
}

TEST(CalibrationPolynomials, Texts) {
    const auto simple = CreateCalibrationPolynomialSimple({1.5, 0.125}, 1234.5678, 2.0, 30.0);
    EXPECT_EQ(simple->ToString(),
              "\t\t\tCalibrationPolynomialSimple[ \n"
              "\t\t\t\tcoefficients = (1.5,0.125,) \n"
              "\t\t\t\tparent mass = 1234.57\n"
              "\t\t\t\tArg range = [2,30]\n"
              "\t\t\t]\n");
    EXPECT_EQ(CreateCalibrationPolynomialSimple()->ToString(),
              "\t\t\tCalibrationPolynomialSimple[ \n"
              "\t\t\t\tcoefficients = () \n"
              "\t\t\t\tparent mass = 0\n"
              "\t\t\t\tArg range = [0,0]\n"
              "\t\t\t]\n");

    const auto vorm1 = FullVorm1();
    // Without this call the first list in the text would be empty, because FullVorm1() sets the
    // Vorm coefficients but does not prepare them.
    vorm1->PrepareForParentMass();
    EXPECT_EQ(vorm1->ToString(),
              "CalibrationPolynomialVorm1[ \n"
              "\t\tPolynomial coefficients[16,8,4,]\n"
              "\t\tVORM coefficients[1,1,1,] \n"
              "\t\tCalibration parent mass = 100, calib time range = [2.5,40]\n"
              "\t\tidx range = [10,9000] ignore? yes\n"
              "\t\tparent mass = 1600, correction time  = 0.75, vorm time = 12.5\n"
              "\t]\n");

    // The Vorm1 polynomial has no text of its own and reads nothing.
    std::string text = "kept";
    vorm1->Serialize(text);
    EXPECT_EQ(text, "kept");
    // The input comes back whole, as nothing was consumed, and the polynomial keeps its three
    // prepared coefficients.
    EXPECT_EQ(vorm1->Deserialize("1 2 3"), "1 2 3");
    EXPECT_EQ(vorm1->GetCoefficientCount(), 3u);
}
