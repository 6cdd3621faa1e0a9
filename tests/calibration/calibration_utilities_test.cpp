// The calibration utilities: error statistics over an identity transformator, and finding,
// setting and removing the layers of a real decorator chain (raw bounds checker -> HPC -> TOF).

#include "calibration-core/src/utilities/calibration_utilities.h"

#include <gtest/gtest.h>

#include <boost/math/special_functions/gamma.hpp>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

#include "calibration-core/src/constants/calibration_constants_creation.h"
#include "calibration-core/src/transformation/boundscheckers/calibration_transformator_bounds_checkers.h"
#include "calibration-core/src/transformation/calibration_transformator_linear.h"
#include "calibration-core/src/transformation/calibration_transformator_tof.h"
#include "calibration-core/src/transformation/hpc/calibration_polynomial_hpc.h"
#include "calibration-core/src/transformation/hpc/calibration_transformator_hpc.h"
#include "tests/support/stub_transformator.h"

using namespace qorv::calibration;
using namespace qorv::calibration::Transformation;

namespace {

ICalibrationTransformatorPtr Tof() {
    return std::make_shared<CalibrationTransformatorTOFLinear>(
        Constants::CreateCalibrationConstantsFunctionalTOF1(0.0, 1e12, 0.0),
        Constants::CreateCalibrationConstantsPhysicalTOF(0.0, 1.0));
}

ICalibrationTransformatorPtr Hpc(const ICalibrationTransformatorPtr& inner) {
    return CreateCalibrationTransformatorHPC(inner, CreateCalibrationPolynomialHPC({0.5}, 0, 0, 1, 2));
}

ICalibrationTransformatorPtr Decorated(const ICalibrationTransformatorPtr& decorator) {
    return std::dynamic_pointer_cast<ICalibrationTransformatorDecorator>(decorator)
        ->GetDecoratedTransformator();
}

/// The identity, except that a negative raw value cannot be converted.
class FailsBelowZero : public lumivane::test::StubTransformator {
public:
    using StubTransformator::RawToMass;
    double RawToMass(double raw) const override {
        if (raw < 0) throw std::domain_error("raw value below zero");
        return raw;
    }
};

const ICalibrationUtilitiesPtr utilities = Utilities::CreateCalibrationUtilities();
const ICalibrationTransformatorPtr identity = MakeDefaultLinearTransformator();

}  // namespace

// ---------------------------------------------------------------------------------------------
// Error statistics

TEST(CalibrationUtilities, PlainDeviationsAndPpmErrors) {
    const std::vector<double> raws{100, 200, 300};
    const std::vector<double> references{100, 200, 301};
    EXPECT_NEAR(utilities->CalculateStandardDeviation(identity, raws, references), std::sqrt(0.5), 1e-12);
    // (m - r) / r for the single pair, (r - m) / r inside the deviation (the sign squares away).
    EXPECT_NEAR(utilities->CalculatePpmError(identity, 300, 301), -3322.259136, 1e-6);
    EXPECT_NEAR(utilities->CalculateStandardDeviationPpm(identity, raws, references),
                std::sqrt(std::pow(1e6 / 301, 2) / 2), 1e-9);
    EXPECT_EQ(utilities->CalculatePpmError(identity, 300, 0), 0.0);
    EXPECT_EQ(utilities->CalculatePpmError(identity, 300, -5), 0.0);

    // Only the shorter length counts; the output is replaced, not appended to.
    std::vector<double> errors{7, 7, 7, 7, 7};
    utilities->CalculatePpmErrors(identity, raws, {110, 200}, errors);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NEAR(errors[0], (100.0 - 110.0) / 110.0 * 1e6, 1e-9);
    EXPECT_EQ(errors[1], 0.0);
    utilities->CalculatePpmErrors(identity, {100}, references, errors);
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(utilities->CalculateStandardDeviation(identity, {100, 200, 300, 400}, references),
              utilities->CalculateStandardDeviation(identity, raws, references));
}

