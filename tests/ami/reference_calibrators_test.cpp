// The reference calibrators of Calibrator.ami: the list record with its clean-up, the entry and
// reference transformator records, and the look-up by polarity.

#include "calibrator-ami-reader/src/lib/reference_calibrators.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/ami/ami_test_helpers.h"
#include "tests/support/ami_builder.h"
#include "tests/support/stub_transformator.h"

namespace {

using lumivane::test::AmiBuilder;
using lumivane::test::LoggedBy;
using lumivane::test::ReadRecord;
using lumivane::test::StreamFailureCode;
using lumivane::test::StubTransformator;
using lumivane::test::ThrownText;
using qorv::binaryio::IBinaryBase;
using qorv::calibration::ICalibrationTransformatorPtr;
using qorv::io::CReferenceCalibrators;
using ::testing::HasSubstr;

// Find reports a hit by its result and hands the calibration out through its last argument. The
// entries are searched in the order of the Add calls, so that order decides when several could
// answer.
TEST(ReferenceCalibrators, FindTakesTheFirstMatchingPolarityAndIgnoresTheMsmsType) {
    const auto positive = std::make_shared<StubTransformator>(1.0);
    const auto negative = std::make_shared<StubTransformator>(2.0);
    const auto any = std::make_shared<StubTransformator>(3.0);
    CReferenceCalibrators list;
    ICalibrationTransformatorPtr found;
    EXPECT_FALSE(list.Find(2, 0, found));
    EXPECT_TRUE(list.IsEmpty());

    // The stored MSMS types are 0 and 5 while the requests below ask for 3, so a hit proves that
    // the type plays no part. A request for polarity 2 takes the first entry, here the negative
    // one; 7 matches nothing.
    list.Add(1, 0, negative);
    list.Add(0, 5, positive);
    struct Case {
        int32_t polarity;
        ICalibrationTransformatorPtr expected;
    } cases[] = {{0, positive}, {1, negative}, {2, negative}, {7, nullptr}};
    for (const Case& c : cases) {
        // Presetting the output shows that a failed Find leaves it alone: for polarity 7 it must
        // still be `any`.
        found = any;
        EXPECT_EQ(list.Find(c.polarity, 3, found), c.expected != nullptr) << c.polarity;
        EXPECT_EQ(found, c.expected ? c.expected : ICalibrationTransformatorPtr(any)) << c.polarity;
    }
    // An entry without usable polarity answers every request that reaches it.
    CReferenceCalibrators withAny;
    // The entry with polarity 2 stands first, so it answers the request for 0 although an exact
    // match comes after it.
    withAny.Add(2, 0, any);
    withAny.Add(0, 0, positive);
    EXPECT_TRUE(withAny.Find(0, 0, found));
    EXPECT_EQ(found, ICalibrationTransformatorPtr(any));
    EXPECT_TRUE(withAny.IsEnabled());
}

TEST(ReferenceCalibrators, AppendWorksOnlyIntoAnEmptyList) {
    CReferenceCalibrators one;
    one.Add(0, 0, std::make_shared<StubTransformator>());
    auto target = std::make_shared<CReferenceCalibrators>();
    target->Append(one);
    EXPECT_EQ(target->GetEntries().size(), 1u);
    const std::string text = "RB: for trap analyses scan modi have to be considered.";
    EXPECT_EQ(ThrownText<std::runtime_error>([&] { target->Append(one); }), text);
    // Append also takes a shared pointer, and appending a list to itself is refused in the same
    // way. The count of 1 afterwards shows that neither refusal changed the target.
    EXPECT_EQ(ThrownText<std::runtime_error>([&] { target->Append(target); }), text);
    EXPECT_EQ(target->GetEntries().size(), 1u);
}

}  // namespace
