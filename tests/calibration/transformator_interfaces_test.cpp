// What the transformator interface itself provides: the default mass ranges, which refuse with
// a traced std::runtime_error for families that offer no such range.

#include <gtest/gtest.h>

#include <boost/exception/get_error_info.hpp>
#include <functional>
#include <stdexcept>

#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator.h"
#include "tests/support/stub_transformator.h"

using namespace qorv::calibration;

namespace {

TEST(ICalibrationTransformator, DefaultMassRangesRefuseWithATracedRuntimeError) {
    const lumivane::test::StubTransformator stub;
    const ICalibrationTransformator& transformator = stub;
    struct Case {
        const char* message;
        std::function<void()> call;
    };
    // Qualified calls reach the interface's own defaults past the stub's overrides.
    const Case cases[] = {
        {"monotonicMassRange() not yet implemented for this particular transformator.",
         [&] { transformator.ICalibrationTransformator::monotonicMassRange(500.0); }},
        {"usableMassRange() not yet implemented for this particular transformator.",
         [&] { transformator.ICalibrationTransformator::usableMassRange(500.0, 0.01); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            c.call();
            FAIL() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
            EXPECT_NE(boost::get_error_info<qorv::diag::StackTraceInfo>(e), nullptr);
            EXPECT_NE(boost::get_error_info<boost::throw_function>(e), nullptr);
        }
    }
}

}  // namespace
