// The HPC polynomial and the HPC transformator over a TOF transformator with raw = sqrt(m) and
// index = raw: the correction on the way out and in, its fade outside the range, the inversion
// (first guess and window), the parallel batches and their failures, equality, texts and block.

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "calibration-core/src/constants/calibration_constants_creation.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_serialization_transformators.h"
#include "calibration-core/src/transformation/boundscheckers/calibration_transformator_bounds_checkers.h"
#include "calibration-core/src/transformation/calibration_polynomial_simple.h"
#include "calibration-core/src/transformation/calibration_transformator_tof.h"
#include "calibration-core/src/transformation/hpc/calibration_polynomial_hpc.h"
#include "calibration-core/src/transformation/hpc/calibration_transformator_hpc.h"
#include "calibration-core/src/transformation/hpc/hpc_batch.h"
#include "math-functions/src/cfunction/cfunction.h"
#include "tests/calibration/team_budget.h"
#include "tests/support/byte_builder.h"

using namespace qorv::calibration;
using namespace qorv::calibration::Transformation;

namespace {

// Checks a transformator that wraps another one and corrects its masses by f(p) = p +
// correction(p), where p is the precise mass. On the way out, the inner transformator turns a raw
// value or index into a mass and the inverse of f makes it precise. On the way in, f is applied
// first and the inner conversion follows. The inner TOF law is a plain square root, so expected
// values can be worked out by hand. The polynomial gives the correction and its mass range;
// outside that range the correction fades. Batches, copies, equality and the serialized forms
// follow.
constexpr double kEuler = 2.718281828459045;

// raw = sqrt(m), index = raw: mass 625 has raw 25 and index 25.
ICalibrationTransformatorPtr SquareRootTof() {
    // The 1e12 makes the factor before sqrt(m) equal to 1, and the time base of 1 with no delay
    // makes index and raw value the same number.
    return std::make_shared<CalibrationTransformatorTOFLinear>(
        Constants::CreateCalibrationConstantsFunctionalTOF1(0.0, 1e12, 0.0),
        Constants::CreateCalibrationConstantsPhysicalTOF(0.0, 1.0));
}

// The 1.5 and 2.5 are carried into texts, block and equality but take no part in the mass
// correction. The range [100, 1000] decides where the polynomial applies without fading.
std::shared_ptr<CalibrationTransformatorHPC> Hpc(const std::vector<double>& coefficients,
                                                 double minMass = 100.0, double maxMass = 1000.0) {
    return std::make_shared<CalibrationTransformatorHPC>(
        SquareRootTof(), CreateCalibrationPolynomialHPC(coefficients, 1.5, 2.5, minMass, maxMass));
}

// Fixtures: a constant shift (f(p) = p + 0.5), a smooth correction whose first guess is taken
// (delta = 1e-6 m) and a steeper one that needs the iterative inverse (delta = 1e-4 m^2).
const std::vector<double> kShift{0.5};
const std::vector<double> kSmooth{0.0, 1e-6};
const std::vector<double> kSteep{0.0, 0.0, 1e-4};
// Zero-ish at both range ends (so the window stays 1 wide) but about 200 in the middle: the
// masses in the middle cannot be inverted inside the window.
const std::vector<double> kBulge{0.5 - 100.0, 1.1, -1e-3};

// Catches std::logic_error and what derives from it. A runtime_error or bad_alloc passes through
// and fails the test.
std::string MessageOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::logic_error& e) {
        return e.what();
    }
    return "no std::logic_error";
}

}  // namespace

TEST(CalibrationTransformatorHPC, WithoutCorrectionEveryResultIsTheInnerOne) {
    const auto inner = SquareRootTof();
    auto unused = Hpc(kSteep);
    unused->SetUse(false);
    // Two separate ways lead to no correction: the use flag is off although coefficients exist, or
    // the coefficient list is empty.
    const std::shared_ptr<CalibrationTransformatorHPC> rows[] = {unused, Hpc({})};
    for (const auto& hpc : rows) {
        EXPECT_EQ(hpc->RawToMass(23.5), inner->RawToMass(23.5));
        EXPECT_EQ(hpc->DIndexToMass(23.5), inner->DIndexToMass(23.5));
        EXPECT_EQ(hpc->IndexToMass(23), inner->IndexToMass(23));
        EXPECT_EQ(hpc->MassToRaw(555.5), inner->MassToRaw(555.5));
        EXPECT_EQ(hpc->MassToDIndex(555.5), inner->MassToDIndex(555.5));
        EXPECT_EQ(hpc->MassToIndex(555.5), inner->MassToIndex(555.5));
        std::vector<double> expected;
        std::vector<double> actual;
        inner->IndexToMass(3, 40, expected);
        hpc->IndexToMass(3, 40, actual);
        EXPECT_EQ(actual, expected);
        // Source and destination are the same vector, so this also covers conversion in place.
        inner->MassToDIndex(expected, expected);
        hpc->MassToDIndex(actual, actual);
        EXPECT_EQ(actual, expected);
    }
}

