/*
 * Feeds hand-built meta-information records to CAnalysisMetaInfoImpl and checks what its getters
 * give back. The helpers build the bytes, Loaded turns them into an object and Text reads one text
 * through the read interface. Two kinds of bad input are kept apart: a structure that does not fit
 * its bounds throws a content error with a code and offset, while contradicting text offsets, type
 * words or data types are told through GetDamage and the rest still loads. Setters are checked by
 * reading back from the same object, and damaged anonymous data fails when asked for, not at load.
 */
#include "backends/kvf/container/kvf_analysis_meta_info.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "backends/kvf/container/kvf_record_format.h"
#include "backends/kvf/container/kvf_spectrum_condition.h"
#include "foundation/gvl/src/generic/date_time.h"
#include "foundation/sysutils/src/lib/number_text.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "tests/kvf/kvf_meta_info_bytes.h"
#include "tests/kvf/kvf_table_bytes.h"
#include "tests/kvf/kvf_test_errors.h"
#include "tests/support/content_errors.h"
#include "tests/support/kvf_text_layouts.h"
#include "tests/support/truncated_prefix.h"

namespace {

using namespace QORV::OMRA;
using namespace QORV::OMRA::KVF;
using QORV::GVL::GENERIC::CDateTimeTZI;
using MetaRead = QORV::OMRA::KVF::READ::IAnalysisMetaInfo;
using lumivane::test::ByteBuilder;
using lumivane::test::CalibrationRecord;
using lumivane::test::ContentErrorCode;
using lumivane::test::DescriptionBytes;
using lumivane::test::DescriptionCodes;
using lumivane::test::DescriptionRecord;
using lumivane::test::ForEachTruncatedPrefix;
using lumivane::test::kNoOffset;
using lumivane::test::KvfDefinitionsRecordLaidOut;
using lumivane::test::KvfDefinitionTexts;
using lumivane::test::KvfDescriptionRecordLaidOut;
using lumivane::test::KvfTextLayout;
using lumivane::test::MetaHead;
using lumivane::test::MetaInfoRecord;
using lumivane::test::SpectrumConditionRecord;
using lumivane::test::SpectrumHead;
using lumivane::test::ThrowsContentError;
using lumivane::test::VarTabBytes;

// A definition table of one entry: `name` with `id` and `dataType`, a single value.
std::vector<uint8_t> DefinitionRecord(uint16_t id, uint8_t dataType, const std::string& name) {
    // The entry is its 20-byte header, the name and the closing zero byte. "Collision_Energy_Act"
    // has 20 characters, so its entry is 41 bytes long and the record 12 + 41 = 53.
    const auto entryLength = static_cast<uint16_t>(20 + name.size() + 1);
    ByteBuilder b;
    b.U32(12 + entryLength).U32(0xBFA03002).U16(12).U16(1);
    // The fields before the name offset take 8 bytes, the offset 2 and the filler 10, which makes
    // the 20 the offset points to. Tests that patch single bytes of this record count on these
    // positions.
    b.U16(entryLength).U16(id).U8(dataType).U8(1).U8(0).U8(0).U16(20).Fill(10);
    return b.CStr(name).Take();
}

// Errors thrown by Load pass through to the caller, so the failure tests can wrap this call
// directly.
std::unique_ptr<CAnalysisMetaInfoImpl> Loaded(const std::vector<uint8_t>& record) {
    auto meta = std::make_unique<CAnalysisMetaInfoImpl>();
    meta->Load(record);
    return meta;
}

std::string Text(const CAnalysisMetaInfoImpl& meta, void (MetaRead::*get)(std::string&) const) {
    // The starting value shows up in the result if a getter returns without writing, so an
    // expected "" proves that the getter cleared the string.
    std::string text = "untouched";
    (meta.*get)(text);
    return text;
}

TEST(KvfAnalysisMetaInfoTest, ReadsHeadNameDescriptionAndDefinitions) {
    MetaHead head;
    head.analysisValue = 41;
    head.headNumber = -7;
    head.timeStampBase = 10;
    head.tickCount = 3;
    head.secondHeadNumber = 9;
    const DescriptionCodes codes{0x1234, 6, 0x0102, 0x0304, 2.5f, 1};
    // Each of the ten texts differs from the others, so a getter that reads a neighbouring slot
    // cannot pass by chance.
    const auto description = DescriptionRecord({"label", "instrument", "operator", "software", "1.2",
                                                "method", "sample-id", "seven", "name", "comment"},
                                               codes);
    const auto meta = Loaded(
        MetaInfoRecord(head, "analysis", {description, DefinitionRecord(7, 10, "Collision_Energy_Act")}));

    EXPECT_EQ(Text(*meta, &MetaRead::GetMetaInfoName), "analysis");
    EXPECT_EQ(meta->GetAnalysisValue(), 41u);
    EXPECT_EQ(meta->GetHeadNumber(), -7);
    EXPECT_EQ(meta->GetSecondHeadNumber(), 9);
    EXPECT_EQ(meta->GetTimeStampBase(), 10u);
    // The tick count is multiplied by the time stamp base: 3 * 10 = 30.
    EXPECT_EQ(meta->GetTickCountInMicroseconds(), 30u);
    EXPECT_EQ(meta->GetAnalysisLabel(), "label");
    EXPECT_EQ(Text(*meta, &MetaRead::GetInstrumentName), "instrument");
    EXPECT_EQ(Text(*meta, &MetaRead::GetOperator), "operator");
    EXPECT_EQ(Text(*meta, &MetaRead::GetAcquisitionSoftwareName), "software");
    EXPECT_EQ(Text(*meta, &MetaRead::GetAcquisitionSoftwareVersion), "1.2");
    EXPECT_EQ(Text(*meta, &MetaRead::GetAcquisitionMethod), "method");
    EXPECT_EQ(Text(*meta, &MetaRead::GetSampleIdentifier), "sample-id");
    EXPECT_EQ(Text(*meta, &MetaRead::GetText7), "seven");
    EXPECT_EQ(Text(*meta, &MetaRead::GetText8), "name");
    EXPECT_EQ(Text(*meta, &MetaRead::GetText9), "comment");
    EXPECT_EQ(meta->GetDescriptionCode(), 0x1234);
    EXPECT_EQ(meta->GetIonSourceType(), 6);
    InstrumentTypeRecord instrument;
    meta->GetInstrumentTypeRecord(instrument);
    EXPECT_EQ(instrument.typeCode, 0x0102);
    EXPECT_EQ(instrument.subCode, 0x0304);
    EXPECT_EQ(instrument.value, 2.5f);
    EXPECT_EQ(instrument.flag, 1u);
    EXPECT_FALSE(meta->HasCalibration());
    std::map<std::string, int> names;
    meta->GetParameterNameMap(names);
    EXPECT_EQ(names, (std::map<std::string, int>{{"Collision_Energy_Act", 7}}));
    // The pointer is null when no definition table was read, as in the bare record below, so it is
    // asserted before it is dereferenced.
    ASSERT_TRUE(meta->GetSortedDefinitionTypes());
    EXPECT_EQ(*meta->GetSortedDefinitionTypes(), (DefinitionTypes{{7, 10}}));

    // Without a region: no description texts, no definitions, the head still read.
    const auto bare = Loaded(MetaInfoRecord(head, "", {description}, false));
    EXPECT_EQ(Text(*bare, &MetaRead::GetMetaInfoName), "");
    EXPECT_EQ(Text(*bare, &MetaRead::GetOperator), "");
    EXPECT_EQ(bare->GetTickCountInMicroseconds(), 30u);
    EXPECT_FALSE(bare->GetSortedDefinitionTypes());
}

// The product has to be formed in unsigned 64-bit arithmetic, where overflow wraps by definition;
// a signed product would be undefined here.
TEST(KvfAnalysisMetaInfoTest, TickCountWrapsInUnsigned64Bits) {
    MetaHead head;
    head.timeStampBase = 0xFFFFFFFFu;
    head.tickCount = ~uint64_t{0};
    // (2^32 - 1)(2^64 - 1) mod 2^64 = 2^64 - 2^32 + 1
    EXPECT_EQ(Loaded(MetaInfoRecord(head, "", {}))->GetTickCountInMicroseconds(), 0xFFFFFFFF00000001u);
}

// Text bounds come from the next non-zero offset behind a text, the last one from the record's
// end; each bound is cut at the record's end.
TEST(KvfAnalysisMetaInfoTest, DescriptionTextsRunToTheNextOffsetInsideTheRecord) {
    struct Case {
        const char* name;
        // Offsets a case does not list are zero, which means no text and which must not serve as a
        // bound for the text before it.
        std::array<uint32_t, 10> offsets;
        std::array<const char*, 3> texts;  // texts 0, 1 and 2
    };
    // Bytes 64 to 79 hold "abcdef" then "ghijklmnop".
    const auto tail = ByteBuilder().Chars("abcdefghijklmnop").Take();
    // In the first case text 0 runs from 64 to 70, because the zero of text 1 is skipped, and text
    // 2 from 70 to the record's end at 80. With descending offsets text 0 starts at 70 but its
    // bound is 64, which leaves it empty, and text 1 takes the whole tail. The tail has no zero
    // byte, so here the bounds come from the offsets and the record's end alone.
    const std::vector<Case> cases = {
        {"next offset bounds", {64, 0, 70}, {"abcdef", "", "ghijklmnop"}},
        {"bound past the record cut", {64, 100000}, {"abcdefghijklmnop", "", ""}},
        {"offset past the record", {100000, 64}, {"", "abcdefghijklmnop", ""}},
        {"descending offsets", {70, 64}, {"", "abcdefghijklmnop", ""}},
    };
    for (const auto& c : cases) {
        const auto meta = Loaded(MetaInfoRecord({}, "", {DescriptionBytes(c.offsets, 80, tail)}));
        EXPECT_EQ(meta->GetAnalysisLabel(), c.texts[0]) << c.name;
        EXPECT_EQ(Text(*meta, &MetaRead::GetInstrumentName), c.texts[1]) << c.name;
        EXPECT_EQ(Text(*meta, &MetaRead::GetOperator), c.texts[2]) << c.name;
    }
    // Trailing NULs are removed; a zero byte before the text's end ends it, and is told.
    const auto nuls = ByteBuilder().Chars("ab").U8(0).Chars("c").Fill(12).Take();
    const auto meta = Loaded(MetaInfoRecord({}, "", {DescriptionBytes({0, 64}, 80, nuls)}));
    EXPECT_EQ(Text(*meta, &MetaRead::GetInstrumentName), "ab");
    ASSERT_EQ(meta->GetDamage().size(), 1u);
    EXPECT_EQ(
        meta->GetDamage()[0].text,
        "its instrument name at 0x40 holds a zero byte at 0x42 before its end at 0x50; it is read up to "
        "that zero byte");
}

// Zero-ended texts follow one another: an offset that does not begin right after the zero byte
// ending the text before it is told, and the texts are read where the record's bytes put them.
TEST(KvfAnalysisMetaInfoTest, DescriptionTextsThatRunTogetherAreToldAndReadWhereTheirBytesAre) {
    // The empty texts take no bytes in this layout. The version starts at 64 + 11 + 10 + 19 = 104
    // and fills 4 bytes, the sample name starts at 108 and the comment at 119.
    const std::array<std::string, 10> texts = {
        "", "Instrument", "Ann Smith", "AcquisitionControl", "4.1", "", "", "", "Sample One", "Comment"};
    const auto clean = DescriptionRecord(texts);
    uint32_t nameAt = 0;
    uint32_t commentAt = 0;
    // The ten 4-byte offsets start at byte 8, behind the size and the type word, so text 8 has its
    // offset at byte 40 and text 9 at byte 44.
    std::memcpy(&nameAt, clean.data() + 8 + 4 * 8, 4);
    std::memcpy(&commentAt, clean.data() + 8 + 4 * 9, 4);
    // Patches one offset in a copy and appends `padding` zero bytes. The size word is written anew
    // because the padding would otherwise lie outside the declared record.
    const auto withOffset = [&](std::size_t text, uint32_t offset, std::size_t padding = 0) {
        auto record = clean;
        std::memcpy(record.data() + 8 + 4 * text, &offset, 4);
        record.insert(record.end(), padding, 0);
        const auto size = static_cast<uint32_t>(record.size());
        std::memcpy(record.data(), &size, 4);
        return record;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> record;
        std::string sampleName;
        std::string comment;
        std::string version;
        std::string damage;  ///< the first sentence told; empty: none
    };
    // The sample name at `offset` in place of right after the version's zero byte.
    const auto nameMoved = [&](uint64_t offset) {
        return "the offset " + qorv::sys::formatHex(offset) +
               " of its sample name does not begin right after the zero byte that ends its acquisition "
               "software version at " +
               qorv::sys::formatHex(nameAt) +
               "; its texts are zero-ended and follow one another, and the sample name is read from " +
               qorv::sys::formatHex(nameAt);
    };
    // The damaged cases move one offset and leave the text bytes alone, so the right place can be
    // found as the one text start that no offset names. With the comment at commentAt - 4 = 115,
    // taken at its word the comment would begin at "One" and cut the sample name to "Sample ".
    // When two offsets share 119, one start stays unnamed but either text could own it, so version
    // and comment both come back empty.
    const std::vector<Case> cases = {
        {"undamaged", clean, "Sample One", "Comment", "4.1", ""},
        {"name at the version's zero byte", withOffset(8, nameAt - 1), "Sample One", "Comment", "4.1",
         nameMoved(nameAt - 1)},
        {"name inside the version", withOffset(8, nameAt - 2), "Sample One", "Comment", "4.1",
         nameMoved(nameAt - 2)},
        {"name one character in", withOffset(8, nameAt + 1), "Sample One", "Comment", "4.1",
         nameMoved(nameAt + 1)},
        {"name behind the comment", withOffset(8, commentAt + 2), "Sample One", "Comment", "4.1",
         nameMoved(commentAt + 2)},
        {"comment inside the name", withOffset(9, commentAt - 4), "Sample One", "Comment", "4.1",
         "the offset " + qorv::sys::formatHex(commentAt - 4) +
             " of its sample comment does not begin right after the zero byte that ends its sample name at " +
             qorv::sys::formatHex(commentAt) +
             "; its texts are zero-ended and follow one another, and the sample comment is read from " +
             qorv::sys::formatHex(commentAt)},
        // Zero bytes behind the last text: the one offset that begins no text still meets the one
        // text no offset names.
        {"name one character in, padded", withOffset(8, nameAt + 1, 2), "Sample One", "Comment", "4.1",
         nameMoved(nameAt + 1)},
        {"name inside the version, padded", withOffset(8, nameAt - 2, 2), "Sample One", "Comment", "4.1",
         nameMoved(nameAt - 2)},
        // The version at the comment's offset: two offsets that begin one text, and one text that
        // none begins: which text is whose is not borne out, and neither is read.
        {"version at the comment's offset", withOffset(4, commentAt), "Sample One", "", "",
         "the offset " + qorv::sys::formatHex(commentAt) +
             " of its acquisition software version is also another text's, and which of them it begins is "
             "not borne out; the acquisition software version is not read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto meta = Loaded(MetaInfoRecord({}, "", {c.record}));
        EXPECT_EQ(Text(*meta, &MetaRead::GetText8), c.sampleName);
        EXPECT_EQ(Text(*meta, &MetaRead::GetText9), c.comment);
        EXPECT_EQ(Text(*meta, &MetaRead::GetAcquisitionSoftwareVersion), c.version);
        // The operator lies before the patched texts and must read the same in each case, so one
        // bad offset does not spoil its neighbours.
        EXPECT_EQ(Text(*meta, &MetaRead::GetOperator), "Ann Smith");
        // The undamaged case stops here, since it has no first sentence to look at.
        if (c.damage.empty()) {
            EXPECT_TRUE(meta->GetDamage().empty());
            continue;
        }
        ASSERT_FALSE(meta->GetDamage().empty());
        EXPECT_EQ(meta->GetDamage()[0].record, "analysis description");
        EXPECT_EQ(meta->GetDamage()[0].text, c.damage);
    }
}

// Where a writer puts an empty text and how it pads between texts is its own choice: every
// such layout reads as the packed one, with nothing told.
TEST(KvfAnalysisMetaInfoTest, TextLayoutsAWriterMayLeaveReadAsThePackedOne) {
    // Empty texts stand at the start, in the middle, in a run and at the end, since those are the
    // places where layouts may differ.
    const std::array<std::string, 10> texts = {"", "Instrument", "Ann Smith", "",           "4.1",
                                               "", "",           "",          "Sample One", ""};
    // As the getters below show, the six texts include the name, the group, the display name, the
    // format and the unit. Entry 7 has no group and entry 9 has little else, so empty texts fall
    // at different places in the two entries.
    const std::vector<KvfDefinitionTexts> entries = {
        {7, 10, 0, {"Collision_Energy_Act", "", "Collision Energy", "", "%.1f", "eV"}},
        {9, 5, 0, {"Scan_Count_Set", "Acquisition", "", "", "", ""}},
    };
    // Lays out both records the same way, so the description and the definitions go through each
    // layout together.
    const auto loaded = [&](KvfTextLayout layout) {
        return Loaded(MetaInfoRecord(
            {}, "",
            {KvfDescriptionRecordLaidOut(texts, layout), KvfDefinitionsRecordLaidOut(entries, layout)}));
    };
    const auto packed = loaded(KvfTextLayout::kPacked);
    ParameterDefinitionMap packedDefinitions;
    packed->GetParameterDefinitions(packedDefinitions);
    ASSERT_EQ(packedDefinitions.size(), 2u);
    std::string displayName, format, unit, group;
    packedDefinitions.at(7)->GetDisplayName(displayName);
    packedDefinitions.at(7)->GetFormat(format);
    packedDefinitions.at(7)->GetUnit(unit);
    packedDefinitions.at(9)->GetGroup(group);
    // Pins the packed reading to known text first. Without this, layouts that are all misread in
    // the same way would still compare equal below.
    EXPECT_EQ(displayName + "|" + format + "|" + unit + "|" + group, "Collision Energy|%.1f|eV|Acquisition");

    for (const KvfTextLayout layout :
         {KvfTextLayout::kSharedOffset, KvfTextLayout::kZeroByte, KvfTextLayout::kPadded,
          KvfTextLayout::kMixed, KvfTextLayout::kReversed}) {
        SCOPED_TRACE(static_cast<int>(layout));
        const auto meta = loaded(layout);
        // The message is evaluated on failure alone, so indexing the first damage entry is valid
        // there and is not reached with an empty list.
        EXPECT_TRUE(meta->GetDamage().empty()) << meta->GetDamage()[0].text;
        EXPECT_EQ(meta->GetAnalysisLabel(), "");
        EXPECT_EQ(Text(*meta, &MetaRead::GetInstrumentName), "Instrument");
        EXPECT_EQ(Text(*meta, &MetaRead::GetOperator), "Ann Smith");
        EXPECT_EQ(Text(*meta, &MetaRead::GetAcquisitionSoftwareName), "");
        EXPECT_EQ(Text(*meta, &MetaRead::GetAcquisitionSoftwareVersion), "4.1");
        EXPECT_EQ(Text(*meta, &MetaRead::GetText7), "");
        EXPECT_EQ(Text(*meta, &MetaRead::GetText8), "Sample One");
        EXPECT_EQ(Text(*meta, &MetaRead::GetText9), "");
        ParameterDefinitionMap definitions;
        meta->GetParameterDefinitions(definitions);
        // The equal count, together with the lookup of each packed id, shows that the two maps
        // have the same keys. `at` would throw on a missing id.
        ASSERT_EQ(definitions.size(), 2u);
        for (const auto& [id, definition] : packedDefinitions)
            EXPECT_TRUE(definitions.at(id)->IsEqual(*definition)) << id;
    }
}

// A definition's name is read where its bytes are; a data type outside the defined ones is told.
TEST(KvfAnalysisMetaInfoTest, DefinitionNamesAndTypesThatContradictTheEntryAreTold) {
    auto shifted = DefinitionRecord(7, 10, "Collision_Energy_Act");
    // Byte 12 is where the entry begins, and 8 bytes into it lies the low byte of the name offset.
    // It goes from 0x14 to 0x15, which would drop the first letter of the name if it were
    // followed.
    shifted[12 + 8] = 0x15;
    const auto meta = Loaded(MetaInfoRecord({}, "", {DescriptionRecord({"", "x"}), shifted}));
    std::map<std::string, int> names;
    meta->GetParameterNameMap(names);
    EXPECT_EQ(names, (std::map<std::string, int>{{"Collision_Energy_Act", 7}}));
    // The place 0x8a in the message is 60 for the head, 66 for the description (64 and "x" with
    // its zero byte) and 12 for the table's head: 138.
    ASSERT_EQ(meta->GetDamage().size(), 1u);
    EXPECT_EQ(meta->GetDamage()[0].record, "parameter-definition table");
    EXPECT_EQ(meta->GetDamage()[0].text,
              "entry 1 (parameter 7) at 0x8a: the offset 0x15 of its name does not begin right after its "
              "20-byte header at 0x14; its texts are zero-ended and follow one another, and the name is read "
              "from 0x14");

    // 138 is 10, the double type, with the top bit set as well. The reader does not mask it back
    // to 10 but leaves the entry out, since a guessed type would misread the parameter's values.
    const auto typed =
        Loaded(MetaInfoRecord({}, "", {DescriptionRecord({"", "x"}), DefinitionRecord(7, 138, "CE")}));
    ASSERT_EQ(typed->GetDamage().size(), 1u);
    EXPECT_EQ(typed->GetDamage()[0].text,
              "entry 1 (parameter 7) at 0x8a: its data type 138 is none of 5 (int32), 10 (double) and 11 "
              "(string); the entry is left out: parameter 7 is not defined, and its values are not written");
    ParameterDefinitionMap definitions;
    typed->GetParameterDefinitions(definitions);
    EXPECT_TRUE(definitions.empty());
}

TEST(KvfAnalysisMetaInfoTest, StoredDateIsUnsetUnlessItIsARealInstant) {
    struct Case {
        const char* name;
        int16_t year;
        uint8_t month, day, hour, minute, second;
        uint16_t millisecond;
        int16_t offset;
        // The stored fields are UTC and the text shows local time: 07:08:09 with an offset of 120
        // minutes reads as 09:08:09+02:00.
        const char* iso;  // nullptr: unset
    };
    // The leap day of 2020 and the same day in 2019 form a pair: the day must be checked against
    // the month and the year, not just against 31.
    const std::vector<Case> cases = {
        {"with offset", 2019, 5, 6, 7, 8, 9, 10, 120, "2019-05-06T09:08:09.010+02:00"},
        {"leap day", 2020, 2, 29, 0, 0, 0, 0, 0, "2020-02-29T00:00:00.000+00:00"},
        {"31 February", 2020, 2, 31, 0, 0, 0, 0, 0, nullptr},
        {"29 February of a common year", 2019, 2, 29, 0, 0, 0, 0, 0, nullptr},
        {"month 13", 2019, 13, 1, 0, 0, 0, 0, 0, nullptr},
        {"hour 24", 2019, 5, 6, 24, 0, 0, 0, 0, nullptr},
        {"millisecond 1000", 2019, 5, 6, 0, 0, 0, 1000, 0, nullptr},
        {"all zero", 0, 0, 0, 0, 0, 0, 0, 0, nullptr},
    };
    for (const auto& c : cases) {
        MetaHead head;
        head.year = c.year;
        head.month = c.month;
        head.day = c.day;
        head.hour = c.hour;
        head.minute = c.minute;
        head.second = c.second;
        head.millisecond = c.millisecond;
        head.utcOffsetMinutes = c.offset;
        // Starts from a valid time, so an unset result proves that the getter reset the variable
        // and did not just leave it alone.
        CDateTimeTZI dateTime = CDateTimeTZI::GetCurrentLocalTime();
        Loaded(MetaInfoRecord(head, "", {}))->GetAcquisitionDateTime(dateTime);
        if (c.iso == nullptr)
            EXPECT_FALSE(dateTime.IsValid()) << c.name;
        else
            EXPECT_EQ(dateTime.ToISOString(true), c.iso) << c.name;
    }
}

// Text goes in as local time with an offset, and the head keeps UTC fields with the offset beside
// them: 07:08:09.250+02:00 is stored as 05:08:09, 250 and 120.
TEST(KvfAnalysisMetaInfoTest, SetAcquisitionDateTimeStoresUtcFieldsAndOffset) {
    struct Case {
        const char* text;
        int16_t year;
        uint8_t month, day, hour, minute, second;
        uint16_t millisecond;
        int16_t offset;
    };
    const std::vector<Case> cases = {
        {"2019-05-06T07:08:09", 2019, 5, 6, 7, 8, 9, 0, 0},
        {"2019-05-06T07:08:09.250+02:00", 2019, 5, 6, 5, 8, 9, 250, 120},
        {"2019-05-06T07:08:09Z", 2019, 5, 6, 7, 8, 9, 0, 0},
        {"2019-05-06 07:08:09", 2019, 5, 6, 7, 8, 9, 0, 0},  // not ISO: the plain reading
        {"not a date", 2001, 2, 3, 4, 5, 6, 7, 60},          // unchanged
    };
    for (const auto& c : cases) {
        CAnalysisMetaInfoImpl meta;
        // Fills the head with a known date first, 04:05:06.007 UTC with offset 60. A text that
        // cannot be read must leave exactly these values, and a text without milliseconds or zone
        // must bring both back to 0.
        meta.SetAcquisitionDateTime("2001-02-03T05:05:06.007+01:00");
        meta.SetAcquisitionDateTime(c.text);
        const KvfMetaInfoHeader& h = meta.GetHeader();
        EXPECT_EQ(h.year, c.year) << c.text;
        EXPECT_EQ(h.month, c.month) << c.text;
        EXPECT_EQ(h.day, c.day) << c.text;
        EXPECT_EQ(h.hour, c.hour) << c.text;
        EXPECT_EQ(h.minute, c.minute) << c.text;
        EXPECT_EQ(h.second, c.second) << c.text;
        EXPECT_EQ(h.millisecond, c.millisecond) << c.text;
        EXPECT_EQ(h.utcOffsetMinutes, c.offset) << c.text;
    }
}

TEST(KvfAnalysisMetaInfoTest, WriteSideIsReadBackThroughTheReadSide) {
    // The constructor's 25 serves as the time stamp base, so a tick count of 4 gives the 100
    // microseconds checked below.
    CAnalysisMetaInfoImpl meta(25);
    EXPECT_EQ(meta.GetHeader().identifier, 0xBFA03001u);
    EXPECT_EQ(meta.GetHeader().version, 0xBFA00005u);
    meta.SetMetaInfoName("run");
    meta.SetTickCount(4);
    meta.SetHeadNumber(3);
    // A negative value beside the positive one shows that the second head number keeps its sign
    // and is stored apart from the first.
    meta.SetSecondHeadNumber(-3);
    meta.SetOperator("op");
    meta.SetText9("c9");
    meta.SetAnalysisLabel("label");
    meta.SetDescriptionCode(12);
    // 200 lies above the range of a signed byte, so a conversion through one would come back
    // negative.
    meta.SetIonSourceType(200);
    meta.SetInstrumentTypeRecord({5, 6, 7.5f, 1});
    EXPECT_EQ(Text(meta, &MetaRead::GetMetaInfoName), "run");
    EXPECT_EQ(meta.GetTickCountInMicroseconds(), 100u);
    EXPECT_EQ(meta.GetHeadNumber(), 3);
    EXPECT_EQ(meta.GetSecondHeadNumber(), -3);
    EXPECT_EQ(Text(meta, &MetaRead::GetOperator), "op");
    EXPECT_EQ(Text(meta, &MetaRead::GetText9), "c9");
    EXPECT_EQ(meta.GetAnalysisLabel(), "label");
    EXPECT_EQ(meta.GetDescriptionCode(), 12);
    EXPECT_EQ(meta.GetIonSourceType(), 200);
    InstrumentTypeRecord instrument;
    meta.GetInstrumentTypeRecord(instrument);
    EXPECT_EQ(instrument.value, 7.5f);
    CDateTimeTZI now;
    meta.SetAcquisitionDateTimeNow();
    meta.GetAcquisitionDateTime(now);
    // The value depends on the clock, so the test asks just for a valid one.
    EXPECT_TRUE(now.IsValid());
}

TEST(KvfAnalysisMetaInfoTest, DamagedRecordsFailWithTheirCode) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t code;
        uint64_t offset;  // where the failing read starts; kNoOffset for a wrong tag
    };
    // The name lies at 60 behind the head; without a name the region starts there.
    const auto good = MetaInfoRecord({}, "name", {DescriptionRecord({"", "x"}), CalibrationRecord({1, 2})});
    auto namePastSize = good;
    namePastSize[24] = 200;  // name length reaches past the record
    auto nameOffsetPastSize = good;
    // The offset is stored low byte first: 60 is 3C 00 00 00, and setting the first and last byte
    // gives FF 00 00 FF.
    nameOffsetPastSize[12] = 0xFF;
    nameOffsetPastSize[15] = 0xFF;  // name offset 60 becomes 0xFF0000FF
    auto headBelow60 = good;
    // Both low bytes are set so that together they read 59, one less than the head needs, however
    // long the record was.
    headBelow60[0] = 59;
    headBelow60[1] = 0;
    auto regionPastSize = good;
    // Byte 17 is the second byte of the region offset, so 0x41 becomes 0x1041, which is the offset
    // the error has to name.
    regionPastSize[17] = 0x10;  // region offset 65 + 0x1000
    auto wrongTag = good;
    // Changes the third byte of the type word at 4, from 0xBFA03001 to 0xBFA13001. The head has no
    // layout check to fall back on, so this fails with the wrong-type code, unlike the same change
    // to the description's type word.
    wrongTag[6] = 0xA1;
    auto wrongDescriptionTag = good;
    wrongDescriptionTag[65 + 6] = 0xA1;  // behind the head and the name "name\0"
    // The expected offset is where the failing read starts, not where the bad field is stored. The
    // two short sub-records lie at 60 because they come without a name.
    const std::vector<Case> cases = {
        {"name past the size", namePastSize, OmraError::ReadingIncomplete, 60},
        {"name offset past the size", nameOffsetPastSize, OmraError::ReadingIncomplete, 0xFF0000FFu},
        {"head size below 60", headBelow60, OmraError::ReadingIncomplete, 0},
        {"region offset past the size", regionPastSize, OmraError::ReadingIncomplete, 0x1041},
        {"description below its header",
         MetaInfoRecord({}, "", {ByteBuilder().U32(12).U32(0xBFA03003).U32(0).Take()}),
         OmraError::ReadingIncomplete, 60},
        {"calibration below its header",
         MetaInfoRecord({}, "", {ByteBuilder().U32(8).U32(0xBFA00006).Take()}), OmraError::ReadingIncomplete,
         60},
        {"wrong head tag", wrongTag, OmraError::WrongResourceType, kNoOffset},
    };
    for (const auto& c : cases) {
        EXPECT_THAT([&] { Loaded(c.bytes); }, ThrowsContentError(c.code, c.offset)) << c.name;
    }
    // A cut record fails on its head or its declared size, both read at 0.
    ForEachTruncatedPrefix(good, [](const std::vector<uint8_t>& prefix) {
        EXPECT_THAT([&] { Loaded(prefix); }, ThrowsContentError(OmraError::ReadingIncomplete, 0))
            << prefix.size();
    });
    // A description whose tag is damaged is still laid out as one: it is read, and that is told.
    const auto retagged = Loaded(wrongDescriptionTag);
    EXPECT_EQ(Text(*retagged, &MetaRead::GetInstrumentName), "x");
    ASSERT_EQ(retagged->GetDamage().size(), 1u);
    EXPECT_EQ(retagged->GetDamage()[0].offset, 65u);
    // A failed load leaves what was loaded before.
    auto meta = Loaded(good);
    EXPECT_NE(ContentErrorCode([&] { meta->Load(regionPastSize); }), -1);
    EXPECT_EQ(Text(*meta, &MetaRead::GetMetaInfoName), "name");
    EXPECT_TRUE(meta->HasCalibration());
}

