/*
 * Builds parameter definition blocks byte by byte and checks how they are parsed, turned into name
 * maps, sorted type lists and definition maps, and written back. The helpers nest: Block lays down
 * the header, EntryHead or NamedEntry appends entries, and Finish must come last because it fills
 * in the record size. ParseVarTabDescBlock then gives a block of entries that the query functions
 * share, so a test may change an entry in memory before asking. The damage tests compare exact
 * codes, offsets and texts. The final test covers the table class that holds a block and caches
 * its sorted types.
 */
#include "backends/kvf/container/kvf_parameter_definitions.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "backends/kvf/container/kvf_block_io.h"
#include "backends/kvf/container/kvf_record_format.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrageneric/parameter_definition_entry_impl.h"
#include "omra/src/omrageneric/parameter_definition_record.h"
#include "tests/support/byte_builder.h"
#include "tests/support/content_errors.h"

namespace {

using namespace QORV::OMRA;
using namespace QORV::OMRA::KVF;
using lumivane::test::ByteBuilder;
using lumivane::test::kNoOffset;
using lumivane::test::ThrowsContentError;

// An entry header; offsets in stored order: name, group, display name, enumeration, format, unit.
ByteBuilder& EntryHead(ByteBuilder& b, uint16_t length, uint16_t id, uint8_t dataType,
                       std::vector<uint16_t> offsets) {
    // These fields take 8 bytes and the six u16 offsets below 12, so the first text of an entry
    // lies at offset 20. The bytes after the type are usage 1, kind 0 and a zero.
    b.U16(length).U16(id).U8(dataType).U8(1).U8(0).U8(0);
    // Offsets a test leaves out become 0, which stands for an absent text. A list longer than six
    // would lose its tail here.
    offsets.resize(6, 0);
    for (uint16_t o : offsets) b.U16(o);
    return b;
}

// A block with `count` entries, the entries' bytes appended by the caller.
ByteBuilder Block(uint16_t count) {
    ByteBuilder b;
    // The size is 0 until Finish patches it. The fields add up to 12 bytes (4 + 2 + 2 + 2 + 2), so
    // the first entry starts at 12, the offset the failure tests expect.
    b.U32(0).U16(RT_PARAMETER_DEFINITIONS).U16(kKvfTag).U16(12).U16(count);
    return b;
}

std::vector<uint8_t> Finish(ByteBuilder& b) {
    // The size counts the whole record, header included, so nothing may be appended after this.
    b.PatchU32(0, static_cast<uint32_t>(b.Size()));
    return b.Take();
}

// A 24-byte entry named `name` (3 characters and a NUL).
ByteBuilder& NamedEntry(ByteBuilder& b, uint16_t id, uint8_t dataType, const char* name) {
    // The length 24 is stated, not measured: 20 bytes of head and 4 of text. A name of another
    // length would make the stated length disagree with the bytes and misplace the next entry.
    return EntryHead(b, 24, id, dataType, {20}).CStr(name);
}

TEST(KvfParameterDefinitionsTest, TextLengthsFollowTheOffsetChain) {
    auto b = Block(1);
    // The name takes 5 bytes from 20 and the fill 5 more, which puts the display name at 30; its 9
    // bytes and one of padding end the entry at 40. The group's offset 0 is passed over, so the
    // name's room runs from 20 to 30 and its text stops at the first NUL.
    EntryHead(b, 40, 7, kDefinitionTypeInt, {20, 0, 30}).CStr("mass").Fill(5, 0).CStr("Mass [u]").U8(0);
    const auto block = ParseVarTabDescBlock(Finish(b));
    ASSERT_EQ(block->entries.size(), 1u);
    const auto& entry = *block->entries[0];
    EXPECT_EQ(entry.texts[VarTabDescEntry::Name], "mass");
    EXPECT_EQ(entry.texts[VarTabDescEntry::Group], "");
    EXPECT_EQ(entry.texts[VarTabDescEntry::DisplayName], "Mass [u]");
    EXPECT_EQ(entry.texts[VarTabDescEntry::Unit], "");
}

TEST(KvfParameterDefinitionsTest, TextBoundsStayInsideTheEntry) {
    auto b = Block(1);
    // The display name's offset lies beyond the entry: the name ends at the entry's end and
    // the display name is empty.
    EntryHead(b, 24, 7, kDefinitionTypeInt, {20, 0, 200}).CStr("abc");
    const auto block = ParseVarTabDescBlock(Finish(b));
    EXPECT_EQ(block->entries[0]->texts[VarTabDescEntry::Name], "abc");
    EXPECT_EQ(block->entries[0]->texts[VarTabDescEntry::DisplayName], "");
}

TEST(KvfParameterDefinitionsTest, NameMapAndSortedTypesKeepDuplicates) {
    auto b = Block(3);
    NamedEntry(b, 30, kDefinitionTypeDouble, "abc");
    NamedEntry(b, 10, kDefinitionTypeInt, "abc");
    NamedEntry(b, 31, kDefinitionTypeString, "xyz");
    const auto block = ParseVarTabDescBlock(Finish(b));
    // One id twice in a table held in memory (a file's two definitions of one id are left out
    // when read).
    block->entries.at(2)->id = 30;

    // The stale key shows that the map is emptied before it is filled. Of the two entries named
    // abc the first, id 30, wins over id 10.
    std::map<std::string, int> names{{"old", 1}};
    GetParameterNameMap(block, names);
    EXPECT_EQ(names, (std::map<std::string, int>{{"abc", 30}, {"xyz", 30}}));

    // The list is ordered by id, and id 30 appears twice, with types 10 and 11, because nothing is
    // merged.
    const auto types = BuildSortedDefinitionTypes(block);
    ASSERT_TRUE(types);
    EXPECT_EQ(*types, (DefinitionTypes{{10, 5}, {30, 10}, {30, 11}}));

    // Without a block the type list is null, while the name map is still emptied.
    EXPECT_EQ(BuildSortedDefinitionTypes(nullptr), nullptr);
    GetParameterNameMap(nullptr, names);
    EXPECT_TRUE(names.empty());
}

// Code, source line and message of the failure; code -1 when nothing is thrown.
struct Failure {
    int32_t code = -1;
    int32_t line = 0;
    std::string message;
};

// Only content exceptions are turned into a Failure; another type would pass through and fail the
// test. The map keeps what was added before the throw, and the caller checks that.
Failure DefinitionsFailure(const std::shared_ptr<VarTabDescBlock>& block, ParameterDefinitionMap& out) {
    try {
        GetParameterDefinitions(block, out);
    } catch (const COMRAContentException& e) {
        EXPECT_EQ(e.GetSourceFile(), "kvflib/vartabdefinitionhelper");
        return {e.GetErrorCode(), e.GetSourceLine(), e.GetMessage()};
    }
    return {};
}

TEST(KvfParameterDefinitionsTest, DefinitionsByTypeAndKind) {
    auto b = Block(4);
    // Usage 2, name at 20, unit at 28.
    b.U16(32).U16(3).U8(kDefinitionTypeDouble).U8(2).U8(0).U8(0).U16(20).Fill(8, 0).U16(28);
    // The name ends at 24 and the unit at 30; the fills bring the unit to its stated offset 28 and
    // the entry to its length 32.
    b.CStr("abc").Fill(4, 0).CStr("u").Fill(2, 0);
    EntryHead(b, 24, 4, 12, {20}).CStr("bad");  // unsupported type: skipped quietly
    // Kind 1 marks a vector, so the string type comes out as ParameterValueTypeVecString.
    b.U16(24).U16(5).U8(kDefinitionTypeString).U8(7).U8(1).U8(0).U16(20).Fill(10, 0).CStr("vec");
    NamedEntry(b, 6, kDefinitionTypeInt, "int");
    const auto block = ParseVarTabDescBlock(Finish(b));

    ParameterDefinitionMap definitions;
    GetParameterDefinitions(block, definitions);
    ASSERT_EQ(definitions.size(), 3u);
    EXPECT_EQ(definitions.count(4), 0u);
    EXPECT_EQ(definitions.at(3)->GetValueType(), ParameterValueTypeReal64);
    std::string unit;
    EXPECT_EQ(definitions.at(3)->GetUnit(unit), ParameterAccessDone);
    EXPECT_EQ(unit, "u");
    int32_t usage = 0;
    EXPECT_EQ(definitions.at(3)->GetUsage(usage), ParameterAccessDone);
    EXPECT_EQ(usage, 2);
    EXPECT_EQ(definitions.at(5)->GetValueType(), ParameterValueTypeVecString);
    EXPECT_NE(definitions.at(5)->GetUsage(usage), ParameterAccessDone);  // usage 7 is not taken over
    EXPECT_EQ(definitions.at(6)->GetValueType(), ParameterValueTypeInt32);

    // A null block leaves the output map as it is, unlike GetParameterNameMap, which empties its
    // map.
    ParameterDefinitionMap untouched = definitions;
    GetParameterDefinitions(nullptr, untouched);
    EXPECT_EQ(untouched.size(), 3u);
}

TEST(KvfParameterDefinitionsTest, InvalidEntriesFailAndEarlierDefinitionsStay) {
    struct Case {
        const char* name;
        uint16_t secondId;
        const char* secondName;
        int32_t code;
        int32_t line;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"invalid id", 0xFFFF, "two", 18, 173, "invalid parameter definition entry"},
        {"empty name", 2, "", 18, 173, "invalid parameter definition entry"},
    };
    for (const auto& c : cases) {
        auto b = Block(2);
        NamedEntry(b, 1, kDefinitionTypeInt, "one");
        // The fill makes up for a shorter name: "two" takes 4 bytes with its NUL and no fill, an
        // empty name 1 byte and 3 of fill. The entry is 24 bytes long either way, so its layout
        // stays valid and only the id or the name is refused.
        EntryHead(b, 24, c.secondId, kDefinitionTypeInt, {20})
            .CStr(c.secondName)
            .Fill(3 - std::string(c.secondName).size(), 0);
        const auto block = ParseVarTabDescBlock(Finish(b));
        ParameterDefinitionMap definitions;
        const Failure failure = DefinitionsFailure(block, definitions);
        EXPECT_EQ(failure.code, c.code) << c.name;
        EXPECT_EQ(failure.line, c.line) << c.name;
        EXPECT_EQ(failure.message, c.message) << c.name;
        // Entries are taken in order, so definition 1 is in the map before the second entry
        // throws. The sorted type list makes no such check and keeps both.
        EXPECT_EQ(definitions.size(), 1u) << c.name;
        EXPECT_EQ(BuildSortedDefinitionTypes(block)->size(), 2u) << c.name;
    }
}