TEST(CalibrationTransformatorHPC, ConstantCorrectionShiftsMassesOut) {
    const auto hpc = Hpc(kShift);
    EXPECT_DOUBLE_EQ(hpc->PreciseMassToMass(400.0), 400.5);
    // Raw 20 is inner mass 400, and the precise mass is the p with p + 0.5 = 400, so 399.5. The
    // way in adds the 0.5 again and returns to 20.
    EXPECT_DOUBLE_EQ(hpc->RawToMass(20.0), 399.5);
    EXPECT_DOUBLE_EQ(hpc->IndexToMass(30), 899.5);
    EXPECT_DOUBLE_EQ(hpc->MassToRaw(399.5), 20.0);
    EXPECT_DOUBLE_EQ(hpc->MassToDIndex(899.5), 30.0);
    EXPECT_EQ(hpc->MassToIndex(899.5), 30);

    // Every vector form agrees with the scalar one.
    std::vector<double> masses;
    hpc->DIndexToMass(std::vector<double>{20.0, 30.0}, masses);
    EXPECT_EQ(masses, (std::vector<double>{399.5, 899.5}));
    hpc->IndexToMass(std::vector<int>{20, 30}, masses);
    EXPECT_EQ(masses, (std::vector<double>{399.5, 899.5}));
    std::vector<double> raws{20.0, 30.0};
    hpc->RawToMass(raws);
    EXPECT_EQ(raws, (std::vector<double>{399.5, 899.5}));
    // The vector holds the masses from the call before, so this brings it back to the starting raw
    // values.
    hpc->MassToRaw(raws);
    EXPECT_EQ(raws, (std::vector<double>{20.0, 30.0}));
    std::vector<int> indices;
    hpc->MassToIndex(std::vector<double>{399.5, 899.5}, indices);
    EXPECT_EQ(indices, (std::vector<int>{20, 30}));
    std::vector<double> back;
    hpc->MassToRaw(std::vector<double>{399.5, 899.5}, back);
    EXPECT_EQ(back, (std::vector<double>{20.0, 30.0}));

    // Raw values and indices pass unchanged.
    EXPECT_EQ(hpc->RawToDIndex(20.0), 20.0);
    EXPECT_EQ(hpc->IndexToRaw(7), 7.0);
}

TEST(CalibrationTransformatorHPC, CorrectionFadesOutsideTheRange) {
    // A shift of 2 gives the fade factor s = e / 16; one of 0.5 would give e, capped at 1.
    const auto hpc = Hpc({2.0});
    // The factor is s = e / (4 * d * d) for an end correction d, at most 1, and the correction
    // fades as d * exp(-s * distance^2). With a constant d the steepest slope of this fade is 1 /
    // sqrt(2), less than 1, so f keeps rising outside the range and stays invertible.
    const double s = 0.25 * kEuler / 4.0;
    // Mass 97 lies 3 below the range, so the exponent is -9 * e / 16, about -1.53, and roughly
    // 0.43 of the shift of 2 is left.
    EXPECT_DOUBLE_EQ(hpc->PreciseMassToMass(97.0), 97.0 + 2.0 * std::exp(-s * 9.0));
    EXPECT_DOUBLE_EQ(hpc->PreciseMassToMass(1003.0), 1003.0 + 2.0 * std::exp(-s * 9.0));
    // At a distance of 200 the exponential underflows to zero, so the mass comes back exactly
    // unchanged.
    EXPECT_EQ(hpc->PreciseMassToMass(1200.0), 1200.0);

    const auto capped = Hpc(kShift);
    EXPECT_DOUBLE_EQ(capped->PreciseMassToMass(99.0), 99.0 + 0.5 * std::exp(-1.0));
    EXPECT_EQ(capped->PreciseMassToMass(10.0), 10.0);

    // Installed while the correction is off, the ends show no correction: s = 1.
    const auto late = Hpc({});
    late->SetUse(false);
    // The fade factor is fixed when the polynomial is installed, from the correction in force at
    // that moment. Turning the use on afterwards does not compute it again, so the order of these
    // three calls decides the result.
    late->SetPolynomial(CreateCalibrationPolynomialHPC({2.0}, 0.0, 0.0, 100.0, 1000.0));
    late->SetUse(true);
    EXPECT_DOUBLE_EQ(late->PreciseMassToMass(97.0), 97.0 + 2.0 * std::exp(-9.0));
}

