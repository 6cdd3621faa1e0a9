// The TOF2 cubic transformator: its refined inverse against the quadratic one and the exact
// roots, the exact inversion, the usable mass range and the zero finder behind it.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "calibration-core/src/constants/calibration_constants_creation.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_serialization_transformators.h"
#include "calibration-core/src/transformation/calibration_transformator_tof2.h"
#include "calibration-core/src/transformation/calibration_transformator_tof2_cubic.h"
#include "calibration-core/src/transformation/find_zero_in_range.h"

using namespace qorv::calibration;
using namespace qorv::calibration::Transformation;

namespace {

// Flight times of tens of microseconds (ns) for masses 100 to 100000; the cubic term adds a few ns.
constexpr double kC0 = 150.0;
constexpr double kC1 = 4.0e7;
constexpr double kC2 = 1e-3;
constexpr double kC3 = 1e-7;
constexpr double kC4 = 0.3;

ICalibrationConstantsFunctionalPtr Tof2(double c0, double c1, double c2, double c3, double c4) {
    return Constants::CreateCalibrationConstantsFunctionalTOF2(c0, c1, c2, c3, c4);
}
std::shared_ptr<CalibrationTransformatorTOF2Cubic> Cubic(double c3 = kC3, double c2 = kC2, double c1 = kC1) {
    return std::make_shared<CalibrationTransformatorTOF2Cubic>(
        Tof2(kC0, c1, c2, c3, kC4), Constants::CreateCalibrationConstantsPhysicalTOF(100.0, 0.5));
}

}  // namespace

TEST(Tof2CubicTransformator, WithoutCubicTermOrBeforeT0ItIsTheQuadraticSolution) {
    const auto quadratic = std::make_shared<CalibrationTransformatorTOF2Quadratic>(
        Tof2(kC0, kC1, kC2, 0.0, kC4), Constants::CreateCalibrationConstantsPhysicalTOF(100.0, 0.5));
    const auto flat = Cubic(0.0);
    const auto cubic = Cubic();
    for (double raw = -2000.0; raw < 60000.0; raw += 733.7) {
        EXPECT_EQ(flat->RawToMass(raw), quadratic->RawToMass(raw)) << raw;
    }
    // At or below t0 the closed-form root is not refined: -y^2 - m0.
    for (const double raw : {kC0, kC0 - 1e-9, kC0 - 5.0, -3000.0}) {
        EXPECT_EQ(cubic->RawToMass(raw), quadratic->RawToMass(raw)) << raw;
    }
    EXPECT_EQ(cubic->RawToMass(kC0), -kC4);
    EXPECT_EQ(cubic->GetFunctionalDegree(), 3);
    // The formula: ((k3 u + k2) u + r) u + t0 with u = sgnsqrt(m + m0), r = sqrt(1e12 / c1).
    const double u = std::sqrt(1000.0 + kC4);
    EXPECT_DOUBLE_EQ(cubic->MassToRaw(1000.0), ((kC3 * u + kC2) * u + std::sqrt(1e12 / kC1)) * u + kC0);
}

TEST(Tof2CubicTransformator, RefinedInverseAgainstTheExactRoots) {
    const auto t = Cubic();
    double worst = 0.0;
    for (double mass = 100.0; mass <= 100000.0; mass *= 1.23) {
        const double raw = t->MassToRaw(mass);
        const double exact = t->exactRawToMass(raw, 0.0, 1e6);
        EXPECT_NEAR(exact, mass, 1e-9 * mass);
        worst = std::max(worst, std::abs(t->RawToMass(raw) - exact) / exact);
    }
    // One scaling and two frozen Newton steps reach 2.3e-15 relative on this set.
    EXPECT_LT(worst, 1e-14);
}

TEST(Tof2CubicTransformator, ExactInversionErrorsAndTheRoundOffRule) {
    try {
        Cubic(0.0, 0.0)->exactRawToMass(1000.0, 0.0, 1e6);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Failed to determine roots of polynomial: order < 2.");
    }
    // c1 < 0: the plain square root of 1e12 / c1 is NaN.
    try {
        Cubic(kC3, kC2, -kC1)->exactRawToMass(1000.0, 0.0, 1e6);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Failed to determine roots of polynomial. Vigra returned error.");
    }
    // No root inside [massLow, massHigh]: the end whose flight time the midpoint puts nearer.
    const auto t = Cubic();
    EXPECT_EQ(t->exactRawToMass(t->MassToRaw(500.0), 1000.0, 2000.0), 1000.0);
    EXPECT_EQ(t->exactRawToMass(t->MassToRaw(5000.0), 1000.0, 2000.0), 2000.0);

    // Constants without the shift and cubic views are refused.
    EXPECT_THROW(
        CalibrationTransformatorTOF2Cubic(Constants::CreateCalibrationConstantsFunctionalTOF1(kC0, kC1, kC2),
                                          Constants::CreateCalibrationConstantsPhysicalTOF(100.0, 0.5)),
        std::invalid_argument);
    const auto empty = std::make_shared<CalibrationTransformatorTOF2Cubic>(
        nullptr, Constants::CreateCalibrationConstantsPhysicalTOF(100.0, 0.5));
    EXPECT_THROW(empty->exactRawToMass(1000.0, 0.0, 1e6), std::invalid_argument);
    EXPECT_THROW(empty->usableMassRange(1000.0, 0.0), std::invalid_argument);
}

