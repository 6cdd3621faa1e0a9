// The fast PSD polynomial and the PSD transformator over a TOF transformator: the coefficient
// formula, the apparent-mass range and its continuation, the inverse, the vector forms, equality
// and copies, the text and block forms, and the factory's route.
//
// The inner transformator is TOF linear with c1 = 1e12 on a unit axis: the apparent mass of index
// i is i^2, so sqrt(apparent mass) = i and P(i^2) = sum a_k i^k can be worked out by hand. The
// OCP list (300, 30, 3) with USegment 0.1 gives V = 0.1 + 0.001 * (300 + 30 * 10 + 3 * 100) = 1,
// so a_k = (pm / cm)^(1 - k/2) * spc_k.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "calibration-core/src/constants/calibration_constants_creation.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_serialization_constants.h"
#include "calibration-core/src/transformation/boundscheckers/calibration_transformator_bounds_checkers.h"
#include "calibration-core/src/transformation/calibration_transformator_tof.h"
#include "calibration-core/src/transformation/factory/calibration_transformator_factory.h"
#include "calibration-core/src/transformation/modeinfo/measurement_mode_info.h"
#include "calibration-core/src/transformation/psd/calibration_polynomial_psd_fast.h"
#include "calibration-core/src/transformation/psd/calibration_transformator_psd.h"
#include "tests/support/byte_builder.h"

using namespace qorv::calibration;
using namespace qorv::calibration::Transformation;
using lumivane::test::ByteBuilder;

