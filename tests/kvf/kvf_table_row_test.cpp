#include "backends/kvf/container/kvf_table_row.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"
#include "tests/support/byte_builder.h"
#include "tests/support/content_errors.h"

namespace {

using namespace QORV::OMRA;
using namespace QORV::OMRA::KVF;
using lumivane::test::ByteBuilder;
using lumivane::test::ThrowsContentError;

// A 60-byte entry fixed part with the framing fields given and every other field unset.
ByteBuilder& EntryFixedPart(ByteBuilder& b, uint16_t length, uint16_t arrayOffset, uint16_t blobOffset,
                            uint8_t arrayCount) {
    b.U16(length).U16(arrayOffset).U16(blobOffset).U16(0).I64(7).U32(3).U32(1).U32(1);
    for (int i = 0; i < 5; ++i) b.F32(-1.0f);
    return b.U8(0xFF).U8(0xFF).U8(arrayCount).U8(0xFF).F32(-1.0f).U16(0).U16(0);
}

CONTAINER::CCRCBufferAccess Payload(const std::vector<uint8_t>& bytes) {
    CONTAINER::CCRCBufferAccess buffer;
    buffer.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    buffer.Seek(0);
    return buffer;
}

// A row: head, an entry with one value and a 2-byte blob, one sub-entry with 3 payload bytes.
ByteBuilder ValidRow() {
    ByteBuilder b;
    b.U32(12 + 66 + 27).U16(12).U16(0).U16(12 + 66).U16(1);
    EntryFixedPart(b, 66, 60, 64, 1).F32(412.5f).Bytes({0xB1, 0xB2});
    return b.U16(27).U16(24).U32(0).Fill(16, 0x42).Bytes({1, 2, 3});
}

TEST(KvfTableRowTest, ParsesEntryArrayBlobAndSubEntries) {
    KvfTableRow row;
    ParseTableRow(Payload(ValidRow().Take()), row);
    EXPECT_EQ(row.entry.fixed.spectrumNumber, 3u);
    EXPECT_EQ(row.entry.values, std::vector<float>{412.5f});
    EXPECT_EQ(row.entry.blob, (std::vector<uint8_t>{0xB1, 0xB2}));
    ASSERT_EQ(row.subEntries.size(), 1u);
    EXPECT_EQ(row.subEntries[0].payload, (std::vector<uint8_t>{1, 2, 3}));
}

TEST(KvfTableRowTest, RefusesLengthsAndOffsetsOutsideTheRow) {
    // The row lies at 0 in its payload: the entry at 12, its array at 60 and blob at 64 inside
    // it, the sub-entry at 78, and the row ends at 105.
    constexpr uint64_t kEntry = 12;
    constexpr uint64_t kSubEntry = 78;
    struct Case {
        const char* name;
        std::size_t offset;  // where the patched u16 or u32 stands
        uint32_t value;
        bool wide;
        uint64_t failsAt;  // the payload offset the failing read starts at
    };
    const std::vector<Case> cases = {
        {"row longer than the payload", 0, 200, true, 0},
        {"row shorter than its head", 0, 8, true, 0},
        {"entry offset inside the row head", 4, 4, false, 4},
        {"entry offset past the row", 4, 200, false, 200},
        {"entry longer than the row", 12, 200, false, kEntry},
        {"entry shorter than its fixed part", 12, 40, false, kEntry},
        {"values announced without an array", 14, 0, false, kEntry},
        {"array past the entry", 14, 64, false, kEntry + 64},
        {"blob offset past the entry", 16, 67, false, kEntry + 67},
        {"sub-entry shorter than its head", 78, 20, false, kSubEntry},
        {"sub-entry past the row", 78, 40, false, kSubEntry},
        {"more sub-entries than the row holds", 10, 2, false, 105},
    };
    for (const Case& c : cases) {
        auto bytes = ValidRow().Take();
        bytes[c.offset] = static_cast<uint8_t>(c.value);
        bytes[c.offset + 1] = static_cast<uint8_t>(c.value >> 8);
        if (c.wide) bytes[c.offset + 2] = bytes[c.offset + 3] = 0;
        KvfTableRow row;
        EXPECT_THAT([&] { ParseTableRow(Payload(bytes), row); },
                    ThrowsContentError(OmraError::ReadingIncomplete, c.failsAt))
            << c.name;
    }
}

}  // namespace