TEST(CalibrationUtilities, BiasCorrectedDeviations) {
    // Errors 1 and -1, k = 0: s = 1, sqrt(1/2) * G(1/2) / G(1) = sqrt(pi / 2).
    const std::vector<double> raws{100, 200};
    const std::vector<double> references{101, 199};
    EXPECT_NEAR(utilities->CalculateUnbiasedStandardDeviation(identity, raws, references, 0), 1.2533141373,
                1e-9);
    const double ppm = std::sqrt((std::pow(1e6 / 101, 2) + std::pow(1e6 / 199, 2)) / 2);
    EXPECT_NEAR(utilities->CalculateUnbiasedStandardDeviationPpm(identity, raws, references, 0),
                ppm * std::sqrt(M_PI / 2), 1e-6);

    // A pair with a reference mass that is not positive counts as error 0 here, but fully in the
    // plain deviation: errors (1, -1, 0) over n - k = 2, and 1/c4(3) = G(1) / G(3/2).
    const std::vector<double> three{100, 200, 50};
    const std::vector<double> threeReferences{101, 199, 0};
    EXPECT_NEAR(utilities->CalculateUnbiasedStandardDeviation(identity, three, threeReferences, 1),
                1.0 * 2 / std::sqrt(M_PI), 1e-12);
    EXPECT_NEAR(utilities->CalculateStandardDeviation(identity, three, threeReferences),
                std::sqrt(2502.0 / 2), 1e-9);
}

TEST(CalibrationUtilities, DeviationsOfTooFewPairsOrTooManyParameters) {
    struct Case {
        std::vector<double> raws;
        int k;
    };
    // One pair (the pole of G at 0), k equal to n, k above n, and a negative k (compared unsigned).
    for (const Case& c :
         {Case{{100}, 0}, Case{{100, 200, 300}, 3}, Case{{100, 200}, 5}, Case{{100, 200}, -1}}) {
        const std::vector<double> references(c.raws.size(), 150.0);
        EXPECT_EQ(utilities->CalculateUnbiasedStandardDeviation(identity, c.raws, references, c.k), -1.0);
        EXPECT_EQ(utilities->CalculateUnbiasedStandardDeviationPpm(identity, c.raws, references, c.k), -1.0);
    }
    EXPECT_EQ(utilities->CalculateStandardDeviation(identity, {100}, {101}), 0.0);
    EXPECT_EQ(utilities->CalculateStandardDeviationPpm(identity, {100}, {101}), 0.0);
    EXPECT_EQ(utilities->CalculateStandardDeviation(identity, {}, {}), 0.0);
}

TEST(CalibrationUtilities, BiasCorrectionHoldsForLargeSamples) {
    // Alternating errors +1, -1, so the sum of squares is n.
    auto deviation = [](std::size_t n, int k) {
        std::vector<double> raws(n), references(n);
        for (std::size_t i = 0; i < n; ++i) {
            raws[i] = 100.0 + static_cast<double>(i);
            references[i] = raws[i] + (i % 2 == 0 ? 1.0 : -1.0);
        }
        return utilities->CalculateUnbiasedStandardDeviation(identity, raws, references, k);
    };
    // Where G(n / 2) is still finite the result is the gamma formula itself.
    for (std::size_t n : {5u, 40u, 343u}) {
        const double half = static_cast<double>(n - 1) / 2;
        const double expected = std::sqrt(half) * boost::math::tgamma(half) /
                                boost::math::tgamma(static_cast<double>(n) / 2) *
                                std::sqrt(static_cast<double>(n) / static_cast<double>(n - 1));
        EXPECT_NEAR(deviation(n, 1), expected, 1e-12 * expected) << n;
    }
    // From n = 344 on G(n / 2) overflows a double; the corrected value stays just above the plain
    // one (1/c4(n) is about 1 + 1/(4n)).
    for (std::size_t n : {344u, 400u, 10000u}) {
        const double plain = std::sqrt(static_cast<double>(n) / static_cast<double>(n - 1));
        const double corrected = deviation(n, 1);
        EXPECT_GT(corrected, plain) << n;
        EXPECT_NEAR(corrected / plain, 1 + 1 / (4.0 * static_cast<double>(n)), 2e-5) << n;
    }
}