namespace {

using FastPtr = std::shared_ptr<CalibrationPolynomialPSDFAST>;
using PsdPtr = std::shared_ptr<CalibrationTransformatorPSD>;

ICalibrationTransformatorPtr SquareTof() {
    return std::make_shared<CalibrationTransformatorTOFLinear>(
        Constants::CreateCalibrationConstantsFunctionalTOF1(0.0, 1e12, 0.0),
        Constants::CreateCalibrationConstantsPhysicalTOF(0.0, 1.0));
}

FastPtr Fast(const std::vector<double>& spc, double pm, double cm, double minArg, double maxArg,
             double uRefFull = 1.0) {
    std::vector<double> ocp = {300.0, 30.0, 3.0};
    ocp.resize(spc.size(), 0.0);
    return std::make_shared<CalibrationPolynomialPSDFAST>(spc, ocp, uRefFull, 0.1, pm, cm, minArg, maxArg);
}

PsdPtr Psd(const FastPtr& polynomial, ICalibrationTransformatorPtr inner = SquareTof()) {
    return std::make_shared<CalibrationTransformatorPSD>(std::move(inner), polynomial);
}

// P(x) = 4 + 4 sqrt(x) + 3 x over the apparent masses 100 to 10000 (indices 10 to 100).
FastPtr HandPolynomial() { return Fast({1.0, 2.0, 3.0}, 400.0, 100.0, 10.0, 100.0); }
double HandP(double x) { return 4.0 + 4.0 * std::sqrt(x) + 3.0 * x; }
double HandSlope(double x) { return 2.0 / std::sqrt(x) + 3.0; }

std::vector<unsigned char> BlobBytes(const ICalibrationTransformatorPtr& t) {
    std::vector<unsigned char> blob;
    std::dynamic_pointer_cast<ICalibrationSerializationTransformators>(t)->SerializeToBlob(blob);
    return blob;
}

std::string DataText(const ICalibrationTransformatorPtr& t) {
    std::string text;
    std::dynamic_pointer_cast<ICalibrationSerializationTransformators>(t)->SerializeDataToString(text);
    return text;
}

template <class E, class F>
std::string MessageOf(F&& f) {
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    return "<no exception>";
}

// A PSD polynomial of any mode, without the fast interface.
class OtherModePolynomial final : public ICalibrationPolynomialPSD {
public:
    explicit OtherModePolynomial(int mode) : m_mode(mode) {}
    ICloneablePtr Clone() const override { return std::make_shared<OtherModePolynomial>(*this); }
    double GetParentMass() const override { return 400.0; }
    void SetParentMass(const double&) override {}
    double GetArgRangeMin() const override { return 10.0; }
    void SetArgRangeMin(const double&) override {}
    double GetArgRangeMax() const override { return 100.0; }
    void SetArgRangeMax(const double&) override {}
    bool IsEqual(ICalibrationPolynomialPtr) const override { return false; }
    std::vector<double> GetCoefficients() const override { return {0.0, 1.0}; }
    std::string ToString() const override { return "other\n"; }
    double GetURefFull() const override { return 0.0; }
    void SetURefFull(const double&) override {}
    double GetUSegment() const override { return 0.0; }
    void SetUSegment(const double&) override {}
    int GetPSDMode() const override { return m_mode; }

private:
    int m_mode;
};

TEST(PsdPolynomial, CoefficientsFromSpcOcpAndTheMassRatio) {
    const auto p = HandPolynomial();
    const auto a = p->GetCoefficients();
    ASSERT_EQ(a.size(), 3u);
    EXPECT_DOUBLE_EQ(a[0], 4.0);
    EXPECT_DOUBLE_EQ(a[1], 4.0);
    EXPECT_DOUBLE_EQ(a[2], 3.0);

    // USegment 0.04: 1000 * USegment = 40, V = 0.04 + 0.001 * (2 + 0 * sqrt(40) + 1 * 40) = 0.082.
    CalibrationPolynomialPSDFAST other({1.0, 1.0, 1.0}, {2.0, 0.0, 1.0}, 0.0, 0.04, 100.0, 400.0, 0.0, 1.0);
    const auto b = other.GetCoefficients();
    ASSERT_EQ(b.size(), 3u);
    EXPECT_DOUBLE_EQ(b[0], 0.25 * 0.082);
    EXPECT_DOUBLE_EQ(b[1], 0.5 * 0.082);
    EXPECT_DOUBLE_EQ(b[2], 0.082);

    // Setters change the inputs; the coefficients follow at the next GetCoefficients.
    p->SetCalibrationMass(400.0);
    EXPECT_DOUBLE_EQ(p->GetCoefficients()[0], 1.0);
    EXPECT_EQ(p->GetPSDMode(), 2);
}

TEST(PsdPolynomial, DifferingSpcAndOcpCountsAreRefused) {
    const std::string text =
        "CalibrationPolynomialPSDFAST::ComputePolynomialCoefficients: Number of SPC and OCP coefficients "
        "differ";
    EXPECT_EQ(MessageOf<std::invalid_argument>([] {
                  CalibrationPolynomialPSDFAST({1.0, 2.0}, {1.0}, 1.0, 0.1, 400.0, 100.0, 0.0, 1.0);
              }),
              text);

    // Later, at GetCoefficients, and so in SetPolynomial, which then leaves the transformator as it was.
    const auto t = Psd(HandPolynomial());
    const auto broken = HandPolynomial();
    broken->SetOCPCoefficients({1.0});
    EXPECT_EQ(MessageOf<std::invalid_argument>([&] { broken->GetCoefficients(); }), text);
    EXPECT_THROW(t->SetPolynomial(broken), std::invalid_argument);
    EXPECT_NE(t->GetPolynomial(), broken);
    EXPECT_DOUBLE_EQ(t->ApparentMassToMass(2500.0), HandP(2500.0));
}

TEST(PsdPolynomial, EqualityCopiesAndTexts) {
    const auto p = HandPolynomial();
    const auto copy = CloneShared(ICalibrationPolynomialPSDFASTPtr(p));
    EXPECT_TRUE(p->IsEqual(copy));
    copy->SetUSegment(0.2);
    EXPECT_FALSE(p->IsEqual(copy));
    EXPECT_DOUBLE_EQ(p->GetUSegment(), 0.1);
    // The calibration mass counts through the coefficients it changes.
    const auto other = HandPolynomial();
    other->SetCalibrationMass(200.0);
    EXPECT_FALSE(p->IsEqual(other));
    EXPECT_FALSE(p->IsEqual(std::make_shared<OtherModePolynomial>(2)));
    EXPECT_FALSE(p->IsEqual(nullptr));

    EXPECT_EQ(p->ToString(),
              "CalibrationPolynomialPSDFAST[ \n"
              "\t\tPolynomial coefficients[4,4,3,]\n"
              "\t\tSPC coefficients[1,2,3,] \n"
              "\t\tOCP coefficients[300,30,3,] \n"
              "\t\tCalibration mass = 100, parent mass = 400\n"
              "\t\tURefFull = 1, USegment = 0.1\n"
              "\t\tminArg = 10, maxArg = 100\n"
              "\t]\n");

    // Scalars with 18 significant digits, list values with 16; Deserialize changes nothing.
    CalibrationPolynomialPSDFAST tenth({0.1}, {0.0}, 0.1, 0.1, 400.0, 400.0, -2.5, 7.0);
    std::string text = "head ";
    tenth.Serialize(text);
    EXPECT_EQ(text,
              "head 0.100000000000000006 0.100000000000000006 400 400 -2.5 7 "
              "V1.0VectorDouble 1 0.01 V1.0VectorDouble 0 V1.0VectorDouble 1 0.1 V1.0VectorDouble 1 0 ");
    EXPECT_EQ(tenth.Deserialize("rest of line"), "rest of line");
}

// Comparing, reading and printing one polynomial from several threads at once are all const calls;
// they must neither race on the stored coefficients nor see a torn or freed list.
TEST(PsdPolynomial, ConstCallsFromSeveralThreadsAgree) {
    const auto shared = HandPolynomial();
    const auto twin = HandPolynomial();
    const std::string printed = shared->ToString();
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                const bool ok = shared->IsEqual(twin) && twin->IsEqual(shared) && shared->IsEqual(shared) &&
                                shared->GetCoefficients() == std::vector<double>{4.0, 4.0, 3.0} &&
                                shared->ToString() == printed;
                if (!ok) {
                    failures.fetch_add(1);
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
}

TEST(PsdTransformator, MapsApparentMassesInsideTheRangeAndContinuesOutside) {
    const auto t = Psd(HandPolynomial());
    EXPECT_DOUBLE_EQ(t->GetMinAppMass(), 100.0 - 0.001);
    EXPECT_DOUBLE_EQ(t->GetMaxAppMass(), 10000.0 + 0.001);
    // URefFull 1: the range rises, so it stays, with the slopes just inside its ends.
    EXPECT_NEAR(t->GetLowDeriv(), HandSlope(t->GetMinAppMass() + 1e-6), 1e-12);
    EXPECT_NEAR(t->GetHighDeriv(), HandSlope(t->GetMaxAppMass() - 1e-6), 1e-12);

    EXPECT_DOUBLE_EQ(t->ApparentMassToMass(2500.0), 7704.0);
    EXPECT_DOUBLE_EQ(t->DIndexToMass(50.0), 7704.0);
    EXPECT_DOUBLE_EQ(t->IndexToMass(50), 7704.0);
    EXPECT_DOUBLE_EQ(t->RawToMass(50.0), 7704.0);
    const double low = t->GetMinAppMass();
    EXPECT_DOUBLE_EQ(t->ApparentMassToMass(40.0), HandP(low) + (40.0 - low) * t->GetLowDeriv());
    const double high = t->GetMaxAppMass();
    EXPECT_DOUBLE_EQ(t->ApparentMassToMass(20000.0), HandP(high) + (20000.0 - high) * t->GetHighDeriv());

    // A negative apparent mass inside the range gives 0 (indices -10 to 100: apparent masses from -100).
    const auto wide = Psd(Fast({1.0, 2.0, 3.0}, 400.0, 100.0, -10.0, 100.0, 0.0));
    EXPECT_EQ(wide->ApparentMassToMass(-50.0), 0.0);
    EXPECT_EQ(wide->DIndexToMass(-5.0), 0.0);
}

TEST(PsdTransformator, SmallURefFullKeepsTheIndexRangeAndFlatContinuation) {
    const auto t = Psd(Fast({1.0, 2.0, 3.0}, 400.0, 100.0, 10.0, 100.0, 1e-12));
    EXPECT_DOUBLE_EQ(t->GetMinAppMass(), 99.999);
    EXPECT_DOUBLE_EQ(t->GetMaxAppMass(), 10000.001);
    EXPECT_EQ(t->GetLowDeriv(), 0.0);
    EXPECT_EQ(t->GetHighDeriv(), 0.0);
    EXPECT_DOUBLE_EQ(t->ApparentMassToMass(1.0), HandP(99.999));
    EXPECT_DOUBLE_EQ(t->ApparentMassToMass(1e6), HandP(10000.001));

    // A later polynomial with a small URefFull keeps the slopes the previous one gave.
    const auto sloped = Psd(HandPolynomial());
    const double lowDeriv = sloped->GetLowDeriv();
    sloped->SetPolynomial(Fast({1.0, 2.0, 3.0}, 400.0, 100.0, 20.0, 90.0, 0.0));
    EXPECT_DOUBLE_EQ(sloped->GetMinAppMass(), 399.999);
    EXPECT_EQ(sloped->GetLowDeriv(), lowDeriv);
}

TEST(PsdTransformator, RangeThatDoesNotRiseIsNarrowedAroundTheParentMass) {
    // a = (0, 2 sqrt(430), -1): P rises up to the apparent mass 430 and falls beyond; pm = cm = 400.
    const double s0 = std::sqrt(430.0);
    const auto t = Psd(Fast({0.0, 2.0 * s0, -1.0}, 400.0, 400.0, 10.0, 100.0));
    // Lowered four times from 0.8 pm = 320, raised once from pm (440 would cross the maximum).
    EXPECT_DOUBLE_EQ(t->GetMinAppMass(), 320.0 - 4 * 20.0);
    EXPECT_DOUBLE_EQ(t->GetMaxAppMass(), 420.0);
    const auto slope = [s0](double x) { return (s0 - std::sqrt(x)) / std::sqrt(x); };
    EXPECT_NEAR(t->GetLowDeriv(), slope(240.0 + 1e-6), 1e-12);
    EXPECT_NEAR(t->GetHighDeriv(), slope(420.0 - 1e-6), 1e-12);

    // P' = 3 (s - s1)(s - s2) in s = sqrt(x), falling between 330 and 380: even [0.8 pm, pm] does
    // not rise, and the range becomes [320, 400].
    const double s1 = std::sqrt(330.0);
    const double s2 = std::sqrt(380.0);
    const auto dip = Psd(Fast({0.0, 3.0 * s1 * s2, -1.5 * (s1 + s2), 1.0}, 400.0, 400.0, 10.0, 100.0));
    EXPECT_DOUBLE_EQ(dip->GetMinAppMass(), 320.0);
    EXPECT_DOUBLE_EQ(dip->GetMaxAppMass(), 400.0);

    // A slope that is not positive at the parent mass keeps the range from the indices.
    const auto falling = Psd(Fast({0.0, 2.0 * s0, -1.0}, 900.0, 900.0, 10.0, 100.0));
    EXPECT_DOUBLE_EQ(falling->GetMinAppMass(), 99.999);
    EXPECT_DOUBLE_EQ(falling->GetMaxAppMass(), 10000.001);
}

TEST(PsdTransformator, MonotonyCheckOfExtremeBoundsReturnsAtOnce) {
    const auto t = Psd(HandPolynomial());
    // Negative bounds: no integer to walk.
    EXPECT_EQ(t->IsMonotonicBetween(-500.0, -100.0, 400.0), 1);
    EXPECT_EQ(t->IsMonotonicBetween(-500.0, 5000.0, 400.0), 1);
    // A huge upper bound is sampled, not walked integer by integer.
    EXPECT_EQ(t->IsMonotonicBetween(0.0, 1e18, 400.0), 1);
    EXPECT_EQ(t->IsMonotonicBetween(0.0, 1e300, 400.0), 1);
    // Bounds that are not finite are not monotonic.
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(t->IsMonotonicBetween(0.0, inf, 400.0), 0);
    EXPECT_EQ(t->IsMonotonicBetween(-inf, 100.0, 400.0), 0);
    EXPECT_EQ(t->IsMonotonicBetween(std::nan(""), 100.0, 400.0), 0);
    // A fall between consecutive integers is found.
    const double s0 = std::sqrt(430.0);
    const auto peak = Psd(Fast({0.0, 2.0 * s0, -1.0}, 400.0, 400.0, 10.0, 100.0, 0.0));
    EXPECT_EQ(peak->IsMonotonicBetween(300.0, 440.0, 400.0), 0);
    EXPECT_EQ(peak->IsMonotonicBetween(300.0, 420.0, 400.0), 1);
}

TEST(PsdTransformator, InverseRoundTripsAndGivesTheNearerEndForUnreachableMasses) {
    const auto t = Psd(HandPolynomial());
    for (const double x : {100.0, 123.456, 2500.0, 9999.0}) {
        EXPECT_NEAR(t->MassToApparentMass(HandP(x)), x, 1e-10 * x) << x;
        EXPECT_NEAR(t->MassToDIndex(HandP(x)), std::sqrt(x), 1e-8) << x;
    }
    EXPECT_NEAR(t->MassToRaw(7704.0), 50.0, 1e-9);
    EXPECT_EQ(t->MassToIndex(7704.2), 50);
    // The bracket is [|minAppMass|, |maxAppMass|]; masses beyond its values give the nearer end.
    EXPECT_EQ(t->MassToApparentMass(1e9), t->GetMaxAppMass());
    EXPECT_EQ(t->MassToApparentMass(1.0), t->GetMinAppMass());
    EXPECT_EQ(t->InvertApparentMass(1e9, 500.0, 1), t->GetMaxAppMass());
}

TEST(PsdTransformator, NegativeTargetMassConvergesWithoutExhaustingTheIterations) {
    // a = (-50, 4, 3) over the apparent masses 1 to 10000: P(1) = -43.
    const auto t = Psd(Fast({-12.5, 2.0, 3.0}, 400.0, 100.0, 1.0, 100.0));
    const auto p = [](double x) { return -50.0 + 4.0 * std::sqrt(x) + 3.0 * x; };
    for (const int mode : {0, 1}) {
        int iterations = 0;
        const double x = t->InvertApparentMass(-20.0, 5.0, mode, &iterations);
        EXPECT_NEAR(p(x), -20.0, 20.0 * 1e-10) << mode;
        EXPECT_LT(iterations, 20) << mode;
    }
}

TEST(PsdTransformator, VectorFormsMatchTheScalarForms) {
    const auto t = Psd(HandPolynomial());
    std::vector<double> indices;
    for (int i = 0; i < 300; ++i) {
        indices.push_back(10.5 + 0.29 * i);
    }
    for (const std::size_t n : {std::size_t{1}, std::size_t{99}, std::size_t{300}}) {
        const std::vector<double> some(indices.begin(), indices.begin() + static_cast<std::ptrdiff_t>(n));
        std::vector<double> masses;
        t->DIndexToMass(some, masses);
        ASSERT_EQ(masses.size(), n);
        for (std::size_t i = 0; i < n; ++i) {
            EXPECT_EQ(masses[i], t->DIndexToMass(some[i])) << i;
        }
        std::vector<double> inPlace = some;
        t->DIndexToMass(inPlace);
        EXPECT_EQ(inPlace, masses);
        std::vector<double> same = some;
        t->DIndexToMass(same, same);
        EXPECT_EQ(same, masses);

        // Masses back to indices: the vector inverse starts from the previous result.
        std::vector<double> back;
        t->MassToDIndex(masses, back);
        ASSERT_EQ(back.size(), n);
        for (std::size_t i = 0; i < n; ++i) {
            EXPECT_NEAR(back[i], some[i], 1e-8) << i;
        }
        std::vector<double> backInPlace = masses;
        t->MassToDIndex(backInPlace, backInPlace);
        EXPECT_EQ(backInPlace, back);
    }
    // The same rule over a range that holds negative apparent masses (indices from -10) and for
    // indices on both sides of the range.
    const auto wide = Psd(Fast({1.0, 2.0, 3.0}, 400.0, 100.0, -10.0, 100.0));
    std::vector<double> spread;
    for (int i = 0; i < 300; ++i) {
        spread.push_back(-20.0 + 0.45 * i);
    }
    std::vector<double> wideMasses;
    wide->DIndexToMass(spread, wideMasses);
    for (std::size_t i = 0; i < spread.size(); ++i) {
        ASSERT_EQ(wideMasses[i], wide->DIndexToMass(spread[i])) << i;
    }

    std::vector<double> range;
    t->IndexToMass(10, 130, range);
    ASSERT_EQ(range.size(), 121u);
    EXPECT_EQ(range[40], t->IndexToMass(50));

    // MassesToApparentMasses: empty gives empty, one element equals the scalar inverse, one vector
    // as source and destination converts in place.
    std::vector<double> out = {1.0, 2.0};
    t->MassesToApparentMasses({}, out);
    EXPECT_TRUE(out.empty());
    t->MassesToApparentMasses({5000.0}, out);
    EXPECT_EQ(out, std::vector<double>{t->MassToApparentMass(5000.0)});
    std::vector<double> both = {5000.0, 6000.0, 7704.0};
    std::vector<double> expected;
    t->MassesToApparentMasses(both, expected);
    t->MassesToApparentMasses(both, both);
    EXPECT_EQ(both, expected);
    EXPECT_NEAR(both[2], 2500.0, 1e-6);
}

TEST(PsdTransformator, OwnAndForwardedOperations) {
    const auto inner = SquareTof();
    const auto t = Psd(HandPolynomial(), inner);
    EXPECT_EQ(t->GetCalibrationStrategy(), 6);
    EXPECT_EQ(t->GetLegacyCalibrationType(), 6);
    EXPECT_EQ(t->GetSerializationPrefix(), "V3.0CPSDCalibrationConstants");
    EXPECT_EQ(t->GetPSDMode(), 2);
    EXPECT_TRUE(t->GetFunctionalConstants()->IsEqual(inner->GetFunctionalConstants()));
    EXPECT_TRUE(t->GetPhysicalConstants()->IsEqual(inner->GetPhysicalConstants()));
    EXPECT_EQ(t->GetMeasurementModeInfo(), nullptr);
    EXPECT_EQ(
        MessageOf<std::runtime_error>(
            [&] { t->SetMeasurementModeInfo(std::make_shared<MeasurementModeInfo>(1, 1, 1, 1)); }),
        "CalibrationTransformatorPSD::SetMeasurementModeInfo: PSD transformator does not have measurement "
        "modes.");
    // The calibration mode is the transformator's own; the decorated one is the inner's.
    EXPECT_EQ(t->GetCalibMode(), -1);
    t->SetCalibMode(4);
    EXPECT_EQ(t->GetCalibMode(), 4);
    t->SetDecoratedCalibMode(7);
    EXPECT_EQ(inner->GetCalibMode(), 7);
    EXPECT_EQ(t->GetDecoratedCalibMode(), 7);
    EXPECT_EQ(t->GetCalibMode(), 4);
    EXPECT_EQ(t->GetDecoratedTransformator(), inner);
    EXPECT_EQ(t->DIndexToRaw(3.5), 3.5);
    EXPECT_EQ(t->RawToIndex(3.4), 3);
    EXPECT_THROW(t->monotonicMassRange(100.0), std::runtime_error);
    // Width conversions through the corrected masses: index 50 +- 1 is 7704 -+ about 2 * 304.
    EXPECT_NEAR(t->IndexWidthToMassWidth(7704.0, 2.0), HandP(51.0 * 51.0) - HandP(49.0 * 49.0), 1e-7);
    EXPECT_NEAR(t->MassWidthToIndexWidth(7704.0, 1.0), 1.0 / (4.0 + 6.0 * 50.0), 1e-6);
}

TEST(PsdTransformator, SharesWhatItIsGivenAndClonesDeeply) {
    const auto inner = SquareTof();
    const auto polynomial = HandPolynomial();
    const auto t = Psd(polynomial, inner);
    EXPECT_EQ(t->GetPolynomial(), polynomial);

    const auto clone =
        std::dynamic_pointer_cast<CalibrationTransformatorPSD>(CloneShared(ICalibrationTransformatorPtr(t)));
    ASSERT_TRUE(clone);
    EXPECT_NE(clone->GetPolynomial(), polynomial);
    EXPECT_NE(clone->GetDecoratedTransformator(), inner);
    EXPECT_TRUE(clone->IsEqual(t));
    EXPECT_EQ(clone->DIndexToMass(33.3), t->DIndexToMass(33.3));
    clone->GetPolynomial()->SetUSegment(0.3);
    clone->SetCalibMode(5);
    EXPECT_EQ(polynomial->GetUSegment(), 0.1);
    EXPECT_EQ(t->GetCalibMode(), -1);
    EXPECT_FALSE(clone->IsEqual(t));

    // Later changes reach the shared objects, but the derived values only through SetPolynomial.
    polynomial->SetParentMass(800.0);
    inner->SetIndexOffset(1.0);
    EXPECT_EQ(t->GetPolynomial()->GetParentMass(), 800.0);
    EXPECT_DOUBLE_EQ(t->ApparentMassToMass(2500.0), 7704.0);
    EXPECT_DOUBLE_EQ(t->DIndexToMass(49.0), 7704.0);
    t->SetPolynomial(polynomial);
    EXPECT_DOUBLE_EQ(t->GetPolynomialCoefficients()[0], 8.0);

    // Equality: an equal inner transformator and polynomial; a decorator that is not a PSD
    // transformator over an equal inner one is unequal.
    EXPECT_TRUE(Psd(HandPolynomial())->IsEqual(Psd(HandPolynomial())));
    EXPECT_FALSE(Psd(HandPolynomial())
                     ->IsEqual(Psd(HandPolynomial(),
                                   std::make_shared<CalibrationTransformatorTOFLinear>(
                                       Constants::CreateCalibrationConstantsFunctionalTOF1(0.0, 2e12, 0.0),
                                       Constants::CreateCalibrationConstantsPhysicalTOF(0.0, 1.0)))));
    EXPECT_FALSE(
        Psd(HandPolynomial())
            ->IsEqual(std::make_shared<CalibrationTransformatorIndexBoundsChecker>(SquareTof(), 0.0, 10.0)));
    EXPECT_FALSE(Psd(HandPolynomial())->IsEqual(SquareTof()));
}

TEST(PsdTransformator, EmptyPolynomialOrTransformatorIsRefused) {
    const ICalibrationPolynomialPSDPtr none;
    EXPECT_THROW(CalibrationTransformatorPSD(SquareTof(), none), std::invalid_argument);
    EXPECT_THROW(CalibrationTransformatorPSD(nullptr, HandPolynomial()), std::invalid_argument);
    EXPECT_THROW(CreateCalibrationTransformatorPSD(SquareTof(), none), std::invalid_argument);
    const auto t = Psd(HandPolynomial());
    EXPECT_THROW(t->SetPolynomial(none), std::invalid_argument);
    EXPECT_DOUBLE_EQ(t->DIndexToMass(50.0), 7704.0);
    // Without an inner transformator the conversions fail cleanly.
    t->SetDecoratedTransformator(nullptr);
    EXPECT_THROW(t->DIndexToMass(50.0), std::logic_error);
}

TEST(PsdTransformator, DataTextHoldsThePsdSectionTwice) {
    const auto inner = SquareTof();
    const auto t = Psd(std::make_shared<CalibrationPolynomialPSDFAST>(std::vector<double>{0.1, 2.0},
                                                                      std::vector<double>{0.0, 0.0}, 0.1, 1.0,
                                                                      400.0, 400.0, 10.0, 100.0),
                       inner);
    t->SetCalibMode(3);
    std::string constants;
    std::dynamic_pointer_cast<ICalibrationSerializationConstants>(inner->GetPhysicalConstants())
        ->Serialize(constants);
    std::dynamic_pointer_cast<ICalibrationSerializationConstants>(inner->GetFunctionalConstants())
        ->Serialize(constants);
    // V = 1: the coefficients are the SPC list; 0.1 has 16 digits in the lists, 18 as a scalar.
    const std::string section = "V3.0CPSDCalibrationConstants V3.0CTOFCalibrationConstants " + constants +
                                "2 0.100000000000000006 1 400 400 10 100 V1.0VectorDouble 2 0.1 2 "
                                "V1.0VectorDouble 0 V1.0VectorDouble 2 0.1 2 V1.0VectorDouble 2 0 0 3 ";
    EXPECT_EQ(DataText(t), section + section);

    std::string whole;
    t->SerializeToString(whole);
    EXPECT_EQ(whole.rfind("V3.0CCalibrator 6 1 0 0 ", 0), 0u) << whole;
    EXPECT_EQ(whole.substr(whole.size() - 2 * section.size()), section + section);

    // A PSD polynomial that is not the fast one has no section a reader takes: refused, nothing
    // written.
    const auto other = Psd(HandPolynomial(), inner);
    other->SetPolynomial(std::make_shared<OtherModePolynomial>(2));
    std::string kept = "kept";
    EXPECT_THROW(
        std::dynamic_pointer_cast<ICalibrationSerializationTransformators>(other)->SerializeDataToString(
            kept),
        std::invalid_argument);
    EXPECT_THROW(other->SerializeToString(kept), std::invalid_argument);
    EXPECT_EQ(kept, "kept");

    const std::string printed = t->ToString();
    EXPECT_EQ(printed.rfind("CalibrationTransformatorPSD[ V3.0CPSDCalibrationConstants\n\t", 0), 0u)
        << printed;
    EXPECT_NE(
        printed.find(
            "\tPolynomial coefficients[0.1,2,\t] \n\t calibMode = 3\n\t minIndex = 10, maxIndex = 100\n"),
        std::string::npos)
        << printed;
}

TEST(PsdTransformator, BlockCarriesTheTofPartThePsdValuesAndTwoLists) {
    const auto t = Psd(Fast({1.0, 2.0, 3.0}, 400.0, 100.0, 10.7, 100.2));
    ByteBuilder expected;
    expected.F64(0.0).F64(1.0).F64(0.0).F64(1e12).F64(0.0);
    expected.F64(1.0).F64(0.1).F64(400.0).F64(100.0).I32(10).I32(100).I32(2);
    expected.U32(0).U32(104).U32(128).U16(0).U16(3).U16(3).Fill(2);
    expected.F64(1.0).F64(2.0).F64(3.0).F64(300.0).F64(30.0).F64(3.0);
    EXPECT_EQ(BlobBytes(t), expected.Get());

    // Empty lists have offset 0; minArg and maxArg are truncated toward zero, NaN gives the
    // smallest 32-bit integer.
    const auto empty = Psd(std::make_shared<CalibrationPolynomialPSDFAST>(
        std::vector<double>{}, std::vector<double>{}, 0.0, 0.1, 400.0, 100.0, -2.9, std::nan("")));
    const auto bytes = BlobBytes(empty);
    ASSERT_EQ(bytes.size(), 104u);
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 72, bytes.end()),
              ByteBuilder()
                  .I32(-2)
                  .I32(std::numeric_limits<std::int32_t>::min())
                  .I32(2)
                  .Fill(12)
                  .U16(0)
                  .U16(0)
                  .U16(0)
                  .Fill(2)
                  .Get());
}

