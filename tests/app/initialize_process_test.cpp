// The registrations of a converting process, in a program that registers nothing itself.

#include <gtest/gtest.h>

#include "app/automation/lmv_exporter.h"
#include "app/engine/output_format.h"
#include "calibration-core/src/constants/calibration_constants_creation.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_factory.h"
#include "omra/src/omrageneric/factory_registry.h"

namespace {

using QORV::LMV::InitializeProcess;

TEST(InitializeProcess, RunsOnceAndKeepsItsRecord) {
    const QORV::LMV::ProcessRegistrations& first = InitializeProcess();
    EXPECT_EQ(&InitializeProcess(), &first);
    // The transformator factory is in place and converts constants; the KVF and KLO openers are
    // registered, and so is the Voxen acquired-data opener.
    ASSERT_TRUE(first.calibrationFactories);
    const auto factory = QORV::OMRA::GetCompatibilityTransformatorSerializationFactory();
    ASSERT_NE(factory, nullptr);
    namespace C = qorv::calibration::Constants;
    const auto trap =
        factory->createTransformator(C::CreateCalibrationConstantsFunctionalOndrexa(10.0, 2.0, 0.0),
                                     C::CreateCalibrationConstantsPhysicalOndrexa(10.0, 2.0));
    ASSERT_NE(trap, nullptr);
    EXPECT_EQ(trap->RawToMass(5.0), 20.0);
    EXPECT_TRUE(first.kvfOpeners);
    QORV::OMRA::ReadFactoryRegistry::AcquiredDataOpener opener;
    EXPECT_TRUE(
        QORV::OMRA::GetReadFactoryRegistry().FindAcquiredDataOpener(opener, QORV::OMRA::DataFormatId::Kvf));
    EXPECT_TRUE(first.kloOpener);
    EXPECT_TRUE(
        QORV::OMRA::GetReadFactoryRegistry().FindAcquiredDataOpener(opener, QORV::OMRA::DataFormatId::Klo));
    EXPECT_TRUE(first.voxenOpeners);
    EXPECT_TRUE(QORV::OMRA::GetReadFactoryRegistry().FindAcquiredDataOpener(
        opener, QORV::OMRA::DataFormatId::VoxenFolder));
    // Every format has its writer built in, registered or not.
    for (int32_t code = 0; code < 5; ++code) {
        EXPECT_NE(QORV::LMV::GetFormatTraits(QORV::LMV::OutputFormatFromCode(code).value()).write, nullptr);
    }
}

}  // namespace