TEST(CalibrationUtilities, FailedConversionGivesMinusOneToDeviationsAndPassesThroughPpmErrors) {
    const auto failing = std::make_shared<FailsBelowZero>();
    const std::vector<double> raws{100, -1, 300};
    const std::vector<double> references{100, 200, 301};
    EXPECT_EQ(utilities->CalculateStandardDeviation(failing, raws, references), -1.0);
    EXPECT_EQ(utilities->CalculateStandardDeviationPpm(failing, raws, references), -1.0);
    EXPECT_EQ(utilities->CalculateUnbiasedStandardDeviation(failing, raws, references, 0), -1.0);
    EXPECT_EQ(utilities->CalculateUnbiasedStandardDeviationPpm(failing, raws, references, 0), -1.0);
    // Every raw value is converted, also those beyond the reference masses.
    EXPECT_EQ(utilities->CalculateStandardDeviation(failing, {100, 200, -1}, {100, 200}), -1.0);

    // A ppm error of -1 would be a plausible value: the failure is raised, the output kept.
    EXPECT_THROW(utilities->CalculatePpmError(failing, -1, 200), std::domain_error);
    std::vector<double> errors{7};
    EXPECT_THROW(utilities->CalculatePpmErrors(failing, raws, references, errors), std::domain_error);
    EXPECT_EQ(errors, std::vector<double>{7});
}