TEST(PsdTransformator, BlockWriterRefusesOtherPsdModes) {
    const auto t = Psd(HandPolynomial());
    t->SetPolynomial(std::make_shared<OtherModePolynomial>(1));
    EXPECT_EQ(MessageOf<std::invalid_argument>([&] { BlobBytes(t); }),
              "CCOConversionUtil::MapCCO2KVF: psd classic mode is not supported.");
    for (const int mode : {0, 3}) {
        t->SetPolynomial(std::make_shared<OtherModePolynomial>(mode));
        EXPECT_EQ(MessageOf<std::invalid_argument>([&] { BlobBytes(t); }),
                  "CCOConversionUtil::MapCCO2KVF: Invalid PSD Mode: psd fast - MODE_SPCOCP (2) is valid")
            << mode;
    }
    // Mode 2 without the fast polynomial's lists is refused the same way.
    t->SetPolynomial(std::make_shared<OtherModePolynomial>(2));
    EXPECT_THROW(BlobBytes(t), std::invalid_argument);
}

TEST(PsdTransformator, FactoryDecoratesTheTransformatorOfTheConstants) {
    const auto factory = CreateCalibrationTransformatorFactory();
    const auto t = factory->createDecoratedTransformator(
        Constants::CreateCalibrationConstantsFunctionalTOF1(0.0, 1e12, 0.0),
        Constants::CreateCalibrationConstantsPhysicalTOF(0.0, 1.0), HandPolynomial());
    const auto psd = std::dynamic_pointer_cast<CalibrationTransformatorPSD>(t);
    ASSERT_TRUE(psd);
    EXPECT_TRUE(
        std::dynamic_pointer_cast<CalibrationTransformatorTOFLinear>(psd->GetDecoratedTransformator()));
    EXPECT_DOUBLE_EQ(t->DIndexToMass(50.0), 7704.0);
    EXPECT_EQ(
        MessageOf<std::invalid_argument>([&] {
            factory->createDecoratedTransformator(
                Constants::CreateCalibrationConstantsFunctionalTOF1(0.0, 1e12, 0.0),
                Constants::CreateCalibrationConstantsPhysicalTOF(0.0, 1.0), nullptr);
        }),
        "CalibrationTransformatorFactory::createDecoratedTransformator: invalid transformator: type unknown");
}

}  // namespace
