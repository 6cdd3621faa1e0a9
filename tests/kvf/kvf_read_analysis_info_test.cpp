// The meta information, instrument information and analysis parameters of a KVF analysis
// through the data-access read interfaces.

#include "backends/kvf/frontend/kvf_read_analysis_info.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "backends/kvf/container/kvf_analysis_meta_info.h"
#include "tests/kvf/kvf_test_errors.h"

namespace {

using namespace QORV::OMRA;
using namespace QORV::OMRA::KVF;

// The value is 1000000 divided by the base, with the fraction cut off: base 3 gives 333333 and
// base 999999 gives 1. Bases 0 and 1000000 lie outside the accepted range; they answer 0 and set
// the output to -1, overwriting the 77 put there beforehand.
TEST(KvfReadAnalysisInfoTest, MicrosecondsPerTickIsTicksPerSecondOfTheBase) {
    const struct {
        uint32_t base;
        int32_t result;
        int32_t value;
    } rows[] = {{3, 2, 333333}, {1, 2, 1000000}, {999999, 2, 1}, {0, 0, -1}, {1000000, 0, -1}};
    for (const auto& row : rows) {
        const CKvfReadAcqDataMetaInfo metaInfo(std::make_shared<CAnalysisMetaInfoImpl>(row.base));
        int32_t value = 77;
        EXPECT_EQ(metaInfo.GetMicrosecondsPerTick(value), row.result) << row.base;
        EXPECT_EQ(value, row.value) << row.base;
    }
}

// Only the time base is set here. An absent text answers 0 and leaves the caller's string alone,
// unlike the refused tick value above, which is overwritten with -1.
TEST(KvfReadAnalysisInfoTest, MetaInformationWithoutValuesDeliversNothing) {
    const CKvfReadAcqDataMetaInfo metaInfo(std::make_shared<CAnalysisMetaInfoImpl>(100));
    std::string text = "kept";
    EXPECT_EQ(metaInfo.GetAcquisitionDateTime(text), 0);
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(metaInfo.GetOperatorName(text), 0);
    EXPECT_EQ(metaInfo.HasCalibration(), 0);
    QORV::OMRA::READ::InstrumentKind kind;
    EXPECT_EQ(metaInfo.GetInstrumentKind(kind), 0);
}

TEST(KvfReadAnalysisInfoTest, AnalysisWrappersRefuseEmptyObjects) {
    using lumivane::test::ContentErrorCode;
    // Each constructor throws on a null pointer with a code of its own, so the code tells which of
    // the three objects was missing.
    EXPECT_EQ(ContentErrorCode([] { CKvfReadAcqDataMetaInfo wrapper(nullptr); }), 144);
    EXPECT_EQ(ContentErrorCode([] { CKvfReadInstrumentInfo wrapper(nullptr); }), 147);
    EXPECT_EQ(ContentErrorCode([] { CKvfReadAcquiredDataParameter wrapper(nullptr); }), 148);
}

}  // namespace
