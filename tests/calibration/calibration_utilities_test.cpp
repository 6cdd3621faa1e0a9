// The decorator-chain search of the calibration utilities over raw bounds checker -> HPC -> TOF.

#include "calibration-core/src/utilities/calibration_utilities.h"

#include <gtest/gtest.h>

#include <memory>

#include "calibration-core/src/constants/calibration_constants_creation.h"
#include "calibration-core/src/transformation/boundscheckers/calibration_transformator_bounds_checkers.h"
#include "calibration-core/src/transformation/calibration_transformator_tof.h"
#include "calibration-core/src/transformation/hpc/calibration_polynomial_hpc.h"
#include "calibration-core/src/transformation/hpc/calibration_transformator_hpc.h"

using namespace qorv::calibration;
using namespace qorv::calibration::Transformation;

namespace {

ICalibrationTransformatorPtr Tof() {
    return std::make_shared<CalibrationTransformatorTOFLinear>(
        Constants::CreateCalibrationConstantsFunctionalTOF1(0.0, 1e12, 0.0),
        Constants::CreateCalibrationConstantsPhysicalTOF(0.0, 1.0));
}

}  // namespace

TEST(CalibrationUtilities, FindsTheHpcLayerAnywhereInTheChain) {
    const auto utilities = Utilities::CreateCalibrationUtilities();
    const auto hpc =
        CreateCalibrationTransformatorHPC(Tof(), CreateCalibrationPolynomialHPC({0.5}, 0, 0, 1, 2));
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
    EXPECT_EQ(
        undecorated,
        std::dynamic_pointer_cast<ICalibrationTransformatorDecorator>(layer)->GetDecoratedTransformator());
    EXPECT_FALSE(utilities->HasHPCTransformator(undecorated));
    EXPECT_EQ(utilities->GetHPCTransformator(undecorated), nullptr);
    EXPECT_EQ(utilities->GetUndecoratedTransformator(undecorated), undecorated);

    const auto withoutHpc = std::make_shared<CalibrationTransformatorRawBoundsChecker>(Tof(), 0.0, 100.0);
    EXPECT_FALSE(utilities->HasHPCTransformator(withoutHpc));
    EXPECT_TRUE(std::dynamic_pointer_cast<ICalibrationUtilities>(utilities->Clone()));
}
