// The Vorm2 polynomial: preparation for a parent mass from its prototypes, the global polynomial
// and the constant term, the prototype interpolation, copies and comparison.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "calibration-core/src/transformation/calibration_polynomial_simple.h"
#include "calibration-core/src/transformation/vorm/calibration_polynomial_vorm2.h"
#include "calibration-core/src/transformation/vorm/vorm2_interpolate_mirx_prototype.h"

using namespace qorv::calibration;
using namespace qorv::calibration::Transformation;

namespace {

// The default argument range 10 to 20 carries into the range checks: scaled by a = 2 it becomes 20
// to 40.
ICalibrationPolynomialSimplePtr Simple(std::vector<double> coefficients, double parentMass, double lo = 10.0,
                                       double hi = 20.0) {
    return std::make_shared<CalibrationPolynomialSimple>(coefficients, parentMass, lo, hi);
}

// The inputs have to be set before PrepareForParentMass, which computes the polynomial the tests
// read back. An empty vc0 keeps the scaled constant term of the prototype, and an exception from
// the preparation passes through to the caller.
std::shared_ptr<CalibrationPolynomialVorm2> Prepared(std::vector<ICalibrationPolynomialSimplePtr> prototypes,
                                                     double M, int mode = 0, std::vector<double> vc0 = {}) {
    auto p = std::make_shared<CalibrationPolynomialVorm2>();
    p->SetParentPolynomials(prototypes);
    p->SetInterpolationMode(mode);
    p->SetVC0Coefficients(vc0);
    p->SetMeasuredParentMass(M);
    p->PrepareForParentMass();
    return p;
}

// The tolerance has an absolute and a relative part: an expected 0 allows 1e-12, an expected
// 12127.49 about 1.2e-8. A size mismatch leaves this helper before the loop could index past the
// shorter vector, but the calling test goes on.
void ExpectCoefficients(const std::vector<double>& actual, const std::vector<double>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(actual[i], expected[i], 1e-12 * (1.0 + std::abs(expected[i]))) << i;
    }
}

TEST(Vorm2Polynomial, ScalesTheNearestPrototypeToTheParentMass) {
    // a = sqrt(4000 / 1000) = 2: P(w) = 2 * Pn(w / 2).
    const auto linear = Prepared({Simple({0.0, 2.0}, 1000.0)}, 4000.0);
    const auto v = linear->GetVorm2Polynomial();
    ExpectCoefficients(v->GetCoefficients(), {0.0, 2.0});
    EXPECT_DOUBLE_EQ(v->GetArgRangeMin(), 20.0);
    EXPECT_DOUBLE_EQ(v->GetArgRangeMax(), 40.0);
    EXPECT_EQ(v->GetParentMass(), 4000.0);

    // Coefficient k is multiplied by a^(1 - k): the constant 1 becomes 2, the quadratic 1 becomes
    // 0.5, and a linear coefficient keeps its value at every mass.
    ExpectCoefficients(
        Prepared({Simple({1.0, 0.0, 1.0}, 1000.0)}, 4000.0)->GetVorm2Polynomial()->GetCoefficients(),
        {2.0, 0.0, 0.5});

    // Masses not above 1e-12 leave the result as it was.
    EXPECT_TRUE(
        Prepared({Simple({1.0, 0.0, 1.0}, 1000.0)}, 0.0)->GetVorm2Polynomial()->GetCoefficients().empty());
    EXPECT_TRUE(
        Prepared({Simple({1.0, 0.0, 1.0}, 0.0)}, 4000.0)->GetVorm2Polynomial()->GetCoefficients().empty());
    // No prototypes: nothing is prepared.
    EXPECT_TRUE(Prepared({}, 4000.0, 0, {5.0})->GetVorm2Polynomial()->GetCoefficients().empty());
}

TEST(Vorm2Polynomial, NearestPrototypeTiesGoToTheLowerIndex) {
    // 2000 is 1000 away from both; mode 3 blends nothing, so the result is the chosen one scaled.
    const auto p = Prepared({Simple({0.0, 1.0}, 1000.0), Simple({0.0, 3.0}, 3000.0)}, 2000.0, 3);
    // Scaling leaves linear coefficients alone, so the value 1 or 3 tells which prototype was
    // chosen. At 2001 the distances are 1001 and 999, and the second one wins.
    ExpectCoefficients(p->GetVorm2Polynomial()->GetCoefficients(), {0.0, 1.0});
    const auto q = Prepared({Simple({0.0, 1.0}, 1000.0), Simple({0.0, 3.0}, 3000.0)}, 2001.0, 3);
    ExpectCoefficients(q->GetVorm2Polynomial()->GetCoefficients(), {0.0, 3.0});
}