TEST(CalibrationTransformatorHPC, CorrectionIsTheHpcFunctionOfTheMathLibrary) {
    // f(p) = p + 2 + 1e-3 p inside [100, 1000]: the identity's 1 joins the linear coefficient, and
    // the fade factor comes from the larger end correction, 3.
    const auto hpc = Hpc({2.0, 1e-3});
    int status = 0;
    // This first function serves only to read the correction at the upper end. That point is
    // inside the range, so its provisional fade factor of 1 does not matter.
    const qorv::math::CFunction first(9, {100.0, 1000.0, 1.0}, {2.0, 1.001}, status);
    // This gives 1003 - 1000 = 3, against 2.1 at the lower end. The larger one sets the fade
    // factor for both sides.
    const double d = first(1000.0, 1) - 1000.0;
    const qorv::math::CFunction expected(9, {100.0, 1000.0, 0.25 * kEuler / (d * d)}, {2.0, 1.001}, status);
    for (double p = -50.0; p < 1200.0; p += 0.37) {
        ASSERT_EQ(hpc->PreciseMassToMass(p), expected(p, 1)) << p;
    }
    // Points a hair's breadth around the ends check that both implementations draw the border
    // between polynomial and fade in the same place.
    for (const double p : {100.0, 100.0 - 1e-10, 100.0 - 2e-10, 1000.0 + 1e-10, 1000.0 + 2e-10}) {
        EXPECT_EQ(hpc->PreciseMassToMass(p), expected(p, 1)) << p;
    }
}

TEST(CalibrationTransformatorHPC, InvertsBySimpleGuessOrIteration) {
    const auto smooth = Hpc(kSmooth);
    // The first guess is 2 * m - f(m) = 800 - 0.0008 = 799.9992. Putting it back into f misses 800
    // by about 8e-10, which is close enough for the guess to be returned without iteration.
    EXPECT_EQ(smooth->MassToPreciseMass(800.0), 1600.0 - smooth->PreciseMassToMass(800.0));

    const auto steep = Hpc(kSteep);
    const double precise = steep->MassToPreciseMass(1000.0);
    // This is the positive root of p + 1e-4 * p * p = 1000, about 916.08. The first guess would be
    // 900, and f(900) = 981 misses by 19, so the iteration has to run.
    EXPECT_NEAR(precise, (std::sqrt(1.4) - 1.0) / 2e-4, 1e-6);
    EXPECT_NEAR(steep->PreciseMassToMass(precise), 1000.0, 1e-7);
    EXPECT_NEAR(steep->MassToRaw(steep->RawToMass(30.0)), 30.0, 1e-9);
}

TEST(CalibrationTransformatorHPC, NegativeCorrectionsWidenTheInversionWindow) {
    // delta from -5.1 to -15 over the range: the first guess for 500 misses and the preimage lies
    // about 7.6 above it, outside a window of half-width 1.
    const auto hpc = Hpc({-5.0, 0.0, -1e-5});
    // The first guess is 500 + 7.5 = 507.5, and f maps it to about 499.92, too far off to be
    // accepted. The window must therefore follow the size of the correction, whatever its sign, to
    // reach the root near 507.58.
    const double precise = hpc->MassToPreciseMass(500.0);
    EXPECT_NEAR(hpc->PreciseMassToMass(precise), 500.0, 1e-7);
    EXPECT_GT(precise, 507.0);
}

TEST(CalibrationTransformatorHPC, UninvertibleMassThrows) {
    // For 750 the correction is 163 and the preimage lies near 547, about 203 below. Both end
    // corrections are 0.5, so the window stays narrow and the search finds nothing.
    const auto hpc = Hpc(kBulge);
    EXPECT_EQ(MessageOf([&] { hpc->MassToPreciseMass(750.0); }),
              "hpc polynomial could not be inverted in a unique way");
    // Index 27 is inner mass 729, also in the middle of the bulge, so the scalar conversion passes
    // on the error of the inversion.
    EXPECT_EQ(MessageOf([&] { hpc->IndexToMass(27); }),
              "hpc polynomial could not be inverted in a unique way");
}