TEST(Tof2CubicTransformator, UsableMassRange) {
    // Rising everywhere: from -m0 (shrunk by one) to an infinite flight time, the largest double.
    const auto rising = Cubic();
    EXPECT_EQ(rising->monotonicMassRange(1000.0).first, -kC4);
    const auto range = rising->usableMassRange(1000.0, 0.0);
    EXPECT_DOUBLE_EQ(range.first, 1.0 - kC4);
    EXPECT_EQ(range.second, std::numeric_limits<double>::max());

    // k3 < 0 with k2 = 0: the flight time rises up to u^2 = r / (3 |k3|), not narrowed further.
    const auto bent = Cubic(-1e-3, 0.0);
    const double top = std::sqrt(1e12 / kC1) / 3e-3 - kC4;
    const auto monotonic = bent->monotonicMassRange(1000.0);
    EXPECT_NEAR(monotonic.second, top, 1e-9 * top);
    const auto usable = bent->usableMassRange(1000.0, 0.0);
    EXPECT_DOUBLE_EQ(usable.first, 1.0 - kC4);
    EXPECT_NEAR(usable.second, top - 1.0, 1e-6 * top);

    // A non-zero acceptable error narrows the ends to where the round trip misses by that much.
    const double acceptable = 1e-6;
    const auto narrowed = bent->usableMassRange(1000.0, acceptable);
    EXPECT_GE(narrowed.first, usable.first);
    EXPECT_LE(narrowed.second, usable.second);
    const RoundTripError error{*bent, acceptable};
    EXPECT_LE(error(narrowed.first), 0.0);
    EXPECT_LE(error(narrowed.second), 1e-9);

    // A usable range of at most two mass units collapses onto its middle: rising up to
    // u^2 = 1.5, i.e. from -m0 to 1.5 - m0.
    const double r = std::sqrt(1e12 / kC1);
    const auto narrow = Cubic(-r / 4.5, 0.0)->usableMassRange(0.5, 0.0);
    EXPECT_EQ(narrow.first, narrow.second);
    EXPECT_NEAR(narrow.first, 0.75 - kC4, 1e-6);

    // Already too large at the mass inside.
    const RoundTripError strict{*bent, 0.0};
    ASSERT_GT(strict(0.5 * top), 0.0);
    try {
        bent->usableMassRange(0.5 * top, 1e-300);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(),
                     "usableMassRange(): round-trip error at specified mass inside range already too large");
    }
}

TEST(Tof2CubicTransformator, CopiesPrintsAndWritesAsTof2) {
    const auto t = Cubic();
    const auto copy = std::dynamic_pointer_cast<ICalibrationTransformator>(t->Clone());
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->IsEqual(t));
    EXPECT_EQ(copy->RawToMass(20000.0), t->RawToMass(20000.0));
    EXPECT_EQ(t->ToString().rfind("CalibrationTransformatorTOF2Cubic[ V1.0CTOF2CalibrationConstants\n", 0),
              0u);
    const auto serialization = std::dynamic_pointer_cast<ICalibrationSerializationTransformators>(t);
    EXPECT_EQ(serialization->GetLegacyCalibrationType(), 9);
    std::vector<unsigned char> blob;
    serialization->SerializeToBlob(blob);
    EXPECT_EQ(blob.size(), 56u);
    EXPECT_EQ(t->constantsToString(),
              "150 40000000 0.0010000000000000000208 9.9999999999999995475e-08 "
              "0.2999999999999999889");
    EXPECT_EQ(CalibrationTransformatorTOF2Cubic::rangeToString({-0.3, 1e300}), "[ -0.3 / 1e+300 ]");
}

TEST(FindZeroInRange, ArgumentsAreCheckedBeforeAnyEvaluation) {
    unsigned calls = 0;
    const auto f = [&calls](double x) {
        ++calls;
        return x;
    };
    unsigned iterations = 7;
    EXPECT_THROW(findZeroInRange(0.0, 1.0, f, -1.0, 10, &iterations), std::runtime_error);
    EXPECT_EQ(iterations, 0u);
    try {
        findZeroInRange(1.0, 1.0, f, 0.0, 10, nullptr);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "findZeroInRange(): b <= a.");
    }
    EXPECT_EQ(calls, 0u);
}

TEST(FindZeroInRange, FindsTheRootAndStopsAtTheIterationLimit) {
    const auto f = [](double x) { return x * x - 2.0; };
    unsigned iterations = 0;
    const double root = findZeroInRange(0.0, 2.0, f, 0.0, 1000, &iterations);
    EXPECT_NEAR(root, std::sqrt(2.0), 4e-16);
    EXPECT_GT(iterations, 0u);
    EXPECT_LT(iterations, 20u);
    // Two steps only: the current estimate, short of the root.
    const double early = findZeroInRange(0.0, 2.0, f, 0.0, 2, &iterations);
    EXPECT_EQ(iterations, 2u);
    EXPECT_GT(std::abs(early - std::sqrt(2.0)), 1e-6);
}