// A record whose type word names nothing the region holds and whose layout is no description or
// definition table is left out, and what the region then lacks is told with it; a record whose
// type word is another kind's but whose layout is exactly one it lacks is read as that.
TEST(KvfAnalysisMetaInfoTest, RecordsWhoseTypeWordTheirLayoutContradictsAreToldAndReadByLayout) {
    // Twelve bytes with a sound size but an unexpected type word, placed first. The definitions
    // behind it must still be found, which requires the walk to step over it by its size.
    const auto stray = ByteBuilder().U32(12).U32(0xBFA03013).U32(7).Take();
    const auto definitions = DefinitionRecord(7, 10, "Collision_Energy_Act");
    const auto strayMeta = Loaded(MetaInfoRecord({}, "", {stray, definitions}));
    EXPECT_EQ(Text(*strayMeta, &MetaRead::GetOperator), "");
    // A single entry covers both facts, the record left out and the description that is missing
    // because of it.
    ASSERT_EQ(strayMeta->GetDamage().size(), 1u);
    EXPECT_EQ(strayMeta->GetDamage()[0].offset, 60u);
    EXPECT_EQ(
        strayMeta->GetDamage()[0].text,
        "its type word 0xbfa03013 names no record a meta-information region holds, and they are those of "
        "no record that may stand there; it is left out: no analysis description is read: the instrument "
        "name, operator, acquisition software, ion source, sample name and comment are not written");
    ASSERT_NE(strayMeta->GetSortedDefinitionTypes(), nullptr);

    // Definitions whose type word reads as a description's: the description comes first and is
    // read; the definitions fit no description and are read by their layout.
    auto retyped = definitions;
    // The low byte of the type word turns 0xBFA03002 into 0xBFA03003, a description's. The table
    // is 53 bytes long, less than the 64 a description's header takes, so it cannot be read as
    // one.
    retyped[4] = 0x03;
    // The real description has to come first, so that the region already has one when the retyped
    // table is reached.
    const auto swapped = Loaded(MetaInfoRecord({}, "", {DescriptionRecord({"", "x", "op"}), retyped}));
    EXPECT_EQ(Text(*swapped, &MetaRead::GetOperator), "op");
    std::map<std::string, int> names;
    swapped->GetParameterNameMap(names);
    EXPECT_EQ(names, (std::map<std::string, int>{{"Collision_Energy_Act", 7}}));
    ASSERT_EQ(swapped->GetDamage().size(), 1u);
    EXPECT_EQ(swapped->GetDamage()[0].record, "parameter-definition table");
}