TEST(CalibrationTransformatorHPC, BatchReportsAFailureAfterConvertingTheRest) {
    const auto hpc = Hpc(kBulge);
    // Only the middle value cannot be inverted. The others lie near or beyond the ends, so they
    // show whether the batch carries on after the failure.
    const std::vector<double> masses{99.0, 100.2, 750.0, 1000.7, 1200.0};
    auto values = masses;
    EXPECT_EQ(MessageOf([&] { hpc->MassesToPreciseMasses(values); }),
              "a transformation failed, most likely due to bad calibration constants");
    std::vector<double> copied;
    EXPECT_EQ(MessageOf([&] { hpc->MassesToPreciseMasses(masses, copied); }),
              "a transformation failed, most likely due to bad calibration constants");
    ASSERT_EQ(copied.size(), masses.size());
    for (std::size_t i = 0; i < masses.size(); ++i) {
        SCOPED_TRACE(i);
        if (i == 2) {
            // A failed element keeps what its destination held: the input itself in place, or the
            // zero of the freshly sized output vector.
            EXPECT_EQ(values[i], 750.0);
            EXPECT_EQ(copied[i], 0.0);
            continue;
        }
        EXPECT_EQ(values[i], hpc->MassToPreciseMass(masses[i]));
        EXPECT_EQ(copied[i], values[i]);
    }
    // Guards against a batch that converts nothing: 100.2 has to change, or the comparisons above
    // would say little.
    EXPECT_NE(values[1], masses[1]);

    // Through a conversion: the inner transformator's masses, then the failing correction.
    std::vector<double> raws{10.0, std::sqrt(750.0), 31.0};
    // The failure arises in the second stage, after the inner transformator has turned the raw
    // values into masses. The caller sees the message of the batch, not that of the single
    // inversion.
    EXPECT_EQ(MessageOf([&] { hpc->RawToMass(raws); }),
              "a transformation failed, most likely due to bad calibration constants");
}

TEST(CalibrationTransformatorHPC, BatchInsideAParallelRegionRunsSeriallyAndStopsAtTheFirstFailure) {
    const auto hpc = Hpc(kBulge);
    // Each thread writes to its own message and vector, so only the transformator is shared
    // between them.
    std::vector<std::string> messages(2);
    std::vector<std::vector<double>> results(2, std::vector<double>{100.2, 750.0, 1000.7});
#pragma omp parallel num_threads(2)
    {
        const int thread = omp_get_thread_num();
        // The exception has to be caught inside the region by the thread that threw it, as OpenMP
        // does not let it cross the region's end.
        messages[thread] = MessageOf([&] { hpc->MassesToPreciseMasses(results[thread]); });
    }
    for (int thread = 0; thread < omp_get_max_threads() && thread < 2; ++thread) {
        if (results[thread][0] == 100.2) {
            continue;  // the team had one thread
        }
        // The serial run lets the error of the element through unchanged, unlike the batch message
        // of a run outside a parallel region.
        EXPECT_EQ(messages[thread], "hpc polynomial could not be inverted in a unique way");
        EXPECT_EQ(results[thread][2], 1000.7);  // left behind by the first failure
    }
}

TEST(HpcBatch, AnyExceptionOfAnElementBecomesOneFailureAfterTheRun) {
    // Exceptions of every type must stay inside the piece that met them, on the calling thread and
    // on a team helper alike; every other element is converted.
    const auto convert = [](double v) {
        // Neither exception type derives from std::logic_error, yet MessageOf catches only that.
        // ConvertEach therefore has to replace them with its own failure carrying the given text.
        if (v == 2.0) {
            throw std::runtime_error("not a logic error");
        }
        if (v == 3.0 || v == 9000.0) {
            throw std::bad_alloc();
        }
        return v * 10.0;
    };
    const lumivane::test::ScopedTeamBudget alwaysATeam(0);
    // The short run has 4 elements and the long one spans three parallel pieces. The values are 1
    // to n, so the throw at 9000 counts only when n reaches that far.
    for (const std::size_t n : {std::size_t{4}, 3 * Functors::detail::kParallelPiece}) {
        SCOPED_TRACE(n);
        std::vector<double> values(n);
        for (std::size_t i = 0; i < n; ++i) values[i] = static_cast<double>(i + 1);
        EXPECT_EQ(MessageOf([&] { HpcBatch::ConvertEach(values, convert, "failed"); }), "failed");
        for (std::size_t i = 0; i < n; ++i) {
            const double v = static_cast<double>(i + 1);
            const bool fails = v == 2.0 || v == 3.0 || v == 9000.0;
            // Failing elements keep their input, so 2 stays 2 while 4 becomes 40.
            ASSERT_EQ(values[i], fails ? v : v * 10.0) << i;
        }
    }
}