TEST(Vorm2Polynomial, ConstantTermFromTheVc0Coefficients) {
    // v = 1 + 2 * sqrt(M) + 3 * M at M = 4000.
    const double v = 1.0 + 2.0 * std::sqrt(4000.0) + 3.0 * 4000.0;
    // The VC0 value, about 12127.49, replaces the scaled constant term 7 * 2 = 14 instead of being
    // added to it.
    const auto p = Prepared({Simple({7.0, 2.0}, 1000.0)}, 4000.0, 0, {1.0, 2.0, 3.0});
    ExpectCoefficients(p->GetVorm2Polynomial()->GetCoefficients(), {v, 2.0});
    // An empty prototype gets a constant term of its own.
    ExpectCoefficients(
        Prepared({Simple({}, 1000.0)}, 4000.0, 0, {1.5})->GetVorm2Polynomial()->GetCoefficients(), {1.5});
    // Mode 3 ignores them; without them the scaled constant term stays.
    ExpectCoefficients(Prepared({Simple({7.0, 2.0}, 1000.0)}, 4000.0, 3, {1.0, 2.0, 3.0})
                           ->GetVorm2Polynomial()
                           ->GetCoefficients(),
                       {14.0, 2.0});
    ExpectCoefficients(
        Prepared({Simple({7.0, 2.0}, 1000.0)}, 4000.0)->GetVorm2Polynomial()->GetCoefficients(), {14.0, 2.0});
}

TEST(Vorm2Polynomial, ScalesTheGlobalPolynomial) {
    auto p = std::make_shared<CalibrationPolynomialVorm2>();
    p->SetParentPolynomials({Simple({0.0, 1.0}, 1000.0)});
    p->SetGlobalPolynomial(Simple({0.5, 1.0, 0.001}, 1000.0, 0.0, 2000.0));
    p->SetMeasuredParentMass(2000.0);
    p->PrepareForParentMass();
    // r = 2: G_M(m) = 2 * G(m / 2).
    const auto g = p->GetMeasuredGlobalPolynomial();
    // The factor is the plain mass ratio here, not its square root as for the prototypes: 0.5 * 2
    // = 1, 1 stays, 0.001 / 2 = 0.0005, and the upper limit 2000 doubles.
    ExpectCoefficients(g->GetCoefficients(), {1.0, 1.0, 0.0005});
    EXPECT_DOUBLE_EQ(g->GetArgRangeMax(), 4000.0);
    EXPECT_EQ(g->GetParentMass(), 2000.0);

    // A global polynomial at parent mass 0 leaves the measured one as it was.
    p->SetGlobalPolynomial(Simple({9.0}, 0.0));
    // The second preparation does not start from a cleared result, so the values of the first one
    // survive and the constant 9 does not show up.
    p->PrepareForParentMass();
    ExpectCoefficients(p->GetMeasuredGlobalPolynomial()->GetCoefficients(), {1.0, 1.0, 0.0005});
}

