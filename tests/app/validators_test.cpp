// A check whose outside validator is missing is never passed in silence: a skip with the reason,
// or a failure where LUMIVANE_REQUIRE_VALIDATORS=1 (as the CI entry point sets it).

#include "tests/support/validators.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/support/scoped_environment.h"

namespace lumivane {
namespace test {
namespace {

// What ValidatorsAvailable reports for a missing file, taken away from the running test into
// `results`.
bool AvailableWithMissingFile(const char* required, ::testing::TestPartResultArray& results) {
    ScopedEnvironment environment;
    environment.Set("LUMIVANE_REQUIRE_VALIDATORS", required);
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    return ValidatorsAvailable({kXmllint, "/nonexistent/mzXML_2_1.xsd"});
}

TEST(Validators, MissingValidatorIsASkipWithItsReasonOrACiFailure) {
    struct Case {
        const char* required;
        ::testing::TestPartResult::Type expected;
    };
    for (const Case& c :
         {Case{"1", ::testing::TestPartResult::kNonFatalFailure}, Case{"0", ::testing::TestPartResult::kSkip},
          Case{"", ::testing::TestPartResult::kSkip}}) {
        SCOPED_TRACE(c.required);
        ::testing::TestPartResultArray results;
        EXPECT_FALSE(AvailableWithMissingFile(c.required, results));
        ASSERT_EQ(results.size(), 1);
        EXPECT_EQ(results.GetTestPartResult(0).type(), c.expected);
        const std::string message = results.GetTestPartResult(0).message();
        EXPECT_NE(message.find("/nonexistent/mzXML_2_1.xsd is missing"), std::string::npos) << message;
    }
}

TEST(Validators, MissingFilesAreNamedWithTheirPackages) {
    EXPECT_EQ(MissingValidators({}), "");
    EXPECT_EQ(MissingValidators({"/usr/share/openms/SCHEMAS/none.xsd", "/nonexistent/FileInfo"}),
              "check not run: /usr/share/openms/SCHEMAS/none.xsd is missing (Debian package openms-common); "
              "/nonexistent/FileInfo is missing");
}

}  // namespace
}  // namespace test
}  // namespace lumivane