// Two definitions of one id (one of them with a damaged id): neither says what that id's values
// are. Both are told and left out; the other definitions stay.
TEST(KvfParameterDefinitionsTest, DefinitionsOfOneIdAreToldAndNeitherIsTaken) {
    auto b = Block(3);
    NamedEntry(b, 3, kDefinitionTypeDouble, "one");
    NamedEntry(b, 4, kDefinitionTypeInt, "two");
    NamedEntry(b, 3, kDefinitionTypeInt, "six");
    const std::vector<uint8_t> record = Finish(b);
    KvfRecordDamageList damage;
    // The view gives the record the base offset 0x100: entry 1 is told at 0x100 + 12 = 0x10c and
    // entry 3 two 24-byte entries later, at 0x13c.
    const auto block = ParseVarTabDescBlock(ViewOf(record, "parameter definitions", 0x100), &damage);
    ASSERT_EQ(damage.size(), 1u);
    EXPECT_EQ(
        damage[0].text,
        "entry 1 (one) at 0x10c and entry 3 (six) at 0x13c each define parameter 3; which one its values "
        "belong to is not borne out: neither definition is taken, and no value of parameter 3 is "
        "written");
    ParameterDefinitionMap definitions;
    GetParameterDefinitions(block, definitions);
    ASSERT_EQ(definitions.size(), 1u);
    EXPECT_EQ(definitions.at(4)->GetName(), "two");
    EXPECT_EQ(*BuildSortedDefinitionTypes(block), (DefinitionTypes{{4, kDefinitionTypeInt}}));
}

