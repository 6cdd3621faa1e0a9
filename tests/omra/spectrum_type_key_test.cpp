/*
 * Pins down how a SpectrumTypeKey behaves as a filter, as a map key and as a stored record. The
 * first tests fix which codes are wildcards or invalid, and how two keys combine into one. The
 * ordering test checks every pair of a sorted list and then lets std::map sort the same keys. The
 * storage tests build the expected bytes by hand, so that writer and reader are each held to the
 * layout and not just to one another, and check that a failed read leaves the key as it was.
 */
#include "omra/src/omrageneric/spectrum_type_key.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "foundation/gvl/src/generic/gvl_exception.h"
#include "foundation/gvl/src/generic/heap_binary.h"
#include "foundation/gvl/src/generic/magic_number.h"
#include "tests/support/byte_builder.h"

using namespace QORV::OMRA;
using lumivane::test::ByteBuilder;
using lumivane::test::ToHex;
using QORV::GVL::GENERIC::CGvlSuppException;
using QORV::GVL::GENERIC::CMagicNumber;
using QORV::GVL::GENERIC::IHeapBinary;
using QORV::GVL::GENERIC::OHeapBinary;
namespace GvlError = QORV::GVL::GENERIC::GvlError;

namespace {

// Computed from the name at compile time, so the expected bytes do not take the magic number from
// the writer under test.
constexpr uint32_t kKeyMagic = CMagicNumber::ComputeHash("SpectrumTypeKey");

void ExpectKey(const SpectrumTypeKey& key, int32_t p, int32_t a, int32_t s, int32_t l) {
    EXPECT_EQ(key.polarity, p);
    EXPECT_EQ(key.acquisitionMode, a);
    EXPECT_EQ(key.scanMode, s);
    EXPECT_EQ(key.msmsLevel, l);
}

}  // namespace

TEST(SpectrumTypeKeyTest, DefaultKeyMatchesAnySpectrumAndIsValid) {
    const SpectrumTypeKey key;
    // 254 is the wildcard of the first three codes and 0 that of the level, so a default key
    // counts four wildcards.
    ExpectKey(key, 254, 254, 254, 0);
    EXPECT_TRUE(key.IsValid());
    EXPECT_EQ(key.WildcardCount(), 4);
}

TEST(SpectrumTypeKeyTest, InvalidCodeInAnyFieldMakesKeyInvalid) {
    // Each line spoils one field only, with 255 for a code or -1 for the level; the last line is
    // the valid counterpart.
    EXPECT_FALSE(SpectrumTypeKey(255, 1, 2, 3).IsValid());
    EXPECT_FALSE(SpectrumTypeKey(0, 255, 2, 3).IsValid());
    EXPECT_FALSE(SpectrumTypeKey(0, 1, 255, 3).IsValid());
    EXPECT_FALSE(SpectrumTypeKey(0, 1, 2, -1).IsValid());
    EXPECT_TRUE(SpectrumTypeKey(0, 1, 2, 3).IsValid());
}

TEST(SpectrumTypeKeyTest, IntersectTakesCommonOrSpecificCodeInBothDirections) {
    struct Case {
        SpectrumTypeKey a, b, expected;
        bool valid;
    };
    // Fields combine one by one: equal codes stay, a wildcard gives way, and two different codes
    // give the invalid one. In the first row 0 comes from b, 1 from a, 2 is common and 3 comes
    // from b. In the second the levels 2 and 3 clash, which gives -1 and leaves the other fields
    // alone.
    const Case cases[] = {
        {{254, 1, 2, 0}, {0, 254, 2, 3}, {0, 1, 2, 3}, true},
        {{1, 1, 1, 2}, {1, 1, 1, 3}, {1, 1, 1, -1}, false},
        {{0, 1, 2, 3}, {1, 1, 2, 3}, {255, 1, 2, 3}, false},
        {{254, 254, 254, 0}, {254, 254, 254, 0}, {254, 254, 254, 0}, true},
        {{254, 254, 254, 0}, {255, 1, 2, -1}, {255, 1, 2, -1}, false},
        {{0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}, true},
    };
    for (const Case& c : cases) {
        for (const SpectrumTypeKey& result : {c.a.Intersect(c.b), c.b.Intersect(c.a)}) {
            EXPECT_EQ(result, c.expected)
                << c.a.polarity << "," << c.a.acquisitionMode << "," << c.a.scanMode << "," << c.a.msmsLevel;
            EXPECT_EQ(result.IsValid(), c.valid);
        }
    }
}