TEST(Vorm2Polynomial, ModeZeroBlendsABracketingNeighbourLinearlyInMass) {
    // At M = 2000 both scaled prototypes are (0, 2) and (0, 4); w = 1000 / 3000.
    const auto blended =
        Prepared({Simple({0.0, 2.0}, 1000.0), Simple({0.0, 4.0}, 4000.0)}, 2000.0, 0, {0.25});
    // The linear term is 2/3 of the nearer prototype's 2 plus 1/3 of the neighbour's 4, which
    // gives 8/3. The constant is the VC0 value 0.25, not a blended one.
    ExpectCoefficients(blended->GetVorm2Polynomial()->GetCoefficients(), {0.25, 4.0 / 3.0 + 2.0 * 2.0 / 3.0});
    // The range stays the nearest prototype's.
    EXPECT_DOUBLE_EQ(blended->GetVorm2Polynomial()->GetArgRangeMin(), std::sqrt(2.0) * 10.0);

    // Outside the prototypes' masses, or with coefficient counts that differ: no blending.
    ExpectCoefficients(Prepared({Simple({0.0, 2.0}, 1000.0), Simple({0.0, 4.0}, 4000.0)}, 250.0)
                           ->GetVorm2Polynomial()
                           ->GetCoefficients(),
                       {0.0, 2.0});
    ExpectCoefficients(Prepared({Simple({0.0, 2.0}, 1000.0), Simple({0.0, 4.0, 1.0}, 4000.0)}, 2000.0)
                           ->GetVorm2Polynomial()
                           ->GetCoefficients(),
                       {0.0, 2.0});

    // Two prototypes at one parent mass: the nearest one, scaled, with finite coefficients.
    const auto same = Prepared({Simple({1.0, 2.0}, 1000.0), Simple({5.0, 6.0}, 1000.0)}, 1210.0);
    // Both are 210 away, so the first wins with a = sqrt(1210 / 1000) = 1.1. A weight between
    // equal masses would divide by zero, which the finite values rule out.
    const auto c = same->GetVorm2Polynomial()->GetCoefficients();
    ExpectCoefficients(c, {1.1, 2.0});
}

TEST(Vorm2Polynomial, ModeTenInterpolatesInTheSquareRootOfTheParentMass) {
    // sqrt(2250) lies halfway between sqrt(1000) and sqrt(4000): w = 0.5, r1 = 2/3, r2 = 4/3.
    const auto p =
        Prepared({Simple({1.0, 1.0, 1.0}, 1000.0, 10.0, 30.0), Simple({2.0, 2.0, 2.0}, 4000.0, 20.0, 40.0)},
                 2250.0, 10, {100.0});
    const double r1 = 2.0 / 3.0;
    const double r2 = 4.0 / 3.0;
    // Each prototype is evaluated at r * w without an outer factor, so coefficient k gets r^k: 0.5
    // + 1 = 1.5 for the constant, 1/3 + 4/3 = 5/3 for the linear term, 2/9 + 16/9 = 2 for the
    // quadratic one. The interpolated constant wins over the VC0 value 100.
    ExpectCoefficients(p->GetVorm2Polynomial()->GetCoefficients(),
                       {0.5 + 1.0, r1 * 0.5 + r2, r1 * r1 * 0.5 + r2 * r2});
    // Ranges scaled by 1.5 and 0.75: (15, 45) and (15, 30) share (15, 30).
    EXPECT_DOUBLE_EQ(p->GetVorm2Polynomial()->GetArgRangeMin(), 15.0);
    EXPECT_DOUBLE_EQ(p->GetVorm2Polynomial()->GetArgRangeMax(), 30.0);

    // At a prototype's own mass nothing is interpolated: the VC0 constant term stays.
    const auto at = Prepared({Simple({1.0, 1.0}, 1000.0), Simple({2.0, 2.0}, 4000.0)}, 4000.0, 10, {100.0});
    // The prototype at 4000 is taken with a = 1, so its linear 2 remains while its constant 2
    // gives way to 100.
    ExpectCoefficients(at->GetVorm2Polynomial()->GetCoefficients(), {100.0, 2.0});

    // Prototypes out of mass order.
    try {
        // The mass 3000 lies between the two, so interpolation is tried with the prototypes in the
        // order given; they are not sorted first. The exception leaves through Prepared.
        Prepared({Simple({1.0}, 4000.0), Simple({2.0}, 1000.0)}, 3000.0, 10);
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Parent mass M2 must be greater than M1.");
    }
}