TEST(KvfParameterDefinitionsTest, WrittenDefinitionsReadBack) {
    ParameterDefinitionRecord<std::vector<std::string>> vectorRecord(9, "names");
    vectorRecord.SetUnit("x");
    vectorRecord.SetUsage(255);
    ParameterDefinitionRecord<int32_t> intRecord(4, "count");
    ParameterDefinitionMap input;
    // The map is walked by rising id, so id 4 becomes entry 0 and id 9 entry 1, whatever the order
    // of insertion.
    input[9] = ParameterDefinitionEntryImpl<std::vector<std::string>, int32_t>::Create(vectorRecord);
    input[4] = ParameterDefinitionEntryImpl<int32_t, int32_t>::Create(intRecord);

    std::shared_ptr<VarTabDescBlock> block;
    SetParameterDefinitions(block, input);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->identifier, MakeKvfIdentifier(RT_PARAMETER_DEFINITIONS));
    ASSERT_EQ(block->entries.size(), 2u);
    EXPECT_EQ(block->entries[1]->dataType, kDefinitionTypeString);
    EXPECT_EQ(block->entries[1]->kind, 1);
    EXPECT_EQ(block->entries[1]->usage, 255);

    ParameterDefinitionMap output;
    GetParameterDefinitions(block, output);
    ASSERT_EQ(output.size(), 2u);
    EXPECT_EQ(output.at(9)->GetValueType(), ParameterValueTypeVecString);
    std::string unit;
    output.at(9)->GetUnit(unit);
    EXPECT_EQ(unit, "x");
    EXPECT_EQ(output.at(4)->GetName(), "count");
}

