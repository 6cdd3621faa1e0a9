// The TOF and TOF2 transformators: their formulas, errors, legacy types, text forms, mass ranges
// and legacy block images.

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "calibration-core/src/constants/calibration_constants_creation.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_serialization_constants.h"
#include "calibration-core/src/transformation/calibration_transformator_linear.h"
#include "calibration-core/src/transformation/calibration_transformator_tof.h"
#include "calibration-core/src/transformation/calibration_transformator_tof2.h"
#include "calibration-core/src/transformation/calibration_transformator_tof2_cubic.h"
#include "calibration-core/src/transformation/conversion/cco_conversion_util.h"
#include "calibration-core/src/transformation/modeinfo/measurement_mode_info.h"
#include "tests/calibration/team_budget.h"
#include "tests/support/byte_builder.h"

using namespace qorv::calibration;
using namespace qorv::calibration::Transformation;
using lumivane::test::ByteBuilder;

namespace {

// With the defaults, delay 0 and interval 1, an index has the same value as its flight time. The
// formula tests can therefore pass 0.3 to DIndexToMass and to RawToMass and expect the same
// outcome.
ICalibrationConstantsPhysicalPtr Physical(double delay = 0.0, double interval = 1.0) {
    return Constants::CreateCalibrationConstantsPhysicalTOF(delay, interval);
}
// The first-order coefficient used below is sqrt(1e12 / c1), not c1 itself. The frequent choice c1
// = 1e12 makes it 1, which keeps expected values computable by hand; c1 = 2.5e11 makes it 2.
ICalibrationConstantsFunctionalPtr Tof(double c0, double c1, double c2) {
    return Constants::CreateCalibrationConstantsFunctionalTOF1(c0, c1, c2);
}
// The cubic coefficient is fixed at 0 because the callers are linear and quadratic transformators.
// Tests that need a cubic term call the five-argument factory directly.
ICalibrationConstantsFunctionalPtr Tof2(double c0, double c1, double c2, double c4) {
    return Constants::CreateCalibrationConstantsFunctionalTOF2(c0, c1, c2, 0.0, c4);
}
// The default argument is evaluated on each call, so transformators made without explicit physical
// constants do not share one object through this helper.
template <class T>
std::shared_ptr<T> Make(ICalibrationConstantsFunctionalPtr f,
                        ICalibrationConstantsPhysicalPtr p = Physical()) {
    return std::make_shared<T>(std::move(f), std::move(p));
}

TEST(TofTransformator, FormulasOfTheLinearAndQuadraticPolicies) {
    // With t0 = 0 and first-order coefficient 1 the flight time is the signed square root of the
    // mass: 4 gives 2 and -4 gives -2. The inverse squares and keeps the sign.
    const auto linear = Make<CalibrationTransformatorTOFLinear>(Tof(0.0, 1e12, 0.0));
    EXPECT_DOUBLE_EQ(linear->MassToRaw(4.0), 2.0);
    EXPECT_DOUBLE_EQ(linear->RawToMass(2.0), 4.0);
    EXPECT_DOUBLE_EQ(linear->RawToMass(-2.0), -4.0);
    EXPECT_DOUBLE_EQ(linear->MassToRaw(-4.0), -2.0);
    EXPECT_EQ(linear->RawToMass(0.0), 0.0);

    // Here t = u + u^2 with u = sqrt(m), so mass 4 gives 2 + 4 = 6. Back from 6, u^2 + u - 6 = 0
    // has the positive root u = 2, hence mass 4. Negative times mirror this.
    const auto quadratic = Make<CalibrationTransformatorTOFQuadratic>(Tof(0.0, 1e12, 1.0));
    EXPECT_DOUBLE_EQ(quadratic->MassToRaw(4.0), 6.0);
    EXPECT_DOUBLE_EQ(quadratic->RawToMass(6.0), 4.0);
    EXPECT_DOUBLE_EQ(quadratic->RawToMass(-6.0), -4.0);

    // With k2 = 0 the quadratic inverse is the linear one.
    const auto flat = Make<CalibrationTransformatorTOFQuadratic>(Tof(3.0, 2.5e11, 0.0));
    const auto reference = Make<CalibrationTransformatorTOFLinear>(Tof(3.0, 2.5e11, 0.0));
    // The times lie on both sides of t0 = 3, and the first-order coefficient is 2: time 10 gives u
    // = 3.5 and mass 12.25, time 1 gives u = -1 and mass -1. The value 3 itself is left out, as
    // its mass of zero would reduce the relative tolerance to zero.
    for (double raw : {-50.0, 1.0, 3.5, 10.0, 1000.0}) {
        EXPECT_NEAR(flat->RawToMass(raw), reference->RawToMass(raw),
                    1e-12 * std::abs(reference->RawToMass(raw)));
    }
    EXPECT_EQ(linear->GetFunctionalDegree(), 1);
    EXPECT_EQ(quadratic->GetFunctionalDegree(), 2);
}

TEST(TofTransformator, NegativeDiscriminantIsALogicErrorSeriallyAndABatchFailureInParallel) {
    // k1 = 1, k2 = -1: no real root beyond 0.25 from t0.
    const auto t = Make<CalibrationTransformatorTOFQuadratic>(Tof(0.0, 1e12, -1.0));
    // The root needs 1 - 4t >= 0, with t the distance from t0. At 0.2 this is 0.2 and a root
    // exists; at 0.3 it is -0.2. The negative side fails at the same distance because the mapping
    // is odd.
    EXPECT_NO_THROW(t->RawToMass(0.2));
    EXPECT_THROW(t->RawToMass(0.3), std::logic_error);
    EXPECT_THROW(t->RawToMass(-0.3), std::logic_error);
    EXPECT_THROW(t->DIndexToMass(0.3), std::logic_error);
    // Ten values are converted serially, so the exception of the scalar conversion reaches the
    // caller with its own type and text. For 1.0 the discriminant is -3.
    std::vector<double> few(10, 1.0);
    try {
        t->RawToMass(few);
        FAIL();
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(
            e.what(),
            "complex valued solution in computation due to invalid calibration constants/value range");
    }
    // One hundred values take the parallel path, where a failure is reported for the batch as a
    // whole. std::runtime_error and std::logic_error are unrelated types, so a handler for one
    // does not catch the other: callers that handle bad constants must expect both, depending on
    // the batch size.
    std::vector<double> many(100, 1.0);
    try {
        t->RawToMass(many);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Transformation failed, most likely due to bad calibration constants.");
    }
}

TEST(TofTransformator, SerialBatchStopsAtTheFailingValueAndLetsNaNPass) {
    const auto t = Make<CalibrationTransformatorTOFQuadratic>(Tof(0.0, 1e12, -1.0));
    // A size of 99 stays one below the batch that fails with the parallel error in the test above.
    // Dividing by 98 spreads the values from 0 to exactly 0.2, inside the 0.25 limit, so a failure
    // can come only from a value planted later.
    std::vector<double> raws(99);
    for (std::size_t i = 0; i < raws.size(); ++i) raws[i] = 0.2 * static_cast<double>(i) / 98.0;
    // A NaN converts to NaN without a failure, and every other value as the scalar form does.
    auto withNaN = raws;
    withNaN[10] = std::nan("");
    std::vector<double> masses;
    ASSERT_NO_THROW(t->RawToMass(withNaN, masses));
    EXPECT_TRUE(std::isnan(masses[10]));
    // Starting behind the NaN shows that the conversion carried on past it. Index 10 needs the
    // separate isnan check, since a NaN never compares equal, not even to itself.
    for (std::size_t i = 11; i < raws.size(); ++i) ASSERT_EQ(masses[i], t->RawToMass(raws[i]));

    // A value without a real root stops the batch there: the values before it are converted, in
    // place the rest stay as they were, into a destination the rest stay zero.
    auto failing = raws;
    // 0.3 lies beyond the 0.25 limit, so entry 60 is the single value without a real root, with
    // valid ones on both sides of it.
    failing[60] = 0.3;
    auto inPlace = failing;
    EXPECT_THROW(t->RawToMass(inPlace), std::logic_error);
    // The old content is too short, so the size check below shows that the destination was resized
    // even though the call threw.
    std::vector<double> dest(5, 7.0);
    EXPECT_THROW(t->RawToMass(failing, dest), std::logic_error);
    ASSERT_EQ(dest.size(), failing.size());
    for (std::size_t i = 0; i < 60; ++i) {
        ASSERT_EQ(inPlace[i], t->RawToMass(raws[i])) << i;
        ASSERT_EQ(dest[i], inPlace[i]) << i;
    }
    // The range includes the failing entry itself. The later entries are non-zero and valid, so in
    // place they show that nothing was converted after the failure, and the zeros in the
    // destination show that the raw times were not copied over.
    for (std::size_t i = 60; i < failing.size(); ++i) {
        ASSERT_EQ(inPlace[i], failing[i]) << i;
        ASSERT_EQ(dest[i], 0.0) << i;
    }
}

TEST(TofTransformator, ConstantsWithoutTheNeededViewsAreRefused) {
    // Both refusals happen in the constructor: linear constants lack what a TOF transformator
    // needs, and TOF constants lack the mass shift that a TOF2 transformator needs.
    const auto linearConstants = Constants::CreateCalibrationConstantsFunctionalLinear();
    EXPECT_THROW(Make<CalibrationTransformatorTOFQuadratic>(linearConstants), std::invalid_argument);
    EXPECT_THROW(Make<CalibrationTransformatorTOF2Linear>(Tof(0.0, 1e12, 0.0)), std::invalid_argument);
    // A refused setter keeps the previous constants and caches.
    const auto t = Make<CalibrationTransformatorTOF2Quadratic>(Tof2(0.0, 1e12, 1.0, 0.0));
    // The old constants give 2 + 4 = 6 for mass 4. Had the refused ones been taken over, the
    // coefficient would be sqrt(1e12 / 4e12) = 0.5 and the result 1, so the 6 below tells the two
    // apart.
    EXPECT_THROW(t->SetFunctionalConstants(Tof(0.0, 4e12, 0.0)), std::invalid_argument);
    EXPECT_DOUBLE_EQ(t->MassToRaw(4.0), 6.0);
    // Mass ranges need the constants of their own family.
    const auto mixed = Make<CalibrationTransformatorTOFQuadratic>(Tof2(0.0, 1e12, 0.0, 0.0));
    EXPECT_THROW(mixed->monotonicMassRange(10.0), std::invalid_argument);
}

TEST(Tof2Transformator, ShiftMovesTheMassAndZeroShiftIsTof) {
    const double c4 = 2.5;
    const auto t = Make<CalibrationTransformatorTOF2Linear>(Tof2(7.0, 1e12, 0.0, c4));
    // At t0 the root u is 0, so the mass is 0 - c4 = -2.5. In the other direction mass 1.5 plus
    // the shift is 4, u is 2 and the flight time 7 + 2 = 9.
    EXPECT_DOUBLE_EQ(t->RawToMass(7.0), -c4);
    EXPECT_DOUBLE_EQ(t->MassToRaw(4.0 - c4), 9.0);
    const auto q = Make<CalibrationTransformatorTOF2Quadratic>(Tof2(0.0, 1e12, 1.0, c4));
    EXPECT_DOUBLE_EQ(q->MassToRaw(4.0 - c4), 6.0);
    EXPECT_DOUBLE_EQ(q->RawToMass(6.0), 4.0 - c4);

    // With a zero shift the two families must agree bit for bit, hence EXPECT_EQ without a
    // tolerance. The uneven constants keep the agreement from resting on round intermediate
    // values.
    const auto tof2 =
        Make<CalibrationTransformatorTOF2Quadratic>(Tof2(1.5, 3e11, 2e-4, 0.0), Physical(5.0, 0.25));
    const auto tof = Make<CalibrationTransformatorTOFQuadratic>(Tof(1.5, 3e11, 2e-4), Physical(5.0, 0.25));
    for (double index : {0.0, 10.5, 5000.0}) {
        EXPECT_EQ(tof2->DIndexToMass(index), tof->DIndexToMass(index));
    }
}

TEST(TofFamily, RoundTripOverRealisticGrids) {
    // Flight times of tens of microseconds (ns) for masses 100 to 100000, 0.5 ns samples.
    const double c0 = 150.0;
    const double c1 = 4.0e7;
    const std::vector<ICalibrationTransformatorPtr> all = {
        Make<CalibrationTransformatorTOFLinear>(Tof(c0, c1, 0.0), Physical(100.0, 0.5)),
        Make<CalibrationTransformatorTOFQuadratic>(Tof(c0, c1, 1e-3), Physical(100.0, 0.5)),
        Make<CalibrationTransformatorTOF2Linear>(Tof2(c0, c1, 0.0, 0.3), Physical(100.0, 0.5)),
        Make<CalibrationTransformatorTOF2Quadratic>(Tof2(c0, c1, 1e-3, 0.3), Physical(100.0, 0.5))};
    for (const auto& t : all) {
        // The first-order coefficient is sqrt(1e12 / 4e7), about 158.11, and sqrt(100000) is about
        // 316.23, so the heaviest mass flies about 50000 ns plus t0. The bound guards against
        // constants that would make the grid unrealistically short.
        EXPECT_GT(t->MassToRaw(100000.0), 20000.0);
        // The factor 1.37 spaces the masses evenly on a logarithmic scale, and the tolerance grows
        // with the mass, so light and heavy ions are held to the same relative accuracy.
        for (double mass = 100.0; mass <= 100000.0; mass *= 1.37) {
            EXPECT_NEAR(t->DIndexToMass(t->MassToDIndex(mass)), mass, 1e-12 * mass) << t->ToString();
        }
    }
}

TEST(TofFamily, VectorFormsGiveTheScalarBitsOnEveryPath) {
    const double c0 = 150.0;
    const double c1 = 4.0e7;
    const std::vector<ICalibrationTransformatorPtr> all = {
        Make<CalibrationTransformatorTOFLinear>(Tof(c0, c1, 0.0), Physical(100.0, 0.5)),
        Make<CalibrationTransformatorTOFQuadratic>(Tof(c0, c1, 1e-3), Physical(100.0, 0.5)),
        Make<CalibrationTransformatorTOF2Linear>(Tof2(c0, c1, 0.0, 0.3), Physical(100.0, 0.5)),
        Make<CalibrationTransformatorTOF2Quadratic>(Tof2(c0, c1, 1e-3, 0.3), Physical(100.0, 0.5)),
        Make<CalibrationTransformatorTOF2Cubic>(
            Constants::CreateCalibrationConstantsFunctionalTOF2(c0, c1, 1e-3, 1e-7, 0.3),
            Physical(100.0, 0.5))};
    // Scoped to the whole test, so that each batch below runs under this budget.
    const lumivane::test::ScopedTeamBudget alwaysATeam(0);
    // Read before the loops change the thread count. That setting outlives the test, so the value
    // is needed again at the end to restore it for whatever runs next in the process.
    const int defaultThreads = omp_get_max_threads();
    for (const auto& t : all) {
        // 99 and 100 sit on either side of the size at which a failing batch changes its error
        // type; 10000 gives a team plenty of work.
        for (const std::size_t n : {99u, 100u, 10000u}) {
            // Indices before t0 too: negative masses by odd symmetry.
            std::vector<double> indices(n);
            // With delay 100 and interval 0.5, t0 = 150 falls on index 100. The step from i = 82
            // (98.6) to i = 83 (105.9) crosses it, so even the smallest batch holds values on both
            // sides.
            for (std::size_t i = 0; i < n; ++i) indices[i] = static_cast<double>(i) * 7.3 - 500.0;
            std::vector<double> expected(n);
            // The reference comes from the scalar form, one value at a time. The comparisons below
            // are exact, so a batch must not use a faster but differently rounded formula.
            for (std::size_t i = 0; i < n; ++i) expected[i] = t->DIndexToMass(indices[i]);
            for (const int threads : {1, defaultThreads}) {
                omp_set_num_threads(threads);
                std::vector<double> masses;
                t->DIndexToMass(indices, masses);
                ASSERT_EQ(masses, expected) << n << " values, " << threads << " threads, " << t->ToString();
                // The two-argument call above must leave its input alone, since the same indices
                // are copied here for the in-place form.
                auto inPlace = indices;
                t->DIndexToMass(inPlace);
                ASSERT_EQ(inPlace, expected) << n << " values, " << threads << " threads";
                std::vector<double> raws;
                // The computed masses serve as input for the way back. The results are compared
                // with the scalar form of each step and not with the starting values, because a
                // round trip is not exact to the last bit.
                t->MassToRaw(masses, raws);
                std::vector<double> back;
                t->RawToMass(raws, back);
                for (std::size_t i = 0; i < n; ++i) {
                    ASSERT_EQ(raws[i], t->MassToRaw(masses[i]));
                    ASSERT_EQ(back[i], t->RawToMass(raws[i]));
                }
                std::vector<double> range;
                // Both ends are included: -50 to 5000 yields 5051 values, with index -50 at
                // position 0, which is why the loop adds 50.
                t->IndexToMass(-50, 5000, range);
                for (int i = -50; i <= 5000; ++i)
                    ASSERT_EQ(range[static_cast<std::size_t>(i + 50)], t->IndexToMass(i));
            }
        }
    }
    omp_set_num_threads(defaultThreads);
}

TEST(TofFamily, LegacyTypesFollowKeyAndCompensation) {
    const auto key = std::make_shared<MeasurementModeInfo>(1, 3, 4, 2);
    const auto tofTc = Constants::CreateCalibrationConstantsFunctionalTOF1TemperatureCompensation(
        0.0, 1e12, 0.0, std::vector<double>{25.0}, std::vector<double>{1.5}, 1);
    const auto tof2Tc = Constants::CreateCalibrationConstantsFunctionalTOF2TemperatureCompensation(
        0.0, 1e12, 0.0, 0.0, 0.0, std::vector<double>{25.0}, std::vector<double>{1.5}, 3);
    struct Case {
        ICalibrationTransformatorPtr transformator;
        std::uint16_t plain, keyed;
    };
    // The two numbers are the legacy type without and with a key. Compensation and key each select
    // a different block layout, so the four combinations give four types per family: 1, 4, 3, 2
    // for TOF and 9, 11, 10, 12 for TOF2.
    const std::vector<Case> cases = {
        {Make<CalibrationTransformatorTOFLinear>(Tof(0.0, 1e12, 0.0)), 1, 4},
        {Make<CalibrationTransformatorTOFQuadratic>(tofTc), 3, 2},
        {Make<CalibrationTransformatorTOF2Linear>(Tof2(0.0, 1e12, 0.0, 0.0)), 9, 11},
        {Make<CalibrationTransformatorTOF2Quadratic>(tof2Tc), 10, 12}};
    for (const auto& c : cases) {
        // The cast yields a second pointer to the same object, so it sees the keys set through the
        // transformator interface afterwards.
        const auto blob = std::dynamic_pointer_cast<ICalibrationSerializationTransformators>(c.transformator);
        EXPECT_EQ(blob->GetLegacyCalibrationType(), c.plain);
        c.transformator->SetMeasurementModeInfo(key);
        EXPECT_EQ(blob->GetLegacyCalibrationType(), c.keyed);
        // Clearing the key must bring back the first type; otherwise a reused transformator would
        // be written in a layout that expects key bytes.
        c.transformator->SetMeasurementModeInfo(nullptr);
        EXPECT_EQ(blob->GetLegacyCalibrationType(), c.plain);
    }
    // The strategy is a number apart from the legacy type: the same constants without a key have
    // type 10 in the table above.
    EXPECT_EQ(Make<CalibrationTransformatorTOF2Quadratic>(tof2Tc)->GetCalibrationStrategy(), 13);
}

// Builds the expected text from the constants themselves, physical before functional, so the tests
// below pin the order and framing but not the number format.
std::string TextOf(const ICalibrationConstantsPhysicalPtr& p, const ICalibrationConstantsFunctionalPtr& f) {
    std::string text;
    std::dynamic_pointer_cast<ICalibrationSerializationConstants>(p)->Serialize(text);
    std::dynamic_pointer_cast<ICalibrationSerializationConstants>(f)->Serialize(text);
    return text;
}

TEST(TofFamily, DataTextAndPrintedForm) {
    const auto p = Physical(3.0, 0.5);
    const auto f = Tof(1.0, 2e9, 0.0);
    const auto t = Make<CalibrationTransformatorTOFLinear>(f, p);
    std::string data;
    t->SerializeDataToString(data);
    const std::string once = TextOf(p, f);
    // The header and both constant texts appear twice, followed by a single space. The repetition
    // is part of the format and must be kept.
    EXPECT_EQ(data, "V3.0CTOFCalibrationConstants " + once + "V3.0CTOFCalibrationConstants " + once + " ");

    const auto f2 = Tof2(1.0, 2e9, 0.0, 0.5);
    const auto t2 = Make<CalibrationTransformatorTOF2Quadratic>(f2, p);
    // Emptied so that the next comparison sees the text of the second transformator alone.
    data.clear();
    t2->SerializeDataToString(data);
    const std::string once2 = TextOf(p, f2);
    EXPECT_EQ(data,
              "V1.0CTOF2CalibrationConstants " + once2 + "V1.0CTOF2CalibrationConstants " + once2 + " ");

    // Foreign functional constants print nothing, the rest still does.
    const auto mixed = Make<CalibrationTransformatorTOFQuadratic>(Tof2(0.0, 1e12, 0.0, 0.0), p);
    mixed->SetIndexOffset(2.0);
    EXPECT_EQ(mixed->ToString(), "CalibrationTransformatorTOFQuadratic[ V3.0CTOFCalibrationConstants\n" +
                                     p->ToString() + "\tIndex offset[2] \n\t]\n");
    // Searching backwards from position 0 can match only at the start, so this is a prefix check
    // that leaves the rest of the text open.
    EXPECT_EQ(
        t2->ToString().rfind("CalibrationTransformatorTOF2Quadratic[ V1.0CTOF2CalibrationConstants\n", 0),
        0u);
}

TEST(TofFamily, MassRanges) {
    const auto linear = Make<CalibrationTransformatorTOFLinear>(Tof(10.0, 1e12, 0.0));
    const auto range = linear->monotonicMassRange(50.0);
    // The range starts at zero although the formulas also accept negative masses.
    EXPECT_EQ(range.first, 0.0);
    EXPECT_TRUE(std::isinf(range.second));
    // A large acceptable error changes nothing here: the linear form returns its monotonic range
    // as the usable one.
    EXPECT_EQ(linear->usableMassRange(50.0, 123.0), range);

    // k2 < 0: the flight time rises up to sqrt(m) = r / (2 |k2|), i.e. m = 1 / (4 k2^2) = 25e4.
    const auto quadratic = Make<CalibrationTransformatorTOFQuadratic>(Tof(0.0, 1e12, -1e-3));
    // Past the turning point two masses share a flight time: sqrt(m) = 400 and 600 both give 240,
    // so the inverse could not tell 160000 from 360000. The checks let the upper end fall somewhat
    // short of 250000 but exceed it only by rounding.
    const auto bent = quadratic->monotonicMassRange(100.0);
    EXPECT_GE(bent.first, 0.0);
    EXPECT_LE(bent.second, 2.5e5 * (1 + 1e-9));
    EXPECT_GT(bent.second, 2.0e5);
    EXPECT_EQ(quadratic->usableMassRange(100.0, 0.0), bent);

    const double c4 = 3.0;
    const auto tof2 = Make<CalibrationTransformatorTOF2Linear>(Tof2(0.0, 1e12, 0.0, c4));
    const auto shifted = tof2->monotonicMassRange(10.0);
    // The shifted mass m + c4 must not be negative, so the range begins at -3 instead of 0. Mass
    // -4, tried below, gives -1 and is refused.
    EXPECT_EQ(shifted.first, -c4);
    EXPECT_TRUE(std::isinf(shifted.second));
    try {
        tof2->monotonicMassRange(-c4 - 1.0);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Mass->time mapping not defined for specified value of 'm0'");
    }
}

std::vector<unsigned char> Blob(const ICalibrationTransformatorPtr& t) {
    std::vector<unsigned char> blob;
    std::dynamic_pointer_cast<ICalibrationSerializationTransformators>(t)->SerializeToBlob(blob);
    return blob;
}

// Delay, interval, c0, c1 and c2 as five doubles, 40 bytes, which open each TOF block. The builder
// is taken by non-const reference, so callers need a named one and cannot pass a temporary.
ByteBuilder& TofPart(ByteBuilder& b) { return b.F64(100.0).F64(0.5).F64(150.0).F64(2e9).F64(1e-3); }
// Adds c3 and c4, which makes 56 bytes. The offsets stored in the compensated TOF2 blocks count
// from the start of this part.
ByteBuilder& Tof2Part(ByteBuilder& b) { return TofPart(b).F64(0.0).F64(0.3); }

TEST(TofFamilyBlocks, TofBlocksAsBytes) {
    const auto physical = Physical(100.0, 0.5);
    const auto key = std::make_shared<MeasurementModeInfo>(1, 3, 4, 2);  // acquisition, polarity, scan, level
    const auto plain = Make<CalibrationTransformatorTOFQuadratic>(Tof(150.0, 2e9, 1e-3), physical);
    ByteBuilder b1;
    EXPECT_EQ(Blob(plain), TofPart(b1).Take());
    plain->SetMeasurementModeInfo(key);
    ByteBuilder b4;
    // The key bytes are not in constructor order: (1, 3, 4, 2) is written as polarity 3,
    // acquisition 1, level 2, scan 4. Four distinct values make a swapped pair visible.
    EXPECT_EQ(Blob(plain), TofPart(b4).U8(3).U8(1).U8(2).U8(4).Take());

    const auto compensated = Make<CalibrationTransformatorTOFQuadratic>(
        Constants::CreateCalibrationConstantsFunctionalTOF1TemperatureCompensation(
            150.0, 2e9, 1e-3, std::vector<double>{25.0, 26.0}, std::vector<double>{1.5}, 3),
        physical);
    ByteBuilder b3;
    // Of the two temperatures only the first is written. The integer before it is 1 here and 0 in
    // the case without temperatures below, so it is not their count.
    EXPECT_EQ(Blob(compensated), TofPart(b3).I32(1).F64(25.0).Take());
    compensated->SetMeasurementModeInfo(key);
    ByteBuilder b2;
    // With a key the four bytes go between the integer and the temperature, and the coefficient
    // 1.5 follows, which the block without a key omits.
    EXPECT_EQ(Blob(compensated), TofPart(b2).I32(1).U8(3).U8(1).U8(2).U8(4).F64(25.0).F64(1.5).Take());

    const auto noTemperatures = Make<CalibrationTransformatorTOFLinear>(
        Constants::CreateCalibrationConstantsFunctionalTOF1TemperatureCompensation(
            150.0, 2e9, 0.0, std::vector<double>{}, std::vector<double>{1.5}, 2),
        physical);
    // Without temperatures the block keeps its size, with zeros in place of the integer and the
    // temperature. The bytes are spelled out because c2 is 0 here, unlike in TofPart.
    EXPECT_EQ(Blob(noTemperatures),
              ByteBuilder().F64(100.0).F64(0.5).F64(150.0).F64(2e9).F64(0.0).I32(0).F64(0.0).Take());
    // The key switches the same object to the reference layout, which cannot do without a
    // temperature, so writing throws instead of filling in zero.
    noTemperatures->SetMeasurementModeInfo(key);
    try {
        Blob(noTemperatures);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Invalid reference calibrator: no temperatures");
    }
}

TEST(TofFamilyBlocks, Tof2BlocksAsBytes) {
    const auto physical = Physical(100.0, 0.5);
    const auto key = std::make_shared<MeasurementModeInfo>(1, 3, 4, 2);
    const auto plain = Make<CalibrationTransformatorTOF2Quadratic>(Tof2(150.0, 2e9, 1e-3, 0.3), physical);
    ByteBuilder b9;
    EXPECT_EQ(Blob(plain), Tof2Part(b9).Take());
    plain->SetMeasurementModeInfo(key);
    ByteBuilder b11;
    EXPECT_EQ(Blob(plain), Tof2Part(b11).U8(3).U8(1).U8(2).U8(4).Take());

    const auto compensated = Make<CalibrationTransformatorTOF2Quadratic>(
        Constants::CreateCalibrationConstantsFunctionalTOF2TemperatureCompensation(
            150.0, 2e9, 1e-3, 0.0, 0.3, std::vector<double>{25.0, 26.0}, std::vector<double>{1.0, 2.0, 3.0},
            3),
        physical);
    ByteBuilder b10;
    // The 56 common bytes, the integer, the offset, the count and two bytes of padding add up to
    // 68, which is the stored offset: the temperatures start right there. The three coefficients
    // are not part of this block.
    EXPECT_EQ(Blob(compensated), Tof2Part(b10).I32(3).U32(68).U16(2).Fill(2).F64(25.0).F64(26.0).Take());
    compensated->SetMeasurementModeInfo(key);
    ByteBuilder b12;
    // Key and padding bring the block to 64 bytes, and the integer, two offsets and two counts to
    // 80. The two temperatures fill 80 to 96 and the three coefficients start at 96, matching the
    // stored offsets. A field added before them would shift both.
    EXPECT_EQ(Blob(compensated), Tof2Part(b12)
                                     .U8(3)
                                     .U8(1)
                                     .U8(2)
                                     .U8(4)
                                     .Fill(4)
                                     .I32(1)
                                     .U32(80)
                                     .U32(96)
                                     .U16(2)
                                     .U16(3)
                                     .F64(25.0)
                                     .F64(26.0)
                                     .F64(1.0)
                                     .F64(2.0)
                                     .F64(3.0)
                                     .Take());

    const auto noTemperatures = Make<CalibrationTransformatorTOF2Linear>(
        Constants::CreateCalibrationConstantsFunctionalTOF2TemperatureCompensation(
            150.0, 2e9, 0.0, 0.0, 0.3, std::vector<double>{}, std::vector<double>{1.0, 2.0, 3.0}, 2),
        physical);
    // Unlike the TOF reference block, this one can be written without temperatures: their count
    // and offset become 0, and the coefficients move up to offset 80.
    noTemperatures->SetMeasurementModeInfo(key);
    const auto bytes = Blob(noTemperatures);
    // Fixing the size first, 80 bytes plus three doubles, also guarantees that the 16 bytes
    // compared from position 64 exist.
    ASSERT_EQ(bytes.size(), 80u + 24u);
    const auto offsets = ByteBuilder().I32(0).U32(0).U32(80).U16(0).U16(3).Take();
    EXPECT_TRUE(std::equal(offsets.begin(), offsets.end(), bytes.begin() + 64));
}

TEST(TofFamilyBlocks, BlocksRefuseForeignConstantsAndMissingKeys) {
    // A linear transformator's constants are not TOF constants.
    const auto linear = std::make_shared<CalibrationTransformatorLinear>();
    qorv::nrxlegacy::CALIBRATION::TOF_CAL_PARAM tof;
    EXPECT_THROW(CCOConversionUtil::MapCCO2KVF(tof, linear), std::invalid_argument);
    qorv::nrxlegacy::CALIBRATION::TOF2CalibrationRefBlock ref;
    const auto tof2 = Make<CalibrationTransformatorTOF2Linear>(Tof2(0.0, 1e12, 0.0, 0.0));
    // The family is right this time, but no key has been set, and a reference block has to carry
    // one.
    EXPECT_THROW(CCOConversionUtil::MapCCO2KVF(ref, tof2), std::invalid_argument);
    EXPECT_THROW(CCOConversionUtil::MapTOFPhysicalConstants2KVF(
                     Constants::CreateCalibrationConstantsPhysicalLinear(), tof),
                 std::invalid_argument);
    // Fills in delay and interval alone. The same block went through the two refused calls above,
    // and c0, c1 and c2 still read 0, 1 and 0.
    CCOConversionUtil::MapTOFPhysicalConstants2KVF(Physical(4.0, 0.25), tof);
    EXPECT_EQ(tof.timeDelay, 4.0);
    EXPECT_EQ(tof.timeBase, 0.25);
    EXPECT_EQ(tof.c0, 0.0);
    EXPECT_EQ(tof.c1, 1.0);
    EXPECT_EQ(tof.c2, 0.0);
}

}  // namespace