TEST(CalibrationTransformatorHPC, OneVectorAsSourceAndDestinationConvertsInPlace) {
    const auto hpc = Hpc(kShift);
    std::vector<double> values{400.0, 900.0};
    // Resizing or clearing the destination before reading the source would lose the input here.
    hpc->PreciseMassesToMasses(values, values);
    EXPECT_EQ(values, (std::vector<double>{400.5, 900.5}));
    hpc->MassesToPreciseMasses(values, values);
    EXPECT_EQ(values, (std::vector<double>{400.0, 900.0}));
    // The masses are corrected first, to 400.5 and 900.5, and the square root is taken afterwards.
    hpc->MassToRaw(values, values);
    EXPECT_EQ(values, (std::vector<double>{std::sqrt(400.5), std::sqrt(900.5)}));
}

TEST(CalibrationTransformatorHPC, WidthsUseTheCorrectedConversionsAndStartAtIndexZero) {
    // A range wide enough that every mass here is shifted by exactly 0.5.
    const auto hpc = Hpc(kShift, -1e6, 1e6);
    // Index window [-1, 3] moved to [0, 4]: masses -0.5 and 15.5.
    EXPECT_DOUBLE_EQ(hpc->IndexWidthToMassWidth(0.5, 4.0), 16.0);
    // Mass 99.5 corresponds to index 10, so a width of 2 covers indices 9 to 11. Their masses are
    // 80.5 and 120.5, which makes 40, and no shift of the window is needed.
    EXPECT_DOUBLE_EQ(hpc->IndexWidthToMassWidth(99.5, 2.0), 40.0);
    // Mass window [-5, 5] moved to [-0.5, 9.5] (the mass of index 0 is -0.5).
    EXPECT_DOUBLE_EQ(hpc->MassWidthToIndexWidth(0.0, 10.0), std::sqrt(10.0));
    // The mass window is [80, 119]; the correction turns its ends into 80.5 and 119.5 before the
    // square roots are taken.
    EXPECT_DOUBLE_EQ(hpc->MassWidthToIndexWidth(99.5, 39.0), std::sqrt(119.5) - std::sqrt(80.5));
}

TEST(CalibrationTransformatorHPC, EqualityIgnoresUseAndSearchWidth) {
    const auto hpc = Hpc(kSteep);
    const auto other = Hpc(kSteep);
    other->SetUse(false);
    other->SetSearchWidth(7.0);
    // Use flag and search width may differ between equal transformators, although the use flag
    // changes the results. Coefficients, mass range and inner transformator count, as the next
    // checks show.
    EXPECT_TRUE(hpc->IsEqual(other));
    EXPECT_FALSE(hpc->IsEqual(Hpc(kShift)));
    EXPECT_FALSE(hpc->IsEqual(Hpc(kSteep, 100.0, 1001.0)));
    const auto otherInner = std::make_shared<CalibrationTransformatorHPC>(
        std::make_shared<CalibrationTransformatorTOFLinear>(
            Constants::CreateCalibrationConstantsFunctionalTOF1(0.0, 2e12, 0.0),
            Constants::CreateCalibrationConstantsPhysicalTOF(0.0, 1.0)),
        hpc->GetPolynomial());
    EXPECT_FALSE(hpc->IsEqual(otherInner));
    // Another decorator around an equal inner transformator is not equal, and neither is the bare
    // inner one.
    EXPECT_FALSE(
        hpc->IsEqual(std::make_shared<CalibrationTransformatorRawBoundsChecker>(SquareRootTof(), 0, 1)));
    EXPECT_FALSE(hpc->IsEqual(SquareRootTof()));
}