TEST(Vorm2Polynomial, InterpolationOfTwoPrototypes) {
    const std::vector<double> c1{1.0, 2.0, 3.0};
    const std::vector<double> c2{4.0, 5.0};
    ExpectCoefficients(interpolateMirxPrototype(1000.0, c1, 4000.0, c2, 1000.0), c1);
    // At the second mass that prototype has weight 1 and scale 1, and the shorter list is filled
    // up with a zero to the longer one's three entries.
    ExpectCoefficients(interpolateMirxPrototype(1000.0, c1, 4000.0, c2, 4000.0), {4.0, 5.0, 0.0});
    EXPECT_THROW(interpolateMirxPrototype(1000.0, c1, 1000.0, c2, 1000.0), std::invalid_argument);
    EXPECT_THROW(interpolateMirxPrototypeMinMaxArg(2.0, {0, 1}, 1.0, {0, 1}, 1.0), std::invalid_argument);

    // Disjoint ranges: the first prototype's range, scaled, and a warning.
    testing::internal::CaptureStderr();
    // At M = 4000 the first range scales by sqrt(4000 / 1000) = 2 to (20, 40) and the second stays
    // (50, 60), so they share nothing.
    const auto range = interpolateMirxPrototypeMinMaxArg(1000.0, {10.0, 20.0}, 4000.0, {50.0, 60.0}, 4000.0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(range, std::make_pair(20.0, 40.0));
    EXPECT_NE(
        log.find("qorv.calibration_core.Vorm2Transformator: Strange calibration. Can't determine a common w "
                 "range during interpolation. Using that of the first polynomial at M=1.000000e+03"),
        std::string::npos)
        << log;
}

TEST(Vorm2Polynomial, CopiesAreDeepAndCompareEqual) {
    auto p = Prepared({Simple({0.0, 2.0}, 1000.0), Simple({0.0, 4.0}, 4000.0)}, 2000.0, 0, {0.5});
    // The object's own coefficients are separate from the prepared polynomial: Clone leaves the 9
    // behind, and IsEqual takes no notice of the difference.
    p->SetCoefficients({9.0});
    p->SetIndexRangeMax(42);
    const auto copy = std::dynamic_pointer_cast<CalibrationPolynomialVorm2>(p->Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->GetCoefficients().empty());
    EXPECT_TRUE(p->IsEqual(copy));
    EXPECT_TRUE(copy->IsEqual(p));
    EXPECT_NE(copy->GetParentPolynomials()[0], p->GetParentPolynomials()[0]);
    EXPECT_NE(copy->GetVorm2Polynomial(), p->GetVorm2Polynomial());

    copy->GetParentPolynomials()[1]->SetParentMass(5000.0);
    EXPECT_EQ(p->GetParentPolynomials()[1]->GetParentMass(), 4000.0);
    EXPECT_FALSE(p->IsEqual(copy));

    const auto other = std::dynamic_pointer_cast<CalibrationPolynomialVorm2>(p->Clone());
    // The extra 0 gives the same constant term at every mass, yet the objects differ: the VC0
    // lists are compared, not the value they produce.
    other->SetVC0Coefficients({0.5, 0.0});
    EXPECT_FALSE(p->IsEqual(other));
    EXPECT_FALSE(p->IsEqual(Simple({0.0}, 0.0)));
    EXPECT_FALSE(p->IsEqual(nullptr));
}

TEST(Vorm2Polynomial, RefusesEmptyPolynomials) {
    auto p = CreateCalibrationPolynomialVorm2();
    EXPECT_THROW(p->SetGlobalPolynomial(nullptr), std::invalid_argument);
    // One null entry refuses the whole list, so the valid first prototype is not stored either, as
    // the empty list below shows.
    EXPECT_THROW(p->SetParentPolynomials({Simple({1.0}, 1000.0), nullptr}), std::invalid_argument);
    EXPECT_NE(p->GetGlobalPolynomial(), nullptr);
    EXPECT_TRUE(p->GetParentPolynomials().empty());
}

TEST(Vorm2Polynomial, ToStringLayout) {
    auto p = Prepared({Simple({0.0, 2.0}, 1000.0)}, 4000.0, 10, {1.5, 2.5});
    p->SetIgnoreIndexBounds(true);
    const std::string text = p->ToString();
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // text begins with this layout.
    EXPECT_EQ(
        text.rfind(
            "\tCalibrationPolynomialVorm2[ \n\t\tPolynomial coefficients[] \n\t\tVC0 coefficients[1.5,2.5,]\n"
            "\t\tInterpolation mode = 10\n\t\tGlobal polynomial[ \n",
            0),
        0u)
        << text;
    // The measured parent mass 4000 and the object's own parent mass 0 are separate values;
    // preparing for the former leaves the latter alone.
    EXPECT_NE(
        text.find("\t\tMeasured parent mass = 4000, Arg range = [0,0]\n\t\tidx range = [0,0] ignore? yes\n"
                  "\t\tparent mass = 0, correction time  = 0, vorm time = 0\n\t] \n"),
        std::string::npos)
        << text;
}

}  // namespace
