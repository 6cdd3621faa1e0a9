// The KLO acquisition records and the variable table: every record at every version it
// accepts, the failures of each, the table's value and group handling, and every truncation.

#include "backends/klo/records/data_storage_records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/gvl/src/generic/gvl_exception.h"
#include "foundation/gvl/src/generic/heap_binary.h"
#include "foundation/gvl/src/generic/magic_number.h"
#include "tests/support/byte_builder.h"
#include "tests/support/klo_records.h"
#include "tests/support/record_streams.h"

using namespace QORV::GVL::GENERIC;
using namespace QORV::OMRA;
using namespace lumivane::test;

namespace {

constexpr uint32_t kUserMagic = 0xBFAF7DBA;
constexpr uint32_t kVarTabMagic = 0xBFA35FCE;
constexpr uint32_t kValueMagic = 0xBFAA93BC;
constexpr uint32_t kTextMagic = 0xBFAB271D;
constexpr uint32_t kTextArrayMagic = 0xBFA00003;

/// Reads one `Record` from `bytes` and requires the whole image to be consumed.
template <class Record>
Record ReadWhole(const std::vector<uint8_t>& bytes, int32_t flags = kNarrowSizes) {
    IHeapBinary in(bytes.data(), bytes.size());
    in.FormatFlags = flags;
    Record record;
    in >> record;
    EXPECT_TRUE(in.doIsEOF()) << "the reader left bytes unread";
    return record;
}

ByteBuilder& AppendText(ByteBuilder& b, const std::string& text) {
    return b.U32(kTextMagic).U32(static_cast<uint32_t>(text.size() + 1)).CStr(text);
}

TEST(KloRecordSerializers, MatchHandWrittenImages) {
    EXPECT_EQ(CMagicNumber::ComputeHash("CUserEntry"), kUserMagic);
    EXPECT_EQ(CMagicNumber::ComputeHash("CGenericVarTab"), kVarTabMagic);
    EXPECT_EQ(CMagicNumber::ComputeHash("CVariableVal"), kValueMagic);
    EXPECT_EQ(CMagicNumber::ComputeHash("CString-ASCII"), kTextMagic);

    KloUserRecord user;
    user.userKey1 = 7;
    user.userKey2 = 8;
    user.userName = "Ann Smith";
    user.text3 = "x";
    ByteBuilder userImage;
    userImage.U32(kUserMagic).U16(1).U16(0).U32(7).U32(8).U32(kKloUnset);
    AppendText(userImage, "Ann Smith");
    AppendText(userImage, "");
    AppendText(userImage, "x");
    userImage.U32(kKloUnset).U32(kKloUnset);
    EXPECT_EQ(ToHex(Serialize(user)), ToHex(userImage.Get()));

    KloVarTabRecord table;
    table.groupNames = {"G"};
    KloVarTabEntryRecord entry;
    entry.id = 42;
    entry.kind = 1;
    entry.text0 = "p";
    entry.text1 = "P";
    entry.list1 = {"a"};
    entry.values[0] = {1, 0x3FC00000};  // 1.5f
    entry.values[1] = {2, 9};
    table.entries = {entry};
    ByteBuilder tableImage;
    tableImage.U32(kVarTabMagic).U16(1).U16(1).U32(kTextArrayMagic).U32(1);
    AppendText(tableImage, "G").U32(1).U32(42).U32(1);
    AppendText(tableImage, "p");
    AppendText(tableImage, "P").I16(0);
    AppendText(tableImage, "");
    AppendText(tableImage, "");
    AppendText(tableImage, "");
    tableImage.U32(kTextArrayMagic).U32(1);
    AppendText(tableImage, "a").U32(kTextArrayMagic).U32(0);
    tableImage.U32(kValueMagic).U16(1).U16(1).U32(1).F32(1.5f);
    tableImage.U32(kValueMagic).U16(1).U16(1).U32(2).U32(9);
    tableImage.U32(kValueMagic).U16(1).U16(1).U32(5);  // type 5 stores no value
    tableImage.U32(kValueMagic).U16(1).U16(1).U32(5);
    EXPECT_EQ(ToHex(Serialize(table)), ToHex(tableImage.Get()));
}

// ---- every record at every version it accepts ------------------------------------------------

const CDateTime kDate(2024, 3, 5, 14, 30, 15, 250);

KloAnalysisRecord FilledAnalysis() {
    KloAnalysisRecord r;
    r.analysisKey1 = 1;
    r.analysisKey2 = 2;
    r.text1 = "t1";
    r.methodKey1 = 3;
    r.methodKey2 = 4;
    r.instrumentKey1 = 5;
    r.instrumentKey2 = 6;
    r.sampleKey1 = 7;
    r.sampleKey2 = 8;
    r.word1 = 9;
    r.word4 = 12;
    r.userKey1 = 13;
    r.userKey2 = 14;
    r.word6 = 16;
    r.word7 = 17;
    r.acquisitionDate = CDateTimeTZI(kDate, int16_t{60});
    r.text2 = "t2";
    r.flag1 = true;
    r.text3 = "t3";
    r.word8 = 18;
    r.flag5 = true;
    r.word10 = 20;
    r.registrationKey1 = 21;
    r.registrationKey2 = 22;
    r.word11 = 23;
    r.word12 = 24;
    r.acquisitionState = 2;
    return r;
}

KloMethodRecord FilledMethod() {
    KloMethodRecord r;
    r.word1 = 1;
    r.word3 = 3;
    r.text1 = "m1";
    r.methodName = "Peptides 30 min";
    r.date1 = kDate;
    r.word7 = 7;
    r.text3 = "m3";
    r.word8 = 8;
    r.flag3 = true;
    r.flag4 = true;
    r.flag5 = true;
    r.word14 = 14;
    return r;
}

KloSampleRecord FilledSample() {
    KloSampleRecord r;
    r.word1 = 1;
    r.word2 = 2;
    r.sampleName = "Serum 4";
    r.date1 = kDate;
    r.text2 = "s2";
    r.word3 = 3;
    r.word4 = 4;
    r.word5 = 5;
    r.word8 = 8;
    r.word9 = 9;
    r.word10 = 10;
    return r;
}

struct VersionRow {
    std::string name;
    std::vector<uint8_t> bytes;
    std::function<void(const std::vector<uint8_t>&)> check;
};

std::vector<VersionRow> VersionRows() {
    const auto analysis = FilledAnalysis();
    const auto method = FilledMethod();
    const auto sample = FilledSample();
    std::vector<VersionRow> rows;
    rows.push_back({"analysis 0.9 keeps every default", Serialize(analysis, {0, 9}), [](const auto& bytes) {
                        const auto r = ReadWhole<CAnalysisDataEntry>(bytes);
                        EXPECT_EQ(r.analysisKey1, kUnsetWord);
                        EXPECT_EQ(r.registrationKey2, kUnsetWord);
                        EXPECT_EQ(r.text2, "");
                        EXPECT_FALSE(r.flag1);
                        EXPECT_FALSE(r.acquisitionDate.IsValid());
                        EXPECT_EQ(r.acquisitionState, 10u);
                    }});
    rows.push_back(
        {"analysis 1.0 has a date without offset", Serialize(analysis, {1, 0}), [](const auto& bytes) {
             const auto r = ReadWhole<CAnalysisDataEntry>(bytes);
             EXPECT_EQ(r.analysisKey1, 1u);
             EXPECT_EQ(r.word6, 16u);
             EXPECT_EQ(r.word7, kUnsetWord);
             EXPECT_EQ(r.acquisitionDate.GetDateTime(), kDate);
             EXPECT_FALSE(r.acquisitionDate.HasOffset());
             EXPECT_EQ(r.text3, "t3");
             EXPECT_EQ(r.registrationKey2, 22u);
             EXPECT_EQ(r.word11, kUnsetWord);
             EXPECT_EQ(r.acquisitionState, 10u);
         }});
    rows.push_back(
        {"analysis 1.1 has the offset, no 2.0 words", Serialize(analysis, {1, 1}), [](const auto& bytes) {
             const auto r = ReadWhole<CAnalysisDataEntry>(bytes);
             EXPECT_EQ(r.acquisitionDate, CDateTimeTZI(kDate, int16_t{60}));
             EXPECT_EQ(r.word7, kUnsetWord);
             EXPECT_EQ(r.word11, kUnsetWord);
             EXPECT_EQ(r.word12, kUnsetWord);
             EXPECT_EQ(r.flag5, true);
             EXPECT_EQ(r.acquisitionState, 10u);
         }});
    rows.push_back({"analysis 2.0 adds its words", Serialize(analysis, {2, 0}), [](const auto& bytes) {
                        const auto r = ReadWhole<CAnalysisDataEntry>(bytes);
                        EXPECT_EQ(r.word7, 17u);
                        EXPECT_EQ(r.acquisitionDate, CDateTimeTZI(kDate, int16_t{60}));
                        EXPECT_EQ(r.word11, 23u);
                        EXPECT_EQ(r.word12, 24u);
                        EXPECT_EQ(r.acquisitionState, 10u);
                    }});
    rows.push_back({"analysis 2.1 carries its state", Serialize(analysis, {2, 1}), [](const auto& bytes) {
                        const auto r = ReadWhole<CAnalysisDataEntry>(bytes);
                        EXPECT_EQ(r.userKey2, 14u);
                        EXPECT_EQ(r.word12, 24u);
                        EXPECT_EQ(r.acquisitionState, 2u);
                    }});
    rows.push_back({"method 3.0 stores no flag4", Serialize(method, {3, 0}), [](const auto& bytes) {
                        CMethodDataEntry r;
                        r.flag4 = true;  // the reader clears it
                        IHeapBinary in(bytes.data(), bytes.size());
                        in >> r;
                        EXPECT_TRUE(in.doIsEOF());
                        EXPECT_FALSE(r.flag4);
                        EXPECT_TRUE(r.flag5);
                        EXPECT_EQ(r.methodName, "Peptides 30 min");
                        EXPECT_EQ(r.date1, kDate);
                        EXPECT_EQ(r.word14, 14u);
                    }});
    rows.push_back({"method 3.1 stores flag4 before flag5", Serialize(method, {3, 1}), [](const auto& bytes) {
                        const auto r = ReadWhole<CMethodDataEntry>(bytes);
                        EXPECT_TRUE(r.flag3);
                        EXPECT_TRUE(r.flag4);
                        EXPECT_TRUE(r.flag5);
                        EXPECT_EQ(r.word2, kUnsetWord);
                        EXPECT_EQ(r.word14, 14u);
                    }});
    rows.push_back(
        {"sample 2.0 lacks date, text2 and word5 to word8", Serialize(sample, {2, 0}), [](const auto& bytes) {
             CSampleDataEntry r;
             r.date1 = kDate;
             r.word6 = 6;
             IHeapBinary in(bytes.data(), bytes.size());
             in >> r;
             EXPECT_TRUE(in.doIsEOF());
             EXPECT_EQ(r.sampleName, "Serum 4");
             EXPECT_FALSE(r.date1.IsValid());
             EXPECT_EQ(r.text2, "");
             EXPECT_EQ(r.word4, 4u);
             EXPECT_EQ(r.word5, kUnsetWord);
             EXPECT_EQ(r.word6, kUnsetWord);
             EXPECT_EQ(r.word8, kUnsetWord);
             EXPECT_EQ(r.word9, 9u);
         }});
    rows.push_back({"sample 2.1 has them all", Serialize(sample, {2, 1}), [](const auto& bytes) {
                        const auto r = ReadWhole<CSampleDataEntry>(bytes);
                        EXPECT_EQ(r.date1, kDate);
                        EXPECT_EQ(r.text2, "s2");
                        EXPECT_EQ(r.word5, 5u);
                        EXPECT_EQ(r.word8, 8u);
                        EXPECT_EQ(r.word10, 10u);
                    }});
    KloUserRecord user;
    user.userKey2 = 5;
    user.userName = "Ann Smith";
    user.word3 = 3;
    rows.push_back({"user 1.0", Serialize(user), [](const auto& bytes) {
                        const auto r = ReadWhole<CUserEntry>(bytes);
                        EXPECT_EQ(r.userKey1, kUnsetWord);
                        EXPECT_EQ(r.userKey2, 5u);
                        EXPECT_EQ(r.userName, "Ann Smith");
                        EXPECT_EQ(r.word3, 3u);
                    }});
    KloRegistrationRecord registration;
    registration.word2 = 2;
    registration.text1 = "r1";
    registration.text4 = "r4";
    rows.push_back({"registration 1.0", Serialize(registration), [](const auto& bytes) {
                        const auto r = ReadWhole<CRegistrationEntry>(bytes);
                        EXPECT_EQ(r.word2, 2u);
                        EXPECT_EQ(r.text1, "r1");
                        EXPECT_EQ(r.text4, "r4");
                    }});
    KloComponentRecord component;
    component.word4 = 4;
    component.text1 = "c1";
    component.word8 = 8;
    component.text4 = "12.5";
    rows.push_back({"component 3.0", Serialize(component), [](const auto& bytes) {
                        const auto r = ReadWhole<CComponentDataEntry>(bytes);
                        EXPECT_EQ(r.word4, 4u);
                        EXPECT_EQ(r.text1, "c1");
                        EXPECT_EQ(r.word8, 8u);
                        EXPECT_EQ(r.text4, "12.5");
                        EXPECT_EQ(r.text5, "");
                    }});
    KloInstrumentRecord instrument;
    instrument.text2 = "Vane 9";
    instrument.date1 = kDate;
    instrument.byte1 = 7;
    instrument.flag4 = true;
    instrument.word11 = 11;
    rows.push_back({"instrument 2.2", Serialize(instrument), [](const auto& bytes) {
                        const auto r = ReadWhole<CInstrumentDataEntry>(bytes);
                        EXPECT_EQ(r.text2, "Vane 9");
                        EXPECT_EQ(r.date1, kDate);
                        EXPECT_EQ(r.byte1, 7);
                        EXPECT_FALSE(r.flag3);
                        EXPECT_TRUE(r.flag4);
                        EXPECT_EQ(r.word11, 11u);
                    }});
    return rows;
}

TEST(KloRecords, ReadEveryAcceptedVersion) {
    for (const VersionRow& row : VersionRows()) {
        SCOPED_TRACE(row.name);
        row.check(row.bytes);
    }
}

TEST(KloRecords, FreshRecordsHoldTheDefaults) {
    const CInstrumentDataEntry instrument;
    EXPECT_EQ(instrument.byte1, 255);
    EXPECT_EQ(instrument.word1, kUnsetWord);
    EXPECT_FALSE(instrument.flag1);
    EXPECT_FALSE(instrument.date1.IsValid());
    const CAnalysisDataEntry analysis;
    EXPECT_FALSE(analysis.acquisitionDate.IsValid());
    EXPECT_EQ(analysis.acquisitionState, 0u);
}

// ---- failures ---------------------------------------------------------------------------------

struct FailureRow {
    std::string name;
    std::vector<uint8_t> bytes;
    std::function<void(IBinaryBase&)> read;
    long code;
    std::string message;
};

template <class Record>
std::function<void(IBinaryBase&)> Reader() {
    return [](IBinaryBase& in) {
        Record record;
        in >> record;
    };
}

/// `bytes` with its first four bytes (the magic) changed.
std::vector<uint8_t> WithWrongMagic(std::vector<uint8_t> bytes) {
    bytes[0] ^= 0x01;
    return bytes;
}

std::vector<FailureRow> FailureRows() {
    const std::string wrongMagic = "Reading wrong CMagicNumber from CBinaryReader (";
    KloVarTabRecord typeFour;
    typeFour.groupNames = {"G"};
    typeFour.entries.resize(1);
    typeFour.entries[0].values[2] = {4, 0};
    return {
        {"method 3.2", Serialize(FilledMethod(), {3, 2}), Reader<CMethodDataEntry>(), 25,
         wrongMagic + "Found illegal magic number while reading MethodDataEntryFound)"},
        {"sample 2.2", Serialize(FilledSample(), {2, 2}), Reader<CSampleDataEntry>(), 25,
         wrongMagic + "Found illegal magic number while reading SampleDataEntry)"},
        {"user 1.1", Serialize(KloUserRecord{}, {1, 1}), Reader<CUserEntry>(), 32,
         "Reading wrong CVersionNumber from CBinaryReader (Found V1.1 but expecting V1.0)"},
        {"registration 1.1", Serialize(KloRegistrationRecord{}, {1, 1}), Reader<CRegistrationEntry>(), 32,
         ""},
        {"component 3.1", Serialize(KloComponentRecord{}, {3, 1}), Reader<CComponentDataEntry>(), 32, ""},
        {"instrument 2.1", Serialize(KloInstrumentRecord{}, {2, 1}), Reader<CInstrumentDataEntry>(), 32, ""},
        {"value at 1.0", RecordWriter("CVariableVal", 1, 0).U32(5).Take(), Reader<CVariableVal>(), 32, ""},
        {"value of type 4", Serialize(typeFour), Reader<CGenericVarTab>(), 1,
         "Trying to read a CVariableVal of type INVALID"},
        {"analysis magic", WithWrongMagic(Serialize(KloAnalysisRecord{})), Reader<CAnalysisDataEntry>(), 25,
         ""},
        {"user magic", WithWrongMagic(Serialize(KloUserRecord{})), Reader<CUserEntry>(), 25, ""},
        {"method magic", WithWrongMagic(Serialize(KloMethodRecord{})), Reader<CMethodDataEntry>(), 25, ""},
        {"registration magic", WithWrongMagic(Serialize(KloRegistrationRecord{})),
         Reader<CRegistrationEntry>(), 25, ""},
        {"component magic", WithWrongMagic(Serialize(KloComponentRecord{})), Reader<CComponentDataEntry>(),
         25, ""},
        {"instrument magic", WithWrongMagic(Serialize(KloInstrumentRecord{})), Reader<CInstrumentDataEntry>(),
         25, ""},
        {"sample magic", WithWrongMagic(Serialize(KloSampleRecord{})), Reader<CSampleDataEntry>(), 25, ""},
        {"table magic", WithWrongMagic(Serialize(KloVarTabRecord{})), Reader<CGenericVarTab>(), 25, ""},
        {"value magic", WithWrongMagic(RecordWriter("CVariableVal", 1, 1).U32(5).Take()),
         Reader<CVariableVal>(), 25, ""},
    };
}

TEST(KloRecords, RejectWrongMagicsVersionsAndValueTypes) {
    for (const FailureRow& row : FailureRows()) {
        SCOPED_TRACE(row.name);
        IHeapBinary in(row.bytes.data(), row.bytes.size());
        try {
            row.read(in);
            ADD_FAILURE() << "the read succeeded";
        } catch (const CGvlSuppException& e) {
            EXPECT_EQ(e.Code(), row.code);
            if (!row.message.empty()) {
                EXPECT_NE(std::string(e.what()).find(row.message), std::string::npos) << e.what();
            }
        }
    }
}

// ---- the variable table -----------------------------------------------------------------------

TEST(KloVarTab, ReadsValuesByTypeAndTypeFiveStoresNothing) {
    KloVarTabRecord stored;
    stored.groupNames = {"Source", "Analyzer"};
    KloVarTabEntryRecord entry;
    entry.id = 3;
    entry.kind = 2;
    entry.text0 = "capVoltage";
    entry.text1 = "Capillary";
    entry.group = 1;
    entry.text2 = "V";
    entry.list1 = {"0", "1"};
    entry.list2 = {"off", "on"};
    entry.values[0] = {5, 0};
    entry.values[1] = {1, 0x3FC00000};  // 1.5f
    entry.values[2] = {3, 77};
    entry.values[3] = {2, 0xFFFFFFFE};
    stored.entries = {entry};
    const auto table = ReadWhole<CGenericVarTab>(Serialize(stored));

    EXPECT_EQ(table.groupNames, stored.groupNames);
    ASSERT_EQ(table.entries.size(), 1u);
    const CGenericVarTabEntry& e = table.entries[0];
    EXPECT_EQ(e.id, 3u);
    EXPECT_EQ(e.kind, 2u);
    EXPECT_EQ(e.text0, "capVoltage");
    EXPECT_EQ(e.text1, "Capillary");
    EXPECT_EQ(e.group, 1);
    EXPECT_EQ(e.text2, "V");
    EXPECT_EQ(e.list2, (std::vector<std::string>{"off", "on"}));
    EXPECT_EQ(e.value1.type, 5u);
    EXPECT_EQ(e.value1.value, 0u);
    float number = 0;
    std::memcpy(&number, &e.value2.value, sizeof number);
    EXPECT_EQ(number, 1.5f);
    EXPECT_EQ(e.value3.value, 77u);
    EXPECT_EQ(e.value4.value, 0xFFFFFFFEu);
}

TEST(KloVarTab, TableAtOneZeroStoresNoName) {
    KloVarTabRecord stored;
    stored.groupNames = {"G"};
    stored.entries.resize(2);
    stored.entries[0].text0 = "not written";
    stored.entries[0].text1 = "first";
    stored.entries[1].text1 = "second";
    const auto table = ReadWhole<CGenericVarTab>(Serialize(stored, {1, 0}));
    ASSERT_EQ(table.entries.size(), 2u);
    EXPECT_EQ(table.entries[0].text0, "");
    EXPECT_EQ(table.entries[0].text1, "first");
    EXPECT_EQ(table.entries[1].text1, "second");
}

TEST(KloVarTab, EqualGroupNamesFileEntriesUnderTheFirst) {
    KloVarTabRecord stored;
    stored.groupNames = {"A", "B", "A"};
    stored.entries.resize(3);
    stored.entries[0].group = 2;
    stored.entries[1].group = 1;
    stored.entries[2].group = 0;
    const auto table = ReadWhole<CGenericVarTab>(Serialize(stored));
    ASSERT_EQ(table.entries.size(), 3u);
    EXPECT_EQ(table.entries[0].group, 0);
    EXPECT_EQ(table.entries[1].group, 1);
    EXPECT_EQ(table.entries[2].group, 0);
    EXPECT_EQ(table.groupNames.size(), 3u);
}

TEST(KloVarTab, ZeroEntriesAndAReadReplaceWhatWasThere) {
    KloVarTabRecord stored;
    stored.groupNames = {"G", "H"};
    const auto bytes = Serialize(stored);
    CGenericVarTab table;
    table.AddEntry("", "old", 1, 1, "Old group", "", "", "", {}, {}, {}, {}, {}, {});
    IHeapBinary in(bytes.data(), bytes.size());
    in >> table;
    EXPECT_EQ(table.groupNames, (std::vector<std::string>{"G", "H"}));
    EXPECT_TRUE(table.entries.empty());
}

TEST(KloVarTab, AddEntryInternsGroupNames) {
    CGenericVarTab table;
    table.groupNames = {"A"};
    EXPECT_EQ(table.AddEntry("", "x", 1, 1, "B", "", "", "", {}, {}, {}, {}, {}, {}), 0u);
    EXPECT_EQ(table.AddEntry("", "y", 2, 1, "A", "", "", "", {}, {}, {}, {}, {}, {}), 1u);
    EXPECT_EQ(table.AddEntry("", "z", 3, 1, "b", "", "", "", {}, {}, {}, {}, {}, {}), 2u);
    EXPECT_EQ(table.groupNames, (std::vector<std::string>{"A", "B", "b"}));
    EXPECT_EQ(table.entries[0].group, 1);
    EXPECT_EQ(table.entries[1].group, 0);
    EXPECT_EQ(table.entries[2].group, 2);
    EXPECT_GE(table.entries.capacity(), CGenericVarTab::kGrowthStep);
}

TEST(KloVarTab, RejectsGroupIndexOutsideTheNamesKeepingEarlierEntries) {
    for (const int16_t group : {int16_t{-1}, int16_t{2}}) {
        SCOPED_TRACE(group);
        KloVarTabRecord stored;
        stored.groupNames = {"G", "H"};
        stored.entries.resize(3);
        stored.entries[0].text1 = "kept";
        stored.entries[1].group = group;
        const auto bytes = Serialize(stored);
        IHeapBinary in(bytes.data(), bytes.size());
        CGenericVarTab table;
        EXPECT_THROW(in >> table, std::invalid_argument);
        ASSERT_EQ(table.entries.size(), 1u);
        EXPECT_EQ(table.entries[0].text1, "kept");
    }
}

/// The smallest entry: every text in the short "std_string_ascii" form, empty arrays, values of
/// type 5, no name (table version 1.0).
std::vector<uint8_t> MinimalEntry() {
    RecordWriter w;
    w.U32(1).U32(1).StdText("").I16(0).StdText("").StdText("").StdText("").Texts({}).Texts({});
    for (int i = 0; i < 4; ++i) WriteValue(w, KloValueRecord{});
    return w.Take();
}

TEST(KloVarTab, EntryBoundIsTheSmallestStoredEntry) {
    const auto entry = MinimalEntry();
    EXPECT_EQ(entry.size(), kMinStoredVarTabEntryBytes);
    // A table of such entries is read, so the bound turns no valid table away.
    auto bytes = RecordWriter("CGenericVarTab", 1, 0).Texts({"G"}).U32(2).Take();
    bytes.insert(bytes.end(), entry.begin(), entry.end());
    bytes.insert(bytes.end(), entry.begin(), entry.end());
    EXPECT_EQ(ReadWhole<CGenericVarTab>(bytes).entries.size(), 2u);
}

TEST(KloVarTab, HugeEntryCountFailsBeforeAllocating) {
    auto bytes = RecordWriter("CGenericVarTab", 1, 1).Texts({"G"}).U32(0x7FFFFFFF).Take();
    const auto entry = MinimalEntry();
    bytes.insert(bytes.end(), entry.begin(), entry.end());
    CGenericVarTab table;
    EXPECT_TRUE(FailsAtEndOfData(StreamKind::Heap, [&] {
        IHeapBinary in(bytes.data(), bytes.size());
        in >> table;
    }));
    EXPECT_TRUE(table.entries.empty());
    EXPECT_EQ(table.entries.capacity(), 0u);
}

// ---- truncation -------------------------------------------------------------------------------

TEST(KloRecords, EveryTruncatedPrefixFailsAtEndOfData) {
    KloVarTabRecord table;
    table.groupNames = {"G"};
    table.entries.resize(1);
    table.entries[0].text0 = "n";
    table.entries[0].list1 = {"v"};
    table.entries[0].values[0] = {1, 0x3FC00000};
    table.entries[0].values[1] = {2, 4};
    for (const int32_t flags :
         {int32_t{BinaryBase::StorageAlignment32}, int32_t{BinaryBase::StorageAlignment64}}) {
        const std::vector<std::pair<std::vector<uint8_t>, std::function<void(IBinaryBase&)>>> records = {
            {Serialize(FilledAnalysis(), {1, 0}, flags), Reader<CAnalysisDataEntry>()},
            {Serialize(FilledAnalysis(), {2, 1}, flags), Reader<CAnalysisDataEntry>()},
            {Serialize(KloUserRecord{}, {1, 0}, flags), Reader<CUserEntry>()},
            {Serialize(FilledMethod(), {3, 1}, flags), Reader<CMethodDataEntry>()},
            {Serialize(KloRegistrationRecord{}, {1, 0}, flags), Reader<CRegistrationEntry>()},
            {Serialize(KloComponentRecord{}, {3, 0}, flags), Reader<CComponentDataEntry>()},
            {Serialize(KloInstrumentRecord{}, {2, 2}, flags), Reader<CInstrumentDataEntry>()},
            {Serialize(FilledSample(), {2, 0}, flags), Reader<CSampleDataEntry>()},
            {Serialize(FilledSample(), {2, 1}, flags), Reader<CSampleDataEntry>()},
            {Serialize(table, {1, 1}, flags), Reader<CGenericVarTab>()},
        };
        for (std::size_t i = 0; i < records.size(); ++i) {
            SCOPED_TRACE("record " + std::to_string(i) + ", flags " + std::to_string(flags));
            // The whole record reads (so the prefixes fail for being short, not for being wrong).
            IHeapBinary whole(records[i].first.data(), records[i].first.size());
            whole.FormatFlags = flags;
            records[i].second(whole);
            EXPECT_TRUE(whole.doIsEOF());
            ExpectEveryTruncatedPrefixFails(
                records[i].first, flags, records[i].second,
                {StreamKind::Heap, StreamKind::Unsized, StreamKind::File, StreamKind::History});
        }
    }
}

}  // namespace