TEST(CalibrationTransformatorHPC, HoldsItsOwnCopies) {
    auto polynomial = CreateCalibrationPolynomialHPC(kShift, 0.0, 0.0, 100.0, 1000.0);
    const auto hpc = std::make_shared<CalibrationTransformatorHPC>(SquareRootTof(), polynomial);
    polynomial->SetCoefficients({5.0});
    // The polynomial is copied on the way in and on the way out, so neither this change nor the
    // one to the caller's object reaches the conversions. A change has to go through
    // SetPolynomial.
    hpc->GetPolynomial()->SetMaxMass(10.0);
    EXPECT_DOUBLE_EQ(hpc->RawToMass(20.0), 399.5);

    const auto clone = CloneShared(ICalibrationTransformatorPtr(hpc));
    EXPECT_NE(clone.get(), hpc.get());
    EXPECT_TRUE(clone->IsEqual(hpc));
    std::dynamic_pointer_cast<ICalibrationTransformatorHPC>(clone)->SetUse(false);
    clone->SetIndexOffset(3.0);
    EXPECT_DOUBLE_EQ(hpc->RawToMass(20.0), 399.5);
    EXPECT_EQ(hpc->GetIndexOffset(), 0.0);
    // With its use flag off the clone gives the plain inner mass 20 * 20 = 400. The index offset
    // does not touch this raw conversion.
    EXPECT_DOUBLE_EQ(clone->RawToMass(20.0), 400.0);

    // An empty polynomial leaves the correction in force; none at all is refused.
    hpc->SetPolynomial(CreateCalibrationPolynomialHPC({}, 0.0, 0.0, 0.0, 0.0));
    EXPECT_DOUBLE_EQ(hpc->RawToMass(20.0), 399.5);
    // The stored polynomial is now the empty one, with order -1, while the conversions still apply
    // the earlier shift of 0.5. What the getter returns and what is applied can therefore differ.
    EXPECT_EQ(hpc->GetPolynomial()->GetOrder(), -1);
    EXPECT_THROW(hpc->SetPolynomial(nullptr), std::invalid_argument);
    EXPECT_THROW(CalibrationTransformatorHPC(nullptr, polynomial), std::invalid_argument);

    // The default inner transformator is the identity.
    const auto alone = CreateCalibrationTransformatorHPC(polynomial);
    // The caller's polynomial still holds the 5.0 set above, so raw 400 gives the p with p + 5 =
    // 400.
    EXPECT_DOUBLE_EQ(alone->RawToMass(400.0), 395.0);
}

TEST(CalibrationTransformatorHPC, ReportsTheInnerTransformatorsIdentity) {
    const auto hpc = Hpc(kShift);
    EXPECT_EQ(hpc->GetCalibrationStrategy(), 1);
    EXPECT_EQ(hpc->GetLegacyCalibrationType(), 1);
    EXPECT_EQ(hpc->GetSerializationPrefix(), "V3.0CTOFCalibrationConstants");
    EXPECT_EQ(hpc->GetDecoratedCalibMode(), hpc->GetDecoratedTransformator()->GetCalibMode());
    // The decorator keeps no mode of its own: what is set here reaches the inner transformator and
    // is read back from there. It also works through a bounds checker placed on top.
    hpc->SetDecoratedCalibMode(2);
    EXPECT_EQ(hpc->GetCalibMode(), 2);
    const auto checker = std::make_shared<CalibrationTransformatorRawBoundsChecker>(hpc, 0.0, 100.0);
    checker->SetDecoratedCalibMode(3);
    EXPECT_EQ(checker->GetDecoratedCalibMode(), 3);
}

