// Element types of KVF profile and line data as the read interfaces report them.

#include "backends/kvf/frontend/kvf_data_type_maps.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "tests/kvf/kvf_test_errors.h"

namespace {

using lumivane::test::ContentErrorCode;
using QORV::OMRA::DataElementType;
using QORV::OMRA::KVF::LineTypeToElementType;
using QORV::OMRA::KVF::ScanDataTypeToElementType;

TEST(KvfDataTypeMapsTest, ScanCodesAndLineTypesMapToElementTypes) {
    const struct {
        int32_t code;
        DataElementType type;
    } scans[] = {{1, DataElementType::UInt32},
                 {16, DataElementType::Real32},
                 {256, DataElementType::Real64},
                 {4096, DataElementType::Int64},
                 {65536, DataElementType::Int32}};
    for (const auto& row : scans) EXPECT_EQ(ScanDataTypeToElementType(row.code), row.type) << row.code;
    // The container reports Int32 and Int64 payloads as -1, which has no element type.
    for (int32_t code : {-1, 0, 2, 4097})
        EXPECT_EQ(ContentErrorCode([&] { ScanDataTypeToElementType(code); }), 257) << code;

    EXPECT_EQ(LineTypeToElementType(16), DataElementType::Real32);
    EXPECT_EQ(LineTypeToElementType(256), DataElementType::Real64);
    EXPECT_EQ(LineTypeToElementType(4096), DataElementType::Unknown);
    EXPECT_EQ(LineTypeToElementType(-1), DataElementType::Unknown);
}

}  // namespace