TEST(KvfParameterDefinitionsTest, DamagedBlocksFail) {
    struct Case {
        const char* name;
        std::vector<uint8_t> record;
        int32_t code;
        uint64_t offset;  // where the failing read starts; kNoOffset for a wrong type
    };
    std::vector<Case> cases;
    {
        // A cut block fails on its 12-byte header at 0, else on its first entry at 12.
        auto b = Block(1);
        NamedEntry(b, 1, kDefinitionTypeInt, "abc");
        const auto whole = Finish(b);
        // Tries each cut of the 36-byte record from 0 to 35 bytes. From 12 bytes on the header can
        // be read, and the entry is what falls short.
        for (std::size_t n = 0; n < whole.size(); ++n)
            cases.push_back({"prefix", {whole.begin(), whole.begin() + n}, 100, n < 12 ? 0u : 12u});
        auto wrong = whole;
        wrong[4] = 0x01;
        cases.push_back({"wrong type", wrong, 8, kNoOffset});
    }
    {
        auto b = Block(2);
        // The length 12 is below the 20 bytes of the head. The fill keeps bytes behind the entry,
        // so the record does not simply run out there.
        EntryHead(b, 12, 1, kDefinitionTypeInt, {}).Fill(20, 0);
        cases.push_back({"entry shorter than its header", Finish(b), 100, 12});
    }
    {
        auto b = Block(1);
        // A length of 0 would never move a parser on to the next entry, so it has to be refused.
        EntryHead(b, 0, 1, kDefinitionTypeInt, {});
        cases.push_back({"entry length 0", Finish(b), 100, 12});
    }
    {
        auto b = Block(0xFFFF);
        // One 24-byte entry cannot back a count of 65535. The failure is placed at 12, where the
        // entries start, not at 36, where they run out.
        NamedEntry(b, 1, kDefinitionTypeInt, "abc");
        cases.push_back({"count past the record", Finish(b), 100, 12});
    }
    for (const auto& c : cases) {
        EXPECT_THAT([&] { ParseVarTabDescBlock(c.record); }, ThrowsContentError(c.code, c.offset))
            << c.name << " (" << c.record.size() << " bytes)";
    }
}

TEST(KvfParameterDefinitionsTest, TableBuildsSortedTypesOnceAndShares) {
    CParameterDefinitionTable table;
    EXPECT_EQ(table.GetSortedDefinitionTypes(), nullptr);  // no block: nothing cached

    auto b = Block(2);
    NamedEntry(b, 9, kDefinitionTypeDouble, "nin");
    NamedEntry(b, 4, kDefinitionTypeInt, "fou");
    table.Load(Finish(b));
    const auto first = table.GetSortedDefinitionTypes();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(*first, (DefinitionTypes{{4, kDefinitionTypeInt}, {9, kDefinitionTypeDouble}}));
    EXPECT_EQ(table.GetSortedDefinitionTypes(), first);  // the same list, not a rebuilt one

    // Appending definitions builds the list again; the list handed out before stays as it was.
    ParameterDefinitionMap added;
    // Id 2 sorts before the loaded 4 and 9, so it must lead the rebuilt list although it was added
    // last.
    added[2] = ParameterDefinitionEntryImpl<std::string, int32_t>::Create(
        ParameterDefinitionRecord<std::string>(2, "two"));
    table.SetParameterDefinitions(added);
    const auto second = table.GetSortedDefinitionTypes();
    EXPECT_EQ(second->size(), 3u);
    EXPECT_EQ(second->front(), (std::pair<uint16_t, uint8_t>{2, kDefinitionTypeString}));
    EXPECT_EQ(first->size(), 2u);
    std::map<std::string, int> names;
    table.GetParameterNameMap(names);
    EXPECT_EQ(names, (std::map<std::string, int>{{"fou", 4}, {"nin", 9}, {"two", 2}}));
}

}  // namespace