TEST(CalibrationPolynomialHPC, EveryComparedFieldCounts) {
    using Change = std::function<void(ICalibrationPolynomialHPC&)>;
    // Each entry alters one property, so a comparison that skipped a field would fail at that
    // entry's number.
    const Change changes[] = {
        [](ICalibrationPolynomialHPC& p) { p.SetC0(1.6); },
        [](ICalibrationPolynomialHPC& p) { p.SetC2(2.6); },
        [](ICalibrationPolynomialHPC& p) { p.SetMinMass(101.0); },
        [](ICalibrationPolynomialHPC& p) { p.SetMaxMass(999.0); },
        [](ICalibrationPolynomialHPC& p) { p.SetParentMass(1.0); },
        [](ICalibrationPolynomialHPC& p) { p.SetArgRangeMin(1.0); },
        [](ICalibrationPolynomialHPC& p) { p.SetArgRangeMax(1.0); },
        [](ICalibrationPolynomialHPC& p) {
            // A relative change of 1e-15 in a coefficient already makes the polynomials differ.
            p.SetCoefficients({0.0, 1e-6 * (1.0 + 1e-15)});
        },
        [](ICalibrationPolynomialHPC& p) {
            // The added zero leaves the function the same, but the number of coefficients differs,
            // and that is enough.
            p.SetCoefficients({0.0, 1e-6, 0.0});
        },
    };
    const auto source = CreateCalibrationPolynomialHPC(kSmooth, 1.5, 2.5, 100.0, 1000.0);
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        SCOPED_TRACE(i);
        // A fresh clone for each entry keeps one change from hiding the next.
        const auto changed = CloneShared(source);
        ASSERT_TRUE(changed->IsEqual(source));
        changes[i](*changed);
        EXPECT_FALSE(source->IsEqual(changed));
        EXPECT_FALSE(changed->IsEqual(source));
    }
    // The product is about 4e-16 away from 1.5, a difference of rounding size, which the
    // comparison of c0 tolerates.
    const auto nearly = CreateCalibrationPolynomialHPC(kSmooth, 1.5 * (1.0 + 2e-16), 2.5, 100.0, 1000.0);
    EXPECT_TRUE(source->IsEqual(nearly));
    // Equal coefficients are not enough: a polynomial of another class is not equal.
    EXPECT_FALSE(source->IsEqual(CreateCalibrationPolynomialSimple({0.0, 1e-6}, 0.0, 0.0, 0.0)));
}

TEST(CalibrationPolynomialHPC, Texts) {
    const auto polynomial = CreateCalibrationPolynomialHPC({0.5, 1e-6}, 1.5, 2.5, 100.0, 1000.0);
    polynomial->SetParentMass(1234.5678);
    EXPECT_EQ(polynomial->GetOrder(), 1);
    // The printed form rounds to six significant digits, so 1234.5678 appears as 1234.57. The
    // serialized text further down writes its coefficients with far more digits.
    EXPECT_EQ(polynomial->ToString(),
              "\tCalibrationPolynomialHPC[ \n"
              "\t\tc0 = 1.5, c2 = 2.5, global mass range = [100,1000]\n"
              "\t\tparent mass = 1234.57, arg range = [0,0]\n"
              "\t\torder = 1, coefficients = (0.5,1e-06)\n"
              "\t] \n");
    // The x stays in front, so Serialize appends. That is why the text is cleared before the next
    // use.
    std::string text = "x";
    std::dynamic_pointer_cast<ICalibrationSerializationConstants>(polynomial)->Serialize(text);
    EXPECT_EQ(text,
              "x V1.0CHPCData  Order 1 vCoeff V1.0VectorDouble 2 0.5 9.99999999999999955e-07  c2 2.5 c0 1.5 "
              "minMass 100 maxMass 1000 bUse 0 endCHPCData ");

    const auto empty = CreateCalibrationPolynomialHPC({}, 0.0, 0.0, 0.0, 0.0);
    EXPECT_EQ(empty->GetOrder(), -1);
    text.clear();
    std::dynamic_pointer_cast<ICalibrationSerializationConstants>(empty)->Serialize(text);
    // The order -1 of an empty polynomial is written as an unsigned 32-bit number, hence
    // 4294967295. On its own a polynomial reports bUse 0; the transformator's text puts in its own
    // flag.
    EXPECT_EQ(
        text,
        " V1.0CHPCData  Order 4294967295 vCoeff V1.0VectorDouble 0  c2 0 c0 0 minMass 0 maxMass 0 bUse 0 "
        "endCHPCData ");
    EXPECT_EQ(
        empty->ToString(),
        "\tCalibrationPolynomialHPC[ \n\t\tc0 = 0, c2 = 0, global mass range = [0,0]\n\t\tparent mass = 0, "
        "arg range = [0,0]\n\t\torder = -1, coefficients = ()\n\t] \n");
    EXPECT_EQ(std::dynamic_pointer_cast<ICalibrationDeserializationConstants>(empty)->Deserialize("1 2"),
              "1 2");
}

