// Load-time registrations of the system's libraries. This executable calls no registering
// object itself, so a name or opener is only there when the archive reached the link whole.

#include <gtest/gtest.h>

#include "foundation/gvl/src/generic/magic_number.h"
#include "omra/src/omrageneric/factory_registry.h"

namespace {

using QORV::GVL::GENERIC::CMagicNumber;

TEST(LoadTimeRegistrations, ParameterValueCollectionMagicNamesArePresent) {
    for (const char* name : {"ParameterValueCollectionExInt32", "ParameterValueCollectionExReal64",
                             "ParameterValueCollectionExString", "ParameterValueCollectionExVecInt32",
                             "ParameterValueCollectionExVecReal64", "ParameterValueCollectionExVecString"}) {
        EXPECT_EQ(CMagicNumber::NameOf(CMagicNumber::ComputeHash(name)), name);
    }
}

TEST(LoadTimeRegistrations, CalibrationTransformatorFactoryIsPresent) {
    EXPECT_TRUE(QORV::OMRA::GetCompatibilityTransformatorSerializationFactory());
}

TEST(LoadTimeRegistrations, CalibrationSerializationFactoryIsPresent) {
    EXPECT_TRUE(QORV::OMRA::GetTransformatorSerializationFactory());
}

}  // namespace
