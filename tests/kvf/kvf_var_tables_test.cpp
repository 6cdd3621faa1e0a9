/*
 * Builds variable-table records byte by byte, parses them and checks which id and value pairs come
 * back, for the typed tables, whose entries carry their own length and kind, and for the legacy
 * ones. A record starts as a header with its size left at 0, entries are appended behind it, and
 * the size is patched in last, just before parsing. Other tests skip the bytes: they look tables
 * up by spectrum key, or fill them through the appenders and read them back. The last test feeds
 * damaged records and checks both the error code and the offset at which reading fails.
 */
#include "backends/kvf/container/kvf_var_tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backends/kvf/container/kvf_block_io.h"
#include "backends/kvf/container/kvf_record_format.h"
#include "omra/src/omrabase/omra_exception.h"
#include "tests/kvf/kvf_test_errors.h"
#include "tests/support/byte_builder.h"
#include "tests/support/content_errors.h"

namespace {

using namespace QORV::OMRA;
using namespace QORV::OMRA::KVF;
using lumivane::test::ByteBuilder;
using lumivane::test::kNoOffset;
using lumivane::test::ThrowsContentError;

using IntPairs = std::vector<std::pair<int, int32_t>>;
using DoublePairs = std::vector<std::pair<int, double>>;
using StringPairs = std::vector<std::pair<int, std::string>>;

// Header of a table of `type` with `count` entries right behind it; extended types get `key`
// bytes (polarity, acquisition, level, scan) as stored.
ByteBuilder Header(uint16_t type, uint16_t count, std::vector<uint8_t> keyBytes = {}) {
    // The entry count is written as given and not checked against what follows, so a test can
    // announce more entries than it appends. The extended form is chosen by the presence of key
    // bytes, not by the type, so an extended type needs them passed explicitly to get its 20-byte
    // header.
    ByteBuilder b;
    const uint32_t headerSize = keyBytes.empty() ? 16 : 20;
    // Fixed offsets matter to later patches: the record size lies at 0, the header size at 8 and
    // the count at 12. The header size doubles as the offset of the first entry.
    b.U32(0).U16(type).U16(kKvfTag).U32(headerSize).U16(count).U16(0);
    if (!keyBytes.empty()) b.Bytes(keyBytes);
    return b;
}

// A view of `bytes`, which must outlive it: tests keep the bytes in a temporary of the full
// expression or a named vector.
RecordView View(const std::vector<uint8_t>& bytes) { return ViewOf(bytes, "variable table"); }

// Call this after the last entry is appended, because the size it stores at offset 0 counts the
// whole record, header included. One int entry with one value gives 16 + 12 = 28.
std::vector<uint8_t> Finish(ByteBuilder& b) {
    b.PatchU32(0, static_cast<uint32_t>(b.Size()));
    return b.Take();
}

// The entry length covers its own 8-byte head, so two values give 8 + 4 * 2 = 16.
ByteBuilder& TypedIntEntry(ByteBuilder& b, uint16_t id, uint8_t kind, const std::vector<int32_t>& values) {
    b.U16(static_cast<uint16_t>(8 + 4 * values.size())).U16(id).U16(static_cast<uint16_t>(values.size()));
    b.U8(kind).U8(0);
    for (int32_t v : values) b.I32(v);
    return b;
}

// The text count is passed separately from the bytes so that a test can make the two disagree;
// only the length is derived from the area.
ByteBuilder& TypedStringEntry(ByteBuilder& b, uint16_t id, uint8_t kind, uint16_t n,
                              const std::vector<uint8_t>& area) {
    b.U16(static_cast<uint16_t>(8 + area.size())).U16(id).U16(n).U8(kind).U8(0);
    return b.Bytes(area);
}

// Both overloads write 10 bytes, an id and an 8-byte value slot; an int fills the first four bytes
// and zeros the rest. The argument type picks the overload, and nothing in the entry records which
// one it was, so readers need the definitions to tell.
ByteBuilder& LegacyValue(ByteBuilder& b, uint16_t id, int32_t v) { return b.U16(id).I32(v).U32(0); }
ByteBuilder& LegacyValue(ByteBuilder& b, uint16_t id, double v) { return b.U16(id).F64(v); }

TEST(KvfVarTablesTest, TypedIntSingleAndVectorForms) {
    auto b = Header(RT_TYPED_VAR_TAB_INT, 4);
    TypedIntEntry(b, 1, 0, {7});
    TypedIntEntry(b, 2, 0, {8, 9});  // kind 0 with two values: neither form
    TypedIntEntry(b, 3, 1, {});      // kind 1 with none: vector form, empty
    TypedIntEntry(b, 4, 2, {5});     // unknown kind: neither form
    const auto table = ParseTypedIntTab(View(Finish(b)), RT_TYPED_VAR_TAB_INT);

    // The pair put in beforehand must be gone afterwards: a table that is present replaces the
    // output instead of adding to it.
    IntPairs singles{{99, 99}};
    GetSingleValues(table, singles);
    EXPECT_EQ(singles, (IntPairs{{1, 7}}));
    std::vector<std::pair<int, std::vector<int32_t>>> vectors;
    GetVectorValues(table, vectors);
    ASSERT_EQ(vectors.size(), 1u);
    EXPECT_EQ(vectors[0].first, 3);
    EXPECT_TRUE(vectors[0].second.empty());

    // An absent table leaves the output untouched.
    IntPairs untouched{{5, 5}};
    GetSingleValues(std::shared_ptr<TypedIntTab>(), untouched);
    EXPECT_EQ(untouched, (IntPairs{{5, 5}}));
}

// A count that disagrees with the stored texts empties the list but does not drop the entry or
// throw, so each case still expects one vector.
TEST(KvfVarTablesTest, TypedStringTextsMustMatchTheirCount) {
    struct Case {
        uint16_t n;
        std::vector<uint8_t> area;
        std::vector<std::string> expected;
    };
    // In the case of 'a' and four zero bytes with n = 2, the first zero ends "a", the second ends
    // an empty text, and the remaining two are padding.
    const std::vector<Case> cases = {
        {2, {'a', 'b', 0, 'c', 0}, {"ab", "c"}},
        {2, {'a', 'b', 0, 'c'}, {}},     // text after the last NUL is dropped: one text
        {3, {'a', 'b', 0, 'c', 0}, {}},  // count differs
        {0, {'a', 0}, {}},
        {1, {}, {}},
        // Zero bytes behind the n-th text are padding; a text behind it is not.
        {1, {'a', 'b', 0, 0, 0, 0}, {"ab"}},
        {2, {'a', 0, 0, 0, 0}, {"a", ""}},
        {1, {'a', 0, 'c', 0}, {}},
    };
    for (const auto& c : cases) {
        auto b = Header(RT_TYPED_VAR_TAB_STRING, 1);
        TypedStringEntry(b, 7, 1, c.n, c.area);
        const auto table = ParseTypedStringTab(View(Finish(b)), RT_TYPED_VAR_TAB_STRING);
        std::vector<std::pair<int, std::vector<std::string>>> vectors;
        GetVectorValues(table, vectors);
        ASSERT_EQ(vectors.size(), 1u);
        EXPECT_EQ(vectors[0].second, c.expected) << "n = " << c.n << ", " << c.area.size() << " bytes";
    }
}

TEST(KvfVarTablesTest, TypedDoubleEntriesFollowTheirLengths) {
    auto b = Header(RT_TYPED_VAR_TAB_DOUBLE, 2);
    // The length 20 is 8 for the head, 8 for the value and 4 for padding, so the second entry
    // starts at 16 + 20 = 36. Stepping by the value count instead would land on the 0xEE bytes at
    // 32.
    b.U16(20).U16(1).U16(1).U8(0).U8(0).F64(1.5).Fill(4, 0xEE);  // 4 padding bytes
    b.U16(16).U16(2).U16(1).U8(0).U8(0).F64(-2.25);
    const auto table = ParseTypedDoubleTab(View(Finish(b)), RT_TYPED_VAR_TAB_DOUBLE);
    DoublePairs singles;
    GetSingleValues(table, singles);
    EXPECT_EQ(singles, (DoublePairs{{1, 1.5}, {2, -2.25}}));
}

TEST(KvfVarTablesTest, LegacyValuesThroughSortedDefinitions) {
    // The entries are deliberately out of id order while the definitions ascend, so the lookup
    // cannot simply walk both lists forward. Results keep the order of the table, which is why 20
    // comes before 10 below.
    auto b = Header(RT_VAR_TAB_VALUES, 5);
    LegacyValue(b, 30, 3.5);          // double
    LegacyValue(b, 20, int32_t{-4});  // int, found after wrapping around
    LegacyValue(b, 10, int32_t{11});  // int
    LegacyValue(b, 25, int32_t{1});   // definition type 11: nothing numeric
    LegacyValue(b, 5, int32_t{9});    // below the smallest definition id
    const auto table = ParseLegacyValueTab(View(Finish(b)), RT_VAR_TAB_VALUES);
    // Each pair is a definition id and its value type; here type 5 is read as int and type 10 as
    // double. Id 5 has no definition, so its value appears in neither result.
    const auto types =
        std::make_shared<const DefinitionTypes>(DefinitionTypes{{10, 5}, {20, 5}, {25, 11}, {30, 10}});

    IntPairs ints;
    GetLegacyValues(table, types, ints);
    EXPECT_EQ(ints, (IntPairs{{20, -4}, {10, 11}}));
    DoublePairs doubles;
    GetLegacyValues(table, types, doubles);
    EXPECT_EQ(doubles, (DoublePairs{{30, 3.5}}));

    // Without definitions the values cannot be told apart, so the output stays as it was, even
    // though the table itself is present.
    IntPairs untouched{{1, 1}};
    GetLegacyValues(table, nullptr, untouched);
    EXPECT_EQ(untouched, (IntPairs{{1, 1}}));
}

TEST(KvfVarTablesTest, LegacyStringsLoseTrailingNuls) {
    auto b = Header(RT_VAR_TAB_STRINGS, 2);
    // The length 14 is 8 for the head, 4 for the counted text and 2 bytes of fill. The count of 4
    // includes two NULs, which are cut off to leave "ab"; the 0x55 bytes lie outside the count and
    // must not show up in the text.
    b.U16(14).U16(3).U16(4).U16(0).Chars("ab").U8(0).U8(0).Fill(2, 0x55);
    // A length of 8 is a head alone, the smallest entry, and yields an empty text rather than no
    // entry.
    b.U16(8).U16(4).U16(0).U16(0);
    const auto table = ParseLegacyStringTab(View(Finish(b)), RT_VAR_TAB_STRINGS);
    StringPairs texts;
    GetLegacyStrings(table, texts);
    EXPECT_EQ(texts, (StringPairs{{3, "ab"}, {4, ""}}));
}

TEST(KvfVarTablesTest, ExtendedHeaderStoresLevelBeforeScanMode) {
    // Stored bytes: polarity 0, acquisition 3, level 2, scan mode 1.
    auto b = Header(RT_TYPED_VAR_TAB_EXT_INT, 0, {0, 3, 2, 1});
    const auto table = ParseTypedIntTab(View(Finish(b)), RT_TYPED_VAR_TAB_EXT_INT);
    // The key's constructor takes scan mode before level, the reverse of the stored order, so
    // stored 2, 1 becomes 1, 2 here. Copying the four bytes straight across would swap them.
    EXPECT_EQ(table->header.key, SpectrumTypeKey(0, 3, 1, 2));
}

TEST(KvfVarTablesTest, KeyedLookup) {
    auto keyed = [](const SpectrumTypeKey& key) {
        return MakeVarTab<TypedIntTab>(RT_TYPED_VAR_TAB_EXT_INT, key);
    };
    {
        const std::vector<std::shared_ptr<TypedIntTab>> tables = {keyed({1, 254, 254, 0}),
                                                                  keyed({0, 254, 254, 0})};
        const auto index = BuildKeyIndex(tables);
        // The result is the table's position in the vector passed in, not its place in the sorted
        // index. The key {0, 254, 254, 0} matches this query although only the first field is
        // equal, while a differing first field, as in the next check, finds nothing.
        EXPECT_EQ(FindByKey(index, {0, 1, 0, 2}), std::optional<std::size_t>(1));
        EXPECT_EQ(FindByKey(index, {2, 1, 0, 2}), std::nullopt);
    }
    {
        // The wildcard key is listed first but the more specific key sorts before it.
        const std::vector<std::shared_ptr<TypedIntTab>> tables = {keyed({0, 254, 254, 0}),
                                                                  keyed({0, 1, 0, 2})};
        const auto index = BuildKeyIndex(tables);
        EXPECT_EQ(FindByKey(index, {0, 1, 0, 2}), std::optional<std::size_t>(1));
        // The specific key differs in its second field, so the search goes on to the wildcard
        // table at position 0.
        EXPECT_EQ(FindByKey(index, {0, 2, 0, 2}), std::optional<std::size_t>(0));
        // The exact search compares wildcard fields as plain values: it finds the wildcard key
        // only when asked for that very key.
        EXPECT_EQ(FindExactKey(index, {0, 254, 254, 0}), std::optional<std::size_t>(0));
        EXPECT_EQ(FindExactKey(index, {0, 1, 0, 0}), std::nullopt);
    }
}

TEST(KvfVarTablesTest, AppendersCreateTablesAndNeverMerge) {
    std::shared_ptr<TypedIntTab> ints;
    // The first append creates the table and gives it its type and key. The second passes no key
    // and must leave the stored one alone. Both pairs with id 1 are kept as separate entries, in
    // order.
    AppendSingleValues(ints, RT_TYPED_VAR_TAB_EXT_INT, IntPairs{{1, 5}, {1, 6}}, SpectrumTypeKey(0, 1, 0, 2));
    AppendVectorValues(ints, RT_TYPED_VAR_TAB_EXT_INT,
                       std::vector<std::pair<int, std::vector<int32_t>>>{{2, {3, 4}}});
    ASSERT_TRUE(ints);
    EXPECT_EQ(ints->header.identifier, MakeKvfIdentifier(RT_TYPED_VAR_TAB_EXT_INT));
    // Appending does not maintain the record size, so it must not be relied on for a table built
    // in memory.
    EXPECT_EQ(ints->header.size, 0u);
    EXPECT_EQ(ints->header.key, SpectrumTypeKey(0, 1, 0, 2));
    IntPairs singles;
    GetSingleValues(ints, singles);
    EXPECT_EQ(singles, (IntPairs{{1, 5}, {1, 6}}));
    std::vector<std::pair<int, std::vector<int32_t>>> vectors;
    GetVectorValues(ints, vectors);
    EXPECT_EQ(vectors, (std::vector<std::pair<int, std::vector<int32_t>>>{{2, {3, 4}}}));

    std::shared_ptr<LegacyValueTab> legacy;
    AppendLegacyValues(legacy, RT_VAR_TAB_VALUES, IntPairs{{10, -1}});
    // Ints and doubles share one legacy table, and the definitions passed to the reader separate
    // them again.
    AppendLegacyValues(legacy, RT_VAR_TAB_VALUES, DoublePairs{{20, 0.5}});
    const auto types = std::make_shared<const DefinitionTypes>(DefinitionTypes{{10, 5}, {20, 10}});
    IntPairs legacyInts;
    GetLegacyValues(legacy, types, legacyInts);
    EXPECT_EQ(legacyInts, (IntPairs{{10, -1}}));
    EXPECT_EQ(legacy->entries[0].value[4], 0);  // int: the last four bytes stay zero
    DoublePairs legacyDoubles;
    GetLegacyValues(legacy, types, legacyDoubles);
    EXPECT_EQ(legacyDoubles, (DoublePairs{{20, 0.5}}));

    std::shared_ptr<LegacyStringTab> strings;
    AppendLegacyStrings(strings, RT_VAR_TAB_STRINGS, StringPairs{{3, "x"}});
    StringPairs texts;
    GetLegacyStrings(strings, texts);
    EXPECT_EQ(texts, (StringPairs{{3, "x"}}));
}

TEST(KvfVarTablesTest, DamagedTablesFailWithReadingIncompleteOrWrongType) {
    struct Case {
        const char* name;
        uint16_t type;
        std::vector<uint8_t> record;
        int32_t code;
        uint64_t offset;  // where the failing read starts; kNoOffset for a wrong type
    };
    std::vector<Case> cases;
    {
        auto b = Header(RT_TYPED_VAR_TAB_INT, 1);
        TypedIntEntry(b, 1, 0, {7});
        const auto whole = Finish(b);
        // Each prefix from 0 to 27 bytes of the 28-byte record must fail. Below 16 bytes the
        // header read at 0 fails; from 16 on the header is complete and the entry at 16 is what
        // falls short.
        for (std::size_t n = 0; n < whole.size(); ++n)
            cases.push_back({"typed prefix",
                             RT_TYPED_VAR_TAB_INT,
                             {whole.begin(), whole.begin() + n},
                             100,
                             n < 16 ? 0u : 16u});
        cases.push_back({"wrong type", RT_TYPED_VAR_TAB_DOUBLE, whole, 8, kNoOffset});
    }
    {
        auto b = Header(RT_TYPED_VAR_TAB_INT, 2);
        b.U16(0).U16(1).U16(0).U8(0).U8(0);  // length 0 would read this entry forever
        cases.push_back({"entry length 0", RT_TYPED_VAR_TAB_INT, Finish(b), 100, 16});
    }
    {
        auto b = Header(RT_TYPED_VAR_TAB_INT, 1);
        // The values start at 16 + 8 = 24 and would need 12 bytes, but the entry ends 4 bytes
        // later, so the failure is reported at the values and not at the entry head.
        b.U16(12).U16(1).U16(3).U8(1).U8(0).I32(1);  // three values in a 12-byte entry
        cases.push_back({"values beyond the entry", RT_TYPED_VAR_TAB_INT, Finish(b), 100, 24});
    }
    {
        auto b = Header(RT_TYPED_VAR_TAB_STRING, 1);
        // The entry claims 40 bytes, but only 26 - 16 = 10 are left in the record.
        b.U16(40).U16(1).U16(1).U8(0).U8(0).Chars("a").U8(0);
        cases.push_back({"entry past the record", RT_TYPED_VAR_TAB_STRING, Finish(b), 100, 16});
    }
    {
        // The one entry present is whole, so a reader going entry by entry would fail only at 28.
        // Expecting 16 requires the count to be refused before the first entry is accepted.
        auto b = Header(RT_TYPED_VAR_TAB_INT, 0xFFFF);
        TypedIntEntry(b, 1, 0, {7});
        cases.push_back({"count past the record", RT_TYPED_VAR_TAB_INT, Finish(b), 100, 16});
    }
    {
        auto b = Header(RT_VAR_TAB_VALUES, 2);
        // Two values need 20 bytes and only 10 are there. The expected offset is the start of the
        // values, 16, not the missing second one at 26.
        LegacyValue(b, 1, int32_t{1});
        cases.push_back({"legacy values past the record", RT_VAR_TAB_VALUES, Finish(b), 100, 16});
    }
    {
        auto b = Header(RT_VAR_TAB_VALUES, 1);
        LegacyValue(b, 1, int32_t{1});
        // Overwrites the header size, and with it the place where entries are sought. The value is
        // close to the 32-bit limit, so offset arithmetic that wraps could land back inside the
        // record.
        b.PatchU32(8, 0xFFFFFFF0u);
        cases.push_back({"entry offset past the record", RT_VAR_TAB_VALUES, Finish(b), 100, 0xFFFFFFF0u});
    }
    {
        auto b = Header(RT_VAR_TAB_STRINGS, 1);
        // The entry has room for 2 text bytes behind its head but counts 5, so reading fails at
        // the text, 16 + 8 = 24.
        b.U16(10).U16(1).U16(5).U16(0).Chars("ab");
        cases.push_back({"legacy text past its entry", RT_VAR_TAB_STRINGS, Finish(b), 100, 24});
    }
    {
        auto b = Header(RT_SEGMENT_VAR_TAB_STRINGS, 0);
        auto bytes = Finish(b);
        // This type has a 20-byte header; 18 bytes hold the common 16 and only half of the key.
        // The resize comes after the size is patched, so the size field still says 16.
        bytes.resize(18);
        cases.push_back({"short extended header", RT_SEGMENT_VAR_TAB_STRINGS, bytes, 100, 0});
    }
    for (const auto& c : cases) {
        const auto parse = [&] {
            // The case's type selects the parser and is also the type it is told to expect. It
            // differs from the type stored in the record only in the wrong-type case, where an int
            // table goes to the double parser. The default branch serves both the plain and the
            // segment string tables.
            switch (c.type) {
                case RT_TYPED_VAR_TAB_INT:
                case RT_TYPED_VAR_TAB_DOUBLE:
                    if (c.type == RT_TYPED_VAR_TAB_DOUBLE) {
                        ParseTypedDoubleTab(View(c.record), c.type);
                    } else {
                        ParseTypedIntTab(View(c.record), c.type);
                    }
                    break;
                case RT_TYPED_VAR_TAB_STRING:
                    ParseTypedStringTab(View(c.record), c.type);
                    break;
                case RT_VAR_TAB_VALUES:
                    ParseLegacyValueTab(View(c.record), c.type);
                    break;
                default:
                    ParseLegacyStringTab(View(c.record), c.type);
            }
        };
        EXPECT_THAT(parse, ThrowsContentError(c.code, c.offset))
            << c.name << " (" << c.record.size() << " bytes)";
    }
}

}  // namespace