// Anonymous data blocks come back in stored order with their keys; a damaged one does not keep
// the meta information from loading, and fails the reader that asks for the blocks, naming where
// its data offset was read.
TEST(KvfAnalysisMetaInfoTest, AnonymousDataAreReadWhenAskedFor) {
    // The header adds up to 36 bytes: four words, the 16 bytes and one more word. `dataOffset` is
    // passed in separately from the real data position so that a block can be given a wrong one.
    const auto block = [](uint32_t dataOffset, uint32_t key, const std::vector<uint8_t>& data) {
        ByteBuilder b;
        b.U32(static_cast<uint32_t>(36 + data.size())).U32(0xBFA04002).U32(dataOffset).U32(key);
        b.Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}).U32(0);
        return b.Bytes(data).Take();
    };
    const auto good = Loaded(MetaInfoRecord({}, "", {block(36, 7, {0xAA}), block(36, 3, {})}));
    // The placeholder entry must be gone afterwards: the list is replaced, not appended to.
    AnonymousDataList blocks{{1, nullptr}};
    good->GetAnonymousData(blocks);
    ASSERT_EQ(blocks.size(), 2u);
    // Keys 7 and 3 are stored in falling order, so a reader that sorted by key would fail here.
    EXPECT_EQ(blocks[0].first, 7u);
    EXPECT_EQ(blocks[1].first, 3u);
    std::vector<uint8_t> data;
    blocks[0].second->GetData(data);
    EXPECT_EQ(data, std::vector<uint8_t>{0xAA});

    // The second block (at 60 + 37) gives a data offset of 37, past its size of 36: the read fails
    // at 97 + 37.
    const auto damaged = Loaded(MetaInfoRecord({}, "", {block(36, 7, {0xAA}), block(37, 3, {})}));
    EXPECT_THAT([&] { damaged->GetAnonymousData(blocks); },
                ThrowsContentError(OmraError::ReadingIncomplete, 134));
    // The list still held two blocks from the sound record, and the first damaged-record block is
    // readable. Neither may remain: a failed read returns nothing, not a part.
    EXPECT_TRUE(blocks.empty());
}

