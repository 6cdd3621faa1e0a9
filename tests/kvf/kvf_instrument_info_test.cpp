/*
 * Builds instrument-information records byte by byte and checks what the loader makes of them,
 * whole and damaged. Header writes the fixed part with a size of 0, the test appends texts and
 * block entries at the offsets it announced, and Finish patches in the real size last. The offsets
 * are plain numbers counted from the record's start, so they must be kept in step with the
 * appended bytes by hand.
 */
#include "backends/kvf/container/kvf_instrument_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backends/kvf/container/kvf_record_format.h"
#include "omra/src/omrabase/omra_exception.h"
#include "tests/support/byte_builder.h"
#include "tests/support/content_errors.h"

namespace {

using namespace QORV::OMRA;
using namespace QORV::OMRA::KVF;
using lumivane::test::ByteBuilder;
using lumivane::test::kNoOffset;
using lumivane::test::ThrowsContentError;

struct TextField {
    uint32_t offset;
    uint16_t length;
};

// A 40-byte header with the numbers 11 and -2; the caller appends what the offsets address.
ByteBuilder Header(TextField a, TextField b, TextField c, uint32_t listOffset, uint16_t blockCount) {
    ByteBuilder h;
    h.U32(0).U16(RT_INSTRUMENT_INFO).U16(kKvfTag).I32(11).I32(-2);
    // The three text offsets lie at 16, 20 and 24 and the list offset at 28; the matching lengths
    // follow as a group at 32, 34 and 36, with the block count at 38.
    h.U32(a.offset).U32(b.offset).U32(c.offset).U32(listOffset);
    return h.U16(a.length).U16(b.length).U16(c.length).U16(blockCount);
}

std::vector<uint8_t> Finish(ByteBuilder& b) {
    b.PatchU32(0, static_cast<uint32_t>(b.Size()));
    return b.Take();
}

// A block entry: length, data offset 24, 20 header bytes of 0x11, then `data`.
ByteBuilder& Block(ByteBuilder& b, const std::vector<uint8_t>& data) {
    // The length counts the entry's own 24 bytes (2 + 2 + 20) as well, so two data bytes give 26
    // and an empty block gives 24.
    b.U16(static_cast<uint16_t>(24 + data.size())).U16(24).Fill(20, 0x11);
    return b.Bytes(data);
}

// The READ getters fill an output argument; these hand it back for comparisons.
std::string FirstText(const CInstrumentInfoImpl& info) {
    std::string text;
    info.GetFirstText(text);
    return text;
}
std::string SecondText(const CInstrumentInfoImpl& info) {
    std::string text;
    info.GetSecondText(text);
    return text;
}
std::string ThirdText(const CInstrumentInfoImpl& info) {
    std::string text;
    info.GetThirdText(text);
    return text;
}
int32_t FirstNumber(const CInstrumentInfoImpl& info) {
    int32_t number = 0;
    info.GetFirstNumber(number);
    return number;
}
int32_t SecondNumber(const CInstrumentInfoImpl& info) {
    int32_t number = 0;
    info.GetSecondNumber(number);
    return number;
}

// The first text fills 40 to 44 and the third 45 to 47, which puts the block list at 48. Trailing
// NULs are dropped, and offset 0 means no text even with a length of 5.
TEST(KvfInstrumentInfoTest, TextsNumbersAndBlocks) {
    // First text: 5 bytes with two trailing NULs; second: offset 0 with length 5; third "ID7".
    auto b = Header({40, 5}, {0, 5}, {45, 3}, 48, 2);
    b.Chars("abc").U8(0).U8(0).Chars("ID7");
    Block(b, {1, 2});
    Block(b, {});
    CInstrumentInfoImpl info;
    info.Load(Finish(b));
    EXPECT_EQ(FirstText(info), "abc");
    EXPECT_EQ(SecondText(info), "");
    EXPECT_EQ(ThirdText(info), "ID7");
    EXPECT_EQ(FirstNumber(info), 11);
    EXPECT_EQ(SecondNumber(info), -2);
    ASSERT_EQ(info.GetBlocks().size(), 2u);
    EXPECT_EQ(info.GetBlocks()[0].data, (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(info.GetBlocks()[0].header[4], 0x11);
    EXPECT_TRUE(info.GetBlocks()[1].data.empty());
}

// The first string given becomes the third text, and the other two move up by one; the numbers
// keep their order.
TEST(KvfInstrumentInfoTest, SetAllRotatesTheStrings) {
    CInstrumentInfoImpl info;
    EXPECT_EQ(info.GetIdentifier(), MakeKvfIdentifier(RT_INSTRUMENT_INFO));
    info.SetAll({3, 4, "A", "B", "C"});
    EXPECT_EQ(FirstText(info), "B");
    EXPECT_EQ(SecondText(info), "C");
    EXPECT_EQ(ThirdText(info), "A");
    EXPECT_EQ(FirstNumber(info), 3);
    EXPECT_EQ(SecondNumber(info), 4);
}

TEST(KvfInstrumentInfoTest, DamagedRecordsFail) {
    struct Case {
        const char* name;
        std::vector<uint8_t> record;
        int32_t code;
        uint64_t offset;  // where the failing read starts; kNoOffset for a wrong type
    };
    std::vector<Case> cases;
    {
        // Any cut record fails on its 40-byte header or its declared size, both read at 0.
        auto b = Header({40, 3}, {0, 0}, {0, 0}, 43, 1);
        b.Chars("abc");
        Block(b, {9});
        const auto whole = Finish(b);
        // The whole record has 68 bytes (40 + 3 + 25). Prefixes up to 39 bytes lack a full header;
        // those from 40 to 67 fall short of the declared 68.
        for (std::size_t n = 0; n < whole.size(); ++n)
            cases.push_back({"prefix", {whole.begin(), whole.begin() + n}, 100, 0});
        auto wrong = whole;
        wrong[4] = 0x25;
        cases.push_back({"wrong type", wrong, 8, kNoOffset});
    }
    {
        // The text would end at 90 in a record of 43 bytes.
        auto b = Header({40, 50}, {0, 0}, {0, 0}, 0, 0);
        b.Chars("abc");
        cases.push_back({"text past the record", Finish(b), 100, 40});
    }
    {
        // In 32 bits, 0xFFFFFFF0 + 0x20 wraps to 0x10, which lies inside the record, so a bounds
        // check on the wrapped sum would let it pass.
        auto b = Header({0xFFFFFFF0u, 0x20}, {0, 0}, {0, 0}, 0, 0);
        cases.push_back({"text offset near the 32-bit end", Finish(b), 100, 0xFFFFFFF0u});
    }
    {
        // All 24 bytes of the entry are present, so only the length can fail: 20 - 24 would be a
        // negative data size.
        auto b = Header({0, 0}, {0, 0}, {0, 0}, 40, 1);
        b.U16(20).U16(24).Fill(20, 0);
        cases.push_back({"block length below its data offset", Finish(b), 100, 40});
    }
    {
        // A length of 0 would leave a walk over the list standing on the same entry; the extra 24
        // bytes make room for a second one.
        auto b = Header({0, 0}, {0, 0}, {0, 0}, 40, 2);
        b.U16(0).U16(0).Fill(20, 0).Fill(24, 0);
        cases.push_back({"block length 0", Finish(b), 100, 40});
    }
    {
        // 65535 entries of at least 24 bytes cannot fit in 64 bytes. The failure is expected at
        // the list's start, 40, not at 64 where the second entry would begin.
        auto b = Header({0, 0}, {0, 0}, {0, 0}, 40, 0xFFFF);
        Block(b, {});
        cases.push_back({"block count past the record", Finish(b), 100, 40});
    }
    for (const auto& c : cases) {
        EXPECT_THAT(
            [&] {
                CInstrumentInfoImpl info;
                info.Load(c.record);
            },
            ThrowsContentError(c.code, c.offset))
            << c.name << " (" << c.record.size() << " bytes)";
    }
}

}  // namespace
