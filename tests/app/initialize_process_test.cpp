// The registrations of a converting process, in a program that registers nothing itself.

#include <gtest/gtest.h>

#include "app/automation/lmv_exporter.h"

namespace {

using QORV::LMV::InitializeProcess;

TEST(InitializeProcess, RunsOnceAndKeepsItsRecord) {
    const QORV::LMV::ProcessRegistrations& first = InitializeProcess();
    EXPECT_EQ(&InitializeProcess(), &first);
    // Neither the calibration factories nor the KLO and Voxen readers exist yet: nothing of
    // theirs may claim to be registered.
    EXPECT_FALSE(first.calibrationFactories);
    EXPECT_FALSE(first.kloOpener);
    EXPECT_FALSE(first.voxenOpeners);
}

}  // namespace