// A parameter found by its name in the definitions, read as a double from a spectrum: from a
// legacy table through the definition types, from a typed table, and the legacy table winning.
TEST(KvfAnalysisMetaInfoTest, SpectrumParameterIsFoundByItsDefinedName) {
    const auto meta = Loaded(MetaInfoRecord({}, "", {DefinitionRecord(7, 10, "Collision_Energy_Act")}));
    std::map<std::string, int> names;
    meta->GetParameterNameMap(names);
    const int id = names.at("Collision_Energy_Act");
    // The legacy entry is read as a double because the definitions give parameter 7 the type 10,
    // while the typed table states its type itself.
    const auto legacy = VarTabBytes(RT_VAR_TAB_VALUES).LegacyDouble(static_cast<uint16_t>(id), 12.5).Take();
    const auto typed =
        VarTabBytes(RT_TYPED_VAR_TAB_DOUBLE).Double(static_cast<uint16_t>(id), 0, {13.5}).Take();
    struct Case {
        const char* name;
        std::vector<std::vector<uint8_t>> tables;
        double value;
    };
    // In the last case the typed table comes first and the legacy value still wins, so the choice
    // follows the kind of table and not its position. A single pair comes back, not one per table.
    const std::vector<Case> cases = {
        {"legacy", {legacy}, 12.5},
        {"typed", {typed}, 13.5},
        {"both", {typed, legacy}, 12.5},
    };
    for (const auto& c : cases) {
        // The definition types found in the meta information are handed to the spectrum, which
        // links the two records: the names give the id, the types tell how to read it.
        CSpectrumConditionImpl spectrum(meta->GetSortedDefinitionTypes(), 1);
        spectrum.Load(SpectrumConditionRecord(SpectrumHead{}, c.tables));
        DoubleValues values;
        spectrum.GetParameterValues(values);
        EXPECT_EQ(values, (DoubleValues{{id, c.value}})) << c.name;
    }
}

TEST(KvfAnalysisMetaInfoTest, ReferenceCalibratorWithoutTransformatorIsRefused) {
    CAnalysisMetaInfoImpl meta;
    // A calibrator without a transformator and a null pointer are refused with the same code, the
    // one for a key already in use.
    EXPECT_EQ(ContentErrorCode([&] { meta.AddReferenceCalibrator(CreateCalibrationInformationCommon()); }),
              OmraError::ReferenceCalibratorKeyUsed);
    EXPECT_EQ(ContentErrorCode([&] { meta.AddReferenceCalibrator(nullptr); }),
              OmraError::ReferenceCalibratorKeyUsed);
    // A refused calibrator leaves no trace, so the object still reports no calibration.
    EXPECT_FALSE(meta.HasCalibration());
}

}  // namespace
