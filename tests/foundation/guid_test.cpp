/*
 * Checks CGuid's three forms against each other: the text, the GUID structure with its numeric
 * fields, and the 16 stored bytes. One sample value runs through most tests, is parsed, and is
 * then compared as text, fields or bytes. The rest covers malformed text, the nil value, the order
 * used for map keys, a stream that ends too early, and random creation.
 */
#include "foundation/gvl/src/generic/guid.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "foundation/gvl/src/generic/gvl_exception.h"
#include "foundation/gvl/src/generic/heap_binary.h"
#include "tests/support/byte_builder.h"

using namespace QORV::GVL::GENERIC;
using lumivane::test::ByteBuilder;
using lumivane::test::ToHex;

namespace {
// All sixteen bytes differ, so any swapped pair shows up. The letters are lower case because that
// is how ToString prints them.
constexpr const char* kText = "00112233-4455-6677-8899-aabbccddeeff";
}

TEST(GuidTest, ParsesThePlainBracedAndParenthesisedForms) {
    const CGuid plain(kText);
    EXPECT_EQ(plain.ToString(), kText);
    EXPECT_EQ(CGuid(std::string("{") + kText + "}"), plain);
    EXPECT_EQ(CGuid(std::string("(") + kText + ")"), plain);
    EXPECT_EQ(CGuid("00112233-4455-6677-8899-AABBCCDDEEFF").ToString(), kText);

    // The first three groups become numbers; the last two fill Data4 from left to right, so 88
    // lands in Data4[0] and the final ff in Data4[7].
    GUID raw{};
    plain.GetGUID(raw);
    EXPECT_EQ(raw.Data1, 0x00112233u);
    EXPECT_EQ(raw.Data2, 0x4455u);
    EXPECT_EQ(raw.Data3, 0x6677u);
    EXPECT_EQ(raw.Data4[0], 0x88u);
    EXPECT_EQ(raw.Data4[7], 0xFFu);
}

TEST(GuidTest, RejectsMalformedText) {
    const std::string inner = kText;
    for (const std::string& text : {
             "{" + inner + ")",                                    // mismatched brackets
             "(" + inner + "}",                                    //
             inner + "0",                                          // 37 characters
             inner.substr(1),                                      // 35 characters
             "[" + inner + "]",                                    // other brackets
             std::string("00112233-4455-6677-8899-aabbccddeefg"),  // not a hex digit
             std::string("001122334-455-6677-8899-aabbccddeeff"),  // dash out of place
             std::string(""),
         }) {
        EXPECT_THROW(CGuid{text}, GuidGenerationException) << text;
    }
}

TEST(GuidTest, NilIsTheDefaultAndIsFalse) {
    const CGuid nil;
    EXPECT_TRUE(nil.IsNil());
    EXPECT_FALSE(static_cast<bool>(nil));
    EXPECT_EQ(nil, CGuid("00000000-0000-0000-0000-000000000000"));
    EXPECT_TRUE(static_cast<bool>(CGuid(kText)));
}

TEST(GuidTest, OrdersByNumericFieldsThenBytes) {
    // Only the last byte differs.
    EXPECT_LT(CGuid("00112233-4455-6677-8899-aabbccddee00"), CGuid("00112233-4455-6677-8899-aabbccddee01"));
    // A smaller Data1 wins whatever follows.
    EXPECT_LT(CGuid("00000001-ffff-ffff-ffff-ffffffffffff"), CGuid("00000002-0000-0000-0000-000000000000"));
    // Data2 and Data3 compare as numbers, not as their little-endian bytes.
    EXPECT_LT(CGuid("00000000-00ff-0000-0000-000000000000"), CGuid("00000000-0100-0000-0000-000000000000"));
    // Stored, 0x00ff is FF 00 and 0x0100 is 00 01, so comparing the bytes would reverse this
    // result.
    EXPECT_LT(CGuid("00000000-0000-00ff-0000-000000000000"), CGuid("00000000-0000-0100-0000-000000000000"));
    // Data4 bytes are unsigned.
    EXPECT_LT(CGuid("00000000-0000-0000-7f00-000000000000"), CGuid("00000000-0000-0000-8000-000000000000"));

    // std::map needs a strict order, in which no value is less than itself. Nil sorts first here
    // although it is inserted second.
    const CGuid a(kText);
    EXPECT_FALSE(a < a);
    std::map<CGuid, int> byGuid{{CGuid(kText), 1}, {CGuid(), 0}};
    EXPECT_EQ(byGuid.begin()->second, 0);
}

TEST(GuidTest, StoredFormIsTheStructureLayoutNotTheTextOrder) {
    const CGuid guid(kText);
    // Data1 to Data3 are stored low byte first, so 00112233 becomes 33 22 11 00, while the eight
    // Data4 bytes keep the order of the text.
    const std::vector<uint8_t> expected =
        ByteBuilder().Hex("33 22 11 00 55 44 77 66 88 99 AA BB CC DD EE FF").Take();
    const auto bytes = guid.ToBytes();
    EXPECT_EQ(ToHex(bytes.data(), bytes.size()), ToHex(expected));
    EXPECT_EQ(CGuid::FromBytes(expected.data()), guid);

    OHeapBinary out;
    out << guid;
    EXPECT_EQ(ToHex(out.GetBytes()), ToHex(expected));
    IHeapBinary in(out);
    CGuid read;
    in >> read;
    EXPECT_EQ(read, guid);

    // Fifteen bytes, one too few: the read must throw before it changes the target, so no
    // half-read value is left.
    const std::vector<uint8_t> truncated(expected.begin(), expected.end() - 1);
    IHeapBinary shortIn(truncated.data(), static_cast<uint32_t>(truncated.size()));
    CGuid untouched(kText);
    EXPECT_THROW(shortIn >> untouched, CGvlSuppException);
    EXPECT_EQ(untouched, guid);
}

TEST(GuidTest, CreateMakesDistinctRandomVersion4Guids) {
    std::set<CGuid> seen;
    for (int i = 0; i < 50; ++i) {
        const CGuid guid = CGuid::Create();
        const std::string text = guid.ToString();
        EXPECT_FALSE(guid.IsNil());
        // Index 14 is the first digit of the third group and holds the version. Index 19 starts
        // the fourth group, whose top two bits are 10 in this variant, which allows only 8, 9, a
        // or b.
        EXPECT_EQ(text[14], '4') << text;
        EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos) << text;
        EXPECT_EQ(CGuid(text), guid);
        seen.insert(guid);
    }
    EXPECT_EQ(seen.size(), 50u);
}

TEST(GuidTest, AssignsFromRawStructure) {
    // The bytes are given in decimal and printed as hex: 9 becomes 09, 10 becomes 0a and 16
    // becomes 10.
    GUID raw{0x01020304u, 0x0506u, 0x0708u, {9, 10, 11, 12, 13, 14, 15, 16}};
    CGuid guid;
    guid = raw;
    EXPECT_EQ(guid.ToString(), "01020304-0506-0708-090a-0b0c0d0e0f10");
}
