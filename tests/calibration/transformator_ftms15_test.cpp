// The FTMS15 transformator: the continued root of the quadratic frequency law, its degenerate
// form, the flag that nothing reads, the data text and the factory route.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "calibration-core/src/constants/calibration_constants_creation.h"
#include "calibration-core/src/transformation/factory/calibration_transformator_factory.h"
#include "calibration-core/src/transformation/ftms/calibration_transformator_ftms04.h"
#include "calibration-core/src/transformation/ftms/calibration_transformator_ftms15.h"
#include "calibration-core/src/transformation/policies/flipped_quadratic.h"

using namespace qorv::calibration;
using namespace qorv::calibration::Transformation;

namespace {

// Checks the FTMS15 mass law raw = alpha * u * u + freqHigh * u + beta with u = 1 / mass, and the
// quadratic solver that inverts it. The solver is tested alone first, at its vertex and in its
// linear form, then through transformators built on one shared 1000-point axis. With alpha 0 the
// results are compared with FTMS04. The remaining tests cover the flag, the serialized forms and
// the factory.
ICalibrationConstantsPhysicalFTMSPtr Physical() {
    auto physical = Constants::CreateCalibrationConstantsPhysicalFTMS();
    physical->SetSize(1000);
    physical->SetFreqLow(100000.0);
    physical->SetFreqWidth(50000.0);
    return physical;
}

// Beta is added here, while FTMS04 subtracts its own, so the same law needs the opposite sign.
std::shared_ptr<CalibrationTransformatorFTMS15> Make(double alpha, double beta, double freqHigh,
                                                     int mode = 1) {
    return std::make_shared<CalibrationTransformatorFTMS15>(
        Constants::CreateCalibrationConstantsFunctionalFTMS1356(alpha, beta, freqHigh, mode), Physical());
}

std::string RuntimeMessage(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "<no exception>";
}

}  // namespace

TEST(FlippedQuadraticSolver, BranchesMeetAtTheVertex) {
    // All four sign pairs are tried. For c1 = 2 and c2 = 1 the vertex is at u = -1 with raw 2. A
    // step of 1e-10 to one side moves the real root by about 1e-5; on the other side no real root
    // exists, and the continued result must still stay within 1e-4 of the vertex.
    for (const double c1 : {2.0, -2.0}) {
        for (const double c2 : {1.0, -1.0}) {
            const double c0 = 3.0;
            const double vertexRaw = c0 - c1 * c1 / (4.0 * c2);
            const double vertex = -c1 / (2.0 * c2);
            for (const double step : {0.0, 1e-10, -1e-10}) {
                EXPECT_NEAR(qorv::calibration::detail::solveFlippedContinuedQuadraticEquation(
                                c0, c1, c2, vertexRaw + step),
                            vertex, 1e-4)
                    << c1 << " " << c2 << " " << step;
            }
            // On the real branch the root solves the equation.
            const double u =
                qorv::calibration::detail::solveFlippedContinuedQuadraticEquation(c0, c1, c2, c0 + c2 * 5.0);
            // The discriminant is 4 + 20 = 24 for each sign pair, so this raw value always has a
            // real root.
            EXPECT_NEAR(c2 * u * u + c1 * u + c0, c0 + c2 * 5.0, 1e-12);
        }
    }
    // Without a quadratic term the solver takes the straight line: (9 - 1) / 4 = 2. The next two
    // calls show that it refuses a falling or a constant line.
    EXPECT_EQ(qorv::calibration::detail::solveFlippedContinuedQuadraticEquation(1.0, 4.0, 0.0, 9.0), 2.0);
    EXPECT_EQ(RuntimeMessage([] {
                  qorv::calibration::detail::solveFlippedContinuedQuadraticEquation(1.0, -4.0, 0.0, 9.0);
              }).rfind("Case b*x + c with negative slope.", 0),
              0u);
    EXPECT_EQ(RuntimeMessage([] {
                  qorv::calibration::detail::solveFlippedContinuedQuadraticEquation(1.0, 0.0, 0.0, 9.0);
              }).rfind("Polynomial is constant.", 0),
              0u);
}