TEST(CalibrationUtilities, EmptyTransformatorIsRefused) {
    const ICalibrationTransformatorPtr none;
    std::vector<double> errors;
    EXPECT_THROW(utilities->CalculatePpmErrors(none, {1}, {1}, errors), std::invalid_argument);
    EXPECT_THROW(utilities->CalculatePpmError(none, 1, 1), std::invalid_argument);
    EXPECT_THROW(utilities->CalculateStandardDeviation(none, {1, 2}, {1, 2}), std::invalid_argument);
    EXPECT_THROW(utilities->CalculateStandardDeviationPpm(none, {1, 2}, {1, 2}), std::invalid_argument);
    EXPECT_THROW(utilities->CalculateUnbiasedStandardDeviation(none, {1, 2}, {1, 2}, 0),
                 std::invalid_argument);
    EXPECT_THROW(utilities->CalculateUnbiasedStandardDeviationPpm(none, {1, 2}, {1, 2}, 0),
                 std::invalid_argument);
    EXPECT_THROW(utilities->SetRawBounds(none, 0, 1), std::invalid_argument);
    EXPECT_THROW(utilities->SetIndexBounds(none, 0, 1), std::invalid_argument);
    // Searches find nothing in an empty chain.
    EXPECT_FALSE(utilities->HasRawBoundsChecker(none));
    EXPECT_EQ(utilities->RemoveHPCTransformator(none), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Decorator chains

TEST(CalibrationUtilities, FindsTheHpcLayerAnywhereInTheChain) {
    const auto hpc = Hpc(Tof());
    // The checker decorates a copy of the HPC layer: the one to find is the copy.
    const auto checker = std::make_shared<CalibrationTransformatorRawBoundsChecker>(hpc, 0.0, 100.0);
    const ICalibrationTransformatorPtr head = checker;
    const auto layer = checker->GetDecoratedTransformator();

    EXPECT_EQ(utilities->GetHPCTransformator(head), layer);
    EXPECT_EQ(utilities->GetHPCTransformator(ICalibrationTransformatorConstPtr(head)), layer);
    EXPECT_TRUE(utilities->HasHPCTransformator(head));
    EXPECT_EQ(utilities->GetHPCTransformator(hpc), hpc);
    EXPECT_TRUE(utilities->HasHPCTransformator(hpc));

    const auto undecorated = utilities->GetUndecoratedTransformator(head);
    EXPECT_EQ(undecorated, Decorated(layer));
    EXPECT_TRUE(std::dynamic_pointer_cast<CalibrationTransformatorTOFLinear>(undecorated));
    EXPECT_FALSE(utilities->HasHPCTransformator(undecorated));
    EXPECT_EQ(utilities->GetHPCTransformator(undecorated), nullptr);
    EXPECT_EQ(utilities->GetUndecoratedTransformator(undecorated), undecorated);

    const auto withoutHpc = std::make_shared<CalibrationTransformatorRawBoundsChecker>(Tof(), 0.0, 100.0);
    EXPECT_FALSE(utilities->HasHPCTransformator(withoutHpc));
    EXPECT_TRUE(std::dynamic_pointer_cast<ICalibrationUtilities>(utilities->Clone()));
}

TEST(CalibrationUtilities, RemovesEachLayerOfTheChain) {
    const ICalibrationTransformatorPtr head =
        std::make_shared<CalibrationTransformatorRawBoundsChecker>(Hpc(Tof()), 0.0, 100.0);
    const auto layer = Decorated(head);
    const auto tof = Decorated(layer);

    // Nothing to remove: the chain stays as it was.
    EXPECT_EQ(utilities->RemoveIndexBoundsChecker(head), head);
    EXPECT_EQ(Decorated(head), layer);

    // The HPC layer inside the chain: the checker now decorates the TOF transformator directly.
    EXPECT_EQ(utilities->RemoveHPCTransformator(head), head);
    EXPECT_EQ(Decorated(head), tof);
    EXPECT_FALSE(utilities->HasHPCTransformator(head));
    EXPECT_EQ(utilities->GetRawBoundsChecker(head),
              std::dynamic_pointer_cast<ICalibrationTransformatorRawBoundsChecker>(head));

    // A layer at the head: what it decorates is the new head.
    EXPECT_EQ(utilities->RemoveRawBoundsChecker(head), tof);
    EXPECT_EQ(utilities->RemoveHPCTransformator(layer), tof);
    EXPECT_EQ(utilities->RemoveHPCTransformator(tof), tof);
}

TEST(CalibrationUtilities, SettingBoundsWrapsACopyOnceThenUpdatesThatChecker) {
    const auto plain = Tof();
    const auto checker = utilities->SetIndexBounds(plain, 10, 2000);
    ASSERT_TRUE(std::dynamic_pointer_cast<CalibrationTransformatorIndexBoundsChecker>(checker));
    EXPECT_NE(Decorated(checker), plain);
    EXPECT_TRUE(Decorated(checker)->IsEqual(plain));
    EXPECT_FALSE(utilities->HasIndexBoundsChecker(plain));

    EXPECT_EQ(utilities->SetIndexBounds(checker, 20, 1000), checker);
    double lower = 0;
    double upper = 0;
    ASSERT_TRUE(utilities->GetIndexBounds(checker, lower, upper));
    EXPECT_EQ(lower, 20.0);
    EXPECT_EQ(upper, 1000.0);

    // A checker deeper in the chain is updated in place and handed back instead of the head.
    const auto raw = utilities->SetRawBounds(checker, 1.5, 2.5);
    const ICalibrationTransformatorPtr head =
        std::make_shared<CalibrationTransformatorIndexBoundsChecker>(raw, 0, 5);
    const auto deep = Decorated(head);
    EXPECT_EQ(utilities->SetRawBounds(head, 3.5, 4.5), deep);
    ASSERT_TRUE(utilities->GetRawBounds(head, lower, upper));
    EXPECT_EQ(lower, 3.5);
    EXPECT_EQ(upper, 4.5);
    EXPECT_TRUE(utilities->HasRawBoundsChecker(head));
    EXPECT_EQ(utilities->GetIndexBoundsChecker(head),
              std::dynamic_pointer_cast<ICalibrationTransformatorIndexBoundsChecker>(head));

    // Without a checker the outputs are left as they were.
    lower = upper = 7;
    EXPECT_FALSE(utilities->GetRawBounds(plain, lower, upper));
    EXPECT_FALSE(utilities->GetIndexBounds(plain, lower, upper));
    EXPECT_EQ(lower, 7.0);
    EXPECT_EQ(upper, 7.0);
    EXPECT_EQ(utilities->GetRawBoundsChecker(plain), nullptr);
    EXPECT_EQ(utilities->GetIndexBoundsChecker(plain), nullptr);
}

TEST(CalibrationUtilities, IntegerIndexBoundsAreTruncatedTowardZero) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double lower, upper;
        int expectedLower, expectedUpper;
    };
    for (const Case& c : {Case{10.9, -3.7, 10, -3},
                          Case{-3e9, 3e9, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()},
                          Case{nan, nan, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}}) {
        const auto checker = utilities->SetIndexBounds(Tof(), c.lower, c.upper);
        int lower = 0;
        int upper = 0;
        ASSERT_TRUE(utilities->GetIndexBounds(checker, lower, upper));
        EXPECT_EQ(lower, c.expectedLower) << c.lower;
        EXPECT_EQ(upper, c.expectedUpper) << c.upper;
    }
    int lower = 4;
    int upper = 4;
    EXPECT_FALSE(utilities->GetIndexBounds(Tof(), lower, upper));
    EXPECT_EQ(lower, 4);
}