TEST(SpectrumTypeKeyTest, OrderPutsFewerWildcardsFirstThenCodesWithLevelUnsigned) {
    // Each key sorts strictly before the next.
    const std::vector<SpectrumTypeKey> ascending = {
        {-5, 1, 2, 3},                                   // no wildcard; signed first code
        {0, 1, 2, 3},      {0, 1, 2, 4}, {0, 1, 2, -1},  // -1 compares as the largest unsigned level
        {0, 1, 3, 0},                                    // one wildcard
        {254, 1, 2, 3},                                  // one wildcard, larger first code
        {254, 254, 254, 0}                               // four wildcards
    };
    for (std::size_t i = 0; i < ascending.size(); ++i) {
        // std::map relies on a strict order, so no key may sort before itself. The inner loop
        // checks all later keys in both directions, not only the next one.
        EXPECT_FALSE(ascending[i] < ascending[i]) << i;
        for (std::size_t j = i + 1; j < ascending.size(); ++j) {
            EXPECT_TRUE(ascending[i] < ascending[j]) << i << " < " << j;
            EXPECT_FALSE(ascending[j] < ascending[i]) << j << " < " << i;
        }
    }
    std::map<SpectrumTypeKey, int> byKey;
    // Inserting from last to first means the map's order can only come from the comparison. The
    // condition tests before it decrements, so the unsigned index ends after 0 without wrapping.
    for (std::size_t i = ascending.size(); i-- > 0;) byKey.emplace(ascending[i], static_cast<int>(i));
    EXPECT_EQ(byKey.size(), ascending.size());
    EXPECT_EQ(byKey.begin()->second, 0);
}

TEST(SpectrumTypeKeyTest, WritesMagicVersionAndFourCodes) {
    OHeapBinary out;
    WriteSpectrumTypeKey(out, SpectrumTypeKey(1, 2, 254, -1));
    // The layout is 4 bytes of magic, two 2-byte halves of version 1.0 and four 4-byte codes, 24
    // bytes in all. The wildcard 254 and the invalid -1 are stored as they are.
    const auto expected = ByteBuilder().U32(kKeyMagic).U16(1).U16(0).I32(1).I32(2).I32(254).I32(-1).Take();
    EXPECT_EQ(ToHex(out.GetBytes()), ToHex(expected));

    IHeapBinary in(out);
    SpectrumTypeKey read;
    ReadSpectrumTypeKey(in, read);
    ExpectKey(read, 1, 2, 254, -1);
    EXPECT_TRUE(in.doIsEOF());
}

TEST(SpectrumTypeKeyTest, StoredVersionDecidesWhetherCodesAreRead) {
    // A version below 1.0 leaves the key and reads nothing after the version.
    const auto old = ByteBuilder().U32(kKeyMagic).U16(0).U16(9).I32(7).Take();
    IHeapBinary oldIn(old.data(), static_cast<uint32_t>(old.size()));
    SpectrumTypeKey key(3, 3, 3, 3);
    ReadSpectrumTypeKey(oldIn, key);
    ExpectKey(key, 3, 3, 3, 3);
    // The magic takes 4 bytes and the version 0.9 takes 2 + 2, so the position stops at 8 and the
    // value 7 stays unread.
    EXPECT_EQ(oldIn.doGetReadPos(), 8u);

    // A later version is read like 1.0.
    const auto newer = ByteBuilder().U32(kKeyMagic).U16(2).U16(0).I32(0).I32(1).I32(2).I32(3).Take();
    IHeapBinary newerIn(newer.data(), static_cast<uint32_t>(newer.size()));
    ReadSpectrumTypeKey(newerIn, key);
    ExpectKey(key, 0, 1, 2, 3);
}

TEST(SpectrumTypeKeyTest, RejectsForeignMagicAndTruncatedCodesWithoutChangingKey) {
    const auto foreign = ByteBuilder().U32(0x12345678).U16(1).U16(0).I32(0).I32(1).I32(2).I32(3).Take();
    IHeapBinary foreignIn(foreign.data(), static_cast<uint32_t>(foreign.size()));
    SpectrumTypeKey key(3, 3, 3, 3);
    // The exception is caught by hand because its code has to be checked, not just its type.
    try {
        ReadSpectrumTypeKey(foreignIn, key);
        FAIL() << "no exception";
    } catch (const CGvlSuppException& e) {
        EXPECT_EQ(e.Code(), GvlError::WrongMagicNumber);
    }

    // Only two of the four codes are present, so the read fails after 0 and 1 were available. The
    // key must still hold its old values, which means no code may reach it before all four have
    // been read.
    const auto truncated = ByteBuilder().U32(kKeyMagic).U16(1).U16(0).I32(0).I32(1).Take();
    IHeapBinary truncatedIn(truncated.data(), static_cast<uint32_t>(truncated.size()));
    try {
        ReadSpectrumTypeKey(truncatedIn, key);
        FAIL() << "no exception";
    } catch (const CGvlSuppException& e) {
        EXPECT_EQ(e.Code(), GvlError::ReadOutOfBounds);
    }
    ExpectKey(key, 3, 3, 3, 3);
}