TEST(CalibrationTransformatorHPC, TextFormCarriesTheHpcSectionAndTheInnerData) {
    const auto hpc = std::make_shared<CalibrationTransformatorHPC>(
        SquareRootTof(), CreateCalibrationPolynomialHPC({0.5, 1e-6}, 1.5, 2.5, 100.0, 1000.0));
    // The index offset appears nowhere in the expected text, so the text alone does not carry it.
    hpc->SetIndexOffset(2.5);
    const std::string tofData =
        "V3.0CTOFCalibrationConstants 0 1 0 1000000000000 0 -1 V3.0CTOFCalibrationConstants 0 1 0 "
        "1000000000000 "
        "0 -1  ";
    const std::string section =
        " V1.0CHPCData  Order 1 vCoeff V1.0VectorDouble 2 0.5 9.99999999999999955e-07  c2 2.5 c0 1.5 minMass "
        "100 "
        "maxMass 1000 bUse 1 endCHPCData ";
    std::string text;
    hpc->SerializeToString(text);
    // Without an index bounds checker the header has flag 0 and the limits of a 32-bit integer.
    // The checker below changes this part to 1 10 2000.
    EXPECT_EQ(text, "V3.0CCalibrator 1 1 3 0 -2147483648 2147483647 " + section + tofData);

    // The decorator's own data part is the inner transformator's whole text.
    std::string innerText;
    std::dynamic_pointer_cast<ICalibrationSerializationTransformators>(hpc->GetDecoratedTransformator())
        ->SerializeToString(innerText);
    std::string data;
    hpc->SerializeDataToString(data);
    EXPECT_EQ(data, innerText);

    // Found below an index bounds checker too; the flag follows the transformator.
    hpc->SetUse(false);
    const auto checker = std::make_shared<CalibrationTransformatorIndexBoundsChecker>(hpc, 10.0, 2000.0);
    // The string still holds the earlier text. SerializeToString replaces it, whereas the
    // polynomial's Serialize appends.
    checker->SerializeToString(text);
    std::string unused = section;
    unused.replace(unused.find("bUse 1"), 6, "bUse 0");
    EXPECT_EQ(text, "V3.0CCalibrator 1 1 3 1 10 2000 " + unused + tofData);
}

TEST(CalibrationTransformatorHPC, BlobIsTheInnerBlockThenTheHpcBlock) {
    const auto hpc = std::make_shared<CalibrationTransformatorHPC>(
        SquareRootTof(), CreateCalibrationPolynomialHPC({0.5, -1e-6}, 1.5, 2.5, 100.0, 1000.0));
    std::vector<unsigned char> blob{0xAA};
    hpc->SerializeToBlob(blob);
    // The inner block takes 5 * 8 = 40 bytes. The fixed part of the HPC block takes 4 * 8 + 1 + 1
    // + 2 + 4 = 40 as well, so the stored start of the coefficients counts from the beginning of
    // the HPC block, not of the blob.
    const auto expected = lumivane::test::ByteBuilder()
                              .U8(0xAA)
                              .F64(0.0)  // TOF block: time delay, time base, c0, c1, c2
                              .F64(1.0)
                              .F64(0.0)
                              .F64(1e12)
                              .F64(0.0)
                              .F64(1.5)  // HPC block: c0, c2, mass range
                              .F64(2.5)
                              .F64(100.0)
                              .F64(1000.0)
                              .U8(1)  // use
                              .U8(0)
                              .U16(2)   // coefficient count
                              .U32(40)  // start of the coefficients
                              .F64(0.5)
                              .F64(-1e-6)
                              .Take();
    EXPECT_EQ(blob, expected);

    hpc->SetUse(false);
    hpc->SetPolynomial(CreateCalibrationPolynomialHPC({}, 0.0, 0.0, 0.0, 0.0));
    // SerializeToBlob appends, so the offsets below hold only for a vector that starts empty.
    blob.clear();
    hpc->SerializeToBlob(blob);
    ASSERT_EQ(blob.size(), 80u);
    // Byte 72 is 40 bytes of the inner block plus 32 bytes of doubles, the place of the use flag.
    // Without coefficients the blob ends after the two fixed parts, at 80 bytes.
    EXPECT_EQ(blob[72], 0);
    EXPECT_EQ(lumivane::test::ByteBuilder().U16(0).U32(40).Take(),
              std::vector<unsigned char>(blob.begin() + 74, blob.end()));
}

TEST(CalibrationTransformatorHPC, PrintedForm) {
    const auto hpc = Hpc(kShift);
    // The expected text is put together from the parts' own printed forms, so a change in one of
    // those does not break this test.
    EXPECT_EQ(hpc->ToString(), "CalibrationTransformatorHPC[ V3.0CTOFCalibrationConstants\n" +
                                   hpc->GetDecoratedTransformator()->ToString() +
                                   hpc->GetPolynomial()->ToString() + "] \n");
}