TEST(FTMS15Transformator, QuadraticLawAndItsInverse) {
    const auto t = Make(2.0e6, 3.0, 1.0e8);
    EXPECT_EQ(t->GetCalibrationStrategy(), 3);
    for (const double mass : {50.0, 400.0, 3000.0}) {
        const double u = 1.0 / mass;
        // For mass 400 this is 12.5 + 250000 + 3 = 250015.5. The comparison is exact, so the order
        // of the additions matters; the way back is only held to a relative 1e-12.
        EXPECT_EQ(t->MassToRaw(mass), u * u * 2.0e6 + (1.0e8 * u + 3.0));
        EXPECT_NEAR(t->RawToMass(t->MassToRaw(mass)), mass, mass * 1e-12);
    }
    // Without the quadratic term the inverse is the FTMS04 law (whose beta is stored negated).
    const auto linear = Make(0.0, -12.5, 1.0e8);
    const CalibrationTransformatorFTMS04 ftms04(
        Constants::CreateCalibrationConstantsFunctionalFTMS04(12.5, 1.0e8), Physical());
    for (const double raw : {1.0e5, 1.2e5, 1.5e5}) {
        EXPECT_EQ(linear->RawToMass(raw), ftms04.RawToMass(raw));
    }
    // Indices -5 and 1200 lie outside the 1000 points, so the clamps have to agree with FTMS04
    // too.
    for (const int index : {-5, 0, 500, 999, 1200}) {
        EXPECT_EQ(linear->IndexToMass(index), ftms04.IndexToMass(index));
    }
    // A falling or constant law cannot be inverted.
    EXPECT_THROW(Make(0.0, 1.0, -1.0e8)->IndexToMass(3), std::runtime_error);
    EXPECT_THROW(Make(0.0, 1.0, 0.0)->RawToMass(1.0), std::runtime_error);
    // The vector form must report the failure as the same exception type as the scalar form.
    std::vector<double> raws(300, 1.0e5);
    EXPECT_THROW(Make(0.0, 1.0, 0.0)->RawToMass(raws), std::runtime_error);
}

TEST(FTMS15Transformator, FlagTakesNoPartAnywhere) {
    const auto t = Make(2.0e6, 3.0, 1.0e8);
    EXPECT_FALSE(t->GetFlipped());
    std::string before;
    t->SerializeDataToString(before);
    const double mass = t->IndexToMass(17);
    t->SetFlipped(true);
    EXPECT_TRUE(t->GetFlipped());
    std::string after;
    t->SerializeDataToString(after);
    EXPECT_EQ(after, before);
    EXPECT_EQ(t->IndexToMass(17), mass);
    const auto clone = std::dynamic_pointer_cast<CalibrationTransformatorFTMS15>(t->Clone());
    ASSERT_TRUE(clone);
    // The flag is not copied to the clone, and equality ignores the difference.
    EXPECT_FALSE(clone->GetFlipped());
    EXPECT_TRUE(clone->IsEqual(t));
    EXPECT_EQ(t->ToString().rfind("CalibrationTransformatorFTMS15[ V3.0CICRCalibrationConstants\n", 0), 0u);
}

TEST(FTMS15Transformator, DataTextAndBlock) {
    const auto t = Make(0.5, 3.0, 1.0e8);
    std::string text;
    t->SerializeDataToString(text);
    const std::string copy = "V3.0CICRCalibrationConstants 0.5 3 100000000 0 1000 1 0 100000 50000 ";
    EXPECT_EQ(text, copy + copy + " ");
    EXPECT_EQ(t->GetLegacyCalibrationType(), 257);
    std::vector<unsigned char> blob(3, 0x11);
    t->SerializeToBlob(blob);
    // The three bytes already present are kept, and the block has the same 56 bytes as for FTMS04.
    EXPECT_EQ(blob.size(), 3u + 56u);
    EXPECT_EQ(blob[3], 1);  // the calibration mode, little-endian
}

TEST(FTMS15Transformator, FactoryBuildsModesOneAndFive) {
    const auto factory = CreateCalibrationTransformatorFactory();
    // The mode selects the class, but the constants must fit it: mode 1 with FTMS04 constants is
    // refused.
    for (const int mode : {1, 5}) {
        const auto t = factory->createTransformator(
            Constants::CreateCalibrationConstantsFunctionalFTMS1356(0.5, 3.0, 1.0e8, mode), Physical());
        ASSERT_TRUE(std::dynamic_pointer_cast<CalibrationTransformatorFTMS15>(t)) << mode;
        EXPECT_EQ(t->GetCalibMode(), mode);
    }
}
